// Driving modal dialogs from a test: a call that runs dialogs on the test's
// thread while a script on a second thread finds them and works their
// controls, and whatever the script leaves open cancelled at its end.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace tolmeris::test {

// Polls `condition` every 25 ms for at most `seconds` (a loaded machine
// runs these tests many times slower than an idle one).
inline bool eventually(const std::function<bool()>& condition, int seconds = 30) {
  for (int i = 0; i < seconds * 40; ++i, Sleep(25)) {
    if (condition()) return true;
  }
  return condition();
}

// A visible dialog of `thread` that holds a control `id` (and is not `other`).
inline HWND findDialog(DWORD thread, int id, HWND other = nullptr) {
  struct Search {
    int id;
    HWND other;
    HWND found;
  } search{id, other, nullptr};
  EnumThreadWindows(
      thread,
      [](HWND w, LPARAM p) CALLBACK {
        auto* s = reinterpret_cast<Search*>(p);
        char cls[16] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (std::string(cls) == "#32770" && IsWindowVisible(w) && w != s->other && GetDlgItem(w, s->id)) s->found = w;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits until `done`, answering meanwhile the messages other threads send
// to this thread's windows: a helper thread in the middle of a SendMessage
// (a control's text read or set) to a window of this thread would otherwise
// wait for this thread while this thread waits for it to end.
inline void waitAnswering(const std::atomic<bool>& done) {
  while (!done) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

inline HWND waitDialog(DWORD thread, int id) {
  HWND found = nullptr;
  eventually([&] { return (found = findDialog(thread, id)) != nullptr; });
  return found;
}

// Runs `call` on this thread while `script` drives its dialogs from another;
// the dialogs the script left open are cancelled (every 100 ms; with
// `visibleOnly` only the visible ones) until `call` returns, however late a
// dialog comes: a script that gave up waiting for one must not leave the
// test hanging in it. Returns what `call` returned.
template <typename Call>
auto runDriven(Call call, const std::function<void(DWORD thread)>& script, bool visibleOnly = false) {
  const DWORD thread = GetCurrentThreadId();
  std::atomic<bool> returned{false}, ended{false};
  std::thread driver([&] {
    struct End {
      std::atomic<bool>& ended;
      ~End() { ended = true; }
    } end{ended};
    script(thread);
    while (!returned) {
      EnumThreadWindows(
          thread,
          [](HWND w, LPARAM visible) CALLBACK {
            char cls[16] = {};
            GetClassNameA(w, cls, sizeof cls);
            if (std::string(cls) == "#32770" && (!visible || IsWindowVisible(w)))
              PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
          },
          visibleOnly ? 1 : 0);
      Sleep(100);
    }
  });
  const auto result = call();
  returned = true;
  waitAnswering(ended);
  driver.join();
  return result;
}

}  // namespace tolmeris::test
