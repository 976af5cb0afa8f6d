// The one reader of adjacency chains: which blocks it takes as sound, which
// it refuses, and what it reads of them.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/index_files.h"

namespace tolmeris::keyindex {
namespace {

using test::longs;
using Entries = std::vector<std::pair<int32_t, std::vector<int32_t>>>;

// A block: length, the entries' longs, next link.
std::string block(std::initializer_list<int32_t> entries, int32_t next) {
  return longs({static_cast<int32_t>(4 * entries.size())}) + longs(entries) + longs({next});
}

ReadStatus walk(const std::string& bytes, int32_t head, Entries* seen) {
  test::MemoryFile file(bytes);
  seen->clear();
  return walkAdjacency(file, head, [&](int32_t record, std::span<const int32_t> positions) {
    seen->emplace_back(record, std::vector<int32_t>(positions.begin(), positions.end()));
  });
}

// A file of `blocks` one-entry blocks (record k + 1 at position k), each
// linking to the next; the last links to `lastLink`.
std::string chainOf(int blocks, int32_t lastLink) {
  std::string out;
  for (int k = 0; k < blocks; ++k)
    out += block({k + 1, 1, k}, k + 1 < blocks ? static_cast<int32_t>(20 * (k + 1)) : lastLink);
  return out;
}

TEST(AdjacencyChain, SoundChainsAreReadWhole) {
  std::vector<Occurrence> many;
  for (int32_t r = 1; r <= 300; ++r) many.push_back({r, r * 3});
  std::string large;
  appendAdjacencyBlock(large, many);  // past the reader's first read
  Entries manyEntries;
  for (const Occurrence& o : many) manyEntries.push_back({o.record, {o.position}});
  struct Case {
    const char* name;
    std::string file;
    int32_t head;
    Entries entries;
  };
  const Case cases[] = {
      {"no chain", "", -1, {}},
      {"one block of two records", block({3, 2, 1, 4, 7, 1, 2}, -1), 0, {{3, {1, 4}}, {7, {2}}}},
      // A later block may hold lower records, and one that came before.
      {"a later block starts over",
       block({5, 1, 9}, 20) + block({2, 1, 1, 5, 1, 3}, -1),
       0,
       {{5, {9}}, {2, {1}}, {5, {3}}}},
      {"a link back to an earlier place in the file",
       block({4, 1, 1}, -1) + block({2, 1, 7}, 0),
       20,
       {{2, {7}}, {4, {1}}}},
      {"an empty block, an entry without positions, equal positions",
       block({}, 8) + block({1, 0, 2, 2, 6, 6}, -1),
       0,
       {{1, {}}, {2, {6, 6}}}},
      {"a block longer than the first read", large, 0, manyEntries},
      {"a chain of forty blocks", chainOf(40, -1), 0,
       [] {
         Entries e;
         for (int32_t k = 0; k < 40; ++k) e.push_back({k + 1, {k}});
         return e;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Entries seen;
    EXPECT_EQ(walk(c.file, c.head, &seen), ReadStatus::ok);
    EXPECT_EQ(seen, c.entries);
  }
}

TEST(AdjacencyChain, DamagedBlocksAndChainsAreRefused) {
  const std::string sound = block({1, 1, 5}, -1);
  struct Case {
    const char* name;
    std::string file;
    int32_t head;
  };
  const Case cases[] = {
      {"a head below -1", sound, -2},
      {"a head where no block fits", sound, 13},
      {"a negative length", longs({-4, 1, 1, 5, -1}), 0},
      {"a length that is no whole number of longs", longs({14, 1, 1, 5, 0, -1}), 0},
      {"a length whose link lies past the file", longs({16, 1, 1, 5, -1}), 0},
      {"an entry cut short", block({1}, -1), 0},
      {"a negative count", block({1, -1, 5}, -1), 0},
      {"a count past the block", block({1, 2, 5}, -1), 0},
      {"a record numbered 0", block({0, 1, 5}, -1), 0},
      {"a negative record", block({-3, 1, 5, 2, 1, 5}, -1), 0},
      {"a record twice in a block", block({2, 1, 5, 2, 1, 6}, -1), 0},
      {"records out of order", block({4, 1, 5, 2, 1, 6}, -1), 0},
      {"positions out of order", block({1, 3, 5, 9, 8}, -1), 0},
      {"a link below -1", block({1, 1, 5}, -7), 0},
      {"a link past the file", block({1, 1, 5}, 13), 0},
      {"a link to its own block", block({1, 1, 5}, 0), 0},
      {"a damaged second block", sound.substr(0, 16) + longs({20}) + block({2, 1, 1}, 4000), 0},
      {"a loop back after many blocks", chainOf(40, 60), 0},
      // Positions 0, 0 of the block at 0 read as an empty block at 12 that
      // links back to it: each block alone is sound, but they share bytes.
      {"a block inside the block it links to", block({1, 4, 0, 0, 5, 6}, -1), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Entries seen;
    EXPECT_EQ(walk(c.file, c.head, &seen), ReadStatus::damaged);
  }
}

// A file that ends before the size the reader was given is damaged; a read
// that fails is an I/O error, not damage.
TEST(AdjacencyChain, ShortFilesAndFailedReads) {
  struct FailingFile : test::MemoryFile {
    using MemoryFile::MemoryFile;
    bool read(uint64_t, void*, size_t, size_t*) override { return false; }
  };
  std::vector<Occurrence> many;
  for (int32_t r = 1; r <= 300; ++r) many.push_back({r, 1});
  std::string large;
  appendAdjacencyBlock(large, many);
  // A short block, and one whose end lies past its first read.
  for (const std::string& bytes : {block({1, 1, 5}, -1), large}) {
    AdjacencyBlock b;
    test::MemoryFile cut(bytes.substr(0, bytes.size() - 10));
    AdjacencyChain chain(cut, bytes.size(), 0);
    EXPECT_FALSE(chain.next(&b));
    EXPECT_EQ(chain.status(), ReadStatus::damaged);
    FailingFile failing(bytes);
    AdjacencyChain failed(failing, bytes.size(), 0);
    EXPECT_FALSE(failed.next(&b));
    EXPECT_EQ(failed.status(), ReadStatus::ioError);
  }
}

TEST(AdjacencyChain, AnEntryIsFoundByItsRecord) {
  test::MemoryFile file(block({2, 1, 5, 4, 2, 1, 3, 9, 0}, -1));
  AdjacencyChain chain(file, 44, 0);
  AdjacencyBlock b;
  ASSERT_TRUE(chain.next(&b));
  EXPECT_EQ(b.at, 0);
  EXPECT_EQ(b.linkAt(), 40u);
  const struct {
    int32_t record;
    bool found;
    size_t start, end;
  } cases[] = {{2, true, 0, 12}, {4, true, 12, 28}, {9, true, 28, 36},
               {1, false, 0, 0}, {3, false, 0, 0},  {10, false, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    size_t start = 0, end = 0;
    EXPECT_EQ(b.find(c.record, &start, &end), c.found);
    if (c.found) {
      EXPECT_EQ(start, c.start);
      EXPECT_EQ(end, c.end);
    }
  }
}

}  // namespace
}  // namespace tolmeris::keyindex
