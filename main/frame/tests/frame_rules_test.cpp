// The options file's records and the menu-state tables, as data.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "menu_states.h"
#include "options_file.h"

namespace tolmeris::frame {
namespace {

std::vector<uint8_t> fileOf(const std::vector<OptionRecord>& records) {
  const auto header = optionsHeader();
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (const OptionRecord& r : records) {
    const auto encoded = encodeOptionRecord(r);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
  return bytes;
}

TEST(OptionsFile, RoundTripKeepsEveryFieldAndTheReservedWords) {
  OptionRecord a{"Leggi regionali", "Titolo", {1, 2, 3, 65535, 5}, 1, 7};
  OptionRecord b{"ABCDEFGHIJKLMNOPQRST", "", {}, 0, 0};  // 20 characters: no terminator
  const auto bytes = fileOf({a, b});
  ASSERT_EQ(bytes.size(), 512u + 2 * 63u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Tolmeris opzioni");
  const auto back = decodeOptions(bytes);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].database, a.database);
  EXPECT_EQ(back[0].listField, "Titolo");
  EXPECT_EQ(back[0].reserved, a.reserved);
  EXPECT_EQ(back[0].caseFlag, 1);
  EXPECT_EQ(back[0].distance, 7);
  EXPECT_EQ(back[1].database, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(optionRecordOffset(bytes, "ABCDEFGHIJKLMNOPQRST"), 512u + 63u);
  EXPECT_EQ(optionRecordOffset(bytes, "Leggi regionali"), 512u);
  EXPECT_EQ(optionRecordOffset(bytes, "Nuova"), 512u + 2 * 63u);
}

TEST(OptionsFile, DamagedAndShortFilesGiveOnlyTheirCompleteRecords) {
  OptionRecord a{"Atti", "Testo", {}, 0, 3};
  auto bytes = fileOf({a});
  struct Case {
    std::vector<uint8_t> file;
    size_t records;
    uint64_t newRecordAt;
  };
  std::vector<uint8_t> fragment = bytes;
  fragment.resize(bytes.size() + 20, 'x');  // an interrupted earlier write
  std::vector<uint8_t> noTerminators(512 + 63, 'Z');
  const Case cases[] = {
      {{}, 0, 512},                                                        // empty file
      {std::vector<uint8_t>(100, 0), 0, 512},                              // shorter than the header
      {std::vector<uint8_t>(bytes.begin(), bytes.begin() + 512), 0, 512},  // header only
      {std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), 0, 512},      // truncated record
      {fragment, 1, 512 + 63},                                             // the fragment is overwritten
      {noTerminators, 1, 512 + 63},                                        // texts without their NUL stay in bounds
  };
  for (const Case& c : cases) {
    const auto records = decodeOptions(c.file);
    EXPECT_EQ(records.size(), c.records);
    EXPECT_EQ(optionRecordOffset(c.file, "Altro"), c.newRecordAt);
  }
  const auto garbage = decodeOptions(noTerminators);
  EXPECT_EQ(garbage[0].database.size(), 20u);
  EXPECT_EQ(garbage[0].listField.size(), 30u);
}

TEST(OptionsFile, TrailingBlanksOfTheStoredNameAreDropped) {
  OptionRecord a{"Atti    ", "", {}, 0, 0};
  const auto back = decodeOptions(fileOf({a}));
  EXPECT_EQ(back[0].database, "Atti");
  EXPECT_EQ(optionRecordOffset(fileOf({a}), "Atti"), 512u);
}

bool finalState(const std::vector<StateChange>& changes, StateTarget target, int id, int parent = 0) {
  bool on = false;
  for (const StateChange& c : changes) {
    if (c.target == target && c.id == id && c.parent == parent) on = c.on;
  }
  return on;
}

bool mentioned(const std::vector<StateChange>& changes, StateTarget target, int id) {
  return std::any_of(changes.begin(), changes.end(),
                     [&](const StateChange& c) { return c.target == target && c.id == id; });
}

TEST(MenuStates, RightsPassLaterRowsWin) {
  struct Case {
    Rights rights;
    int id;
    StateTarget target;
    bool on;
  };
  Rights none{};
  Rights all{};
  all.fill(true);
  Rights searchOnly{};
  searchOnly[1] = true;
  Rights searchAndUtilities = searchOnly;
  searchAndUtilities[6] = true;
  Rights utilitiesOnly{};
  utilitiesOnly[6] = true;
  Rights noLinks = all;
  noLinks[5] = false;
  const Case cases[] = {
      {searchOnly, 219, StateTarget::MenuItem, false},  // go to needs utilities
      {searchAndUtilities, 219, StateTarget::MenuItem, true},
      {utilitiesOnly, 219, StateTarget::MenuItem, true},
      {noLinks, 246, StateTarget::Toolbar, false},
      {noLinks, 222, StateTarget::Toolbar, false},
      {noLinks, 250, StateTarget::MenuItem, false},
      {all, 244, StateTarget::MenuItem, true},
      {none, 244, StateTarget::MenuItem, false},
      {all, 270, StateTarget::MenuItem, true},
      {none, 258, StateTarget::MenuItem, false},
      {all, 226, StateTarget::Toolbar, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(finalState(rightsPass(true, c.rights, false), c.target, c.id), c.on) << c.id;
  }
  EXPECT_TRUE(finalState(rightsPass(true, all, false), StateTarget::SubMenu, kDefineSubMenu, kSuperUserMenu));
  EXPECT_FALSE(finalState(rightsPass(true, noLinks, false), StateTarget::SubMenu, kLinksSubMenu, kToolsMenu));
  EXPECT_FALSE(mentioned(rightsPass(true, all, false), StateTarget::MenuItem, 269));
  EXPECT_FALSE(mentioned(rightsPass(false, all, false), StateTarget::MenuItem, 201));
}

TEST(MenuStates, ClosingTheDatabaseLeavesTheAdministrationItems) {
  const auto changes = noDatabaseState();
  for (int id : {258, 259, 260, 261, 262, 270, 271, 278, 200, 210}) {
    EXPECT_FALSE(mentioned(changes, StateTarget::MenuItem, id)) << id;
  }
  EXPECT_FALSE(finalState(changes, StateTarget::MenuItem, 201));
  EXPECT_FALSE(finalState(changes, StateTarget::Toolbar, 254));
}

TEST(FrameRules, ComboWidthAndLanguageNames) {
  EXPECT_EQ(databaseComboWidth(23, 500, 1200), 184);
  EXPECT_EQ(databaseComboWidth(23, 500, 690), 175);
  EXPECT_EQ(databaseComboWidth(23, 500, 505), 0);
  EXPECT_EQ(languageCodeForName("Italiano"), 100);
  EXPECT_EQ(languageCodeForName("Inglese"), 101);
  EXPECT_EQ(languageCodeForName("Greco"), 102);
  EXPECT_EQ(languageCodeForName("Francese"), 0);
  EXPECT_EQ(languageCodeForName("italiano"), 0);
}

}  // namespace
}  // namespace tolmeris::frame
