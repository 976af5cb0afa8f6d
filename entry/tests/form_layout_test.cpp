// The form read from a definition file built by the definition code, and
// its display of stored values.
#include "form_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_builder.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"
#include "value_display.h"

namespace tolmeris::entry {
namespace {

using definition::FieldEntry;

// Keeps the order and numbers of the definition's fields, so a form written from the same fields
// meets a table that agrees with it.
std::vector<TableField> tableOf(const std::vector<FieldEntry>& fields) {
  std::vector<TableField> t;
  for (const FieldEntry& f : fields) t.push_back({f.name, f.code, f.type, f.length, f.number});
  return t;
}

class FormLayoutTest : public ::testing::Test {
 protected:
  FormLayoutTest() {
    // The automatic code gets no boxes, so the boxes of "Numero" are 2 and 3 and those of "Data" 4
    // and 5.
    db_.fields = {test::field(1, "Titolo", "TIT", kFullText, 0), test::field(2, "Codice", "COD", kAutomaticCode, 8),
                  test::field(3, "Numero", "NUM", kAutonumber, 6), test::field(4, "Data", "DAT", kDate, 8)};
    // "NUM" comes second on purpose: a reader that took the first entry, or went by position,
    // would give "Numero" the values of "XXX".
    db_.autonumbers = {{"XXX", "ZZ", 2, 1}, {"NUM", "AB", 4, 7}};
  }
  std::string bytes() const { return definition::writeDefinition(test::fixtureDefinition(db_)); }
  // The table comes from db_ as it is at the call, not from the file. A test that changes the
  // fields must do so before it calls bytes(), or the two disagree.
  FormRead read(const std::string& file) const {
    return readForm({reinterpret_cast<const uint8_t*>(file.data()), file.size()}, tableOf(db_.fields));
  }
  test::FixtureDatabase db_;
};

TEST_F(FormLayoutTest, TwoBoxesPerFieldButAutomaticCodes) {
  const FormRead r = read(bytes());
  ASSERT_EQ(r.error, nullptr);
  EXPECT_EQ(r.databaseName, "Leggi");
  ASSERT_EQ(r.boxes.size(), 6u);
  EXPECT_EQ(r.boxes[0], (BoxLayout{"Titolo", 10, 40, 100, 26, 501, kCaptionSlot, 0, 0, "", 0, 0}));
  EXPECT_EQ(r.boxes[1], (BoxLayout{"Titolo", 115, 40, 150, 26, 101, kFullText, 0, 1, "", 0, 0}));
  // Rows are 33 apart and "Codice" takes none: the tops are 40, 73 and 106. The last three values
  // come from the "NUM" autonumber.
  EXPECT_EQ(r.boxes[3], (BoxLayout{"Numero", 115, 73, 150, 26, 103, kAutonumber, 6, 3, "AB", 4, 7}));
  EXPECT_EQ(r.boxes[5].type, kDate);
  EXPECT_EQ(r.boxes[5].length, 8);
  EXPECT_EQ(r.colour, 0xFFFFFFu);
  EXPECT_EQ(formBottom(r.boxes), 106 + 26);
}

TEST_F(FormLayoutTest, BadLayoutsAreRefused) {
  const std::string good = bytes();
  const int32_t at = unpackLong(good.data() + definition::kLayoutOffset);
  // A layout cut short, one past the end, none at all.
  std::string cut = good.substr(0, good.size() - 1);
  EXPECT_STREQ(read(cut).error, "F003");
  std::string past = good;
  // The file's size is the first position after its last byte.
  packLong(static_cast<int32_t>(good.size()), past.data() + definition::kLayoutOffset);
  EXPECT_STREQ(read(past).error, "F003");
  std::string none = good;
  packLong(0, none.data() + definition::kLayoutOffset);
  EXPECT_STREQ(read(none).error, "F003");
  EXPECT_STREQ(read(good.substr(0, 600)).error, "F003");
  // The layout starts beyond byte 1024, so the 600 bytes kept above end before it.
  EXPECT_GT(at, 1024);
  // A field table of another field set.
  const std::vector<TableField> other = {{"Titolo", "TIT", kFullText, 0, 1}};
  // "Titolo" matches, yet the whole form is refused; one box with an unknown name, as in the next
  // test, only loses that box.
  EXPECT_STREQ(readForm({reinterpret_cast<const uint8_t*>(good.data()), good.size()}, other).error, "F003");
}

TEST_F(FormLayoutTest, BoxesNamingNoFieldAreLeftOut) {
  std::string file = bytes();
  const size_t first = static_cast<size_t>(unpackLong(file.data() + definition::kLayoutOffset)) + 62;
  // The new name is padded to the six bytes of the old one, so nothing after it moves.
  file.replace(first, 6, "Altro ");  // the caption of "Titolo"
  const FormRead r = read(file);
  ASSERT_EQ(r.error, nullptr);
  ASSERT_EQ(r.boxes.size(), 5u);
  // The value box of "Titolo" stays without its caption and moves up to index 0.
  EXPECT_EQ(r.boxes[0].type, kFullText);
}

TEST_F(FormLayoutTest, AutomaticNumberWithoutItsCode) {
  db_.autonumbers.clear();
  // None of the ten codes is "NUM": the form is still read, with an empty prefix and no digits.
  for (int i = 0; i < 10; ++i) db_.autonumbers.push_back({"Q" + std::to_string(i) + "Q", "PP", 3, 9});
  const FormRead r = read(bytes());
  ASSERT_EQ(r.error, nullptr);
  EXPECT_EQ(r.boxes[3].prefix, "");
  EXPECT_EQ(r.boxes[3].digits, 0);
}

TEST_F(FormLayoutTest, TooManyBoxes) {
  db_.fields.clear();
  for (uint16_t i = 1; i <= 257; ++i)
    db_.fields.push_back(test::field(i, "F" + std::to_string(i), "C", kAlphanumeric, 10));
  // 257 fields make 514 boxes, which is refused; one field less makes 512, which is read in full.
  EXPECT_STREQ(read(bytes()).error, "F003");
  db_.fields.pop_back();
  EXPECT_EQ(read(bytes()).boxes.size(), 512u);
}

TEST_F(FormLayoutTest, OnlyAutomaticCodes) {
  db_.fields = {test::field(1, "Codice", "COD", kAutomaticCode, 8)};
  const FormRead r = read(bytes());
  ASSERT_EQ(r.error, nullptr);
  // A form without boxes is a valid result, not an error.
  EXPECT_TRUE(r.boxes.empty());
}

TEST(ValueDisplay, ShownValues) {
  struct Case {
    int type;
    const char* stored;
    const char* shown;
  };
  // Padding zeros go, but zero itself differs by type: a decimal shows "0", or ",500" when it has
  // a fraction, and a currency shows nothing. A range whose upper end is 2147483647, the largest
  // signed 32-bit number, is shown open, as "12/".
  const Case cases[] = {
      {kDate, "05041998", "05/04/1998"},
      {kDateSecondForm, "00001998", "00/00/1998"},
      {kNumericRange, "0000000012|0000000340", "12/340"},
      {kNumericRange, "0000000012|2147483647", "12/"},
      {kDecimal, "0012|500", "12,500"},
      {kDecimal, "0000|500", ",500"},
      {kDecimal, "0000", "0"},
      {kCurrency, "0001234567", "1.234.567"},
      {kCurrency, "000123", "123"},
      {kCurrency, "0000", ""},
      {kLawReference, "x", "*"},
      {kStructure, "", ""},
      {kAlphanumeric, "testo", "testo"},
      {kAutomaticCode, "x", ""},
      {kNormativeLink, "x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(displayText(c.type, c.stored), c.shown) << c.type << " " << c.stored;
  EXPECT_EQ(displayOf(kMulti), Display::lines);
}

}  // namespace
}  // namespace tolmeris::entry
