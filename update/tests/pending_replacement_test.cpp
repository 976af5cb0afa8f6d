// A rewrite on a database whose last indexing run committed its replacement
// and was cut off by a power loss while putting its files in place: the
// rewrite completes the replacement before it reads a key, so that neither
// works on the other's half-written state.
#include <gtest/gtest.h>

#include "tolmeris/indexing/in_process_sort.h"
#include "tolmeris/indexing/indexing_run.h"
#include "rewrite_fixture.h"
#include "tolmeris/byte_order.h"

namespace tolmeris::test {
namespace {

using Records = std::vector<std::vector<std::string>>;

class SortingHost : public indexing::RunHost {
 public:
  explicit SortingHost(FileSystem& fs) : fs_(fs) {}
  int sortKeyFile(const std::string& path) override {
    return indexing::sortKeyFileInProcess(fs_, path, "local", '/', *this);
  }

 private:
  FileSystem& fs_;
};

indexing::RunSettings runSettings(bool inPlace) {
  indexing::RunSettings s = memoryRunSettings();
  s.mergeInPlace = inPlace;
  return s;
}

// The counters of an indexed database of `records` records, as the runs keep them.
void setCounters(MemoryFileSystem& fs, int32_t records) {
  std::string def = fs.get("db/fdef.def");
  ASSERT_GE(def.size(), definition::kBlockSize);
  packLong(records + 1, reinterpret_cast<uint8_t*>(def.data()) + definition::kNextRecord);
  packLong(records, reinterpret_cast<uint8_t*>(def.data()) + definition::kLiveRecords);
  fs.put("db/fdef.def", def);
}

// Runs the addition of `added` on `fs` through a file system that loses
// power at its operation `k` (never when 0).
void addRecords(MemoryFileSystem& fs, const Records& added, bool inPlace, uint64_t k, uint64_t* operations = nullptr) {
  setCounters(fs, 2);
  fs.put("in/DBASE.DAT", dumpInput(added));
  FaultInjectingFileSystem cutting(fs);
  if (k) {
    cutting.crashAt(k);
    cutting.losePowerOnCrash();
  }
  SortingHost host(cutting);
  const indexing::RunSettings settings = runSettings(inPlace);
  indexing::runIndexing(cutting, settings, host);
  if (operations) *operations = cutting.operations();
}

const char kList[] = "db/freplace.lst";

Records firstTwo() {
  Records r = rewriteRecords();
  r.resize(2);
  return r;
}

// The pending states, each followed by a rewrite of record 1 whose new words
// are keys that the run adds: the result is the index built from the edited
// record and, where the run committed, the added ones; the list is gone.
TEST(PendingReplacement, ARewriteCompletesTheCommittedRunFirst) {
  const Records base = firstTwo();
  struct Case {
    const char* name;
    Records added;
    bool inPlace;
    const char* listHolds;  // what a committed list of the run has
  };
  // Record 3 brings new keys: the copying merge moves copies of its indexes
  // in. A record of known words only is merged in place: the list carries
  // the patches of key records and chain links.
  const Case cases[] = {
      {"moves", {rewriteRecords()[2]}, false, "\t"},
      {"redo patches",
       {{"decreto lavoro legge", "A300", "02022021", "due", "lavoro", "legge|03032022", "7", "", "Rossi"}},
       true,
       "\npatch "},
  };
  const std::map<size_t, std::string> edit = {{0, "decreto lavoro bilancio e stato"}, {4, "lavoro|bilancio"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t points = 0;
    {
      RewriteDatabase counting(rewriteDefinition(), base);
      addRecords(counting.fs, c.added, c.inPlace, 0, &points);
      ASSERT_FALSE(counting.fs.exists(kList));
      ASSERT_EQ(counting.view().count({"damaged", ""}), 0u);
    }
    Records edited = base;
    for (const auto& [i, v] : edit) edited[0][i] = v;
    Records all = edited;
    all.insert(all.end(), c.added.begin(), c.added.end());
    RewriteDatabase before(rewriteDefinition(), edited), after(rewriteDefinition(), all);
    const LiveView notRun = before.view(), run = after.view();

    // The files after a cut at each operation that leaves a list.
    std::vector<std::pair<uint64_t, MemoryFileSystem>> cuts;
    size_t whole = 0;
    for (uint64_t k = 1; k <= points; ++k) {
      MemoryFileSystem& fs = cuts.emplace_back(k, MemoryFileSystem()).second;
      {
        RewriteDatabase db(rewriteDefinition(), base);
        addRecords(db.fs, c.added, c.inPlace, k);
        copyFiles(db.fs, &fs);
      }
      if (!fs.exists(kList)) {
        cuts.pop_back();
        continue;
      }
      whole = std::max(whole, fs.get(kList).size());
    }
    ASSERT_GT(whole, 0u);
    int committed = 0, torn = 0;
    for (auto& [k, fs] : cuts) {
      const std::string list = fs.get(kList);
      // A list not written whole: as such, and cut to half of what the
      // committed list holds.
      std::vector<std::string> states = {list};
      if (list.size() == whole) {
        EXPECT_NE(list.find(c.listHolds), std::string::npos);
        if (committed++ == 0) states.push_back(list.substr(0, whole / 2));
      }
      for (const std::string& state : states) {
        SCOPED_TRACE("cut at operation " + std::to_string(k) + ", list of " + std::to_string(state.size()) + " bytes");
        RewriteDatabase pending(rewriteDefinition(), base);
        copyFiles(fs, &pending.fs);
        pending.fs.put(kList, state);
        ASSERT_EQ(pending.rewrite(1, edit), 1) << ::testing::PrintToString(pending.messages);
        EXPECT_FALSE(pending.fs.exists(kList));
        const LiveView got = pending.view();
        const LiveView& want = state.size() == whole ? run : notRun;
        EXPECT_TRUE(got == want) << describeDifference(got, want);
        EXPECT_EQ(pending.texts(), (state.size() == whole ? after : before).texts());
        torn += state.size() != whole;
      }
    }
    EXPECT_GT(committed, 0);
    EXPECT_GT(torn, 0);
  }
  // No list: the rewrite alone.
  RewriteDatabase db(rewriteDefinition(), rewriteRecords());
  ASSERT_EQ(db.rewrite(1, edit), 1) << ::testing::PrintToString(db.messages);
  Records edited = rewriteRecords();
  for (const auto& [i, v] : edit) edited[0][i] = v;
  RewriteDatabase oracle(rewriteDefinition(), edited);
  EXPECT_TRUE(db.view() == oracle.view()) << describeDifference(db.view(), oracle.view());
}

// A completion that fails (the new pointer file that the list's run wrote
// cannot be opened) fails the rewrite with its message, and the rewrite
// writes nothing: no journal record, no file changed but the mark.
TEST(PendingReplacement, AFailedCompletionFailsTheRewriteBeforeAnyWrite) {
  const Records base = firstTwo();
  const Records added = {rewriteRecords()[2]};
  uint64_t points = 0;
  {
    RewriteDatabase counting(rewriteDefinition(), base);
    addRecords(counting.fs, added, true, 0, &points);
  }
  bool tried = false;
  for (uint64_t k = points; k >= 1 && !tried; --k) {
    RewriteDatabase db(rewriteDefinition(), base);
    addRecords(db.fs, added, true, k);
    if (!db.fs.exists(kList) || !db.fs.exists("db/fpnt.new")) continue;
    tried = true;
    db.fs.remove("db/fpnt.new");
    std::map<std::string, std::string> snapshot;
    for (const auto& [name, bytes] : db.fs.files()) snapshot[name] = *bytes;
    EXPECT_EQ(db.rewrite(1, {{0, "decreto bilancio"}}), -1);
    EXPECT_EQ(db.messages, std::vector<std::string>{"F002:db/fpnt.new"});
    EXPECT_EQ(db.fs.get("db/recovery.tmp"), "");
    for (const auto& [name, bytes] : db.fs.files()) {
      if (name == "db/recovery.tmp") continue;
      ASSERT_TRUE(snapshot.count(name)) << name;
      if (name == "db/fdef.def")
        EXPECT_EQ(bytes->substr(1), snapshot[name].substr(1));
      else
        EXPECT_EQ(*bytes, snapshot[name]) << name;
    }
  }
  EXPECT_TRUE(tried);
}

}  // namespace
}  // namespace tolmeris::test
