// The combination of two result windows' result sets (folders A and B):
// union, intersection, or the complement of A, over a database whose next
// record number is N. Each operand is read at its own size (a set made before
// the database grew is shorter; missing bytes count as 0), and the result has
// bitmapSize(N) bytes with the bits of records N and above clear.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tolmeris::frame {

enum class Combination { unionOf, intersection, complement };

struct CombinedOperand {
  std::span<const uint8_t> set;
  int32_t database = 0;  // the database code of the window's result
};

enum class CombineStatus {
  done,
  differentDatabases,  // the folders hold results of two databases ("Q069")
  dropFailed,          // the deleted records could not be taken out
  empty,               // the combination holds no record ("Q056")
};

// Computes the combination into `out`, takes the deleted records out through
// `dropDeleted` (false: it failed) and counts what is left into `count`. B
// plays no part in a complement.
CombineStatus combineResults(Combination op, const CombinedOperand& a, const CombinedOperand& b, int32_t nextRecord,
                             const std::function<bool(std::span<uint8_t>)>& dropDeleted, std::vector<uint8_t>* out,
                             int64_t* count);

}  // namespace tolmeris::frame
