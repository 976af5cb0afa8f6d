// The replacement list freplace.lst of an indexing run: what a committed run
// still has to put in place (indexing_run.h). Text lines, then the bytes of
// the patches:
//
//   "full" or "incremental"
//   first next live textBase logBase imageBase
//                                      (logBase, imageBase missing in an older list)
//   date ("dd/mm/yy")
//   input file
//   copy TAB live                      (a line each)
//   "patch" file width count           (a line each)
//   "end"
//   for each patch, for each of its offsets: the offset as two longs (low,
//   high), then `width` bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tolmeris/indexing/index_merge.h"

namespace tolmeris::indexing {

struct Replacement {
  bool full = false;
  int32_t first = 1, next = 1, live = 0;
  uint64_t textBase = 0;  // ftext.ind's length when the run started
  // flogdb.log's length at the commit: the run's entries are written from
  // there, so that writing them again gives the same log. kUnknownLength in a
  // list without it, whose entries are appended at the log's end.
  static constexpr uint64_t kUnknownLength = UINT64_MAX;
  uint64_t logBase = kUnknownLength;
  // fimg.ind's length when the run started: the run's image names (fimg.new)
  // are written from there. kUnknownLength in a list without it, whose run
  // appended its names to fimg.ind as it read the records.
  uint64_t imageBase = kUnknownLength;
  std::string date;  // "dd/mm/yy"
  std::string input;
  std::vector<IndexCopy> copies;

  // Merged in place: the overwrites of live index and adjacency files.
  std::vector<PatchSet> patches;

  // The list's bytes.
  std::string serialise() const;
  // False for a list that is not whole.
  bool parse(const std::string& text);

 private:
  bool parsePatches(const std::string& bytes, uint64_t size);
};

}  // namespace tolmeris::indexing
