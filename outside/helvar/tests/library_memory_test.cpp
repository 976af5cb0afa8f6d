// The library's operator new and delete, linked into this test program so
// that every allocation of the test goes through them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Fills a block with a pattern of its own and tells whether it still holds it.
void fill(uint8_t* p, size_t n, uint8_t seed) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + i * 7);
}
bool holds(const uint8_t* p, size_t n, uint8_t seed) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != static_cast<uint8_t>(seed + i * 7)) return false;
  return true;
}

// Sizes on both sides of the first kept size, of a power of two with and
// without the block's header, and beyond the largest kept size.
const size_t kSizes[] = {
    1,         100,           (64 << 10) - 17, (64 << 10) - 16, (64 << 10) - 15, (64 << 10), (1 << 20) - 16,
    (1 << 20), (3 << 20) + 5, (16 << 20) - 16, (16 << 20) - 15, (40 << 20)};

TEST(LibraryMemory, BlocksLiveTogetherWholeAndApart) {
  // Twice round: the second round is served from the blocks the first freed.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    for (size_t i = 0; i < std::size(kSizes); ++i) {
      blocks.emplace_back(new uint8_t[kSizes[i]]);
      fill(blocks.back().get(), kSizes[i], static_cast<uint8_t>(i + round));
    }
    for (size_t i = 0; i < std::size(kSizes); ++i)
      EXPECT_TRUE(holds(blocks[i].get(), kSizes[i], static_cast<uint8_t>(i + round))) << kSizes[i];
  }
}

TEST(LibraryMemory, ThreadsAllocateAndFreeAtOnce) {
  auto work = [](uint8_t seed, bool* ok) {
    for (int i = 0; i < 200; ++i) {
      const size_t n = (size_t{64} << 10) << (i % 6);
      std::vector<uint8_t> a(n), b(n / 2 + 1);
      fill(a.data(), a.size(), seed);
      fill(b.data(), b.size(), static_cast<uint8_t>(seed + 1));
      if (!holds(a.data(), a.size(), seed) || !holds(b.data(), b.size(), static_cast<uint8_t>(seed + 1))) *ok = false;
    }
  };
  bool ok[4] = {true, true, true, true};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work, static_cast<uint8_t>(t * 40), &ok[t]);
  for (auto& t : threads) t.join();
  for (bool b : ok) EXPECT_TRUE(b);
}

TEST(LibraryMemory, NothrowFormsPairWithTheirDeletes) {
  auto* small = new (std::nothrow) uint8_t[10];
  auto* large = new (std::nothrow) uint8_t[1 << 20];
  ASSERT_TRUE(small && large);
  fill(large, 1 << 20, 3);
  EXPECT_TRUE(holds(large, 1 << 20, 3));
  delete[] small;
  delete[] large;
  volatile size_t tooLarge = SIZE_MAX - 8;  // past what the header leaves room for
  EXPECT_THROW((void)::operator new(tooLarge), std::bad_alloc);
}

}  // namespace
