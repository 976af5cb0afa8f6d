// The index order of the suite's keys: bytes compared as signed 8-bit values,
// so that bytes above 127 (accented letters) sort before the ASCII characters.
// Every index reader, writer and merge compares keys through this one rule.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tolmeris {

inline int compareKeyBytes(char a, char b) {
  const signed char sa = static_cast<signed char>(a);
  const signed char sb = static_cast<signed char>(b);
  return sa < sb ? -1 : (sa > sb ? 1 : 0);
}

// Compares two keys byte by byte as signed values; a key that is a prefix of
// the other sorts first. Returns <0, 0 or >0.
inline int compareKeys(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (int c = compareKeyBytes(a[i], b[i])) return c;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The order-preserving number of 8 key bytes: the bytes' signed order is the
// number's unsigned order. Reads exactly 8 bytes at `p`.
inline uint64_t keyWord(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v ^ 0x8080808080808080ull;
}

// compareKeys over two byte ranges, 8 bytes at a time: the same order, for
// the loops that compare millions of keys (sorts and merges).
inline int compareKeyRanges(const void* a, size_t aSize, const void* b, size_t bSize) {
  const auto* pa = static_cast<const char*>(a);
  const auto* pb = static_cast<const char*>(b);
  const size_t n = aSize < bSize ? aSize : bSize;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t wa = keyWord(pa + i);
    const uint64_t wb = keyWord(pb + i);
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  for (; i < n; ++i) {
    if (int c = compareKeyBytes(pa[i], pb[i])) return c;
  }
  return aSize < bSize ? -1 : (aSize > bSize ? 1 : 0);
}

// The stored form of a key ends at its first NUL or where its trailing blanks start.
inline std::string_view keyText(std::string_view stored) {
  size_t end = stored.find('\0');
  if (end == std::string_view::npos) end = stored.size();
  while (end > 0 && stored[end - 1] == ' ') --end;
  return stored.substr(0, end);
}

// Compares two key texts as the index files order them: keys are NUL-ended
// in the records that the sort orders, so the end of the shorter key counts
// as a NUL byte, and a key continued by a byte above 127 sorts before the key
// it continues ("citt\xE0" before "citt"). Use this for keys cut from their
// stored form (keyText); compareKeys is the order of raw byte ranges.
// Compared 8 bytes at a time: the checks and merges walk millions of keys.
inline int compareKeyTexts(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t wa = keyWord(a.data() + i);
    const uint64_t wb = keyWord(b.data() + i);
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  for (; i < n; ++i) {
    if (int c = compareKeyBytes(a[i], b[i])) return c;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? compareKeyBytes('\0', b[n]) : compareKeyBytes(a[n], '\0');
}

}  // namespace tolmeris
