// The record list: the records of a result as rows of a table, one column
// per chosen field, the first column the zero-padded record number. Texts
// live in one pool of a fixed size, so that a huge result stops with a
// message instead of exhausting memory; rows sort by a column as the
// column's field type orders its values, and a selection of rows becomes a
// result bitmap again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris::display {

// Every text of one table is held in a pool of this many bytes.
inline constexpr size_t kListPoolBytes = 7'000'000;
// The most characters of a value that a column takes, whatever its limit.
inline constexpr size_t kListValueCut = 300;
// The column type that marks the record-number column.
inline constexpr int kRecordNumberColumn = -1;

// The most characters of a field's value taken into the table, by its type.
int32_t limiteValoreColonna(int type, int length);

// A value (without its "~") as its column shows it: dates day/month/year,
// line breaks as "|", law references as citations, currency grouped by
// three, ranges and decimals in their readable forms.
std::string formattaColonna(std::string_view value, int type);

// Compares two column texts as the column's field type orders them:
// negative, 0 or positive. kRecordNumberColumn compares record numbers.
int confrontaRighe(std::string_view a, std::string_view b, int type);

// Record n zero-padded to the number of digits of the next record number.
std::string numeroRecordRiempito(int32_t record, int32_t nextRecord);

// A column of the table: where the field's value stands in a record text,
// its type and how much of the value is taken.
struct ColonnaTabella {
  size_t fieldIndex = 0;  // in the field table (the record text's offset table)
  int type = 0;
  int32_t limit = 0;
};

class TabellaRecord {
 public:
  explicit TabellaRecord(size_t columns, size_t poolBytes = kListPoolBytes);

  // Adds a row whose texts are the record number's and each column's.
  // False, and nothing added, when the texts do not fit what is left of the
  // pool.
  bool aggiungiRiga(int32_t record, std::span<const std::string> texts);

  size_t righe() const { return records_.size(); }
  size_t colonne() const { return columns_; }
  int32_t record(size_t row) const { return records_[row]; }
  // Column 0 is the record number's text; column c > 0 the c-th field's.
  std::string_view testo(size_t row, size_t column) const;
  size_t poolUsed() const { return pool_.size(); }
  size_t poolSize() const { return poolBytes_; }

 private:
  size_t columns_;
  size_t poolBytes_;
  std::string pool_;
  std::vector<int32_t> records_;
  std::vector<uint32_t> offsets_;  // (columns + 1) a row: each text's start in the pool
};

// Why filling a table stopped.
enum class EsitoTabella {
  complete,
  poolFull,     // "S089": the rows so far are kept
  readFailed,   // the record's entry or text could not be read; `failedRecord` names it
  interrupted,  // the caller's check asked to stop ("Q070")
};

struct RiempimentoTabella {
  EsitoTabella outcome = EsitoTabella::complete;
  int32_t failedRecord = 0;
  bool entryFault = false;  // readFailed: in fpnt.pnt (else ftext.ind)
};

// Fills `table` with the records of `bitmap` in ascending order: each
// record's entry and text read once, each column's value cut at its limit
// and at kListValueCut, and formatted. `keepGoing`, when given, is asked
// between records. Deleted records are left out.
RiempimentoTabella riempiTabella(TabellaRecord& table, File& pnt, File& text, bool coded,
                                 std::span<const uint8_t> bitmap, int32_t nextRecord, size_t fieldCount,
                                 std::span<const ColonnaTabella> columns, bool (*keepGoing)(void*) = nullptr,
                                 void* context = nullptr);

// The rows of `table` in the order of column `column` (0: the record
// number), ascending and stable; `type` is the column's field type.
std::vector<uint32_t> ordinaRighe(const TabellaRecord& table, size_t column, int type);

// The result bitmap of the chosen records, for a database whose next record
// number is `nextRecord` (numbers outside it are left out).
std::vector<uint8_t> bitmapDaSelezione(std::span<const int32_t> records, int32_t nextRecord);

}  // namespace tolmeris::display
