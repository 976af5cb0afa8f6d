// A window laid over the work area of its screen.
#pragma once

#include <windows.h>

namespace tolmeris::win {

// Shows `window` maximised over the work area of the screen that `screenOf`
// stands on. It is first shown over the whole work area (a window maximised
// through ShowWindow before it is first shown may keep its template's size
// where no window manager sizes it), then maximised as the system maximises,
// the work area its normal place too (a maximised state set on the style
// alone is one the window manager does not share).
void maximiseOverWorkArea(HWND window, HWND screenOf);

}  // namespace tolmeris::win
