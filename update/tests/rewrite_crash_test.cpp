#include <gtest/gtest.h>

#include "rewrite_fixture.h"
#include "tolmeris/index_files.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::test {
namespace {

using State = DatabaseState;

// One update touching a full text (words lost, gained, new to the index,
// held in bitmap runs), a span list, a unique code, a structure and images,
// and the record's links anchored in the full text and the span list.
const std::map<size_t, std::string> kEdits = {{0, "decreto agile nuovissimo lavoro lavoro"},
                                              {1, "A999"},
                                              {4, "lavoro|nuova materia"},
                                              {5, "regolamento|01012001\r\nlegge|03032022"},
                                              {7, "z.tif"}};

// Record 2 with links on the modified full text and span list, and on
// fields that the update leaves alone.
void linkRecordTwo(RewriteDatabase& db) {
  std::vector<size_t> at;
  db.setLinks(2, rewriteLinks(&at), 0);
}

bool counterPastEveryCode(RewriteDatabase& db) {
  const int32_t counter = db.codeCounter();
  for (const auto& [where, key] : db.view()) {
    if (where.first == keyindex::keyIndexFileName(2, 0, 0) && std::stoi(where.second.substr(1)) >= counter)
      return false;
  }
  return true;
}

TEST(RewriteCrash, EveryCrashPointIsUndoneByTheReplay) {
  RewriteDatabase pristine(rewriteDefinition(), rewriteRecords());
  linkRecordTwo(pristine);
  const State before = stateOf(pristine);

  uint64_t operations = 0;
  State updated;
  {
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    linkRecordTwo(db);
    FaultInjectingFileSystem counting(db.fs);
    ASSERT_EQ(db.rewrite(2, kEdits, &counting), 1) << ::testing::PrintToString(db.messages);
    operations = counting.operations();
    ASSERT_EQ(db.codeCounter(), 1000);  // the counter write is among the operations
    updated = stateOf(db);
    ASSERT_FALSE(updated == before);
    ASSERT_NE(updated.links, before.links);  // the update's last writes are the links
  }
  ASSERT_GT(operations, 10u);

  int tried = 0, recovered = 0;
  forEachCrashPoint(operations, [&](uint64_t k, bool losePower) {
    SCOPED_TRACE(::testing::Message() << "crash at " << k << (losePower ? " losing unflushed writes" : ""));
    ++tried;
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    linkRecordTwo(db);
    {
      FaultInjectingFileSystem crashing(db.fs);
      crashing.crashAt(k);
      crashing.losePowerOnCrash(losePower);
      db.rewrite(2, kEdits, &crashing);
    }
    // Under a mark "T" the update either never began or is whole; any
    // other is undone.
    const State& expected = markOf(db) == 'T' && stateOf(db) == updated ? updated : before;
    // The replay is itself cut short once, at an operation that depends on k.
    {
      auto def = db.fs.open("db/fdef.def", OpenMode::readWrite, Share::none);
      ASSERT_TRUE(def);
      FaultInjectingFileSystem crashing(db.fs);
      crashing.crashAt(1 + k % 5);
      crashing.losePowerOnCrash(losePower);
      recovery::Database rdb{crashing, "db/", *def, 1, 1252};
      recovery::replay(rdb, [](const char*, const std::string&) {});
    }
    const int outcome = db.replay();
    EXPECT_NE(outcome, static_cast<int>(recovery::Outcome::failed));
    const State after = stateOf(db);
    EXPECT_TRUE(after == expected) << describeDifference(after.view, expected.view);
    // The counter write is not undone, but never lags behind a code that
    // the database holds: the next code given out is free.
    const bool counterAhead = counterPastEveryCode(db);
    EXPECT_TRUE(counterAhead) << "counter " << db.codeCounter();
    // A second replay over the same journal changes nothing.
    State again = after;
    if (&expected == &before && db.fs.exists("db/recovery.tmp")) {
      {
        auto def = db.fs.open("db/fdef.def", OpenMode::readWrite, Share::none);
        ASSERT_TRUE(def);
        ASSERT_TRUE(journal::writeMark(*def, ' '));
      }
      EXPECT_NE(db.replay(), static_cast<int>(recovery::Outcome::failed));
      again = stateOf(db);
      EXPECT_TRUE(again == before) << describeDifference(again.view, before.view);
    }
    if (after == expected && again == expected && counterAhead &&
        outcome != static_cast<int>(recovery::Outcome::failed))
      ++recovered;
  });
  std::printf("rewrite crash points: %d tried, %d recovered\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
}

}  // namespace
}  // namespace tolmeris::test
