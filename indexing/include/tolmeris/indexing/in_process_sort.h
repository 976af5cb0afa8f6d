// The sort of the key work file inside the calling process, through the sort
// library's format code: for the hosts that have no sort library to load
// (the headless runner, tests, benchmarks).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tolmeris/sort/external_sort.h"
#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/indexing/sorted_keys.h"
#include "tolmeris/file_system.h"

namespace tolmeris::indexing {

// How the key work file is cut for the sort: on the machine's threads, the
// chunks sorted at once sharing 256 MB (from 2,000,000 bytes to 64 MB a
// chunk), unless a test asks for small chunks or a number of threads. The
// sort library's callers cut 2,000,000-byte chunks (a work-size factor of 1);
// here the build reads the last merge as it goes, and a merge of a few dozen
// runs instead of a thousand (2.3 GB of key records) spares it seconds, while
// the memory of the chunks in the works stays well under the budget of keys
// held in memory that the run just went past. The sorted records are the same
// either way.
struct InProcessSort {
  uint64_t chunkBytes = 0;  // 0: as above
  unsigned threads = 0;  // 0: as the machine has cores
};

// Sorts `path` in place; its run files go to `runFolder`. 1 sorted, 0
// interrupted ("S036"), -1 failure (reported with the sort's codes).
int sortKeyFileInProcess(FileSystem& fs, const std::string& path, const std::string& runFolder, char separator,
                         IndexingHost& host, const InProcessSort& how = {});

// Watches the sort for the user's interruption, between two chunks and as
// the merges go on.
class SortInterruption : public sorting::SortObserver {
 public:
  explicit SortInterruption(IndexingHost& host) : host_(host) {}
  bool runWritten(uint64_t, uint64_t) override { return !host_.interrupted(); }
  bool mergeAdvanced(uint64_t) override { return !host_.interrupted(); }

 private:
  IndexingHost& host_;
};

// The key work file sorted for one reading, in place of a sorted file: the
// records come from the sort's last merge as the build or the merge reads
// them, and the sort's run files go with the source. A failure to read a
// run mid-way is an I/O error of the source.
class SortedKeyFile : public SortedSource {
 public:
  SortedKeyFile(FileSystem& fs, const std::string& runFolder, char separator, IndexingHost& host,
                const InProcessSort& how = {});
  // Sorts `path` into runs (the file is left as it is): 1 ready to read, 0
  // interrupted ("S036"), -1 failure (reported with the sort's codes).
  int open(const std::string& path);
  SourceStatus next(SortRecord* record) override;
  uint64_t bytesRead() const override { return read_; }

 private:
  IndexingHost& host_;
  sorting::SortSettings settings_;
  SortInterruption observer_;
  sorting::SortedReader reader_;
  uint64_t read_ = 0;
};

// Sorts `path` for one reading, in the place of sortKeyFileInProcess: as
// RunHost::sortKeyFileForReading, `*keys` set when it returns 1.
int sortKeyFileForReadingInProcess(FileSystem& fs, const std::string& path, const std::string& runFolder,
                                   char separator, IndexingHost& host, std::unique_ptr<SortedSource>* keys,
                                   const InProcessSort& how = {});

}  // namespace tolmeris::indexing
