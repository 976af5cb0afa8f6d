// Drives the login dialogs of this thread from another thread, as a user
// would: choose a profile, type a password, press a button.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gardel.h"

namespace tolmeris::test {

class DialogDriver {
 public:
  // Runs `script` on the first dialog this thread shows, within ten seconds.
  explicit DialogDriver(std::function<void(HWND)> script) : thread_(GetCurrentThreadId()), script_(std::move(script)) {
    watcher_ = std::thread([this] { run(); });
  }
  ~DialogDriver() {
    stop_ = true;
    watcher_.join();
  }
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;
  bool seen() const { return seen_; }

 private:
  void run() {
    for (int i = 0; i < 400 && !stop_; ++i, Sleep(25)) {
      HWND dialog = nullptr;
      EnumThreadWindows(
          thread_,
          [](HWND w, LPARAM p) CALLBACK {
            char cls[16];
            GetClassNameA(w, cls, sizeof cls);
            if (strcmp(cls, "#32770") == 0 && IsWindowVisible(w)) *reinterpret_cast<HWND*>(p) = w;
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&dialog));
      if (!dialog) continue;
      seen_ = true;
      script_(dialog);
      return;
    }
  }
  DWORD thread_;
  std::function<void(HWND)> script_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> seen_{false};
  std::thread watcher_;
};

inline std::vector<std::string> comboItems(HWND dialog) {
  HWND combo = GetDlgItem(dialog, IDC_PERMISSION_PROFILE);
  std::vector<std::string> items;
  const LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT k = 0; k < n; ++k) {
    char text[64] = {};
    SendMessageA(combo, CB_GETLBTEXT, k, reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

// Selects the entry that is exactly `name`.
inline void choose(HWND dialog, const std::string& name) {
  const std::vector<std::string> items = comboItems(dialog);
  for (size_t k = 0; k < items.size(); ++k) {
    if (items[k] == name) SendDlgItemMessageA(dialog, IDC_PERMISSION_PROFILE, CB_SETCURSEL, k, 0);
  }
}

inline std::string itemText(HWND dialog, int id) {
  char text[256] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

inline void press(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Types `password` and presses OK; returns when the dialog has handled it.
inline void submit(HWND dialog, const std::string& password) {
  SetDlgItemTextA(dialog, IDC_PERMISSION_PASSWORD, password.c_str());
  press(dialog, IDOK);
}

}  // namespace tolmeris::test
