// plandor.exe started as the administrator starts it, over the test
// installation of the registry (no permissions file: no login dialog): its
// main window with its menu, one copy only, and a clean close.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"
#include "tolmeris/resource_ids.h"

namespace tolmeris::test {
namespace {

struct Process {
  PROCESS_INFORMATION info{};
  bool start(const std::string& program) {
    std::string command = "\"" + program + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info) != 0;
  }
  // The exit status, or -1 when it still runs after `ms`.
  long finish(DWORD ms) {
    if (WaitForSingleObject(info.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD status = 0;
    GetExitCodeProcess(info.hProcess, &status);
    return static_cast<long>(status);
  }
  ~Process() {
    if (info.hProcess) {
      if (WaitForSingleObject(info.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 1);
      CloseHandle(info.hProcess);
      CloseHandle(info.hThread);
    }
  }
};

HWND findMainWindow(DWORD process) {
  for (int i = 0; i < 600; ++i, Sleep(50)) {
    HWND w = nullptr;
    while ((w = FindWindowExA(nullptr, w, "DefWindow", nullptr)) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == process && IsWindowVisible(w)) return w;
    }
  }
  return nullptr;
}

TEST(PlandorProgram, StartsOnceShowsItsMenuAndCloses) {
  if (GetFileAttributesA("T:\\db\\tolm_000\\permiss.ini") != INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "the test installation has a permissions file";
  }
  const std::string program = buildPath("TOLMERIS_BINARY_DIR", "bin/plandor.exe");
  Process first;
  ASSERT_TRUE(first.start(program));
  HWND window = findMainWindow(first.info.dwProcessId);
  ASSERT_NE(window, nullptr);
  // The title is the main set's, in the registry's language (Italian).
  char title[128] = {};
  GetWindowTextA(window, title, sizeof title);
  HMODULE pelith = LoadLibraryExA(buildPath("TOLMERIS_BINARY_DIR", "bin/pelith.dll").c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(pelith, nullptr);
  char expected[128] = {};
  LoadStringA(pelith, IDS_DEFINITION_TITLE, expected, sizeof expected);
  FreeLibrary(pelith);
  EXPECT_STREQ(title, expected);
  // Menus are the process's own: only their presence can be seen from here.
  EXPECT_NE(GetMenu(window), nullptr);

  // A second copy ends at once and leaves the first alone.
  Process second;
  ASSERT_TRUE(second.start(program));
  EXPECT_EQ(second.finish(20000), 0);
  EXPECT_TRUE(IsWindow(window));

  // Exit from the menu closes the window and ends the program.
  PostMessageA(window, WM_COMMAND, DEFCMD_EXIT, 0);
  EXPECT_EQ(first.finish(20000), 0);
}

}  // namespace
}  // namespace tolmeris::test
