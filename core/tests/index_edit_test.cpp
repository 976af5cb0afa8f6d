#include "tolmeris/index_edit.h"

#include <gtest/gtest.h>

#include "memory_file_system.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/read_ahead_file.h"

namespace tolmeris::keyedit {
namespace {

using keyindex::Pool;
using test::CountingFile;
using test::longs;
using test::MemoryFileSystem;

std::vector<int32_t> postingsAt(MemoryFileSystem& fs, Pool form, int32_t offset) {
  auto f = fs.open("pool", OpenMode::read);
  std::vector<int32_t> records;
  EXPECT_EQ(keyindex::readPostings(*f, offset, form, &records), keyindex::ReadStatus::ok);
  return records;
}

struct PostingsCase {
  const char* name;
  Pool form;
  std::string pool;
  int32_t record;
  bool removed;
  std::vector<int32_t> after;
};

// Removal from postings, in place.
TEST(IndexEdit, RemovalFromPostings) {
  std::string runs;
  keyindex::appendBitmapRuns(runs, std::vector<int32_t>{1, 2, 3, 40, 41});
  const PostingsCase cases[] = {
      {"a listed record leaves the list", Pool::recordList, longs({12, 7, 3, 9}), 3, true, {7, 9}},
      // The list's length counts the numbers written: a record that is not
      // there takes no other record with it.
      {"an unlisted record writes nothing", Pool::recordList, longs({12, 7, 3, 9}), 5, false, {7, 3, 9}},
      {"a record in a run is cleared", Pool::bitmapRuns, runs, 2, true, {1, 3, 40, 41}},
      // Record 20 lies in the gap before the second run: nothing is written.
      {"a record in a gap between runs writes nothing", Pool::bitmapRuns, runs, 20, false, {1, 2, 3, 40, 41}},
      {"a record past every run writes nothing", Pool::bitmapRuns, runs, 400, false, {1, 2, 3, 40, 41}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.put("pool", "xxxx" + c.pool);
    auto f = fs.open("pool", OpenMode::readWrite);
    bool removed = false;
    EXPECT_EQ(removeFromPostings(*f, c.form, 4, c.record, &removed), Edit::ok);
    EXPECT_EQ(removed, c.removed);
    if (!c.removed) {
      EXPECT_EQ(fs.get("pool"), "xxxx" + c.pool);
    }
    EXPECT_EQ(postingsAt(fs, c.form, 4), c.after);
  }
}

TEST(IndexEdit, AddingARecordWritesACopyAtThePoolsEndOnce) {
  MemoryFileSystem fs;
  fs.put("pool", longs({8, 7, 3}));
  auto f = fs.open("pool", OpenMode::readWrite);
  uint64_t end = 12;
  int32_t offset = 0;
  bool added = false;
  ASSERT_EQ(addToPostings(*f, Pool::recordList, 0, 5, &end, &offset, &added), Edit::ok);
  EXPECT_TRUE(added);
  EXPECT_EQ(offset, 12);
  EXPECT_EQ(postingsAt(fs, Pool::recordList, 12), (std::vector<int32_t>{7, 3, 5}));
  EXPECT_EQ(postingsAt(fs, Pool::recordList, 0), (std::vector<int32_t>{7, 3}));
  // A record already there is not added twice.
  ASSERT_EQ(addToPostings(*f, Pool::recordList, 12, 3, &end, &offset, &added), Edit::ok);
  EXPECT_FALSE(added);
  EXPECT_EQ(end, 28u);
}

// A chain of three blocks: {1, 2}, {3}, {4}.
std::string threeBlocks() {
  std::string a = longs({1, 1, 10, 2, 1, 20});
  std::string out = longs({static_cast<int32_t>(a.size())}) + a + longs({32});  // 0..31
  std::string b = longs({3, 1, 30});
  out += longs({12}) + b + longs({52});  // 32..51
  std::string c = longs({4, 2, 40, 41});
  out += longs({16}) + c + longs({-1});  // 52..75
  return out;
}

std::map<int32_t, std::vector<int32_t>> chain(MemoryFileSystem& fs, int32_t head) {
  auto f = fs.open("adj", OpenMode::read);
  std::map<int32_t, std::vector<int32_t>> out;
  EXPECT_EQ(keyindex::walkAdjacency(*f, head,
                                    [&](int32_t r, std::span<const int32_t> p) { out[r].assign(p.begin(), p.end()); }),
            keyindex::ReadStatus::ok);
  return out;
}

TEST(IndexEdit, ChainEdits) {
  struct Case {
    const char* name;
    bool remove;
    int32_t record;
    std::vector<int32_t> positions;
    int32_t head;  // expected head afterwards
    std::map<int32_t, std::vector<int32_t>> after;
  };
  const Case cases[] = {
      // The emptied middle block leaves the chain: the first block's link takes its next.
      {"an emptied block is skipped", true, 3, {}, 0, {{1, {10}}, {2, {20}}, {4, {40, 41}}}},
      {"an emptied last block ends the chain", true, 4, {}, 0, {{1, {10}}, {2, {20}}, {3, {30}}}},
      {"a record taken out of a shared block", true, 1, {}, 76, {{2, {20}}, {3, {30}}, {4, {40, 41}}}},
      {"positions changed by a copy",
       false,
       2,
       {20, 21, 22},
       76,
       {{1, {10}}, {2, {20, 21, 22}}, {3, {30}}, {4, {40, 41}}}},
      {"a new record after the last block",
       false,
       7,
       {5},
       0,
       {{1, {10}}, {2, {20}}, {3, {30}}, {4, {40, 41}}, {7, {5}}}},
      {"a record not in the chain is not removed", true, 9, {}, 0, {{1, {10}}, {2, {20}}, {3, {30}}, {4, {40, 41}}}},
  };
  // Each edit planned with the chain walked by the edit itself, and with
  // the record's place found ahead by the walk of several chains together.
  for (const bool ahead : {false, true})
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(ahead ? "place found ahead" : "chain walked by the edit");
    MemoryFileSystem fs;
    fs.put("adj", threeBlocks());
    auto f = fs.open("adj", OpenMode::readWrite);
    std::vector<ChainPlace> places;
    const int32_t heads[] = {0};
    ASSERT_EQ(locateTogether(*f, 76, heads, c.record, &places), Edit::ok);
    const ChainPlace* place = ahead ? &places[0] : nullptr;
    AdjacencyPlan plan;
    plan.end = 76;
    int32_t head = 0;
    const Edit e = c.remove ? planChainRemoval(*f, 76, 0, c.record, &plan, &head, place)
                            : planChainEntry(*f, 76, 0, c.record, c.positions, &plan, &head, place);
    ASSERT_EQ(e, Edit::ok);
    ASSERT_TRUE(applyAdjacencyPlan(*f, 76, plan));
    EXPECT_EQ(head, c.head);
    EXPECT_EQ(chain(fs, head), c.after);
  }
}

TEST(IndexEdit, ChainEditOfTheFirstBlockMovesTheHead) {
  MemoryFileSystem fs;
  fs.put("adj", threeBlocks());
  auto f = fs.open("adj", OpenMode::readWrite);
  AdjacencyPlan plan;
  plan.end = 76;
  int32_t head = 0;
  // Records 1 and 2 leave the first block in turn: a copy, then an emptied copy.
  ASSERT_EQ(planChainRemoval(*f, 76, 0, 1, &plan, &head), Edit::ok);
  ASSERT_TRUE(applyAdjacencyPlan(*f, 76, plan));
  AdjacencyPlan second;
  second.end = 76 + plan.blocks.size();
  ASSERT_EQ(planChainRemoval(*f, second.end, head, 2, &second, &head), Edit::ok);
  ASSERT_TRUE(applyAdjacencyPlan(*f, second.end, second));
  EXPECT_EQ(head, 32);
  EXPECT_EQ(chain(fs, head), (std::map<int32_t, std::vector<int32_t>>{{3, {30}}, {4, {40, 41}}}));
}

// A key that a bulk indexing wrote as one long block: its first edit copies
// the block once, laid out as short blocks; every later edit copies one
// short block, not the whole of it again. The chain reads as the edits say
// after each one.
TEST(IndexEdit, EditsOfALongBlockCopyItOnce) {
  constexpr int32_t kRecords = 3000;
  std::map<int32_t, std::vector<int32_t>> model;
  std::string entries;
  for (int32_t r = 1; r <= kRecords; ++r) {
    model[r] = {r % 50, r % 50 + 7};
    entries += longs({r, 2, r % 50, r % 50 + 7});
  }
  MemoryFileSystem fs;
  fs.put("adj", longs({static_cast<int32_t>(entries.size())}) + entries + longs({-1}));
  const uint64_t longBlock = 8 + entries.size();
  uint64_t size = longBlock;
  int32_t head = 0;
  uint64_t afterFirst = 0;
  for (int step = 0; step < 120; ++step) {
    const int32_t record = 1 + (step * 977) % kRecords;
    auto f = fs.open("adj", OpenMode::readWrite);
    AdjacencyPlan plan;
    plan.end = size;
    if (step % 3 == 2) {
      const std::vector<int32_t> positions = {step, step + 100, step + 200};
      ASSERT_EQ(planChainEntry(*f, size, head, record, positions, &plan, &head), Edit::ok);
      model[record] = positions;
    } else {
      ASSERT_EQ(planChainRemoval(*f, size, head, record, &plan, &head), Edit::ok);
      model.erase(record);
    }
    ASSERT_TRUE(applyAdjacencyPlan(*f, size, plan));
    size = plan.end;
    if (step == 0) afterFirst = size;
    ASSERT_EQ(chain(fs, head), model) << "after edit " << step;
  }
  EXPECT_LE(afterFirst, 2 * longBlock + 4096);
  // 119 edits after the first: one short block each, two where an entry
  // grows past its block (the whole block each time was 119 x 48 KB).
  EXPECT_LT(size - afterFirst, uint64_t{119} * 2100);
}

// Damaged structures are refused before anything is written.
TEST(IndexEdit, DamagedFilesAreRefusedUntouched) {
  struct Case {
    const char* name;
    std::string file;
    bool adjacency;
    Pool form;
    int32_t record = 99;  // the record the chain edits look for
    int32_t head = 0;
  };
  std::string loop = threeBlocks();
  packLong(0, loop.data() + 72);  // the last block links back to the first
  std::string pastEnd = threeBlocks();
  packLong(4000, pastEnd.data() + 32);
  const Case cases[] = {
      {"a list longer than the pool", longs({400, 1}), false, Pool::recordList},
      {"a list of a length that is no number count", longs({6, 1, 2}), false, Pool::recordList},
      {"runs past their length", longs({20, 0, 9, 1}), false, Pool::bitmapRuns},
      {"a negative length", longs({-4, 1}), false, Pool::recordList},
      {"an adjacency loop", loop, true, Pool::recordList},
      {"a block length past the file", pastEnd, true, Pool::recordList},
      // The record's own block is checked whole before it is copied: the
      // damage lies behind its entry.
      {"an entry behind the record's overruns the block", longs({24, 1, 1, 10, 3, 9, 1, -1}), true, Pool::recordList,
       1},
      {"the record's block links past the file", longs({12, 1, 1, 10, 4000}), true, Pool::recordList, 1},
      {"a block length that is no whole number of longs", longs({14, 1, 1, 10, 0, -1}), true, Pool::recordList, 1},
      {"records out of order in the record's block", longs({24, 3, 1, 30, 1, 1, 10, -1}), true, Pool::recordList, 1},
      {"positions out of order in the record's block", longs({16, 1, 2, 10, 9, -1}), true, Pool::recordList, 1},
      // An empty block at 12, read from the positions of the block at 0
      // that it links to: relinking it would write into that block.
      {"a block inside the record's block", longs({24, 1, 4, 0, 0, 5, 6, -1}), true, Pool::recordList, 1, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.put("f", c.file);
    auto f = fs.open("f", OpenMode::readWrite);
    if (c.adjacency) {
      AdjacencyPlan plan;
      plan.end = c.file.size();
      int32_t head = c.head;
      EXPECT_EQ(planChainRemoval(*f, c.file.size(), c.head, c.record, &plan, &head), Edit::damaged);
      std::vector<ChainPlace> places;
      // The same chain four times over: its blocks are read as one span.
      const int32_t heads[] = {keyindex::kNone, c.head, c.head, c.head, c.head};
      EXPECT_EQ(locateTogether(*f, c.file.size(), heads, c.record, &places), Edit::damaged);
      EXPECT_EQ(planChainEntry(*f, c.file.size(), c.head, c.record, std::vector<int32_t>{1}, &plan, &head),
                Edit::damaged);
      EXPECT_TRUE(plan.blocks.empty());
      EXPECT_TRUE(plan.links.empty());
      EXPECT_EQ(head, c.head);
    } else {
      bool removed = false;
      EXPECT_EQ(removeFromPostings(*f, c.form, 0, 1, &removed), Edit::damaged);
      uint64_t end = c.file.size();
      int32_t offset = 0;
      bool added = false;
      EXPECT_EQ(addToPostings(*f, c.form, 0, 3, &end, &offset, &added), Edit::damaged);
    }
    EXPECT_EQ(fs.get("f"), c.file);
  }
}

// Chains whose blocks were appended side by side, a block of each chain a
// round, as additions append them; in the second layout an edit copied the
// second block of every other chain to a later place (after round 2 + k / 2
// for chain k), so that those chains run back from their copies at
// different times. Walked together they read each round's blocks in one
// call however the copies lie; each walked alone reads a window a block. The
// places are those that each chain's own walk finds.
TEST(IndexEdit, ChainsWalkedTogetherShareTheirReads) {
  // Each round's blocks are followed by other keys' blocks, more than the
  // gap that one read spans.
  constexpr int kChains = 16, kRounds = 10, kBlock = 176, kOtherKeys = 40 * 1024;
  const struct {
    const char* name;
    bool copies;
  } layouts[] = {{"appended side by side", false}, {"second blocks copied past later rounds", true}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const auto copied = [&](int k, int round) { return layout.copies && k % 2 == 0 && round == 1; };
    // Where each chain's blocks lie, in file order.
    std::vector<std::vector<int32_t>> at(kChains, std::vector<int32_t>(kRounds));
    int32_t end = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (int k = 0; k < kChains; ++k)
        if (!copied(k, round)) at[k][round] = (end += kBlock) - kBlock;
      for (int k = 0; k < kChains; k += 2)
        if (layout.copies && round == 2 + k / 2) at[k][1] = (end += kBlock) - kBlock;
      end += kOtherKeys;
    }
    // Record 7 in round 3 of chain 5 only; other records elsewhere. A block
    // of 176 bytes: its length, one entry of 40 positions, its link.
    std::string file(static_cast<size_t>(end), '\0');
    for (int k = 0; k < kChains; ++k) {
      for (int round = 0; round < kRounds; ++round) {
        std::string block = longs({168, k == 5 && round == 3 ? 7 : 100 + round, 40});
        for (int p = 1; p <= 40; ++p) block += longs({round * 100 + p});
        block += longs({round + 1 < kRounds ? at[k][round + 1] : -1});
        file.replace(static_cast<size_t>(at[k][round]), block.size(), block);
      }
    }
    std::vector<int32_t> heads;
    for (int k = 0; k < kChains; ++k) heads.push_back(at[k][0]);
    heads.push_back(keyindex::kNone);  // a key without a chain
    const uint64_t size = file.size();

    // A block's first read takes up to 1,024 bytes, so a window of 2,048
    // serves the blocks in its first half: a round of 2,816 bytes needs a
    // window of its own for each chain's block when each chain walks alone.
    CountingFile together(file);
    ReadAheadFile view(together, 2048, size, 2);
    std::vector<ChainPlace> places;
    ASSERT_EQ(locateTogether(view, size, heads, 7, &places), Edit::ok);
    ASSERT_EQ(places.size(), heads.size());
    for (size_t k = 0; k < kChains; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(places[k].head, heads[k]);
      if (k == 5) {
        EXPECT_EQ(places[k].holder, at[k][3]);
        EXPECT_EQ(places[k].previous, at[k][2]);
      } else {
        EXPECT_EQ(places[k].holder, keyindex::kNone);
        EXPECT_EQ(places[k].previous, at[k][kRounds - 1]);
        EXPECT_EQ(places[k].previousLink, static_cast<uint64_t>(places[k].previous) + 172);
      }
    }
    EXPECT_EQ(places.back().holder, keyindex::kNone);
    EXPECT_EQ(places.back().previous, keyindex::kNone);

    // The plans made from the places are those the edits' own walks make,
    // with the holder kept by the walk or read again (a long one).
    MemoryFileSystem fs;
    fs.put("adj", file);
    auto f = fs.open("adj", OpenMode::read);
    for (size_t k = 0; k < kChains; ++k) {
      ChainPlace reread = places[k];
      reread.held = {};
      for (const ChainPlace* place : {&places[k], &reread}) {
        AdjacencyPlan alone, ahead;
        alone.end = ahead.end = size;
        int32_t headAlone = heads[k], headAhead = heads[k];
        const int32_t positions[] = {1, 2};  // the record gets them
        ASSERT_EQ(planChainEntry(*f, size, heads[k], 7, positions, &alone, &headAlone), Edit::ok);
        ASSERT_EQ(planChainEntry(*f, size, heads[k], 7, positions, &ahead, &headAhead, place), Edit::ok);
        EXPECT_EQ(ahead.blocks, alone.blocks);
        ASSERT_EQ(ahead.links.size(), alone.links.size());
        for (size_t i = 0; i < alone.links.size(); ++i) {
          EXPECT_EQ(ahead.links[i].at, alone.links[i].at);
          EXPECT_EQ(ahead.links[i].value, alone.links[i].value);
        }
        EXPECT_EQ(headAhead, headAlone);
      }
    }
    EXPECT_EQ(places[5].held.at, places[5].holder);  // a short holder is kept

    CountingFile oneByOne(file);
    ReadAheadFile oneView(oneByOne, 2048, size, 2);
    for (size_t k = 0; k < kChains; ++k) {
      std::vector<ChainPlace> one;
      ASSERT_EQ(locateTogether(oneView, size, std::span(&heads[k], 1), 7, &one), Edit::ok);
    }
    // Each round's blocks in one read; the chains back from their copies
    // read the rounds once more, together.
    EXPECT_LE(together.reads, layout.copies ? 2 * kRounds : kRounds);
    EXPECT_GE(oneByOne.reads, (kChains - 1) * kRounds);  // chain 5 stops at its fourth block
    CountingFile failing(file);
    failing.failing = true;
    ReadAheadFile failingView(failing, 2048, size, 2);
    EXPECT_EQ(locateTogether(failingView, size, heads, 7, &places), Edit::ioError);
  }
}

// An entry that the chain reader would refuse is never planned.
TEST(IndexEdit, AnEntryTheReaderWouldRefuseIsNotPlanned) {
  const struct {
    const char* name;
    int32_t record;
    std::vector<int32_t> positions;
  } cases[] = {{"record 0", 0, {1}}, {"a negative record", -5, {1}}, {"positions out of order", 7, {4, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.put("adj", threeBlocks());
    auto f = fs.open("adj", OpenMode::readWrite);
    AdjacencyPlan plan;
    plan.end = 76;
    int32_t head = 0;
    EXPECT_EQ(planChainEntry(*f, 76, 0, c.record, c.positions, &plan, &head), Edit::damaged);
    EXPECT_EQ(planChainEntry(*f, 76, keyindex::kNone, c.record, c.positions, &plan, &head), Edit::damaged);
    EXPECT_TRUE(plan.blocks.empty());
    EXPECT_EQ(head, 0);
  }
}

TEST(IndexEdit, MergePlacesNewKeysInOrderAndRefusesADuplicate) {
  MemoryFileSystem fs;
  std::string index(2 * 27, '\0');
  keyindex::KeyEntry e;
  e.records = 1;
  keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(index.data()), 10, "bravo", e);
  // A key padded with blanks, as other writers leave them.
  std::string padded = "delta     ";
  std::memcpy(index.data() + 27, padded.data(), 10);
  fs.put("index", index);
  auto in = fs.open("index", OpenMode::read);
  auto work = fs.open("work", OpenMode::createAlways);
  std::vector<NewKey> added = {{"echo", {}}, {"alfa", {}}, {"charlie", {}}};
  std::vector<uint64_t> offsets;
  bool damaged = false;
  ASSERT_TRUE(mergeNewKeys(in.get(), 10, added, *work, &offsets, &damaged));
  EXPECT_EQ(offsets, (std::vector<uint64_t>{4 * 27, 0, 2 * 27}));
  const std::string out = fs.get("work");
  ASSERT_EQ(out.size(), 5u * 27);
  std::vector<std::string> keys;
  for (size_t at = 0; at < out.size(); at += 27)
    keys.emplace_back(keyindex::recordKey(reinterpret_cast<const uint8_t*>(out.data() + at), 10));
  EXPECT_EQ(keys, (std::vector<std::string>{"alfa", "bravo", "charlie", "delta", "echo"}));
  // A key that the index holds, even blank-padded, is no new key.
  auto again = fs.open("work2", OpenMode::createAlways);
  std::vector<NewKey> twice = {{"delta", {}}};
  EXPECT_FALSE(mergeNewKeys(in.get(), 10, twice, *again, &offsets, &damaged));
  EXPECT_TRUE(damaged);
}

}  // namespace
}  // namespace tolmeris::keyedit
