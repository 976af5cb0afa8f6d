// How soon a file wait gets in once another process lets the file go. The
// holder is a second process under the same system; the waiting side is this
// one, with the wait dialog up. Each seconds count the dialog shows is seen
// through a hook on this thread (the dialog runs on it), with the moment it
// was set, so that the test needs no timing of its own: the open must succeed
// before the dialog counts another second after the release.
//
// With TOLMERIS_WAIT_ROUNDS=<n> set, one more case releases the file n times
// at moments spread over the dialog's second and prints the delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using test::Session;

double milliseconds(LONGLONG ticks) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

LONGLONG now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

// Each seconds count the wait dialog of this thread shows, with when it was
// shown; the release event is set when the count reaches `trigger`.
class CountRecorder {
 public:
  struct Shown {
    LONGLONG at;
    long count;
  };
  CountRecorder(HANDLE release, long trigger) : release_(release), trigger_(trigger) {
    current_ = this;
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, &CountRecorder::hook, nullptr, GetCurrentThreadId());
  }
  ~CountRecorder() {
    if (hook_) UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  CountRecorder(const CountRecorder&) = delete;
  CountRecorder& operator=(const CountRecorder&) = delete;

  bool hooked() const { return hook_ != nullptr; }
  const std::vector<Shown>& shown() const { return shown_; }
  // The last count shown at or before `moment`; 0 when none was yet.
  long countAt(LONGLONG moment) const {
    long count = 0;
    for (const Shown& s : shown_)
      if (s.at <= moment) count = s.count;
    return count;
  }

 private:
  static LRESULT CALLBACK hook(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && current_ && call->message == WM_SETTEXT && call->lParam &&
        GetDlgCtrlID(call->hwnd) == kWaitSecondsControl) {
      const long count = std::atol(reinterpret_cast<const char*>(call->lParam));
      current_->shown_.push_back({now(), count});
      if (count == current_->trigger_) SetEvent(current_->release_);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static inline CountRecorder* current_ = nullptr;
  HANDLE release_;
  long trigger_;
  HHOOK hook_ = nullptr;
  std::vector<Shown> shown_;
};

// A second process holding `file` exclusively until the event is set, then
// `delay` ms more.
class SignalledHolder {
 public:
  SignalledHolder(const std::string& file, const std::string& event, int delay, const std::string& dir)
      : released_(dir + "\\released.txt") {
    const std::string ready = dir + "\\held.ready";
    DeleteFileA(ready.c_str());
    DeleteFileA(released_.c_str());
    std::string command = "\"" + test::besideTest("signalled_holder.exe") + "\" \"" + file + "\" " + event + " " +
                          std::to_string(delay) + " \"" + ready + "\" \"" + released_ + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process_)) {
      ADD_FAILURE() << "cannot start signalled_holder";
      return;
    }
    for (int i = 0; i < 400 && GetFileAttributesA(ready.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(25);
    held_ = GetFileAttributesA(ready.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  ~SignalledHolder() {
    if (!process_.hProcess) return;
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 9);
    WaitForSingleObject(process_.hProcess, 10000);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  SignalledHolder(const SignalledHolder&) = delete;
  SignalledHolder& operator=(const SignalledHolder&) = delete;

  bool held() const { return held_; }
  // The holder's exit status and the counter just before and just after its
  // close of the file.
  bool finish(DWORD* status, LONGLONG* before, LONGLONG* after) {
    if (WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0) return false;
    GetExitCodeProcess(process_.hProcess, status);
    FILE* in = std::fopen(released_.c_str(), "r");
    if (!in) return false;
    long long b = 0, a = 0;
    const bool read = std::fscanf(in, "%lld %lld", &b, &a) == 2;
    std::fclose(in);
    *before = b;
    *after = a;
    return read;
  }

 private:
  std::string released_;
  PROCESS_INFORMATION process_{};
  bool held_ = false;
};

class WaitReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      win::Locked<SessioneDB> s(session_.handle());
      s->resourceLibrary = GetModuleHandleA(nullptr);
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
    file_ = dir_.file("shared.dat");
    HANDLE h = CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD wrote = 0;
    WriteFile(h, "T", 1, &wrote, nullptr);
    CloseHandle(h);
    event_ = "TolmerisWaitRelease" + std::to_string(GetCurrentProcessId());
    release_ = CreateEventA(nullptr, TRUE, FALSE, event_.c_str());
  }
  void TearDown() override { CloseHandle(release_); }

  // One wait through `open`, the holder letting go `delay` ms after the
  // dialog shows the count `trigger`.
  struct Round {
    bool opened = false;
    double delay = 0;         // from the holder's close to the open's return, ms
    long countAtRelease = 0;  // the count shown when the file was let go
    long lastCount = 0;       // the last count the dialog showed
  };
  template <class Open>
  Round waitOnce(Open open, long trigger, int delay) {
    Round round;
    ResetEvent(release_);
    SignalledHolder holder(file_, event_, delay, dir_.path());
    EXPECT_TRUE(holder.held());
    if (!holder.held()) return round;
    CountRecorder counts(release_, trigger);
    EXPECT_TRUE(counts.hooked());
    HANDLE h = open();
    const LONGLONG opened = now();
    round.opened = h != INVALID_HANDLE_VALUE && h != nullptr;
    if (round.opened) {
      char mark = 0;
      DWORD got = 0;
      EXPECT_TRUE(ReadFile(h, &mark, 1, &got, nullptr));
      EXPECT_EQ(mark, 'T');
      CloseHandle(h);
    }
    DWORD status = 99;
    LONGLONG before = 0, after = 0;
    EXPECT_TRUE(holder.finish(&status, &before, &after));
    EXPECT_EQ(status, 0u);
    round.delay = milliseconds(opened - after);
    // A count set while the close was under way may or may not have been
    // before the release: take the one shown when the close began.
    round.countAtRelease = counts.countAt(before);
    round.lastCount = counts.shown().empty() ? 0 : counts.shown().back().count;
    return round;
  }

 public:
  // The two waits, each opening the file for reading.
  HANDLE openFileWait() {
    const HFILE f = OpenFileWait(nullptr, file_.c_str(), OF_READ, 0);
    return f > 0 ? reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f)) : INVALID_HANDLE_VALUE;
  }
  HANDLE createFileWait() {
    return CreateFileWait(nullptr, file_.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  }

 protected:
  test::TempDir dir_;
  Session session_;
  std::string file_;
  std::string event_;
  HANDLE release_ = nullptr;
};

// The file is let go a tenth of a second after the dialog has counted its
// second second (not at once, so that the retry of that very count cannot
// catch it): the wait must be through before it counts a third. Waiting for
// the next count would take the rest of the second; the margin is that
// rest.
TEST_F(WaitReleaseTest, AWaiterGetsInBeforeTheNextCount) {
  MessageLog log;
  struct Case {
    const char* name;
    HANDLE (WaitReleaseTest::*open)();
  };
  for (const Case& c : {Case{"OpenFileWait", &WaitReleaseTest::openFileWait},
                        Case{"CreateFileWait", &WaitReleaseTest::createFileWait}}) {
    SCOPED_TRACE(c.name);
    const Round round = waitOnce([&] { return (this->*c.open)(); }, 2, 100);
    ASSERT_TRUE(round.opened);
    EXPECT_GE(round.countAtRelease, 2);
    EXPECT_EQ(round.lastCount, round.countAtRelease) << "the dialog counted on after the file was free";
    std::printf("%s: in %.1f ms after the release (count %ld at the release)\n", c.name, round.delay,
                round.countAtRelease);
  }
  EXPECT_TRUE(log.codes().empty());
}

// Cancel still ends the wait at once, with the quick retries running.
TEST_F(WaitReleaseTest, CancelStillGivesUp) {
  MessageLog log;
  ResetEvent(release_);
  SignalledHolder holder(file_, event_, 0, dir_.path());
  ASSERT_TRUE(holder.held());
  test::DialogWatcher watcher(true);
  EXPECT_EQ(OpenFileWait(nullptr, file_.c_str(), OF_READ, 0), -2);
  EXPECT_TRUE(watcher.seen());
  SetEvent(release_);
  EXPECT_TRUE(log.codes().empty());
}

// Figures, not a check: the delays over many releases at moments spread over
// the dialog's second.
TEST_F(WaitReleaseTest, DelaysOverManyReleases) {
  const char* rounds = std::getenv("TOLMERIS_WAIT_ROUNDS");
  if (!rounds || std::atoi(rounds) <= 0) GTEST_SKIP() << "set TOLMERIS_WAIT_ROUNDS to measure";
  MessageLog log;
  std::vector<double> delays;
  for (int i = 0; i < std::atoi(rounds); ++i) {
    const int phase = (i * 379) % 1000;
    const Round round = waitOnce([&] { return openFileWait(); }, 1, phase);
    ASSERT_TRUE(round.opened);
    std::printf("release %2d, %3d ms after the first count: in %.1f ms\n", i + 1, phase, round.delay);
    delays.push_back(round.delay);
  }
  std::sort(delays.begin(), delays.end());
  std::printf("delays over %zu releases: min %.1f ms, median %.1f ms, max %.1f ms\n", delays.size(), delays.front(),
              delays[delays.size() / 2], delays.back());
}

}  // namespace
}  // namespace tolmeris
