// The deletion log flogdb.log of a database: one entry for every record text
// that was removed, replaced or added, so that an administrator can see and
// restore what changed. An entry is a 25-byte head and the record's text as
// stored in ftext.ind (coded when the database codes its texts):
//
//   0  kind (word)          2  zero (8 bytes)     10 record number (long)
//   14 text length (long)   18 day, 19 month      20 year (word)
//   22 hour, 23 minute, 24 second (local time of writing)
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"
#include "tolmeris/record_store.h"

namespace tolmeris::deletion_log {

inline constexpr char kFileName[] = "flogdb.log";
inline constexpr size_t kHeadSize = 25;

// Entry kinds.
inline constexpr uint16_t kRestored = 0;  // an entry whose text was brought back: no longer offered
inline constexpr uint16_t kDeleted = 1;   // the text of a deleted record
inline constexpr uint16_t kNewText = 2;   // the text of a modified record after the change
inline constexpr uint16_t kIndexed = 3;   // a record added by indexing (its number is left 0)
inline constexpr uint16_t kOldText = 4;   // the text of a modified record before the change

struct Stamp {
  uint8_t day = 0, month = 0;
  uint16_t year = 0;
  uint8_t hour = 0, minute = 0, second = 0;
};

// The local date and time now.
Stamp localStamp();

std::array<uint8_t, kHeadSize> encodeHead(uint16_t kind, int32_t record, int32_t length, const Stamp& stamp);

// One entry as read back: its head and where its text lies in the log.
struct Entry {
  uint16_t kind = 0;
  int32_t record = 0;
  int32_t length = 0;
  Stamp stamp;
  uint64_t textOffset = 0;
};

// The entries of a log, in order. An entry that the end of the log cuts off
// (a write that did not finish, or the bytes that a repair writes at the old
// end) ends the list and sets *torn; so does a negative text length.
std::vector<Entry> readEntries(std::span<const uint8_t> log, bool* torn = nullptr);

// What a walk of a log from its start found: whole; torn, when only its last
// entry is cut off by the end (a write that never finished, or the bytes
// that a repair writes at the old end); damaged, when a head holds what no
// entry holds (an unknown kind, a negative length, bytes 2-9 not zero).
enum class LogState { whole, torn, damaged };

struct LogScan {
  std::vector<Entry> entries;  // every whole entry before the end or the damage
  LogState state = LogState::whole;
};

// The entries of a log and what the walk found. A reader that offers the
// log's entries names a damaged log rather than offering part of it.
LogScan scanEntries(std::span<const uint8_t> log);

// Whether a 25-byte head holds what an entry holds (the check of
// scanEntries and wholeLength).
bool isEntryHead(std::span<const uint8_t, kHeadSize> head);

enum class Append { ok, unreadable, writeFailed };

// Appends one entry for `entry`'s stored text, read from `texts`, at the end
// of `log`, head and text in one write, and flushes it. A deleted or damaged
// entry, or a text that cannot be read, appends nothing.
Append appendEntry(File& log, File& texts, uint16_t kind, int32_t record, const records::RecordPnt& entry,
                   const Stamp& stamp);

// Appends one entry for a stored text already read (the bytes exactly as
// ftext.ind holds them), head and text in one write, and flushes it (unless
// `flush` is false: the caller's update flushes it with its other files). A
// write that fails is cut back, so that no torn entry stands before the next one.
Append appendStoredText(File& log, uint16_t kind, int32_t record, std::string_view stored, const Stamp& stamp,
                        bool flush = true);

// Where the log's last whole entry ends, walking its `size` bytes head by
// head from `from` (0, or the end of an entry known whole): `size` itself
// for a sound log, less when the last entry is cut off by the end (a write
// that never finished). False when a head cannot be read or holds what no
// entry holds (isEntryHead) before the end: a damaged log, which no writer
// may append to.
bool wholeLength(File& log, uint64_t size, uint64_t* whole, uint64_t from = 0);

}  // namespace tolmeris::deletion_log
