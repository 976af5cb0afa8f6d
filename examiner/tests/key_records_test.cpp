/*
 * Checks a key's lookup by binary search in an index of fixed-length records, and the reading of
 * its postings into a bitmap of record numbers. Helpers build the index and the two pool forms as
 * byte strings, which in-memory files then serve to the readers. A filled bitmap is read back both
 * as a list and as a count, so the two must agree. Damaged lengths and offsets must be reported,
 * while record numbers out of range are only dropped.
 */
#include "key_records.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "tolmeris/byte_order.h"

namespace tolmeris::examiner {
namespace {

using keyindex::KeyEntry;
using keyindex::Pool;

// A key index of `keyLength` with these keys (sorted by the caller), the
// postings offsets 0, 100, 200, ... and records 1, 2, 3, ...; `removed` has
// its postings taken away.
std::string indexOf(const std::vector<std::string>& keys, size_t keyLength, const std::string& removed = "") {
  std::string out;
  int32_t n = 0;
  for (const std::string& k : keys) {
    std::string record(keyLength + keyindex::kEntryBytes, '\0');
    KeyEntry e;
    // A removed key keeps its record and its place in the order, so the search still meets it but
    // must report it missing.
    e.postings = k == removed ? keyindex::kNone : n * 100;
    e.records = n + 1;
    e.occurrences = 2 * (n + 1);
    keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(record.data()), keyLength, k, e);
    // The examiner reads blank-padded keys as indexing writes them.
    for (size_t i = k.size(); i < keyLength; ++i) record[i] = ' ';
    out += record;
    ++n;
  }
  return out;
}

// As a signed byte 0xE0 is -32, below "a" at 97; an unsigned compare would put it after "z" and
// look in the wrong half.
TEST(KeyRecords, BinarySearchOnSignedBytes) {
  // "\xE0" sorts before "a" as a signed byte.
  const std::vector<std::string> keys = {"\xE0t\xE0", "abc", "contributi", "regione", "zona"};
  // The extra byte leaves the file's size no multiple of the record length, and the last key must
  // still be found.
  test::MemoryFile index(indexOf(keys, 20, "regione") + "\x1A");
  const struct {
    const char* key;
    LookupEnd end;
    int32_t records;
  } cases[] = {
      {"\xE0t\xE0", LookupEnd::found, 1},  // the first
      {"abc", LookupEnd::found, 2},       // a short key, padded
      {"zona", LookupEnd::found, 5},      // the last
      {"zon", LookupEnd::missing, 0},
      {"regione", LookupEnd::missing, 0},  // removed
      {"", LookupEnd::missing, 0},
  };
  for (const auto& c : cases) {
    KeyEntry e;
    EXPECT_EQ(cercaChiave(index, 20, c.key, &e), c.end) << c.key;
    // The counts follow a key's place, so they prove which record was read: "zona", the fifth,
    // gives 5 records and 10 occurrences.
    if (c.end == LookupEnd::found) {
      EXPECT_EQ(e.records, c.records) << c.key;
      EXPECT_EQ(e.occurrences, 2 * c.records) << c.key;
    }
  }
}

// The leading length counts the bytes of the record numbers after it, not the numbers, and leaves
// itself out.
std::string listPostings(std::initializer_list<int32_t> records) {
  std::string body;
  for (int32_t r : records) body += test::longs({r});
  return test::longs({static_cast<int32_t>(body.size())}) + body;
}

// Each run is a starting byte of the bitmap, a byte count and the bytes. The lowest bit comes
// first: 0x08 at byte 2 is record 2 * 8 + 3 + 1 = 20.
std::string runPostings(std::initializer_list<std::pair<int32_t, std::string>> runs) {
  std::string body;
  for (const auto& [start, bytes] : runs) body += test::longs({start, static_cast<int32_t>(bytes.size())}) + bytes;
  return test::longs({static_cast<int32_t>(body.size())}) + body;
}

TEST(KeyRecords, PostingsIntoTheBitmapAreBounded) {
  // 20 records: a bitmap of (21 + 7) / 8 = 3 bytes.
  const int32_t last = 20;
  const struct {
    const char* what;
    Pool form;
    std::string bytes;
    PostingsEnd end;
    std::vector<int32_t> records;
  } cases[] = {
      {"a list", Pool::recordList, listPostings({1, 8, 9, 20}), PostingsEnd::ok, {1, 8, 9, 20}},
      {"numbers outside", Pool::recordList, listPostings({0, -5, 3, 21, 1000000}), PostingsEnd::ok, {3}},
      {"runs", Pool::bitmapRuns, runPostings({{0, "\x81"}, {2, "\x08"}}), PostingsEnd::ok, {1, 8, 20}},
      {"a run past the last record", Pool::bitmapRuns, runPostings({{2, "\xFF\xFF\xFF"}}), PostingsEnd::ok,
       {17, 18, 19, 20}},
      {"a run far past the bitmap", Pool::bitmapRuns, runPostings({{1000, "\xFF"}}), PostingsEnd::ok, {}},
      {"a length not of whole numbers", Pool::recordList, test::longs({6, 1}) + "\0\0", PostingsEnd::damaged, {}},
      {"a negative length", Pool::recordList, test::longs({-4, 1}), PostingsEnd::damaged, {}},
      {"a length past the pool", Pool::recordList, test::longs({4000, 1}), PostingsEnd::damaged, {}},
      {"a run cut short", Pool::bitmapRuns, test::longs({12, 0, 9}) + "\x01", PostingsEnd::damaged, {}},
  };
  for (const auto& c : cases) {
    // Four bytes ahead of the postings make their offset 4, so a reader that ignored the offset
    // would fail.
    test::MemoryFile pool(std::string("pad!") + c.bytes);
    std::vector<uint8_t> bitmap(bitmapBytes(last + 1));
    ASSERT_EQ(bitmap.size(), 3u);
    const PostingsEnd end = postingsInBitmap(pool, c.form, 4, bitmap, last);
    EXPECT_EQ(end, c.end) << c.what;
    // After damage the bitmap's content is left unchecked, as nothing here promises what it holds.
    if (end == PostingsEnd::ok) {
      EXPECT_EQ(elencoRecord(bitmap), c.records) << c.what;
      EXPECT_EQ(contaRecord(bitmap), static_cast<int64_t>(c.records.size())) << c.what;
    }
  }
  // An offset outside the pool.
  test::MemoryFile pool(listPostings({1}));
  std::vector<uint8_t> bitmap(3);
  EXPECT_EQ(postingsInBitmap(pool, Pool::recordList, 400, bitmap, last), PostingsEnd::damaged);
  EXPECT_EQ(postingsInBitmap(pool, Pool::recordList, -1, bitmap, last), PostingsEnd::damaged);
}

TEST(KeyRecords, TheListStopsAtItsLimit) {
  // Records 1 to 9 are set; a limit of 3 keeps the lowest three.
  const std::vector<uint8_t> bitmap = {0xFF, 0x01};
  EXPECT_EQ(elencoRecord(bitmap, 3), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(elencoRecord(bitmap).back(), 9);
}

}  // namespace
}  // namespace tolmeris::examiner
