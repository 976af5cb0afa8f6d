// How the modification window paints a field slot that has no editor open,
// and the start of a value too long for its editor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "form_slots.h"

namespace tolmeris::modify {

enum class Paint {
  text,      // word-wrapped inside the frame
  lines,     // one value a line
  date,      // dd/mm/yyyy
  range,     // "low/high", "low/" when open
  star,      // "*" when the field holds values
  currency,  // digits without leading zeros, grouped by three with "."
  integer,   // digits without leading zeros
  decimal,   // without leading zeros, "|" shown as ","
  none,      // painted by its own window or list marker
};
Paint paintOf(int type);

// The text painted for a slot's current value ("" for none; "*" for the
// types that show only that they hold values; list values one a line,
// separated by CR LF).
std::string paintedValue(const FieldSlot& slot);

// The integer form shown by painting and by the editor: leading zeros
// dropped ("0" when the value is all zeros).
std::string integerShown(std::string_view stored);

// What the editor of a slot shows at first, by type: integers and
// currencies without leading zeros, decimals with ",", texts as they are;
// a value marked too long shows its first kLongTextShown characters and
// " ...". `recreate`: the editor made again after a save, where an integer
// shows as stored.
inline constexpr size_t kLongTextShown = 20000;
std::string editorText(const FieldSlot& slot, bool recreate = false);

}  // namespace tolmeris::modify
