// A crash at every file operation of each reorganisation, with and without
// the loss of unflushed writes, then the replay of the next opening (itself
// cut short once): the database is all old or all new, its live view and
// texts as before, no live file missing and no old copy left.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "reorganisation_fixture.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::test {
namespace {

using maintenance::Reorganisation;

bool isWorkCopy(const std::string& name, const std::set<std::string>& live) {
  return !live.count(name) && (name[0] == 'n' || name[0] == 'o');
}

// The live files of the database folder, by name.
std::map<std::string, std::string> liveFiles(BusyDatabase& db, const std::set<std::string>& live) {
  std::map<std::string, std::string> out;
  for (const auto& [path, bytes] : dataFiles(db.fs)) {
    const std::string name = path.substr(db.folder().size());
    if (!isWorkCopy(name, live)) out[name] = bytes;
  }
  return out;
}

class CrashEveryRun : public ::testing::TestWithParam<Reorganisation> {};

TEST_P(CrashEveryRun, EveryCrashPointLeavesTheOldOrTheNewDatabase) {
  const Reorganisation run = GetParam();
  BusyDatabase pristine;
  std::set<std::string> liveNames;
  for (const auto& name : pristine.names()) liveNames.insert(name);
  const auto before = liveFiles(pristine, liveNames);
  const auto texts = pristine.texts();
  const auto view = pristine.view();

  uint64_t operations = 0;
  std::map<std::string, std::string> after;
  BusyDatabase db;
  {
    FaultInjectingFileSystem counting(db.fs);
    ASSERT_EQ(db.reorganise(run, &counting), 1) << ::testing::PrintToString(db.messages);
    operations = counting.operations();
    after = liveFiles(db, liveNames);
    ASSERT_NE(after, before);
  }
  ASSERT_GT(operations, 10u);
  // The texts run deletes the deletion log after its commit: a crash
  // between the two leaves the new files with the log.
  auto afterWithLog = after;
  if (before.count("flogdb.log")) afterWithLog["flogdb.log"] = before.at("flogdb.log");

  int tried = 0, recovered = 0;
  forEachCrashPoint(operations, [&](uint64_t k, bool losePower) {
    SCOPED_TRACE(::testing::Message() << "crash at " << k << (losePower ? " losing unflushed writes" : ""));
    ++tried;
    copyFiles(pristine.fs, &db.fs);
    db.messages.clear();
    {
      FaultInjectingFileSystem crashing(db.fs);
      crashing.crashAt(k);
      crashing.losePowerOnCrash(losePower);
      // The texts run's last step, the deletion log's removal, comes after
      // its commit: the run is done when only that is cut off.
      const int result = db.reorganise(run, &crashing);
      if (k < operations) EXPECT_NE(result, 1);
    }
    // The replay of the next opening, cut short once, then whole.
    {
      auto def = db.fs.open("db/fdef.def", OpenMode::readWrite, Share::none);
      ASSERT_TRUE(def);
      FaultInjectingFileSystem crashing(db.fs);
      crashing.crashAt(1 + k % 4);
      crashing.losePowerOnCrash(losePower);
      recovery::Database rdb{crashing, "db/", *def, 1, 1252};
      recovery::replay(rdb, [](const char*, const std::string&) {});
    }
    const int outcome = db.replay();
    const auto files = liveFiles(db, liveNames);
    const bool old = files == before, whole = files == after || files == afterWithLog;
    EXPECT_TRUE(old || whole);
    EXPECT_NE(outcome, static_cast<int>(recovery::Outcome::failed));
    EXPECT_EQ(db.file("fdef.def")[0], 'T');
    EXPECT_EQ(db.texts(), texts);
    EXPECT_EQ(db.view(), view) << describeDifference(db.view(), view);
    // No old copy is left; a new copy only from a run cut off before its
    // commit, which the next run removes first.
    bool copies = false;
    for (const auto& name : db.names()) {
      if (!isWorkCopy(name, liveNames)) continue;
      EXPECT_TRUE(old && name[0] == 'n') << name;
      copies = true;
    }
    if (copies) {
      EXPECT_EQ(db.reorganise(run), 1) << ::testing::PrintToString(db.messages);
      for (const auto& name : db.names()) EXPECT_FALSE(isWorkCopy(name, liveNames)) << name;
    }
    if ((old || whole) && outcome != static_cast<int>(recovery::Outcome::failed) && !::testing::Test::HasFailure())
      ++recovered;
  });
  std::printf("%s reorganisation crash points: %d tried, %d recovered\n", runName(run), tried, recovered);
  EXPECT_EQ(recovered, tried);
}

// A file operation that fails during a run (a file that a reader without
// the lock opened after the run made sure every file could be moved, a full
// disk, a refused write of the journal) leaves, before any replay, the old
// files or the new ones, never some of each: other users go on reading the
// database as it stands until it is opened again.
TEST_P(CrashEveryRun, AFailedOperationNeverLeavesSomeFilesSwapped) {
  const Reorganisation run = GetParam();
  BusyDatabase pristine;
  std::set<std::string> liveNames;
  for (const auto& name : pristine.names()) liveNames.insert(name);
  const auto before = liveFiles(pristine, liveNames);

  uint64_t operations = 0;
  std::map<std::string, std::string> after;
  BusyDatabase db;
  {
    FaultInjectingFileSystem counting(db.fs);
    ASSERT_EQ(db.reorganise(run, &counting), 1) << ::testing::PrintToString(db.messages);
    operations = counting.operations();
    after = liveFiles(db, liveNames);
  }
  auto afterWithLog = after;
  if (before.count("flogdb.log")) afterWithLog["flogdb.log"] = before.at("flogdb.log");

  int tried = 0, refused = 0;
  for (uint64_t k = 1; k <= operations; ++k) {
    SCOPED_TRACE(::testing::Message() << "failure at " << k);
    ++tried;
    copyFiles(pristine.fs, &db.fs);
    db.messages.clear();
    FaultInjectingFileSystem failing(db.fs);
    failing.failAt(k);
    const int result = db.reorganise(run, &failing);
    const auto files = liveFiles(db, liveNames);
    const bool old = files == before, whole = files == after || files == afterWithLog;
    EXPECT_TRUE(old || whole) << "result " << result << " " << ::testing::PrintToString(db.messages);
    if (result == 0) {
      // Refused: nothing changed, and said.
      ++refused;
      EXPECT_TRUE(old);
      EXPECT_FALSE(db.messages.empty());
    }
  }
  std::printf("%s reorganisation failure points: %d tried, %d refused with nothing changed\n", runName(run), tried,
              refused);
}

INSTANTIATE_TEST_SUITE_P(Reorganisation, CrashEveryRun, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(runName(info.param)); });

}  // namespace
}  // namespace tolmeris::test
