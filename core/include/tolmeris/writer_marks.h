// Marks beside fdef.def by which the writers and readers of one database
// keep out of each other's way (the core's file waits give the rule):
// - kWriterWaitingMark, held by a writer while it waits for the lock:
//   readers that find it let the writer in first;
// - kWriterPreparingMark, held while an update or an indexing run prepares
//   its work holding fdef.def as a reader does: a writer that waits
//   meanwhile is kept out by the preparation whatever readers do, so it
//   holds no mark of its own until the preparation is over.
// A mark left by a program that died is held by nobody; the next test of
// it removes it. These are the calls of programs that go through a
// FileSystem; the core's own waits make the same tests with the system's calls.
#pragma once

#include <memory>
#include <string>

#include "tolmeris/file_system.h"

namespace tolmeris {

// How long a reader lets a waiting writer in first, at most.
inline constexpr int kWriterFirstWaitMs = 1000;

// Whether another program holds the mark at `path` now. A mark that nobody
// holds is removed.
bool markHeld(FileSystem& fs, const std::string& path);

// Before a read of the definition in `folder` (ending in its separator):
// waits while a writer waits for the lock, for at most kWriterFirstWaitMs.
void letWaitingWriterIn(FileSystem& fs, const std::string& folder);

// Held for a preparation made holding fdef.def as a reader does; shared by
// every preparation at the moment, and removed by the last to let it go.
class PreparingMark {
 public:
  PreparingMark(FileSystem& fs, const std::string& folder);
  ~PreparingMark() { release(); }
  PreparingMark(const PreparingMark&) = delete;
  PreparingMark& operator=(const PreparingMark&) = delete;

  void release();

 private:
  FileSystem& fs_;
  std::string path_;
  std::unique_ptr<File> mark_;
};

}  // namespace tolmeris
