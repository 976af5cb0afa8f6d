// Drawing shared by the entry form and the modification form: the 3-D frame
// of a field box and a bitmap copied at its own size.
#pragma once

#include <windows.h>

namespace tolmeris::entry {

// The field frame: a rectangle with the context's pen and brush, then the
// grey, white, dark grey and black edges that sink the box into the form.
void disegnaCornice(HDC dc, int left, int top, int right, int bottom);

// Copies `bitmap` at (x, y) through a compatible memory context with the
// same mapping mode (SRCCOPY).
void disegnaBitmap(HDC dc, HBITMAP bitmap, int x, int y);

}  // namespace tolmeris::entry
