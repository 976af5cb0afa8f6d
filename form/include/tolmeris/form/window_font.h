// The font of a form window: the stored layout's height on the window's screen.
#pragma once

#include <windows.h>

namespace tolmeris::form {

// The LOGFONT height of a form font stored with `stored` (formFontHeight)
// on the screen of `window` (the whole screen's when null), at the
// screen's LOGPIXELSY.
int screenFontHeight(HWND window, int stored);

}  // namespace tolmeris::form
