// The text headers of the sets: parsing, conversion to the code page, and
// the agreement of the languages.
#include "text_source.h"

#include <gtest/gtest.h>

namespace tolmeris::resources {
namespace {

// One line per problem, as "gre/b.h:0: missing"; the tests search this text and also print it when
// a check fails.
std::string problemsOf(const std::vector<TextProblem>& problems) {
  std::string out;
  for (const TextProblem& p : problems) out += p.file + ":" + std::to_string(p.line) + ": " + p.what + "\n";
  return out;
}

TEST(TextSource, ConvertsEachLanguageToItsCodePage) {
  std::vector<TextProblem> problems;
  const TextFiles greek = {{"s03_frame.h",
                            "// Κείμενα\n#define T_SESSION \"Συνεδρία \"\n\n"
                            "#define T_QUOTED \"«Εξέταση» \"\"x\"\"\\tF5\"\n"}};
  ConvertedTexts out = convertTexts(greek, 1253, "gre", &problems);
  EXPECT_TRUE(problems.empty()) << problemsOf(problems);
  ASSERT_EQ(out.macros.size(), 2u);
  // Each Greek letter, two bytes in UTF-8, becomes one byte of code page 1253: Σ goes from CE A3
  // to D3.
  EXPECT_NE(out.header.find("#define T_SESSION \"\xD3\xF5\xED\xE5\xE4\xF1\xDF\xE1 \"\n"), std::string::npos);
  // The doubled quotes and the \t escape must come through untouched for the resource compiler to
  // read.
  EXPECT_NE(out.header.find("#define T_QUOTED \"\xAB\xC5\xEE\xDD\xF4\xE1\xF3\xE7\xBB \"\"x\"\"\\tF5\"\n"),
            std::string::npos);

  // The leading EF BB BF is a byte order mark, which must not hide the #define after it; C3 A0
  // becomes the single byte E0.
  const TextFiles italian = {{"s05_entry.h", "\xEF\xBB\xBF#define T_PROPERTIES \"&Propriet\xC3\xA0\"\n"}};
  out = convertTexts(italian, 1252, "ita", &problems);
  EXPECT_TRUE(problems.empty()) << problemsOf(problems);
  EXPECT_NE(out.header.find("#define T_PROPERTIES \"&Propriet\xE0\"\n"), std::string::npos);
}

TEST(TextSource, RefusesWhatTheResourceCompilerWouldMisread) {
  // One faulty header per row. The code page decides some of them: alpha is refused for 1252 but
  // has a place in 1253, while the Greek question mark, U+037E, is missing even there.
  struct Case {
    const char* text;
    int codePage;
    const char* expected;
  } cases[] = {
      {"#define T_A \"\xCE\xB1\"\n", 1252, "code page 1252 lacks"},    // Greek alpha in an Italian text
      {"#define T_A \"a;\xCD\xBE\"\n", 1253, "code page 1253 lacks"},  // the Greek question mark
      {"#define T_A \"unterminated\n", 1252, "must be one string"},
      {"#define T_A \"a\" \"b\"\n", 1252, "must be one string"},
      {"#define T_A \"say \\\"hi\\\"\"\n", 1252, "must be one string"},  // \" only warns in the compiler
      {"#define T_A 12\n", 1252, "must be one string"},
      {"T_A \"text\"\n", 1252, "not a text macro"},
      {"#define T_A \"a\"\n#define T_A \"b\"\n", 1252, "T_A is already defined in ita/x.h"},
  };
  for (const Case& c : cases) {
    // A fresh list for each row, so a problem from an earlier one can't satisfy the search.
    std::vector<TextProblem> problems;
    convertTexts({{"x.h", c.text}}, c.codePage, "ita", &problems);
    EXPECT_NE(problemsOf(problems).find(c.expected), std::string::npos) << c.text << "\n" << problemsOf(problems);
  }
}

TEST(TextSource, LanguagesMustDefineTheSameNamesInTheSameFiles) {
  const TextFiles italian = {{"a.h", "#define T_ONE \"uno\"\n#define T_TWO \"due\"\n"}, {"b.h", "#define T_X \"x\"\n"}};
  EXPECT_TRUE(compareLanguages(italian, "ita", italian, "gre").empty());
  const TextFiles greek = {{"a.h", "#define T_ONE \"ένα\"\n#define T_THREE \"τρία\"\n"},
                           {"c.h", "#define T_X \"x\"\n"}};
  const std::string found = problemsOf(compareLanguages(italian, "ita", greek, "gre"));
  EXPECT_NE(found.find("gre/a.h:0: no text for T_TWO (ita has it)"), std::string::npos) << found;
  EXPECT_NE(found.find("gre/a.h:0: T_THREE is not in ita/a.h"), std::string::npos) << found;
  EXPECT_NE(found.find("gre/b.h:0: missing"), std::string::npos) << found;
  EXPECT_NE(found.find("gre/c.h:0: not among the ita files"), std::string::npos) << found;
}

}  // namespace
}  // namespace tolmeris::resources
