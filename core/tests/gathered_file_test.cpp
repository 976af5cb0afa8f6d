// The gathered view of a file: every read gives the bytes as written so far,
// nothing reaches the file before its held writes are given, and then the
// file holds what plain writes would have left; the places fetched cost one
// read a neighbourhood, and runs of writes become one write only where they
// touch or their gaps may be carried.
#include "tolmeris/gathered_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tolmeris {
namespace {

// A file in memory that counts the calls that reach it and can fail them.
class PlainFile final : public File {
 public:
  explicit PlainFile(std::string* bytes) : bytes_(*bytes) {}
  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    ++reads;
    if (failing) return false;
    *got = offset >= bytes_.size() ? 0 : std::min<size_t>(size, bytes_.size() - static_cast<size_t>(offset));
    if (*got) std::memcpy(data, bytes_.data() + offset, *got);
    return true;
  }
  bool write(uint64_t offset, const void* data, size_t size) override {
    writes.push_back({offset, size});
    if (failing) return false;
    if (offset + size > bytes_.size()) bytes_.resize(static_cast<size_t>(offset + size), '\0');
    std::memcpy(bytes_.data() + offset, data, size);
    return true;
  }
  bool size(uint64_t* out) override {
    ++sizes;
    *out = bytes_.size();
    return true;
  }
  bool truncate(uint64_t size) override {
    bytes_.resize(static_cast<size_t>(size));
    return true;
  }
  bool flush() override { return !failing; }

  int reads = 0, sizes = 0;
  std::vector<std::pair<uint64_t, size_t>> writes;
  bool failing = false;

 private:
  std::string& bytes_;
};

std::string pattern(size_t n, char first) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + (i * 7 + i / 26) % 26);
  return s;
}

// Random prefetches, bridges, writes (overlapping, past the end) and reads
// against a plain copy of the file, for several seeds.
TEST(GatheredFile, ReadsAndTheFileAfterFlushEqualPlainWrites) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    auto below = [&](uint64_t n) { return static_cast<uint64_t>(random() % n); };
    std::string disk = pattern(4000, 'a');
    std::string model = disk;
    auto plain = std::make_unique<PlainFile>(&disk);
    PlainFile* file = plain.get();
    GatheredFile view(std::move(plain));
    for (int step = 0; step < 300; ++step) {
      const uint64_t at = below(4200);
      const size_t size = static_cast<size_t>(1 + below(step % 7 == 0 ? 600 : 40));
      switch (below(5)) {
        case 0: {
          const GatheredFile::Region regions[] = {{at, at + size}, {at + size + below(300), at + size + 400}};
          ASSERT_TRUE(view.prefetch(regions, below(200)));
          break;
        }
        case 1: {
          const GatheredFile::Region region[] = {{at, at + size}};
          view.bridgeable(region);
          break;
        }
        case 2:
        case 3: {
          const std::string bytes = pattern(size, static_cast<char>('A' + step % 26));
          ASSERT_TRUE(view.write(at, bytes.data(), bytes.size()));
          if (at + size > model.size()) model.resize(static_cast<size_t>(at + size), '\0');
          model.replace(static_cast<size_t>(at), size, bytes);
          break;
        }
        default: {
          std::string got(size, '\0');
          size_t n = 0;
          ASSERT_TRUE(view.read(at, got.data(), size, &n));
          const std::string want = at >= model.size() ? std::string() : model.substr(static_cast<size_t>(at), size);
          ASSERT_EQ(got.substr(0, n), want) << "read at " << at;
        }
      }
      uint64_t length = 0;
      ASSERT_TRUE(view.size(&length));
      ASSERT_EQ(length, model.size());
      if (step % 50 == 49) ASSERT_TRUE(view.flush());
      if (step % 50 == 49) ASSERT_EQ(disk, model);
    }
    ASSERT_TRUE(view.flush());
    EXPECT_EQ(disk, model);
    EXPECT_EQ(file->sizes, 1);  // the length is asked once
  }
}

TEST(GatheredFile, HeldWritesReachTheFileOnlyWhenGivenOrNeeded) {
  std::string disk = pattern(1000, 'a');
  const std::string before = disk;
  auto plain = std::make_unique<PlainFile>(&disk);
  PlainFile* file = plain.get();
  GatheredFile view(std::move(plain));
  ASSERT_TRUE(view.write(100, "xyz", 3));
  ASSERT_TRUE(view.write(900, "q", 1));
  EXPECT_EQ(disk, before);
  // A read of a place not fetched that a held write touches gives them first.
  char got[5];
  size_t n = 0;
  ASSERT_TRUE(view.read(98, got, 5, &n));
  EXPECT_EQ(std::string(got, 5), before.substr(98, 2) + "xyz");
  EXPECT_EQ(file->writes.size(), 2u);
  ASSERT_TRUE(view.write(200, "k", 1));
  ASSERT_TRUE(view.flush());
  EXPECT_EQ(file->writes.size(), 3u);
}

// How many calls reach the file for the reads and writes of one update.
TEST(GatheredFile, NeighboursAreReadAndWrittenTogether) {
  using Regions = std::vector<GatheredFile::Region>;
  struct Write {
    uint64_t at;
    size_t size;
  };
  struct Case {
    const char* what;
    Regions fetched;
    uint64_t gap;
    Regions bridges;
    std::vector<Write> writes;
    int fileReads;                                    // by the prefetch
    std::vector<std::pair<uint64_t, size_t>> wrote;  // [offset, size] reaching the file
  };
  const Case cases[] = {
      {"scattered places, far apart", {{10, 14}, {3000, 3004}, {500, 504}}, 100, {}, {}, 3, {}},
      {"neighbours closer than the gap, in any order", {{3000, 3004}, {10, 14}, {90, 120}}, 100, {}, {}, 2, {}},
      {"a place fetched twice costs one read", {{10, 14}, {10, 14}, {12, 13}}, 0, {}, {}, 1, {}},
      {"a region past the end is cut there", {{3990, 5000}}, 0, {}, {}, 1, {}},
      {"writes that touch or overlap: one write, made in order",
       {},
       0,
       {},
       {{100, 4}, {104, 4}, {102, 4}, {300, 2}},
       0,
       {{100, 8}, {300, 2}}},
      {"a gap fetched but not bridgeable stays a gap", {{0, 400}}, 0, {}, {{100, 4}, {200, 4}}, 1, {{100, 4}, {200, 4}}},
      {"a bridgeable gap not fetched stays a gap", {}, 0, {{0, 400}}, {{100, 4}, {200, 4}}, 0, {{100, 4}, {200, 4}}},
      {"a bridgeable, fetched gap is carried",
       {{0, 400}},
       0,
       {{100, 204}},
       {{100, 4}, {200, 4}, {390, 1}},
       1,
       {{100, 104}, {390, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string disk = pattern(4000, 'a');
    auto plain = std::make_unique<PlainFile>(&disk);
    PlainFile* file = plain.get();
    std::string model = disk;
    {
      GatheredFile view(std::move(plain));
      ASSERT_TRUE(view.prefetch(c.fetched, c.gap));
      EXPECT_EQ(file->reads, c.fileReads);
      // Every place fetched is then read from memory.
      for (const auto& [from, end] : c.fetched) {
        const uint64_t to = std::min<uint64_t>(end, disk.size());
        std::string got(static_cast<size_t>(to - from), '\0');
        size_t n = 0;
        ASSERT_TRUE(view.read(from, got.data(), got.size(), &n));
        EXPECT_EQ(got.substr(0, n), model.substr(static_cast<size_t>(from), got.size()));
      }
      EXPECT_EQ(file->reads, c.fileReads);
      view.bridgeable(c.bridges);
      char mark = 'A';
      for (const Write& w : c.writes) {
        const std::string bytes(w.size, mark++);
        ASSERT_TRUE(view.write(w.at, bytes.data(), bytes.size()));
        model.replace(static_cast<size_t>(w.at), w.size, bytes);
      }
      ASSERT_TRUE(view.flush());
      EXPECT_EQ(file->writes, c.wrote);
    }
    EXPECT_EQ(disk, model);
  }
}

TEST(GatheredFile, AFailingFileFailsTheFlushAndTheReads) {
  std::string disk = pattern(100, 'a');
  auto plain = std::make_unique<PlainFile>(&disk);
  PlainFile* file = plain.get();
  GatheredFile view(std::move(plain));
  ASSERT_TRUE(view.write(10, "x", 1));
  file->failing = true;
  EXPECT_FALSE(view.flush());
  const GatheredFile::Region region[] = {{0, 50}};
  EXPECT_FALSE(view.prefetch(region, 0));
  char c;
  size_t n = 0;
  EXPECT_FALSE(view.read(0, &c, 1, &n));
}

}  // namespace
}  // namespace tolmeris
