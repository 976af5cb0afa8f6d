// The options file's records and the menu-state tables, as data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "menu_states.h"
#include "options_file.h"
#include "record_browsing.h"
#include "test_support.h"
#include "tolmeris/file_system.h"

namespace tolmeris::frame {
namespace {

// Lays out an options file by hand: the fixed header, then the encoded records back to back in the
// order given. The tests use it both as input and as expected output, so the round trip checks are
// only as strict as encodeOptionRecord; the fixed sizes and offsets asserted below pin the layout
// separately. An empty list gives the header alone.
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
  // 65535 is the largest value that fits in 16 bits, so a reserved word that was narrowed or
  // dropped on the way through would show up here.
  OptionRecord a{"Leggi regionali", "Titolo", {1, 2, 3, 65535, 5}, 1, 7};
  OptionRecord b{"ABCDEFGHIJKLMNOPQRST", "", {}, 0, 0};  // 20 characters: no terminator
  const auto bytes = fileOf({a, b});
  ASSERT_EQ(bytes.size(), 512u + 2 * 63u);
  // Building the string from a bare pointer reads up to the first NUL, so this check also needs
  // the header to hold a NUL right after its title.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Tolmeris opzioni");
  const auto back = decodeOptions(bytes);
  // ASSERT rather than EXPECT, because the lines below index both records and must not run on a
  // shorter vector.
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].database, a.database);
  EXPECT_EQ(back[0].listField, "Titolo");
  EXPECT_EQ(back[0].reserved, a.reserved);
  EXPECT_EQ(back[0].caseFlag, 1);
  EXPECT_EQ(back[0].distance, 7);
  EXPECT_EQ(back[1].database, "ABCDEFGHIJKLMNOPQRST");
  // The lookup has to match a name that fills its whole field. The record is the second one, so it
  // starts at 512 + 63 = 575.
  EXPECT_EQ(optionRecordOffset(bytes, "ABCDEFGHIJKLMNOPQRST"), 512u + 63u);
  EXPECT_EQ(optionRecordOffset(bytes, "Leggi regionali"), 512u);
  // A name that is not in the file gets the offset just past the last complete record, 512 + 126 =
  // 638, which is where a new record goes.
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
  // The file is now 512 + 63 + 20 = 595 bytes. The 83 bytes after the header hold one complete
  // record, and the remaining 20 do not count as a second.
  fragment.resize(bytes.size() + 20, 'x');  // an interrupted earlier write
  // Every byte is 'Z', the header's too, yet one record is still expected: decoding goes by size
  // and does not reject a file whose header text is wrong.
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
    // No case holds a record named "Altro", so this always checks the append position and never a
    // match.
    EXPECT_EQ(optionRecordOffset(c.file, "Altro"), c.newRecordAt);
  }
  const auto garbage = decodeOptions(noTerminators);
  // With no NUL to end them, the texts run to the full width of their fields, 20 and 30 bytes, and
  // must stop there instead of running into the next field.
  EXPECT_EQ(garbage[0].database.size(), 20u);
  EXPECT_EQ(garbage[0].listField.size(), 30u);
}

TEST(OptionsFile, TrailingBlanksOfTheStoredNameAreDropped) {
  OptionRecord a{"Atti    ", "", {}, 0, 0};
  const auto back = decodeOptions(fileOf({a}));
  EXPECT_EQ(back[0].database, "Atti");
  // The lookup has to drop the blanks as decoding does. If it compared the padded name, "Atti"
  // would not be found and a save would append a second record for the same database.
  EXPECT_EQ(optionRecordOffset(fileOf({a}), "Atti"), 512u);
}

// Replays the changes in order and keeps the last value set for the item, since a later row
// overrides an earlier one. An item that no row touches also gives false, so a false result alone
// does not prove that it was switched off; mentioned() tells the two apart. Submenus are
// identified together with their parent, which stays 0 for the other targets.
bool finalState(const std::vector<StateChange>& changes, StateTarget target, int id, int parent = 0) {
  bool on = false;
  for (const StateChange& c : changes) {
    if (c.target == target && c.id == id && c.parent == parent) on = c.on;
  }
  return on;
}

// Tells whether any row touches the item, whatever value it sets. The parent is ignored.
bool mentioned(const std::vector<StateChange>& changes, StateTarget target, int id) {
  return std::any_of(changes.begin(), changes.end(),
                     [&](const StateChange& c) { return c.target == target && c.id == id; });
}

// Goes through the iterators, so NUL bytes inside the data are kept and whole files can be
// compared as strings.
std::string textOf(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

std::string textOf(const OptionRecord& record) {
  const auto encoded = encodeOptionRecord(record);
  return {encoded.begin(), encoded.end()};
}

// A save leaves the bytes that overwriting the header and the record in
// place left: a short file's head is taken by the header, a fragment after
// the last record by the new record, and everything else stays.
TEST(OptionsFile, ASaveKeepsEveryByteItDoesNotWrite) {
  const OptionRecord a{"Atti", "Testo", {1, 2, 3, 4, 5}, 0, 3};
  const OptionRecord b{"Bandi", "", {}, 1, 9};
  const OptionRecord a2{"Atti", "Titolo", {1, 2, 3, 4, 5}, 1, 12};
  const std::string header = textOf(fileOf({}));
  const std::string fragment(20, 'x');
  struct Case {
    const char* what;
    std::string file;
    OptionRecord saved;
    std::string expected;
  };
  // In the cut record case, 62 bytes are one short of a record, so they count as a fragment and
  // the 63 bytes of the new record cover them completely. In the last case the saved name matches
  // the first record, so the write lands at 512 and both the second record and the trailing
  // fragment stay as they were.
  const Case cases[] = {
      {"no file", "", a, header + textOf(a)},
      {"shorter than the header", std::string(100, '\x7f'), a, header + textOf(a)},
      {"a damaged header", std::string(512, 'H') + textOf(b), a, header + textOf(b) + textOf(a)},
      {"a record cut short", header + textOf(a).substr(0, 62), b, header + textOf(b)},
      {"a fragment after the records", header + textOf(a) + fragment, b, header + textOf(a) + textOf(b)},
      {"its own record, a fragment behind", header + textOf(a) + textOf(b) + fragment, a2,
       header + textOf(a2) + textOf(b) + fragment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> file(c.file.begin(), c.file.end());
    EXPECT_EQ(withOptionRecord(file, c.saved), c.expected);
  }
}

// The file is replaced whole: wherever the save stops, by a failure or a
// crash that may take back what was not flushed, the file is the old one
// or the new one; a move that cannot be made leaves the old one.
TEST(OptionsFile, TheFileIsTheOldOneOrTheNewOneWhereverTheSaveStops) {
  FileSystem& fs = test::platformFileSystem();
  test::TempDir dir;
  const std::string path = dir.file("option.dat");
  const OptionRecord saved{"Atti", "Titolo", {}, 1, 12};
  const std::string before = textOf(fileOf({{"Atti", "Testo", {}, 0, 3}, {"Bandi", "", {}, 1, 9}}));
  test::writeFile(path, before);
  uint64_t operations = 0;
  {
    // This run injects no fault and only counts the file operations of a complete save. The count
    // is the upper bound of the loop below, so each step of the save gets its turn to fail.
    FaultInjectingFileSystem counting(fs);
    ASSERT_EQ(saveOptionRecord(counting, path, saved), OptionsSave::saved);
    operations = counting.operations();
  }
  const std::string after = test::readFile(path);
  EXPECT_EQ(after, withOptionRecord(std::vector<uint8_t>(before.begin(), before.end()), saved));
  // Guards against a loop that tests next to nothing: if the save bypassed the counting file
  // system, the count would be too low and the checks below would pass without meaning.
  ASSERT_GT(operations, 2u);
  for (uint64_t k = 1; k <= operations; ++k) {
    // 0 makes the operation fail, 1 crashes at it, and 2 crashes and also loses the power, which
    // can take back writes that were not flushed.
    for (int fault = 0; fault < 3; ++fault) {
      SCOPED_TRACE(::testing::Message() << "operation " << k << (fault == 0 ? " fails" : " crashes")
                                        << (fault == 2 ? " with the power" : ""));
      // An earlier pass may have left the new contents in place, so each pass starts again from
      // the old ones.
      test::writeFile(path, before);
      {
        FaultInjectingFileSystem faulty(fs);
        if (fault == 0) faulty.failAt(k);
        if (fault > 0) faulty.crashAt(k);
        faulty.losePowerOnCrash(fault == 2);
        // A fault at any step has to be reported as failed, even one that comes after the new file
        // is already in place. The result therefore does not say which version is on disk, and the
        // check below accepts both.
        EXPECT_EQ(saveOptionRecord(faulty, path, saved), OptionsSave::failed);
      }
      const std::string now = test::readFile(path);
      EXPECT_TRUE(now == before || now == after);
    }
  }
  test::writeFile(path, before);
  FaultInjectingFileSystem refusing(fs);
  refusing.refuseMovesTo(path);
  // Here the move itself is refused, so the new contents can never reach the path and only the old
  // file is accepted.
  EXPECT_EQ(saveOptionRecord(refusing, path, saved), OptionsSave::failed);
  EXPECT_EQ(test::readFile(path), before);

  // A missing file is made with the header and the one record.
  const std::string fresh = dir.file("new.dat");
  ASSERT_EQ(saveOptionRecord(fs, fresh, saved), OptionsSave::saved);
  EXPECT_EQ(test::readFile(fresh), textOf(fileOf({saved})));
  // The temporary file must be gone after a successful save, not merely unused.
  EXPECT_FALSE(fs.exists(fresh + ".tmp"));
}

TEST(MenuStates, RightsPassLaterRowsWin) {
  struct Case {
    Rights rights;
    int id;
    StateTarget target;
    bool on;
  };
  // Value initialisation clears every right, so the sets below start from nothing and name just
  // what they grant.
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
  // Item 219 is off with right 1 alone but on with right 6 alone, so right 1 plays no part in it.
  // Taking right 5 away from a full set is enough to turn off 246, 222 and 250.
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
  // Submenu checks pass the parent menu as well, because finalState matches on it and the default
  // of 0 would find no row.
  EXPECT_TRUE(finalState(rightsPass(true, all, false), StateTarget::SubMenu, kDefineSubMenu, kSuperUserMenu));
  EXPECT_FALSE(finalState(rightsPass(true, noLinks, false), StateTarget::SubMenu, kLinksSubMenu, kToolsMenu));
  // These two need mentioned(): the rows must leave the items alone, and finalState would give the
  // same false for an item that was turned off. In the second check the first argument is false,
  // and item 201 stays untouched even with every right granted.
  EXPECT_FALSE(mentioned(rightsPass(true, all, false), StateTarget::MenuItem, 269));
  EXPECT_FALSE(mentioned(rightsPass(false, all, false), StateTarget::MenuItem, 201));
}

TEST(MenuStates, ClosingTheDatabaseLeavesTheAdministrationItems) {
  const auto changes = noDatabaseState();
  // Untouched is the point here: these items keep whatever state they had before the database was
  // closed.
  for (int id : {258, 259, 260, 261, 262, 270, 271, 278, 200, 210}) {
    EXPECT_FALSE(mentioned(changes, StateTarget::MenuItem, id)) << id;
  }
  EXPECT_FALSE(finalState(changes, StateTarget::MenuItem, 201));
  EXPECT_FALSE(finalState(changes, StateTarget::Toolbar, 254));
}

TEST(MenuStates, RecordWindowFollowsRightsAndTheLinkState) {
  Rights all{};
  all.fill(true);
  Rights searchOnly{};
  searchOnly[1] = true;
  // Fixes the other arguments so that each check varies just the rights and the link value. -1
  // turns both 251 and 252 off, -2 leaves 252 on alone, and 120 turns 251 on.
  const auto state = [](const Rights& r, int64_t link) { return recordWindowState(true, r, false, link, true); };
  EXPECT_FALSE(finalState(state(all, -1), StateTarget::MenuItem, 251));
  EXPECT_FALSE(finalState(state(all, -1), StateTarget::MenuItem, 252));
  EXPECT_FALSE(finalState(state(all, -2), StateTarget::MenuItem, 251));
  EXPECT_TRUE(finalState(state(all, -2), StateTarget::MenuItem, 252));
  EXPECT_TRUE(finalState(state(all, 120), StateTarget::MenuItem, 251));
  EXPECT_TRUE(finalState(state(all, 0), StateTarget::RecordToolbar, 307));
  EXPECT_FALSE(finalState(state(searchOnly, 0), StateTarget::RecordToolbar, 308));
  EXPECT_FALSE(finalState(state(searchOnly, 0), StateTarget::MenuItem, 219));  // go to needs utilities
  EXPECT_FALSE(finalState(state(all, 0), StateTarget::Toolbar, 211));  // cut is for text windows
  EXPECT_TRUE(finalState(state(all, 0), StateTarget::Toolbar, 214));
  // Same call apart from the third argument, so the check mark on 223 follows that flag and not
  // the rights.
  EXPECT_TRUE(finalState(recordWindowState(true, all, true, 0, true), StateTarget::Check, 223));
  EXPECT_FALSE(finalState(recordWindowState(true, all, false, 0, true), StateTarget::Check, 223));
}

TEST(MenuStates, FinalChangesSetEachItemOnceToItsLastValue) {
  Rights all{};
  all.fill(true);
  Rights searchOnly{};
  searchOnly[1] = true;
  const std::vector<StateChange> states[] = {
      rightsPass(true, all, true),
      rightsPass(true, Rights{}, false),
      noDatabaseState(),
      recordWindowState(true, all, false, -1, true),
      recordWindowState(true, searchOnly, true, -2, true),
      textWindowState(),
      sessionWithoutResultState(true, all, false),
      noActiveChildState(),
  };
  // The first inner loop proves that no item is lost or listed twice, the second that each one
  // kept carries the value a full replay would end with. An item is the combination of target, id
  // and parent, so the same id under another target counts separately.
  for (const auto& changes : states) {
    const auto last = finalChanges(changes);
    for (const StateChange& c : changes) {
      const auto count = std::count_if(last.begin(), last.end(), [&](const StateChange& l) {
        return l.target == c.target && l.id == c.id && l.parent == c.parent;
      });
      EXPECT_EQ(count, 1) << c.id;
    }
    for (const StateChange& l : last) EXPECT_EQ(l.on, finalState(changes, l.target, l.id, l.parent)) << l.id;
  }
  // The record window's rows turn off some items the rights pass turned on.
  const auto record = recordWindowState(true, all, false, 0, true);
  // The reduced list must be shorter, which proves that this state really sets some items more
  // than once and that the loop above had duplicates to merge.
  EXPECT_LT(finalChanges(record).size(), record.size());
}

TEST(MenuStates, TextFolderAndEmptySessionStates) {
  Rights all{};
  all.fill(true);
  const auto text = textWindowState();
  EXPECT_TRUE(finalState(text, StateTarget::Toolbar, 211));
  EXPECT_TRUE(finalState(text, StateTarget::MenuItem, 237));
  EXPECT_FALSE(finalState(text, StateTarget::MenuItem, 244));
  const auto folder = sessionWithoutResultState(true, all, false);
  EXPECT_TRUE(finalState(folder, StateTarget::Toolbar, 204));
  EXPECT_FALSE(finalState(folder, StateTarget::MenuItem, 244));  // the later rows win over the rights pass
  // The rights pass turned this item on and no later row takes it back, unlike 244 just above.
  EXPECT_TRUE(finalState(folder, StateTarget::MenuItem, 270));
  const auto none = noActiveChildState();
  EXPECT_FALSE(finalState(none, StateTarget::Toolbar, 208));
  EXPECT_FALSE(mentioned(none, StateTarget::MenuItem, 244));
}

TEST(CommandLine, FieldsModesAndMissingParts) {
  struct Case {
    const char* line;
    CommandLineMode mode;
    const char* database;
    const char* argument;
  };
  // The first two commas split the line and the rest is the argument, so the comma in 'a,b'
  // survives. The mode ignores case, quotes around the whole line are removed, and blanks around
  // the database name are dropped. A 26 letter name is cut to 20, the width of the name field in
  // an option record, so it can still match a stored one. An unknown mode does not stop the other
  // fields from being read, and missing parts come back empty.
  const Case cases[] = {
      {"Ricerca, DB, TITOLO='a,b'", CommandLineMode::Search, "DB", "TITOLO='a,b'"},
      {"RICERCA,DB,x", CommandLineMode::Search, "DB", "x"},
      {"\"ricerca,Leggi regionali,TI='legge'\"", CommandLineMode::Search, "Leggi regionali", "TI='legge'"},
      {"aggiornamento,DB,c:\\dati.txt", CommandLineMode::Update, "DB", "c:\\dati.txt"},
      {"visualizzazione,DB,TI='x'", CommandLineMode::View, "DB", "TI='x'"},
      {"foo,DB,x", CommandLineMode::Unknown, "DB", "x"},
      {"ricerca", CommandLineMode::Search, "", ""},
      {"ricerca,DB", CommandLineMode::Search, "DB", ""},
      {"ricerca,DB ,x", CommandLineMode::Search, "DB", "x"},
      {"ricerca,ABCDEFGHIJKLMNOPQRSTUVWXYZ,x", CommandLineMode::Search, "ABCDEFGHIJKLMNOPQRST", "x"},
      {"", CommandLineMode::Unknown, "", ""},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = parseCommandLine(c.line);
    EXPECT_EQ(parsed.mode, c.mode) << c.line;
    EXPECT_EQ(parsed.database, c.database) << c.line;
    EXPECT_EQ(parsed.argument, c.argument) << c.line;
  }
}

TEST(RecordBrowsing, FlatTextJoinsRowsAndStopsAtTheLimit) {
  // The number decides the separator: equal neighbours are joined by a blank, as in "Legge
  // quadro", and a change starts a new line.
  const FlatNode nodes[] = {{"Titolo", 1}, {"Legge", 2}, {"quadro", 2}, {"Testo", 3}};
  const FlatText whole = flattenRecord(nodes, kDialogTextLimit);
  EXPECT_EQ(whole.text, "Titolo\r\nLegge quadro\r\nTesto");
  EXPECT_FALSE(whole.cut);
  // The line break counts towards the limit: 6 characters of "Titolo", 2 for the break and 2 of
  // "Legge" make 10.
  const FlatText cut = flattenRecord(nodes, 10);
  EXPECT_EQ(cut.text, "Titolo\r\nLe");
  EXPECT_TRUE(cut.cut);
  // Text that fills the limit exactly is not cut; the flag means that something was left out.
  const FlatText exact = flattenRecord(std::span(nodes, 1), 6);
  EXPECT_EQ(exact.text, "Titolo");
  EXPECT_FALSE(exact.cut);
  const std::string big(25000, 'x');
  const FlatNode one[] = {{big, 1}};
  EXPECT_EQ(flattenRecord(one, kDialogTextLimit).text.size(), kDialogTextLimit);
  EXPECT_TRUE(flattenRecord(one, kDialogTextLimit).cut);
}

TEST(FrameRules, ComboWidthAndLanguageNames) {
  // The first argument stays the same while the last one shrinks: 184 when there is plenty of
  // space, 175 when the last two arguments differ by 190, and 0 instead of a negative width when
  // they differ by 5.
  EXPECT_EQ(databaseComboWidth(23, 500, 1200), 184);
  EXPECT_EQ(databaseComboWidth(23, 500, 690), 175);
  EXPECT_EQ(databaseComboWidth(23, 500, 505), 0);
  EXPECT_EQ(languageCodeForName("Italiano"), 100);
  EXPECT_EQ(languageCodeForName("Inglese"), 101);
  EXPECT_EQ(languageCodeForName("Greco"), 102);
  // 0 is the answer for a name that is not known. The match is exact, so "italiano" in lower case
  // gets it too.
  EXPECT_EQ(languageCodeForName("Francese"), 0);
  EXPECT_EQ(languageCodeForName("italiano"), 0);
}

}  // namespace
}  // namespace tolmeris::frame
