/*
 * Feeds list texts to parseFileList and checks the files, the error and the line number it
 * returns. A disk line such as "#1,Disco 1" sets the disk for the file lines after it, so the
 * order of lines matters as much as their content. The refusals also expect an empty file list, so
 * that a caller cannot go on with half of one.
 */
#include "file_list.h"

#include <gtest/gtest.h>

namespace tolmeris::setup {
namespace {

TEST(FileList, ReadsTwoDisksWithTheirFiles) {
  // The odd spellings are deliberate: a blank or a plus sign before a size, an empty line ended by
  // a different line break, and a last line without any.
  auto list = parseFileList("#1,Disco 1\r\ntolmeris.ex$,1200\r\nbastrel.dll, 300\r\n#2,Disco 2\r\n"
                            "tolm_000\\fmsgita.fus,+45\n\r\nplandor.ex$,7");
  ASSERT_EQ(list.error, FileListError::none);
  ASSERT_EQ(list.files.size(), 4u);
  EXPECT_EQ(list.files[0].name, "tolmeris.ex$");
  EXPECT_EQ(list.files[0].disk, 1);
  EXPECT_EQ(list.files[1].size, 300);
  EXPECT_EQ(list.files[2].name, "tolm_000\\fmsgita.fus");
  EXPECT_EQ(list.files[2].size, 45);
  EXPECT_EQ(list.files[2].disk, 2);
  EXPECT_EQ(list.files[3].disk, 2);
}

TEST(FileList, RefusesBadListsAndNamesTheLine) {
  std::string longName(260, 'a');
  struct Case {
    std::string text;
    FileListError error;
    size_t line;
  } cases[] = {
      {"", FileListError::empty, 1},
      {"a.dll,1\r\n#1,x\r\nb.dll,2", FileListError::noFirstDiskLine, 1},
      {"#x,a\r\nb.dll,2", FileListError::badDiskLine, 1},
      {"#1\r\nb.dll,2", FileListError::badDiskLine, 1},
      {"#0,\r\nb.dll,2", FileListError::badDiskLine, 1},
      {"#1,a\r\n#2,b\r\nb.dll,2", FileListError::missingFileLine, 2},
      {"#1,a\r\nb.dll,2\r\n#2,b\r\n", FileListError::missingFileLine, 4},
      {"#1,a\r\nb.dll 2", FileListError::badFileLine, 2},
      {"#1,a\r\n,2", FileListError::badFileLine, 2},
      {"#1,a\r\n" + longName + ",2", FileListError::nameTooLong, 2},
      {"#1,a\r\nc:\\windows\\x.dll,2", FileListError::badPath, 2},
      {"#1,a\r\nc:x.dll,2", FileListError::badPath, 2},
      {"#1,a\r\n\\x.dll,2", FileListError::badPath, 2},
      {"#1,a\r\n/x.dll,2", FileListError::badPath, 2},
      {"#1,a\r\ntolm_000\\..\\..\\x.dll,2", FileListError::badPath, 2},
      {"#1,a\r\n..,2", FileListError::badPath, 2},
      {"#1,a\r\nx.dll,-5", FileListError::badSize, 2},
      {"#1,a\r\nx.dll,", FileListError::badSize, 2},
      {"#1,a\r\nx.dll,12k", FileListError::badSize, 2},
      {"#1,a\r\nx.dll,4294967296", FileListError::badSize, 2},
  };
  for (const auto& c : cases) {
    auto list = parseFileList(c.text);
    EXPECT_EQ(list.error, c.error) << c.text;
    EXPECT_EQ(list.line, c.line) << c.text;
    EXPECT_TRUE(list.files.empty()) << c.text;
  }
}

TEST(FileList, HoldsAThousandFilesAndRefusesMore) {
  std::string text = "#1,a\r\n";
  // "-0" is accepted as zero, whereas the refusals above include "-5".
  for (int i = 0; i < 1000; ++i) text += "f" + std::to_string(i) + ".dll, -0\r\n";
  auto full = parseFileList(text);
  ASSERT_EQ(full.error, FileListError::none);
  EXPECT_EQ(full.files.size(), 1000u);
  EXPECT_EQ(full.files.back().name, "f999.dll");

  auto over = parseFileList(text + "one.more,1\r\n");
  EXPECT_EQ(over.error, FileListError::tooManyFiles);
  EXPECT_EQ(over.line, 1002u);
  EXPECT_TRUE(over.files.empty());
}

}  // namespace
}  // namespace tolmeris::setup
