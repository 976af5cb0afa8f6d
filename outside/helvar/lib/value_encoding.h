// The text rules that turn a typed value into the key it is looked up as
// (encodeValue, in query_engine.h), shared with the code that keys a stored
// cell or a shown citation the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolmeris::query::engine {

// Years with an era: one ("1998A") or two ("1998A2000D"); keyed era first.
constexpr uint16_t kYearWithEra = 9;
constexpr uint16_t kTwoYearsWithEra = 11;

inline std::string padLeft(std::string_view s, size_t width, char fill = '0') {
  if (s.size() >= width) return std::string(s);
  return std::string(width - s.size(), fill) + std::string(s);
}

inline std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace tolmeris::query::engine
