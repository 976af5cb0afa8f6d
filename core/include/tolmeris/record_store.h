// The record texts of a database: fpnt.pnt, one 30-byte entry (RecordPnt)
// per record number, the entry of record n at (n - 1) x 30; and ftext.ind,
// the texts at the offsets that the entries give, no header.
//
// A record text is one 4-byte offset per field of the definition, each the
// position of that field's value counted from the end of the offset table,
// then the values in field order, each ended by "~". A database that codes
// its texts stores each whole text in the coded form of the text codec, and
// the entry's length is then the coded length.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris::records {

inline constexpr size_t kPntEntrySize = 30;
inline constexpr char kPntFile[] = "fpnt.pnt";
inline constexpr char kTextFile[] = "ftext.ind";
inline constexpr int32_t kNone = -1;  // a deleted record's text offset; no images; no link chain

struct RecordPnt {
  int32_t textOffset = kNone;     // 0: offset in ftext.ind; -1 = record deleted
  int32_t textLength = 0;         // 4: stored length (the coded length when texts are coded)
  int32_t indexerFirst = kNone;   // 8: written by the indexer, not read by the core
  int32_t imageOffset = kNone;    // 12: the record's image list in fimg.ind; -1 = none
  uint16_t imageCount = 0;        // 16
  int32_t indexerSecond = kNone;  // 18: written by the indexer, not read by the core
  int32_t firstLinks = kNone;     // 22: head of the first link chain; -1 = none
  int32_t secondLinks = kNone;    // 26: head of the second link chain; -1 = none
  bool operator==(const RecordPnt&) const = default;
};

RecordPnt unpackPnt(std::span<const uint8_t> entry);  // kPntEntrySize bytes
void packPnt(const RecordPnt& entry, uint8_t* out);   // kPntEntrySize bytes

// Where the entry of record n lies in an fpnt.pnt of `pntSize` bytes; nullopt
// when n < 1 or the whole entry is not inside the file.
std::optional<uint64_t> entryOffset(int32_t record, uint64_t pntSize);

// Whether a text at `offset` of `length` bytes lies inside an ftext.ind of
// `textSize` bytes.
bool textInside(int32_t offset, int32_t length, uint64_t textSize);

// A record text from its field values (each without its "~").
std::string composeRecordText(const std::vector<std::string>& values);
// The same into `out`, whose room is kept for the next record.
void composeRecordText(const std::vector<std::string>& values, std::string* out);

// The values of a record text, each without its "~"; nullopt when the offset
// table does not fit the text or its offsets do not run forward inside it.
std::optional<std::vector<std::string>> splitRecordText(std::string_view text, size_t fields);

// The values of a record text for showing it, never failing on a damaged
// text: each value runs from its offset to its "~" (or to the next field's
// start, or the end of the text); a field whose offset lies outside the
// values, or whose offset entry the text lacks, gets an empty value.
std::vector<std::string_view> fieldValues(std::string_view text, size_t fields);

enum class TextStatus {
  ok,
  deleted,       // the entry's offset is -1
  noEntry,       // no whole entry for that number in fpnt.pnt
  damagedEntry,  // the entry names bytes outside ftext.ind, or a negative length
  damagedText,   // a coded text that does not decode, or an empty text
  readError,
};

struct RecordText {
  TextStatus status = TextStatus::readError;
  int32_t storedLength = 0;  // the entry's length, also for a deleted record
  std::string text;          // decoded; its last byte set to "~"
  // Where a fault lies: fpnt.pnt (its entry missing, unreadable or naming
  // bytes outside the texts) or ftext.ind (the text unreadable or damaged).
  bool entryFault = false;
};

// The file a message about a record that could not be read names.
inline const char* faultyFile(const RecordText& r) { return r.entryFault ? kPntFile : kTextFile; }

// Reads record n as a program shows it: the entry, the stored bytes, decoded
// when the database codes its texts, and the last byte made "~".
RecordText readRecordText(File& pnt, File& text, int32_t record, bool coded);

// The same, step by step, for callers that open the two files themselves.
TextStatus readEntry(File& pnt, int32_t record, RecordPnt* entry);
TextStatus readStoredText(File& text, const RecordPnt& entry, std::string* stored);
TextStatus finishText(std::string* text, bool coded);

// The entries and stored texts of the records first .. next - 1 (records
// written one after the other, as an indexing run leaves them): the entries
// read in one read and their texts, when they lie within `span` bytes of
// each other, in one more; record by record otherwise, or when a read of the
// whole fails. The answers are those of readEntry and readStoredText.
class RecordRange {
 public:
  RecordRange(File& pnt, File& text, int32_t first, int32_t next, uint64_t span = uint64_t{64} << 20);
  TextStatus entry(int32_t record, RecordPnt* entry);
  TextStatus storedText(const RecordPnt& entry, std::string* stored);

 private:
  File& pnt_;
  File& text_;
  int32_t first_;
  std::vector<uint8_t> entries_;  // of first_ on; empty: read one by one
  uint64_t textsAt_ = 0;
  std::string texts_;  // ftext.ind from textsAt_; empty: read one by one
};

}  // namespace tolmeris::records
