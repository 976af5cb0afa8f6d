// The passes of a least-significant-digit radix sort, shared by the sorts of
// record numbers and of word occurrences: long lists of 32-bit numbers
// whose digits above the highest bit in which they differ need no pass.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tolmeris {

// A signed number as bits that ascend as it does: negatives first.
inline uint32_t ascendingBits(int32_t x) {
  return static_cast<uint32_t>(x) ^ 0x80000000u;
}

// Orders the `n` items at `from` by `key` (32 bits of an item), keeping the
// order of equal keys: one pass for each kBits bits up to the highest bit in
// which the keys differ, skipping a digit that every key shares. The items
// go back and forth between `from` and `to` (each room for `n`); they end in
// `from`, which may then be the other buffer. Successive calls for keys of
// rising weight sort by all of them together.
template <int kBits = 11, typename T, typename Key>
void radixPasses(T*& from, T*& to, size_t n, Key key) {
  if (n == 0) return;
  uint32_t varying = 0;
  const uint32_t first = key(from[0]);
  for (size_t i = 0; i < n; ++i) varying |= key(from[i]) ^ first;
  constexpr size_t kBuckets = size_t{1} << kBits;
  std::array<size_t, kBuckets> count;
  for (int shift = 0; shift < 32 && (varying >> shift) != 0; shift += kBits) {
    count.fill(0);
    for (size_t i = 0; i < n; ++i) ++count[(key(from[i]) >> shift) & (kBuckets - 1)];
    if (std::find(count.begin(), count.end(), n) != count.end()) continue;
    size_t at = 0;
    for (size_t& c : count) {
      const size_t here = c;
      c = at;
      at += here;
    }
    for (size_t i = 0; i < n; ++i) to[count[(key(from[i]) >> shift) & (kBuckets - 1)]++] = from[i];
    std::swap(from, to);
  }
}

// Sorts numbers ascending by their bits, through a copy of them: fewer
// than a thousand in passes of 8 bits (a pass of 11 costs its 2,048 counts
// whatever the numbers).
inline void sortNumbersByBits(std::vector<int32_t>& numbers) {
  std::vector<int32_t> other(numbers.size());
  int32_t* from = numbers.data();
  int32_t* to = other.data();
  const auto bits = [](int32_t x) { return ascendingBits(x); };
  if (numbers.size() < 1024) {
    radixPasses<8>(from, to, numbers.size(), bits);
  } else {
    radixPasses(from, to, numbers.size(), bits);
  }
  if (from != numbers.data()) numbers.swap(other);
}

}  // namespace tolmeris
