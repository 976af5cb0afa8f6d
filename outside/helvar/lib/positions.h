// The word positions of keys in some records, read from the chains of
// position blocks in the adjacency files (fadj%d.ind, ad%03d%03d.ind), with
// the marks of the chains walked kept between queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine_context.h"
#include "key_patterns.h"
#include "position_walk.h"

namespace tolmeris::query::engine {

// Positions of these keys in the candidate records, per candidate (by index
// into `candidates`), ascending. They are kept in one array: the positions
// of candidate c are values[begin[c] .. begin[c + 1]).
struct PositionTable {
  std::vector<uint32_t> begin;
  std::vector<int32_t> values;
  std::span<const int32_t> of(size_t c) const {
    return std::span<const int32_t>(values.data() + begin[c], begin[c + 1] - begin[c]);
  }
};

class Positions {
 public:
  explicit Positions(EngineContext& context) : context_(context) {}

  // The table of the positions of these keys (of the index `t`) in the
  // candidate records (ascending). A key whose positions lie in a file that
  // is not there: F002, and the table is empty.
  PositionTable table(const Target& t, const std::vector<KeyEntry>& keys, const std::vector<int32_t>& candidates);
  // Closes the adjacency files (another user may replace them).
  void closeFiles() {
    adjacencyFiles_.clear();
    adjacencyStamps_.clear();
  }

 private:
  EngineContext& context_;
  std::map<std::pair<int, int>, std::unique_ptr<File>> adjacencyFiles_;
  // The settled stamp an adjacency file had when it was opened, if any: the
  // marks of its chains are kept under it.
  std::map<std::pair<int, int>, FileStamp> adjacencyStamps_;
  PositionWalk walker_;
};

}  // namespace tolmeris::query::engine
