// How the modification window paints a field slot that has no editor open,
// and the start of a value too long for its editor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "form_slots.h"
#include "tolmeris/form/field_traits.h"

namespace tolmeris::modify {

// How a slot of `type` shows its value (the form layer's traits for the
// modification).
inline form::Display paintOf(int type) {
  return form::traitsOf(type, form::Road::modification).display;
}

// The text painted for a slot's current value ("" for none; "*" for the
// types that show only that they hold values; list values one a line,
// separated by CR LF).
std::string paintedValue(const FieldSlot& slot);

// What the editor of a slot shows at first, by type: integers and
// currencies without leading zeros, decimals with ",", texts as they are;
// a value marked too long shows its first kLongTextShown characters and
// " ...". `recreate`: the editor made again after a save, where an integer
// shows as stored.
inline constexpr size_t kLongTextShown = 20000;
std::string editorText(const FieldSlot& slot, bool recreate = false);

}  // namespace tolmeris::modify
