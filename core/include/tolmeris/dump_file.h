// DBASE.DAT, the exchange form of records: a 512-byte header ("Tolmeris
// DBASE", the record count N as a long at 400), then, in a dump made to
// rebuild a database (N = 0), the records back to back. A record is the
// values of the fields in field-table order, each followed by "~", and the
// byte 2 at its end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::dump {

inline constexpr size_t kHeaderSize = 512;
inline constexpr size_t kCountOffset = 400;
inline constexpr char kSignature[] = "Tolmeris DBASE";
inline constexpr char kFileName[] = "DBASE.DAT";
inline constexpr char kRecordEnd = 2;

// The header of a dump of `count` records (0 for a rebuild dump).
std::string header(int32_t count = 0);

// A stored value in its dump form, by the field's type: the lists (7, 8, 12,
// 13, 17, 23, 25, 28, 29, 31) with each line break (a CR and the CR and LF
// bytes after it) written as "|"; full texts, text files, dictionaries,
// structures and objects (1, 2, 3, 14, 21, 24) as stored; the automatic
// code (16) empty; every other type cut to the field's length.
std::string dumpValue(const definition::FieldEntry& field, std::string_view stored);

// A whole record in dump form from its stored values, in field-table order.
std::string dumpRecord(const std::vector<definition::FieldEntry>& fields, const std::vector<std::string>& values);

enum class DumpStatus { ok, readError, writeError, damagedText };

struct DumpResult {
  DumpStatus status = DumpStatus::ok;
  int32_t records = 0;
};

// Writes the rebuild dump of the live records of a database (fpnt.pnt and
// ftext.ind, decoded when the definition says its texts are coded) into
// `out`, from its start, and flushes it. Entries whose text lies outside
// ftext.ind are passed over; a text that does not decode or whose offset
// table does not fit it ends the dump (damagedText).
DumpResult writeRebuildDump(File& pnt, File& text, File& out, const definition::Definition& definition);

// ---- Readers of record files ----
// The one reader of the files that hold records in dump form, 64-bit and
// windowed, used by the core's exports and by indexing:
// - data-entry input: the record store fdati.dat ("Tolmeris FDATI") and the
//   hand-off file tolmdoc.tmp ("Tolmeris"), whose records are found through
//   the directory blocks listed in block 1;
// - a dump DBASE.DAT ("Tolmeris DBASE"), records back to back from 512;
// - plain input: the same records from offset 0.

struct Span {
  uint64_t offset = 0;
  uint32_t length = 0;  // with the closing byte 2
  bool operator==(const Span&) const = default;
};

enum class ListStatus { ok, ioError, damaged, malformedRecord };

// The record count N, the long at 400 (the record store keeps a word there,
// followed by zero bytes, which reads the same); nullopt when the header
// cannot be read.
std::optional<int32_t> readRecordCount(File& file);

// The records of a file in directory form (N > 0): the directory at 512
// lists up to 128 pointer blocks (an offset of 0 ends it), each of 64 entries
// (record offset, length; an offset of -1 is a free entry, 0 ends the block).
// Every block and record must lie inside the file, no block may be listed
// twice and the live entries must be N, else the file is damaged. A count of
// 0 gives no record.
ListStatus listByDirectory(File& file, std::vector<Span>* out);

// The records of a dump from `start` up to `end`, one after another: `fields`
// values each ended by "~", then the byte 2. A record that does not end so,
// or that does not end at `end`, is malformed; *badOrdinal gives its ordinal
// from 1. Without `end`, up to the end of the file.
ListStatus listRecords(File& file, uint64_t start, uint64_t end, size_t fields, std::vector<Span>* out,
                       uint64_t* badOrdinal);
ListStatus listRecords(File& file, uint64_t start, size_t fields, std::vector<Span>* out, uint64_t* badOrdinal);

// The end of the records of a dump or plain input whose last write may have
// stopped short: after the last byte 2 of its last 512 bytes (from `start`
// on); the file's end when there is none. Nullopt when the file cannot be read.
std::optional<uint64_t> recordsEnd(File& file, uint64_t start);

enum class InputKind { dataEntry, dump, plain };

// Tells the kinds apart by the first 14 bytes, read as a NUL-ended text.
InputKind classifyInput(std::span<const uint8_t> head);

enum class InputProblem {
  none,
  ioError,          // the file could not be read
  damaged,          // a directory or record lies outside the file, or the count disagrees ("S043")
  malformedRecord,  // a dump record without its byte 2 after the last field ("S045" with its ordinal)
  updating,         // a record store marked blank: a write was under way ("S043")
  signature,        // a record store made for another field table ("E001")
};

struct InputList {
  InputKind kind = InputKind::plain;
  std::vector<Span> records;
  InputProblem problem = InputProblem::none;
  uint64_t badRecord = 0;  // ordinal of the malformed record, from 1
};

// Lists the records of an input file of any kind. A dump or plain input ends
// where recordsEnd() says (a partial last record is left out; the file
// itself is not changed).
InputList listInputRecords(File& input, const std::vector<definition::FieldEntry>& fields);

// Reads records of a file, mostly in order, through a window of the file, so
// that a run over a large dump reads it in large sequential pieces.
class RecordReader {
 public:
  explicit RecordReader(File& input, size_t window = size_t{1} << 20) : input_(input), windowSize_(window) {}
  // The record's bytes (valid until the next call); false on a read failure
  // or a record outside the file.
  bool read(const Span& span, std::string_view* record);

 private:
  File& input_;
  size_t windowSize_;
  std::string window_;
  uint64_t windowStart_ = 0;
};

// ---- The duplicate-key list fdup.ind ----
// Sort records of 275 bytes: word 273, the field's number "%04d", the
// sub-field's number "%04d" ("0000" for a plain field), the item's text cut
// to 256 bytes and NUL-ended, zeros up to byte 267, the long ordinal of the
// record in the dump at 267, zeros to the end. Sorted on bytes 2-270, equal
// items of a field come out together, the lower ordinal first.
inline constexpr size_t kDuplicateRecordSize = 275;

// Whether any field of the table asks for the list: a field that must not
// repeat, an autonumber field, a structure with such a sub-field.
bool needsDuplicateList(const std::vector<definition::FieldEntry>& fields);

// Appends the sort records of one dump record (its bytes, up to its byte 2).
void appendDuplicateKeys(std::string& out, const std::vector<definition::FieldEntry>& fields, std::string_view record,
                         int32_t ordinal);

}  // namespace tolmeris::dump
