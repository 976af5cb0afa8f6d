/*
 * Converts a stored font height with the resolution of the window's screen, passing 0 without a
 * device context.
 */
#include "tolmeris/form/window_font.h"

#include "tolmeris/form/form_font.h"

namespace tolmeris::form {

int screenFontHeight(HWND window, int stored) {
  HDC dc = GetDC(window);
  const int pixelsPerInch = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  if (dc) ReleaseDC(window, dc);
  return formFontHeight(stored, pixelsPerInch);
}

}  // namespace tolmeris::form
