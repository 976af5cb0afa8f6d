// A redefinition and a database deletion cut short by a crash at every
// file-changing step, then the database as the next user finds it after the
// repair that opening it runs: as it was, or with the command finished.
#include <gtest/gtest.h>

#include <cstdio>

#include "database_creation.h"
#include "definition_test_support.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/recovery_replay.h"
#include "tolmeris/set_aside.h"

namespace tolmeris::definer {
namespace {

using test::Installation;
using test::populatedDatabase;
using test::redefinedList;
using test::TestLock;
using Files = std::map<std::string, std::string>;

std::string folderOf(const Installation& inst) {
  return inst.workspace.folders.databaseFolder(1) + tolmeris::test::separator();
}

// The database folder, every file with its bytes, but the journal: a
// finished command may leave it, and the next update empties it.
Files filesOf(const Installation& inst) {
  Files files = test::snapshot(inst, inst.workspace.folders.databaseFolder(1));
  files.erase(journal::kFileName);
  return files;
}

bool anySetAside(const Files& files) {
  return std::any_of(files.begin(), files.end(), [](const auto& f) { return f.first.ends_with(".del"); });
}

// What opening the database does for the next user: when the definition's
// mark is not "T", the repair. It is cut short once itself first (at
// operation `cut`, unless it is 0), as a second crash would.
recovery::Outcome repairAsTheNextUser(Installation& inst, uint64_t cut, bool losePower) {
  const std::string definition = inst.dbFile(1, "fdef.def");
  if (!inst.exists(definition)) return recovery::Outcome::consistent;
  const auto quiet = [](const char*, const std::string&) {};
  if (cut > 0) {
    FaultInjectingFileSystem crashing(inst.workspace.fs);
    crashing.crashAt(cut);
    crashing.losePowerOnCrash(losePower);
    if (auto file = crashing.open(definition, OpenMode::readWrite, Share::none, nullptr)) {
      recovery::replay({crashing, folderOf(inst), *file, 1, 1252}, quiet);
    }
  }
  auto file = inst.workspace.fs.open(definition, OpenMode::readWrite, Share::none);
  if (!file) return recovery::Outcome::failed;
  return recovery::replay({inst.workspace.fs, folderOf(inst), *file, 1, 1252}, quiet);
}

char markOf(const Installation& inst) {
  const std::string bytes = tolmeris::test::readFile(inst.dbFile(1, "fdef.def"));
  return bytes.empty() ? '\0' : bytes[0];
}

TEST(SetAsideCrash, ARedefinitionCutShortAnywhereIsUndoneOrFinishedByTheNextUsersRepair) {
  Files before, redefined;
  uint64_t operations = 0;
  {
    Installation inst;
    populatedDatabase(inst);
    before = filesOf(inst);
    FaultInjectingFileSystem counting(inst.workspace.fs);
    Workspace w{counting, inst.workspace.folders, inst.workspace.removeFolder};
    RecordingSink sink;
    TestLock lock(w, 1, sink);
    ASSERT_TRUE(redefineDatabase(w, 1, "Atti", redefinedList(sink), test::fixedContext(), lock, sink));
    operations = counting.operations();
    redefined = filesOf(inst);
    ASSERT_NE(redefined, before);
  }
  ASSERT_GT(operations, 20u);

  int tried = 0, recovered = 0, undone = 0, finished = 0;
  for (uint64_t k = 1; k <= operations; ++k) {
    for (bool losePower : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "crash at " << k << (losePower ? " losing unflushed writes" : ""));
      ++tried;
      Installation inst;
      populatedDatabase(inst);
      {
        FaultInjectingFileSystem crashing(inst.workspace.fs);
        crashing.crashAt(k);
        crashing.losePowerOnCrash(losePower);
        Workspace w{crashing, inst.workspace.folders, inst.workspace.removeFolder};
        RecordingSink sink;
        TestLock lock(w, 1, sink);
        redefineDatabase(w, 1, "Atti", redefinedList(sink), test::fixedContext(), lock, sink);
      }
      const recovery::Outcome outcome = repairAsTheNextUser(inst, 1 + k % 5, losePower);
      EXPECT_NE(outcome, recovery::Outcome::failed);
      const Files after = filesOf(inst);
      EXPECT_TRUE(after == before || after == redefined) << ::testing::PrintToString(after);
      EXPECT_FALSE(anySetAside(after));
      EXPECT_EQ(markOf(inst), 'T');
      if (outcome != recovery::Outcome::failed && (after == before || after == redefined) && markOf(inst) == 'T') {
        ++recovered;
        ++(after == before ? undone : finished);
      }
    }
  }
  std::printf("redefinition crash points: %d tried, %d recovered (%d undone, %d finished)\n", tried, recovered, undone,
              finished);
  EXPECT_EQ(recovered, tried);
  // Both ways are met: the points before the commit and after it.
  EXPECT_GT(undone, 0);
  EXPECT_GT(finished, 0);
}

TEST(SetAsideCrash, ADatabaseDeletionCutShortAnywhereLeavesTheDatabaseWholeOrGoneForGood) {
  const auto deleteOnce = [](Installation& inst, FileSystem& fs, MessageSink& sink) {
    Workspace w{fs, inst.workspace.folders, inst.workspace.removeFolder};
    Catalogue catalogue(w);
    if (!catalogue.load(sink)) return false;
    DefinitionFileLock lock(fs, inst.dbFile(1, "fdef.def"), sink);
    return deleteDatabase(w, catalogue, 1, lock, sink);
  };
  // A populated database whose files the deletion's lists all know (fadj.old
  // is a redefinition's name only).
  const auto populated = [](Installation& inst) {
    populatedDatabase(inst);
    std::filesystem::remove(inst.dbFile(1, "fadj.old"));
  };
  uint64_t operations = 0;
  Files before;
  {
    Installation inst;
    populated(inst);
    before = filesOf(inst);
    FaultInjectingFileSystem counting(inst.workspace.fs);
    RecordingSink sink;
    ASSERT_TRUE(deleteOnce(inst, counting, sink)) << ::testing::PrintToString(sink.codes());
    operations = counting.operations();
    EXPECT_FALSE(inst.exists(inst.workspace.folders.databaseFolder(1)));
  }
  ASSERT_GT(operations, 10u);

  int tried = 0, recovered = 0, kept = 0, gone = 0;
  for (uint64_t k = 1; k <= operations; ++k) {
    for (bool losePower : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "crash at " << k << (losePower ? " losing unflushed writes" : ""));
      ++tried;
      Installation inst;
      populated(inst);
      const std::string catalogueBefore = tolmeris::test::readFile(inst.workspace.folders.catalogueFile());
      {
        FaultInjectingFileSystem crashing(inst.workspace.fs);
        crashing.crashAt(k);
        crashing.losePowerOnCrash(losePower);
        RecordingSink sink;
        deleteOnce(inst, crashing, sink);
      }
      const recovery::Outcome outcome = repairAsTheNextUser(inst, 1 + k % 5, losePower);
      bool whole = outcome != recovery::Outcome::failed;
      if (inst.exists(inst.dbFile(1, "fdef.def"))) {
        // Cut short before fdef.def went: every file back, still catalogued.
        const Files after = filesOf(inst);
        EXPECT_EQ(after, before);
        EXPECT_EQ(markOf(inst), 'T');
        EXPECT_EQ(tolmeris::test::readFile(inst.workspace.folders.catalogueFile()), catalogueBefore);
        whole = whole && after == before && markOf(inst) == 'T';
        ++kept;
      } else {
        // Gone as a database: deleting it again clears the folder and the entry.
        RecordingSink sink;
        const bool cleared = deleteOnce(inst, inst.workspace.fs, sink);
        EXPECT_TRUE(cleared) << ::testing::PrintToString(sink.codes());
        EXPECT_FALSE(inst.exists(inst.workspace.folders.databaseFolder(1)));
        whole = whole && cleared && !inst.exists(inst.workspace.folders.databaseFolder(1));
        ++gone;
      }
      EXPECT_NE(outcome, recovery::Outcome::failed);
      if (whole) ++recovered;
    }
  }
  std::printf("database deletion crash points: %d tried, %d recovered (%d kept whole, %d gone)\n", tried, recovered,
              kept, gone);
  EXPECT_EQ(recovered, tried);
  EXPECT_GT(kept, 0);
  EXPECT_GT(gone, 0);
}

// The repair by the journal alone: what it finishes, what it undoes, and a
// journal it does not trust, which moves no file.
TEST(SetAsideRepair, TheJournalDecidesAndANameOutsideTheFolderMovesNothing) {
  struct Case {
    const char* what;
    int16_t operation;
    std::vector<std::string> aside;
    bool committed;   // the journal holds a new definition
    size_t cutTail;   // bytes missing at the journal's end
    recovery::Outcome outcome;
    bool finished;    // the new definition stands and the old data is gone
  };
  const std::vector<Case> cases = {
      {"a redefinition before its commit", setaside::kRedefinition, {"fpnt.pnt", "find1.ind"}, false, 0,
       recovery::Outcome::repaired, false},
      {"a redefinition whose definition is whole", setaside::kRedefinition, {"fpnt.pnt", "find1.ind"}, true, 0,
       recovery::Outcome::repaired, true},
      {"a redefinition whose definition was cut off", setaside::kRedefinition, {"fpnt.pnt", "find1.ind"}, true, 10,
       recovery::Outcome::repaired, false},
      {"a deletion beside its definition", setaside::kDatabaseDeletion, {"fpnt.pnt", "find1.ind"}, false, 0,
       recovery::Outcome::repaired, false},
      {"a plan cut off before any file moved", setaside::kRedefinition, {"fpnt.pnt", "find1.ind"}, false, 30,
       recovery::Outcome::repaired, false},
      {"a name outside the folder", setaside::kRedefinition, {"fpnt.pnt", "../catalogo"}, false, 0,
       recovery::Outcome::failed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    populatedDatabase(inst);
    const std::string folder = folderOf(inst);
    const Files before = filesOf(inst);
    const std::string oldDefinition = tolmeris::test::readFile(inst.dbFile(1, "fdef.def"));
    std::string newDefinition = oldDefinition;
    newDefinition[definition::kNextRecord] = 0;
    newDefinition[definition::kLiveRecords] = 0;
    const std::string outside = inst.workspace.folders.databaseRoot + tolmeris::test::separator() + "catalogo";
    tolmeris::test::writeFile(outside + ".del", "not the database's");

    // The command as the crash left it: files set aside (a cut-off plan
    // stands for one cut before they moved), the blank mark.
    setaside::Plan plan{c.aside, {"flayout.def.tmp"}};
    std::string journal = setaside::encodePlan(1, c.operation, plan);
    if (c.committed) journal += setaside::encodeCommitted(1, newDefinition);
    journal.resize(journal.size() - c.cutTail);
    tolmeris::test::writeFile(folder + journal::kFileName, journal);
    if (c.cutTail < 30) {
      for (const std::string& name : c.aside) {
        if (inst.exists(folder + name)) std::filesystem::rename(folder + name, folder + setaside::asideName(name));
      }
    }
    if (c.cutTail < 30) tolmeris::test::writeFile(folder + "flayout.def.tmp", "half a layout");
    std::string blank = oldDefinition;
    blank[0] = ' ';
    tolmeris::test::writeFile(inst.dbFile(1, "fdef.def"), blank);

    EXPECT_EQ(repairAsTheNextUser(inst, 0, false), c.outcome);
    // The file outside the folder was never touched.
    EXPECT_EQ(tolmeris::test::readFile(outside + ".del"), "not the database's");
    if (c.outcome == recovery::Outcome::failed) {
      EXPECT_TRUE(inst.exists(folder + "fpnt.pnt.del"));
      continue;
    }
    const Files after = filesOf(inst);
    if (c.finished) {
      EXPECT_EQ(tolmeris::test::readFile(inst.dbFile(1, "fdef.def")), newDefinition);
      EXPECT_FALSE(inst.exists(folder + "fpnt.pnt"));
      EXPECT_FALSE(anySetAside(after));
    } else {
      EXPECT_EQ(after, before);
    }
  }
}

}  // namespace
}  // namespace tolmeris::definer
