/*
 * Builds a result bitmap from one or two others byte by byte, with record r at bit r - 1.
 * combineResults fills the bytes, clears the bits past the last record, lets the callback take
 * records out and only then counts.
 */
#include "result_combination.h"

#include <algorithm>

#include "tolmeris/result_bitmap.h"

namespace tolmeris::frame {
namespace {

uint8_t byteOf(std::span<const uint8_t> set, size_t i) { return i < set.size() ? set[i] : 0; }

// Clears the bits of records `nextRecord` and above.
void maskTail(std::vector<uint8_t>& set, int32_t nextRecord) {
  const int64_t bits = std::max<int64_t>(0, int64_t{nextRecord} - 1);  // records 1 .. N - 1
  for (size_t i = static_cast<size_t>(bits / 8); i < set.size(); ++i) {
    const int64_t first = static_cast<int64_t>(i) * 8;
    // With nextRecord 11, bits is 10: the loop starts at byte 1, which keeps 2 bits (mask 0x03).
    const int64_t keep = std::clamp<int64_t>(bits - first, 0, 8);
    set[i] &= static_cast<uint8_t>((1u << keep) - 1);
  }
}

}  // namespace

CombineStatus combineResults(Combination op, const CombinedOperand& a, const CombinedOperand& b, int32_t nextRecord,
                             const std::function<bool(std::span<uint8_t>)>& dropDeleted, std::vector<uint8_t>* out,
                             int64_t* count) {
  *count = 0;
  if (op != Combination::complement && a.database != b.database) return CombineStatus::differentDatabases;
  const size_t size = results::bitmapSize(nextRecord);
  // Zeroes the output before the operands are read, so `out` must not be the storage that a.set or
  // b.set views. Intersection relies on the zeros past `common`.
  out->assign(size, 0);
  uint8_t* o = out->data();
  const size_t common =
      std::min({size, a.set.size(), op == Combination::complement ? a.set.size() : b.set.size()});
  switch (op) {
    case Combination::unionOf:
      for (size_t i = 0; i < common; ++i) o[i] = a.set[i] | b.set[i];
      for (size_t i = common; i < size; ++i) o[i] = byteOf(a.set, i) | byteOf(b.set, i);
      break;
    case Combination::intersection:
      for (size_t i = 0; i < common; ++i) o[i] = a.set[i] & b.set[i];
      break;
    case Combination::complement:
      for (size_t i = 0; i < common; ++i) o[i] = static_cast<uint8_t>(~a.set[i]);
      // Records past the end of a shorter A are not in A, so the complement holds them.
      for (size_t i = common; i < size; ++i) o[i] = 0xFF;
      break;
  }
  maskTail(*out, nextRecord);
  if (dropDeleted && !dropDeleted(*out)) return CombineStatus::dropFailed;
  *count = results::countRecords(*out, nextRecord - 1);
  return *count == 0 ? CombineStatus::empty : CombineStatus::done;
}

}  // namespace tolmeris::frame
