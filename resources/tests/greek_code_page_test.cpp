// Under a Greek code page the Greek sets give their texts as code-page 1253
// bytes through the ANSI calls that the suite uses. Run with LC_ALL set to a
// Greek locale, which gives the process code page 1253.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tolmeris/code_page.h"
#include "tolmeris/resource_ids.h"

namespace {

std::string cp1253(const char* utf8) {
  return tolmeris::utf8ToCodePage(utf8, 1253).value_or("<not in 1253>");
}

TEST(GreekCodePage, GreekSetsGiveCodePage1253Bytes) {
  ASSERT_EQ(GetACP(), 1253u) << "run with LC_ALL=el_GR.UTF-8";
  HMODULE main = LoadLibraryA("morvith.dll");
  HMODULE definition = LoadLibraryA("kelvor.dll");
  ASSERT_TRUE(main && definition);
  const std::pair<UINT, const char*> mainStrings[] = {
      {IDS_SESSION_PREFIX, "Συνεδρία "},
      {IDS_OUT_OF_MEMORY, "Ανεπαρκής μνήμη"},
      {IDS_SAVE_FOLDER_QUESTION, "Να αποθηκευτεί το περιεχόμενο του φακέλου;"},
      {IDS_DUPLICATE_KEYS,
       "Διπλότυπα κλειδιά στο πεδίο. Ενεργοποιήστε τη λειτουργία «Εξέταση βάσης δεδομένων» για "
       "να βρείτε και να διορθώσετε τα διπλότυπα κλειδιά."},
      {IDS_FIRST_FIELD_TYPE + 6, "10 ημερομηνία"},
  };
  char buffer[512];
  for (const auto& [id, text] : mainStrings) {
    const int n = LoadStringA(main, id, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), cp1253(text)) << id;
  }
  const int n = LoadStringA(definition, DEFIDS_FIRST_SUBFIELD_TYPE, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), cp1253("04-αλφαριθμητικό"));

  HMENU menu = LoadMenuA(main, "MainMenu");
  ASSERT_NE(menu, nullptr);
  const int m = GetMenuStringA(menu, 0, buffer, sizeof buffer, MF_BYPOSITION);
  EXPECT_EQ(std::string(buffer, m > 0 ? m : 0), cp1253("&Αρχείο"));
  DestroyMenu(menu);
  FreeLibrary(definition);
  FreeLibrary(main);
}

}  // namespace
