#include "tolmeris/file_system.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace tolmeris {
namespace {

using test::platformFileSystem;
using test::TempDir;

TEST(FileSystem, ReadsWritesAndReplaces) {
  TempDir dir;
  FileSystem& fs = platformFileSystem();
  const std::string path = dir.file("live.dat");
  ASSERT_TRUE(replaceFileContent(fs, path, "first"));
  ASSERT_TRUE(replaceFileContent(fs, path, "second, longer"));
  std::string content;
  ASSERT_TRUE(readWholeFile(fs, path, &content));
  EXPECT_EQ(content, "second, longer");
  EXPECT_FALSE(fs.exists(path + ".tmp"));
  EXPECT_FALSE(readWholeFile(fs, path, &content, 3));  // over the limit

  FileError error = FileError::none;
  EXPECT_EQ(fs.open(dir.file("missing"), OpenMode::read, Share::readWrite, &error), nullptr);
  EXPECT_EQ(error, FileError::notFound);
  EXPECT_EQ(fs.open(path, OpenMode::createNew, Share::readWrite, &error), nullptr);

  auto file = fs.open(path, OpenMode::readWrite);
  ASSERT_NE(file, nullptr);
  char buffer[8];
  size_t got = 0;
  ASSERT_TRUE(file->read(10, buffer, sizeof buffer, &got));
  EXPECT_EQ(got, 4u);  // a read at the end comes short, not failed
  ASSERT_TRUE(file->write(20, "z", 1));
  uint64_t size = 0;
  ASSERT_TRUE(file->size(&size));
  EXPECT_EQ(size, 21u);
  ASSERT_TRUE(file->truncate(6));
  ASSERT_TRUE(file->size(&size));
  EXPECT_EQ(size, 6u);
}

// A replacement interrupted at any of its steps leaves the live file with
// either its old or its new content, never a mixture or nothing.
TEST(FileSystem, ReplacementSurvivesAFaultAtEveryStep) {
  TempDir dir;
  const std::string path = dir.file("catalogue");
  FaultInjectingFileSystem counting(platformFileSystem());
  test::writeFile(path, "old content");
  ASSERT_TRUE(replaceFileContent(counting, path, "new content"));
  const uint64_t steps = counting.operations();
  ASSERT_GE(steps, 4u);  // create, write, flush, move

  for (uint64_t k = 1; k <= steps; ++k) {
    for (bool crash : {false, true}) {
      test::writeFile(path, "old content");
      FaultInjectingFileSystem fs(platformFileSystem());
      if (crash) fs.crashAt(k); else fs.failAt(k);
      const bool done = replaceFileContent(fs, path, "new content");
      EXPECT_FALSE(done) << "step " << k;
      EXPECT_EQ(test::readFile(path), "old content") << "step " << k << (crash ? " crash" : " failure");
      platformFileSystem().remove(path + ".tmp");
    }
  }
}

}  // namespace
}  // namespace tolmeris
