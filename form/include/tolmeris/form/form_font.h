// The height of a form's font from its stored layout.
#pragma once

#include <cstdint>

namespace tolmeris::form {

// The character height, in pixels of a screen of `pixelsPerInch` (the font
// height that a LOGFONT takes, negative: a character height), of the font
// that a form layout stores with `stored`: a positive stored height is the
// font's size in points (the layouts' default font is 8), each point 1/72
// of an inch, rounded as MulDiv rounds; a negative one already is a
// character height in pixels and 0 the font's own default, both kept.
int32_t formFontHeight(int32_t stored, int32_t pixelsPerInch);

}  // namespace tolmeris::form
