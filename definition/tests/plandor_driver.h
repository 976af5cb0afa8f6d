// Drives the modal dialogs of this thread from another thread, as a user
// would: wait for a dialog, type into its controls, press its buttons. A
// press is posted (it may open a further modal dialog) and then waited for
// with a sent message, which the thread answers once it is back in a
// message loop.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace tolmeris::test {

class ThreadDialogs {
 public:
  explicit ThreadDialogs(DWORD thread) : thread_(thread) {}

  // How long a step may take before the script gives up: long enough for a
  // machine under any load, since only a script that lost its way waits it out.
  static constexpr int kPatienceMs = 120000;

  // The enabled, visible dialog of the thread that has a child `id` (and,
  // when given, the caption); nullptr when none comes within the patience.
  HWND wait(int id, const std::string& caption = "") const {
    for (int i = 0; i < kPatienceMs / 25; ++i, Sleep(25)) {
      Search search{id, caption, nullptr};
      EnumThreadWindows(thread_, &ThreadDialogs::visit, reinterpret_cast<LPARAM>(&search));
      if (search.found) return search.found;
    }
    return nullptr;
  }

  // Cancels every dialog of the thread until none is left: a script that
  // lost its way never leaves the test waiting.
  void abandon() const {
    for (int i = 0; i < 50; ++i, Sleep(50)) {
      Search search{IDCANCEL, "", nullptr};
      EnumThreadWindows(thread_, &ThreadDialogs::visitAny, reinterpret_cast<LPARAM>(&search));
      if (!search.found) return;
      PostMessageA(search.found, WM_COMMAND, IDCANCEL, 0);
    }
  }

  // Waits until a dialog that was ended has left the screen.
  static void gone(HWND dialog) {
    until([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
  }

  // Waits until `done` holds (true), or the patience runs out (false).
  template <typename Condition>
  static bool until(Condition done) {
    for (int i = 0; i < kPatienceMs / 10; ++i, Sleep(10)) {
      if (done()) return true;
    }
    return done();
  }

  static void setText(HWND dialog, int id, const std::string& text) { SetDlgItemTextA(dialog, id, text.c_str()); }
  static void setCheck(HWND dialog, int id, bool on) {
    SendDlgItemMessageA(dialog, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  // Selects the list item whose item data is `data` and tells the dialog.
  static bool selectData(HWND dialog, int id, LPARAM data) {
    HWND list = GetDlgItem(dialog, id);
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < n; ++k) {
      if (SendMessageA(list, LB_GETITEMDATA, k, 0) == data) {
        SendMessageA(list, LB_SETCURSEL, k, 0);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        Sleep(40);
        settle(dialog);
        return true;
      }
    }
    return false;
  }
  // Selects the list item with this text.
  static bool selectText(HWND dialog, int id, const std::string& text) {
    HWND list = GetDlgItem(dialog, id);
    const LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (at == LB_ERR) return false;
    SendMessageA(list, LB_SETCURSEL, at, 0);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    Sleep(40);
    settle(dialog);
    return true;
  }
  static std::string text(HWND dialog, int id) {
    char t[512] = {};
    GetDlgItemTextA(dialog, id, t, sizeof t);
    return t;
  }
  static void press(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    Sleep(40);
    settle(dialog);
  }
  // Returns once the dialog's thread has handled what was posted before. A
  // sent message is handled as soon as the thread looks for messages, before
  // what was posted; the second is handled only once the thread looks again,
  // after the posted ones (or in the modal loop that one of them opened).
  // What those posted in turn may still be queued: a script that needs its
  // effect waits for it with `until`. No time limit short of the patience:
  // a loaded machine only makes the thread slower.
  static void settle(HWND dialog) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kPatienceMs, &result);
    SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kPatienceMs, &result);
  }

 private:
  struct Search {
    int id;
    std::string caption;
    HWND found;
  };
  static BOOL CALLBACK visit(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<Search*>(p);
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (strcmp(cls, "#32770") != 0 || !IsWindowVisible(w) || !IsWindowEnabled(w)) return TRUE;
    if (!GetDlgItem(w, s->id)) return TRUE;
    if (!s->caption.empty()) {
      char caption[256] = {};
      GetWindowTextA(w, caption, sizeof caption);
      if (s->caption != caption) return TRUE;
    }
    s->found = w;
    return FALSE;
  }
  static BOOL CALLBACK visitAny(HWND w, LPARAM p) {
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (strcmp(cls, "#32770") != 0 || !IsWindowVisible(w) || !IsWindowEnabled(w)) return TRUE;
    reinterpret_cast<Search*>(p)->found = w;
    return FALSE;
  }
  DWORD thread_;
};

// Runs `script` on another thread while this thread shows its dialogs.
class Script {
 public:
  explicit Script(std::function<void(const ThreadDialogs&)> script)
      : dialogs_(GetCurrentThreadId()), script_(std::move(script)) {
    worker_ = std::thread([this] {
      script_(dialogs_);
      done_ = true;
    });
  }
  ~Script() { worker_.join(); }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;
  bool done() const { return done_; }

 private:
  ThreadDialogs dialogs_;
  std::function<void(const ThreadDialogs&)> script_;
  std::atomic<bool> done_{false};
  std::thread worker_;
};

}  // namespace tolmeris::test
