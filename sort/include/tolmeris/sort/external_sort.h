// The external sort: a file of records too large for memory is cut into
// chunks, each chunk is sorted in memory into a run file, and the runs are
// merged into the output. The output is written beside its final name and
// moved over it at the end, so the input may be the output, and a failed or
// cancelled sort leaves the output as it was. Run files live in a folder of
// the caller's and are removed at the end, on cancel and on every failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tolmeris/sort/sort_problem.h"
#include "tolmeris/file_system.h"

namespace tolmeris::sorting {

struct SortSettings {
  uint32_t keyOffset = 0;  // of the key in a record's data
  uint32_t keyLength = 0;  // 0: each record's length less 4
  // Bytes of input sorted in memory at once (raised to one whole record).
  uint64_t chunkBytes = 2'000'000;
  // Chunks sorted at once, each on a worker thread of its own (joined before
  // the sort returns) while the calling thread reads and writes; 1: all on
  // the calling thread. Each chunk in the works takes its own chunkBytes.
  // The files and the observer are used by the calling thread only.
  unsigned threads = 1;
  // Bytes of read buffers that one merge may use together; it bounds how
  // many runs one merge takes at once. 0: as many as chunkBytes.
  uint64_t mergeMemory = 0;
  // Folder of the run files "sort%d.tmp", created when it is missing, and the
  // separator of the platform's file names.
  std::string runFolder;
  char separator = '\\';
};

// Watches a sort; the sort can be stopped from here between two chunks and
// as the merges go on.
class SortObserver {
 public:
  virtual ~SortObserver() = default;
  // Before the first run of an input that takes more than one chunk.
  virtual void runsStarting(uint64_t inputBytes) { (void)inputBytes; }
  // After each chunk's run is written; false cancels the sort.
  virtual bool runWritten(uint64_t bytesConsumed, uint64_t recordsSoFar) {
    (void)bytesConsumed, (void)recordsSoFar;
    return true;
  }
  virtual void runsDone(uint64_t records) { (void)records; }
  // Before the merges: the bytes that all of them together will write.
  virtual void mergeStarting(uint64_t totalBytes) { (void)totalBytes; }
  // As the merges go on; false cancels the sort.
  virtual bool mergeAdvanced(uint64_t bytesWritten) {
    (void)bytesWritten;
    return true;
  }
};

enum class SortResult { sorted, cancelled, failed };

struct SortReport {
  SortResult result = SortResult::failed;
  SortFailure failure;
  uint64_t records = 0;
  uint64_t runs = 0;           // run files written from chunks (0: the input fitted one chunk)
  uint64_t mergePasses = 0;    // passes over the data after the runs
  uint64_t peakTempBytes = 0;  // largest total of run files and the output's work copy at one time
};

// The sort of a file for one reading of its records in order, in place of
// an output file: as sortFile up to its last merge, whose records are taken
// one by one as that merge makes them. The input is left as it is; the run
// files are removed when the reader is destroyed, however the sort ended.
// With more than one thread, the last merge runs on a worker thread a few
// batches of records ahead of the caller, so that what the caller does with
// the records and the merge share the time; the worker only reads the runs
// that open() opened, and is stopped and joined when the reader goes.
class SortedReader {
 public:
  SortedReader(FileSystem& fs, const SortSettings& settings, SortObserver* observer = nullptr);
  ~SortedReader();
  SortedReader(const SortedReader&) = delete;
  SortedReader& operator=(const SortedReader&) = delete;

  // Sorts `input` into runs, merged in passes while more remain than one
  // merge takes. Its records can be read when the result is sorted (the
  // last merge, which is not written, counts among the passes).
  SortReport open(const std::string& input);
  // The next record in order (its 2-byte length first), valid until the
  // next call; null at the end, or after a failure that failure() tells.
  const uint8_t* next();
  const SortFailure& failure() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The threads worth using on this machine for sorting: as it has cores, 1 to
// 8; at most 2 in a 32-bit process, whose memory is scarce.
unsigned machineSortThreads();

SortReport sortFile(FileSystem& fs, const std::string& input, const std::string& output, const SortSettings& settings,
                    SortObserver* observer = nullptr);

}  // namespace tolmeris::sorting
