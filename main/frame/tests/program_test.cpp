// tolmeris.exe started as a user starts it, with the test prefix's registry
// (database root T:\db, local root T:\local, Italian): the frame comes up
// with its splash and menu, and closing it ends the program with code 0.
#include <windows.h>
// These need windows.h before them.
#include <gtest/gtest.h>

#include <string>

#include "tolmeris/resource_ids.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::exeFolder;

bool exists(const std::string& file) {
  return GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct Search {
  DWORD process;
  const char* cls;
  int control;
  HWND found;
};

BOOL CALLBACK findWindow(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<Search*>(p);
  DWORD process = 0;
  GetWindowThreadProcessId(w, &process);
  char cls[32] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (process != s->process || strcmp(cls, s->cls) != 0 || !IsWindowVisible(w)) return TRUE;
  if (s->control && !GetDlgItem(w, s->control)) return TRUE;
  s->found = w;
  return FALSE;
}

HWND waitFor(DWORD process, const char* cls, int control, double seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    Search s{process, cls, control, nullptr};
    EnumWindows(findWindow, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    Sleep(20);
  }
  return nullptr;
}

TEST(Program, StartsShowsTheFrameAndClosesCleanly) {
  const std::string system = "T:\\db\\tolm_000";
  if (exists(system + "\\permiss.ini")) GTEST_SKIP() << "the test drive holds a permissions file";
  CreateDirectoryA("T:\\db", nullptr);
  CreateDirectoryA(system.c_str(), nullptr);
  CreateDirectoryA("T:\\local", nullptr);
  CopyFileA(test::builtSystemFile("fmsgita.fus").c_str(), (system + "\\fmsgita.fus").c_str(), TRUE);
  // The program makes the query log once its menu is set: the log of an earlier run must not count.
  DeleteFileA("T:\\local\\flog.log");

  test::MessageLog log;  // the program's boxes, if any, go to the log
  std::string line = "\"" + exeFolder() + "\\tolmeris.exe\"";
  STARTUPINFOA start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, exeFolder().c_str(), &start, &process));
  HWND frame = waitFor(process.dwProcessId, "DBaseClass", 0, 20);
  const bool splash = waitFor(process.dwProcessId, "#32770", IDC_SPLASH_PRODUCT, 2) != nullptr;
  if (frame) {
    char title[80] = {};
    GetWindowTextA(frame, title, sizeof title);
    EXPECT_STREQ(title, "Tolmeris - Information Management System");
    EXPECT_TRUE(IsZoomed(frame));
    EXPECT_TRUE(splash);
    // Wine reads no menu of another process: the menu states are checked by the in-process runs.
    HMENU menu = nullptr;
    for (int i = 0; i < 250 && !menu; ++i, Sleep(20)) menu = GetMenu(frame);
    EXPECT_NE(menu, nullptr);
    HANDLE logFile = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 1000 && logFile == INVALID_HANDLE_VALUE; ++i) {
      logFile = CreateFileA("T:\\local\\flog.log", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
      if (logFile == INVALID_HANDLE_VALUE) Sleep(20);
    }
    // No ASSERT until the program is closed: a program left running holds the test runner.
    EXPECT_NE(logFile, INVALID_HANDLE_VALUE);
    if (logFile != INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetFileSize(logFile, nullptr), 0u);
      CloseHandle(logFile);
    }
    HANDLE docarray = CreateFileA("T:\\local\\docarray", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(docarray);
    PostMessageA(frame, WM_CLOSE, 0, 0);
  }
  const DWORD waited = WaitForSingleObject(process.hProcess, 20000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_TRUE(frame) << (log.lines().empty() ? "no frame" : log.lines().front());
  EXPECT_EQ(waited, WAIT_OBJECT_0);
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(exists("T:\\local\\docarray"));
}

}  // namespace
}  // namespace tolmeris
