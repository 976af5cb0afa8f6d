/*
 * Refuses window creation, so that CreateWindowEx returns null, and passes any other message to
 * `base` or the default procedure.
 */
#include "tolmeris/win/window_guard.h"

namespace tolmeris::win {

LRESULT failedWindowAnswer(HWND window, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC base) noexcept {
  if (message == WM_NCCREATE) return FALSE;
  if (message == WM_CREATE) return -1;
  if (base) return CallWindowProcA(base, window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace tolmeris::win
