// Window procedures: the guard that lets no exception out of one, for a
// window of our own class and for a control whose class procedure we wrap
// (a subclass or a superclass).
#pragma once

#include <windows.h>

namespace tolmeris::win {

// What a window procedure answers when its handler failed: creation refused
// for WM_NCCREATE (FALSE) and WM_CREATE (-1), so that no half-made window
// lives on and CreateWindow answers NULL as for any other failed creation;
// for every other message the answer of `base` (the wrapped class procedure)
// or, without one, DefWindowProcA's.
LRESULT failedWindowAnswer(HWND window, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC base = nullptr) noexcept;

namespace detail {

template <typename Report, typename Handler>
LRESULT guardProcedure(WNDPROC base, HWND window, UINT message, WPARAM wParam, LPARAM lParam, Report& reportFailure,
                       Handler& handler) noexcept {
  try {
    return handler();
  } catch (...) {
    // The guard itself: whatever the handler threw, the procedure answers.
    try {
      reportFailure();
    } catch (...) {
      // A report that failed in turn has nothing left to tell.
    }
    return failedWindowAnswer(window, message, wParam, lParam, base);
  }
}

}  // namespace detail

// Runs `handler` (an LRESULT() callable) for a window procedure and lets no
// exception cross the procedure: a failure calls `reportFailure` and answers
// failedWindowAnswer.
template <typename Report, typename Handler>
LRESULT guardWindowWith(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Report&& reportFailure,
                        Handler&& handler) noexcept {
  return detail::guardProcedure(nullptr, window, message, wParam, lParam, reportFailure, handler);
}

// The same for a procedure that wraps the class procedure `base` (kept from
// SetWindowLongPtr or GetClassInfo): a failure answers what `base` answers.
template <typename Report, typename Handler>
LRESULT guardSubclassWith(WNDPROC base, HWND window, UINT message, WPARAM wParam, LPARAM lParam, Report&& reportFailure,
                          Handler&& handler) noexcept {
  return detail::guardProcedure(base, window, message, wParam, lParam, reportFailure, handler);
}

// Shows "G001" through the message service, in the language of `session`
// (which may be 0). While one such message is up, a failure of the same
// thread (a paint of the window under the message box, say) is not shown a
// second time on top of it.
void showWindowFailure(HGLOBAL session) noexcept;

// guardWindowWith for the programs and libraries that show their messages
// through the message service:
//   LRESULT CALLBACK SomeProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
//     return guardWindow(w, m, wp, lp, session, [&]() -> LRESULT { ... });
//   }
template <typename Handler>
LRESULT guardWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, HGLOBAL session,
                    Handler&& handler) noexcept {
  return guardWindowWith(
      window, message, wParam, lParam, [session] { showWindowFailure(session); }, handler);
}

template <typename Handler>
LRESULT guardSubclass(WNDPROC base, HWND window, UINT message, WPARAM wParam, LPARAM lParam, HGLOBAL session,
                      Handler&& handler) noexcept {
  return guardSubclassWith(
      base, window, message, wParam, lParam, [session] { showWindowFailure(session); }, handler);
}

}  // namespace tolmeris::win
