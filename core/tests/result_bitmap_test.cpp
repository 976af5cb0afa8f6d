/*
 * Pins down the result bitmap, in which record r is bit (r - 1) % 8 of byte (r - 1) / 8 and no
 * record 0 exists. Small hand-worked maps fix the layout and its edge cases, then random maps
 * compare the walks with a plain bit scan. The later cases cut a result to its lowest records and
 * write one out as a list of 4-byte numbers.
 */
#include "tolmeris/result_bitmap.h"

#include <gtest/gtest.h>

#include <random>

#include "tolmeris/byte_order.h"

namespace tolmeris::results {
namespace {

TEST(ResultBitmap, SizeForTheNextRecordNumber) {
  // The expected size is (next - 1) / 8 + 1 bytes, so 8 gives 1 but 9 already gives 2, although
  // records 1 to 8 would fit in one byte. The zero and negative numbers still give one byte.
  const struct {
    int32_t next;
    size_t bytes;
  } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}, {1000001, 125001}};
  for (const auto& c : cases) EXPECT_EQ(bitmapSize(c.next), c.bytes) << c.next;
}

TEST(ResultBitmap, BitsAndTheIthDocument) {
  std::vector<uint8_t> map(bitmapSize(30));
  include(map, 8);
  include(map, 9);
  include(map, 1);
  include(map, 0);          // no record 0
  include(map, 999);        // past the bitmap: nothing written
  EXPECT_EQ(map[0], 0x81);  // records 1 and 8: bits 0 and 7 of byte 0
  EXPECT_EQ(map[1], 0x01);  // record 9: bit 0 of byte 1
  EXPECT_TRUE(contains(map, 8));
  EXPECT_FALSE(contains(map, 999));
  const struct {
    int64_t i;
    int32_t record;
  } cases[] = {{0, 0}, {-1, 0}, {1, 1}, {2, 8}, {3, 9}, {4, 0}, {1LL << 40, 0}};
  for (const auto& c : cases) EXPECT_EQ(nthRecord(map, c.i), c.record) << c.i;
  // An empty database: one byte, no document.
  const std::vector<uint8_t> empty(bitmapSize(1));
  EXPECT_EQ(nthRecord(empty, 1), 0);
  EXPECT_EQ(countRecords(empty, 0), 0);
}

TEST(ResultBitmap, WalksAgreeWithABitByBitScan) {
  std::mt19937 random(5);
  for (int round = 0; round < 50; ++round) {
    const int32_t next = static_cast<int32_t>(random() % 3000);
    std::vector<uint8_t> map(bitmapSize(next) + random() % 3);  // sometimes bits past N - 1
    for (uint8_t& b : map) b = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0);
    // nthRecord takes no last record, so it must also find the bits past next - 1, while records
    // and countRecords must stop there; hence two expected lists.
    std::vector<int32_t> all, upToLast;
    for (size_t bit = 0; bit < map.size() * 8; ++bit) {
      if (!((map[bit / 8] >> (bit % 8)) & 1)) continue;
      all.push_back(static_cast<int32_t>(bit + 1));
      if (static_cast<int32_t>(bit + 1) <= next - 1) upToLast.push_back(static_cast<int32_t>(bit + 1));
    }
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(nthRecord(map, static_cast<int64_t>(i + 1)), all[i]);
    ASSERT_EQ(nthRecord(map, static_cast<int64_t>(all.size() + 1)), 0);
    ASSERT_EQ(records(map, next - 1), upToLast);
    ASSERT_EQ(countRecords(map, next - 1), static_cast<int64_t>(upToLast.size()));
  }
}

TEST(ResultBitmap, TheCutKeepsTheLowest32766) {
  const int32_t next = 100001;
  std::vector<uint8_t> map(bitmapSize(next));
  for (int32_t r = 2; r <= 80000; r += 2) include(map, r);  // 40,000 records
  keepFirst(map, next - 1, kListedLimit);
  EXPECT_EQ(countRecords(map, next - 1), 32766);
  // The nth even record is 2n, so the last one kept, the 32,766th, is 65,532.
  EXPECT_EQ(nthRecord(map, 32766), 65532);
  EXPECT_EQ(nthRecord(map, 32767), 0);
  // Fewer records than the limit: nothing changes.
  std::vector<uint8_t> small(bitmapSize(20), 0xFF);
  // All 24 bits are set although the last record is 19, so the comparison also covers bits 20 to
  // 24.
  const auto before = small;
  keepFirst(small, 19, kListedLimit);
  EXPECT_EQ(small, before);
}

TEST(ResultBitmap, ListFileHoldsAscendingLongs) {
  const std::string file = listFile({3, 9, 70000});
  ASSERT_EQ(file.size(), 12u);
  EXPECT_EQ(unpackLong(file.data()), 3);
  EXPECT_EQ(unpackLong(file.data() + 8), 70000);
  // The length is explicit because the literal holds NULs, at which a string built from the
  // pointer alone would end.
  EXPECT_EQ(file.substr(4, 4), std::string("\x09\0\0\0", 4));
}

}  // namespace
}  // namespace tolmeris::results
