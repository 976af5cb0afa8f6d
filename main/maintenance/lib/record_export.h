// The export of stored records into a flat file, in three formats:
// - input: the dump form DBASE.DAT that indexing reads back (the core's
//   dump writer: a 512-byte header, then each record in dump form);
// - data entry: the layout of a record store fdati.dat ("Tolmeris FDATI",
//   the field signature, the count of records written at 400, the list of
//   pointer blocks at 512, blocks of 64 entries from 1024, the records);
// - free: each value converted by its field type and followed by the field
//   separator, each record followed by the record separator; the automatic
//   code is left out.
// The writers stream into the output file and end it at the last byte
// written; the caller writes into a work file beside the chosen one and
// moves it over only when the writer returned ok.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::maintenance {

enum class ExportFormat { input = 1, dataEntry = 2, free = 3 };

struct FreeSeparators {
  char field = '~';
  std::string record = "\r\n";
};

// The pointer blocks of a data-entry file list at most 128 blocks of 64.
inline constexpr size_t kMaxDataEntryRecords = 128 * 64;

// A stored value in the free form, by its field's type.
std::string freeValue(const definition::FieldEntry& field, std::string_view stored);
// A whole record in the free form (without the automatic code's column).
std::string freeRecord(const std::vector<definition::FieldEntry>& fields, const std::vector<std::string>& values,
                       const FreeSeparators& separators);

enum class ExportStatus {
  ok,
  stopped,         // the user stopped it ("Q070")
  readError,       // fpnt.pnt or ftext.ind could not be read ("F003")
  damagedText,     // a stored text that does not decode or split ("F003")
  writeError,      // the output could not be written ("F008")
  noText,          // a chosen record has no text, in the input format ("Q037")
  tooManyRecords,  // more than a data-entry file holds, refused before writing
};

struct ExportResult {
  ExportStatus status = ExportStatus::ok;
  int32_t records = 0;  // written
  int32_t record = 0;   // the record of a noText or damagedText
};

struct ExportRequest {
  ExportFormat format = ExportFormat::input;
  // The records in the order given; nullopt: every record of the database
  // in number order (those without a text are passed over, and in the
  // data-entry format keep their entry, marked deleted).
  std::optional<std::vector<int32_t>> records;
  FreeSeparators separators;
  // Asked after each record: true stops the export.
  std::function<bool()> stopRequested;
};

ExportResult exportRecords(File& pnt, File& text, const definition::Definition& definition, const ExportRequest& request,
                           File& out);

}  // namespace tolmeris::maintenance
