/*
 * Runs the catalogue and database commands on real files in an installation of their own and
 * checks both what is left on disk and what the user is told. A test writes a starting catalogue
 * or a fixture database, loads a Catalogue from it, since the commands work on that loaded list,
 * and calls the command with a sink that records messages and beeps. The catalogue file is then
 * read back separately, so that the saved state is checked and not just the one in memory. One
 * test puts a fault-injecting file system between the command and the disk.
 */
#include "database_commands.h"

#include <gtest/gtest.h>

#include "database_builder.h"
#include "definition_test_support.h"
#include "tolmeris/field_types.h"

namespace tolmeris::definer {
namespace {

using test::Installation;
using tolmeris::test::readFile;
using tolmeris::test::writeFile;

// The result is dereferenced unchecked, so the records must be ones that writeCatalogue accepts.
std::string catalogueOf(const std::vector<catalogue::RecordCatalogo>& records) {
  return *catalogue::writeCatalogue(records);
}

TEST(Catalogue, ANewDatabaseGetsTheLowestFreeCodeInCodeOrder) {
  struct Case {
    std::vector<int> codes;
    int expected;
  };
  std::vector<int> full;
  for (int c = 1; c <= 99; ++c) full.push_back(c);
  std::vector<int> gapAt57 = full;
  // Codes start at 1, so index 56 holds code 57.
  gapAt57.erase(gapAt57.begin() + 56);
  // The cases cover an empty list, gaps at the start and in the middle, a list out of order ({4,
  // 1, 2} still gives 3), no gap at all, and 1 to 99 all taken, where 0 means that no code is
  // free.
  const Case cases[] = {{{}, 1}, {{1, 2, 4}, 3}, {{2, 3}, 1}, {{4, 1, 2}, 3}, {{1, 2, 3}, 4}, {gapAt57, 57}, {full, 0}};
  for (const Case& c : cases) {
    Installation inst;
    std::vector<catalogue::RecordCatalogo> records;
    for (int code : c.codes) records.push_back({code, "Db " + std::to_string(code), 1});
    writeFile(inst.workspace.folders.catalogueFile(), catalogueOf(records));
    Catalogue cat(inst.workspace);
    RecordingSink sink;
    ASSERT_TRUE(cat.load(sink));
    EXPECT_EQ(cat.lowestFreeCode(), c.expected) << ::testing::PrintToString(c.codes);
    // With no free code there is nothing to insert.
    if (c.expected == 0) continue;
    cat.insert({c.expected, "Nuova", 0});
    ASSERT_TRUE(cat.save(sink));
    // The file lists the databases in code order, the new one among them.
    const auto back = catalogue::readCatalogue(test::bytesOf(readFile(inst.workspace.folders.catalogueFile())));
    ASSERT_EQ(back.size(), c.codes.size() + 1);
    // The strict comparison rejects a repeated code as well as a wrong order.
    for (size_t i = 1; i < back.size(); ++i) EXPECT_LT(back[i - 1].code, back[i].code);
    EXPECT_EQ(cat.findName("Nuova")->code, c.expected);
  }
}

TEST(Catalogue, AFailedRewriteAtAnyStepKeepsTheLiveCatalogue) {
  Installation inst;
  const std::string path = inst.workspace.folders.catalogueFile();
  const std::string old = catalogueOf({{1, "Leggi", 1}, {2, "Sentenze", 0}});
  writeFile(path, old);
  uint64_t steps = 0;
  {
    // A first run without faults counts the file operations, so that the loops below can strike at
    // each of them in turn however many the commands come to use.
    FaultInjectingFileSystem counting(inst.workspace.fs);
    Workspace w{counting, inst.workspace.folders, inst.workspace.removeFolder};
    Catalogue cat(w);
    RecordingSink sink;
    ASSERT_TRUE(cat.load(sink));
    cat.insert({3, "Circolari", 1});
    ASSERT_TRUE(cat.save(sink));
    steps = counting.operations();
    writeFile(path, old);
  }
  const std::string renewed = catalogueOf({{1, "Leggi", 1}, {2, "Sentenze", 0}, {3, "Circolari", 1}});
  // With a count of 0 the loops would not run and the test would pass without having tried
  // anything.
  ASSERT_GT(steps, 2u);
  for (bool crash : {false, true}) {
    for (uint64_t k = 1; k <= steps; ++k) {
      SCOPED_TRACE(::testing::Message() << (crash ? "crash at " : "fault at ") << k);
      // A new wrapper for each round starts the operation count afresh; k then names the same step
      // as in the counting run.
      FaultInjectingFileSystem fs(inst.workspace.fs);
      if (crash)
        fs.crashAt(k);
      else
        fs.failAt(k);
      Workspace w{fs, inst.workspace.folders, inst.workspace.removeFolder};
      Catalogue cat(w);
      RecordingSink sink;
      ASSERT_TRUE(cat.load(sink));
      cat.insert({3, "Circolari", 1});
      const bool saved = cat.save(sink);
      // Read directly from the disk and not through the wrapper, which may be in its failed or
      // crashed state.
      const std::string live = readFile(path);
      // Never missing, never half-written: the old list or the new one.
      EXPECT_TRUE(live == old || live == renewed);
      // A save that reports failure must have left the old list in place and told the user exactly
      // once.
      if (!saved) {
        EXPECT_EQ(live, old);
        EXPECT_EQ(sink.codes(), std::vector<std::string>{"F002"});
      }
      // Each round has to start from the old list, also after one in which the new list got
      // through.
      writeFile(path, old);
    }
  }
}

TEST(Catalogue, RenameTrimsRefusesBlanksAndNamesInUse) {
  Installation inst;
  writeFile(inst.workspace.folders.catalogueFile(), catalogueOf({{1, "Leggi", 1}, {2, "Sentenze", 0}}));
  Catalogue cat(inst.workspace);
  RecordingSink sink;
  ASSERT_TRUE(cat.load(sink));
  EXPECT_EQ(cat.rename(1, "  ", sink), 0);
  // Trimmed, this is the database's present name. Like the blank name before it, it is refused
  // with a beep and no message, which makes the two beeps counted below.
  EXPECT_EQ(cat.rename(1, " Leggi", sink), 0);
  EXPECT_EQ(sink.beeps, 2);
  // The trailing blanks are trimmed before the comparison, so this meets the name of database 2
  // and is refused with a message.
  EXPECT_EQ(cat.rename(1, "Sentenze   ", sink), 0);
  EXPECT_EQ(sink.codes(), std::vector<std::string>{"A051"});
  EXPECT_EQ(cat.rename(1, "Leggi regionali e statali", sink), 1);
  const auto back = catalogue::readCatalogue(test::bytesOf(readFile(inst.workspace.folders.catalogueFile())));
  // The 25 characters asked for are cut to 20: "Leggi regionali e " takes 18, which leaves room
  // for "st".
  EXPECT_EQ(back[0].name, "Leggi regionali e st");
  EXPECT_EQ(back[1].name, "Sentenze");
}

TEST(DeleteDatabase, EveryFileOfTheDefinitionAndTheFolderGo) {
  Installation inst;
  tolmeris::test::FixtureDatabase db;
  db.code = 1;
  db.name = "Leggi";
  db.fields = tolmeris::test::standardFields();
  // Structure field 4 with three sub-fields: the key files of a sub-field carry both numbers in
  // three digits each, so st004002.ind belongs to field 4, sub-field 2.
  definition::FieldEntry art = tolmeris::test::field(4, "Articoli", "ART", kStructure, 0);
  art.structure = true;
  for (uint16_t k = 1; k <= 3; ++k) {
    art.subFields.push_back(
        tolmeris::test::field(k, "Sub " + std::to_string(k), "S" + std::to_string(k) + "X", kAlphanumeric, 10));
  }
  db.fields.push_back(art);
  db.fields.push_back(tolmeris::test::field(5, "Tabella", "TAB", kTable, 30));
  tolmeris::test::writeFixtureDatabase(inst.workspace.folders.databaseRoot, db);
  // One file for each kind of name the deletion must derive from the field list, such as ft5.tab
  // for the table field 5. A name it missed would keep the folder from going, as the next test
  // shows with a foreign file.
  for (const char* name :
       {"st004001.ind", "ad004001.ind", "st004002.ind", "ad004002.ind", "st004003.ind", "ad004003.ind", "find1.ind",
        "find2.ind", "fadj1.ind", "ft5.tab", "fpnt.pnt", "ftext.ind", "dblink.inf", "flogdb.log"}) {
    writeFile(inst.dbFile(1, name), "x");
  }
  Catalogue cat(inst.workspace);
  RecordingSink sink;
  ASSERT_TRUE(cat.load(sink));
  ASSERT_TRUE(deleteDatabase(inst.workspace, cat, 1, sink));
  EXPECT_TRUE(sink.messages.empty());
  EXPECT_FALSE(inst.exists(inst.workspace.folders.databaseFolder(1)));
  EXPECT_TRUE(catalogue::readCatalogue(test::bytesOf(readFile(inst.workspace.folders.catalogueFile()))).empty());
}

TEST(DeleteDatabase, AFileTheListsDoNotKnowKeepsTheDatabaseCatalogued) {
  Installation inst;
  tolmeris::test::FixtureDatabase db;
  db.fields = tolmeris::test::standardFields();
  tolmeris::test::writeFixtureDatabase(inst.workspace.folders.databaseRoot, db);
  // A name that no field or fixed list yields, so the deletion leaves it and the folder cannot be
  // removed.
  writeFile(inst.dbFile(1, "appunti.txt"), "x");
  Catalogue cat(inst.workspace);
  RecordingSink sink;
  ASSERT_TRUE(cat.load(sink));
  EXPECT_FALSE(deleteDatabase(inst.workspace, cat, 1, sink));
  EXPECT_EQ(sink.codes(), std::vector<std::string>{"A076"});
  EXPECT_EQ(catalogue::readCatalogue(test::bytesOf(readFile(inst.workspace.folders.catalogueFile()))).size(), 1u);

  // A damaged definition stops the command before anything is deleted.
  Installation other;
  tolmeris::test::writeFixtureDatabase(other.workspace.folders.databaseRoot, db);
  // The names to delete depend on the fields in the definition. When it cannot be read the command
  // has to stop at once, so even fpnt.pnt, whose name depends on no field, must survive.
  writeFile(other.dbFile(1, "fdef.def"), "broken");
  writeFile(other.dbFile(1, "fpnt.pnt"), "x");
  Catalogue cat2(other.workspace);
  // The sink is shared with the first half, whose A076 would otherwise be counted again.
  sink.messages.clear();
  ASSERT_TRUE(cat2.load(sink));
  EXPECT_FALSE(deleteDatabase(other.workspace, cat2, 1, sink));
  EXPECT_EQ(sink.codes(), std::vector<std::string>{"F002"});
  EXPECT_TRUE(other.exists(other.dbFile(1, "fpnt.pnt")));
  EXPECT_TRUE(other.exists(other.dbFile(1, "fdef.def")));
}

TEST(DeleteDatabase, RedefinitionRemovesTheDataFilesAndKeepsDefinitionAndLinks) {
  std::vector<definition::FieldEntry> fields = tolmeris::test::standardFields();
  const auto names = redefinitionFileNames(fields);
  for (const char* kept : {"fdef.def", "dblink.inf"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), kept), 0) << kept;
  }
  for (const char* gone : {"find1.ind", "find2.fto", "fadj3.ind", "fpnt.pnt", "fstrbin3.old", "fadj.old"}) {
    // A count of exactly 1 also shows that no name is listed twice.
    EXPECT_EQ(std::count(names.begin(), names.end(), gone), 1) << gone;
  }
  // Unindexed fields and images have no key files.
  fields = {tolmeris::test::field(1, "Note", "NOT", kFullTextNotIndexed, 20),
            tolmeris::test::field(2, "Foto", "FOT", kImage, 10)};
  const auto plain = databaseFileNames(fields);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "find1.ind"), 0);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "find2.ind"), 0);
}

TEST(NewDatabase, NamingTakesAFreeCodeOrReplacesANamedDatabaseWhenAskedTo) {
  Installation inst;
  tolmeris::test::FixtureDatabase db;
  db.fields = tolmeris::test::standardFields();
  tolmeris::test::writeFixtureDatabase(inst.workspace.folders.databaseRoot, db);  // 1 "Leggi"
  writeFile(inst.dbFile(1, "fpnt.pnt"), "old");
  Catalogue cat(inst.workspace);
  RecordingSink sink;
  ASSERT_TRUE(cat.load(sink));
  int asked = 0;
  // Both answers count their calls in the same variable, which shows whether the question was put
  // at all.
  auto no = [&] {
    ++asked;
    return false;
  };
  auto yes = [&] {
    ++asked;
    return true;
  };

  EXPECT_EQ(nameNewDatabase(inst.workspace, cat, "   ", 1, yes, sink), 0);
  EXPECT_EQ(sink.beeps, 1);
  EXPECT_EQ(nameNewDatabase(inst.workspace, cat, "Leggi  ", 1, no, sink), 0);
  // Still 1 after two calls: the blank name was refused before any question, and only the name in
  // use led to one.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(inst.exists(inst.dbFile(1, "fpnt.pnt")));

  // The result is the code of the named database, or 0 when nothing was named. "Sentenze" is new
  // and gets 2, the lowest free code.
  EXPECT_EQ(nameNewDatabase(inst.workspace, cat, "Sentenze", 0, no, sink), 2);
  // Replacing keeps the old code 1 but removes the folder with its data, and the entry takes over
  // the 0 passed here, as the catalogue check below shows.
  EXPECT_EQ(nameNewDatabase(inst.workspace, cat, "Leggi", 0, yes, sink), 1);
  EXPECT_FALSE(inst.exists(inst.workspace.folders.databaseFolder(1)));
  EXPECT_EQ(readFile(inst.workspace.folders.catalogueFile()), catalogueOf({{1, "Leggi", 0}, {2, "Sentenze", 0}}));

  ASSERT_TRUE(cancelNewDatabase(cat, 2, sink));
  EXPECT_EQ(readFile(inst.workspace.folders.catalogueFile()), catalogueOf({{1, "Leggi", 0}}));
  // Naming only reserves the catalogue entry, so the folder has to be made in a step of its own.
  ASSERT_TRUE(addDatabaseFolder(inst.workspace, 1, sink));
  EXPECT_TRUE(inst.exists(inst.workspace.folders.databaseFolder(1)));
  // The whole list is compared: the refusals and the replacement above must have shown no message,
  // only the folder's creation.
  EXPECT_EQ(sink.messages, (std::vector<Message>{{"A100", "TOLM_001"}}));
}

}  // namespace
}  // namespace tolmeris::definer
