/*
 * Applies WM_VSCROLL requests to a window's bar and to the caller's form position, held within the
 * range that setFormScrollRange stored in the bar.
 */
#include "tolmeris/form/window_scroll.h"

#include "tolmeris/form/form_scroll.h"

namespace tolmeris::form {

int scrollFormWindow(HWND window, WPARAM request, int* position) {
  int low = 0, high = 0;
  GetScrollRange(window, SB_VERT, &low, &high);
  RECT client{};
  GetClientRect(window, &client);
  const std::optional<int> moved =
      scrolledPosition(LOWORD(request), HIWORD(request), *position, client.bottom, low, high);
  if (!moved || *moved == *position) return 0;
  // Old minus new, the shift of the form's contents: going from 0 to 30 gives -30.
  const int difference = *position - *moved;
  *position = *moved;
  SetScrollPos(window, SB_VERT, *moved, TRUE);
  return difference;
}

void setFormScrollRange(HWND window, int bottom, int margin) {
  RECT client{};
  GetClientRect(window, &client);
  SetScrollRange(window, SB_VERT, 0, scrollRangeEnd(bottom, margin, client.bottom), FALSE);
  SetScrollPos(window, SB_VERT, 0, TRUE);
}

}  // namespace tolmeris::form
