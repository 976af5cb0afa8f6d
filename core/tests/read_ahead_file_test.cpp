// The read-ahead view: the bytes it gives are the file's, whatever the
// reads' places against its windows; it reads the file a window at a time;
// it ends where its file or its end does; a failing file fails its reads.
#include "tolmeris/read_ahead_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tolmeris/link_chain.h"

namespace tolmeris {
namespace {

using test::CountingFile;

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

TEST(ReadAheadFile, GivesTheFilesBytesAcrossWindowEdgesAndEnds) {
  const std::string bytes = pattern(1000);
  struct Read {
    uint64_t at;
    size_t size;
  };
  struct Case {
    const char* what;
    uint64_t end;  // of the view
    std::vector<Read> reads;
  };
  const std::vector<Case> cases = {
      {"inside one window, then across its edge", ReadAheadFile::kWholeFile, {{0, 10}, {20, 12}, {60, 8}, {63, 2}}},
      {"backwards", ReadAheadFile::kWholeFile, {{500, 20}, {480, 30}, {10, 1}, {499, 2}}},
      {"a record longer than a window, between short ones",
       ReadAheadFile::kWholeFile,
       {{100, 4}, {104, 300}, {106, 4}, {404, 10}}},
      {"across and past the file's end", ReadAheadFile::kWholeFile, {{990, 20}, {1000, 4}, {1500, 1}, {0, 0}}},
      {"a view that ends before the file", 700, {{690, 20}, {700, 1}, {650, 100}, {600, 64}}},
  };
  for (const size_t windows : {1, 3})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(::testing::Message() << windows << " windows");
    CountingFile file(bytes);
    ReadAheadFile view(file, 64, c.end, windows);
    const uint64_t end = std::min<uint64_t>(c.end, bytes.size());
    for (const Read& r : c.reads) {
      SCOPED_TRACE(::testing::Message() << "read " << r.size << " at " << r.at);
      std::string got(r.size, '\0');
      size_t n = 99;
      ASSERT_TRUE(view.read(r.at, got.data(), r.size, &n));
      const size_t want = r.at >= end ? 0 : static_cast<size_t>(std::min<uint64_t>(r.size, end - r.at));
      ASSERT_EQ(n, want);
      EXPECT_EQ(got.substr(0, n), bytes.substr(static_cast<size_t>(std::min<uint64_t>(r.at, bytes.size())), n));
    }
    uint64_t size = 0;
    ASSERT_TRUE(view.size(&size));
    EXPECT_EQ(size, end);
  }
}

TEST(ReadAheadFile, ReadsTheFileAWindowAtATime) {
  const std::string bytes = pattern(4096);
  CountingFile file(bytes);
  ReadAheadFile view(file, 256);
  std::string walked;
  for (uint64_t at = 0; at < bytes.size(); at += 8) {
    char chunk[8];
    ASSERT_TRUE(view.readExact(at, chunk, sizeof chunk));
    walked.append(chunk, sizeof chunk);
  }
  EXPECT_EQ(walked, bytes);
  EXPECT_EQ(file.reads, 16);  // 4,096 bytes in windows of 256, not 512 reads of 8

  // A read longer than half the window goes to the file once, and the
  // window stays where it was.
  const int before = file.reads;
  std::string whole(200, '\0');
  ASSERT_TRUE(view.readExact(1000, whole.data(), whole.size()));
  EXPECT_EQ(whole, bytes.substr(1000, 200));
  char last[8];
  ASSERT_TRUE(view.readExact(4088, last, sizeof last));
  EXPECT_EQ(file.reads, before + 1);

  // The length is asked of the file once.
  uint64_t size = 0;
  ASSERT_TRUE(view.size(&size) && view.size(&size));
  EXPECT_EQ(size, bytes.size());
  EXPECT_EQ(file.sizes, 1);
}

TEST(ReadAheadFile, KeepsItsWindowsForAWalkThatComesBack) {
  // Three places far apart visited in turn, as chains that cross each
  // other's blocks are: with three windows each place is read once, with
  // two the one used longest ago is given up each time.
  const std::string bytes = pattern(8192);
  const uint64_t places[] = {100, 3000, 6000};
  for (const auto& [windows, reads] : {std::pair<size_t, int>{3, 3}, {2, 12}}) {
    SCOPED_TRACE(::testing::Message() << windows << " windows");
    CountingFile file(bytes);
    ReadAheadFile view(file, 256, ReadAheadFile::kWholeFile, windows);
    for (int round = 0; round < 4; ++round) {
      for (const uint64_t at : places) {
        char chunk[16];
        ASSERT_TRUE(view.readExact(at + 16 * round, chunk, sizeof chunk));
        EXPECT_EQ(std::string(chunk, sizeof chunk), bytes.substr(at + 16 * round, sizeof chunk));
      }
    }
    EXPECT_EQ(file.reads, reads);
  }
}

TEST(ReadAheadFile, AShortFileAndAFailingOneAreToldApart) {
  // A file shorter than a window: its bytes, then nothing; readExact past
  // them fails as on the file itself.
  CountingFile shortFile("twelve bytes");
  ReadAheadFile view(shortFile, 64);
  char buffer[16];
  size_t got = 0;
  ASSERT_TRUE(view.read(6, buffer, 16, &got));
  EXPECT_EQ(std::string(buffer, got), " bytes");
  EXPECT_FALSE(view.readExact(8, buffer, 8));

  // A read that fails fails the view's read and keeps nothing: the next one
  // reads the file again.
  CountingFile failing(pattern(100));
  ReadAheadFile failingView(failing, 64);
  failing.failing = true;
  EXPECT_FALSE(failingView.read(0, buffer, 4, &got));
  EXPECT_FALSE(failingView.read(2, buffer, 4, &got));
  failing.failing = false;
  ASSERT_TRUE(failingView.readExact(2, buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), pattern(100).substr(2, 4));

  // The view is never written.
  EXPECT_FALSE(view.write(0, "x", 1));
  EXPECT_FALSE(view.truncate(0));

  // A link file that cannot be read is an error of the file, not a damaged chain.
  CountingFile linkFile(std::string(64, '\0'));
  linkFile.failing = true;
  std::vector<links::Link> out;
  EXPECT_EQ(links::readLinks(linkFile, 0, &out), links::ChainRead::ioError);
}

}  // namespace
}  // namespace tolmeris
