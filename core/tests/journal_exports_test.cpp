// The recovery journal through bastrel's exports, under the database lock.
#include <gtest/gtest.h>

#include "database_builder.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/paths.h"
#include "tolmeris/recovery_journal.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using test::Session;

std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

class JournalExports : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.code = 3;
    db_.fields = test::standardFields();
    test::writeFixtureDatabase(dir_.path(), db_);
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setDatabaseCode(3);
  }
  void TearDown() override {
    while (session_.fields().databaseLock) unlockDB(session_.handle());
  }
  // The consistency mark, read through the lock this session holds.
  char mark() {
    char m = 0;
    DWORD got = 0;
    OVERLAPPED o{};
    ReadFile(session_.fields().databaseLock, &m, 1, &got, &o);
    return m;
  }
  std::string file(const char* name) { return test::readFile(databaseFileName(dir_.path(), 3, name)); }

  test::TempDir dir_;
  test::FixtureDatabase db_;
  Session session_;
};

TEST_F(JournalExports, AnUpdateFromStartToEnd) {
  MessageLog log;
  ASSERT_GT(testLockLock(nullptr, nullptr, session_.handle()), 0);
  ContestoRecovery context{};
  ASSERT_EQ(initRecovery(nullptr, &context, session_.handle(), 1), 1);
  EXPECT_EQ(context.databaseCode, 3);
  EXPECT_EQ(mark(), ' ');
  ASSERT_EQ(writeRecovery(nullptr, &context, "before", 2, journal::kKeyIndex, -1, 500, 6, session_.handle()), 1);
  ASSERT_EQ(writeRecovery(nullptr, &context, nullptr, 1, journal::kReindexRecord, -1, 42, 0, session_.handle()), 1);
  ASSERT_EQ(closeRecovery(&context, session_.handle()), 1);
  EXPECT_EQ(mark(), 'T');

  bool torn = true;
  auto records = journal::decodeJournal(bytes(file(journal::kFileName)), &torn);
  EXPECT_FALSE(torn);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (journal::RecordRecovery{3, 2, journal::kKeyIndex, 0, 1, 500, "before"}));
  EXPECT_EQ(records[1], (journal::RecordRecovery{3, 1, journal::kReindexRecord, 0, 1, 42, ""}));

  // The main program's note after a modification: the deletion log is made
  // when missing and its length journalled.
  ASSERT_EQ(writeRecoveryMod(nullptr, session_.handle(), 0), 1);
  EXPECT_EQ(file("flogdb.log"), "");
  records = journal::decodeJournal(bytes(file(journal::kFileName)));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2], journal::logLengthRecord(3, 0));
  EXPECT_TRUE(log.codes().empty());
}

TEST_F(JournalExports, TheStepOfALongOperationOverwritesTheFirstRecord) {
  ASSERT_GT(testLockLock(nullptr, nullptr, session_.handle()), 0);
  ContestoRecovery context{};
  ASSERT_EQ(initRecovery(nullptr, &context, session_.handle(), 13), 1);
  const std::string longer(30, 'L');
  ASSERT_EQ(writeRecoveryRistruttura(nullptr, &context, longer.c_str(), 0, journal::kRecordTexts, -1, 0, 30,
                                     session_.handle()), 1);
  ASSERT_EQ(writeRecoveryRistruttura(nullptr, &context, "\x01", 0, journal::kRecordTexts, -1, 7, 1,
                                     session_.handle()), 1);
  ASSERT_EQ(closeRecovery(&context, session_.handle()), 1);
  const std::string journal = file(journal::kFileName);
  EXPECT_EQ(journal.size(), 18u + 30);  // the older bytes stay behind the new first record
  EXPECT_EQ(journal::decodeJournal(bytes(journal))[0].offset, 7);
}

TEST_F(JournalExports, RefusesWhatWouldLoseTheWayBack) {
  MessageLog log;
  ContestoRecovery context{};
  // Without the database lock no update may start.
  EXPECT_EQ(initRecovery(nullptr, &context, session_.handle(), 1), -1);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"F002"});

  // A database left in the middle of an update is repaired from its journal
  // before a new update may empty it.
  const std::string pool = databaseFileName(dir_.path(), 3, "fstrbin1.pnt");
  test::writeFile(pool, "image and more");
  ASSERT_GT(testLockLock(nullptr, nullptr, session_.handle()), 0);
  ASSERT_EQ(initRecovery(nullptr, &context, session_.handle(), 1), 1);
  ASSERT_EQ(writeRecovery(nullptr, &context, "image", 1, journal::kPostingLists, -1, 0, 5, session_.handle()), 1);
  test::writeFile(pool, "after and more");
  CloseHandle(context.journal);  // the process "ends" here, the mark still blank
  ContestoRecovery next{};
  EXPECT_EQ(initRecovery(nullptr, &next, session_.handle(), 2), 1);
  EXPECT_EQ(test::readFile(pool), "image and more");
  EXPECT_EQ(mark(), ' ');
  EXPECT_EQ(closeRecovery(&next, session_.handle()), 1);
  EXPECT_EQ(file(journal::kFileName), "");

  // One that cannot be repaired stays as it is, with its journal.
  ASSERT_EQ(initRecovery(nullptr, &context, session_.handle(), 1), 1);
  ASSERT_EQ(writeRecovery(nullptr, &context, "image", 1, journal::kPostingLists, -1, 400, 5, session_.handle()), 1);
  CloseHandle(context.journal);
  const std::string unreplayed = file(journal::kFileName);
  EXPECT_EQ(initRecovery(nullptr, &next, session_.handle(), 2), -1);
  EXPECT_EQ(file(journal::kFileName), unreplayed);
  EXPECT_EQ(mark(), ' ');
}

}  // namespace
}  // namespace tolmeris
