#include "tolmeris/notelk.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::win {

namespace {

// Set while this thread shows a window procedure's failure: the message box
// runs a message loop, and a handler that fails again under it (a paint, a
// timer) would otherwise stack message boxes without end.
thread_local bool showingFailure = false;

}  // namespace

void showWindowFailure(HGLOBAL session) noexcept {
  if (showingFailure) {
    MessageBeep(MB_ICONHAND);
    return;
  }
  showingFailure = true;
  messErrore("G001", "", session);  // beeps itself when the text cannot be shown
  showingFailure = false;
}

}  // namespace tolmeris::win
