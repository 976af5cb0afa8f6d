// The vertical scroll bar of a form window (data entry's and the
// modification's): its range and its requests.
#pragma once

#include <windows.h>

namespace tolmeris::form {

// WM_VSCROLL on a form window: `request` (the message's wParam) taken to a
// new position within the bar's range (a page is the client area's height),
// set on the bar and kept in `*position`. Answers how far the form's boxes
// move down, the old position less the new: 0 when the form stays.
int scrollFormWindow(HWND window, WPARAM request, int* position);

// The range of a form window's bar for a form whose lowest box ends at
// `bottom`, with `margin` pixels shown under it; the bar back at the top.
void setFormScrollRange(HWND window, int bottom, int margin);

}  // namespace tolmeris::form
