// The help texts of the entry settings file, read by field code.
#include "entry_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/file_system.h"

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

namespace {

std::string bytesOf(const std::string& s, size_t at, size_t n) { return s.substr(at, n); }
int32_t longAt(const std::string& s, size_t at) { return unpackLong(reinterpret_cast<const uint8_t*>(s.data()) + at); }
int wordAt(const std::string& s, size_t at) { return unpackWord(reinterpret_cast<const uint8_t*>(s.data()) + at); }
std::span<const uint8_t> span(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}  // namespace

// A new file of n fields is 512 + 21n bytes; a default "abc" appends its 4
// bytes and records length 4, a help text "abc" appends 4 bytes and records
// length 3; a removal keeps the text's bytes and points nowhere.
TEST(EntrySettings, TextsAreAppendedWithTheirTwoLengths) {
  const std::vector<std::string> codes = {"TIT", "NUM", "DAT"};
  const std::string fresh = newSettingsFile(codes);
  ASSERT_EQ(fresh.size(), 512u + 21 * 3);
  EXPECT_EQ(fresh.substr(21, 491), std::string(491, '\0'));
  for (size_t i = 0; i < 3; ++i) {
    const size_t at = 512 + 21 * i;
    EXPECT_EQ(bytesOf(fresh, at, 3), codes[i]);
    EXPECT_EQ(longAt(fresh, at + 3), -1);
    EXPECT_EQ(longAt(fresh, at + 7), 0);
    EXPECT_EQ(longAt(fresh, at + 11), -1);
    EXPECT_EQ(longAt(fresh, at + 15), 0);
    EXPECT_EQ(wordAt(fresh, at + 19), 0);
  }

  const std::optional<std::string> withDefault = conTestoDefault(fresh, 3, "NUM", "abc");
  ASSERT_TRUE(withDefault);
  ASSERT_EQ(withDefault->size(), fresh.size() + 4);
  EXPECT_EQ(withDefault->substr(fresh.size()), std::string("abc\0", 4));
  EXPECT_EQ(longAt(*withDefault, 512 + 21 + 3), static_cast<int32_t>(fresh.size()));
  EXPECT_EQ(longAt(*withDefault, 512 + 21 + 7), 4);
  EXPECT_EQ(withDefault->substr(0, 512 + 21), fresh.substr(0, 512 + 21));  // the other entries as they were
  EXPECT_EQ(leggiDatiCampi(span(*withDefault), 3)[1].defaultText, std::optional<std::string>("abc"));

  const std::optional<std::string> withHelp = conTestoAiuto(*withDefault, 3, "NUM", "abc");
  ASSERT_TRUE(withHelp);
  ASSERT_EQ(withHelp->size(), fresh.size() + 8);
  EXPECT_EQ(withHelp->substr(fresh.size() + 4), std::string("abc\0", 4));
  EXPECT_EQ(longAt(*withHelp, 512 + 21 + 11), static_cast<int32_t>(fresh.size() + 4));
  EXPECT_EQ(longAt(*withHelp, 512 + 21 + 15), 3);
  EXPECT_EQ(testoAiutoCampo(span(*withHelp), 3, "NUM").text, "abc");

  // A second default is appended after the first, which stays in the file.
  const std::optional<std::string> replaced = conTestoDefault(*withHelp, 3, "NUM", "Roma");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->size(), withHelp->size() + 5);
  EXPECT_EQ(longAt(*replaced, 512 + 21 + 3), static_cast<int32_t>(withHelp->size()));
  EXPECT_EQ(leggiDatiCampi(span(*replaced), 3)[1].defaultText, std::optional<std::string>("Roma"));

  // Removals keep every byte of the texts.
  const std::optional<std::string> noDefault = conTestoDefault(*replaced, 3, "NUM", std::nullopt);
  const std::optional<std::string> noHelp = conTestoAiuto(*noDefault, 3, "NUM", std::nullopt);
  ASSERT_TRUE(noHelp);
  EXPECT_EQ(noHelp->size(), replaced->size());
  EXPECT_EQ(noHelp->substr(fresh.size()), replaced->substr(fresh.size()));
  EXPECT_EQ(noHelp->substr(0, fresh.size()), fresh);

  // A code with no entry, or one past the fields counted now, changes nothing.
  EXPECT_EQ(conTestoDefault(fresh, 3, "XYZ", "abc"), std::nullopt);
  EXPECT_EQ(conTestoAiuto(fresh, 2, "DAT", "abc"), std::nullopt);
  EXPECT_EQ(conTestoAiuto(fresh.substr(0, 512 + 30), 3, "NUM", "abc"), std::nullopt);  // cut inside NUM's entry
}

// The flags: each field named takes its own, the others keep theirs; the
// bytes outside the flag words stay as they were.
TEST(EntrySettings, PreviousValueFlagsRewriteOnlyTheirWords) {
  std::string file = *conTestoDefault(newSettingsFile({"TIT", "NUM", "DAT", "VOC"}), 4, "TIT", "x");
  packWord(1, reinterpret_cast<uint8_t*>(file.data()) + 512 + 21 * 3 + 19);  // VOC set before
  const std::string out = conStessiDati(file, 4, {{"TIT", true}, {"NUM", false}, {"DAT", true}, {"ZZZ", true}});
  ASSERT_EQ(out.size(), file.size());
  const int expected[] = {1, 0, 1, 1};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(wordAt(out, 512 + 21 * i + 19), expected[i]) << i;
  }
  std::string masked = out;
  for (size_t i = 0; i < 4; ++i) masked.replace(512 + 21 * i + 19, 2, file.substr(512 + 21 * i + 19, 2));
  EXPECT_EQ(masked, file);
  const std::vector<FieldSettings> read = leggiDatiCampi(span(out), 4);
  EXPECT_TRUE(read[0].previousValue);
  EXPECT_FALSE(read[1].previousValue);
}

// One change through the file system: a file another user holds is not
// changed; a change cut off at any of its operations, with the power lost,
// leaves the old file or the new one.
TEST(EntrySettings, ChangesReplaceTheFileWhole) {
  test::TempDir dir;
  FileSystem& fs = test::platformFileSystem();
  const std::string path = dir.file("TolmData.ind");
  const std::string start = newSettingsFile({"TIT", "NUM"});
  auto setDefault = [](std::string_view bytes) { return conTestoDefault(bytes, 2, "TIT", "Proposta"); };

  test::writeFile(path, start);
  uint64_t operations = 0;
  {
    FaultInjectingFileSystem counting(fs);
    EXPECT_EQ(aggiornaTolmData(counting, path, setDefault), SettingsUpdate::written);
    operations = counting.operations();
  }
  const std::string after = test::readFile(path);
  EXPECT_EQ(after, *setDefault(start));
  EXPECT_FALSE(fs.exists(path + ".tmp"));
  ASSERT_GT(operations, 0u);
  int tried = 0;
  for (uint64_t k = 1; k <= operations; ++k) {
    test::writeFile(path, start);
    fs.remove(path + ".tmp");
    {
      FaultInjectingFileSystem crashing(fs);
      crashing.losePowerOnCrash();
      crashing.crashAt(k);
      aggiornaTolmData(crashing, path, setDefault);
    }
    ++tried;
    const std::string now = test::readFile(path);
    EXPECT_TRUE(now == start || now == after) << "crash at " << k << " of " << operations;
  }
  EXPECT_EQ(tried, static_cast<int>(operations));

  // Nothing to change, a missing file, and a move refused: the file as it was.
  test::writeFile(path, start);
  EXPECT_EQ(aggiornaTolmData(fs, path, [](std::string_view) { return std::optional<std::string>(); }),
            SettingsUpdate::unchanged);
  EXPECT_EQ(aggiornaTolmData(fs, dir.file("none.ind"), setDefault), SettingsUpdate::failed);
  {
    FaultInjectingFileSystem refusing(fs);
    refusing.refuseMovesTo(path);
    EXPECT_EQ(aggiornaTolmData(refusing, path, setDefault), SettingsUpdate::failed);
  }
  EXPECT_EQ(test::readFile(path), start);

  // A work copy that a crash left behind is never taken for the file: the
  // next change starts from the live file and writes over the leftover.
  test::writeFile(path + ".tmp", *conTestoAiuto(start, 2, "NUM", "lasciato da un'interruzione"));
  EXPECT_EQ(aggiornaTolmData(fs, path, setDefault), SettingsUpdate::written);
  EXPECT_EQ(test::readFile(path), after);
  EXPECT_FALSE(fs.exists(path + ".tmp"));
}
