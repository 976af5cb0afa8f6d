/*
 * Checks that a reset empties a database or leaves it untouched, and that the indexing options
 * change only their own bytes of fdef.def. Each test builds its own MaintenanceDatabase, runs the
 * operation under an exclusive lock on fdef.def and then reads the files back. Faults come from a
 * FaultInjectingFileSystem wrapped around the database's file system: it holds a file, counts
 * operations or stops at a chosen one. After a crash the wrapper is dropped and settle() repairs
 * what is left, as the next opening would.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "database_reset.h"
#include "indexing_options.h"
#include "maintenance_fixture.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/database_files.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::test {
namespace {

// Reads fdef.def anew on each call, so it shows what is stored and not the copy in db.indexed.def.
int32_t counter(MaintenanceDatabase& db, size_t offset) {
  const std::string bytes = db.fs.get(db.folder() + "fdef.def");
  return unpackLong(bytes.data() + offset);
}

// Runs the reset through `files` when given, else directly on db.fs. A definition that cannot be
// opened exclusively gives -1. The lock lasts until the return, so a test can open fdef.def again
// afterwards. Messages are kept as "code:a", with the colon even when a is empty; the third
// argument is dropped.
int reset(MaintenanceDatabase& db, FileSystem* files = nullptr, maintenance::ResetCounts* counts = nullptr) {
  FileSystem& use = files ? *files : db.fs;
  auto lock = use.open(db.folder() + "fdef.def", OpenMode::readWrite, Share::none);
  if (!lock) return -1;
  const update::Database d{use, db.folder(), db.indexed.def, *lock, 1, 1252};
  return maintenance::azzeraDatabase(
      d, db.indexed.host,
      [&](const char* code, const std::string& a, const std::string&) { db.messages.push_back(code + (":" + a)); },
      counts);
}

// The database's files other than its definition, its layouts, its
// stop-word list and the indexing's error report.
std::vector<std::string> dataFilesPresent(MaintenanceDatabase& db) {
  // fdef.def is not among the names filtered below although it outlives a reset, so the tests that
  // expect an empty list rely on dataFiles not returning it.
  std::vector<std::string> out;
  for (const auto& [path, bytes] : dataFiles(db.fs)) {
    // A prefix test: rfind from position 0 can only match at the start, so paths outside the
    // database's folder are skipped.
    if (path.rfind(db.folder(), 0) != 0) continue;
    const std::string name = path.substr(db.folder().size());
    if (name != "flayout.def" && name != "llayout.def" && name != "stopword.ths" && name != "error.txt")
      out.push_back(name);
  }
  return out;
}

TEST(DatabaseReset, DeletesEveryDataFileAndThenResetsTheCounts) {
  MaintenanceDatabase db;
  ASSERT_EQ(db.deleteRecord(2), 1);  // a deletion log and a used journal
  // Leftover .old files must go too, even though this reset did not make them.
  db.fs.put(db.folder() + "ad006001.old", "left by an earlier run");
  db.fs.put(db.folder() + "fstrbin3.old", "x");
  db.fs.put(db.folder() + "stopword.ths", std::string(20, 'a'));
  ASSERT_FALSE(dataFilesPresent(db).empty());
  // Neither value is a possible result here, so the 1 and 0 expected below show that the reset
  // filled both in.
  maintenance::ResetCounts counts{7, 7};
  ASSERT_EQ(reset(db, nullptr, &counts), 1) << ::testing::PrintToString(db.messages);
  EXPECT_EQ(dataFilesPresent(db), std::vector<std::string>{}) << ::testing::PrintToString(dataFilesPresent(db));
  EXPECT_EQ(counter(db, definition::kNextRecord), 1);
  EXPECT_EQ(counter(db, definition::kLiveRecords), 0);
  EXPECT_EQ(counts.nextRecord, 1);
  EXPECT_EQ(counts.liveRecords, 0);
  EXPECT_TRUE(db.fs.exists(db.folder() + "stopword.ths"));
  // The definition is whole, its mark "T", its fields as before.
  const std::string bytes = db.fs.get(db.folder() + "fdef.def");
  EXPECT_EQ(bytes[0], 'T');
  auto read = definition::readDefinition({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(read.definition);
  EXPECT_EQ(read.definition->fields, db.indexed.def.fields);
}

// A next record number of 1 marks the database as empty. The data files are still deleted and the
// reset still returns 1, but the counts are not rewritten: the 5 stays.
TEST(DatabaseReset, AnEmptyDatabaseKeepsItsCounts) {
  MaintenanceDatabase db;
  std::string bytes = db.fs.get(db.folder() + "fdef.def");
  packLong(1, bytes.data() + definition::kNextRecord);
  packLong(5, bytes.data() + definition::kLiveRecords);  // odd, but not the reset's to mend
  db.fs.put(db.folder() + "fdef.def", bytes);
  ASSERT_EQ(reset(db), 1);
  EXPECT_EQ(counter(db, definition::kNextRecord), 1);
  EXPECT_EQ(counter(db, definition::kLiveRecords), 5);
  EXPECT_EQ(dataFilesPresent(db), std::vector<std::string>{});
}

// One held file must stop the reset before anything is deleted. The files, the mark and the
// counter (4, for three records) stay as they were, no recovery.tmp remains, and the message names
// the held file.
TEST(DatabaseReset, AFileHeldByAnotherUserResetsNothing) {
  MaintenanceDatabase db;
  const DatabaseState before = stateOf(db);
  FaultInjectingFileSystem files(db.fs);
  files.hold(db.folder() + "find1.ind");
  EXPECT_EQ(reset(db, &files), -1);
  EXPECT_NE(std::find(db.messages.begin(), db.messages.end(), "F002:" + db.folder() + "find1.ind"),
            db.messages.end())
      << ::testing::PrintToString(db.messages);
  EXPECT_TRUE(stateOf(db) == before);
  EXPECT_EQ(markOf(db), 'T');
  EXPECT_FALSE(db.fs.exists(db.folder() + "recovery.tmp"));
  EXPECT_EQ(counter(db, definition::kNextRecord), 4);
}

// The names come from the field definitions alone, with no file system asked, so they include
// files that need not exist, such as the .old ones.
TEST(DatabaseFiles, ListsEveryFieldsIndexesAndTheFixedFiles) {
  auto names = databasefiles::dataFileNames(rewriteFields());
  for (const char* name : {"ftext.ind", "pntlink.pnt", "fpnt.old", "fstrbin3.old", "flogdb.log", "recovery.tmp",
                           "find1.ind", "fadj1.old", "find6.ind", "st006001.ind", "st006002.ftx", "ad006002.ind",
                           "ad006001.old", "find9.ftx"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  // The definition must never be listed: a reset that deletes by this list would lose the
  // database's fields and counts.
  EXPECT_EQ(std::find(names.begin(), names.end(), "fdef.def"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "st006003.ind"), names.end());
}

// A reset cut short anywhere: the next opening's repair leaves the database
// as it was or empty, its counts agreeing with its files.
TEST(DatabaseResetCrash, EveryCrashPointLeavesTheDatabaseWholeOrEmpty) {
  // A first run without a fault counts the file operations, which gives the range of crash points
  // to try.
  uint64_t operations = 0;
  {
    MaintenanceDatabase db;
    FaultInjectingFileSystem counting(db.fs);
    ASSERT_EQ(reset(db, &counting), 1);
    operations = counting.operations();
  }
  // Guards against an empty pass: with few or no operations the loop below would prove little.
  ASSERT_GT(operations, 20u);
  int tried = 0, recovered = 0;
  forEachCrashPoint(operations, [&](uint64_t k, bool losePower) {
    SCOPED_TRACE(::testing::Message() << "crash at " << k << (losePower ? " losing unflushed writes" : ""));
    ++tried;
    // Each crash point starts from a fresh database, so damage from one cannot hide or cause a
    // failure in another.
    MaintenanceDatabase db;
    const DatabaseState before = stateOf(db);
    {
      FaultInjectingFileSystem crashing(db.fs);
      crashing.crashAt(k);
      crashing.losePowerOnCrash(losePower);
      // The result is ignored, since a crash can fall before or after the point where the reset
      // takes hold. Only the state after the repair counts.
      reset(db, &crashing);
    }
    // What the next opening does first.
    EXPECT_EQ(db.settle(), 1) << ::testing::PrintToString(db.messages);
    const int32_t next = counter(db, definition::kNextRecord);
    // Files and counts must agree. The old files with next 1, or no files with next 4, would be a
    // mixture and match neither case.
    const bool whole = stateOf(db) == before && next == 4 && counter(db, definition::kLiveRecords) == 3;
    const bool empty = dataFilesPresent(db).empty() && next == 1 && counter(db, definition::kLiveRecords) == 0;
    EXPECT_TRUE(whole || empty) << "next " << next << " files " << ::testing::PrintToString(dataFilesPresent(db));
    EXPECT_EQ(markOf(db), 'T');
    // The expectations above do not end the loop, so this count gives the final line its total
    // over all crash points.
    if ((whole || empty) && markOf(db) == 'T') ++recovered;
  });
  std::printf("reset crash points: %d tried, %d recovered\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
}

// The bytes at 533 to 536 take the stop-word, short-word, digit and position options, 537 to 540
// become zero, and 550 takes the coding. The three comparisons at the end cover all the other
// bytes: 0 to 532, 541 to 549 and from 551 on.
TEST(IndexingOptions, WritesTheOptionBytesAndAZeroLong) {
  MaintenanceDatabase db;
  std::string bytes = db.fs.get(db.folder() + "fdef.def");
  // A filler of 9 is neither an option value nor zero, so a byte that was not written shows up.
  for (size_t at = 533; at <= 540; ++at) bytes[at] = 9;
  packLong(1, bytes.data() + definition::kNextRecord);  // no record yet
  db.fs.put(db.folder() + "fdef.def", bytes);
  // The second case is the opposite of the first in every option, so each byte is seen both as 0
  // and as 1.
  const auto cases = std::vector<maintenance::IndexingOptions>{{1, 0, 1, 1, 0}, {0, 1, 0, 0, 1}};
  for (auto o : cases) {
    auto lock = db.fs.open(db.folder() + "fdef.def", OpenMode::readWrite, Share::none);
    const maintenance::IndexingOptions asked = o;
    ASSERT_TRUE(maintenance::writeIndexingOptions(*lock, &o));
    // The options are passed by pointer because the writer may correct them; without records it
    // has to leave them as asked.
    EXPECT_EQ(o, asked);
    lock.reset();
    const std::string after = db.fs.get(db.folder() + "fdef.def");
    EXPECT_EQ(after.substr(533, 8), std::string({char(o.stopWords), char(o.shortWords), char(o.digits),
                                                 char(o.positions), 0, 0, 0, 0}));
    EXPECT_EQ(after[550], char(o.coded));
    EXPECT_EQ(after.substr(0, 533), bytes.substr(0, 533));
    EXPECT_EQ(after.substr(551), bytes.substr(551));
    EXPECT_EQ(after.substr(541, 9), bytes.substr(541, 9));
  }
}

// Another user indexed while the dialog was open: the texts and word
// positions already stored keep the coding and positions they were written
// with; only the word options change.
TEST(IndexingOptions, ADatabaseWithRecordsKeepsItsCodingAndPositions) {
  MaintenanceDatabase db;
  const std::string bytes = db.fs.get(db.folder() + "fdef.def");
  ASSERT_GT(unpackLong(bytes.data() + definition::kNextRecord), 1);
  const char coded = bytes[definition::kTextsCoded];
  const char positions = bytes[definition::kWordPositions];
  // Asks for the opposite of the stored positions and coding (1 becomes 0, anything else 1), so
  // that keeping them cannot pass by chance.
  maintenance::IndexingOptions o{1, 1, 1, static_cast<uint8_t>(positions == 1 ? 0 : 1),
                                 static_cast<uint8_t>(coded == 1 ? 0 : 1)};
  auto lock = db.fs.open(db.folder() + "fdef.def", OpenMode::readWrite, Share::none);
  ASSERT_TRUE(maintenance::writeIndexingOptions(*lock, &o));
  lock.reset();
  const std::string after = db.fs.get(db.folder() + "fdef.def");
  EXPECT_EQ(after[definition::kTextsCoded], coded);
  EXPECT_EQ(after[definition::kWordPositions], positions);
  // The three word options are still written, although the other two requests were turned down.
  EXPECT_EQ(after.substr(533, 3), std::string(3, '\1'));
  // What was written is what the session takes.
  EXPECT_EQ(o, (maintenance::IndexingOptions{1, 1, 1, static_cast<uint8_t>(positions), static_cast<uint8_t>(coded)}));
}

// Short words and digits work the other way round: their boxes are checked when the byte is 0. So
// {1, 0, 0, 1, 1} shows five checks and its opposite none, and toggling every box twice restores
// the start.
TEST(IndexingOptions, BoxesShowTheOptionsAndToggleThem) {
  maintenance::IndexingOptions o{1, 0, 0, 1, 1};
  EXPECT_EQ(o.checks(), (std::array<bool, 5>{true, true, true, true, true}));
  const maintenance::IndexingOptions opened = o;
  for (int box = 0; box < 5; ++box) o.toggle(box);
  EXPECT_EQ(o, (maintenance::IndexingOptions{0, 1, 1, 0, 0}));
  EXPECT_EQ(o.checks(), (std::array<bool, 5>{}));
  for (int box = 0; box < 5; ++box) o.toggle(box);
  EXPECT_EQ(o, opened);
}

}  // namespace
}  // namespace tolmeris::test
