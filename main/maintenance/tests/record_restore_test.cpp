/*
 * Checks that restoring a record's version from the deletion log brings back text, keys and live
 * count, that a refusal writes nothing, and that a restore cut short can be finished. The plain
 * tests delete or rewrite a record, restore it and compare the live view and texts with those
 * taken before. The crash tests count the changing operations of an undisturbed run and then crash
 * at each in turn on a fresh database. The first follows with replay, settle and, where the
 * version is still offered, a second restore; the second cuts settle itself.
 */
#include <gtest/gtest.h>

#include "maintenance_fixture.h"
#include "tolmeris/restore_list.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::test {
namespace {

// The text as stored, which is the form the log takes. A failed read gives an empty string and no
// test failure.
std::string storedText(MaintenanceDatabase& db, int32_t record) {
  auto pnt = db.fs.open("db/fpnt.pnt", OpenMode::read);
  auto texts = db.fs.open("db/ftext.ind", OpenMode::read);
  records::RecordPnt entry;
  std::string stored;
  if (records::readEntry(*pnt, record, &entry) != records::TextStatus::ok ||
      records::readStoredText(*texts, entry, &stored) != records::TextStatus::ok)
    return {};
  return stored;
}

// The entry a modification leaves in the log: the text before the change.
void logOldText(MaintenanceDatabase& db, int32_t record, const std::string& stored) {
  auto log = db.fs.open("db/flogdb.log", OpenMode::openOrCreate, Share::none);
  ASSERT_EQ(deletion_log::appendStoredText(*log, deletion_log::kOldText, record, stored, {1, 2, 2020, 3, 4, 5}),
            deletion_log::Append::ok);
}

// A restore does not remove the log entry but changes its kind to kRestored, which takes it off
// versions. Each record gets a fresh database, so front() is that record's entry.
TEST(RecordRestore, ADeletedRecordComesBackAsItWas) {
  for (bool coded : {false, true}) {
    for (int32_t r : {1, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << "record " << r << (coded ? " coded" : ""));
      MaintenanceDatabase db(rewriteDefinition(coded));
      const LiveView before = db.view();
      const auto texts = db.texts();
      ASSERT_EQ(db.deleteRecord(r), 1);
      ASSERT_EQ(db.versions(r).size(), 1u);
      ASSERT_EQ(db.restoreLast(r), 1) << ::testing::PrintToString(db.messages);
      const LiveView after = db.view();
      EXPECT_TRUE(after == before) << describeDifference(after, before);
      EXPECT_EQ(db.texts(), texts);
      EXPECT_EQ(db.liveRecords(), 3);
      EXPECT_TRUE(db.versions(r).empty());
      EXPECT_EQ(db.logEntries().front().kind, deletion_log::kRestored);
      EXPECT_TRUE(db.messages.empty()) << ::testing::PrintToString(db.messages);
      EXPECT_FALSE(db.fs.exists("local/fsortind.ind"));
    }
  }
}

TEST(RecordRestore, AnOlderVersionOfALiveRecordReplacesItsTextAndKeys) {
  MaintenanceDatabase db;
  const LiveView before = db.view();
  const auto texts = db.texts();
  // Read before the rewrite replaces it.
  const std::string old = storedText(db, 1);
  ASSERT_EQ(db.rewrite(1, {{0, "testo nuovo del tutto"}, {3, "sette"}, {7, "z.tif"}}), 1);
  logOldText(db, 1, old);
  // If the rewrite had left the view alone, the comparison after the restore would prove nothing.
  ASSERT_FALSE(db.view() == before);
  ASSERT_EQ(db.restoreLast(1), 1) << ::testing::PrintToString(db.messages);
  const LiveView after = db.view();
  EXPECT_TRUE(after == before) << describeDifference(after, before);
  EXPECT_EQ(db.texts(), texts);
  EXPECT_EQ(db.liveRecords(), 3);  // the record was live: the count stays
  EXPECT_EQ(db.fs.get("db/fdef.def")[0], 'T');
}

// A used entry stays used when the record is deleted again; the second deletion adds its own, and
// the text offset shows that this is the one offered.
TEST(RecordRestore, DeleteRestoreDeleteLeavesTwoDeletionsOfWhichOneIsUsed) {
  MaintenanceDatabase db;
  ASSERT_EQ(db.deleteRecord(2), 1);
  ASSERT_EQ(db.restoreLast(2), 1);
  ASSERT_EQ(db.deleteRecord(2), 1);
  const auto log = db.logEntries();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].kind, deletion_log::kRestored);
  EXPECT_EQ(log[1].kind, deletion_log::kDeleted);
  ASSERT_EQ(db.versions(2).size(), 1u);
  EXPECT_EQ(db.versions(2)[0].textOffset, log[1].textOffset);
  EXPECT_EQ(db.liveRecords(), 2);
}

// Deleting record 1 frees its code A100 and record 2 takes it, so restoring record 1 would make
// the code double. The refusal gives 0 and names the value and the field.
TEST(RecordRestore, AUniqueValueHeldByAnotherRecordRefusesBeforeAnyWrite) {
  MaintenanceDatabase db;
  ASSERT_EQ(db.deleteRecord(1), 1);
  ASSERT_EQ(db.rewrite(2, {{1, "A100"}}), 1) << ::testing::PrintToString(db.messages);
  std::map<std::string, std::string> before;
  for (const auto& [path, bytes] : db.fs.files()) before[path] = *bytes;
  db.messages.clear();
  EXPECT_EQ(db.restoreLast(1), 0);
  EXPECT_EQ(db.messages, std::vector<std::string>{"Q046:A100:Codice"});
  // A path that is new gives an empty string in before, so a file added with content fails here
  // too.
  for (const auto& [path, bytes] : db.fs.files()) EXPECT_EQ(*bytes, before[path]) << path;
}

TEST(RecordRestore, AVersionChangedMeanwhileIsRefused) {
  MaintenanceDatabase db;
  ASSERT_EQ(db.deleteRecord(3), 1);
  const auto version = db.versions(3).at(0);
  ASSERT_EQ(db.restore(3, version), 1);
  db.messages.clear();
  // The same version again: its head now says it was restored.
  EXPECT_EQ(db.restore(3, version), 0);
  maintenance::VersioneLog wrong = version;
  // No entry can be found one byte further on, so this is refused like the used version: the log
  // is looked at again, not just what the caller passes.
  wrong.textOffset += 1;
  EXPECT_EQ(db.restore(3, wrong), 0);
  EXPECT_EQ(db.messages, (std::vector<std::string>{"Q063", "Q063"}));
}

TEST(RecordRestore, CopiesLeftByAnEarlierMergeAreNotMovedIn) {
  MaintenanceDatabase db;
  const LiveView before = db.view();
  ASSERT_EQ(db.deleteRecord(2), 1);
  // Put there after the deletion, so the restore meets them at its start. Moved in, they would
  // replace live indexes with the word stale and the views would differ.
  db.fs.put("db/find3.new", "stale");
  db.fs.put("db/fadj1.new", "stale");
  ASSERT_EQ(db.restoreLast(2), 1) << ::testing::PrintToString(db.messages);
  const LiveView after = db.view();
  EXPECT_TRUE(after == before) << describeDifference(after, before);
}

// A failed write gives -1, where a refusal gives 0, and the version stays on offer for another
// try.
TEST(RecordRestore, AFullDiskInTheTextAppendChangesNothing) {
  MaintenanceDatabase db;
  ASSERT_EQ(db.deleteRecord(2), 1);
  std::map<std::string, std::string> before;
  for (const auto& [path, bytes] : db.fs.files()) before[path] = *bytes;
  FaultInjectingFileSystem full(db.fs);
  full.failWritesTo("db/ftext.ind");
  EXPECT_EQ(db.restoreLast(2, &full), -1);
  EXPECT_EQ(db.messages.back(), "F008:db/ftext.ind");
  for (const auto& [path, bytes] : db.fs.files()) EXPECT_EQ(*bytes, before[path]) << path;
  EXPECT_EQ(db.versions(2).size(), 1u);
}

// A restore cut short at every changing operation: after the repair and the
// completion that the next writer makes, no live index is missing, and the
// record is back whole with its version used, or the version can still be
// restored and a second restore completes (the keys never counted twice).
TEST(RecordRestoreCrash, EveryCrashPointLeavesTheRecordRestorable) {
  for (bool live : {false, true}) {
    SCOPED_TRACE(live ? "an older version of a live record" : "a deleted record");
    MaintenanceDatabase pristine;
    const LiveView original = pristine.view();
    const auto originalTexts = pristine.texts();
    // Works on the plain file system, so these steps are neither counted nor crashed, and crash
    // point 1 is the restore's own first operation.
    auto prepare = [&](MaintenanceDatabase& db) {
      if (live) {
        const std::string old = storedText(db, 1);
        ASSERT_EQ(db.rewrite(1, {{0, "testo nuovo del tutto"}, {3, "sette"}}), 1);
        logOldText(db, 1, old);
      } else {
        ASSERT_EQ(db.deleteRecord(1), 1);
      }
    };
    uint64_t operations = 0;
    {
      MaintenanceDatabase db;
      prepare(db);
      FaultInjectingFileSystem counting(db.fs);
      ASSERT_EQ(db.restoreLast(1, &counting), 1) << ::testing::PrintToString(db.messages);
      operations = counting.operations();
    }
    ASSERT_GT(operations, 10u);
    int tried = 0, recovered = 0;
    for (uint64_t k = 1; k <= operations; ++k) {
      for (bool losePower : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "crash at " << k << (losePower ? " losing unflushed writes" : ""));
        ++tried;
        MaintenanceDatabase db;
        prepare(db);
        {
          FaultInjectingFileSystem crashing(db.fs);
          crashing.crashAt(k);
          crashing.losePowerOnCrash(losePower);
          // The result is not checked, since a late crash may leave the restore already done. The
          // failing file system ends with this block, and what follows works on the files it left.
          db.restoreLast(1, &crashing);
        }
        EXPECT_NE(db.replay(), static_cast<int>(recovery::Outcome::failed));
        EXPECT_EQ(db.settle(), 1) << ::testing::PrintToString(db.messages);
        bool indexesThere = true;
        for (const auto& [path, bytes] : pristine.fs.files()) {
          // The names come from the untouched database, so an index removed but not yet replaced
          // at the crash is noticed.
          if (path.find("db/find") == 0 || path.find("db/fadj") == 0 || path.find("db/st") == 0 ||
              path.find("db/ad") == 0)
            indexesThere = db.fs.exists(path) && indexesThere;
        }
        EXPECT_TRUE(indexesThere);
        db.messages.clear();
        // No version left means that the restore went through and counts as 1; otherwise it is
        // done a second time and has to succeed.
        const int again = db.versions(1).empty() ? 1 : db.restoreLast(1);
        EXPECT_EQ(again, 1) << ::testing::PrintToString(db.messages);
        const LiveView after = db.view();
        // Occurrences included: a restore done again over indexes that a
        // first one had partly reached would count the record's twice.
        const bool same = after == original && db.texts() == originalTexts && db.liveRecords() == 3;
        EXPECT_TRUE(same) << describeDifference(after, original)
                          << ::testing::PrintToString(db.messages) << ::testing::PrintToString(db.indexed.host.messages)
                          << " versions " << db.versions(1).size() << " live " << db.liveRecords();
        if (indexesThere && again == 1 && same) ++recovered;
      }
    }
    std::printf("restore crash points (%s): %d tried, %d recovered\n", live ? "older version" : "deleted record", tried,
                recovered);
    EXPECT_EQ(recovered, tried);
  }
}

// A restore cut short once committed (its list written, nothing moved yet)
// is completed by the next writer; that completion, cut short at each of its
// changing operations in turn, is completed again whole by the writer after
// it, and the record is back as one restore leaves it.
TEST(RecordRestoreCrash, TheCompletionOfACommittedRestoreCanBeCutAnywhere) {
  const auto prepare = [](MaintenanceDatabase& db) { ASSERT_EQ(db.deleteRecord(1), 1); };
  MaintenanceDatabase whole;
  prepare(whole);
  ASSERT_EQ(whole.restoreLast(1), 1);
  const LiveView restored = whole.view();
  const auto restoredTexts = whole.texts();

  // The first point at which the restore stands committed.
  uint64_t commit = 0;
  // Crash points are tried upwards. A result of 1 means the crash came too late to stop the
  // restore, so the search ends with commit still 0 and the assertion below fails; 1000 bounds the
  // search.
  for (uint64_t k = 1; commit == 0 && k < 1000; ++k) {
    MaintenanceDatabase db;
    prepare(db);
    FaultInjectingFileSystem crashing(db.fs);
    crashing.crashAt(k);
    if (db.restoreLast(1, &crashing) == 1) break;
    // A list that exists but does not parse may have been cut while being written, and is not
    // taken as committed.
    if (db.fs.exists("db/" + std::string(restore_list::kFileName)) &&
        restore_list::RestoreEnd::parse(db.fs.get("db/" + std::string(restore_list::kFileName))))
      commit = k;
  }
  ASSERT_GT(commit, 0u);
  // Builds the committed state anew for each trial, since a completion uses it up.
  const auto committed = [&](MaintenanceDatabase& db) {
    prepare(db);
    FaultInjectingFileSystem crashing(db.fs);
    crashing.crashAt(commit);
    db.restoreLast(1, &crashing);
  };
  uint64_t operations = 0;
  {
    MaintenanceDatabase db;
    committed(db);
    FaultInjectingFileSystem counting(db.fs);
    ASSERT_EQ(db.settle(&counting), 1) << ::testing::PrintToString(db.messages);
    operations = counting.operations();
    EXPECT_EQ(db.view(), restored);
  }
  int tried = 0, recovered = 0;
  // Points are counted from the completion's own first operation, because a new fault layer is put
  // on after the state is committed.
  forEachCrashPoint(operations, [&](uint64_t k, bool losePower) {
    SCOPED_TRACE(::testing::Message() << "completion cut at " << k << (losePower ? " losing unflushed writes" : ""));
    ++tried;
    MaintenanceDatabase db;
    committed(db);
    {
      FaultInjectingFileSystem crashing(db.fs);
      crashing.crashAt(k);
      crashing.losePowerOnCrash(losePower);
      db.settle(&crashing);
    }
    db.messages.clear();
    const bool settled = db.settle() == 1;
    // The list has to be gone as well: left behind, it would call for the completion again.
    const bool same = db.view() == restored && db.texts() == restoredTexts && db.liveRecords() == 3 &&
                      db.versions(1).empty() && !db.fs.exists("db/" + std::string(restore_list::kFileName));
    EXPECT_TRUE(settled && same) << ::testing::PrintToString(db.messages) << describeDifference(db.view(), restored);
    if (settled && same) ++recovered;
  });
  std::printf("restore completion crash points: %d tried, %d recovered\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
}

}  // namespace
}  // namespace tolmeris::test
