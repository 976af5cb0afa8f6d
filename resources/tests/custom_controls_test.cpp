// The custom control classes of the sets, driven by messages inside a dialog
// created with a set's instance, as the suite runs its templates.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "win_test_support.h"

namespace {

using tolmeris::test::MessageLog;

// The fixture below indexes this with the language minus 100, so the order matters: 100 gives
// pelith.dll, 101 sanvith.dll, 102 morvith.dll.
const char* const kMainSets[] = {"pelith.dll", "sanvith.dll", "morvith.dll"};
const char* const kDefinitionSets[] = {"kelnot.dll", "kelmar.dll", "kelvor.dll"};
const char* const kAllClasses[] = {"List", "ClasseNumerica", "scrollValore"};

// Classes are looked up under the module handle that registered them. After an unload the callers
// pass the old handle again, merely as a value to search by.
bool hasClass(HINSTANCE instance, const char* name) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  return GetClassInfoExA(instance, name, &wc) != 0;
}

// Peeks instead of waiting, so it returns as soon as the queue is empty. Without IsDialogMessage,
// arrow keys reach the controls instead of moving the focus.
void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

INT_PTR CALLBACK testDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The list shows the set's field-type names (strings 163 on).
    const auto set = reinterpret_cast<HINSTANCE>(lParam);
    char name[64];
    // Loading gives 0 at the first id without a string, which ends the list. The line counts
    // expected in the list test rest on this.
    for (UINT id = 163; LoadStringA(set, id, name, sizeof name) > 0; ++id) {
      SendDlgItemMessageA(dialog, 350, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    DestroyWindow(dialog);
    return TRUE;
  }
  return FALSE;
}

// The test dialog of `language`, created with the set's instance.
HWND openTestDialog(HINSTANCE set, int language) {
  // For language 102 the name is CONTROLSTEST_102. The template is found in the test program (null
  // module), but the dialog is created with the set's instance, because the control classes are
  // registered there.
  const std::string name = "CONTROLSTEST_" + std::to_string(language);
  HRSRC found = FindResourceA(nullptr, name.c_str(), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
  if (!found) return nullptr;
  auto templ = static_cast<LPCDLGTEMPLATEA>(LockResource(LoadResource(nullptr, found)));
  return CreateDialogIndirectParamA(set, templ, nullptr, testDialogProc, reinterpret_cast<LPARAM>(set));
}

// The zeroed buffer makes a missing control read as an empty text. Texts are cut at 63 characters.
std::string text(HWND dialog, int id) {
  char buffer[64] = {};
  GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
  return buffer;
}

LRESULT send(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam = 0) {
  return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}

// Sends a key to a field and lets the step it posts run.
void key(HWND dialog, int id, WPARAM virtualKey) {
  send(dialog, id, WM_KEYDOWN, virtualKey);
  pump();
}

TEST(CustomControls, SetsRegisterTheirClassesWhileLoaded) {
  for (const char* file : kMainSets) {
    for (int round = 0; round < 2; ++round) {  // a second load must register again
      HMODULE set = LoadLibraryA(file);
      ASSERT_NE(set, nullptr) << file << " round " << round;
      for (const char* cls : kAllClasses) EXPECT_TRUE(hasClass(set, cls)) << file << " " << cls;
      ASSERT_TRUE(FreeLibrary(set));
      for (const char* cls : kAllClasses) EXPECT_FALSE(hasClass(set, cls)) << file << " " << cls << " after unload";
    }
  }
  for (const char* file : kDefinitionSets) {
    HMODULE set = LoadLibraryA(file);
    ASSERT_NE(set, nullptr) << file;
    EXPECT_TRUE(hasClass(set, "ClasseNumerica")) << file;
    EXPECT_FALSE(hasClass(set, "List")) << file;
    EXPECT_FALSE(hasClass(set, "scrollValore")) << file;
    ASSERT_TRUE(FreeLibrary(set));
    EXPECT_FALSE(hasClass(set, "ClasseNumerica")) << file << " after unload";
  }
}

TEST(CustomControls, SetsOfSeveralLanguagesAndProgramsLoadTogether) {
  // The definition program keeps a definition set and a main set loaded.
  HMODULE a = LoadLibraryA("kelmar.dll");
  HMODULE b = LoadLibraryA("sanvith.dll");
  HMODULE c = LoadLibraryA("pelith.dll");
  // EXPECT, not ASSERT: after one failed load the test must still reach the loop that frees the
  // others.
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_NE(c, nullptr);
  EXPECT_TRUE(hasClass(a, "ClasseNumerica") && hasClass(b, "ClasseNumerica") && hasClass(c, "ClasseNumerica"));
  for (HMODULE m : {a, b, c}) {
    if (m) FreeLibrary(m);
  }
}

// Loads the main set of the language given as parameter and opens its test dialog. Both are made
// anew for each test, so changed fields and deleted list lines do not carry over.
class ControlsInDialog : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    set_ = LoadLibraryA(kMainSets[GetParam() - 100]);
    ASSERT_NE(set_, nullptr);
    dialog_ = openTestDialog(set_, GetParam());
    ASSERT_NE(dialog_, nullptr) << GetLastError();
  }
  void TearDown() override {
    // The dialog goes before the set: its controls use the set's classes, and a class cannot be
    // unregistered while a window of it exists. The checks cover a SetUp that stopped early, after
    // which TearDown still runs, and a dialog that was already closed.
    if (dialog_ && IsWindow(dialog_)) DestroyWindow(dialog_);
    if (set_) FreeLibrary(set_);
  }
  HMODULE set_ = nullptr;
  HWND dialog_ = nullptr;
};

TEST_P(ControlsInDialog, MeasureFieldsStartAndStepByTheirId) {
  const std::pair<int, const char*> initial[] = {{301, "21.0 cm"}, {302, "29.7 cm"}, {307, "2.5 cm"}, {309, "3.0 cm"},
                                                 {511, "1.0"},     {523, "6.0 mm"},  {524, "0.0 mm"}, {999, "0.0 pt"}};
  for (const auto& [id, expected] : initial) EXPECT_EQ(text(dialog_, id), expected) << id;

  key(dialog_, 301, VK_UP);
  EXPECT_EQ(text(dialog_, 301), "21.1 cm");
  // 21.1 goes to 21.0 and then to 20.9, so the second step borrows from the whole part.
  key(dialog_, 301, VK_DOWN);
  key(dialog_, 301, VK_DOWN);
  EXPECT_EQ(text(dialog_, 301), "20.9 cm");
  key(dialog_, 999, VK_UP);
  EXPECT_EQ(text(dialog_, 999), "1.0 pt");

  // Values at their bounds stay there.
  key(dialog_, 511, VK_DOWN);
  EXPECT_EQ(text(dialog_, 511), "1.0");
  // The first step reaches the maximum of 210.0 and the second must leave it there.
  SetDlgItemTextA(dialog_, 523, "209.0 mm");
  key(dialog_, 523, VK_UP);
  key(dialog_, 523, VK_UP);
  EXPECT_EQ(text(dialog_, 523), "210.0 mm");
  // The number does not fit in 32 bits; it must end at the field's maximum instead of wrapping
  // around.
  SetDlgItemTextA(dialog_, 524, "99999999999 mm");
  key(dialog_, 524, VK_UP);
  EXPECT_EQ(text(dialog_, 524), "297.0 mm");
  // No pump is needed here: a scroll message steps the field before the send returns, while a key
  // posts its step.
  send(dialog_, 302, WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(text(dialog_, 302), "29.6 cm");
  SetDlgItemTextA(dialog_, 309, "0.0 cm");
  send(dialog_, 309, WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(text(dialog_, 309), "0.0 cm");

  // Other scroll codes leave the value alone.
  send(dialog_, 302, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5000));
  send(dialog_, 302, WM_VSCROLL, SB_PAGEUP);
  EXPECT_EQ(text(dialog_, 302), "29.6 cm");
}

TEST_P(ControlsInDialog, TypedArrowCodesStepAndAreTyped) {
  // '&' has the code of Up: it is typed, then the field steps.
  send(dialog_, 307, EM_SETSEL, 6, 6);
  send(dialog_, 307, WM_CHAR, '&');
  // Read before pumping, while the posted step still waits. The step then reads 2.5 from this
  // text, and writing "2.6 cm" drops the typed character.
  EXPECT_EQ(text(dialog_, 307), "2.5 cm&");
  pump();
  EXPECT_EQ(text(dialog_, 307), "2.6 cm");
  send(dialog_, 307, EM_SETSEL, 6, 6);
  // '(' is 0x28, the code of Down, so 2.6 steps back to 2.5.
  send(dialog_, 307, WM_CHAR, '(');
  pump();
  EXPECT_EQ(text(dialog_, 307), "2.5 cm");
}

TEST_P(ControlsInDialog, DigitFieldTakesDigitsAndControlCharactersOnly) {
  MessageLog log;
  for (char c : std::string("4x2-")) send(dialog_, 334, WM_CHAR, static_cast<unsigned char>(c));
  EXPECT_EQ(text(dialog_, 334), "42");
  // One beep for 'x' and one for '-'.
  EXPECT_EQ(log.beeps(), 2);
  // Backspace has the character code 8 and passes without a beep, so the count below rises from 2
  // to 3 through the refused letter alone.
  send(dialog_, 334, WM_CHAR, VK_BACK);
  EXPECT_EQ(text(dialog_, 334), "4");
  send(dialog_, 334, WM_CHAR, 0xE0);  // a letter of the code page
  EXPECT_EQ(text(dialog_, 334), "4");
  EXPECT_EQ(log.beeps(), 3);
}

TEST_P(ControlsInDialog, ListKeepsTheKeyboardAndDeletesTheSelectedLine) {
  const LRESULT count = send(dialog_, 350, LB_GETCOUNT, 0);
  // Ids 163 to 181 in the set of language 100, 163 to 180 in the other two.
  EXPECT_EQ(count, GetParam() == 100 ? 19 : 18);  // the set's field types
  send(dialog_, 350, LB_SETCURSEL, 2);
  for (WPARAM k : {VK_DOWN, VK_UP, VK_END, VK_HOME, VK_NEXT}) key(dialog_, 350, k);
  EXPECT_EQ(send(dialog_, 350, LB_GETCURSEL, 0), 2);

  char third[64] = {}, fourth[64] = {};
  send(dialog_, 350, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(third));
  send(dialog_, 350, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(fourth));
  key(dialog_, 350, VK_DELETE);
  EXPECT_EQ(send(dialog_, 350, LB_GETCOUNT, 0), count - 1);
  char now[64] = {};
  send(dialog_, 350, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(now));
  EXPECT_STREQ(now, fourth);
  EXPECT_STRNE(now, third);

  // Without a selection, or with one asked out of range, nothing is removed.
  send(dialog_, 350, LB_SETCURSEL, static_cast<WPARAM>(-1));
  key(dialog_, 350, VK_DELETE);
  send(dialog_, 350, LB_SETCURSEL, 5000);
  key(dialog_, 350, VK_DELETE);
  EXPECT_EQ(send(dialog_, 350, LB_GETCOUNT, 0), count - 1);
}

// Not a test: with TOLMERIS_SHOW_CONTROLS=<seconds> the dialog of each
// language stays on the screen that long, for screenshots.
TEST_P(ControlsInDialog, ShowForScreenshots) {
  const char* seconds = std::getenv("TOLMERIS_SHOW_CONTROLS");
  if (!seconds) GTEST_SKIP();
  send(dialog_, 350, LB_SETCURSEL, 1);
  SetDlgItemTextA(dialog_, 334, "1234");
  key(dialog_, 302, VK_DOWN);
  ShowWindow(dialog_, SW_SHOW);
  // A value that is not a number reads as 0 and closes the dialog at once.
  const DWORD end = GetTickCount() + 1000 * std::atoi(seconds);
  while (GetTickCount() < end && IsWindow(dialog_)) {
    pump();
    Sleep(20);
  }
}

// Each value serves twice: as the suffix of the template name and, less 100, as the index of the
// set.
INSTANTIATE_TEST_SUITE_P(Languages, ControlsInDialog, ::testing::Values(100, 101, 102));

}  // namespace
