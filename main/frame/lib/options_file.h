// The options file option.dat of a user's local folder: the query settings of
// each database (record-list field, proximity distance, case flag).
//
//   0    512 header: "Tolmeris opzioni", then zero bytes
//   512  63-byte records, one per database, in the order first saved:
//        0 name (20, NUL-ended when shorter), 20 record-list field (30),
//        50 five words (the first four: x, y, width and height of the
//        database's record windows, 0 = not set), 60 case flag (1 byte),
//        61 distance (word)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris::frame {

inline constexpr size_t kOptionsHeaderSize = 512;
inline constexpr size_t kOptionRecordSize = 63;
inline constexpr size_t kOptionNameMax = 20;
inline constexpr size_t kOptionFieldMax = 30;
inline constexpr char kOptionsHeaderText[] = "Tolmeris opzioni";

struct OptionRecord {
  std::string database;                // up to 20 characters
  std::string listField;               // up to 30 characters; empty when none was chosen
  std::array<uint16_t, 5> reserved{};  // kept as read, written back unchanged
  uint8_t caseFlag = 0;                // 1: query terms highlighted in either case
  uint16_t distance = 0;               // proximity distance; 0 = none set
};

// The 512 bytes that start every saved file.
std::array<uint8_t, kOptionsHeaderSize> optionsHeader();

std::array<uint8_t, kOptionRecordSize> encodeOptionRecord(const OptionRecord& record);

// A record from its 63 bytes: texts cut at their NUL or at their field's end,
// trailing blanks dropped from the database name.
OptionRecord decodeOptionRecord(std::span<const uint8_t, kOptionRecordSize> bytes);

// Every complete record of a file's contents; a file shorter than the header,
// or a fragment after the last complete record, gives no record for it.
std::vector<OptionRecord> decodeOptions(std::span<const uint8_t> file);

// True when a stored name and a database name are the same within the 20
// characters a record holds.
bool sameOptionName(const std::string& stored, const std::string& name);

// Where the record of `name` is written in a file of `file` contents: over its
// own record when there is one, else right after the last complete record (a
// fragment left by an interrupted write is overwritten, never left in front).
uint64_t optionRecordOffset(std::span<const uint8_t> file, const std::string& name);

// A file larger than this is no options file.
inline constexpr size_t kOptionsFileLimit = 16 * 1024 * 1024;

// The file's contents once `record` is saved in it: the header at the start
// and the record at optionRecordOffset(), every other byte as it was.
std::string withOptionRecord(std::span<const uint8_t> file, const OptionRecord& record);

enum class OptionsSave {
  saved,
  busy,    // another program holds the file (through the file wait: the user gave up waiting)
  failed,  // it could not be read or replaced; the file is as it was
};

// Saves `record` in the options file at `path`, made when missing: the file
// is read whole, held by no one else while it is read, and its new contents
// are written beside it and moved over it, so that it is never left
// half-written.
OptionsSave saveOptionRecord(FileSystem& fs, const std::string& path, const OptionRecord& record);

}  // namespace tolmeris::frame
