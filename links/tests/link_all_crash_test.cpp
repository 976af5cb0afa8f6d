// "Link to all" over a result of 1,000 records, from staging in link.tmp to
// the commit into pntlink.pnt, stopped at each of its file operations (power
// lost with it) and with each of its writes of records torn in half (the
// last write, the 4-byte offset that makes the new links reachable, lies in
// one sector and is taken as whole or not at all): every chain of
// every record ends and holds only its own links; the origin's chain holds
// all of the new links or none of them; a new staging and commit afterwards
// works.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "link_creation.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/record_store.h"
#include "tolmeris/result_bitmap.h"

namespace tolmeris::links {
namespace {

constexpr int32_t kRecords = 1000;
constexpr int32_t kOrigin = 7;

std::string pointerFile() {
  std::string out;
  for (int32_t n = 1; n <= kRecords; ++n) {
    records::RecordPnt e;
    e.textOffset = n * 100;
    e.textLength = 100;
    uint8_t b[records::kPntEntrySize];
    records::packPnt(e, b);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
  }
  return out;
}

class LinkAllCrash : public ::testing::Test {
 protected:
  std::string path(const char* name) { return dir_.file(name); }

  // Records 3, 7 and 500 have a link each already, labelled by their record.
  void make() {
    test::writeFile(path("fpnt.pnt"), pointerFile());
    test::writeFile(path("pntlink.pnt"), "");
    for (int32_t r : {3, kOrigin, 500}) {
      test::writeFile(path("link.tmp"), "");
      Link l;
      l.label = "r" + std::to_string(r);
      l.database = "Leggi";
      l.record = 1;
      ASSERT_EQ(road(test::platformFileSystem(), r, {l}), WriteResult::done);
    }
  }

  // Stages one link from `origin` per target in link.tmp and commits them.
  WriteResult road(FileSystem& fs, int32_t origin, const std::vector<Link>& one = {}) {
    {
      auto work = fs.open(path("link.tmp"), OpenMode::createAlways);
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
    auto p = fs.open(path("fpnt.pnt"), OpenMode::readWrite);
    auto l = fs.open(path("pntlink.pnt"), OpenMode::readWrite);
    auto w = fs.open(path("link.tmp"), OpenMode::read);
    if (!p || !l || !w) return WriteResult::ioError;
    return commitLinks(*p, *l, *w, origin);
  }

  // Each record's labels; false when a chain does not end or holds another
  // record's link.
  bool chains(std::map<int32_t, std::vector<std::string>>* out) {
    const std::string pointers = test::readFile(path("fpnt.pnt"));
    auto l = test::platformFileSystem().open(path("pntlink.pnt"), OpenMode::read);
    for (int32_t r = 1; r <= kRecords; ++r) {
      const int32_t head = unpackLong(pointers.data() + (r - 1) * 30 + kFirstHeadAt);
      std::vector<Link> read;
      if (readLinks(*l, head, &read, true) != ChainRead::ok) return false;
      for (const Link& link : read) {
        if (link.label.rfind("r" + std::to_string(r), 0) != 0) return false;
        (*out)[r].push_back(link.label);
      }
    }
    return true;
  }

  test::TempDir dir_;
};

TEST_F(LinkAllCrash, EveryChainIsWholeAfterACutAtEveryPoint) {
  make();
  const std::string pointers = test::readFile(path("fpnt.pnt")), links = test::readFile(path("pntlink.pnt"));
  std::map<int32_t, std::vector<std::string>> before, after;
  ASSERT_TRUE(chains(&before));
  uint64_t operations = 0, writes = 0;
  {
    FaultInjectingFileSystem counting(test::platformFileSystem());
    ASSERT_EQ(road(counting, kOrigin), WriteResult::done);
    operations = counting.operations();
  }
  ASSERT_TRUE(chains(&after));
  ASSERT_EQ(after[kOrigin].size(), 1u + kRecords - 1);
  ASSERT_EQ(after[3], before[3]);
  // The writes among the operations, counted by tearing ever later ones
  // until none is torn.
  for (;; ++writes) {
    test::writeFile(path("fpnt.pnt"), pointers);
    test::writeFile(path("pntlink.pnt"), links);
    FaultInjectingFileSystem tearing(test::platformFileSystem());
    tearing.halfWriteAt(writes + 1);
    if (road(tearing, kOrigin) == WriteResult::done) break;
  }
  ASSERT_GT(writes, 2u);

  int tried = 0, recovered = 0;
  const auto check = [&](const std::string& what) {
    ++tried;
    std::map<int32_t, std::vector<std::string>> found;
    bool ok = chains(&found) && (found == before || found == after);
    // Linking again after the cut works and ends with the new links whole.
    if (ok) {
      std::map<int32_t, std::vector<std::string>> again;
      ok = road(test::platformFileSystem(), kOrigin) == WriteResult::done && chains(&again) &&
           again[kOrigin].size() == found[kOrigin].size() + kRecords - 1 && again[500] == before[500];
    }
    if (ok)
      ++recovered;
    else
      ADD_FAILURE() << "not whole after " << what;
  };
  for (uint64_t k = 1; k <= operations; ++k) {
    test::writeFile(path("fpnt.pnt"), pointers);
    test::writeFile(path("pntlink.pnt"), links);
    {
      FaultInjectingFileSystem crashing(test::platformFileSystem());
      crashing.losePowerOnCrash();
      crashing.crashAt(k);
      EXPECT_NE(road(crashing, kOrigin), WriteResult::done) << k;
    }
    check("a crash at operation " + std::to_string(k));
  }
  for (uint64_t n = 1; n < writes; ++n) {
    test::writeFile(path("fpnt.pnt"), pointers);
    test::writeFile(path("pntlink.pnt"), links);
    {
      FaultInjectingFileSystem tearing(test::platformFileSystem());
      tearing.halfWriteAt(n);
      EXPECT_NE(road(tearing, kOrigin), WriteResult::done) << n;
    }
    check("write " + std::to_string(n) + " torn");
  }
  std::printf("link-all crash points tried %d (%llu operations, %llu writes), recovered %d\n", tried,
              static_cast<unsigned long long>(operations), static_cast<unsigned long long>(writes), recovered);
  EXPECT_EQ(tried, recovered);
}

}  // namespace
}  // namespace tolmeris::links
