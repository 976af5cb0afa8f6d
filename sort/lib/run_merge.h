// The merge of sorted runs: one pass over any number of runs, taking the
// least record of all run heads through a tournament tree. Of equal records
// the one of the run earlier in the list comes first, so the merge is stable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "buffered_writer.h"
#include "tolmeris/sort/sort_problem.h"
#include "tolmeris/sort/sort_record.h"
#include "tolmeris/file_system.h"

namespace tolmeris::sorting {

enum class MergeResult { merged, cancelled, failed };

// Called as the merge goes on with the bytes that it has written so far;
// false stops the merge.
using MergeProgress = std::function<bool(uint64_t written)>;

// The merge of runs read record by record.
class RunMerge {
 public:
  explicit RunMerge(const KeyRule& rule);
  ~RunMerge();
  RunMerge(const RunMerge&) = delete;
  RunMerge& operator=(const RunMerge&) = delete;

  // Opens the runs `inputs` (file names, in list order), each read through a
  // buffer of `readBuffer` bytes; false with `failure` set.
  bool open(FileSystem& fs, const std::vector<std::string>& inputs, size_t readBuffer, SortFailure* failure);
  // The least record left (its length word first), valid until the next
  // call; null at the end or, with `failure` set, when a run cannot be read
  // or holds a record longer than the limit or cut short.
  const uint8_t* next(SortFailure* failure);

 private:
  struct State;
  bool advance(size_t run, SortFailure* failure);

  const KeyRule& rule_;
  std::unique_ptr<State> state_;
};

// Merges the runs `inputs` (file names, in list order) into `out`, reading
// each run through a buffer of `readBuffer` bytes. A record longer than the
// limit or cut short in a run fails as a read error of that run.
MergeResult mergeRuns(FileSystem& fs, const std::vector<std::string>& inputs, size_t readBuffer, BufferedWriter& out,
                      const KeyRule& rule, const MergeProgress& progress, SortFailure* failure);

// How often the merge reports its progress.
inline constexpr uint64_t kMergeProgressStep = uint64_t(1) << 20;

}  // namespace tolmeris::sorting
