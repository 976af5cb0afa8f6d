// How the entry form shows a stored value in a box that has no editor: the
// form layer's displays, as data entry takes each type.
#pragma once

#include <string>
#include <string_view>

#include "tolmeris/form/field_traits.h"
#include "tolmeris/form/shown_value.h"

namespace tolmeris::entry {

using form::Display;

inline Display displayOf(int type) {
  return form::traitsOf(type, form::Road::entry).display;
}

// The text shown for a single value of `type` (lists are drawn by the
// caller, one value a line).
inline std::string displayText(int type, std::string_view value) {
  return form::shownText(displayOf(type), value);
}

}  // namespace tolmeris::entry
