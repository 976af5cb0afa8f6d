/*
 * Checks conversion between UTF-8 and the Windows Latin (1252) and Greek (1253) code pages. A text
 * converts whole or not at all: one character the page lacks, or malformed UTF-8, gives nullopt.
 */
#include "tolmeris/code_page.h"

#include <gtest/gtest.h>

namespace tolmeris {
namespace {

TEST(CodePage, ConvertsBothWays) {
  struct Case {
    const char* utf8;
    int codePage;
    const char* bytes;
  } cases[] = {
      {"perch\xC3\xA9 \xE2\x82\xAC", 1252, "perch\xE9 \x80"},
      {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", 1253, "\xC1\xE8\xDE\xED\xE1"},  // Athens
      {"plain", 1253, "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8ToCodePage(c.utf8, c.codePage), std::string(c.bytes)) << c.utf8;
    EXPECT_EQ(codePageToUtf8(c.bytes, c.codePage), c.utf8);
  }
}

TEST(CodePage, RefusesWhatThePageCannotHold) {
  EXPECT_EQ(utf8ToCodePage("\xCE\x91", 1252), std::nullopt);  // Greek alpha in a Latin page
  EXPECT_EQ(utf8ToCodePage("\xC3\xA9", 1253), std::nullopt);  // e acute in the Greek page
  EXPECT_EQ(utf8ToCodePage("\xC3", 1252), std::nullopt);      // cut sequence
  EXPECT_EQ(utf8ToCodePage("\xC0\xAF", 1252), std::nullopt);  // overlong form
  // The page number is tested too, so even plain ASCII is refused for a page that is not
  // supported.
  EXPECT_EQ(utf8ToCodePage("abc", 437), std::nullopt);
  // Languages 102 and 100 lead to the Greek and the Latin page.
  EXPECT_EQ(codePageOfLanguage(102), 1253);
  EXPECT_EQ(codePageOfLanguage(100), 1252);
}

}  // namespace
}  // namespace tolmeris
