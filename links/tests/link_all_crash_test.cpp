// The link file's update roads cut at every point, each through a database's
// update session: "link to all" over a result of 1,000 records, staged in
// link.tmp and committed into pntlink.pnt, the link editor's rewrite of a
// record's chain and the deletion of every link. Each run is stopped at each
// of its file operations (power lost with it) and with each of its writes
// torn in half, the 4-byte writes that make the new links reachable
// included: record 205's chain head in fpnt.pnt lies across a 512-byte
// sector boundary. After the replay
// of the next opening every chain of every record ends and holds only its
// own links, and the database is as before the run or as after it, never
// between; a new run afterwards works.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "database_builder.h"
#include "link_creation.h"
#include "link_update.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/update/update_session.h"

namespace tolmeris::links {
namespace {

constexpr int32_t kRecords = 1000;

// Each record's link labels in chain order, deleted links marked "-".
using Chains = std::map<int32_t, std::vector<std::string>>;

class LinkRoadCrash : public ::testing::Test {
 protected:
  std::string folder() { return dir_.file("db") + test::separator() + "tolm_001" + test::separator(); }
  std::string path(const char* name) { return folder() + name; }

  // Records 3, 7 and 500 have a link each already, labelled by their record.
  void make() {
    test::FixtureDatabase db;
    db.fields = test::standardFields();
    for (int32_t n = 1; n <= kRecords; ++n) db.records.push_back({{"legge " + std::to_string(n), "N" + std::to_string(n), "01012000"}});
    test::writeFixtureDatabase(dir_.file("db"), db);
    test::writeFile(path(kLinkFile), "");
    for (int32_t r : {3, 7, 500}) {
      Link l;
      l.label = "r" + std::to_string(r);
      l.database = "Leggi";
      l.record = 1;
      ASSERT_EQ(linkAll(test::platformFileSystem(), r, {l}), WriteResult::done);
    }
    pointers_ = test::readFile(path(records::kPntFile));
    links_ = test::readFile(path(kLinkFile));
    definition_ = test::readFile(path("fdef.def"));
  }

  void reset() {
    test::writeFile(path(records::kPntFile), pointers_);
    test::writeFile(path(kLinkFile), links_);
    test::writeFile(path("fdef.def"), definition_);
  }

  // Runs `road` inside an update session of the database opened through `fs`.
  template <typename Road>
  WriteResult inSession(FileSystem& fs, Road road) {
    auto lock = fs.open(path("fdef.def"), OpenMode::readWrite, Share::none);
    if (!lock) return WriteResult::ioError;
    const auto definition = indexing::readDefinitionFile(*lock);
    if (!definition) return WriteResult::ioError;
    const OpenDatabase db{fs, folder(), *definition, *lock, 1, 1252};
    indexing::IndexingHost host;
    const update::Report quiet = [](const char*, const std::string&, const std::string&) {};
    auto session = update::Session::open(db, host, kLinkUpdate, quiet);
    if (!session) return WriteResult::ioError;
    return road(*session, quiet);
  }

  // Stages one link from `origin` per other record (or `one`) in link.tmp
  // and commits them.
  WriteResult linkAll(FileSystem& fs, int32_t origin, const std::vector<Link>& one = {}) {
    {
      auto work = fs.open(dir_.file("link.tmp"), OpenMode::createAlways);
      if (!work) return WriteResult::ioError;
      if (!one.empty()) {
        const WriteResult r = appendToWorkFile(*work, one.front());
        if (r != WriteResult::done) return r;
      } else {
        std::vector<uint8_t> bitmap(results::bitmapSize(kRecords + 1), 0);
        for (int32_t r = 1; r <= kRecords; ++r) results::include(bitmap, r);
        const auto targets = destinazioniTutti(bitmap, kRecords, kRecords, true, origin);
        Link model;
        model.kind = kSpanToRecord;
        model.code = "TIT";
        model.spanOffset = 3;
        model.span = "legge";
        model.label = "r" + std::to_string(origin) + "all";
        model.database = "Leggi";
        const WriteResult r = appendAllToWorkFile(*work, model, targets);
        if (r != WriteResult::done) return r;
      }
    }
    auto work = fs.open(dir_.file("link.tmp"), OpenMode::read);
    if (!work) return WriteResult::ioError;
    return inSession(fs, [&](update::Session& s, const update::Report& report) {
      return commitStagedLinks(s, *work, dir_.file("link.tmp"), origin, report);
    });
  }

  // Every chain read, or false when one does not end or holds another
  // record's link.
  bool chains(Chains* out) {
    out->clear();
    const std::string pointers = test::readFile(path(records::kPntFile));
    auto l = test::platformFileSystem().open(path(kLinkFile), OpenMode::read);
    if (!l) return false;
    for (int32_t r = 1; r <= kRecords; ++r) {
      const int32_t head = unpackLong(pointers.data() + (r - 1) * records::kPntEntrySize + kFirstHeadAt);
      std::vector<Link> read;
      if (readLinks(*l, head, &read, true) != ChainRead::ok) return false;
      for (const Link& link : read) {
        if (link.label.rfind("r" + std::to_string(r), 0) != 0) return false;
        (*out)[r].push_back(link.state == 1 ? link.label : "-" + link.label);
      }
    }
    return true;
  }

  // The replay of the next opening, then the chains.
  bool repairedChains(Chains* out) {
    auto lock = test::platformFileSystem().open(path("fdef.def"), OpenMode::readWrite, Share::none);
    const auto definition = lock ? indexing::readDefinitionFile(*lock) : std::nullopt;
    if (!definition) return false;
    const OpenDatabase db{test::platformFileSystem(), folder(), *definition, *lock, 1, 1252};
    if (!update::repairIfInterrupted(db, [](const char*, const std::string&, const std::string&) {})) return false;
    if (journal::readMark(*lock) != 'T') return false;
    lock.reset();
    return chains(out);
  }

  // Runs `road` once whole, then cut at each operation and with each write
  // torn; `whole(found)` checks what a run afterwards makes of the state
  // found. Prints the points tried; every one must leave the state before
  // or after.
  template <typename Road, typename Again>
  void cutEverywhere(const char* name, Road road, Again again) {
    Chains before, after;
    ASSERT_TRUE(chains(&before));
    uint64_t operations = 0, writes = 0;
    {
      FaultInjectingFileSystem counting(test::platformFileSystem());
      ASSERT_EQ(road(counting), WriteResult::done);
      operations = counting.operations();
    }
    ASSERT_TRUE(chains(&after));
    ASSERT_NE(after, before);
    // The writes among the operations, counted by tearing ever later ones
    // until none is torn.
    for (;; ++writes) {
      reset();
      FaultInjectingFileSystem tearing(test::platformFileSystem());
      tearing.halfWriteAt(writes + 1);
      if (road(tearing) == WriteResult::done && !tearing.crashed()) break;
    }
    ASSERT_GT(writes, 4u);

    int tried = 0, recovered = 0;
    const auto check = [&](const std::string& what) {
      ++tried;
      Chains found, next;
      bool ok = repairedChains(&found) && (found == before || found == after);
      if (ok) ok = again(found);
      if (ok)
        ++recovered;
      else
        ADD_FAILURE() << name << ": not whole after " << what;
    };
    for (uint64_t k = 1; k <= operations; ++k) {
      reset();
      {
        FaultInjectingFileSystem crashing(test::platformFileSystem());
        crashing.losePowerOnCrash();
        crashing.crashAt(k);
        EXPECT_NE(road(crashing), WriteResult::done) << k;
      }
      check("a crash at operation " + std::to_string(k));
    }
    for (uint64_t n = 1; n <= writes; ++n) {
      reset();
      {
        FaultInjectingFileSystem tearing(test::platformFileSystem());
        tearing.halfWriteAt(n);
        road(tearing);
      }
      check("write " + std::to_string(n) + " torn");
    }
    std::printf("%s: crash points tried %d (%llu operations, %llu writes), recovered %d\n", name, tried,
                static_cast<unsigned long long>(operations), static_cast<unsigned long long>(writes), recovered);
    EXPECT_EQ(tried, recovered);
  }

  test::TempDir dir_;
  std::string pointers_, links_, definition_;
};

// Record 7's new links go behind its chain's last link (the next offset in
// pntlink.pnt); record 205 has none, so its head in fpnt.pnt takes them,
// across a sector boundary.
TEST_F(LinkRoadCrash, LinkToAllIsWholeOrAbsentAfterACutAtEveryPoint) {
  ASSERT_EQ((204 * records::kPntEntrySize + kFirstHeadAt) / 512, 11u);
  ASSERT_EQ((204 * records::kPntEntrySize + kFirstHeadAt + 3) / 512, 12u);
  make();
  for (const int32_t origin : {7, 205}) {
    SCOPED_TRACE(origin);
    reset();
    cutEverywhere(
        origin == 7 ? "link to all behind a chain" : "link to all from an empty head",
        [&](FileSystem& fs) { return linkAll(fs, origin); },
        [&](const Chains& found) {
          // Linking again after the cut works and ends with the new links whole.
          Chains again, was = found;
          return linkAll(test::platformFileSystem(), origin) == WriteResult::done && chains(&again) &&
                 again[origin].size() == was[origin].size() + kRecords - 1 && again[500] == was[500];
        });
  }
}

// The editor relabels and deletes links along a long chain: after a cut,
// either every edit stands or none does.
TEST_F(LinkRoadCrash, EditingIsWholeOrAbsentAfterACutAtEveryPoint) {
  make();
  ASSERT_EQ(linkAll(test::platformFileSystem(), 205), WriteResult::done);
  pointers_ = test::readFile(path(records::kPntFile));
  links_ = test::readFile(path(kLinkFile));
  definition_ = test::readFile(path("fdef.def"));
  std::vector<Link> read;
  {
    auto l = test::platformFileSystem().open(path(kLinkFile), OpenMode::read);
    int32_t head = -1;
    auto p = test::platformFileSystem().open(path(records::kPntFile), OpenMode::read);
    ASSERT_TRUE(readFirstHead(*p, 205, &head));
    ASSERT_EQ(readLinks(*l, head, &read), ChainRead::ok);
  }
  ASSERT_EQ(read.size(), static_cast<size_t>(kRecords - 1));
  std::vector<LinkEdit> edits(read.size());
  for (size_t i = 0; i < edits.size(); i += 97) {
    edits[i] = i % 2 ? LinkEdit{LinkAction::remove, {}} : LinkEdit{LinkAction::relabel, "r205 nuovo " + std::to_string(i)};
  }
  const auto edit = [&](FileSystem& fs) {
    return inSession(fs, [&](update::Session& s, const update::Report& report) {
      return editRecordLinks(s, 205, edits, read, report);
    });
  };
  cutEverywhere("link editing", edit, [&](const Chains& found) {
    // An edit made on the links read before the cut still finds them.
    const bool undone = found.at(205).front() == "r205all";
    return edit(test::platformFileSystem()) == (undone ? WriteResult::done : WriteResult::changedMeanwhile);
  });
}

// Deleting every link clears the heads of all 1,000 entries, 205's across a
// sector boundary among them: after a cut every chain is as it was or every
// head is clear, never some of each.
TEST_F(LinkRoadCrash, DeletingEveryLinkIsWholeOrAbsentAfterACutAtEveryPoint) {
  make();
  ASSERT_EQ(linkAll(test::platformFileSystem(), 205), WriteResult::done);
  pointers_ = test::readFile(path(records::kPntFile));
  links_ = test::readFile(path(kLinkFile));
  definition_ = test::readFile(path("fdef.def"));
  const auto clear = [&](FileSystem& fs) {
    return inSession(fs, [&](update::Session& s, const update::Report& report) { return clearDatabaseLinks(s, report); });
  };
  cutEverywhere("deleting every link", clear, [&](const Chains& found) {
    // Deleting again ends with no link and an empty link file.
    Chains again;
    if (clear(test::platformFileSystem()) != WriteResult::done || !chains(&again) || !again.empty()) return false;
    if (!test::readFile(path(kLinkFile)).empty()) return false;
    return found.empty() || found.size() == 4;
  });
}

}  // namespace
}  // namespace tolmeris::links
