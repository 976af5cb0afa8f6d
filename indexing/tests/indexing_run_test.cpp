// Indexing runs on the files of a database: the full run of an empty
// database and the incremental addition to an indexed one, the replacement
// of the live files, and what stays of the database when a run fails or the
// machine stops at any write, move or delete.
#include "tolmeris/indexing/indexing_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include "forwarding_file_system.h"
#include "query_file_changes.h"
#include "replacement_list.h"
#include "tolmeris/indexing/in_process_sort.h"
#include "tolmeris/indexing/index_build.h"
#include "index_decoding.h"
#include "tolmeris/indexing/index_merge.h"
#include "indexing_fixtures.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"

namespace tolmeris::indexing {
namespace {

using test::indexField;
using test::MemoryFileSystem;

class TestRunHost : public RunHost {
 public:
  explicit TestRunHost(FileSystem& fs) : fs_(fs) {}
  void message(std::string_view code, std::string_view insert, std::string_view insert2) override {
    std::string m(code);
    if (!insert.empty()) m += ":" + std::string(insert);
    if (!insert2.empty()) m += ":" + std::string(insert2);
    messages.push_back(m);
  }
  bool interrupted() override { return (interruptAt != 0 && ++looks >= interruptAt) || (interruptInSort && sorted); }
  bool confirmCreate() override {
    ++questions;
    return answerCreate;
  }
  int sortKeyFile(const std::string& path) override {
    sorted = true;
    return sortFails ? -1 : sortKeyFileInProcess(fs_, path, "local", '/', *this, sort);
  }
  int sortKeyFileForReading(const std::string& path, std::unique_ptr<SortedSource>* keys) override {
    if (!readSorted) return 1;
    sorted = true;
    if (readingFails) {
      // A run of the last merge that cannot be read mid-way: the source says
      // which, and the run says no more.
      struct Failing : SortedSource {
        explicit Failing(IndexingHost& h) : host(h) {}
        SourceStatus next(SortRecord*) override {
          host.message("F003", "local/run2.tmp", {});
          return SourceStatus::told;
        }
        uint64_t bytesRead() const override { return 0; }
        IndexingHost& host;
      };
      *keys = std::make_unique<Failing>(*this);
      return 1;
    }
    return sortFails ? -1 : sortKeyFileForReadingInProcess(fs_, path, "local", '/', *this, keys, sort);
  }
  bool said(const std::string& code) const {
    for (const auto& m : messages)
      if (m.rfind(code, 0) == 0) return true;
    return false;
  }

  std::vector<std::string> messages;
  int interruptAt = 0, looks = 0, questions = 0;
  bool answerCreate = true;
  bool sortFails = false, readingFails = false;
  InProcessSort sort;
  // The key work file read from its sort's last merge, not sorted into a file.
  bool readSorted = false;
  // Escape held from the sort of the key work file on.
  bool interruptInSort = false, sorted = false;

 private:
  FileSystem& fs_;
};

std::vector<definition::FieldEntry> runFields() {
  return {indexField(1, "Titolo", "TIT", kFullText, 20), indexField(2, "Numero", "NUM", kAlphanumeric, 10),
          indexField(3, "Tipo", "TIP", kTable, 12), indexField(4, "Materie", "MAT", kAlphanumericSpan, 30),
          indexField(5, "Data", "DAT", kDate, 10)};
}

using Records = std::vector<std::vector<std::string>>;

Records randomRecords(uint32_t seed, size_t n) {
  static const char* words[] = {"legge", "decreto", "regione", "comune", "tributi", "sanit\xE0", "bilancio",
                                "1998",  "ambiente", "lavoro", "scuola", "abrogato", "norme",   "servizio"};
  std::mt19937 rng(seed);
  auto pick = [&](size_t k) { return std::uniform_int_distribution<size_t>(0, k - 1)(rng); };
  Records out;
  for (size_t i = 0; i < n; ++i) {
    std::vector<std::string> r(5);
    for (size_t w = 0, m = 1 + pick(12); w < m; ++w) r[0] += (w ? " " : "") + std::string(words[pick(std::size(words))]);
    if (pick(3)) r[1] = std::to_string(seed * 1000 + i);
    if (pick(2)) r[2] = pick(2) ? "legge" : "circolare";
    if (pick(2)) r[3] = std::string(words[pick(std::size(words))]) + " " + words[pick(std::size(words))];
    if (pick(2)) r[4] = "1" + std::to_string(pick(9)) + "0" + std::to_string(1 + pick(9)) + "19" + std::to_string(50 + pick(49));
    out.push_back(r);
  }
  return out;
}

struct Database {
  explicit Database(bool positions = true) {
    test::KeyOptions options;
    options.wordPositions = positions ? 1 : 0;
    def = test::indexingDefinition(runFields(), options);
    fs.put("db/fdef.def", definition::writeDefinition(def));
  }
  RunSettings settings() const {
    RunSettings s = test::memoryRunSettings();
    s.day = 12, s.month = 12, s.year = 2026;
    return s;
  }
  RunResult index(const Records& records, FileSystem* through = nullptr) {
    fs.put("in/DBASE.DAT", test::dumpInput(records));
    return rerun(through);
  }
  RunResult rerun(FileSystem* through = nullptr) {
    FileSystem& files = through ? *through : fs;
    host = std::make_unique<TestRunHost>(files);
    RunSettings s = settings();
    if (unlocked) s.openWaiting = openingThrough(files);
    s.moveWaiting = moveWaiting;
    return runIndexing(files, s, *host);
  }
  // The opening of a waiting caller: `beforeLock` runs once, just before the
  // lock is taken (another writer that came first); a file in `busy` stays
  // held by another user for the whole wait (for the lock alone: held only
  // against an exclusive open).
  std::function<std::unique_ptr<File>(const std::string&, OpenMode, Share, FileError*)> openingThrough(
      FileSystem& files) {
    return [this, &files](const std::string& path, OpenMode mode, Share share, FileError* error) {
      if (path == "db/fdef.def" && share == Share::none && beforeLock) std::exchange(beforeLock, nullptr)();
      if (busy.count(path) && (share == Share::none || !busyLockOnly)) {
        if (error) *error = FileError::busy;
        return std::unique_ptr<File>();
      }
      return files.open(path, mode, share, error);
    };
  }
  int32_t definitionLong(size_t offset) const { return unpackLong(fs.get("db/fdef.def").data() + offset); }
  test::DecodedIndexes decoded() { return test::decodeIndexes(fs, "db", def.fields, def.optionByte(definition::kWordPositions) == 1); }

  MemoryFileSystem fs;
  definition::Definition def;
  std::unique_ptr<TestRunHost> host;
  bool unlocked = false;  // the run takes the lock itself, only for its end
  // The caller's wait for a move that another user's open file refuses.
  std::function<bool(const std::string&, const std::string&)> moveWaiting;
  std::function<void()> beforeLock;
  std::set<std::string> busy;
  bool busyLockOnly = false;
};

std::set<std::string> valueList(const std::string& bytes, size_t width) {
  std::set<std::string> out;
  for (size_t at = 0; at + width <= bytes.size(); at += width) out.insert(bytes.substr(at, width));
  return out;
}

// The entries of flogdb.log without their date and time of writing.
std::string logWithoutStamps(std::string log) {
  for (size_t at = 0; at + 25 <= log.size(); at += 25 + uint32_t(unpackLong(log.data() + at + 14)))
    std::fill(log.begin() + static_cast<ptrdiff_t>(at) + 18, log.begin() + static_cast<ptrdiff_t>(at) + 25, '\0');
  return log;
}

// Adding records to an indexed database gives the index, texts, log and
// counters of a full run over all of them.
TEST(IndexingRun, IncrementalAdditionEqualsTheFullRun) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const Records all = randomRecords(seed, 2 + rng() % 30);
    const size_t split = 1 + rng() % (all.size() - 1);
    const bool positions = seed % 4 != 0;
    Database full(positions), added(positions);
    ASSERT_EQ(full.index(all).result, 1) << ::testing::PrintToString(full.host->messages);
    ASSERT_EQ(added.index(Records(all.begin(), all.begin() + static_cast<ptrdiff_t>(split))).result, 1);
    const RunResult second = added.index(Records(all.begin() + static_cast<ptrdiff_t>(split), all.end()));
    ASSERT_EQ(second.result, 1) << ::testing::PrintToString(added.host->messages);
    EXPECT_FALSE(second.full);

    const test::DecodedIndexes a = added.decoded(), f = full.decoded();
    EXPECT_EQ(a.model, f.model);
    EXPECT_EQ(a.counts, f.counts);
    for (const char* name : {"ftext.ind", "fpnt.pnt"}) EXPECT_EQ(added.fs.get(std::string("db/") + name), full.fs.get(std::string("db/") + name)) << name;
    EXPECT_EQ(logWithoutStamps(added.fs.get("db/flogdb.log")), logWithoutStamps(full.fs.get("db/flogdb.log")));
    for (size_t offset : {definition::kNextRecord, definition::kLiveRecords})
      EXPECT_EQ(added.definitionLong(offset), full.definitionLong(offset));
    EXPECT_EQ(added.definitionLong(definition::kNextRecord), static_cast<int32_t>(all.size() + 1));
    EXPECT_EQ(valueList(added.fs.get("db/ft3.tab"), 12), valueList(full.fs.get("db/ft3.tab"), 12));
    EXPECT_FALSE(added.fs.exists("in/DBASE.DAT"));
    EXPECT_FALSE(added.fs.exists("db/freplace.lst"));
    EXPECT_EQ(added.host->messages.back(), all.size() - split == 1 ? "H003" : "H004:" + std::to_string(all.size() - split));
  }
}

// A run that reads its records before it takes the lock ends with the files
// of a run that held the lock throughout, also when another writer changed
// the database in between: then it reads the records again under the lock.
TEST(IndexingRun, ARunReadingBeforeTheLockEndsAsALockedRun) {
  const Records all = randomRecords(21, 24);
  const Records first(all.begin(), all.begin() + 10), mine(all.begin() + 10, all.begin() + 17),
      other(all.begin() + 17, all.end()), mineAndOther(all.begin() + 10, all.end());
  struct Case {
    const char* name;
    std::function<void(Database&)> change;  // another writer's, before the lock
  };
  const Case cases[] = {
      {"nothing changed", nullptr},
      {"another run added records",
       [&](Database& db) {
         db.fs.put("in/OTHER.DAT", test::dumpInput(other));
         RunSettings s = db.settings();
         s.inputPath = "in/OTHER.DAT";
         TestRunHost host(db.fs);
         ASSERT_EQ(runIndexing(db.fs, s, host).result, 1);
       }},
      {"a record was deleted",
       [](Database& db) {
         std::string d = db.fs.get("db/fdef.def");
         packLong(db.definitionLong(definition::kLiveRecords) - 1, d.data() + definition::kLiveRecords);
         db.fs.put("db/fdef.def", d);
       }},
      {"a modified text was appended",
       [](Database& db) { db.fs.put("db/ftext.ind", db.fs.get("db/ftext.ind") + "x"); }},
      {"records were added to the input",
       [&](Database& db) { db.fs.put("in/DBASE.DAT", test::dumpInput(mineAndOther)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database beside, locked;
    for (Database* db : {&beside, &locked}) {
      ASSERT_EQ(db->index(first).result, 1);
      db->fs.put("in/DBASE.DAT", test::dumpInput(mine));
    }
    beside.unlocked = true;
    if (c.change) {
      beside.beforeLock = [&] { c.change(beside); };
      c.change(locked);
    }
    const RunResult a = beside.rerun(), b = locked.rerun();
    ASSERT_EQ(a.result, 1) << ::testing::PrintToString(beside.host->messages);
    ASSERT_EQ(b.result, 1) << ::testing::PrintToString(locked.host->messages);
    EXPECT_EQ(a.readUnlocked, !c.change);
    EXPECT_EQ(a.nextRecord, b.nextRecord);
    EXPECT_EQ(beside.decoded().model, locked.decoded().model);
    EXPECT_EQ(beside.decoded().counts, locked.decoded().counts);
    for (const char* name : {"db/ftext.ind", "db/fpnt.pnt", "db/ft3.tab"})
      EXPECT_EQ(beside.fs.get(name), locked.fs.get(name)) << name;
    EXPECT_EQ(logWithoutStamps(beside.fs.get("db/flogdb.log")), logWithoutStamps(locked.fs.get("db/flogdb.log")));
    for (size_t offset : {definition::kNextRecord, definition::kLiveRecords})
      EXPECT_EQ(beside.definitionLong(offset), locked.definitionLong(offset));
    EXPECT_FALSE(beside.fs.exists("in/DBASE.DAT"));
    EXPECT_FALSE(beside.fs.exists("db/freplace.lst"));
  }
}

// Another user who holds the database, or another run that holds the run
// file, for the whole wait: "S044" naming the file, and the live files and
// the input as they were.
TEST(IndexingRun, ADatabaseBusyForTheWholeWaitChangesNothing) {
  struct Case {
    const char* file;
    bool lockOnly;  // held against the lock alone: the records are read first
  };
  for (const Case c : {Case{"db/fdef.def", false}, Case{"db/fdef.def", true}, Case{"db/findex.run", false}}) {
    SCOPED_TRACE(std::string(c.file) + (c.lockOnly ? ", the lock" : ""));
    Database db;
    ASSERT_EQ(db.index(randomRecords(4, 6)).result, 1);
    db.fs.put("in/DBASE.DAT", test::dumpInput(randomRecords(5, 4)));
    const auto before = db.fs.files();
    std::map<std::string, std::string> snapshot;
    for (const auto& [name, bytes] : before) snapshot[name] = *bytes;
    db.unlocked = true;
    db.busy = {c.file};
    db.busyLockOnly = c.lockOnly;
    const RunResult r = db.rerun();
    EXPECT_EQ(r.result, -1);
    EXPECT_TRUE(r.busy);
    EXPECT_TRUE(db.host->said(std::string("S044:") + c.file)) << ::testing::PrintToString(db.host->messages);
    // The run's own working files aside.
    for (const auto& [name, bytes] : snapshot) {
      if (name != "db/ftext.new" && name != "db/fpnt.new" && name != "db/error.txt") {
        EXPECT_EQ(db.fs.get(name), bytes) << name;
      }
    }
    EXPECT_FALSE(db.fs.exists("local/fsortind.ind"));
  }
}

// A second batch of records whose every key the first batch indexed.
Records knownKeysOnly(const Records& indexed, size_t n) {
  Records out;
  for (size_t i = 0; i < n; ++i) {
    std::vector<std::string> r = indexed[i % indexed.size()];
    r[1].clear();  // record numbers are new keys
    out.push_back(r);
  }
  return out;
}

// The same batch added in place and by copying the files that get keys
// gives the same files byte for byte. In place, nothing is copied for a
// batch of known keys, and no adjacency file is ever copied.
TEST(IndexingRun, AdditionInPlaceWritesTheFilesOfTheCopyingMerge) {
  struct Case {
    uint32_t seed;
    bool knownKeys;
    bool positions;
  };
  for (const Case c : {Case{1, true, true}, Case{2, false, true}, Case{3, true, false}, Case{4, false, false},
                       Case{5, false, true}, Case{6, true, true}, Case{7, false, true}}) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    const Records first = randomRecords(c.seed, 12);
    const Records second = c.knownKeys ? knownKeysOnly(first, 1 + c.seed % 3) : randomRecords(c.seed + 100, 6);
    Database inPlace(c.positions), copying(c.positions);
    ASSERT_EQ(inPlace.index(first).result, 1);
    ASSERT_EQ(copying.index(first).result, 1);
    uint64_t keyIndexBytes = 0;
    for (const auto& [name, bytes] : inPlace.fs.files())
      if (name.rfind("db/find", 0) == 0) keyIndexBytes += bytes->size();

    const RunResult patched = inPlace.index(second);
    ASSERT_EQ(patched.result, 1) << ::testing::PrintToString(inPlace.host->messages);
    copying.fs.put("in/DBASE.DAT", test::dumpInput(second));
    copying.host = std::make_unique<TestRunHost>(copying.fs);
    RunSettings slow = copying.settings();
    slow.mergeInPlace = false;
    const RunResult copied = runIndexing(copying.fs, slow, *copying.host);
    ASSERT_EQ(copied.result, 1) << ::testing::PrintToString(copying.host->messages);

    std::set<std::string> names;
    for (const auto& [name, bytes] : copying.fs.files()) names.insert(name);
    for (const auto& [name, bytes] : inPlace.fs.files()) names.insert(name);
    for (const std::string& name : names) {
      ASSERT_TRUE(inPlace.fs.exists(name) && copying.fs.exists(name)) << name;
      if (name == "db/flogdb.log") continue;
      EXPECT_EQ(inPlace.fs.get(name), copying.fs.get(name)) << name;
    }
    EXPECT_EQ(logWithoutStamps(inPlace.fs.get("db/flogdb.log")), logWithoutStamps(copying.fs.get("db/flogdb.log")));
    if (c.knownKeys) {
      EXPECT_EQ(patched.bytesCopied, 0u);
    }
    EXPECT_LE(patched.bytesCopied, keyIndexBytes);
    EXPECT_LT(patched.bytesCopied, copied.bytesCopied);
  }
}

// The key records sorted in memory (on several threads) or through the key
// work file and the sort library, or in memory until they outgrow the budget
// and then through the file, the file sorted in one chunk or in many on one
// thread or several: the same files byte for byte, after the full run and
// after an addition.
TEST(IndexingRun, SortInMemoryWritesTheFilesOfTheSortLibrary) {
  struct Case {
    uint64_t memory;
    unsigned threads;
    uint64_t chunkBytes = 2'000'000;  // of the sort library's chunks
    bool readSorted = false;          // from the sort's last merge
  };
  const Records batches[] = {randomRecords(21, 40), randomRecords(22, 15)};
  // The database's files after each batch, sorted through the sort library.
  auto databaseFiles = [](const MemoryFileSystem& fs) {
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : fs.files()) {
      if (name.rfind("db/", 0) == 0) files[name] = name == "db/flogdb.log" ? logWithoutStamps(*bytes) : *bytes;
    }
    return files;
  };
  std::vector<std::map<std::string, std::string>> expected;
  Database reference;
  for (const Records& batch : batches) {
    RunSettings library = reference.settings();
    library.sortMemory = 0;
    reference.fs.put("in/DBASE.DAT", test::dumpInput(batch));
    reference.host = std::make_unique<TestRunHost>(reference.fs);
    ASSERT_EQ(runIndexing(reference.fs, library, *reference.host).result, 1);
    expected.push_back(databaseFiles(reference.fs));
  }
  for (const Case c :
       {Case{uint64_t{1} << 30, 1}, Case{uint64_t{1} << 30, 4}, Case{3000, 2}, Case{0, 1, 5000}, Case{0, 3, 5000},
        Case{3000, 3, 5000}, Case{0, 1, 2'000'000, true}, Case{0, 3, 5000, true}, Case{3000, 2, 5000, true}}) {
    SCOPED_TRACE(std::to_string(c.memory) + " bytes, " + std::to_string(c.threads) + " threads, chunks of " +
                 std::to_string(c.chunkBytes) + (c.readSorted ? ", read from the last merge" : ""));
    Database db;
    for (size_t b = 0; b < std::size(batches); ++b) {
      RunSettings s = db.settings();
      s.sortMemory = c.memory;
      s.sortThreads = c.threads;
      db.fs.put("in/DBASE.DAT", test::dumpInput(batches[b]));
      db.host = std::make_unique<TestRunHost>(db.fs);
      db.host->sort = {c.chunkBytes, c.threads};
      db.host->readSorted = c.readSorted;
      ASSERT_EQ(runIndexing(db.fs, s, *db.host).result, 1) << ::testing::PrintToString(db.host->messages);
      EXPECT_EQ(databaseFiles(db.fs), expected[b]);
    }
  }
}

// The sort in memory takes more of a larger machine: a quarter of its memory
// and at most half of what is free, never less than the least; a 32-bit
// process keeps the least whatever the machine.
TEST(IndexingRun, SortMemoryGrowsWithTheMachineAndNeverBelowTheLeast) {
  constexpr uint64_t GB = uint64_t{1} << 30;
  const struct {
    uint64_t installed, available;
    bool wide;
    uint64_t memory;
  } cases[] = {
      {24 * GB, 20 * GB, true, 6 * GB},           // a quarter of the machine
      {24 * GB, 4 * GB, true, 2 * GB},            // half of what is free
      {GB / 2, GB / 4, true, kLeastSortMemory},  // a small machine: the least
      {0, 0, true, kLeastSortMemory},             // the system told nothing
      {64 * GB, 60 * GB, false, kLeastSortMemory},  // a 32-bit process
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.installed >> 20) + " MB, " + std::to_string(c.available >> 20) + " MB free" +
                 (c.wide ? "" : ", 32-bit"));
    EXPECT_EQ(sortMemoryFor({c.installed, c.available}, c.wide), c.memory);
  }
  // What this machine says of itself is what the programs go by.
  const MachineMemory here = machineMemory();
  EXPECT_GT(here.installed, 0u);
  EXPECT_LE(here.available, here.installed);
}

TEST(IndexingRun, MergedKeyKeepsItsRecordsAndChainsABlock) {
  Database db;
  Records first(8, {"", "", "", "", ""});
  for (size_t i = 0; i < first.size(); ++i) first[i][0] = "testo " + std::to_string(i);
  first[2][0] = "alfa beta";
  first[4][0] = "gamma alfa";
  first[0][1] = "N1";
  ASSERT_EQ(db.index(first).result, 1);
  const std::string numbers = db.fs.get("db/find2.ind");
  ASSERT_EQ(db.index({{"alfa alfa delta", "", "", "", ""}}).result, 1);

  const test::DecodedIndexes d = db.decoded();
  const auto& alfa = d.model.at({"find1.ind", "alfa"});
  EXPECT_EQ(alfa, (std::map<int32_t, std::vector<int32_t>>{{3, {1}}, {5, {2}}, {9, {1, 2}}}));
  EXPECT_EQ(d.counts.at({"find1.ind", "alfa"}), std::make_pair(3, 4));
  // The key's chain: the block of the first run, then the block of the second.
  auto index = db.fs.open("db/find1.ind", OpenMode::read);
  const int64_t at = keyindex::findKey(*index, 20, "alfa");
  ASSERT_GE(at, 0);
  uint8_t record[37];
  ASSERT_TRUE(index->readExact(uint64_t(at), record, sizeof record));
  const keyindex::KeyEntry entry = keyindex::decodeKeyEntry(record, 20);
  const std::string adjacency = db.fs.get("db/fadj1.ind");
  const int32_t length = unpackLong(adjacency.data() + entry.adjacency);
  const int32_t next = unpackLong(adjacency.data() + entry.adjacency + 4 + length);
  ASSERT_GT(next, entry.adjacency);
  EXPECT_EQ(unpackLong(adjacency.data() + next + 4 + unpackLong(adjacency.data() + next)), -1);
  // An index that got no key keeps its live file.
  EXPECT_EQ(db.fs.get("db/find2.ind"), numbers);
  EXPECT_EQ(db.fs.get("db/fpnt.pnt").size(), 9u * 30);
}

TEST(IndexingRun, StaleCopiesOfAnEarlierFailureAreNeverMovedIn) {
  Database db;
  ASSERT_EQ(db.index(randomRecords(7, 10)).result, 1);
  const std::string numbers = db.fs.get("db/find2.ind"), words = db.fs.get("db/find4.ftx");
  db.fs.put("db/find2.new", "half-written copy");
  db.fs.put("db/find4.tmp", "half-written copy");
  ASSERT_EQ(db.index({{"nuovo titolo", "", "", "", ""}}).result, 1);
  EXPECT_EQ(db.fs.get("db/find2.ind"), numbers);
  EXPECT_EQ(db.fs.get("db/find4.ftx"), words);
  EXPECT_FALSE(db.fs.exists("db/find2.new"));
  EXPECT_FALSE(db.fs.exists("db/find4.tmp"));
}

// The restore of deleted records passes its numbers as (n, next record
// number): read in the merge's order, nothing at or above the database's
// count is dropped, and the copies of the touched indexes only are made.
TEST(IndexingRun, RestoreMergesKeysOfARecordBackAsItsCallerPassesThem) {
  Database db;
  Records first(5, {"", "", "", "", ""});
  for (size_t i = 0; i < first.size(); ++i) first[i][0] = "alfa testo" + std::to_string(i);
  first[2][0] = "gamma";  // record 3, whose keys were taken out when it was deleted
  ASSERT_EQ(db.index(first).result, 1);
  std::string keys;
  for (int32_t position : {1, 2}) {
    keyindex::SortRecord r;
    r.field = 1;
    r.key = position == 1 ? "alfa" : "omega";
    r.record = 3;
    r.position = position;
    keyindex::appendSortRecord(keys, r);
  }
  std::string sorted;
  ASSERT_TRUE(sortKeyRecords(keys, &sorted));
  db.fs.put("local/fsortind.ind", sorted);
  db.fs.put("db/find2.new", "left by an earlier merge");
  MergeSettings m;
  m.databaseFolder = "db";
  m.separator = '/';
  m.fields = &db.def.fields;
  m.wordPositions = true;
  m.nextRecord = 4;   // n, as the restore passes it
  m.firstRecord = 6;  // the database's next record number
  m.restore = true;
  TestRunHost host(db.fs);
  const MergeResult merged = mergeNewKeys(db.fs, "local/fsortind.ind", m, host);
  ASSERT_EQ(merged.result, 1) << ::testing::PrintToString(host.messages);
  EXPECT_EQ(merged.keys, 2);
  ASSERT_EQ(merged.copies.size(), 2u);  // find1.new and fadj1.new
  EXPECT_FALSE(db.fs.exists("db/find2.new"));
  EXPECT_FALSE(db.fs.exists("local/fsortind.ind"));
  for (const IndexCopy& c : merged.copies) ASSERT_TRUE(db.fs.rename("db/" + c.copy, "db/" + c.live, true));
  const test::DecodedIndexes d = db.decoded();
  const auto& alfa = d.model.at({"find1.ind", "alfa"});
  EXPECT_EQ(alfa.size(), 5u);
  EXPECT_EQ(alfa.at(3), (std::vector<int32_t>{1}));
  EXPECT_EQ(d.counts.at({"find1.ind", "alfa"}), std::make_pair(5, 5));
  EXPECT_EQ(d.model.at({"find1.ind", "omega"}), (std::map<int32_t, std::vector<int32_t>>{{3, {2}}}));
}

// Record numbers start at 1. A merge asked to drop the old postings from
// record 0 or below would take every old record from each key it touches:
// it is refused, and the files stay as they were.
TEST(IndexingRun, MergeRefusesRecordNumbersBelowOne) {
  struct Case {
    int32_t first, next;
    int result;
  };
  for (const Case c : {Case{0, 6, -1}, Case{-5, 6, -1}, Case{6, 0, -1}, Case{6, 6, 1}}) {
    SCOPED_TRACE("first " + std::to_string(c.first) + ", next " + std::to_string(c.next));
    Database db;
    Records first(5, {"alfa", "", "", "", ""});
    ASSERT_EQ(db.index(first).result, 1);
    std::string keys, sorted;
    keyindex::SortRecord r;
    r.field = 1, r.key = "alfa", r.record = 3, r.position = 2;
    keyindex::appendSortRecord(keys, r);
    ASSERT_TRUE(sortKeyRecords(keys, &sorted));
    db.fs.put("local/fsortind.ind", sorted);
    std::map<std::string, std::string> snapshot;
    for (const auto& [name, bytes] : db.fs.files()) snapshot[name] = *bytes;
    MergeSettings m;
    m.databaseFolder = "db";
    m.separator = '/';
    m.fields = &db.def.fields;
    m.wordPositions = true;
    m.firstRecord = c.first;
    m.nextRecord = c.next;
    m.restore = true;
    TestRunHost host(db.fs);
    const MergeResult merged = mergeNewKeys(db.fs, "local/fsortind.ind", m, host);
    ASSERT_EQ(merged.result, c.result) << ::testing::PrintToString(host.messages);
    if (c.result < 0) {
      EXPECT_TRUE(host.said("F003"));
      EXPECT_TRUE(merged.copies.empty());
      for (const auto& [name, bytes] : db.fs.files()) EXPECT_EQ(*bytes, snapshot[name]) << name;
      continue;
    }
    for (const IndexCopy& copy : merged.copies) ASSERT_TRUE(db.fs.rename("db/" + copy.copy, "db/" + copy.live, true));
    const test::DecodedIndexes d = db.decoded();
    const auto& alfa = d.model.at({"find1.ind", "alfa"});
    EXPECT_EQ(alfa.size(), 5u);  // every old record kept
  }
}

// A merge over damaged live files stops with a read error before anything
// is committed: a chain that loops, a block that runs past the end of the
// adjacency file, postings past the end of their pool, an index whose last
// record is torn. The live files stay as they were.
TEST(IndexingRun, MergeOverDamagedLiveFilesChangesNothing) {
  enum Damage { chainLoops, blockPastTheEnd, postingsPastThePool, tornIndex };
  for (const Damage damage : {chainLoops, blockPastTheEnd, postingsPastThePool, tornIndex}) {
    SCOPED_TRACE("damage " + std::to_string(int(damage)));
    Database db;
    ASSERT_EQ(db.index(Records(4, {"alfa", "", "", "", ""})).result, 1);
    std::string index = db.fs.get("db/find1.ind"), adjacency = db.fs.get("db/fadj1.ind");
    const int64_t at = keyindex::findKey({reinterpret_cast<const uint8_t*>(index.data()), index.size()}, 20, "alfa");
    ASSERT_GE(at, 0);
    uint8_t* record = reinterpret_cast<uint8_t*>(index.data()) + at;
    keyindex::KeyEntry entry = keyindex::decodeKeyEntry(record, 20);
    ASSERT_GE(entry.adjacency, 0);
    char* block = adjacency.data() + entry.adjacency;
    switch (damage) {
      case chainLoops:
        packLong(entry.adjacency, block + 4 + unpackLong(block));
        break;
      case blockPastTheEnd:
        packLong(static_cast<int32_t>(adjacency.size()), block);
        break;
      case postingsPastThePool: {
        const bool runs = entry.pool == keyindex::Pool::bitmapRuns;
        const std::string pool =
            db.fs.get(std::string("db/") + (runs ? keyindex::kBitmapRunsPool : keyindex::kRecordListPool));
        entry.postings = static_cast<int32_t>(pool.size());
        keyindex::encodeKeyRecord(record, 20, "alfa", entry);
        break;
      }
      case tornIndex:
        index.pop_back();
        break;
    }
    db.fs.put("db/find1.ind", index);
    db.fs.put("db/fadj1.ind", adjacency);
    db.fs.put("in/DBASE.DAT", test::dumpInput({{"alfa beta", "", "", "", ""}}));
    std::map<std::string, std::string> snapshot;
    for (const auto& [name, bytes] : db.fs.files()) snapshot[name] = *bytes;

    EXPECT_EQ(db.rerun().result, -1);
    EXPECT_TRUE(db.host->said("F003")) << ::testing::PrintToString(db.host->messages);
    EXPECT_FALSE(db.fs.exists("db/freplace.lst"));
    for (const auto& [name, bytes] : snapshot) {
      if (name.rfind("db/", 0) == 0 || name == "in/DBASE.DAT") {
        EXPECT_EQ(db.fs.get(name), bytes) << name;
      }
    }
  }
}

TEST(IndexingRun, AFailedMoveFailsTheRunAndTheNextRunCompletesIt) {
  const Records all = randomRecords(3, 12);
  Database db, full;
  ASSERT_EQ(full.index(all).result, 1);
  ASSERT_EQ(db.index(Records(all.begin(), all.begin() + 7)).result, 1);
  db.fs.put("in/DBASE.DAT", test::dumpInput(Records(all.begin() + 7, all.end())));
  // The live file cannot be replaced, as when another user holds it open.
  FaultInjectingFileSystem refusing(db.fs);
  refusing.refuseMovesTo("db/find1.ind");
  EXPECT_EQ(db.rerun(&refusing).result, -1);
  EXPECT_TRUE(db.host->said("F008:db/find1.ind"));
  EXPECT_TRUE(db.fs.exists("in/DBASE.DAT"));
  EXPECT_EQ(db.definitionLong(definition::kNextRecord), 8);

  const RunResult again = db.rerun();
  EXPECT_EQ(again.result, 1) << ::testing::PrintToString(db.host->messages);
  EXPECT_EQ(again.nextRecord, 13);
  EXPECT_EQ(db.decoded().model, full.decoded().model);
  EXPECT_EQ(db.decoded().counts, full.decoded().counts);
  EXPECT_FALSE(db.fs.exists("in/DBASE.DAT"));
}

// A live file that another user holds open when the run moves its own over
// it: the run waits through its caller. A user who waits sees the run end
// once the holder lets go; one who gives up leaves the committed run to the
// next one, and nothing is lost either way.
TEST(IndexingRun, AMoveOntoAHeldFileWaitsThroughTheCaller) {
  const Records all = randomRecords(3, 12);
  Database full;
  ASSERT_EQ(full.index(all).result, 1);
  for (const bool waits : {true, false}) {
    SCOPED_TRACE(waits ? "the user waits" : "the user gives up");
    Database db;
    ASSERT_EQ(db.index(Records(all.begin(), all.begin() + 7)).result, 1);
    db.fs.put("in/DBASE.DAT", test::dumpInput(Records(all.begin() + 7, all.end())));
    FaultInjectingFileSystem holding(db.fs);
    holding.hold("db/find1.ind");
    std::vector<std::string> waited;
    db.moveWaiting = [&](const std::string& from, const std::string& to) {
      waited.push_back(to);
      if (!waits) return false;
      holding.release(to);  // the other user closes the file
      return holding.rename(from, to, true);
    };
    const RunResult run = db.rerun(&holding);
    EXPECT_EQ(waited, std::vector<std::string>{"db/find1.ind"});
    if (waits) {
      EXPECT_EQ(run.result, 1) << ::testing::PrintToString(db.host->messages);
      EXPECT_FALSE(db.fs.exists("db/freplace.lst"));
    } else {
      EXPECT_EQ(run.result, -1);
      EXPECT_TRUE(db.fs.exists("db/freplace.lst"));
      db.moveWaiting = nullptr;
      EXPECT_EQ(db.rerun().result, 1) << ::testing::PrintToString(db.host->messages);
    }
    EXPECT_EQ(db.definitionLong(definition::kNextRecord), 13);
    EXPECT_EQ(db.decoded().model, full.decoded().model);
    EXPECT_EQ(db.decoded().counts, full.decoded().counts);
  }
}

// The log entries of the added records are part of the run: a failure to
// write them fails it, and the next run writes them.
TEST(IndexingRun, AFailedLogWriteFailsTheRunAndTheNextRunWritesTheEntries) {
  const Records all = randomRecords(9, 10);
  Database db, full;
  ASSERT_EQ(full.index(all).result, 1);
  ASSERT_EQ(db.index(Records(all.begin(), all.begin() + 6)).result, 1);
  db.fs.put("in/DBASE.DAT", test::dumpInput(Records(all.begin() + 6, all.end())));
  FaultInjectingFileSystem failing(db.fs);
  failing.failWritesTo("db/flogdb.log");
  EXPECT_EQ(db.rerun(&failing).result, -1);
  EXPECT_TRUE(db.host->said("F008:db/flogdb.log"));
  EXPECT_TRUE(db.fs.exists("db/freplace.lst"));

  const RunResult again = db.rerun();
  EXPECT_EQ(again.result, 1) << ::testing::PrintToString(db.host->messages);
  EXPECT_EQ(again.nextRecord, 11);
  EXPECT_EQ(logWithoutStamps(db.fs.get("db/flogdb.log")), logWithoutStamps(full.fs.get("db/flogdb.log")));
  EXPECT_FALSE(db.fs.exists("db/freplace.lst"));
  EXPECT_FALSE(db.fs.exists("in/DBASE.DAT"));
}

TEST(IndexingRun, InterruptionAndEmptyInputChangeNothing) {
  Database db;
  ASSERT_EQ(db.index(randomRecords(5, 6)).result, 1);
  const auto before = db.fs.files();
  std::map<std::string, std::string> snapshot;
  for (const auto& [name, bytes] : before) snapshot[name] = *bytes;

  db.fs.put("in/DBASE.DAT", test::dumpInput(randomRecords(6, 5)));
  snapshot["in/DBASE.DAT"] = db.fs.get("in/DBASE.DAT");
  db.host = std::make_unique<TestRunHost>(db.fs);
  db.host->interruptAt = 2;
  EXPECT_EQ(runIndexing(db.fs, db.settings(), *db.host).result, 0);
  EXPECT_TRUE(db.host->said("S036"));
  for (const auto& [name, bytes] : snapshot) {
    if (name.find(".new") != std::string::npos || name == "db/fimg.ind" || name == "db/error.txt") continue;
    EXPECT_EQ(db.fs.get(name), bytes) << name;
  }

  // Escape from the sort of the key work file on, its chunks sorted on
  // several threads, the sorted records written or read from the last
  // merge: the run stops as it does without them.
  for (const auto& [threads, readSorted] : {std::pair{1u, false}, {3u, false}, {3u, true}}) {
    SCOPED_TRACE(std::to_string(threads) + (readSorted ? " threads, read from the last merge" : " threads"));
    db.host = std::make_unique<TestRunHost>(db.fs);
    db.host->interruptInSort = true;
    db.host->sort = {2000, threads};
    db.host->readSorted = readSorted;
    RunSettings throughTheFile = db.settings();
    throughTheFile.sortMemory = 0;
    EXPECT_EQ(runIndexing(db.fs, throughTheFile, *db.host).result, 0);
    EXPECT_TRUE(db.host->sorted);
    EXPECT_TRUE(db.host->said("S036"));
    for (const auto& [name, bytes] : snapshot) {
      if (name.find(".new") != std::string::npos || name == "db/fimg.ind" || name == "db/error.txt") continue;
      EXPECT_EQ(db.fs.get(name), bytes) << name;
    }
    // No run file of the sort is left.
    for (const auto& [name, bytes] : db.fs.files()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }

  db.fs.put("in/DBASE.DAT", test::dumpInput({}));
  EXPECT_EQ(db.rerun().result, 0);
  EXPECT_TRUE(db.fs.exists("in/DBASE.DAT"));
  EXPECT_EQ(db.definitionLong(definition::kNextRecord), 7);
}

// The sorted key records read from the sort's last merge fail mid-way: the run
// fails with the message of the source alone (the run file it could not read),
// not one naming the key work file, which is gone by then; nothing is lost.
TEST(IndexingRun, AFailureReadingTheSortedKeysIsToldOnce) {
  Database db;
  ASSERT_EQ(db.index(randomRecords(5, 4)).result, 1);
  std::map<std::string, std::string> snapshot;
  for (const auto& [name, bytes] : db.fs.files()) snapshot[name] = *bytes;
  db.fs.put("in/DBASE.DAT", test::dumpInput(randomRecords(6, 3)));
  db.host = std::make_unique<TestRunHost>(db.fs);
  db.host->readSorted = db.host->readingFails = true;
  RunSettings throughTheFile = db.settings();
  throughTheFile.sortMemory = 0;
  EXPECT_EQ(runIndexing(db.fs, throughTheFile, *db.host).result, -1);
  EXPECT_EQ(db.host->messages, std::vector<std::string>{"F003:local/run2.tmp"});
  for (const auto& [name, bytes] : snapshot) {
    if (name.find(".new") != std::string::npos || name == "db/fimg.ind" || name == "db/error.txt") continue;
    EXPECT_EQ(db.fs.get(name), bytes) << name;
  }
  EXPECT_TRUE(db.fs.exists("in/DBASE.DAT"));
}

TEST(IndexingRun, FullRunOverExistingTextsAsksFirst) {
  Database db;
  db.fs.put("db/ftext.ind", "old texts");
  db.fs.put("in/DBASE.DAT", test::dumpInput(randomRecords(2, 3)));
  db.host = std::make_unique<TestRunHost>(db.fs);
  db.host->answerCreate = false;
  EXPECT_EQ(runIndexing(db.fs, db.settings(), *db.host).result, 0);
  EXPECT_EQ(db.host->questions, 1);
  EXPECT_EQ(db.fs.get("db/ftext.ind"), "old texts");
  // A word index of an earlier database does not survive a full run.
  db.fs.put("db/find4.ftx", std::string(47, 'x'));
  const RunResult r = db.rerun();
  EXPECT_EQ(r.result, 1);
  EXPECT_TRUE(r.full);
  EXPECT_EQ(db.decoded().model.count({"find4.ftx", "xxxxxxxxxxxxxxxxxxxx"}), 0u);
}

// A full run that fails leaves an empty database and the input in place.
TEST(IndexingRun, AFailedFullRunLeavesTheDatabaseEmpty) {
  Database db;
  db.fs.put("in/DBASE.DAT", test::dumpInput(randomRecords(4, 5)));
  db.host = std::make_unique<TestRunHost>(db.fs);
  db.host->sortFails = true;
  RunSettings throughTheSortLibrary = db.settings();
  throughTheSortLibrary.sortMemory = 0;
  EXPECT_EQ(runIndexing(db.fs, throughTheSortLibrary, *db.host).result, -1)
      << ::testing::PrintToString(db.host->messages);
  EXPECT_EQ(db.definitionLong(definition::kNextRecord), 0);
  EXPECT_EQ(db.definitionLong(definition::kLiveRecords), 0);
  EXPECT_TRUE(db.fs.exists("in/DBASE.DAT"));
  EXPECT_EQ(db.fs.get("db/fpnt.pnt"), "");
  const RunResult again = db.rerun();
  EXPECT_EQ(again.result, 1);
  EXPECT_EQ(again.nextRecord, 6);
}

// A damaged definition whose table field has no value width stops the run
// with a read error in place of walking its value list for ever.
TEST(IndexingRun, ATableFieldWithNoWidthStopsTheRun) {
  Database db;
  db.def.fields[2].length = 0;
  db.fs.put("db/fdef.def", definition::writeDefinition(db.def));
  const RunResult r = db.index({{"alfa", "", "", "", ""}, {"beta", "", "", "", ""}});
  EXPECT_EQ(r.result, -1);
  EXPECT_TRUE(db.host->said("F003"));
  EXPECT_EQ(db.definitionLong(definition::kNextRecord), 0);
}

// A value list gains every key it lacks, compared with its records byte for
// byte (a deleted "*" record or one padded with blanks holds another value),
// after its last whole record: a record cut short by an interrupted write
// is written over, not left to shift the records after it.
TEST(IndexingRun, ValueListsGainTheirNewKeysAfterTheLastWholeRecord) {
  Database db;
  ASSERT_EQ(db.index({{"alfa", "1", "legge", "", ""}}).result, 1);
  const auto record = [](std::string value) {
    value.resize(12, '\0');
    return value;
  };
  EXPECT_EQ(db.fs.get("db/ft3.tab"), record("legge"));
  const std::string kept = record("*circolare") + "decreto     ";
  db.fs.put("db/ft3.tab", kept + "circ");
  ASSERT_EQ(db.index({{"beta", "2", "circolare", "", ""}, {"gamma", "3", "decreto", "", ""}}).result, 1)
      << ::testing::PrintToString(db.host->messages);
  EXPECT_EQ(db.fs.get("db/ft3.tab"), kept + record("circolare") + record("decreto") + record("legge"));
}

// What a reader in another process finds at a moment of a run: every
// postings list and every chain readable whole (no link to a block that is
// not written), and below the record count exactly the records and word
// positions of `expected`.
void expectReadable(MemoryFileSystem& fs, const definition::Definition& def, int32_t next,
                    const test::Model& expected) {
  auto lists = fs.open("db/fstrbin1.pnt", OpenMode::read);
  auto runs = fs.open("db/fstrbin2.pnt", OpenMode::read);
  ASSERT_TRUE(lists && runs);
  test::Model seen;
  for (const auto& f : def.fields) {
    for (int kind : {0, 1}) {
      const std::string name = keyindex::keyIndexFileName(f.number, 0, kind);
      auto index = fs.open("db/" + name, OpenMode::read);
      if (!index) continue;
      auto adjacency = keyindex::keepsAdjacency(f.type, 0, kind)
                           ? fs.open("db/" + keyindex::adjacencyFileName(f.number, 0), OpenMode::read)
                           : nullptr;
      const keyindex::ReadStatus status =
          keyindex::forEachKey(*index, keyindex::keyLength(f, 0), [&](std::string_view key, const keyindex::KeyEntry& e) {
            std::vector<int32_t> records;
            File& pool = e.pool == keyindex::Pool::recordList ? *lists : *runs;
            EXPECT_EQ(keyindex::readPostings(pool, e.postings, e.pool, &records), keyindex::ReadStatus::ok) << key;
            std::map<int32_t, std::vector<int32_t>> positions;
            if (adjacency) {
              EXPECT_EQ(keyindex::walkAdjacency(*adjacency, e.adjacency,
                                                [&](int32_t r, std::span<const int32_t> p) {
                                                  positions[r].assign(p.begin(), p.end());
                                                }),
                        keyindex::ReadStatus::ok)
                  << name << " " << key;
            }
            for (int32_t r : records) {
              if (r >= next) continue;
              auto& p = seen[{name, std::string(key)}][r];
              p = adjacency ? positions[r] : std::vector<int32_t>{0};
            }
            return true;
          });
      EXPECT_EQ(status, keyindex::ReadStatus::ok) << name;
    }
  }
  test::Model wanted;
  for (const auto& [id, records] : expected) {
    for (const auto& [r, p] : records) {
      if (r < next) wanted[id][r] = p;
    }
  }
  EXPECT_EQ(seen, wanted);
}

// The machine stops at each write, truncation, flush, creation, move and
// delete of an incremental run in turn, losing what was not flushed. The
// database then holds exactly what the last complete run indexed, as far as
// its record count reaches, and a rerun gives the index of both runs. At the
// same moments, without the power loss, a reader in another process finds
// whole chains and the records below the count that it reads. The second
// batch brings new keys (indexes copied, blocks appended in place) or only
// known ones (every change a patch); its keys are sorted in memory or
// through the key work file.
TEST(IndexingRun, StopAtAnyPointLeavesAValidDatabaseAndARerunCompletes) {
  const Records all = randomRecords(11, 14);
  const Records first(all.begin(), all.begin() + 9);
  struct Case {
    bool knownKeys;
    uint64_t sortMemory;
    bool unlocked;  // the records read before the lock is taken
    bool readSorted = false;  // the key work file read from its sort's last merge, in chunks on 2 threads
  };
  for (const Case c :
       {Case{false, uint64_t{1} << 20, false}, Case{true, uint64_t{1} << 20, false}, Case{false, 0, false},
        Case{false, uint64_t{1} << 20, true}, Case{false, 0, false, true}, Case{true, 0, true, true}}) {
    const bool knownKeys = c.knownKeys;
    SCOPED_TRACE(std::string(knownKeys ? "known keys" : "new keys") + (c.sortMemory ? ", in memory" : ", in a file") +
                 (c.unlocked ? ", read before the lock" : "") + (c.readSorted ? ", read from the last merge" : ""));
    auto hostFor = [&](FileSystem& fs) {
      auto host = std::make_unique<TestRunHost>(fs);
      host->readSorted = c.readSorted;
      if (c.readSorted) host->sort = {2000, 2};
      return host;
    };
    RunSettings settings = Database().settings();
    settings.sortMemory = c.sortMemory;
    const Records second = knownKeys ? knownKeysOnly(first, 5) : Records(all.begin() + 9, all.end());
    Records both = first;
    both.insert(both.end(), second.begin(), second.end());
    Database full, base;
    ASSERT_EQ(full.index(both).result, 1);
    ASSERT_EQ(base.index(first).result, 1);
    const test::DecodedIndexes before = base.decoded(), after = full.decoded();
    base.fs.put("in/DBASE.DAT", test::dumpInput(second));

    auto copyOf = [](const MemoryFileSystem& from) {
      auto to = std::make_unique<MemoryFileSystem>();
      for (const auto& [name, bytes] : from.files()) to->put(name, *bytes);
      return to;
    };
    uint64_t points = 0;
    {
      auto fs = copyOf(base.fs);
      FaultInjectingFileSystem counting(*fs);
      auto host = hostFor(counting);
      if (c.unlocked) settings.openWaiting = base.openingThrough(counting);
      const RunResult counted = runIndexing(counting, settings, *host);
      ASSERT_EQ(counted.result, 1);
      EXPECT_EQ(counted.readUnlocked, c.unlocked);
      if (knownKeys) {
        EXPECT_EQ(counted.bytesCopied, 0u);
      }
      points = counting.operations();
    }
    ASSERT_GT(points, 20u);
    for (uint64_t k = 1; k <= points; ++k) {
      SCOPED_TRACE("stop at operation " + std::to_string(k));
      {
        Database db;
        db.fs = std::move(*copyOf(base.fs));
        {
          FaultInjectingFileSystem stopping(db.fs);
          stopping.crashAt(k);
          auto host = hostFor(stopping);
          if (c.unlocked) settings.openWaiting = db.openingThrough(stopping);
          runIndexing(stopping, settings, *host);
        }
        const int32_t next = db.definitionLong(definition::kNextRecord);
        ASSERT_TRUE(next == 10 || next == 15) << next;
        expectReadable(db.fs, db.def, next, next == 10 ? before.model : after.model);
      }
      Database db;
      db.fs = std::move(*copyOf(base.fs));
      {
        FaultInjectingFileSystem crashing(db.fs);
        crashing.crashAt(k);
        crashing.losePowerOnCrash();
        auto host = hostFor(crashing);
        if (c.unlocked) settings.openWaiting = db.openingThrough(crashing);
        runIndexing(crashing, settings, *host);
      }
      // What a search finds: every key's records below the record count. (The
      // positions of records beyond it may be half in place.)
      const int32_t next = db.definitionLong(definition::kNextRecord);
      ASSERT_TRUE(next == 10 || next == 15) << next;
      const test::Model& expected = next == 10 ? before.model : after.model;
      std::set<std::pair<test::IndexKey, int32_t>> seen, wanted;
      for (const auto& [id, records] : test::decodeIndexes(db.fs, "db", db.def.fields, false).model) {
        for (const auto& [r, p] : records)
          if (r < next) seen.insert({id, r});
      }
      for (const auto& [id, records] : expected)
        for (const auto& [r, p] : records) wanted.insert({id, r});
      EXPECT_EQ(seen, wanted);

      db.unlocked = c.unlocked;
      const RunResult rerun = db.rerun();
      EXPECT_EQ(rerun.result, 1) << ::testing::PrintToString(db.host->messages);
      const test::DecodedIndexes d = db.decoded();
      EXPECT_EQ(d.model, after.model);
      EXPECT_EQ(d.counts, after.counts);
      EXPECT_EQ(db.fs.get("db/fpnt.pnt"), full.fs.get("db/fpnt.pnt"));
      EXPECT_EQ(logWithoutStamps(db.fs.get("db/flogdb.log")), logWithoutStamps(full.fs.get("db/flogdb.log")));
      EXPECT_EQ(db.definitionLong(definition::kNextRecord), 15);
      EXPECT_EQ(db.definitionLong(definition::kLiveRecords), 14);
    }
    std::cout << "crash points tried: " << points << "\n";
  }
}

// A replacement list whose patches name a file that is no index of the
// database, or a place past a file's end, stops the completion with a read
// error naming the file before anything is overwritten.
TEST(IndexingRun, APatchOutsideTheIndexesIsRefused) {
  struct Case {
    const char* file;
    uint64_t offset;
  };
  for (const Case c : {Case{"fdef.def", 0}, Case{"find1.ind", 1u << 20}, Case{"../in/DBASE.DAT", 0}}) {
    SCOPED_TRACE(c.file);
    Database db;
    ASSERT_EQ(db.index(randomRecords(12, 5)).result, 1);
    const std::string texts = std::to_string(db.fs.get("db/ftext.ind").size());
    const std::string log = std::to_string(db.fs.get("db/flogdb.log").size());
    std::string list = "incremental\n6 6 5 " + texts + " " + log + "\n12/12/26\n\npatch " + c.file + " 4 1\nend\n";
    list += std::string(1, char(c.offset & 0xFF)) + char((c.offset >> 8) & 0xFF) + char((c.offset >> 16) & 0xFF) +
            std::string(5, '\0') + "XXXX";
    db.fs.put("db/freplace.lst", list);
    db.fs.put("db/fpnt.new", "");
    db.fs.put("db/ftext.new", "");
    std::map<std::string, std::string> snapshot;
    for (const auto& [name, bytes] : db.fs.files()) snapshot[name] = *bytes;
    db.host = std::make_unique<TestRunHost>(db.fs);
    EXPECT_EQ(completeReplacement(db.fs, db.settings(), *db.host), -1);
    EXPECT_TRUE(db.host->said("F003:db/" + std::string(c.file))) << ::testing::PrintToString(db.host->messages);
    for (const auto& [name, bytes] : snapshot) EXPECT_EQ(db.fs.get(name), bytes) << name;
  }
}

// Counts the writes and flushes of every file, in the order they come, and
// keeps the bytes of each file's last write; counts the reads of each file,
// and keeps those counts as they stood at the first write of the replacement
// list (the commit).
class CountingWrites : public test::ForwardingFileSystem {
 public:
  struct Call {
    std::string path;
    bool flush;
  };
  using ForwardingFileSystem::ForwardingFileSystem;
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    auto inner = ForwardingFileSystem::open(path, mode, share, error);
    if (!inner) return inner;
    return std::make_unique<Counted>(std::move(inner), path, *this);
  }
  size_t count(const std::string& path, bool flush, size_t from = 0) const {
    return static_cast<size_t>(std::count_if(calls.begin() + static_cast<ptrdiff_t>(from), calls.end(),
                                             [&](const Call& c) { return c.path == path && c.flush == flush; }));
  }

  std::vector<Call> calls;
  std::map<std::string, std::string> lastWrite;
  std::map<std::string, size_t> reads, readsBeforeCommit;

 private:
  class Counted : public File {
   public:
    Counted(std::unique_ptr<File> inner, std::string path, CountingWrites& owner)
        : inner_(std::move(inner)), path_(std::move(path)), owner_(owner) {}
    bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
      ++owner_.reads[path_];
      return inner_->read(offset, data, size, got);
    }
    bool write(uint64_t offset, const void* data, size_t size) override {
      if (path_.ends_with(kReplacementList) && !owner_.lastWrite.contains(path_)) owner_.readsBeforeCommit = owner_.reads;
      owner_.calls.push_back({path_, false});
      owner_.lastWrite[path_].assign(static_cast<const char*>(data), size);
      return inner_->write(offset, data, size);
    }
    bool size(uint64_t* out) override { return inner_->size(out); }
    bool truncate(uint64_t size) override { return inner_->truncate(size); }
    bool flush() override {
      owner_.calls.push_back({path_, true});
      return inner_->flush();
    }

   private:
    std::unique_ptr<File> inner_;
    std::string path_;
    CountingWrites& owner_;
  };
};

// A program that keeps what its queries read while fdef.def's stamp stands
// sees every change a run makes: the run writes fdef.def before its first
// change to a file a query reads, also where it stops before its end (the
// full run's emptied files, a completion of a run stopped half-way).
TEST(IndexingRun, FdefIsWrittenBeforeAnyFileAQueryReadsChanges) {
  const Records all = randomRecords(5, 12);
  for (bool unlocked : {false, true}) {
    SCOPED_TRACE(unlocked ? "read before the lock" : "under the lock throughout");
    // A full run over the files of an earlier database: emptied or removed.
    Database db;
    db.unlocked = unlocked;
    for (const char* name : {"db/fpnt.pnt", "db/find1.ind", "db/find4.ftx"}) db.fs.put(name, std::string(60, 'x'));
    test::QueryFileChanges watch(db.fs);
    db.fs.put("in/DBASE.DAT", test::dumpInput(Records(all.begin(), all.begin() + 6)));
    ASSERT_EQ(db.rerun(&watch).result, 1);
    EXPECT_GE(watch.changes, 3u);
    EXPECT_EQ(watch.unannounced, std::vector<std::string>{});

    // An addition whose move of a copy fails, and the run that completes it.
    watch.reset();
    db.fs.put("in/DBASE.DAT", test::dumpInput(Records(all.begin() + 6, all.end())));
    FaultInjectingFileSystem refusing(watch);
    refusing.refuseMovesTo("db/find1.ind");
    EXPECT_EQ(db.rerun(&refusing).result, -1);
    EXPECT_GT(watch.changes, 0u);
    EXPECT_EQ(watch.unannounced, std::vector<std::string>{});
    watch.reset();
    EXPECT_EQ(db.rerun(&watch).result, 1);
    EXPECT_GT(watch.changes, 0u);
    EXPECT_EQ(watch.unannounced, std::vector<std::string>{});
  }
}

// The patches of one file are written in spans: one write for patches that
// lie close together (the bytes between them written back as they were), a
// new write past a wide gap or a span's limit, one flush for each file. The
// files are those of one write for each patch, in the patches' order, and a
// completion stopped at any write or flush and done again ends the same.
TEST(IndexingRun, PatchesAreWrittenInFewSpansWithTheBytesOfOneWriteEach) {
  const std::vector<definition::FieldEntry> fields = runFields();
  std::mt19937 rng(84);
  auto bytes = [&](size_t n) {
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
  };
  struct Case {
    const char* name;
    std::vector<PatchSet> patches;
    std::map<std::string, size_t> writes;  // file -> writes expected
  };
  std::vector<Case> cases;
  {
    // Links scattered over a 200 KB adjacency file, none 64 KB from the next.
    PatchSet links{"fadj1.ind", 4, {}, {}};
    std::set<uint64_t> at;
    while (at.size() < 3000) at.insert(4 * (rng() % 50000));
    std::vector<uint64_t> shuffled(at.begin(), at.end());
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (uint64_t a : shuffled) links.add(a, bytes(4));
    cases.push_back({"scattered links", {links}, {{"fadj1.ind", 1}}});
  }
  {
    // Key records side by side, and two groups a wide gap apart.
    PatchSet records{"find1.ftx", 24, {}, {}}, apart{"find2.ind", 24, {}, {}};
    for (uint64_t r = 0; r < 50; ++r) records.add(24 * (100 + r), bytes(24));
    for (uint64_t r : {0, 3, 7, 9000, 9001, 9500}) apart.add(24 * r, bytes(24));
    cases.push_back({"records side by side, and apart", {records, apart}, {{"find1.ftx", 1}, {"find2.ind", 2}}});
  }
  {
    // The same links twice, in two sets: the later one wins; one flush.
    PatchSet one{"fadj1.ind", 4, {}, {}}, two{"fadj1.ind", 4, {}, {}};
    for (uint64_t a : {400, 8, 96, 1000}) one.add(a, bytes(4));
    for (uint64_t a : {96, 12, 400}) two.add(a, bytes(4));
    cases.push_back({"the same place twice", {one, two}, {{"fadj1.ind", 1}}});
  }
  {
    // Close links over 9 MB: a span stops at its limit of 4 MB.
    PatchSet links{"fadj4.ind", 4, {}, {}};
    for (uint64_t a = 0; a < (uint64_t{9} << 20); a += 32 << 10) links.add(a, bytes(4));
    cases.push_back({"links over 9 MB", {links}, {{"fadj4.ind", 3}}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.put("db/fadj1.ind", bytes(200000));
    fs.put("db/find1.ftx", bytes(24 * 200));
    fs.put("db/find2.ind", bytes(24 * 10000));
    fs.put("db/fadj4.ind", bytes(9 << 20));
    std::map<std::string, std::string> before, expected;
    for (const auto& [name, content] : fs.files()) before[name] = expected[name] = *content;
    for (const PatchSet& set : c.patches)
      for (size_t i = 0; i < set.offsets.size(); ++i)
        expected["db/" + set.file].replace(set.offsets[i], set.width, set.bytes, i * set.width, set.width);

    CountingWrites counting(fs);
    TestRunHost host(counting);
    ASSERT_TRUE(applyPatches(counting, "db", '/', fields, c.patches, host));
    for (const auto& [name, content] : expected) EXPECT_EQ(fs.get(name), content) << name;
    size_t calls = 0;
    for (const auto& [file, n] : c.writes) {
      EXPECT_EQ(counting.count("db/" + file, false), n) << file;
      EXPECT_EQ(counting.count("db/" + file, true), 1u) << file;
      calls += n + 1;
    }
    EXPECT_EQ(counting.calls.size(), calls);

    // Stopped at any write or flush, with what was not flushed lost, and done
    // again: the same files.
    const size_t points = counting.calls.size();
    for (size_t k = 1; k <= points; ++k) {
      SCOPED_TRACE("stop at operation " + std::to_string(k));
      MemoryFileSystem again;
      for (const auto& [name, content] : before) again.put(name, content);
      {
        FaultInjectingFileSystem crashing(again);
        crashing.crashAt(k);
        crashing.losePowerOnCrash();
        TestRunHost stopped(crashing);
        EXPECT_FALSE(applyPatches(crashing, "db", '/', fields, c.patches, stopped));
      }
      TestRunHost redo(again);
      ASSERT_TRUE(applyPatches(again, "db", '/', fields, c.patches, redo));
      for (const auto& [name, content] : expected) ASSERT_EQ(again.get(name), content) << name;
    }
  }
}

// An addition in place of many records with known keys and word positions:
// the commit writes each patched file once (its patches lie within 64 KB of
// each other) and flushes it once, and the files are those of the copying
// merge, byte for byte. The merge reads the old index records, postings and
// chains in a few reads of each file (not a few for each key), and the
// definition is flushed once, with its counters and dates.
TEST(IndexingRun, AdditionInPlaceWritesEachPatchedFileOnce) {
  // Titles of many words, so that many keys get records and blocks.
  Records first;
  std::mt19937 rng(84);
  for (int i = 0; i < 300; ++i) {
    std::vector<std::string> r(5);
    for (int w = 0; w < 6; ++w) {
      const unsigned n = rng() % 2000;
      r[0] += std::string(w ? " " : "") + "v" + char('a' + n % 26) + char('a' + n / 26 % 26) + char('a' + n / 676);
    }
    r[1] = std::to_string(i);
    first.push_back(r);
  }
  const Records second = knownKeysOnly(first, 300);
  Database inPlace, copying;
  ASSERT_EQ(inPlace.index(first).result, 1);
  ASSERT_EQ(copying.index(first).result, 1);

  inPlace.fs.put("in/DBASE.DAT", test::dumpInput(second));
  CountingWrites counting(inPlace.fs);
  const RunResult patched = inPlace.rerun(&counting);
  ASSERT_EQ(patched.result, 1) << ::testing::PrintToString(inPlace.host->messages);
  EXPECT_EQ(patched.bytesCopied, 0u);
  Replacement r;
  ASSERT_TRUE(r.parse(counting.lastWrite["db/freplace.lst"]));
  const size_t committed = static_cast<size_t>(
      std::find_if(counting.calls.begin(), counting.calls.end(), [](const auto& c) { return c.path == "db/freplace.lst"; }) -
      counting.calls.begin());
  ASSERT_LT(committed, counting.calls.size());
  std::map<std::string, size_t> patches;
  for (const PatchSet& set : r.patches) patches["db/" + set.file] += set.offsets.size();
  size_t all = 0;
  for (const auto& [file, n] : patches) all += n;
  EXPECT_GT(all, 2000u);
  EXPECT_GT(patches["db/fadj1.ind"], 1000u);
  std::cout << "patches: " << all << " in " << patches.size() << " files, one write each\n";
  for (const auto& [file, n] : patches) {
    SCOPED_TRACE(file + ", " + std::to_string(n) + " patches");
    ASSERT_LT(inPlace.fs.get(file).size(), size_t{64} << 10);
    EXPECT_EQ(counting.count(file, false, committed), 1u);
    EXPECT_EQ(counting.count(file, true, committed), 1u);
    EXPECT_LE(counting.readsBeforeCommit[file], 8u);
  }
  for (const char* pool : {"db/fstrbin1.pnt", "db/fstrbin2.pnt"}) EXPECT_LE(counting.readsBeforeCommit[pool], 8u) << pool;
  EXPECT_EQ(counting.count("db/fdef.def", true, committed), 1u);

  copying.fs.put("in/DBASE.DAT", test::dumpInput(second));
  copying.host = std::make_unique<TestRunHost>(copying.fs);
  RunSettings slow = copying.settings();
  slow.mergeInPlace = false;
  ASSERT_EQ(runIndexing(copying.fs, slow, *copying.host).result, 1) << ::testing::PrintToString(copying.host->messages);
  for (const auto& [name, bytes] : copying.fs.files()) {
    ASSERT_TRUE(inPlace.fs.exists(name)) << name;
    if (name != "db/flogdb.log") {
      EXPECT_EQ(inPlace.fs.get(name), *bytes) << name;
    }
  }
  EXPECT_EQ(inPlace.fs.files().size(), copying.fs.files().size());
  // Every patched page lies inside a patched file.
  uint64_t patchedFiles = 0;
  for (const auto& [file, n] : patches) patchedFiles += (inPlace.fs.get(file).size() + 4095) / 4096 * 4096;
  EXPECT_GT(patched.bytesPatched, 0u);
  EXPECT_LE(patched.bytesPatched, patchedFiles);
}

// The pages that patches write into, each page of a file once.
TEST(IndexingRun, PatchedPagesAreCountedOncePerFile) {
  auto set = [](std::string file, size_t width, std::vector<uint64_t> offsets) {
    PatchSet s;
    s.file = std::move(file);
    s.width = width;
    s.offsets = std::move(offsets);
    s.bytes.assign(width * s.offsets.size(), 'x');
    return s;
  };
  const struct {
    const char* what;
    std::vector<PatchSet> patches;
    uint64_t pages;
  } cases[] = {
      {"none", {}, 0},
      {"two patches in one page", {set("a", 4, {0, 100})}, 1},
      {"one patch across a page's end", {set("a", 8, {4092})}, 2},
      {"the same page from two sets", {set("a", 4, {10}), set("a", 12, {4000})}, 1},
      {"the same place in two files", {set("a", 4, {10}), set("b", 4, {10})}, 2},
      {"far apart", {set("a", 4, {0, 1 << 20, 5 << 20})}, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(patchedPageBytes(c.patches), c.pages * 4096) << c.what;
}

// Texts are coded only when the definition's option byte is 1, for indexing
// as for every reader (the record window, the query engine, the key update):
// a byte of another value leaves them plain, so that what indexing writes is
// what they read.
TEST(IndexingRun, TextsAreCodedOnlyWhenTheOptionIsOne) {
  for (const uint8_t option : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(0xFF)}) {
    SCOPED_TRACE("option " + std::to_string(option));
    Database db;
    db.def.setOptionByte(definition::kTextsCoded, option);
    db.fs.put("db/fdef.def", definition::writeDefinition(db.def));
    ASSERT_EQ(db.index({{"legge regionale di bilancio", "12", "legge", "", ""}}).result, 1)
        << ::testing::PrintToString(db.host->messages);
    const std::string texts = db.fs.get("db/ftext.ind");
    EXPECT_EQ(texts.find("regionale") == std::string::npos, option == 1) << texts;
  }
}

// A run whose keys go through the key work file and that is interrupted at
// any look (in the reading, the sort's chunks or merges, the build or the
// merge of the indexes) or fails leaves no work file in the local folder,
// nor any new text or copy beside the live files; the full run and the
// addition alike.
TEST(IndexingRun, AnInterruptedRunLeavesNoWorkFile) {
  for (const bool addition : {false, true}) {
    for (const bool readSorted : {false, true}) {
      SCOPED_TRACE(std::string(addition ? "addition" : "full run") + (readSorted ? ", read from the last merge" : ""));
      Database base;
      if (addition) {
        ASSERT_EQ(base.index(randomRecords(31, 6)).result, 1);
      }
      base.fs.put("in/DBASE.DAT", test::dumpInput(randomRecords(32, 40)));
      int stops = 0;
      for (int look = 1;; ++look) {
        Database db;
        for (const auto& [name, bytes] : base.fs.files()) db.fs.put(name, *bytes);
        db.host = std::make_unique<TestRunHost>(db.fs);
        db.host->interruptAt = look;
        db.host->sort = {2000, 2};
        db.host->readSorted = readSorted;
        RunSettings throughTheFile = db.settings();
        throughTheFile.sortMemory = 0;
        const RunResult r = runIndexing(db.fs, throughTheFile, *db.host);
        if (r.result == 1) break;
        SCOPED_TRACE("interrupted at look " + std::to_string(look));
        ++stops;
        EXPECT_EQ(r.result, 0);
        for (const auto& [name, bytes] : db.fs.files()) {
          EXPECT_TRUE(name.rfind("local/", 0) != 0) << name;
          EXPECT_FALSE(name.ends_with(".new") || name.ends_with(".tmp")) << name;
        }
      }
      EXPECT_GT(stops, 40);
    }
  }
  // A sort that fails: the work file goes too.
  Database db;
  ASSERT_EQ(db.index(randomRecords(33, 4)).result, 1);
  db.fs.put("in/DBASE.DAT", test::dumpInput(randomRecords(34, 10)));
  db.host = std::make_unique<TestRunHost>(db.fs);
  db.host->sortFails = true;
  RunSettings throughTheFile = db.settings();
  throughTheFile.sortMemory = 0;
  EXPECT_EQ(runIndexing(db.fs, throughTheFile, *db.host).result, -1);
  for (const auto& [name, bytes] : db.fs.files()) EXPECT_TRUE(name.rfind("local/", 0) != 0) << name;
}

// The image names of a run reach fimg.ind only with its commit: a run cut
// off at any write, move or delete leaves no names of records it never
// stored, and its rerun writes each record's names once, where its entry
// points (the fimg.ind of one run over both batches).
TEST(IndexingRun, ImageNamesComeWithTheCommitOnly) {
  auto withImages = [](Database& db) {
    std::vector<definition::FieldEntry> fields = runFields();
    fields.push_back(indexField(6, "Foto", "FOT", kImage, 20));
    db.def = test::indexingDefinition(fields);
    db.fs.put("db/fdef.def", definition::writeDefinition(db.def));
  };
  auto pictured = [](Records records, int first) {
    for (size_t i = 0; i < records.size(); ++i) {
      const std::string n = std::to_string(first + i);
      records[i].push_back(i % 3 == 1 ? "" : "foto" + n + ".bmp|scheda" + n + ".tif");
    }
    return records;
  };
  const Records all = randomRecords(21, 12);
  const Records first = pictured(Records(all.begin(), all.begin() + 7), 1);
  const Records second = pictured(Records(all.begin() + 7, all.end()), 8);
  Records both = first;
  both.insert(both.end(), second.begin(), second.end());
  Database full, base;
  withImages(full);
  withImages(base);
  ASSERT_EQ(full.index(both).result, 1);
  ASSERT_EQ(base.index(first).result, 1);
  const std::string imagesBefore = base.fs.get("db/fimg.ind"), imagesAfter = full.fs.get("db/fimg.ind");
  ASSERT_NE(imagesBefore, imagesAfter);
  base.fs.put("in/DBASE.DAT", test::dumpInput(second));
  auto copyOf = [&] {
    Database db;
    for (const auto& [name, bytes] : base.fs.files()) db.fs.put(name, *bytes);
    db.def = base.def;
    return db;
  };
  uint64_t points = 0;
  {
    Database db = copyOf();
    FaultInjectingFileSystem counting(db.fs);
    ASSERT_EQ(db.rerun(&counting).result, 1);
    points = counting.operations();
    EXPECT_EQ(db.fs.get("db/fimg.ind"), imagesAfter);
  }
  ASSERT_GT(points, 20u);
  for (const bool powerLost : {false, true}) {
    for (uint64_t k = 1; k <= points; ++k) {
      SCOPED_TRACE(std::string(powerLost ? "power lost" : "stopped") + " at operation " + std::to_string(k));
      Database db = copyOf();
      {
        FaultInjectingFileSystem crashing(db.fs);
        crashing.crashAt(k);
        if (powerLost) crashing.losePowerOnCrash();
        db.rerun(&crashing);
      }
      // Before its commit the run left fimg.ind as it was; once committed,
      // the names belong to records that the rerun completes.
      if (!db.fs.exists("db/freplace.lst")) {
        EXPECT_EQ(db.fs.get("db/fimg.ind"), db.definitionLong(definition::kNextRecord) == 8 ? imagesBefore : imagesAfter);
      }
      EXPECT_EQ(db.rerun().result, 1) << ::testing::PrintToString(db.host->messages);
      EXPECT_EQ(db.fs.get("db/fimg.ind"), imagesAfter);
      EXPECT_EQ(db.fs.get("db/fpnt.pnt"), full.fs.get("db/fpnt.pnt"));
    }
  }
  std::cout << "crash points tried: " << points << " (twice: stopped, power lost)\n";
}

}  // namespace
}  // namespace tolmeris::indexing
