/*
 * Runs database creation, the change of indexing options and redefinition on the files of an
 * Installation, and compares bytes, folder listings and message codes with the expected ones. A
 * description text goes through the parser to createDatabase, which takes a code in the catalogue
 * and fills that code's folder; redefineDatabase replaces the definition in such a folder under a
 * lock. A RecordingSink keeps the messages in order. Two of the tests first count the file
 * operations of an undisturbed run, then repeat the run with a failure at each operation in turn,
 * to show that no stop leaves a half-made database in the catalogue or a changed one behind.
 */
#include "database_creation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "database_builder.h"
#include "definition_test_support.h"
#include "tolmeris/field_types.h"

namespace tolmeris::definer {
namespace {

using test::bytesOf;
using test::expectedDefinition;
using test::Installation;
using test::kDescription;
using tolmeris::test::readFile;
using tolmeris::test::writeFile;

// A text that does not parse fails the test but is still returned, so the caller goes on. The rows
// of the refusal table below rely on this: each must parse, so that its refusal comes from
// createDatabase and not from the grammar.
ParsedDescription parsed(const std::string& text) {
  auto p = parseDescription(text);
  EXPECT_TRUE(p.ok()) << text;
  return p;
}

TEST(CreateDatabase, TheFilesOfADescriptionAreTheExpectedBytes) {
  Installation inst;
  // Code 2 is taken and code 1 is free, so the new database gets 1 and its record must come before
  // the existing one in the rewritten catalogue.
  writeFile(inst.workspace.folders.catalogueFile(), *catalogue::writeCatalogue({{2, "Altra banca", 1}}));
  RecordingSink sink;
  const CreationResult result =
      createDatabase(parsed(kDescription).description, inst.workspace, test::fixedContext(), sink);
  // A fatal check, since everything after it reads files that exist only after a successful
  // creation; the codes are printed to show the reason for a refusal.
  ASSERT_TRUE(result.ok()) << ::testing::PrintToString(sink.codes());
  EXPECT_EQ(result.code, 1);
  // Success is not silent: a creation that goes well still reports A041, so an empty sink cannot
  // be used as the sign of success.
  EXPECT_EQ(sink.codes(), std::vector<std::string>{"A041"});

  const definition::Definition expected = expectedDefinition(test::fixedWidth);
  const std::string fdef = readFile(inst.dbFile(1, "fdef.def"));
  EXPECT_EQ(fdef, definition::writeDefinition(expected));
  EXPECT_EQ(readFile(inst.dbFile(1, "flayout.def")), defaultLayoutFile(expected.fields));
  // The link file is a four-byte count, low byte first, and one 50-byte record per link: 30 bytes
  // of field name from offset 4, 20 bytes of target from 34. Each replace puts in as many
  // characters as it takes out (9 and 11), so the string stays at 54 bytes and the rest stays
  // zero.
  std::string links(4 + 50, '\0');
  links[0] = 1;
  links.replace(4, 9, "Collegati");
  links.replace(34, 11, "Altra banca");
  EXPECT_EQ(readFile(inst.dbFile(1, "dblink.inf")), links);
  EXPECT_EQ(readFile(inst.workspace.folders.catalogueFile()),
            *catalogue::writeCatalogue({{1, "Leggi regionali", 0}, {2, "Altra banca", 1}}));
  EXPECT_EQ(inst.listing(inst.workspace.folders.databaseFolder(1)),
            (std::vector<std::string>{"dblink.inf", "fdef.def", "flayout.def"}));
  // The local folder is where the work copy is made; nothing of it may remain after the files have
  // reached the database folder.
  EXPECT_TRUE(inst.listing(inst.workspace.folders.localFolder(1)).empty());

  // The definition reader gives the list back with its link target.
  RecordingSink readSink;
  auto back = readDefinitionFile(inst.workspace.fs, inst.dbFile(1, "fdef.def"), inst.dbFile(1, "dblink.inf"), readSink);
  ASSERT_TRUE(back.list);
  // Nodes count from 0: index 7 is the eighth field, whose target comes from dblink.inf and not
  // from fdef.def, and index 8 is the ninth and last, a structure.
  EXPECT_EQ(back.list->fieldCount(), 9u);
  EXPECT_EQ(back.list->nodes[7].linkedDatabase, "Altra banca");
  EXPECT_EQ((*back.list->nodes[8].structure)[2].length, 10);
}

TEST(CreateDatabase, BadDescriptionsGiveTheDialogsMessageAndWriteNothing) {
  std::string many = "database Nuova\n";
  for (int i = 0; i < 257; ++i)
    many += "field " + std::to_string(100 + i) + " \"F" + std::to_string(i) + "\" 04 5 indexed\n";
  // An empty list of codes means that nothing reaches the sink: the refusal shows in the result
  // alone. The language has a default so that only the row that depends on it needs to name one.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> codes;
    int problemLine;  // 0: no line refused
    int language = 100;
  };
  const Case cases[] = {
      {"unknown type", "database Nuova\nfield A1 \"A\" 09 5 indexed\n", {}, 2},
      {"unindexed type code", "database Nuova\nfield A1 \"A\" 03 5\n", {}, 2},
      {"law reference in English", "database Nuova\nfield A1 \"A\" 13 25 indexed\n", {}, 2, 101},
      {"bad length", "database Nuova\nfield A1 \"A\" 04 300 indexed\n", {"A088"}, 2},
      {"no length", "database Nuova\nfield A1 \"A\" 04 - indexed\n", {"A054"}, 2},
      {"duplicate code", "database Nuova\nfield A1 \"A\" 04 5 indexed\nfield A1 \"B\" 04 5 indexed\n", {"A056"}, 3},
      {"duplicate name", "database Nuova\nfield A1 \"A\" 04 5 indexed\nfield B1 \"A\" 04 5 indexed\n", {"A111"}, 3},
      {"name in the catalogue", "database Esistente\nfield A1 \"A\" 04 5 indexed\n", {"A051"}, 0},
      {"too many fields", many, {"S090"}, 258},
      {"sub-field of no grid type", "database Nuova\nfield S1 \"S\" 21 1 indexed\nsub A1 \"A\" 06 5\n", {"A105"}, 2},
      {"sub-field code in use", "database Nuova\nfield S1 \"S\" 21 1 indexed\nsub S1 \"A\" 04 5\n", {"A112"}, 2},
      {"sub-fields of a plain field", "database Nuova\nfield S1 \"S\" 04 5 indexed\nsub A1 \"A\" 04 5\n", {}, 2},
      {"indexed image", "database Nuova\nfield F1 \"Foto\" 12 10 indexed\n", {"A113"}, 2},
      {"images only", "database Nuova\nfield F1 \"Foto\" 12 10\n", {"A075"}, 0},
      {"nothing indexed", "database Nuova\nfield T1 \"Testo\" 01 -\n", {"A075"}, 0},
      {"unique full text", "database Nuova\nfield T1 \"Testo\" 01 - indexed nodup\n", {}, 0},
      {"autonumber too long", "database Nuova\nfield P1 \"P\" 20 - indexed start=12345678901\n", {}, 2},
      {"dblink without target", "database Nuova\nfield L1 \"L\" 25 40 indexed\n", {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    // The catalogue holds "Esistente" for the row that reuses the name; the other rows use
    // "Nuova", so the name check does not interfere with them. The bytes are kept to prove below
    // that the file was not rewritten.
    const std::string catalogueBytes = *catalogue::writeCatalogue({{1, "Esistente", 1}});
    writeFile(inst.workspace.folders.catalogueFile(), catalogueBytes);
    RecordingSink sink;
    const CreationResult result =
        createDatabase(parsed(c.text).description, inst.workspace, test::fixedContext(c.language), sink);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(sink.codes(), c.codes);
    // The size is a fatal check because problems[0] is read next. Exactly one problem is expected
    // even where a later line would also have been refused.
    if (c.problemLine) {
      ASSERT_EQ(result.problems.size(), 1u);
      EXPECT_EQ(result.problems[0].line, c.problemLine);
    } else {
      EXPECT_TRUE(result.problems.empty());
    }
    EXPECT_EQ(readFile(inst.workspace.folders.catalogueFile()), catalogueBytes);
    // The only folder under the root is still the one that is no new database's: a refused
    // description must not even create an empty folder for the code.
    EXPECT_EQ(inst.listing(inst.workspace.folders.databaseRoot), std::vector<std::string>{"tolm_000"});
    EXPECT_TRUE(inst.listing(inst.workspace.folders.localRoot).empty());
  }
}

TEST(CreateDatabase, AllNinetyNineCodesInUseRefuseANewDatabase) {
  Installation inst;
  std::vector<catalogue::RecordCatalogo> records;
  // The names all differ from "Nuova", so the only thing that can stop the creation is that no
  // code from 1 to 99 is free.
  for (int c = 1; c <= 99; ++c) records.push_back({c, "Db " + std::to_string(c), 1});
  writeFile(inst.workspace.folders.catalogueFile(), *catalogue::writeCatalogue(records));
  RecordingSink sink;
  EXPECT_FALSE(createDatabase(parsed("database Nuova\nfield A1 \"A\" 04 5 indexed\n").description, inst.workspace,
                              test::fixedContext(), sink)
                   .ok());
  EXPECT_EQ(sink.codes(), std::vector<std::string>{"A129"});
}

// A code is free as soon as the catalogue does not list it, even if its folder still holds files.
// Data or key files left there would be read as those of the new database, so the creation has to
// clear them before it writes its own.
TEST(CreateDatabase, FilesLeftByAnUncataloguedDatabaseOfTheCodeNeverPassToTheNewOne) {
  Installation inst;
  tolmeris::test::FixtureDatabase old;
  old.fields = tolmeris::test::standardFields();
  tolmeris::test::writeFixtureDatabase(inst.workspace.folders.databaseRoot, old);
  // These come on top of the fixture's own files, so that the folder holds record pointers, text
  // keys, per-field keys and a log, each of which has to go.
  for (const char* name : {"fpnt.pnt", "ftext.ind", "find1.ind", "find2.ind", "fadj1.ind", "flogdb.log"}) {
    writeFile(inst.dbFile(1, name), "old");
  }
  writeFile(inst.workspace.folders.catalogueFile(), "");  // the old database is no longer catalogued
  RecordingSink sink;
  const auto description = parsed("database Nuova\nfield A1 \"A\" 04 5 indexed\n").description;
  ASSERT_TRUE(createDatabase(description, inst.workspace, test::fixedContext(), sink).ok());
  // This description has no link field, so no dblink.inf is expected, unlike in the first test.
  EXPECT_EQ(inst.listing(inst.workspace.folders.databaseFolder(1)),
            (std::vector<std::string>{"fdef.def", "flayout.def"}));

  // A file of no known kind keeps the folder: the code is refused.
  Installation stray;
  tolmeris::test::writeFixtureDatabase(stray.workspace.folders.databaseRoot, old);
  writeFile(stray.dbFile(1, "appunti.txt"), "mine");
  writeFile(stray.workspace.folders.catalogueFile(), "");
  // The sink is used again; without this the codes of the first creation would stand before those
  // checked here.
  sink.messages.clear();
  EXPECT_FALSE(createDatabase(description, stray.workspace, test::fixedContext(), sink).ok());
  EXPECT_EQ(sink.codes(), (std::vector<std::string>{"A041", "A076"}));
  // The refusal comes before the catalogue is touched for good: it is still empty, so the code
  // stays free and the unknown file stays where its owner put it.
  EXPECT_EQ(readFile(stray.workspace.folders.catalogueFile()), "");
  EXPECT_TRUE(stray.exists(stray.dbFile(1, "appunti.txt")));
}

// The sweep has two halves. The undisturbed run gives the number of operations and the reference
// definition; then every operation from 1 to that number is made to fail once as an error and once
// as a crash.
TEST(CreateDatabase, AFailureAtAnyStepLeavesNothingAndACrashLeaksNothingIntoTheNextCreation) {
  const auto description = parsed(kDescription).description;
  const std::string catalogueBytes = *catalogue::writeCatalogue({{2, "Altra banca", 1}});
  uint64_t steps = 0;
  std::string expectedFdef;
  {
    Installation inst;
    writeFile(inst.workspace.folders.catalogueFile(), catalogueBytes);
    // With neither failAt nor crashAt set the wrapper only counts. The workspace w is the
    // installation's own with this file system in its place, while readFile takes a plain path and
    // so reads around the wrapper.
    FaultInjectingFileSystem counting(inst.workspace.fs);
    Workspace w{counting, inst.workspace.folders, inst.workspace.removeFolder};
    RecordingSink sink;
    ASSERT_TRUE(createDatabase(description, w, test::fixedContext(), sink).ok());
    steps = counting.operations();
    expectedFdef = readFile(inst.dbFile(1, "fdef.def"));
  }
  // With a count of zero the loops below would run no case and the test would pass without
  // checking anything.
  ASSERT_GT(steps, 10u);
  for (bool crash : {false, true}) {
    for (uint64_t k = 1; k <= steps; ++k) {
      SCOPED_TRACE(::testing::Message() << (crash ? "crash at " : "fault at ") << k);
      // Each step needs a new installation, because a stopped run may leave files that would
      // change the number and order of operations of the next one.
      Installation inst;
      writeFile(inst.workspace.folders.catalogueFile(), catalogueBytes);
      FaultInjectingFileSystem fs(inst.workspace.fs);
      if (crash)
        fs.crashAt(k);
      else
        fs.failAt(k);
      Workspace w{fs, inst.workspace.folders, inst.workspace.removeFolder};
      RecordingSink sink;
      const bool ok = createDatabase(description, w, test::fixedContext(), sink).ok();
      const std::string live = readFile(inst.workspace.folders.catalogueFile());
      // This holds after a crash too: a creation that did not report success must not have changed
      // the live catalogue, or a database without its files would be listed.
      if (!ok) {
        EXPECT_EQ(live, catalogueBytes);
      }
      // Only after a plain error can the creation still tidy up, so only then must the folders be
      // empty at once. After a crash leftovers are allowed, and the next creation has to deal with
      // them.
      if (!ok && !crash) {
        EXPECT_EQ(inst.listing(inst.workspace.folders.databaseRoot), std::vector<std::string>{"tolm_000"});
        EXPECT_TRUE(inst.listing(inst.workspace.folders.localFolder(1)).empty());
      }
      // A failure in a step that the creation can do without may still end in success; the
      // definition must then be complete.
      if (ok) {
        EXPECT_EQ(readFile(inst.dbFile(1, "fdef.def")), expectedFdef);
        continue;
      }
      // Whatever the stop left, the next creation gets the same code and a clean folder.
      RecordingSink again;
      // Runs on the installation's own file system, without the wrapper, as a new start after the
      // stop would.
      ASSERT_TRUE(createDatabase(description, inst.workspace, test::fixedContext(), again).ok());
      EXPECT_EQ(inst.listing(inst.workspace.folders.databaseFolder(1)),
                (std::vector<std::string>{"dblink.inf", "fdef.def", "flayout.def"}));
      EXPECT_EQ(readFile(inst.dbFile(1, "fdef.def")), expectedFdef);
    }
  }
}

TEST(SetIndexingOptions, SetsTheOptionBytesAndKeepsTheRestOfTheDefinition) {
  Installation inst;
  RecordingSink sink;
  ASSERT_TRUE(createDatabase(parsed(kDescription).description, inst.workspace, test::fixedContext(), sink).ok());
  const std::string path = inst.dbFile(1, "fdef.def");
  const std::string before = readFile(path);

  IndexingOptions options;
  // The first part of the key rule has no switch among these four, so its byte is expected to stay
  // 0 further down.
  options.stopWords = options.digits = options.wordPositions = options.textsCoded = true;
  ASSERT_TRUE(setIndexingOptions(inst.workspace.fs, path, options));
  std::string after = readFile(path);
  ASSERT_EQ(after.size(), before.size());
  // Each option byte is checked and then set back to its old value in the copy. If the copy equals
  // the old file afterwards, no byte outside these four has changed; the equal sizes checked above
  // make the indexing valid.
  for (size_t at : {definition::kStopWords, definition::kKeyRuleSecond, definition::kWordPositions,
                    definition::kTextsCoded}) {
    EXPECT_EQ(after[at], 1) << at;
    after[at] = before[at];
  }
  EXPECT_EQ(after[definition::kKeyRuleFirst], 0);
  EXPECT_EQ(after, before);

  // Switched off again, the file is the one the creation wrote.
  ASSERT_TRUE(setIndexingOptions(inst.workspace.fs, path, IndexingOptions{}));
  EXPECT_EQ(readFile(path), before);

  // A damaged definition is left as it is.
  writeFile(path, before.substr(0, 600));
  EXPECT_FALSE(setIndexingOptions(inst.workspace.fs, path, options));
  EXPECT_EQ(readFile(path), before.substr(0, 600));
  EXPECT_FALSE(setIndexingOptions(inst.workspace.fs, inst.dbFile(1, "missing.def"), options));
}

}  // namespace
}  // namespace tolmeris::definer

namespace tolmeris::definer {
namespace {

using test::populatedDatabase;
using test::redefinedList;
using test::snapshot;
using test::TestLock;

TEST(RedefineDatabase, TheDataGoesTheNewDefinitionKeepsTheIndexingOptionsAndCountsNothing) {
  test::Installation inst;
  populatedDatabase(inst);
  RecordingSink sink;
  const FieldList list = redefinedList(sink);
  TestLock lock(inst.workspace, 1, sink);
  ASSERT_TRUE(redefineDatabase(inst.workspace, 1, "Atti", list, test::fixedContext(), lock, sink));
  // Unlike a creation, a successful redefinition reports nothing.
  EXPECT_TRUE(sink.codes().empty());
  // The work ran under the lock, and the lock told the sessions of the change.
  EXPECT_EQ(lock.takes, 1);
  EXPECT_EQ(lock.releases, 1);
  EXPECT_EQ(lock.changes, 1);

  const std::string fdef = tolmeris::test::readFile(inst.dbFile(1, "fdef.def"));
  // The reader wants unsigned bytes and std::string holds char, hence the cast; the span is a view
  // into fdef and copies nothing.
  auto read = definition::readDefinition(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(fdef.data()),
                                                                  fdef.size()));
  ASSERT_TRUE(read.definition);
  ASSERT_EQ(read.definition->fields.size(), 1u);
  // The counters must fall to 0 because the records they counted are gone, while the two options 1
  // and 2 come over from the old definition: the new field list does not carry them.
  EXPECT_EQ(read.definition->optionLong(definition::kNextRecord), 0);
  EXPECT_EQ(read.definition->optionLong(definition::kLiveRecords), 0);
  EXPECT_EQ(read.definition->optionByte(definition::kStopWords), 1);
  EXPECT_EQ(read.definition->optionByte(definition::kKeyRuleFirst), 2);
  // The data files went; the link file and the definition stay, the default layout is new.
  EXPECT_EQ(inst.listing(inst.workspace.folders.databaseFolder(1)),
            (std::vector<std::string>{"dblink.inf", "fdef.def", "flayout.def"}));
  EXPECT_EQ(tolmeris::test::readFile(inst.dbFile(1, "flayout.def")),
            defaultLayoutFile(read.definition->fields));
  EXPECT_TRUE(inst.listing(inst.workspace.folders.localFolder(1)).empty());

  // An added database without a definition gets its first one; it has no lock to take.
  ASSERT_TRUE(addDatabaseFolder(inst.workspace, 2, sink));
  TestLock none(inst.workspace, 2, sink);
  EXPECT_TRUE(redefineDatabase(inst.workspace, 2, "Nuova", list, test::fixedContext(), none, sink));
  EXPECT_TRUE(inst.workspace.fs.exists(inst.dbFile(2, "fdef.def")));
  EXPECT_EQ(none.takes, 0);
}

TEST(RedefineDatabase, ARedefinitionThatCannotClearEverythingLeavesTheDatabaseAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::string> held;  // files that another user holds open
    bool busy;                      // another user holds the database lock
    bool damaged;                   // the old definition cannot be read
    std::vector<std::string> messages;
  };
  // The rows follow the order in which the files are moved aside: find1.ind goes first and
  // fadj.old last, so a held fadj.old makes the redefinition put back everything it had moved. In
  // the row with two held files llayout.def is named although it is listed second, since the moves
  // reach it before ftext.ind.
  const std::vector<Case> cases = {
      {"a per-field key file, the first to go", {"find1.ind"}, false, false, {"F002 find1.ind"}},
      {"the record pointers, after others moved", {"fpnt.pnt"}, false, false, {"F002 fpnt.pnt"}},
      {"the last file of the list", {"fadj.old"}, false, false, {"F002 fadj.old"}},
      {"two held files: the first one met is named", {"ftext.ind", "llayout.def"}, false, false, {"F002 llayout.def"}},
      {"the database lock held by another user", {}, true, false, {"S044 fdef.def"}},
      {"an unreadable old definition", {}, false, true, {"F002 fdef.def"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Installation inst;
    populatedDatabase(inst);
    const std::string folder = inst.workspace.folders.databaseFolder(1);
    // The text keeps the T that marks a finished definition, so it is refused for its content and
    // not taken for an interrupted write. It is written before the snapshot, so the damaged file
    // itself must survive unchanged.
    if (c.damaged) tolmeris::test::writeFile(inst.dbFile(1, "fdef.def"), "T damaged");
    const auto before = snapshot(inst, folder);
    // Files held open by another user: neither moved nor deleted, as on Windows.
    FaultInjectingFileSystem fs(inst.workspace.fs);
    for (const std::string& name : c.held) fs.hold(inst.dbFile(1, name));
    Workspace w{fs, inst.workspace.folders, inst.workspace.removeFolder};
    RecordingSink sink;
    const FieldList list = redefinedList(sink);
    TestLock lock(w, 1, sink);
    lock.busy = c.busy;

    EXPECT_FALSE(redefineDatabase(w, 1, "Atti", list, test::fixedContext(), lock, sink));
    std::vector<std::string> messages;
    for (const auto& m : sink.messages) {
      // The insert is a path inside this installation, so only the file name can be compared with
      // a fixed text.
      const std::string file = std::filesystem::path(m.insert).filename().string();
      messages.push_back(m.code + " " + file);
    }
    EXPECT_EQ(messages, c.messages);
    // The old definition, its counters and every data file as they were; no work copy left.
    EXPECT_EQ(snapshot(inst, folder), before);
    EXPECT_TRUE(inst.listing(inst.workspace.folders.localFolder(1)).empty());
    // The sessions are told of a change only when there is one. A lock that was taken is released
    // on failure as well, but one that was busy was never taken and must not be released.
    EXPECT_EQ(lock.changes, 0);
    EXPECT_EQ(lock.releases, c.busy ? 0 : 1);
  }
}

// Going back after a failure can fail too: a data file that cannot be put
// back is named. A definition that the lock holds but cannot write stops
// the redefinition before anything moves (its blank mark cannot be written).
TEST(RedefineDatabase, AFailedGoingBackIsReportedWithTheFile) {
  for (bool definitionFails : {false, true}) {
    SCOPED_TRACE(definitionFails ? "the definition" : "a data file");
    test::Installation inst;
    populatedDatabase(inst);
    FaultInjectingFileSystem fs(inst.workspace.fs);
    // Two obstacles are needed to reach the way back: the held fadj.old stops the redefinition at
    // its last file, and the refused move keeps find1.ind, already renamed with .del, from
    // returning to its name.
    if (!definitionFails) {
      fs.hold(inst.dbFile(1, "fadj.old"));
      fs.refuseMovesFrom(inst.dbFile(1, "find1.ind") + ".del");
    }
    Workspace w{fs, inst.workspace.folders, inst.workspace.removeFolder};
    RecordingSink sink;
    const FieldList list = redefinedList(sink);
    TestLock lock(w, 1, sink);
    lock.readOnly = definitionFails;

    EXPECT_FALSE(redefineDatabase(w, 1, "Atti", list, test::fixedContext(), lock, sink));
    std::vector<std::string> messages;
    for (const auto& m : sink.messages) {
      messages.push_back(m.code + " " + std::filesystem::path(m.insert).filename().string());
    }
    // The order matters: the file that could not be put back is reported first, then the one that
    // caused the stop. With a read-only definition nothing has moved, so there is one message.
    const std::vector<std::string> expected = definitionFails
                                                  ? std::vector<std::string>{"F002 fdef.def"}
                                                  : std::vector<std::string>{"F008 find1.ind.del", "F002 fadj.old"};
    EXPECT_EQ(messages, expected);
  }
}

TEST(RedefineDatabase, AFailureAtAnyStepEitherFinishesTheRedefinitionOrLeavesTheDatabaseAsItWas) {
  uint64_t steps = 0;
  std::string expectedFdef;
  {
    test::Installation inst;
    populatedDatabase(inst);
    FaultInjectingFileSystem counting(inst.workspace.fs);
    Workspace w{counting, inst.workspace.folders, inst.workspace.removeFolder};
    RecordingSink sink;
    TestLock lock(w, 1, sink);
    ASSERT_TRUE(redefineDatabase(w, 1, "Atti", redefinedList(sink), test::fixedContext(), lock, sink));
    steps = counting.operations();
    expectedFdef = tolmeris::test::readFile(inst.dbFile(1, "fdef.def"));
  }
  ASSERT_GT(steps, 10u);
  for (uint64_t k = 1; k <= steps; ++k) {
    SCOPED_TRACE(::testing::Message() << "fault at " << k);
    test::Installation inst;
    populatedDatabase(inst);
    const std::string folder = inst.workspace.folders.databaseFolder(1);
    // Taken through the installation and not through the wrapper, so it does not use up any of the
    // k operations.
    const auto before = snapshot(inst, folder);
    FaultInjectingFileSystem fs(inst.workspace.fs);
    fs.failAt(k);
    Workspace w{fs, inst.workspace.folders, inst.workspace.removeFolder};
    RecordingSink sink;
    const FieldList list = redefinedList(sink);
    TestLock lock(w, 1, sink);
    if (!redefineDatabase(w, 1, "Atti", list, test::fixedContext(), lock, sink)) {
      EXPECT_EQ(snapshot(inst, folder), before);
      EXPECT_TRUE(inst.listing(inst.workspace.folders.localFolder(1)).empty());
      // A refusal without a message would leave the user without a reason, whichever step failed.
      EXPECT_FALSE(sink.codes().empty());
      continue;
    }
    // Done: the new definition over no old data (a file moved aside that could
    // not be deleted afterwards, and the journal that names it, belong to no
    // database).
    EXPECT_EQ(tolmeris::test::readFile(inst.dbFile(1, "fdef.def")), expectedFdef);
    std::vector<std::string> left;
    for (const std::string& name : inst.listing(folder)) {
      // The two kinds of leftover are filtered out before the exact comparison, so any other old
      // data file that is still there makes the test fail.
      if (!name.ends_with(".del") && name != "recovery.tmp") left.push_back(name);
    }
    EXPECT_EQ(left, (std::vector<std::string>{"dblink.inf", "fdef.def", "flayout.def"}));
  }
}

}  // namespace
}  // namespace tolmeris::definer
