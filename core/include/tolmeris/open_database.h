// A database as its writers describe it, and the counters of its fdef.def.
//
// Every writer of a database holds its lock: fdef.def opened exclusively.
// Through that handle it reads and writes the consistency mark and the
// counters; everything else it names by the database folder.
// - `LockedDatabase` is the database as the lock alone holds it: what the
//   replay of an update cut short needs, before the definition can be
//   trusted (the replay may write it again).
// - `OpenDatabase` adds the definition read under the lock once the database
//   is settled: what an update and the key update work from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris {

// `folder` ends with the path separator; `lock` is fdef.def as the database
// lock holds it; `code` is the database's catalogue code (the journal's
// records carry it); `codePage` the code page its texts are written in.
struct LockedDatabase {
  FileSystem& fs;
  std::string folder;
  File& lock;
  int16_t code = 0;
  int codePage = 1252;
};

// The same with the definition read under the lock.
struct OpenDatabase {
  FileSystem& fs;
  std::string folder;
  const definition::Definition& definition;
  File& lock;
  int16_t code = 0;
  int codePage = 1252;

  LockedDatabase locked() const { return {fs, folder, lock, code, codePage}; }
  std::string path(const std::string& name) const { return folder + name; }
};

namespace definition {

// The record counters of fdef.def. Every writer reads and writes them here,
// through the lock's handle.
enum class Counter : size_t {
  nextRecord = kNextRecord,    // the number the next stored record gets
  liveRecords = kLiveRecords,  // the records not deleted
};

bool readCounter(File& lock, Counter counter, int32_t* value);
// Writes and flushes the counter (`flush` false: an update whose closing
// mark, written through the same handle, flushes it with the mark).
bool writeCounter(File& lock, Counter counter, int32_t value, bool flush = true);

}  // namespace definition

}  // namespace tolmeris
