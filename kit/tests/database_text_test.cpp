// The value editors' texts through a database's code page: a rich edit of a
// program whose code page is not the database's.
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <string>

#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/dialog.h"
#include "win_test_support.h"

namespace tolmeris::win {
namespace {

// The code page that the program's is not: Greek when it runs Western, and
// the other way round.
int otherCodePage() {
  return GetACP() == 1253 ? 1252 : 1253;
}

class DatabaseText : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = LoadLibraryA("RICHED32.DLL");
    ASSERT_TRUE(library_);
    richEdit_ = CreateWindowExA(0, "RichEdit", "", WS_POPUP | ES_MULTILINE, 0, 0, 200, 80, nullptr, nullptr, nullptr,
                                nullptr);
    edit_ = CreateWindowExA(0, "edit", "", WS_POPUP | ES_MULTILINE, 0, 0, 200, 80, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(richEdit_ && edit_);
  }
  void TearDown() override {
    if (richEdit_) DestroyWindow(richEdit_);
    if (edit_) DestroyWindow(edit_);
    if (library_) FreeLibrary(library_);
  }
  HMODULE library_ = nullptr;
  HWND richEdit_ = nullptr;
  HWND edit_ = nullptr;
};

// The same bytes stand for Greek letters in 1253 and for accented Latin ones
// in 1252: the editor shows the database's letters and gives its bytes back.
TEST_F(DatabaseText, ARichEditShowsAndGivesBackTheDatabasesLetters) {
  const int page = otherCodePage();
  const std::wstring letters = page == 1253 ? L"\x03B8\x03B1\x03BB\x03B1\x03C3\x03C3\x03B1 a\r\nb"
                                            : L"citt\x00E0 perch\x00E9 a\r\nb";
  const std::string bytes = page == 1253 ? "\xE8\xE1\xEB\xE1\xF3\xF3\xE1 a\r\nb" : "citt\xE0 perch\xE9 a\r\nb";
  setDatabaseText(richEdit_, page, bytes);
  EXPECT_EQ(test::richEditCharacters(richEdit_), letters);
  EXPECT_EQ(databaseText(richEdit_, page), bytes);

  // The empty text, and a text of the program's own code page, as before.
  setDatabaseText(richEdit_, page, "");
  EXPECT_EQ(databaseText(richEdit_, page), "");
  setDatabaseText(richEdit_, static_cast<int>(GetACP()), "abc");
  EXPECT_EQ(controlText(richEdit_), "abc");
  EXPECT_EQ(databaseText(richEdit_, static_cast<int>(GetACP())), "abc");
}

// A character that the database's code page has no byte for (typed on the
// keyboard of the program's language) is read as the program reads it, never
// as '?'.
TEST_F(DatabaseText, ACharacterTheDatabaseLacksIsReadAsBefore) {
  const int page = otherCodePage();
  const std::wstring typed = page == 1253 ? L"x\x00E9y" : L"x\x03B8y";
  SETTEXTEX how{ST_DEFAULT, 1200};
  SendMessageW(richEdit_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(typed.c_str()));
  ASSERT_EQ(test::richEditCharacters(richEdit_), typed);
  const std::string before = controlText(richEdit_);
  EXPECT_EQ(databaseText(richEdit_, page), before);
  EXPECT_EQ(before.size(), 3u);
  EXPECT_EQ(before.find('?'), std::string::npos);
}

// A plain edit is not a value editor: its text goes the program's way.
TEST_F(DatabaseText, OtherControlsGoTheProgramsWay) {
  setDatabaseText(edit_, otherCodePage(), "\xE8x");
  EXPECT_EQ(controlText(edit_), "\xE8x");
  EXPECT_EQ(databaseText(edit_, otherCodePage()), "\xE8x");
  EXPECT_EQ(databaseText(nullptr, otherCodePage()), "");
}

}  // namespace
}  // namespace tolmeris::win
