#include "tolmeris/index_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tolmeris/indexing/index_build.h"
#include "indexing_fixtures.h"
#include "memory_file_system.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/key_compare.h"

namespace tolmeris::keyindex {
namespace {

std::string longs(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values) {
    char b[4];
    packLong(v, b);
    out.append(b, 4);
  }
  return out;
}

std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(IndexFiles, NamesAndKeyLengths) {
  EXPECT_EQ(keyIndexFileName(7, 0, kValueKey), "find7.ind");
  EXPECT_EQ(keyIndexFileName(7, 0, kWordKey), "find7.ftx");
  EXPECT_EQ(keyIndexFileName(7, 3, kValueKey), "st007003.ind");
  EXPECT_EQ(keyIndexFileName(12, 45, kWordKey), "st012045.ftx");
  EXPECT_EQ(adjacencyFileName(7, 0), "fadj7.ind");
  EXPECT_EQ(adjacencyFileName(7, 3), "ad007003.ind");

  struct Case {
    uint16_t type, length;
    size_t key;
  } cases[] = {{kFullText, 2000, 20},   {kTextFile, 80, 20}, {kFullTextNotIndexed, 20, 20}, {kNormativeLink, 60, 54},
               {kAlphanumeric, 12, 12}, {kDate, 10, 10},     {kLawReference, 25, 25}};
  for (const Case& c : cases) EXPECT_EQ(keyLengthOfType(c.type, c.length), c.key) << c.type;

  auto structure = test::indexField(4, "Atti", "ATT", kStructure, 0);
  structure.subFields = {test::indexField(1, "Tipo", "TIP", kAlphanumeric, 15),
                         test::indexField(2, "Data", "DTA", kDate, 10)};
  EXPECT_EQ(keyLength(structure, 0), 0u);
  EXPECT_EQ(keyLength(structure, 1), 15u);
  EXPECT_EQ(keyLength(structure, 2), 10u);
  EXPECT_EQ(keyLength(structure, 3), 0u);

  EXPECT_TRUE(keepsAdjacency(kFullText, 0, kValueKey));
  EXPECT_TRUE(keepsAdjacency(kTextFile, 0, kValueKey));
  EXPECT_FALSE(keepsAdjacency(kAlphanumericSpan, 0, kValueKey));
  EXPECT_TRUE(keepsAdjacency(kAlphanumericSpan, 0, kWordKey));
  EXPECT_TRUE(keepsAdjacency(kStructure, 2, kWordKey));
  EXPECT_FALSE(keepsAdjacency(kStructure, 2, kValueKey));
}

TEST(IndexFiles, KeyRecordLayout) {
  uint8_t record[10 + kEntryBytes];
  const KeyEntry entry{0x01020304, Pool::bitmapRuns, 5, 9, -1};
  encodeKeyRecord(record, 10, "legge", entry);
  const std::string expected = std::string("legge\0\0\0\0\0", 10) + longs({0x01020304}) + "\x02" + longs({5, 9, -1});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), sizeof record), expected);
  EXPECT_EQ(decodeKeyEntry(record, 10), entry);
  EXPECT_EQ(recordKey(record, 10), "legge");

  // A key of exactly K bytes has no NUL; a longer one is cut.
  encodeKeyRecord(record, 10, "abcdefghijXYZ", entry);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 10), "abcdefghij");
  EXPECT_EQ(recordKey(record, 10), "abcdefghij");
  // Keys of other writers are padded with blanks.
  std::memcpy(record, "legge     ", 10);
  EXPECT_EQ(recordKey(record, 10), "legge");
}

TEST(IndexFiles, PostingsChooseTheSmallerForm) {
  // One record: a list of one long (8 bytes) against runs counted as 12.
  EXPECT_EQ(bitmapRunsBytes(std::vector<int32_t>{5}), 12u);
  EXPECT_EQ(choosePool(1, 12), Pool::recordList);
  // Records 1-8 fill one bitmap byte: runs of 13 bytes against a list of 36.
  std::vector<int32_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(bitmapRunsBytes(eight), 13u);
  EXPECT_EQ(choosePool(8, 13), Pool::bitmapRuns);
  // Equal sizes give runs.
  EXPECT_EQ(choosePool(2, 12), Pool::bitmapRuns);

  std::string runs;
  appendBitmapRuns(runs, std::vector<int32_t>{1, 3, 9, 17, 18, 40});
  // bytes 0 (records 1, 3), 1 (9), 2 (17, 18) form one run; byte 4 (40) another.
  EXPECT_EQ(runs, longs({8 + 3 + 8 + 1, 0, 3}) + "\x05\x01\x03" + longs({4, 1}) + "\x80");
  EXPECT_EQ(runs.size(), bitmapRunsBytes(std::vector<int32_t>{1, 3, 9, 17, 18, 40}));
  std::vector<int32_t> back;
  ASSERT_EQ(decodePostings(bytesOf(runs), Pool::bitmapRuns, &back), ReadStatus::ok);
  EXPECT_EQ(back, (std::vector<int32_t>{1, 3, 9, 17, 18, 40}));

  std::string list;
  appendRecordList(list, std::vector<int32_t>{256, 1, 7});  // kept in collection order
  EXPECT_EQ(list, longs({12, 256, 1, 7}));
  ASSERT_EQ(decodePostings(bytesOf(list), Pool::recordList, &back), ReadStatus::ok);
  EXPECT_EQ(back, (std::vector<int32_t>{256, 1, 7}));
}

TEST(IndexFiles, DamagedPostingsAreRefused) {
  std::vector<int32_t> out;
  const std::string cases[] = {
      longs({8, 1}),                                        // length past the end
      longs({-4}),                                          // negative length
      longs({6, 1}) + "xx",                                 // a list length that is not a multiple of 4
      longs({9, 0, 2}) + "\x01",                            // a run longer than the postings
      longs({18, 3, 1}) + "\x01" + longs({2, 1}) + "\x01",  // runs out of order
      longs({8, 0, 0}),                                     // an empty run
      "\x01",                                               // not even a length
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Pool form = i < 3 ? Pool::recordList : Pool::bitmapRuns;
    EXPECT_EQ(decodePostings(bytesOf(cases[i]), form, &out), ReadStatus::damaged) << i;
  }
  EXPECT_EQ(decodePostings(bytesOf(longs({0})), static_cast<Pool>(3), &out), ReadStatus::damaged);

  test::MemoryFileSystem fs;
  fs.put("pool", longs({99}) + longs({4, 7}));
  auto pool = fs.open("pool", OpenMode::read);
  EXPECT_EQ(readPostings(*pool, 0, Pool::recordList, &out), ReadStatus::damaged);
  EXPECT_EQ(readPostings(*pool, 4, Pool::recordList, &out), ReadStatus::ok);
  EXPECT_EQ(out, std::vector<int32_t>{7});
  EXPECT_EQ(readPostings(*pool, 12, Pool::recordList, &out), ReadStatus::damaged);
  EXPECT_EQ(readPostings(*pool, -1, Pool::recordList, &out), ReadStatus::damaged);
}

// Bitmap runs ORed into a bitmap in one pass: the bits of the records that
// fall inside it, set over what it held, whatever its size against the runs';
// damaged runs refused as the separate check refuses them.
TEST(IndexFiles, BitmapRunsOrIntoABitmap) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    std::vector<int32_t> records;
    const int gap = 1 + round % 20;  // dense (one run) to sparse (a run a record)
    for (int32_t r = 1 + static_cast<int32_t>(rng() % 9); records.size() < 60;
         r += 1 + static_cast<int32_t>(rng() % gap))
      records.push_back(r);
    std::string runs;
    appendBitmapRuns(runs, records);
    const size_t bytes = static_cast<size_t>(records.back() - 1) / 8 + 1;
    for (size_t size : {size_t{0}, size_t{1}, bytes / 2, bytes - 1, bytes, bytes + 9}) {
      std::vector<uint8_t> bitmap(size), expected(size);
      for (size_t i = 0; i < size; i += 3) bitmap[i] = expected[i] = 0x10;
      bool cutExpected = false;
      for (int32_t r : records) {
        const auto at = static_cast<size_t>(r - 1) / 8;
        if (at < size) expected[at] |= static_cast<uint8_t>(1u << ((r - 1) % 8));
        cutExpected |= at >= size;
      }
      bool cut = false;
      ASSERT_EQ(orBitmapRuns(bytesOf(runs), bitmap, &cut), ReadStatus::ok) << round << " " << size;
      EXPECT_EQ(bitmap, expected) << round << " " << size;
      EXPECT_EQ(cut, cutExpected) << round << " " << size;
    }
  }
  const std::string damaged[] = {
      longs({9, 0, 2}) + "\x01",                             // a run longer than the postings
      longs({18, 3, 1}) + "\x01" + longs({2, 1}) + "\x01",   // runs out of order
      longs({18, 3, 1}) + "\x01" + longs({3, 1}) + "\x01",   // runs that overlap
      longs({8, 0, 0}),                                      // an empty run
      longs({12, 0, 1}) + "\x01" + longs({0}).substr(0, 3),  // a run's head cut
      longs({9, 0x7FFFFFFF / 8, 1}) + "\x01",                // a run past the largest record
      longs({20, 0, 1}),                                     // a length past the end
      longs({-4}),                                           // a negative length
      "\x01",                                                // not even a length
  };
  for (size_t i = 0; i < std::size(damaged); ++i) {
    std::vector<uint8_t> bitmap(8);
    bool cut = false;
    EXPECT_EQ(orBitmapRuns(bytesOf(damaged[i]), bitmap, &cut), ReadStatus::damaged) << i;
    EXPECT_FALSE(bitmapRunsSound(bytesOf(damaged[i]))) << i;
  }
}

// Occurrences put in record order, then position order, as a comparison
// sort puts them, whatever their number and the bits in which they differ.
TEST(IndexFiles, OccurrencesSortByRecordThenPosition) {
  std::mt19937 rng(17);
  struct Case {
    size_t count;
    uint32_t records, positions;  // drawn below these
    bool negative;                // some numbers below zero too
  };
  for (const Case c : {Case{0, 10, 10, false}, Case{255, 1000, 50, false}, Case{256, 1000, 50, false},
                       Case{5000, 3, 1, false}, Case{5000, 1, 100000, false}, Case{20000, 1u << 20, 300, false},
                       Case{20000, 0x7FFFFFFF, 0x7FFFFFFF, false}, Case{3000, 1000, 1000, true}}) {
    std::vector<Occurrence> occ(c.count);
    for (Occurrence& o : occ) {
      o.record = static_cast<int32_t>(rng() % c.records);
      o.position = static_cast<int32_t>(rng() % c.positions);
      if (c.negative && rng() % 3 == 0) o.record = -o.record - 1;
      if (c.negative && rng() % 3 == 0) o.position = -o.position - 1;
    }
    std::vector<Occurrence> expected = occ;
    std::sort(expected.begin(), expected.end(), [](const Occurrence& a, const Occurrence& b) {
      return a.record != b.record ? a.record < b.record : a.position < b.position;
    });
    sortOccurrences(occ);
    EXPECT_EQ(occ, expected) << c.count << " " << c.records << " " << c.positions;
  }
}

TEST(IndexFiles, AdjacencyBlocksAndBoundedChains) {
  std::vector<Occurrence> occ = {{9, 4}, {2, 7}, {9, 1}, {2, 3}, {9, 12}};
  sortOccurrences(occ);
  std::string block;
  appendAdjacencyBlock(block, occ);
  const std::string expected = longs({36, 2, 2, 3, 7, 9, 3, 1, 4, 12, -1});
  EXPECT_EQ(block, expected);
  EXPECT_EQ(adjacencyBlockBytes(occ), expected.size());

  // Two chained blocks: the head, then one that continues the key.
  std::string file = std::string(4, 'x') + longs({8, 2, 0, 40}) + longs({12, 5, 1, 3, -1});
  packLong(20, file.data() + 16);  // the first block's next: the second block
  test::MemoryFileSystem fs;
  fs.put("adj", file);
  auto adj = fs.open("adj", OpenMode::readWrite);
  std::vector<std::pair<int32_t, std::vector<int32_t>>> seen;
  auto collect = [&](int32_t record, std::span<const int32_t> positions) {
    seen.emplace_back(record, std::vector<int32_t>(positions.begin(), positions.end()));
  };
  ASSERT_EQ(walkAdjacency(*adj, 4, collect), ReadStatus::ok);
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, std::vector<int32_t>>>{{2, {}}, {5, {3}}}));

  // A chain that comes back to itself, a length past the block, a count past the entries.
  packLong(4, file.data() + 36);  // the second block's next: back to the first
  fs.put("adj", file);
  adj = fs.open("adj", OpenMode::read);
  EXPECT_EQ(walkAdjacency(*adj, 4, collect), ReadStatus::damaged);
  fs.put("adj", longs({400, 1, 1, 1, -1}));
  adj = fs.open("adj", OpenMode::read);
  EXPECT_EQ(walkAdjacency(*adj, 0, collect), ReadStatus::damaged);
  fs.put("adj", longs({12, 1, 5, 1, -1}));
  adj = fs.open("adj", OpenMode::read);
  EXPECT_EQ(walkAdjacency(*adj, 0, collect), ReadStatus::damaged);
  EXPECT_EQ(walkAdjacency(*adj, 1000, collect), ReadStatus::damaged);
}

// A key index file of `keys` (in the index order) with key length K.
std::string indexOf(std::vector<std::string> keys, size_t K, char pad) {
  std::sort(keys.begin(), keys.end(),
            [](const std::string& a, const std::string& b) { return compareKeyTexts(a, b) < 0; });
  std::string file;
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string record(K + kEntryBytes, '\0');
    encodeKeyRecord(reinterpret_cast<uint8_t*>(record.data()), K, keys[i],
                    {static_cast<int32_t>(i), Pool::recordList, 1, 1, -1});
    if (pad == ' ')
      std::fill(record.begin() + static_cast<ptrdiff_t>(keys[i].size()), record.begin() + static_cast<ptrdiff_t>(K),
                ' ');
    file += record;
  }
  return file;
}

TEST(IndexFiles, KeyTextsFollowTheOrderOfTheSortedRecords) {
  // Keys end with a NUL in the sorted records: a key continued by a byte
  // above 127 sorts before the key it continues.
  std::vector<std::string> keys = {"citta", "citt", "citt\xE0", "cit", "\xE0", "ab", "ab\x7F", "ab\x80", "Z"};
  std::string records;
  for (const std::string& k : keys) appendSortRecord(records, {1, 0, 0, k, 1, 0});
  std::string sorted;
  ASSERT_TRUE(indexing::sortKeyRecords(records, &sorted));
  std::vector<std::string> bySort;
  for (size_t at = 0; at < sorted.size();) {
    const size_t length = unpackWord(sorted.data() + at);
    bySort.push_back(sorted.substr(at + 9, length - 16));
    at += 2 + length;
  }
  std::sort(keys.begin(), keys.end(),
            [](const std::string& a, const std::string& b) { return compareKeyTexts(a, b) < 0; });
  EXPECT_EQ(keys, bySort);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"\xE0", "Z", "ab\x80", "ab", "ab\x7F", "cit", "citt\xE0", "citt", "citta"}));
  EXPECT_EQ(compareKeyTexts("abc", "abc"), 0);
}

TEST(IndexFiles, FindKeyFindsEveryKey) {
  test::MemoryFileSystem fs;
  for (size_t n : {0, 1, 2, 1000}) {
    std::vector<std::string> keys;
    for (size_t i = 0; i < n; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "%c%05zu", i % 3 == 0 ? '\xE0' : 'k', i * 2);  // bytes above 127 sort first
      keys.push_back(key);
      if (i % 5 == 0) keys.push_back(std::string(key) + "\xE8");  // sorts before the key it continues
    }
    for (char pad : {'\0', ' '}) {
      const std::string bytes = indexOf(keys, 12, pad);
      fs.put("find1.ind", bytes);
      auto file = fs.open("find1.ind", OpenMode::read);
      for (const std::string& k : keys) {
        const int64_t at = findKey(*file, 12, k);
        ASSERT_GE(at, 0) << k;
        EXPECT_EQ(recordKey(reinterpret_cast<const uint8_t*>(bytes.data()) + at, 12), k);
        EXPECT_EQ(findKey(bytesOf(bytes), 12, k), at);
        // Absent keys between and beyond.
        EXPECT_EQ(findKey(*file, 12, k + "5"), -1);
      }
      EXPECT_EQ(findKey(*file, 12, "zzz"), -1);
      EXPECT_EQ(findKey(*file, 12, ""), -1);
      EXPECT_EQ(findKey(*file, 12, std::string("\x80", 1)), -1);
    }
  }
  // A wanted key longer than K is cut to K; one with a NUL ends there.
  fs.put("find2.ind", indexOf({"abcd", "abce"}, 4, '\0'));
  auto file = fs.open("find2.ind", OpenMode::read);
  EXPECT_EQ(findKey(*file, 4, "abcdXYZ"), 0);
  EXPECT_EQ(findKey(*file, 4, std::string("abce\0zz", 7)), 4 + int64_t{kEntryBytes});
}

TEST(IndexFiles, ForEachKeyStreamsTheFile) {
  test::MemoryFileSystem fs;
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) keys.push_back("key" + std::to_string(10000 + i));
  fs.put("find1.ind", indexOf(keys, 9, '\0') + "\x1A");  // a trailing end-of-file byte is not a record
  auto file = fs.open("find1.ind", OpenMode::read);
  std::vector<std::string> seen;
  ASSERT_EQ(forEachKey(*file, 9,
                       [&](std::string_view key, const KeyEntry& e) {
                         EXPECT_EQ(e.postings, static_cast<int32_t>(seen.size()));
                         seen.emplace_back(key);
                         return true;
                       }),
            ReadStatus::ok);
  EXPECT_EQ(seen, keys);
}

TEST(IndexFiles, SortRecordLayout) {
  std::string out;
  ASSERT_TRUE(appendSortRecord(out, {7, 3, kWordKey, "legge", 0x0102, 9}));
  const std::string expected = std::string("\x15\x00", 2) + "0070031legge" + std::string(1, '\0') + longs({0x0102, 9});
  EXPECT_EQ(out, expected);
  SortRecord back;
  ASSERT_TRUE(parseSortRecord(bytesOf(out).subspan(2), &back));
  EXPECT_EQ(back.field, 7);
  EXPECT_EQ(back.subField, 3);
  EXPECT_EQ(back.kind, kWordKey);
  EXPECT_EQ(back.key, "legge");
  EXPECT_EQ(back.record, 0x0102);
  EXPECT_EQ(back.position, 9);

  // Nothing is written for an empty key or numbers that do not fit.
  EXPECT_FALSE(appendSortRecord(out, {1, 0, 0, "", 1, 0}));
  EXPECT_FALSE(appendSortRecord(out, {1, 0, 0, std::string_view("\0x", 2), 1, 0}));
  EXPECT_FALSE(appendSortRecord(out, {1000, 0, 0, "a", 1, 0}));
  EXPECT_FALSE(appendSortRecord(out, {1, 0, 2, "a", 1, 0}));
  EXPECT_EQ(out, expected);
  // Damaged records.
  std::string bad = out.substr(2);
  bad[0] = 'x';
  EXPECT_FALSE(parseSortRecord(bytesOf(bad), &back));
  bad = out.substr(2);
  bad[6] = '2';
  EXPECT_FALSE(parseSortRecord(bytesOf(bad), &back));
  bad = out.substr(2);
  bad[12] = 'x';  // the NUL after the key
  EXPECT_FALSE(parseSortRecord(bytesOf(bad), &back));
  EXPECT_FALSE(parseSortRecord(bytesOf(out).subspan(2, 16), &back));
}

}  // namespace
}  // namespace tolmeris::keyindex
