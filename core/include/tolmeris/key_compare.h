// The index order of the suite's keys: bytes compared as signed 8-bit values,
// so that bytes above 127 (accented letters) sort before the ASCII characters.
// Every index reader, writer and merge compares keys through this one rule.
#pragma once

#include <cstddef>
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

// The stored form of a key ends at its first NUL or where its trailing blanks start.
inline std::string_view keyText(std::string_view stored) {
  size_t end = stored.find('\0');
  if (end == std::string_view::npos) end = stored.size();
  while (end > 0 && stored[end - 1] == ' ') --end;
  return stored.substr(0, end);
}

}  // namespace tolmeris
