/*
 * Fits a window to the work area of the monitor showing `screenOf`, then maximises it with that
 * size as its restored one.
 */
#include "tolmeris/win/work_area.h"

namespace tolmeris::win {

void maximiseOverWorkArea(HWND window, HWND screenOf) {
  MONITORINFO screen{};
  // GetMonitorInfo fails unless the size is set first.
  screen.cbSize = sizeof screen;
  if (!GetMonitorInfoA(MonitorFromWindow(screenOf, MONITOR_DEFAULTTOPRIMARY), &screen)) {
    // Without the monitor's measures, a plain maximise has to do.
    ShowWindow(window, SW_SHOWMAXIMIZED);
    return;
  }
  const RECT& area = screen.rcWork;
  SetWindowPos(window, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_NOZORDER | SWP_SHOWWINDOW);
  WINDOWPLACEMENT place{};
  place.length = sizeof place;
  if (GetWindowPlacement(window, &place)) {
    // Workspace coordinates: from the work area's corner.
    place.rcNormalPosition = {0, 0, area.right - area.left, area.bottom - area.top};
    place.showCmd = SW_SHOWMAXIMIZED;
    place.flags = 0;
    SetWindowPlacement(window, &place);
  }
}

}  // namespace tolmeris::win
