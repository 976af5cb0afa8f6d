// A Greek document in the Greek code page (1253): its letters come back in
// the same code page, from a ".txt" and from RTF's Unicode escapes.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "test_support.h"
#include "tressin.h"

namespace {

TEST(DocToTxtGreek, GreekDocumentsKeepTheirLetters) {
  ASSERT_EQ(GetACP(), 1253u) << "run with LC_ALL=el_GR.UTF-8";
  tolmeris::test::TempDir dir;
  // "νόμος" in code page 1253.
  const std::string law = "\xED\xFC\xEC\xEF\xF2";
  tolmeris::test::writeFile(dir.path() + "\\nomos.txt", law + " 12");
  tolmeris::test::writeFile(dir.path() + "\\nomos.rtf",
                            "{\\rtf1\\ansi\\ansicpg1253 \\u957?\\u972?\\u956?\\u959?\\u962? 12\\par}");
  for (const char* name : {"nomos.txt", "nomos.rtf"}) {
    std::string text;
    ASSERT_TRUE(tressin::documentText(dir.path() + "\\" + name, &text)) << name;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    EXPECT_EQ(text, law + " 12") << name;
  }
}

}  // namespace
