// The in-memory order of a chunk against the suite's key rule.
#include "tolmeris/sort/chunk_sort.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tolmeris/sort/sort_record.h"
#include "sort_test_records.h"
#include "tolmeris/key_compare.h"

namespace tolmeris::sorting {
namespace {

using test::expectedOrder;
using test::record;

// Sorts `data` as one chunk and gives the records in their new order.
std::vector<std::string> sortAsChunk(const std::vector<std::string>& data, uint32_t keyOffset, uint32_t keyLength) {
  const std::string chunk = test::records(data);
  std::vector<ChunkRecord> list;
  // Each step is the 2-byte length word plus the data length, so a first record of 3 data bytes
  // puts the second at offset 5.
  for (size_t at = 0; at < chunk.size(); at += 2 + unpackWord(chunk.data() + at)) {
    list.push_back({0, 0, 0, static_cast<uint32_t>(at), 0});
  }
  std::vector<ChunkRecord> scratch;
  sortChunk(reinterpret_cast<const uint8_t*>(chunk.data()), list, KeyRule(keyOffset, keyLength), scratch);
  std::vector<std::string> out;
  for (const ChunkRecord& r : list) out.push_back(chunk.substr(r.offset + 2, unpackWord(chunk.data() + r.offset)));
  return out;
}

// Records whose regions differ only late, only in their length, or by bytes
// that the word form of the sort maps to the same value as "nothing".
std::vector<std::string> trickyRecords(std::mt19937& rnd, size_t count) {
  // Some lengths sit at and just past a multiple of eight, such as 16 and 17. `0010000legge` and
  // `0010000leggi` first differ at their 12th byte, so their first eight bytes cannot decide them.
  static const std::vector<std::string> stems = {"",
                                                 "a",
                                                 "a\x80",
                                                 "a\x80\x80",
                                                 "\x80",
                                                 "\xE8tica",
                                                 "etica",
                                                 "0010000legge",
                                                 "0010000leggi",
                                                 "0010000legge\xE0",
                                                 std::string(40, 'x'),
                                                 std::string(40, 'x') + "\x7F",
                                                 std::string(39, 'x') + "\x80",
                                                 std::string(17, '\x80'),
                                                 std::string(16, '\x80'),
                                                 std::string(24, '\x80'),
                                                 std::string(25, '\x80'),
                                                 std::string(47, 'y') + "\x80",
                                                 std::string(48, 'y')};
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    std::string data = stems[rnd() % stems.size()];
    const size_t extra = rnd() % 4;
    for (size_t j = 0; j < extra; ++j) data += static_cast<char>(rnd() % 3 == 0 ? 0x80 + rnd() % 128 : 'a' + rnd() % 3);
    data += '\0';
    data += std::string(4, static_cast<char>(rnd() % 2));  // a record number: ties among equal keys
    data += std::to_string(i);                             // beyond the compared region: shows stability
    out.push_back(data);
  }
  return out;
}

TEST(ChunkSort, MatchesTheKeyRuleAndIsStable) {
  std::mt19937 rnd(7);
  // The data run from 6 to 60 bytes. Stems of up to 25 bytes give at most 37, so a key at offset
  // 50 lies past the end of those records and they tie.
  struct Rule {
    uint32_t offset, length;
  } rules[] = {{0, 0}, {0, 3}, {1, 0}, {2, 20}, {0, 40}, {50, 5}};
  for (size_t count : {0, 1, 2, 15, 16, 17, 200, 5000}) {
    const std::vector<std::string> data = trickyRecords(rnd, count);
    for (const Rule& r : rules) {
      EXPECT_EQ(sortAsChunk(data, r.offset, r.length), expectedOrder(data, r.offset, r.length))
          << count << " records, key " << r.offset << "/" << r.length;
    }
  }
}

TEST(ChunkSort, AdversarialOrdersAreSortedAlike) {
  std::mt19937 rnd(11);
  std::vector<std::string> data = trickyRecords(rnd, 3000);
  const std::vector<std::string> sorted = expectedOrder(data, 0, 0);
  const std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
  // The explicit length 18 covers 13 key bytes, the NUL and four more; without it the string would
  // stop at the NUL. The numbers added below tell the equal records apart.
  std::vector<std::string> equal(3000, std::string("0010000stessa\0\1\1\1\1", 18));
  for (size_t i = 0; i < equal.size(); ++i) equal[i] += std::to_string(i);
  // Each input has its own expected order. Records of equal key stand the other way round in
  // `reversed`, and a stable sort keeps them so, which means the result need not equal `sorted`.
  for (const std::vector<std::string>* input : {&sorted, &reversed, &std::as_const(equal)})
    EXPECT_EQ(sortAsChunk(*input, 0, 0), expectedOrder(*input, 0, 0));
}

// The word-at-a-time compare and the order words of the sort agree with the
// byte rule on every pair, including bytes above 127 and prefixes.
TEST(KeyRule, WordCompareIsTheByteRule) {
  std::mt19937 rnd(3);
  const char alphabet[] = {'\0', '\x01', 'a', 'b', '\x7F', '\x80', '\x81', '\xE0', '\xFF'};
  // Gives keys of 0 to 19 bytes. The braced alphabet has no terminator, so sizeof counts just its
  // nine characters.
  auto randomKey = [&] {
    std::string k;
    const size_t n = rnd() % 20;
    for (size_t i = 0; i < n; ++i) k += alphabet[rnd() % sizeof alphabet];
    return k;
  };
  // The compares have to agree in sign, not in size: -7 and -1 both become -1.
  auto sign = [](int c) { return (c > 0) - (c < 0); };
  for (int i = 0; i < 20000; ++i) {
    std::string a = randomKey();
    // About half the pairs share a start. The + 1 allows the whole of `a` to be taken, which makes
    // it a prefix of `b`, and avoids a division by zero when `a` is empty.
    std::string b = rnd() % 2 ? a.substr(0, rnd() % (a.size() + 1)) + randomKey() : randomKey();
    EXPECT_EQ(sign(compareKeyRanges(a.data(), a.size(), b.data(), b.size())), sign(compareKeys(a, b))) << i;
    const KeyRegion ra{reinterpret_cast<const uint8_t*>(a.data()), a.size()};
    const KeyRegion rb{reinterpret_cast<const uint8_t*>(b.data()), b.size()};
    const uint64_t wa = regionWord(ra, 0), wb = regionWord(rb, 0);
    const int first8 = compareKeys(std::string_view(a).substr(0, 8), std::string_view(b).substr(0, 8));
    // Equal words prove nothing about the order, since a byte and a missing byte can map to the
    // same value. Only differing words are held against the first eight bytes.
    if (wa != wb) {
      EXPECT_EQ(wa < wb, first8 < 0) << i;
    }
  }
  // A record too short for its key is compared over what it holds.
  const KeyRule rule(2, 10);
  const std::string shortRecord = record("xxab");
  const std::string longRecord = record("xxab" + std::string(20, 'c'));
  // From offset 2 the short record holds just `ab`, 2 of the 10 key bytes, while the long one
  // gives `ab` and eight c's. The prefix comes first.
  EXPECT_LT(rule.compare(reinterpret_cast<const uint8_t*>(shortRecord.data()),
                         reinterpret_cast<const uint8_t*>(longRecord.data())),
            0);
  EXPECT_EQ(rule.region(reinterpret_cast<const uint8_t*>(shortRecord.data())).size, 2u);
}

}  // namespace
}  // namespace tolmeris::sorting
