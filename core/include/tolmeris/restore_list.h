// The end of a record's restore from the deletion log, as one step that is
// either done whole or completed later. A restore merges the restored text's
// keys into new copies of the key indexes and adjacency files; before the
// first copy is moved over its live file, what is left to do is written to
// frestore.lst and flushed:
//
//   "restore" record live logHead logRecord logLength   (one line)
//   the new fpnt.pnt entry, 30 bytes as hexadecimal      (one line)
//   copy TAB live                                         (a line each, adjacency files first)
//   "end"
//
// From then on the restore is committed: the copies that still exist are
// moved over their live files, the record's entry is written, the live count
// set to `live`, the version's log entry marked restored, and the list
// removed last. Every step can be done again with the same outcome, so the
// next writer of the database (an update, an indexing run) completes a list
// that a restore cut short before it reads an index; a list that was not
// written whole belongs to a restore that never committed, and is removed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tolmeris/file_system.h"
#include "tolmeris/record_store.h"

namespace tolmeris::restore_list {

inline constexpr char kFileName[] = "frestore.lst";

struct Move {
  std::string copy;  // file names in the database folder
  std::string live;
  bool operator==(const Move&) const = default;
};

struct RestoreEnd {
  int32_t record = 0;
  records::RecordPnt entry;  // the record's entry pointing at the restored text
  int32_t live = 0;          // the live-record count once restored
  // The version's head in flogdb.log, and what it must still hold to be
  // marked restored (a log replaced meanwhile is left alone).
  uint64_t logHead = 0;
  int32_t logRecord = 0;
  int32_t logLength = 0;
  std::vector<Move> moves;

  std::string serialise() const;
  // nullopt for a list that is not whole.
  static std::optional<RestoreEnd> parse(const std::string& text);
};

// Shows a message by its code, with one insert (a file's path).
using Report = std::function<void(const char* code, const std::string& insert)>;

// Writes the list (flushed): the restore is committed. `lock` is fdef.def as
// the database lock holds it; `folder` ends with the path separator. False
// (reported "F008") when it cannot be written; nothing is left then.
bool commit(FileSystem& fs, const std::string& folder, const RestoreEnd& end, const Report& report);

// Puts a committed restore in place and removes the list. False (reported:
// "F002", "F003", "F008"): the list stays for the next writer.
bool apply(FileSystem& fs, const std::string& folder, File& lock, const RestoreEnd& end, const Report& report);

// Completes the list that a restore cut short left: 1 done or nothing
// pending, -1 failed (reported; the list stays).
int completePending(FileSystem& fs, const std::string& folder, File& lock, const Report& report);

}  // namespace tolmeris::restore_list
