// The line breaking of a field's help text for its box: lines no wider than
// the box allows, broken where a word ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tolmeris::entry {

// `adattaTestoLarghezza`: `text` broken into lines whose `width` stays within
// `limit`, joined by CR LF. A line grows a character at a time; at the first
// character that overflows it goes back to the nearest key separator after
// the line's start, which ends the line and is dropped; without one the line
// is cut where it overflows (one character at least). A line break of the
// text (LF, or CR LF) ends a line too.
std::string adattaTestoLarghezza(std::string_view text, int limit, const std::function<int(std::string_view)>& width);

}  // namespace tolmeris::entry
