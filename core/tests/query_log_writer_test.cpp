#include "tolmeris/query_log_writer.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace tolmeris::querylog {
namespace {

TEST(QueryLogWriter, ComposedFormKeepsTheFieldTerms) {
  struct Case {
    const char* text;
    const char* log;
  };
  const Case cases[] = {
      {"!OR(AU='a'; AU='b')#", "AU='a'; AU='b'# "},
      {"!!ADJ05(AU='a'; AU='b')#", "ADJ05(AU=!'a'; AU=!'b')# "},
      {"AU=!'x'; TI='y'#", "AU='x'; TI='y'# "},
      {"TI='y'#", "TI='y'# "},
      {"AU='x'#", "AU='x'# "},
      // a "!" inside a quoted value stays, also inside OR and a quote doubled
      {"AU='a!b'; !OR(TI='c!'; TI='l''!x')#", "AU='a!b'; TI='c!'; TI='l''!x'# "},
      // the double span stays on for every later group
      {"!!OR(AU='a'); ADJ1(TI='b'; TI='c')#", "AU='a'; ADJ1(TI=!'b'; TI=!'c')# "},
      {"AU=!!'a'; ADJ1(TI='b')#", "AU='a'; ADJ1(TI='b')# "},  // only a group's "!!" turns it on
      {"{TI='a'; AU='b'#", "TI='a'; AU='b'# "},
      {"TI=-'a'; DA=>'1999$'#", "TI=-'a'; DA=>'1999$'# "},
      // a "#" inside a value is not the end; the text ends at one outside
      {"TI='a#b'#AU='z'", "TI='a#b'# "},
      {"", "# "},
      {"#", "# "},
      {"TI='unclosed", "TI='unclosed# "},
  };
  for (const Case& c : cases) EXPECT_EQ(composedLogForm(c.text), c.log) << c.text;
}

TEST(QueryLogWriter, NewSearchReplacesAndRefinementAppendsToAnExistingLog) {
  test::TempDir dir;
  FileSystem& fs = test::platformFileSystem();
  const std::string path = dir.file(kQueryLogFile);
  // A refinement needs the log of its search.
  EXPECT_FALSE(writeQueryLog(fs, path, composedLogEntry("TI='y'#", true), LogWrite::appendExisting));
  EXPECT_FALSE(fs.exists(path));
  ASSERT_TRUE(writeQueryLog(fs, path, "old text that is longer", LogWrite::replace));
  ASSERT_TRUE(writeQueryLog(fs, path, composedLogEntry("AU='x'#", false), LogWrite::replace));
  ASSERT_TRUE(writeQueryLog(fs, path, composedLogEntry("TI='y'#", true), LogWrite::appendExisting));
  EXPECT_EQ(test::readFile(path), "AU='x'#  TI='y'# ");
}

}  // namespace
}  // namespace tolmeris::querylog
