// The help texts of the entry settings file, read by field code.
#include "entry_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tolmeris/byte_order.h"

using namespace tolmeris;
using namespace tolmeris::entry;

namespace {

struct Entry {
  const char* code;
  int32_t helpOffset;
  int32_t helpLength;
};

// A settings file with `entries` and the texts appended after them.
std::vector<uint8_t> settingsFile(const std::vector<Entry>& entries, const std::string& texts) {
  std::vector<uint8_t> file(kSettingsHeader + entries.size() * kSettingsEntry, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* e = file.data() + kSettingsHeader + i * kSettingsEntry;
    std::copy_n(entries[i].code, 3, e);
    packLong(-1, e + 3);
    packLong(0, e + 7);
    packLong(entries[i].helpOffset, e + 11);
    packLong(entries[i].helpLength, e + 15);
  }
  file.insert(file.end(), texts.begin(), texts.end());
  return file;
}

}  // namespace

TEST(EntrySettings, HelpTextsByFieldCode) {
  const int32_t texts = static_cast<int32_t>(kSettingsHeader + 4 * kSettingsEntry);
  // "Il titolo" and its NUL, then a text with a NUL inside.
  const std::vector<uint8_t> file =
      settingsFile({{"TIT", texts, 8}, {"NUM", -1, 0}, {"DAT", texts + 10, 5}, {"BAD", texts + 10, 1000}},
                   std::string("Il titolo\0ab\0cd", 15));
  using R = FieldHelp::Result;
  struct Case {
    const char* code;
    size_t fields;
    R result;
    std::string text;
  } cases[] = {
      {"TIT", 4, R::text, "Il titol"},                              // the length counts no NUL
      {"NUM", 4, R::noHelp, ""},        {"DAT", 4, R::text, "ab"},  // a NUL inside ends it
      {"BAD", 4, R::damaged, ""},       {"XYZ", 4, R::noEntry, ""},
      {"DAT", 2, R::noEntry, ""},        // beyond the fields of the table
      {"TIT", 99, R::text, "Il titol"},  // more fields than entries
      {"TI", 4, R::noEntry, ""},
  };
  for (const Case& c : cases) {
    const FieldHelp help = testoAiutoCampo(file, c.fields, c.code);
    EXPECT_EQ(help.result, c.result) << c.code << " " << c.fields;
    EXPECT_EQ(help.text, c.text) << c.code << " " << c.fields;
  }
  // A file cut inside its header or its entries.
  EXPECT_EQ(testoAiutoCampo(std::span(file).first(100), 4, "TIT").result, R::noEntry);
  EXPECT_EQ(testoAiutoCampo(std::span(file).first(kSettingsHeader + 10), 4, "TIT").result, R::noEntry);
  // A negative offset other than "none".
  EXPECT_EQ(testoAiutoCampo(settingsFile({{"TIT", -5, 2}}, "xx"), 1, "TIT").result, R::damaged);
  EXPECT_EQ(testoAiutoCampo(settingsFile({{"TIT", texts, -1}}, "xx"), 1, "TIT").result, R::damaged);
}

// The defaults and previous-value flags that the form loads: read in file
// order, bounded by the file; a new file has an empty entry per field.
TEST(EntrySettings, DefaultsAndPreviousValues) {
  std::vector<uint8_t> file = settingsFile({{"TIT", -1, 0}, {"NUM", -1, 0}, {"DAT", -1, 0}}, std::string("Roma\0", 5));
  const int32_t texts = static_cast<int32_t>(kSettingsHeader + 3 * kSettingsEntry);
  uint8_t* tit = file.data() + kSettingsHeader;
  packLong(texts, tit + 3);
  packLong(5, tit + 7);  // the default's length counts its NUL
  packWord(1, tit + 19);
  uint8_t* num = tit + kSettingsEntry;
  packLong(texts, num + 3);
  packLong(500, num + 7);  // past the end of the file: no default
  const std::vector<FieldSettings> read = leggiDatiCampi(file, 3);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].code, "TIT");
  EXPECT_EQ(read[0].defaultText, std::optional<std::string>("Roma"));
  EXPECT_TRUE(read[0].previousValue);
  EXPECT_EQ(read[1].defaultText, std::nullopt);
  EXPECT_FALSE(read[1].previousValue);
  EXPECT_EQ(read[2].defaultText, std::nullopt);
  // A file shorter than its entries gives the whole ones only.
  EXPECT_EQ(leggiDatiCampi(std::span(file).first(kSettingsHeader + kSettingsEntry + 5), 3).size(), 1u);
  EXPECT_TRUE(leggiDatiCampi(std::span(file).first(100), 3).empty());

  const std::string fresh = newSettingsFile({"TIT", "NU"});
  ASSERT_EQ(fresh.size(), kSettingsHeader + 2 * kSettingsEntry);
  EXPECT_EQ(fresh.substr(0, 21), "Tolmeris TOLMDATA.IND");
  const std::vector<FieldSettings> none =
      leggiDatiCampi({reinterpret_cast<const uint8_t*>(fresh.data()), fresh.size()}, 2);
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[1].code, "NU ");
  EXPECT_EQ(none[1].defaultText, std::nullopt);
  EXPECT_EQ(testoAiutoCampo({reinterpret_cast<const uint8_t*>(fresh.data()), fresh.size()}, 2, "TIT").result,
            FieldHelp::Result::noHelp);
}
