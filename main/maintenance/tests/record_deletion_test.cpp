#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "forwarding_file_system.h"
#include "maintenance_fixture.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::test {
namespace {

using Records = std::vector<std::vector<std::string>>;

// The database indexed from the records that are left, numbered as they were.
LiveView viewWithout(const std::set<int32_t>& deleted, const definition::Definition& def, const Records& all) {
  Records left;
  std::map<int32_t, int32_t> numbers;
  for (int32_t r = 1; r <= static_cast<int32_t>(all.size()); ++r) {
    if (deleted.count(r)) continue;
    left.push_back(all[static_cast<size_t>(r - 1)]);
    numbers[static_cast<int32_t>(left.size())] = r;
  }
  MaintenanceDatabase oracle(def, left);
  return renumbered(oracle.view(), numbers);
}

LiveView viewWithout(const std::set<int32_t>& deleted, bool coded = false) {
  return viewWithout(deleted, rewriteDefinition(coded), rewriteRecords());
}

TEST(RecordDeletion, LeavesTheViewOfTheRecordsThatAreLeft) {
  const std::vector<std::vector<int32_t>> cases = {{1}, {2}, {3}, {3, 1}, {2, 3}};
  for (bool coded : {false, true}) {
    for (const auto& deletions : cases) {
      SCOPED_TRACE(::testing::Message() << "deleting " << ::testing::PrintToString(deletions)
                                        << (coded ? " coded" : ""));
      MaintenanceDatabase db(rewriteDefinition(coded));
      const auto textsBefore = db.texts();
      std::vector<std::string> storedBefore;
      for (int32_t r = 1; r < db.next; ++r) {
        auto pnt = db.fs.open("db/fpnt.pnt", OpenMode::read);
        auto texts = db.fs.open("db/ftext.ind", OpenMode::read);
        records::RecordPnt entry;
        std::string stored;
        ASSERT_EQ(records::readEntry(*pnt, r, &entry), records::TextStatus::ok);
        ASSERT_EQ(records::readStoredText(*texts, entry, &stored), records::TextStatus::ok);
        storedBefore.push_back(stored);
      }
      std::set<int32_t> deleted;
      auto expectedTexts = textsBefore;
      for (int32_t r : deletions) {
        maintenance::Deleted out;
        ASSERT_EQ(db.deleteRecord(r, nullptr, &out), 1) << ::testing::PrintToString(db.messages);
        deleted.insert(r);
        expectedTexts[static_cast<size_t>(r - 1)].clear();
        EXPECT_EQ(out.liveRecords, db.next - 1 - static_cast<int32_t>(deleted.size()));
      }
      const LiveView got = db.view();
      const LiveView want = viewWithout(deleted, coded);
      EXPECT_TRUE(got == want) << describeDifference(got, want);
      EXPECT_EQ(db.texts(), expectedTexts);
      EXPECT_EQ(db.liveRecords(), db.next - 1 - static_cast<int32_t>(deleted.size()));
      EXPECT_TRUE(db.messages.empty()) << ::testing::PrintToString(db.messages);
      // One kind-1 entry a deletion, holding the text exactly as it was stored.
      const auto log = db.logEntries();
      ASSERT_EQ(log.size(), deletions.size());
      const std::string logBytes = db.fs.get("db/flogdb.log");
      for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].kind, deletion_log::kDeleted);
        EXPECT_EQ(log[i].record, deletions[i]);
        EXPECT_EQ(logBytes.substr(log[i].textOffset, static_cast<size_t>(log[i].length)),
                  storedBefore[static_cast<size_t>(deletions[i] - 1)]);
      }
      EXPECT_EQ(db.fs.get("db/fdef.def")[0], 'T');
    }
  }
}

// The keys that leave are the keys that indexing wrote, under each word
// rule: short words kept or not, digits kept, dropped, or every word dropped.
TEST(RecordDeletion, TheKeysOfEveryWordRuleLeave) {
  const Records records = {{"la legge n. 12 del 1999 su ex enti", "31121999", "42"},
                           {"il decreto 2001 su ex enti e la legge", "01012001", "7"},
                           {"legge 1999 ab", "02022002", "000042"}};
  for (uint8_t shortWords : {0, 1}) {
    for (uint8_t digits : {0, 1, 2}) {
      SCOPED_TRACE(::testing::Message() << "short words " << int(shortWords) << ", digits " << int(digits));
      KeyOptions options;
      options.shortWords = shortWords;
      options.digits = digits;
      const auto def =
          indexingDefinition({indexField(1, "Testo", "TES", kFullText, 20), indexField(2, "Data", "DAT", kDate, 8),
                              indexField(3, "Numero", "NUM", kInteger, 6)},
                             options);
      // The word rules are at work: "1999" is a key only while digits are kept, "ex" only with short words.
      MaintenanceDatabase whole(def, records);
      const LiveView all = whole.view();
      EXPECT_EQ(all.count({"find1.ind", "1999"}), digits == 1 ? 1u : 0u);
      EXPECT_EQ(all.count({"find1.ind", "ex"}), shortWords && digits != 2 ? 1u : 0u);
      for (int32_t r : {1, 2, 3}) {
        MaintenanceDatabase db(def, records);
        ASSERT_EQ(db.deleteRecord(r), 1) << ::testing::PrintToString(db.messages);
        const LiveView got = db.view();
        const LiveView want = viewWithout({r}, def, records);
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(got == want) << "record " << r << ": " << describeDifference(got, want);
        EXPECT_TRUE(db.messages.empty()) << ::testing::PrintToString(db.messages);
      }
    }
  }
}

// The keys analysed before the lock are taken when the record is as it was
// then, and the deletion leaves what one without them leaves; when the
// record was rewritten since, or they were made for another record, they
// are not taken: the keys that leave are the record's keys of now.
TEST(RecordDeletion, KeysPreparedBeforeTheLockAreTakenOnlyWhileTheyHold) {
  struct Case {
    const char* what;
    int32_t deleted, preparedFor;
    bool rewrittenBetween;
  };
  for (const Case& c : {Case{"as prepared", 1, 1, false}, Case{"as prepared", 3, 3, false},
                        Case{"rewritten since", 2, 2, true}, Case{"prepared for another", 2, 3, false}}) {
    SCOPED_TRACE(::testing::Message() << c.what << ", record " << c.deleted);
    MaintenanceDatabase db;
    update::PreparedRemoval prepared;
    ASSERT_TRUE(update::prepareRemoval(db.database(), db.indexed.host, c.preparedFor, &prepared));
    EXPECT_FALSE(prepared.keyRecords.empty());
    if (c.rewrittenBetween) ASSERT_EQ(db.rewrite(c.deleted, {{0, "bilancio consuntivo del comune"}}), 1);
    ASSERT_EQ(db.deleteRecord(c.deleted, nullptr, nullptr, &prepared), 1) << ::testing::PrintToString(db.messages);
    const LiveView got = db.view();
    const LiveView want = viewWithout({c.deleted});
    EXPECT_TRUE(got == want) << describeDifference(got, want);
    EXPECT_TRUE(db.messages.empty()) << ::testing::PrintToString(db.messages);
  }
  // A record that cannot be read is left to the deletion under the lock.
  MaintenanceDatabase db;
  ASSERT_EQ(db.deleteRecord(2), 1);
  update::PreparedRemoval prepared;
  EXPECT_FALSE(update::prepareRemoval(db.database(), db.indexed.host, 2, &prepared));
  EXPECT_FALSE(update::prepareRemoval(db.database(), db.indexed.host, 9, &prepared));
}

TEST(RecordDeletion, ADeletedRecordOrANumberOutsideIsRefusedWithoutChange) {
  MaintenanceDatabase db;
  ASSERT_EQ(db.deleteRecord(2), 1);
  db.messages.clear();
  std::map<std::string, std::string> before;
  for (const auto& [path, bytes] : db.fs.files()) before[path] = *bytes;

  // Deleted already: a journal opened and closed, nothing else.
  EXPECT_EQ(db.deleteRecord(2), 0);
  for (int32_t outside : {0, -1, db.next, db.next + 5}) EXPECT_EQ(db.deleteRecord(outside), 0);
  EXPECT_EQ(db.messages, std::vector<std::string>(5, "Q074"));
  for (const auto& [path, bytes] : db.fs.files()) {
    if (path == "db/recovery.tmp") continue;
    EXPECT_EQ(*bytes, before[path]) << path;
  }
  EXPECT_EQ(db.fs.get("db/fdef.def")[0], 'T');
}

// A key that its index lost is told, and every other key still leaves.
TEST(RecordDeletion, AKeyGoneFromItsIndexIsToldAndTheDeletionGoesOn) {
  MaintenanceDatabase db;
  const std::string name = keyindex::keyIndexFileName(9, 0, keyindex::kValueKey);  // the author span, length 30
  std::string index = db.fs.get("db/" + name);
  const size_t recordSize = 30 + keyindex::kEntryBytes;
  const int64_t at = keyindex::findKey({reinterpret_cast<const uint8_t*>(index.data()), index.size()}, 30, "Bianchi");
  ASSERT_GE(at, 0);
  index.erase(static_cast<size_t>(at), recordSize);
  db.fs.put("db/" + name, index);

  ASSERT_EQ(db.deleteRecord(2), 1);
  EXPECT_EQ(db.messages, std::vector<std::string>{"D014:Bianchi"});
  const LiveView got = db.view();
  const LiveView want = viewWithout({2});
  EXPECT_TRUE(got == want) << describeDifference(got, want);
  EXPECT_EQ(db.liveRecords(), 2);
}

TEST(RecordDeletion, DamagedFilesFailAndTheRepairGivesTheRecordBack) {
  struct Case {
    const char* name;
    std::function<void(MemoryFileSystem&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"text offset past ftext.ind",
       [](MemoryFileSystem& fs) {
         std::string pnt = fs.get("db/fpnt.pnt");
         pnt[30 + 0] = '\x7f';
         pnt[30 + 3] = '\x10';
         fs.put("db/fpnt.pnt", pnt);
       },
       "F003"},
      {"a posting outside its pool", [](MemoryFileSystem& fs) { fs.put("db/fstrbin1.pnt", ""); }, "F003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaintenanceDatabase db;
    c.damage(db.fs);
    const LiveView before = db.view();
    EXPECT_EQ(db.deleteRecord(2), -1);
    ASSERT_FALSE(db.messages.empty());
    EXPECT_EQ(db.messages.front().substr(0, 4), c.message) << ::testing::PrintToString(db.messages);
    EXPECT_NE(db.replay(), static_cast<int>(recovery::Outcome::failed));
    EXPECT_EQ(db.liveRecords(), 3);
    EXPECT_EQ(db.fs.get("db/fdef.def")[0], 'T');
  }
}

// An indexing run that committed its replacement list and was cut off is
// completed before the deletion reads an index; a list that was never
// written whole is dropped; a list that cannot be completed stops the
// deletion before it writes anything.
TEST(RecordDeletion, AnUnfinishedIndexingRunIsSettledFirst) {
  {
    MaintenanceDatabase db;
    db.fs.put("db/freplace.lst", "incremental\n1 4");
    ASSERT_EQ(db.deleteRecord(2), 1) << ::testing::PrintToString(db.messages);
    EXPECT_FALSE(db.fs.exists("db/freplace.lst"));
    const LiveView got = db.view();
    const LiveView want = viewWithout({2});
    EXPECT_TRUE(got == want) << describeDifference(got, want);
  }
  {
    MaintenanceDatabase db;
    // Whole, but the record pointers it would put in place are not there.
    db.fs.put("db/freplace.lst", "incremental\n1 4 3 0 0\n01/01/26\ninput.dat\nend\n");
    std::map<std::string, std::string> before;
    for (const auto& [path, bytes] : db.fs.files()) before[path] = *bytes;
    EXPECT_EQ(db.deleteRecord(2), -1);
    // The completion speaks through the indexing host, as an indexing run does.
    EXPECT_EQ(db.indexed.host.messages, std::vector<std::string>{"F002:db/fpnt.new"});
    for (const auto& [path, bytes] : db.fs.files()) {
      if (path == "db/recovery.tmp" || path == "db/fdef.def") continue;
      EXPECT_EQ(*bytes, before[path]) << path;
    }
    EXPECT_EQ(db.liveRecords(), 3);
  }
}

// A log that cannot be written undoes the deletion: a record deleted with no
// version in the log could never be restored. The next opening gives it
// back whole, and the log holds no torn entry.
TEST(RecordDeletion, ALogWriteThatFailsUndoesTheDeletion) {
  MaintenanceDatabase db;
  ASSERT_EQ(db.deleteRecord(1), 1);
  const std::string logBefore = db.fs.get("db/flogdb.log");
  const LiveView viewBefore = db.view();
  const auto textsBefore = db.texts();
  FaultInjectingFileSystem failing(db.fs);
  failing.failWritesTo("db/flogdb.log");
  EXPECT_EQ(db.deleteRecord(3, &failing), -1);
  EXPECT_EQ(db.messages.back(), "F008:db/flogdb.log");
  EXPECT_EQ(db.fs.get("db/flogdb.log"), logBefore);
  EXPECT_EQ(db.replay(), static_cast<int>(recovery::Outcome::repaired));
  EXPECT_EQ(db.view(), viewBefore);
  EXPECT_EQ(db.texts(), textsBefore);
  EXPECT_EQ(db.liveRecords(), 2);
  EXPECT_EQ(db.fs.get("db/flogdb.log"), logBefore);
}

// A log whose last entry an earlier writer left torn: the deletion cuts it
// back to its last whole entry before it appends, so that its own entry is
// read (it would stand hidden behind the torn bytes). A head that no entry
// holds before the end is damage: the deletion refuses it, naming the log.
TEST(RecordDeletion, ATornLastLogEntryIsCutBackBeforeTheAppend) {
  MaintenanceDatabase db;
  ASSERT_EQ(db.deleteRecord(1), 1);
  const std::string whole = db.fs.get("db/flogdb.log");
  const auto head = deletion_log::encodeHead(deletion_log::kDeleted, 2, 500, {});
  for (size_t cut : {size_t{3}, deletion_log::kHeadSize, deletion_log::kHeadSize + 20}) {
    SCOPED_TRACE(cut);
    MaintenanceDatabase torn;
    ASSERT_EQ(torn.deleteRecord(1), 1);
    std::string bytes = whole + std::string(reinterpret_cast<const char*>(head.data()), head.size());
    bytes.append(500, 'x');
    torn.fs.put("db/flogdb.log", bytes.substr(0, whole.size() + cut));
    ASSERT_EQ(torn.deleteRecord(3), 1) << ::testing::PrintToString(torn.messages);
    const auto entries = torn.logEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].record, 3);
    EXPECT_EQ(torn.fs.get("db/flogdb.log").compare(0, whole.size(), whole), 0);
  }
  MaintenanceDatabase damaged;
  ASSERT_EQ(damaged.deleteRecord(1), 1);
  std::string bytes = damaged.fs.get("db/flogdb.log");
  bytes[0] = 9;  // no kind of entry
  damaged.fs.put("db/flogdb.log", bytes);
  EXPECT_EQ(damaged.deleteRecord(3), -1);
  EXPECT_EQ(damaged.messages.back(), "F003:db/flogdb.log");
  EXPECT_EQ(damaged.fs.get("db/flogdb.log"), bytes);
  EXPECT_EQ(damaged.replay(), static_cast<int>(recovery::Outcome::repaired));
  EXPECT_EQ(damaged.liveRecords(), 2);
}

struct State {
  LiveView view;
  std::vector<std::string> texts;
  int32_t live = 0;
  bool operator==(const State&) const = default;
};

State stateOf(MaintenanceDatabase& db) {
  return {db.view(), db.texts(), db.liveRecords()};
}

char markOf(MaintenanceDatabase& db) {
  return db.fs.get("db/fdef.def")[0];
}

// Deletion cut short at every changing operation, with and without the
// loss of unflushed writes: the repair gives back the database as it was,
// its log included, or the deletion is whole with the record's text logged:
// a deleted record always has a version to restore.
TEST(RecordDeletionCrash, EveryCrashPointIsUndoneByTheReplay) {
  MaintenanceDatabase pristine;
  const State before = stateOf(pristine);
  const std::string logBefore = pristine.fs.get("db/flogdb.log");
  uint64_t operations = 0;
  State deleted;
  {
    MaintenanceDatabase db;
    FaultInjectingFileSystem counting(db.fs);
    ASSERT_EQ(db.deleteRecord(1, &counting), 1) << ::testing::PrintToString(db.messages);
    operations = counting.operations();
    deleted = stateOf(db);
  }
  ASSERT_GT(operations, 10u);
  int tried = 0, recovered = 0;
  for (uint64_t k = 1; k <= operations; ++k) {
    for (bool losePower : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "crash at " << k << (losePower ? " losing unflushed writes" : ""));
      ++tried;
      MaintenanceDatabase db;
      {
        FaultInjectingFileSystem crashing(db.fs);
        crashing.crashAt(k);
        crashing.losePowerOnCrash(losePower);
        db.deleteRecord(1, &crashing);
      }
      const bool whole = markOf(db) == 'T' && stateOf(db) == deleted;
      const State& expected = whole ? deleted : before;
      const int outcome = db.replay();
      EXPECT_NE(outcome, static_cast<int>(recovery::Outcome::failed));
      const State after = stateOf(db);
      EXPECT_TRUE(after == expected) << describeDifference(after.view, expected.view) << " live " << after.live;
      const std::string log = db.fs.get("db/flogdb.log");
      const auto entries = db.logEntries();
      const bool logSound = whole ? log.compare(0, logBefore.size(), logBefore) == 0 && !entries.empty() &&
                                        entries.back().kind == deletion_log::kDeleted &&
                                        entries.back().record == 1 &&
                                        entries.back().textOffset + entries.back().length == log.size() &&
                                        entries.back().textOffset == logBefore.size() + deletion_log::kHeadSize
                                  : log == logBefore;
      EXPECT_TRUE(logSound) << "log of " << log.size() << " bytes, " << logBefore.size() << " before";
      // What was undone can be done again.
      bool again = true;
      if (!whole) {
        db.messages.clear();
        again = db.deleteRecord(1) == 1 && stateOf(db) == deleted;
        EXPECT_TRUE(again) << ::testing::PrintToString(db.messages);
      }
      if (after == expected && logSound && again && outcome != static_cast<int>(recovery::Outcome::failed))
        ++recovered;
    }
  }
  std::printf("deletion crash points: %d tried, %d recovered\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
}

// ---- What a deletion waits for ----

// A deletion waits for the disk as few times as its safety allows: the
// journal twice (emptied with the log's length, then every before-image,
// the entry's with the indexes'), the definition twice (its blank mark and
// "T", the live count written with it), an adjacency file at most twice
// (its new blocks before the links to them), and every other file it wrote
// once.
TEST(RecordDeletion, EachFileIsFlushedOnlyAsOftenAsItsOrderNeeds) {
  for (bool coded : {false, true}) {
    SCOPED_TRACE(coded ? "coded" : "plain");
    MaintenanceDatabase db(rewriteDefinition(coded), rewriteRecords());
    CallCounting counting(db.fs);
    ASSERT_EQ(db.deleteRecord(1, &counting), 1) << ::testing::PrintToString(db.messages);
    std::map<std::string, int> flushed;
    for (const auto& [path, n] : counting.flushes)
      if (n > 0) flushed[path] = n;
    EXPECT_EQ(flushed["db/" + std::string(journal::kFileName)], 2);
    EXPECT_EQ(flushed["db/fdef.def"], 2);
    EXPECT_EQ(flushed["db/" + std::string(records::kPntFile)], 1);
    EXPECT_EQ(flushed["db/flogdb.log"], 1);
    int adjacency = 0;
    for (const auto& [path, n] : flushed) {
      SCOPED_TRACE(path);
      if (path.rfind("db/fadj", 0) == 0 || path.rfind("db/ad", 0) == 0) {
        ++adjacency;
        EXPECT_LE(n, 2);
      } else if (path != "db/" + std::string(journal::kFileName) && path != "db/fdef.def") {
        EXPECT_EQ(n, 1);
      }
    }
    EXPECT_GT(adjacency, 0);
    std::printf("deletion flushes (%s):", coded ? "coded" : "plain");
    for (const auto& [path, n] : flushed) std::printf(" %s %d", path.c_str(), n);
    std::printf("\n");
  }
}

}  // namespace
}  // namespace tolmeris::test
