// Stops every write of the store of entered records at each of its file
// operations in turn, with a power loss, and opens the store again: it must
// hold exactly the records before or after the write, marked consistent.
// Then the replay itself is stopped at each of its operations and run again.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "entry_test_host.h"
#include "test_support.h"
#include "tolmeris/fdati_store.h"

using namespace tolmeris;
using namespace tolmeris::fdati;

namespace {

std::string body(const std::string& title) {
  return composeBody({title, "testo di " + title});
}

// The Stores of these tests all work on the same two files in dir_. A test goes back to an earlier
// state by writing those files again, so a Store must not be kept across a restore.
class StoreCrash : public ::testing::Test {
 protected:
  FileSystem& fs() { return test::platformFileSystem(); }
  StoreFiles files() { return storeFiles(dir_.path(), test::separator()); }

  // A store of `count` records, the last one's body the last bytes of the file.
  void make(int count) {
    // Both files go, or the journal of the case before would lie beside the new store.
    fs().remove(files().store);
    fs().remove(files().journal);
    Store s(fs(), files(), test::entryTestFields(), host_);
    ASSERT_EQ(s.apriArchivioEntry(), 1);
    for (int i = 1; i <= count; ++i) ASSERT_EQ(s.append(body("r" + std::to_string(i))), 1);
  }

  // hasJournal keeps a missing journal apart from an empty one, which the contents alone could not
  // tell.
  struct Files {
    std::string store, journal;
    bool hasJournal = false;
  };
  Files capture() {
    Files f{test::readFile(files().store), {}, fs().exists(files().journal)};
    if (f.hasJournal) f.journal = test::readFile(files().journal);
    return f;
  }
  void restore(const Files& f) {
    test::writeFile(files().store, f.store);
    // A journal left by the crashed run has to be removed when the state had none, or the next run
    // would not start from the same files.
    if (f.hasJournal)
      test::writeFile(files().journal, f.journal);
    else
      fs().remove(files().journal);
  }
  // Opens the store as the entry form does and reads its records.
  bool reopen(FileSystem& through, std::vector<std::string>* records) {
    // Opening is what replays the journal. The file system is a parameter so that the same open
    // can run plainly, be counted or be crashed.
    Store s(through, files(), test::entryTestFields(), host_);
    return s.apriArchivioEntry() == 1 && s.readAll(records);
  }

  test::TempDir dir_;
  test::RecordingEntryHost host_;
  int tried_ = 0, recovered_ = 0;
};

TEST_F(StoreCrash, EveryWriteIsWholeOrNotAtAll) {
  using Update = std::function<bool(Store&)>;
  struct Case {
    const char* name;
    int records;
    Update update;
  };
  // 64 records fill the first directory block, so the next append also has to write a new block
  // and its slot in the list.
  const std::vector<Case> cases = {
      {"append", 3, [](Store& s) { return s.append(body("nuovo")) == 1; }},
      {"append with a new directory block", 64, [](Store& s) { return s.append(body("nuovo")) == 1; }},
      {"rewrite", 3, [](Store& s) { return s.rewrite(2, body("corretto")) == 1; }},
      {"rewrite of the last body", 3, [](Store& s) { return s.rewrite(3, body("x")) == 1; }},
      {"delete a middle record", 3, [](Store& s) { return s.remove(2) == 1; }},
      {"delete the only record", 1, [](Store& s) { return s.remove(1) == 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.records);
    const Files start = capture();
    std::vector<std::string> before, after;
    ASSERT_TRUE(reopen(fs(), &before));
    uint64_t operations = 0;
    {
      // A run without a fault, made only to learn how many file operations the update takes; the
      // loop below then crashes at each of them, from 1 to that number.
      FaultInjectingFileSystem counting(fs());
      Store s(counting, files(), test::entryTestFields(), host_);
      ASSERT_TRUE(c.update(s));
      operations = counting.operations();
    }
    ASSERT_TRUE(reopen(fs(), &after));
    // If both lists were equal, the check after a crash could not tell a lost write from a
    // finished one.
    ASSERT_NE(before, after);
    for (uint64_t k = 1; k <= operations; ++k) {
      SCOPED_TRACE("crash at " + std::to_string(k));
      restore(start);
      {
        FaultInjectingFileSystem crashing(fs());
        crashing.losePowerOnCrash();
        crashing.crashAt(k);
        Store s(crashing, files(), test::entryTestFields(), host_);
        // The update has to report failure at every crash point, the last operation included.
        EXPECT_FALSE(c.update(s));
      }
      // Taken before the reopening, which replays the journal and so changes the very state the
      // second loop needs.
      const Files crashed = capture();
      std::vector<std::string> records;
      ++tried_;
      const bool reopened = reopen(fs(), &records);
      // The first byte is T in a store marked consistent and blank in one being written. The right
      // records under a blank mark do not count as recovered.
      const bool ok = reopened && (records == before || records == after) && test::readFile(files().store)[0] == 'T';
      if (ok)
        ++recovered_;
      else
        ADD_FAILURE() << "not recovered";
      // Without a blank mark there is no replay to interrupt.
      if (!ok || crashed.store[0] != ' ') continue;
      // An interrupted replay must end at the records the undisturbed one gave; the other of the
      // two valid states is not good enough here.
      const std::vector<std::string> target = records;

      // The replay stopped at each of its own operations, then run again.
      uint64_t replayOperations = 0;
      restore(crashed);
      {
        FaultInjectingFileSystem counting(fs());
        std::vector<std::string> ignored;
        ASSERT_TRUE(reopen(counting, &ignored));
        replayOperations = counting.operations();
      }
      for (uint64_t k2 = 1; k2 <= replayOperations; ++k2) {
        restore(crashed);
        {
          FaultInjectingFileSystem crashing(fs());
          crashing.losePowerOnCrash();
          crashing.crashAt(k2);
          std::vector<std::string> ignored;
          // The result is dropped because the power fails during this open. What counts is the
          // open after it, on whatever files were left.
          reopen(crashing, &ignored);
        }
        ++tried_;
        std::vector<std::string> again;
        if (reopen(fs(), &again) && again == target && test::readFile(files().store)[0] == 'T')
          ++recovered_;
        else
          ADD_FAILURE() << "replay stopped at " << k2 << " not recovered";
      }
    }
  }
  std::printf("store crash points tried: %d, recovered: %d\n", tried_, recovered_);
  EXPECT_EQ(recovered_, tried_);
  // With no crash points at all the comparison above would hold as 0 == 0, so a least number is
  // asked for.
  EXPECT_GT(tried_, 60);
}

// The hand-off file is counted last: a file cut short lists no record.
TEST_F(StoreCrash, AHandOffCutShortHoldsNoRecord) {
  const std::string path = dir_.file(kHandOffName);
  const std::string b = body("consegnato");
  uint64_t operations = 0;
  {
    FaultInjectingFileSystem counting(fs());
    ASSERT_EQ(writeHandOff(counting, path, b, host_), 1);
    operations = counting.operations();
  }
  int tried = 0, recovered = 0;
  for (uint64_t k = 1; k <= operations; ++k) {
    // Starts each round without a file, so that a record listed later can only come from the
    // crashed write.
    fs().remove(path);
    {
      FaultInjectingFileSystem crashing(fs());
      crashing.losePowerOnCrash();
      crashing.crashAt(k);
      EXPECT_EQ(writeHandOff(crashing, path, b, host_), 0);
    }
    ++tried;
    std::vector<std::string> listed;
    // A file that is missing or whose catalogue is refused leaves the list empty, which is a valid
    // outcome: the record was simply not handed over.
    if (auto f = fs().open(path, OpenMode::read)) {
      Catalogue catalogue;
      if (readCatalogue(*f, &catalogue, false) == CatalogueStatus::ok) {
        for (const Entry& e : catalogue.live()) {
          std::string record;
          if (readBody(*f, e, &record)) listed.push_back(record);
        }
      }
    }
    // Either no record or the whole one. A listed body that differs in any byte is a failure.
    if (listed.empty() || listed == std::vector<std::string>{b})
      ++recovered;
    else
      ADD_FAILURE() << "crash at " << k << " listed a damaged record";
  }
  std::printf("hand-off crash points tried: %d, recovered: %d\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
}

}  // namespace
