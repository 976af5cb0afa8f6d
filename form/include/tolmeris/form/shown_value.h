// The readable form of a stored single value, as a form's box shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tolmeris/form/field_traits.h"

namespace tolmeris::form {

// The upper bound that a numeric range without one holds.
inline constexpr int32_t kOpenRangeMark = 0x7FFFFFFF;

// "DDMMYYYY" as "DD/MM/YYYY"; a value of another length as it is.
std::string displayDate(std::string_view value);
// "%010ld|%010ld" as "low/high", or "low/" when the upper bound is the open mark.
std::string displayRange(std::string_view value);
// Leading "0" dropped (the last character always stays), "|" shown as ",".
std::string displayDecimal(std::string_view value);
// Leading "0" dropped, then the digits grouped by "." every three from the
// right; all zeros: "".
std::string displayNumber(std::string_view value);
// Leading "0" dropped; all zeros: "0"; "" as it is.
std::string displayInteger(std::string_view value);

// The text that a box of `display` shows for the single value `value`:
// "*" for a value the star stands for, nothing for Display::nothing, the
// value itself for the texts and lines.
std::string shownText(Display display, std::string_view value);

}  // namespace tolmeris::form
