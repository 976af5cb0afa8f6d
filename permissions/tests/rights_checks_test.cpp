// The rights questions on the session's copy of a profile's rights.
#include "rights_checks.h"

#include <gtest/gtest.h>

#include <vector>

#include "permissions_fixture.h"

namespace tolmeris::permissions {
namespace {

using test::database;

// A profile's entries as login leaves them, with their field blocks.
struct Rights {
  explicit Rights(const std::vector<DatabaseEntry>& dbs) {
    blocks.reserve(dbs.size());
    for (const DatabaseEntry& db : dbs) {
      entries.push_back(rightsEntryOf(db));
      blocks.emplace_back(fieldBlockSize(db), 0xAA);
      writeFieldBlock(db, blocks.back());
      entries.back().fieldEntries = db.fields.empty() ? nullptr : blocks.back().data();
    }
  }
  int field(std::string_view profile, std::string_view current, std::string_view name) const {
    if (isAdministrator(profile)) return 1;
    const DirittiDatabase* e = findRights(entries, current);
    if (!e) return 0;
    const auto& block = blocks[size_t(e - entries.data())];
    return fieldNotHidden(block, e->fieldCount, name);
  }
  std::vector<DirittiDatabase> entries;
  std::vector<std::vector<uint8_t>> blocks;
};

TEST(RightsChecks, EntriesKeepTheRightOfEachCode) {
  // Data entry only: the copy in memory stores data entry before indexing, the file the other way round.
  const DirittiDatabase e = rightsEntryOf(database("Leggi", "000100"));
  EXPECT_EQ(e.dataEntry, 1);
  EXPECT_EQ(e.indexing, 0);
  EXPECT_EQ(std::string(e.databaseName), "Leggi");
  const DirittiDatabase full = rightsEntryOf(database(std::string(20, 'L'), "111111"));
  EXPECT_EQ(std::string(full.databaseName), std::string(20, 'L'));
  for (int code = 1; code <= 6; ++code) {
    DirittiDatabase only = rightsEntryOf(database("x", std::string(size_t(code - 1), '0') + "1"));
    for (int other = 1; other <= 7; ++other) {
      const uint8_t* right = rightOfOperation(only, other);
      EXPECT_EQ(right && *right, other == code) << code << " " << other;
    }
  }
}

TEST(RightsChecks, AuthorizationTable) {
  const Rights mario({database("Leggi", "100000"), database("Sentenze", "100000")});
  const Rights anna({database("Leggi", "111111"), database("Sentenze", "000100")});
  const Rights none({});
  struct Case {
    const char* profile;
    const Rights* rights;
    const char* database;
    const char* expected;  // codes 0 to 8
  };
  const std::vector<Case> cases = {
      {"Mario", &mario, "Leggi", "010000000"},
      {"Mario", &mario, "Sentenze", "010000000"},
      {"Mario", &mario, "Codici", "000000000"},
      {"Mario", &mario, "leggi", "000000000"},  // names compare exactly
      {"Mario", &mario, "", "000000000"},
      {"Anna", &anna, "Leggi", "011111100"},
      {"Anna", &anna, "Sentenze", "000010000"},  // data entry (4) without indexing (3)
      {"Ospite", &none, "Leggi", "000000000"},
      {"", &none, "Leggi", "000000000"},  // nobody signed in
      {"Administrator", &none, "Non catalogato", "111111111"},
      {"Administrator", &mario, "Leggi", "111111111"},
      {"administrator", &none, "Leggi", "000000000"},  // not the built-in profile
  };
  for (const Case& c : cases) {
    for (int code = 0; code <= 8; ++code) {
      EXPECT_EQ(authorization(c.profile, c.rights->entries, c.database, code), c.expected[code] - '0')
          << c.profile << " on " << c.database << " code " << code;
    }
  }
  EXPECT_EQ(databaseVisible("Mario", mario.entries, "Sentenze"), 1);
  EXPECT_EQ(databaseVisible("Mario", mario.entries, "Codici"), 0);
  EXPECT_EQ(databaseVisible("Ospite", none.entries, "Leggi"), 0);
  EXPECT_EQ(databaseVisible("Administrator", none.entries, "Codici"), 1);
}

TEST(RightsChecks, FieldVisibility) {
  const Rights mario({database("Leggi", "100000", {{"Titolo", 1}, {"Note", 2}, {std::string(30, 'F'), 2}}),
                      database("Sentenze", "100000")});
  struct Case {
    const char* profile;
    const char* database;
    std::string field;
    int shown;
  };
  const std::vector<Case> cases = {
      {"Mario", "Leggi", "Titolo", 1},              // view only is shown
      {"Mario", "Leggi", "Note", 0},                // hidden
      {"Mario", "Leggi", "Data", 1},                // no entry: active
      {"Mario", "Leggi", "note", 1},                // exact names
      {"Mario", "Leggi", std::string(30, 'F'), 0},  // a 30-character name without NUL
      {"Mario", "Leggi", std::string(29, 'F'), 1},
      {"Mario", "Sentenze", "Note", 1},  // no field entries: all active
      {"Mario", "Codici", "Titolo", 0},  // outside the list: all hidden
      {"Administrator", "Leggi", "Note", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mario.field(c.profile, c.database, c.field), c.shown) << c.profile << " " << c.database << " " << c.field;
  }
  // The count never leads the check past the block.
  std::vector<uint8_t> block(31 + 1, 0);
  EXPECT_EQ(fieldNotHidden(block, 1000, "x"), 1);
}

}  // namespace
}  // namespace tolmeris::permissions
