// Drawing bitmaps at their own size, as the suite's windows and boxes show
// their pictures.
#pragma once

#include <windows.h>

namespace tolmeris::win {

// Draws `bitmap` with its top left corner at (x, y); nothing for 0.
void drawBitmap(HDC dc, HBITMAP bitmap, int x, int y);

// Draws the bitmap resource `name` of `module` at (x, y) and frees it again;
// nothing when the module has no such bitmap.
void drawResourceBitmap(HDC dc, HINSTANCE module, const char* name, int x, int y);

}  // namespace tolmeris::win
