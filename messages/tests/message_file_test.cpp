#include "tolmeris/messages/message_file.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "tolmeris/byte_order.h"

namespace tolmeris::messages {
namespace {

// A message file in memory, opened through the platform's files.
class MessageFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<File> open(const std::string& bytes) {
    // A new name each time: a file still open elsewhere in the test cannot be replaced.
    const std::string path = dir_.file("fmsgita" + std::to_string(files_++) + ".fus");
    test::writeFile(path, bytes);
    return test::platformFileSystem().open(path, OpenMode::read);
  }
  test::TempDir dir_;
  int files_ = 0;
};

std::string sample() {
  return buildMessageFile({{"G001", "Memoria insufficiente"},
                           {"F002", "Impossibile aprire il file xxx"},
                           {"A099", "Definizione senza campi"},
                           {"S051", ""},
                           {"Z999", "ultimo"}});
}

TEST_F(MessageFileTest, LooksUpEveryCodeAndNothingElse) {
  auto file = open(sample());
  auto index = loadIndex(*file);
  ASSERT_TRUE(index);
  ASSERT_EQ(index->entries.size(), 5u);
  const struct {
    const char* code;
    const char* text;  // nullptr: not found
  } cases[] = {
      {"A099", "Definizione senza campi"}, {"F002", "Impossibile aprire il file xxx"},
      {"Z999", "ultimo"},                  {"S051", ""},  // a record with L = 1
      {"A000", nullptr},                   {"ZZZZ", nullptr},  // below and above every key
      {"G0011", nullptr},                  {"G00", nullptr},   // only an exact match counts
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const IndexEntry* e = findCode(*index, c.code);
    if (!c.text) {
      EXPECT_EQ(e, nullptr) << c.code;
      continue;
    }
    ASSERT_NE(e, nullptr) << c.code;
    EXPECT_EQ(readText(*file, e->offset), std::string(c.text));
  }
  const IndexEntry* g = findCode(*index, "G001");
  EXPECT_EQ(readText(*file, g->offset, 7), "Memoria");
}

TEST_F(MessageFileTest, SkipsStarredEntriesAndOrdersTheRest) {
  std::string bytes = buildMessageFile({{"A001", "uno"}, {"B002", "due"}, {"C003", "tre"}});
  const int32_t indexOffset = unpackLong(bytes.data() + kIndexOffsetPosition);
  // Star the first entry and swap the other two.
  std::string entries = bytes.substr(indexOffset);
  entries[0] = '*';
  std::swap_ranges(entries.begin() + 8, entries.begin() + 16, entries.begin() + 16);
  bytes = bytes.substr(0, indexOffset) + entries + "xyz";  // a short remainder is not read
  auto file = open(bytes);
  auto index = loadIndex(*file);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->entries.size(), 2u);
  EXPECT_EQ(findCode(*index, "A001"), nullptr);
  ASSERT_NE(findCode(*index, "B002"), nullptr);
  ASSERT_NE(findCode(*index, "C003"), nullptr);
  EXPECT_EQ(readText(*file, findCode(*index, "C003")->offset), "tre");
}

TEST_F(MessageFileTest, DamagedFilesFailCleanly) {
  const std::string good = sample();
  const int32_t indexOffset = unpackLong(good.data() + kIndexOffsetPosition);
  auto withIndexOffset = [&](int32_t offset) {
    std::string b = good;
    packLong(offset, b.data() + kIndexOffsetPosition);
    return b;
  };
  for (const std::string& bytes : {good.substr(0, 302), withIndexOffset(int32_t(good.size()) + 1),
                                   withIndexOffset(-8), withIndexOffset(100)}) {
    auto file = open(bytes);
    EXPECT_FALSE(loadIndex(*file)) << bytes.size();
  }
  // An index offset at the very end: a valid file without entries.
  auto empty = open(withIndexOffset(int32_t(good.size())));
  auto index = loadIndex(*empty);
  ASSERT_TRUE(index);
  EXPECT_TRUE(index->entries.empty());

  // Records: a length word of 0, a text running past the end, an offset outside.
  std::string zeroLength = good;
  packWord(0, zeroLength.data() + kFirstRecordOffset);
  std::string longText = good;
  packWord(0xFFFF, longText.data() + kFirstRecordOffset);
  for (const std::string& bytes : {zeroLength, longText}) {
    auto file = open(bytes);
    EXPECT_EQ(readText(*file, kFirstRecordOffset), std::nullopt);
  }
  auto file = open(good);
  EXPECT_EQ(readText(*file, indexOffset + 10000), std::nullopt);
  EXPECT_EQ(readText(*file, -1), std::nullopt);
  EXPECT_EQ(readText(*file, static_cast<int32_t>(good.size()) - 2), std::nullopt);
}

TEST(MessageInserts, ReplacesMarkersInTurn) {
  const std::string_view two = "2";
  const std::string_view none = "";
  const std::string_view nested = "[xxx]";
  struct Case {
    const char* text;
    const char* first;
    const std::string_view* second;
    std::optional<std::string> result;
  } cases[] = {
      {"axxxbxxxc", "1", &two, "a1b2c"},
      {"axxxbxxxc", "1", nullptr, "a1bxxxc"},  // one insert: later markers stay
      {"no marker", "", nullptr, "no marker"},
      {"no marker", "", &none, "no marker"},
      {"axxxb", "", nullptr, std::nullopt},     // a marker with an empty insert
      {"axxxbxxxc", "1", &none, std::nullopt},  // second marker, empty second insert
      {"axxxb", "1", &none, "a1b"},             // no second marker: the second insert is not needed
      {"axxxb", "<xxx>", &two, "a<2>b"},        // the second insert goes into the first
      {"xxxx", "1", nullptr, "1x"},
      {"axxxbxxxc", "1", &nested, "a1b[xxx]c"},
  };
  for (const Case& c : cases) EXPECT_EQ(applyInserts(c.text, c.first, c.second), c.result) << c.text;
}

TEST(MessageFiles, LanguageChoosesTheFile) {
  EXPECT_STREQ(messageFileName(100), "fmsgita.fus");
  EXPECT_STREQ(messageFileName(101), "fmsging.fus");
  EXPECT_STREQ(messageFileName(102), "fmsggre.fus");
  EXPECT_STREQ(messageFileName(7), "fmsgita.fus");
}

}  // namespace
}  // namespace tolmeris::messages
