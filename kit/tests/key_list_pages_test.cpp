// Escape during a long key list: only keyboard messages are looked at, so a
// quit, a posted command or a timer stays in the queue for the program.
#include <gtest/gtest.h>
#include <windows.h>

#include "tolmeris/win/key_list_pages.h"

namespace tolmeris::win {
namespace {

// Drops what a test left in the thread's queue.
void emptyQueue() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

TEST(KeyListEscape, OnlyKeyboardMessagesAreTaken) {
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  emptyQueue();
  EXPECT_FALSE(escapePressed());

  // Other keys are dropped without stopping; a posted command and a quit stay.
  PostMessageA(window, WM_COMMAND, 1030, 0);
  PostMessageA(window, WM_KEYDOWN, 'A', 0);
  EXPECT_FALSE(escapePressed());
  PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessageA(window, WM_CHAR, 'x', 0);
  PostQuitMessage(7);
  EXPECT_TRUE(escapePressed());

  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(m.wParam, 1030u);
  const bool keyLeft = PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE);
  EXPECT_FALSE(keyLeft && m.wParam == VK_ESCAPE) << "the Escape was taken";
  bool quit = false;
  WPARAM code = 0;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message != WM_QUIT) continue;
    quit = true;
    code = m.wParam;
  }
  EXPECT_TRUE(quit) << "the quit survived";
  EXPECT_EQ(code, 7u);
  DestroyWindow(window);
  emptyQueue();
}

TEST(KeyListPages, CapacityFromTheEnvironment) {
  EXPECT_EQ(keyListPageCapacity(), 32767u);
  SetEnvironmentVariableA("TOLMERIS_KEY_LIST_PAGE", "5");
  EXPECT_EQ(keyListPageCapacity(), 5u);
  SetEnvironmentVariableA("TOLMERIS_KEY_LIST_PAGE", "junk");
  EXPECT_EQ(keyListPageCapacity(), 32767u);
  SetEnvironmentVariableA("TOLMERIS_KEY_LIST_PAGE", nullptr);
}

}  // namespace
}  // namespace tolmeris::win
