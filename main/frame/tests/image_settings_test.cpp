// The image settings: the base-name check, the naming block as data entry's
// reader reads it back, and what a failure at any step of its write leaves.
#include "image_settings.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "database_builder.h"
#include "tolmeris/entry/image_naming.h"
#include "test_support.h"

namespace tolmeris::frame {
namespace {

std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(ImageSettings, BaseNameTable) {
  struct Case {
    const char* name;
    int32_t counter;
    const char* refusal;
  };
  const Case cases[] = {
      {"SCAN001", 1, nullptr},   {"IMG0042", 42, nullptr}, {"12345678", 12345678, nullptr},
      {"a_b000", 0, nullptr},    {"SCAN1A01", -1, "Q034"}, {"AB", -1, "Q033"},
      {"", -1, "Q033"},          {"AB12", -1, "Q033"},     {"SCAN01X", -1, "Q034"},
      {"IMAGE0001", -1, "Q035"}, {"SC N001", -1, "Q032"},  {"SCAN-001", -1, "Q032"},
      {"ABCDEFGHI", -1, "Q035"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BaseNameCheck check = controllaNomeImmagine(c.name);
    EXPECT_EQ(check.counter, c.counter);
    EXPECT_STREQ(check.refusal ? check.refusal : "", c.refusal ? c.refusal : "");
  }
}

TEST(ImageSettings, TheBlockIsWhatDataEntryReads) {
  ImageNamingSettings s{true, "C:\\Immagini", "SCAN001", 19, 1};
  const std::optional<std::string> block = encodeImageNaming(s);
  ASSERT_TRUE(block);
  EXPECT_EQ(*block, std::string("\x01\x01\0\0\0\x12\0\x14\0", 9) + "C:\\Immagini" + std::string(1, '\0') + "SCAN001" +
                        std::string(1, '\0'));
  const entry::ImageNamingRead read = entry::leggiBloccoImmagini(bytes(*block));
  ASSERT_EQ(read.state, entry::ImageNamingState::on);
  EXPECT_EQ(read.naming.counter, 1);
  EXPECT_EQ(read.naming.format, 18) << "the last type of the list";
  EXPECT_EQ(read.naming.folder, "C:\\Immagini");
  EXPECT_EQ(read.naming.baseName, "SCAN001");
  // Manual naming: the flag byte alone.
  EXPECT_EQ(*encodeImageNaming({false, "x", "y", 1, 5}), std::string(1, '\0'));
  // The names end inside block 0, never past it.
  s.folder = std::string(kImageNamesLimit - s.baseName.size(), 'f');
  ASSERT_TRUE(encodeImageNaming(s));
  EXPECT_EQ(kImageBlockOffset + encodeImageNaming(s)->size(), kImageBlockEnd);
  s.folder += "f";
  EXPECT_FALSE(encodeImageNaming(s));
}

// The write through the definition file held as the database lock is: with
// no sharing. Opening it counts as no change.
ImageWrite writeThroughLock(FileSystem& fs, const std::string& path, const ImageNamingSettings& settings) {
  auto held = fs.open(path, OpenMode::readWrite, Share::none);
  return held ? writeImageNaming(*held, settings) : ImageWrite::writeFailed;
}

// A definition with an old naming block: manual writes byte 280 alone; a
// failure or crash at any step leaves the old block or the new one, and
// block 1 as it was.
TEST(ImageSettings, CrashMatrixOfTheBlockWrite) {
  FileSystem& fs = test::platformFileSystem();
  test::TempDir dir;
  const std::string path = dir.file("fdef.def");
  test::FixtureDatabase db;
  db.fields = test::standardFields();
  std::string before = definition::writeDefinition(test::fixtureDefinition(db));
  const std::string oldBlock = *encodeImageNaming({true, "D:\\Vecchie", "OLD001", 3, 7});
  before.replace(kImageBlockOffset, oldBlock.size(), oldBlock);
  const std::vector<ImageNamingSettings> roads = {{true, "C:\\Nuove", "NEW0100", 10, 100}, {false, "", "", 1, 0}};
  int tried = 0, recovered = 0;
  for (const ImageNamingSettings& settings : roads) {
    SCOPED_TRACE(settings.automatic ? "automatic" : "manual");
    test::writeFile(path, before);
    uint64_t operations = 0;
    {
      FaultInjectingFileSystem counting(fs);
      ASSERT_EQ(writeThroughLock(counting, path, settings), ImageWrite::ok);
      operations = counting.operations();
    }
    const std::string after = test::readFile(path);
    if (!settings.automatic) {
      // Only byte 280 changed.
      std::string expected = before;
      expected[kImageBlockOffset] = '\0';
      EXPECT_EQ(after, expected);
    }
    EXPECT_EQ(after.substr(kImageBlockEnd), before.substr(kImageBlockEnd));
    for (uint64_t k = 1; k <= operations; ++k) {
      for (int fault = 0; fault < 3; ++fault) {
        test::writeFile(path, before);
        {
          FaultInjectingFileSystem faulty(fs);
          if (fault == 0) faulty.failAt(k);
          if (fault > 0) faulty.crashAt(k);
          faulty.losePowerOnCrash(fault == 2);
          EXPECT_NE(writeThroughLock(faulty, path, settings), ImageWrite::ok);
        }
        ++tried;
        const std::string now = test::readFile(path);
        if ((now == before || now == after) && now.substr(kImageBlockEnd) == before.substr(kImageBlockEnd))
          ++recovered;
        else
          ADD_FAILURE() << "operation " << k << " fault " << fault;
      }
    }
  }
  std::printf("image block fault points: %d tried, %d recovered\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
}

}  // namespace
}  // namespace tolmeris::frame
