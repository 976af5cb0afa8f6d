// Finding the windows of a running tolmeris.exe from another process, as the
// programs that drive it as a user would (tools/demo_query.cpp,
// bench/ui_bench.cpp) do.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

namespace tolmeris::driver {

inline constexpr const char* kFrameTitle = "Tolmeris - Information Management System";

inline double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct DialogSearch {
  int control;
  HWND skip;
  HWND found;
};

// A visible top-level window of the thread that holds the control.
inline BOOL CALLBACK findDialog(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<DialogSearch*>(param);
  if (hwnd != s->skip && IsWindowVisible(hwnd) && GetDlgItem(hwnd, s->control)) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The visible dialog of the program's thread holding `control`, looked for
// every `pollMs`; nullptr after `seconds`.
inline HWND waitForDialog(DWORD thread, HWND frame, int control, double seconds, DWORD pollMs = 100) {
  const double end = nowMs() + seconds * 1000;
  for (;;) {
    DialogSearch s{control, frame, nullptr};
    EnumThreadWindows(thread, findDialog, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    if (nowMs() >= end) return nullptr;
    Sleep(pollMs);
  }
}

// The program's frame, by its title.
inline HWND waitForFrame(double seconds) {
  const double end = nowMs() + seconds * 1000;
  for (;;) {
    char title[256];
    for (HWND w = GetTopWindow(nullptr); w; w = GetNextWindow(w, GW_HWNDNEXT)) {
      if (IsWindowVisible(w) && GetWindowTextA(w, title, sizeof title) > 0 &&
          std::string(title).rfind(kFrameTitle, 0) == 0)
        return w;
    }
    if (nowMs() >= end) return nullptr;
    Sleep(100);
  }
}

}  // namespace tolmeris::driver
