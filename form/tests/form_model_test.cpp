// The form built from a definition's layout for each of the two forms: the
// boxes it gives, and what each form refuses of a layout that does not match
// the open database's field table.
#include "tolmeris/form/form_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database_builder.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"

namespace tolmeris::form {
namespace {

// The automatic code is there to prove that it gets no boxes; the other three fields give a
// caption and a value box each.
std::vector<definition::FieldEntry> sampleFields() {
  return {test::field(1, "Titolo", "TIT", kFullText, 0), test::field(2, "Codice", "COD", kAutomaticCode, 8),
          test::field(3, "Numero", "NUM", kAutonumber, 6), test::field(4, "Data", "DAT", kDate, 8)};
}

// Turns definition entries into the open database's field table. Each test can then alter the
// table or the definition alone to make them disagree.
std::vector<Field> tableOf(const std::vector<definition::FieldEntry>& entries) {
  std::vector<Field> out;
  for (const auto& f : entries) out.push_back({f.name, f.code, f.type, f.length, f.number, {}});
  return out;
}

definition::Definition sampleDefinition() {
  test::FixtureDatabase db;
  db.fields = sampleFields();
  // Box 3 must get AB, 4 and 7 from the entry whose code is NUM; the entry before it matches no
  // field and would expose a lookup that just took the first.
  db.autonumbers = {{"XXX", "ZZ", 2, 1}, {"NUM", "AB", 4, 7}};
  return test::fixtureDefinition(db);
}

// Goes through the written bytes, as a file would. They are gone when this returns, so the Layout
// must own whatever the tests read from it.
Layout read(const definition::Definition& d, const std::vector<Field>& table, Road road) {
  const std::string bytes = definition::writeDefinition(d);
  return readLayout({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, table, road);
}

TEST(FormModel, BoxesOfEachFieldButAutomaticCodes) {
  for (Road road : {Road::entry, Road::modification}) {
    const Layout r = read(sampleDefinition(), tableOf(sampleFields()), road);
    ASSERT_EQ(r.error, nullptr);
    EXPECT_EQ(r.databaseName, "Leggi");
    ASSERT_EQ(r.boxes.size(), 6u);
    // A caption carries no field length or number; a value box its field's.
    EXPECT_EQ(r.boxes[0], (Box{"Titolo", 10, 40, 100, 26, 501, kCaptionSlot, 0, 0, "", 0, 0}));
    EXPECT_EQ(r.boxes[3], (Box{"Numero", 115, 73, 150, 26, 103, kAutonumber, 6, 3, "AB", 4, 7}));
    EXPECT_EQ(r.boxes[5].type, kDate);
    // The rows of boxes start at 40, 73 and 106; the lowest box, 26 high, ends at 132.
    EXPECT_EQ(formBottom(r.boxes), 106 + 26);
  }
}

TEST(FormModel, AValueBoxTakesItsFieldsType) {
  // A layout whose kind disagrees with the field table: the table says what
  // the field holds.
  definition::Definition d = sampleDefinition();
  d.layout->items[1].kind = kAlphanumeric;
  for (Road road : {Road::entry, Road::modification})
    EXPECT_EQ(read(d, tableOf(sampleFields()), road).boxes[1].type, kFullText);
}

// What each form answers for a layout that does not match its table.
TEST(FormModel, RefusalsOfEachForm) {
  struct Case {
    const char* what;
    std::function<void(definition::Definition&, std::vector<Field>&)> change;
    const char* entryError;
    size_t entryBoxes;
    const char* modificationError;
    std::string modificationInsert;
    size_t modificationBoxes;
  };
  // Entry passes over boxes that find no field, but in these cases refuses when the number of
  // fields with boxes no longer agrees: renaming Titolo drops its two boxes and leaves 4, while
  // removing Data is F003. The modification ignores extra fields and refuses at a box without a
  // field, with A092 and the box's name in insert.
  const Case cases[] = {
      {"as defined", [](auto&, auto&) {}, nullptr, 6, nullptr, "", 6},
      {"a box naming no field", [](definition::Definition& d, auto&) { d.layout->items[2].name = "Altro"; }, nullptr, 5,
       "A092", "Altro", 0},
      {"a box naming an automatic code", [](definition::Definition& d, auto&) { d.layout->items[2].name = "Codice"; },
       nullptr, 5, "A092", "Codice", 0},
      {"a table with a field the layout lacks",
       [](auto&, std::vector<Field>& t) {
         t.push_back({"Nuovo", "NUO", kAlphanumeric, 10, 5, {}});
       },
       "F003", 0, nullptr, "", 6},
      {"a table without a field the layout has", [](auto&, std::vector<Field>& t) { t.pop_back(); }, "F003", 0, "A092",
       "Data", 0},
      {"a field renamed in the table", [](auto&, std::vector<Field>& t) { t[0].name = "Rubrica"; }, nullptr, 4, "A092",
       "Titolo", 0},
      {"a field of the table become an automatic code",
       [](auto&, std::vector<Field>& t) { t[3].type = kAutomaticCode; }, "F003", 0, "A092", "Data", 0},
      {"no layout", [](definition::Definition& d, auto&) { d.layout.reset(); }, "F003", 0, "F003", "", 0},
  };
  for (const Case& c : cases) {
    // Built anew for each case, since change alters both in place.
    definition::Definition d = sampleDefinition();
    std::vector<Field> table = tableOf(sampleFields());
    c.change(d, table);
    const Layout entry = read(d, table, Road::entry);
    if (c.entryError) {
      EXPECT_STREQ(entry.error, c.entryError) << c.what;
    } else {
      EXPECT_EQ(entry.error, nullptr) << c.what;
    }
    EXPECT_EQ(entry.boxes.size(), c.entryBoxes) << c.what;
    const Layout modification = read(d, table, Road::modification);
    if (c.modificationError) {
      EXPECT_STREQ(modification.error, c.modificationError) << c.what;
    } else {
      EXPECT_EQ(modification.error, nullptr) << c.what;
    }
    // The name is checked even where no error is expected: insert must then be empty.
    EXPECT_EQ(modification.insert, c.modificationInsert) << c.what;
    EXPECT_EQ(modification.boxes.size(), c.modificationBoxes) << c.what;
  }
}

TEST(FormModel, DamagedLayoutsAreRefusedByBoth) {
  const std::string good = definition::writeDefinition(sampleDefinition());
  std::string pastEnd = good;
  // Only the stored offset changes; the bytes keep their length, so the layout itself is intact
  // but out of reach.
  packLong(static_cast<int32_t>(good.size() + 10), pastEnd.data() + definition::kLayoutOffset);
  std::string negative = good;
  packLong(-8, negative.data() + definition::kLayoutOffset);
  // The first two have a wrong offset, the last two a good one with bytes cut off the end.
  for (const std::string& bytes : {pastEnd, negative, good.substr(0, good.size() - 5), good.substr(0, 600)}) {
    for (Road road : {Road::entry, Road::modification}) {
      // Called directly, as read() would write a sound definition again.
      const Layout r =
          readLayout({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, tableOf(sampleFields()), road);
      EXPECT_STREQ(r.error, "F003");
      EXPECT_TRUE(r.boxes.empty());
    }
  }
}

TEST(FormModel, MoreBoxesThanAFormHoldsAreEntrysRefusal) {
  std::vector<definition::FieldEntry> fields;
  // 257 fields make 514 boxes. The names are numbered because boxes find their fields by name; the
  // code may repeat.
  for (uint16_t i = 1; i <= 257; ++i) fields.push_back(test::field(i, "F" + std::to_string(i), "C", kAlphanumeric, 10));
  test::FixtureDatabase db;
  db.fields = fields;
  const definition::Definition d = test::fixtureDefinition(db);
  EXPECT_STREQ(read(d, tableOf(fields), Road::entry).error, "F003");
  EXPECT_EQ(read(d, tableOf(fields), Road::modification).boxes.size(), 514u);
}

}  // namespace
}  // namespace tolmeris::form
