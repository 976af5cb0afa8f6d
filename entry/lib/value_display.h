// How the entry form shows a stored value in a box that has no editor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolmeris::entry {

// The upper bound that a numeric range without one holds.
inline constexpr int32_t kOpenRangeMark = 0x7FFFFFFF;

enum class Display {
  text,     // the text, word-wrapped
  lines,    // one value of the list per line
  date,     // DD/MM/YYYY
  range,    // "low/high", "low/" when open
  star,     // "*" when there is a value
  decimal,  // leading zeros dropped, "," for "|"
  number,   // leading zeros dropped, digits grouped by "." in threes
  nothing,
};
Display displayOf(int type);

// "DDMMYYYY" as "DD/MM/YYYY"; a value of another length as it is.
std::string displayDate(std::string_view value);
// "%010ld|%010ld" as "low/high", or "low/" when the upper bound is the open mark.
std::string displayRange(std::string_view value);
// Leading "0" dropped (the last character always stays), "|" shown as ",".
std::string displayDecimal(std::string_view value);
// Leading "0" dropped, then the digits grouped by "." every three from the
// right; all zeros: "".
std::string displayNumber(std::string_view value);

// The text shown for a single value of `type` (lists and "*" are drawn by
// the caller).
std::string displayText(int type, std::string_view value);

}  // namespace tolmeris::entry
