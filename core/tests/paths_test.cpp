/*
 * Checks how file names are built from a root, a numeric code and a name, and how the local root
 * is read from a batch file's text. The first and third tests run tables of cases; the second
 * compares lists of cumulative folder levels. Strings go in and results are compared whole, with
 * no state shared between the tests.
 */
#include "tolmeris/paths.h"

#include <gtest/gtest.h>

namespace tolmeris {
namespace {

TEST(Paths, DatabaseAndLocalNames) {
  // The code is padded to three digits and grows beyond them: 7 gives 007, 1234 stays 1234.
  struct Case {
    int code;
    const char* file;
    const char* database;
    const char* local;
  } cases[] = {
      {0, "database", "c:\\db\\tolm_000\\database", "d:\\loc\\TOLM_000\\database"},
      {7, "fdef.def", "c:\\db\\tolm_007\\fdef.def", "d:\\loc\\TOLM_007\\fdef.def"},
      {99, "llayout.def", "c:\\db\\tolm_099\\llayout.def", "d:\\loc\\TOLM_099\\llayout.def"},
      // Longer names and codes than the older fixed buffers allowed are formed whole.
      {7, "a_name_of_twenty_six_chars", "c:\\db\\tolm_007\\a_name_of_twenty_six_chars",
       "d:\\loc\\TOLM_007\\a_name_of_twenty_six_chars"},
      {1234, "x", "c:\\db\\tolm_1234\\x", "d:\\loc\\TOLM_1234\\x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(databaseFileName("c:\\db", c.code, c.file), c.database);
    EXPECT_EQ(localFileName("d:\\loc", c.code, c.file), c.local);
  }
  // This folder is spelled tolm_007, while localFileName writes TOLM_007.
  EXPECT_EQ(localDatabaseFolder("d:\\loc", 7), "d:\\loc\\tolm_007");
  EXPECT_EQ(systemFileName("c:\\db", "fmsgita.fus"), "c:\\db\\tolm_000\\fmsgita.fus");
}

TEST(Paths, FolderLevelsSkipTheDriveOrShare) {
  using V = std::vector<std::string>;
  EXPECT_EQ(folderLevels("c:\\a\\b\\tolm_007"), (V{"c:\\a", "c:\\a\\b", "c:\\a\\b\\tolm_007"}));
  // The empty name between two backslashes makes no level, yet both backslashes stay in the next
  // one.
  EXPECT_EQ(folderLevels("c:\\a\\\\b"), (V{"c:\\a", "c:\\a\\\\b"}));
  EXPECT_EQ(folderLevels("\\\\server\\share\\tolm\\tolm_001"),
            (V{"\\\\server\\share\\tolm", "\\\\server\\share\\tolm\\tolm_001"}));
  EXPECT_EQ(folderLevels("c:"), V{});
}

TEST(Paths, LocalRootFromBatchFile) {
  // The prefix takes 13 characters, so of this 616-character line the root keeps 512 - 13 = 499.
  const std::string longLine = "set tolmeris=c:\\" + std::string(600, 'x');
  struct Case {
    std::string content;
    std::optional<std::string> root;
  } cases[] = {
      {"@echo off\r\nSET TOLMERIS=c:\\tolm\r\npath c:\\dos\r\n", "c:\\tolm"},
      {"set tolmeris=c:\\first\r\nset tolmeris=c:\\second\r\n", "c:\\first"},
      {"set tolmeris=c:\\unix\nrem", "c:\\unix"},  // LF alone ends a line too
      {"set tolmeris=c:\\last", "c:\\last"},       // no line end at all
      {"set tolmeris=", std::nullopt},             // 13 characters are not enough
      {"rem set tolmeris=c:\\x\r\n", std::nullopt},
      {"", std::nullopt},
      {longLine, longLine.substr(13, 512 - 13)},   // a line is read up to 512 characters
  };
  for (const Case& c : cases) EXPECT_EQ(localRootFromBatchFile(c.content), c.root) << c.content.substr(0, 40);
}

}  // namespace
}  // namespace tolmeris
