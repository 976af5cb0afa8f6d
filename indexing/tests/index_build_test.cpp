#include "tolmeris/indexing/index_build.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "indexing_fixtures.h"
#include "memory_sort.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"

namespace tolmeris::indexing {
namespace {

using test::indexField;

std::string longs(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values) {
    char b[4];
    packLong(v, b);
    out.append(b, 4);
  }
  return out;
}

// An index record as the build writes it: key, NUL and zeros to K, then the entry.
std::string rec(const std::string& key, size_t K, int32_t postings, char pool, int32_t records, int32_t occurrences,
                int32_t adjacency) {
  return key + std::string(K - key.size(), '\0') + longs({postings}) + std::string(1, pool) +
         longs({records, occurrences, adjacency});
}

std::vector<definition::FieldEntry> fixtureFields() {
  auto atti = indexField(4, "Atti", "ATT", kStructure, 0);
  atti.subFields = {indexField(1, "Tipo", "TIP", kAlphanumericSpan, 12), indexField(2, "Anno", "ANN", kInteger, 4)};
  return {indexField(1, "Titolo", "TIT", kFullText, 2000), indexField(2, "Numero", "NUM", kAlphanumeric, 6),
          indexField(3, "Materie", "MAT", kTableMultiSpan, 10), atti,
          indexField(5, "Note", "NOT", kFullTextNotIndexed, 20)};
}

BuildSettings settingsFor(const std::vector<definition::FieldEntry>& fields, bool positions, int32_t next) {
  BuildSettings s;
  s.databaseFolder = "db";
  s.separator = '/';
  s.fields = &fields;
  s.wordPositions = positions;
  s.nextRecord = next;
  return s;
}

TEST(IndexBuild, GoldenFilesOfATinyIndex) {
  const auto fields = fixtureFields();
  std::vector<KeyOccurrence> keys = {
      {4, 2, 0, "ZZ", 1, 0},      {1, 0, 0, "legge", 2, 2},   {1, 0, 0, "quadro", 1, 2}, {1, 0, 0, "legge", 1, 4},
      {1, 0, 0, "legge", 1, 1},   {1, 0, 0, "legge", 1, 3},   {2, 0, 0, "XYZ999", 2, 0}, {2, 0, 0, "AB123", 1, 0},
      {3, 0, 1, "civile", 2, 1},  {3, 0, 0, "civile", 1, 0},  {3, 0, 0, "civile", 2, 0}, {3, 0, 1, "civile", 1, 1},
      {4, 1, 0, "decreto", 2, 0}, {4, 1, 1, "decreto", 2, 1}, {4, 2, 0, "1998", 2, 0},   {4, 2, 0, "ZZ", 256, 0},
  };
  for (int32_t r = 1; r <= 8; ++r) keys.push_back({2, 0, 0, "COMUNE", r, 0});
  test::MemoryFileSystem fs;
  const BuildResult result = writeKeyIndexes(fs, settingsFor(fields, true, 257), keys);
  ASSERT_EQ(result.result, 1);
  EXPECT_EQ(result.keys, 11);

  const std::map<std::string, std::string> expected = {
      // A word three times in record 1 and once in record 2: two records,
      // four occurrences; record 1's adjacency entry lists its positions ascending.
      {"find1.ind", rec("legge", 20, 0, 1, 2, 4, 0) + rec("quadro", 20, 12, 1, 1, 1, 40)},
      {"fadj1.ind", longs({32, 1, 3, 1, 3, 4, 2, 1, 2, -1}) + longs({12, 1, 1, 2, -1})},
      // A key of exactly K bytes has no NUL; records 1-8 are one bitmap byte (runs of 13 bytes).
      {"find2.ind",
       rec("AB123", 6, 20, 1, 1, 1, 0) + rec("COMUNE", 6, 0, 2, 8, 8, 0) + rec("XYZ999", 6, 28, 1, 1, 1, 0)},
      {"find3.ind", rec("civile", 10, 36, 1, 2, 2, 0)},
      {"find3.ftx", rec("civile", 10, 48, 1, 2, 2, 0)},
      {"fadj3.ind", longs({24, 1, 1, 1, 2, 1, 1, -1})},
      {"st004001.ind", rec("decreto", 12, 60, 1, 1, 1, 0)},
      {"st004001.ftx", rec("decreto", 12, 68, 1, 1, 1, 0)},
      {"ad004001.ind", longs({12, 2, 1, 1, -1})},
      // Record 256 sorts before record 1 (the record number is compared from its lowest byte).
      {"st004002.ind", rec("1998", 4, 76, 1, 1, 1, 0) + rec("ZZ", 4, 84, 1, 2, 2, 0)},
      {"fstrbin1.pnt", longs({8, 1, 2, 4, 1, 4, 1, 4, 2, 8, 1, 2, 8, 1, 2, 4, 2, 4, 2, 4, 2, 8, 256, 1})},
      {"fstrbin2.pnt", longs({9, 0, 1}) + "\xFF"},
  };
  std::map<std::string, std::string> written;
  for (const auto& [path, bytes] : fs.files()) written[path.substr(3)] = *bytes;
  EXPECT_EQ(written, expected);
}

TEST(IndexBuild, WithoutWordPositionsNoAdjacency) {
  const auto fields = fixtureFields();
  test::MemoryFileSystem fs;
  const std::vector<KeyOccurrence> keys = {{1, 0, 0, "legge", 1, 1}, {3, 0, 1, "civile", 1, 1}};
  ASSERT_EQ(writeKeyIndexes(fs, settingsFor(fields, false, 2), keys).result, 1);
  EXPECT_EQ(fs.get("db/find1.ind"), rec("legge", 20, 0, 1, 1, 1, 0));
  EXPECT_EQ(fs.get("db/find3.ftx"), rec("civile", 10, 8, 1, 1, 1, 0));
  EXPECT_FALSE(fs.exists("db/fadj1.ind"));
  EXPECT_FALSE(fs.exists("db/fadj3.ind"));
}

std::string sortedRecords(const std::vector<keyindex::SortRecord>& records) {
  std::string raw;
  for (const auto& r : records) keyindex::appendSortRecord(raw, r);
  return raw;  // in the given order: the tests give them sorted, or not on purpose
}

TEST(IndexBuild, DamagedSortedInputIsRefused) {
  const auto fields = fixtureFields();
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> messages;
  } cases[] = {
      {"an index that comes back", sortedRecords({{2, 0, 0, "b", 1, 0}, {1, 0, 0, "a", 1, 0}}), {"F003:fsortind.ind"}},
      {"a key that goes back", sortedRecords({{2, 0, 0, "b", 1, 0}, {2, 0, 0, "a", 1, 0}}), {"F003:fsortind.ind"}},
      {"a record past the run", sortedRecords({{2, 0, 0, "a", 9, 0}}), {"F003:fsortind.ind"}},
      {"record number 0", sortedRecords({{2, 0, 0, "a", 0, 0}}), {"F003:fsortind.ind"}},
      {"a field the definition lacks", sortedRecords({{7, 0, 0, "a", 1, 0}}), {"F003:db/fdef.def"}},
      {"a sub-field the structure lacks", sortedRecords({{4, 3, 0, "a", 1, 0}}), {"F003:db/fdef.def"}},
      {"a structure's own index", sortedRecords({{4, 0, 0, "a", 1, 0}}), {"F003:db/fdef.def"}},
      {"a cut record", sortedRecords({{2, 0, 0, "abc", 1, 0}}).substr(0, 10), {"F003:fsortind.ind"}},
      {"a damaged record",
       std::string("\x05\0"
                   "xxxxx",
                   7),
       {"F003:fsortind.ind"}},
      {"nothing", "", {"S035"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::MemoryFileSystem fs;
    fs.put("db/find2.ind", "live");
    test::RecordingHost host;
    const BuildResult r = buildIndexes(fs, c.bytes, settingsFor(fields, true, 5), host);
    EXPECT_EQ(r.result, c.messages[0] == "S035" ? 0 : -1);
    EXPECT_EQ(host.messages, c.messages);
  }
  // The index written before the damage is whole; the one after it is not touched again.
  test::MemoryFileSystem fs;
  test::RecordingHost host;
  const std::string bytes = sortedRecords({{1, 0, 0, "a", 1, 1}, {2, 0, 0, "b", 1, 0}, {1, 0, 0, "c", 1, 0}});
  EXPECT_EQ(buildIndexes(fs, bytes, settingsFor(fields, true, 5), host).result, -1);
  EXPECT_EQ(fs.get("db/find1.ind"), rec("a", 20, 0, 1, 1, 1, 0));
}

TEST(IndexBuild, InterruptionBetweenIndexFiles) {
  const auto fields = fixtureFields();
  test::MemoryFileSystem fs;
  test::RecordingHost host;
  host.interruptAt = 1;
  const std::string bytes = sortedRecords({{1, 0, 0, "a", 1, 1}, {1, 0, 0, "b", 1, 2}, {2, 0, 0, "c", 1, 0}});
  const BuildResult r = buildIndexes(fs, bytes, settingsFor(fields, true, 2), host);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(host.messages, std::vector<std::string>{"S036"});
  EXPECT_EQ(host.looks, 1);
  EXPECT_FALSE(fs.exists("db/find2.ind"));
}

TEST(IndexBuild, FileAndMemoryGiveTheSameBytes) {
  // Enough records that the file is read in several 64 KB blocks, with
  // records crossing the blocks' ends.
  const auto fields = fixtureFields();
  std::vector<KeyOccurrence> keys;
  for (int32_t r = 1; r <= 1500; ++r) {
    for (int w = 0; w < 12; ++w) {
      keys.push_back({1, 0, 0, "parola" + std::to_string((r * 7 + w * 13) % 400), r, w + 1});
    }
    keys.push_back({2, 0, 0, std::to_string(r % 97), r, 0});
  }
  std::string raw;
  for (const KeyOccurrence& k : keys)
    keyindex::appendSortRecord(raw, {k.field, k.subField, k.kind, k.key, k.record, k.position});
  std::string sorted;
  ASSERT_TRUE(sortKeyRecords(raw, &sorted));
  ASSERT_GT(sorted.size(), 5u * 65536);

  test::MemoryFileSystem fromMemory, fromFile;
  test::RecordingHost host;
  ASSERT_EQ(buildIndexes(fromMemory, sorted, settingsFor(fields, true, 1501), host).result, 1);
  fromFile.put("local/fsortind.ind", sorted);
  const BuildResult r = costruisciIndici(fromFile, "local/fsortind.ind", settingsFor(fields, true, 1501), host);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.keys, 400 + 97);
  fromFile.remove("local/fsortind.ind");
  ASSERT_EQ(fromMemory.files().size(), fromFile.files().size());
  for (const auto& [path, bytes] : fromMemory.files()) EXPECT_EQ(*bytes, fromFile.get(path)) << path;

  // A missing sorted file.
  EXPECT_EQ(costruisciIndici(fromFile, "local/absent", settingsFor(fields, true, 2), host).result, -1);
  EXPECT_EQ(host.messages.back(), "F002:local/absent");
}

TEST(IndexBuild, SortKeyRecordsKeepsEqualKeysInOrder) {
  std::string raw;
  keyindex::appendSortRecord(raw, {1, 0, 0, "b", 1, 5});
  keyindex::appendSortRecord(raw, {1, 0, 0, "\xE0", 1, 0});
  keyindex::appendSortRecord(raw, {1, 0, 0, "b", 1, 2});
  keyindex::appendSortRecord(raw, {1, 0, 0, "a", 256, 0});
  keyindex::appendSortRecord(raw, {1, 0, 0, "a", 1, 0});
  std::string sorted;
  ASSERT_TRUE(sortKeyRecords(raw, &sorted));
  std::string expected;
  for (const keyindex::SortRecord& r : std::vector<keyindex::SortRecord>{{1, 0, 0, "\xE0", 1, 0},
                                                                         {1, 0, 0, "a", 256, 0},
                                                                         {1, 0, 0, "a", 1, 0},
                                                                         {1, 0, 0, "b", 1, 5},
                                                                         {1, 0, 0, "b", 1, 2}}) {
    keyindex::appendSortRecord(expected, r);
  }
  EXPECT_EQ(sorted, expected);
  EXPECT_FALSE(sortKeyRecords(raw.substr(0, raw.size() - 1), &sorted));
}

TEST(IndexBuild, RecordNumbersSortAscendingAtEverySize) {
  std::mt19937 rng(9);
  for (const size_t n : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{100000}}) {
    for (const int32_t largest : {1000, INT32_MAX}) {
      std::vector<int32_t> numbers(n);
      for (int32_t& v : numbers) v = 1 + int32_t(rng() % uint32_t(largest));
      std::vector<int32_t> expected = numbers;
      std::sort(expected.begin(), expected.end());
      sortRecordNumbers(numbers);
      EXPECT_EQ(numbers, expected) << n << " numbers up to " << largest;
    }
  }
}

// The postings of records in the order they were collected: the form and
// bytes that the records put in order give (a list keeps their own order),
// over sets dense and sparse, narrow and spread over the whole record range,
// runs that meet at word edges of the map, one record, none.
TEST(IndexBuild, PostingsInAnyOrderTakeTheFormOfTheOrderedRecords) {
  std::mt19937 rng(13);
  std::vector<int32_t> ascending;
  int lists = 0, runs = 0, mapped = 0;
  for (int round = 0; round < 2000; ++round) {
    const int32_t base = round % 7 == 0 ? 1 : 1 + int32_t(rng() % 1000000);
    const int32_t span = 1 + int32_t(rng() % (round % 3 == 0 ? 20000 : 2000));
    const uint32_t density = 1 + rng() % (round % 2 ? 3 : 60);  // one record in `density`
    std::vector<int32_t> records;
    for (int32_t r = base; r < base + span; ++r) {
      if (rng() % density == 0) records.push_back(r);
    }
    if (round % 11 == 0) records.resize(std::min<size_t>(records.size(), 1));
    if (round % 13 == 0) {
      // A few records far apart.
      records.clear();
      for (int n = 2 + int(rng() % 5); n > 0; --n) records.push_back(1 + int32_t(rng() % 2000000000));
      std::sort(records.begin(), records.end());
      records.erase(std::unique(records.begin(), records.end()), records.end());
    }
    std::shuffle(records.begin(), records.end(), rng);

    std::vector<int32_t> ordered = records;
    std::sort(ordered.begin(), ordered.end());
    const keyindex::Pool pool = keyindex::choosePool(records.size(), keyindex::bitmapRunsBytes(ordered));
    std::string expected = "prefix";
    if (pool == keyindex::Pool::recordList)
      keyindex::appendRecordList(expected, records);
    else
      keyindex::appendBitmapRuns(expected, ordered);
    std::string got = "prefix";
    EXPECT_EQ(encodePostings(records, ascending, &got), pool) << round;
    EXPECT_EQ(got, expected) << round;
    ++(pool == keyindex::Pool::recordList ? lists : runs);
    if (const std::optional<size_t> bytes = unorderedRunsBytes(records)) {
      EXPECT_EQ(*bytes, keyindex::bitmapRunsBytes(ordered)) << round;
      ++mapped;
    }
  }
  EXPECT_GT(lists, 300);
  EXPECT_GT(runs, 300);
  EXPECT_GT(mapped, 1000);
  EXPECT_LT(mapped, 1950);  // the few records far apart are put in order
}

// Old bitmap runs extended by records above them: the bytes and the count
// that encoding the whole union gives, over sets dense and sparse, added
// records that fill the last old byte, continue its run or open new runs;
// refused where the union is not that (records not above, a list form).
TEST(IndexBuild, ExtendedBitmapRunsAreTheRunsOfTheUnion) {
  std::mt19937 rng(11);
  std::vector<int32_t> ascending;
  int extended = 0;
  for (int round = 0; round < 3000; ++round) {
    const int32_t span = 2 + int32_t(rng() % 3000);
    const uint32_t density = 1 + rng() % 40;  // one record in `density`
    std::vector<int32_t> old;
    for (int32_t r = 1; r <= span; ++r) {
      if (rng() % density == 0) old.push_back(r);
    }
    if (old.size() < 2) continue;
    const int32_t above = old.back() + 1 + int32_t(rng() % 3 == 0 ? 0 : rng() % 40);
    std::vector<int32_t> added;
    for (int32_t r = above, n = 1 + int32_t(rng() % 50); n > 0; r += 1 + int32_t(rng() % (rng() % 2 ? 3 : 200)), --n)
      added.push_back(r);
    std::shuffle(added.begin(), added.end(), rng);
    std::string oldBytes;
    if (encodePostings(old, ascending, &oldBytes) != keyindex::Pool::bitmapRuns) continue;

    std::vector<int32_t> all = old;
    all.insert(all.end(), added.begin(), added.end());
    std::string expected = "prefix";
    const keyindex::Pool form = encodePostings(all, ascending, &expected);
    std::string got = "prefix";
    size_t count = 0;
    const std::vector<uint8_t> runs(oldBytes.begin(), oldBytes.end());
    const bool done = extendBitmapRuns(runs, added, above, ascending, &got, &count);
    EXPECT_EQ(done, form == keyindex::Pool::bitmapRuns) << round;
    if (!done) {
      EXPECT_EQ(got, "prefix");
      continue;
    }
    ++extended;
    EXPECT_EQ(got, expected) << round;
    EXPECT_EQ(count, all.size()) << round;
  }
  EXPECT_GT(extended, 500);

  // Refused: an old record at or above the first new number, an added record
  // below the old ones or twice, no added record, runs that are not sound.
  std::string runs;
  keyindex::appendBitmapRuns(runs, std::vector<int32_t>{3, 4, 5, 20, 21});
  const std::vector<uint8_t> bytes(runs.begin(), runs.end());
  struct Refused {
    const char* what;
    std::vector<uint8_t> runs;
    std::vector<int32_t> added;
    int32_t above;
  };
  std::vector<uint8_t> torn = bytes;
  torn.pop_back();
  for (const Refused& c :
       {Refused{"old at the first new", bytes, {22, 23}, 21}, Refused{"added below the old", bytes, {2, 30}, 22},
        Refused{"added twice", bytes, {30, 30}, 22}, Refused{"nothing added", bytes, {}, 22},
        Refused{"torn runs", torn, {30}, 22}}) {
    std::string out;
    size_t count = 0;
    EXPECT_FALSE(extendBitmapRuns(c.runs, c.added, c.above, ascending, &out, &count)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

// Key records kept in blocks, each sorted on a worker thread, and read
// through the merge of the blocks, come in the sort library's order, records
// that compare equal in the order they were written.
// Plain keys are merged a key at a time, its records gathered from every
// block; keys padded with NULs (one the start of another, whose order then
// depends on the record numbers) by whole records.
TEST(IndexBuild, KeyRecordsSortedInBlocksComeInTheSortLibrarysOrder) {
  for (const bool padded : {false, true}) {
    SCOPED_TRACE(padded ? "padded keys" : "plain keys");
    std::mt19937 rng(5);
    std::string raw;
    std::vector<std::string> keys = {
        "a", "b", "\xE0", "ab", "citt\xE0", "citt", "zeta", "precipitevolissimevolmente", std::string(200, 'x')};
    if (padded) keys.insert(keys.end(), {std::string("ab\0", 3), std::string("ab\0\0", 4), std::string("a\0\x80", 3)});
    std::vector<size_t> starts;
    for (int i = 0; i < 30000; ++i) {
      starts.push_back(raw.size());
      // Every thousandth a key of its own field, in one record at positions
      // 256 apart, which the sort's bytes do not tell apart: a few records
      // in each of several blocks, in the order they came.
      if (i % 1000 == 999) {
        keyindex::appendSortRecord(raw, {4, 0, 0, keys[3], 7, int32_t(256 * (i / 1000))});
        continue;
      }
      keyindex::appendSortRecord(raw, {int(1 + rng() % 3), 0, int(rng() % 2), keys[rng() % keys.size()],
                                       int32_t(1 + rng() % 3000), int32_t(rng() % 700)});
    }
    const sorting::KeyRule rule(0, 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(raw.data());
    std::stable_sort(starts.begin(), starts.end(),
                     [&](size_t a, size_t b) { return rule.compare(bytes + a, bytes + b) < 0; });
    std::string expected;
    for (size_t at : starts) expected += raw.substr(at, 2 + unpackWord(raw.data() + at));
    // Many blocks, two, and one.
    for (const auto& [blockBytes, blockCount] :
         {std::pair<size_t, size_t>{16384, 0}, {raw.size() / 2 + 300, 2}, {raw.size() + 1, 1}})
      for (const unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, blocks of " + std::to_string(blockBytes) + " bytes");
        KeyBlocks blocks(blockBytes);
        // Appended as the analysis hands them over: a record's keys at a time.
        for (size_t at = 0; at < raw.size();) {
          size_t end = at;
          for (int k = 0; k < 50 && end < raw.size(); ++k) end += 2 + unpackWord(raw.data() + end);
          ASSERT_TRUE(blocks.append(std::string_view(raw).substr(at, end - at)));
          at = end;
        }
        if (blockCount)
          ASSERT_EQ(blocks.blocks().size(), blockCount);
        else
          ASSERT_GT(blocks.blocks().size(), 2u);
        EXPECT_EQ(blocks.size(), raw.size());
        ASSERT_TRUE(blocks.sort(threads));
        EXPECT_EQ(blocks.plainKeys(), !padded);
        OrderedSource source(blocks);
        std::string read;
        keyindex::SortRecord r;
        SourceStatus status;
        while ((status = source.next(&r)) == SourceStatus::record) keyindex::appendSortRecord(read, r);
        EXPECT_EQ(status, SourceStatus::end);
        EXPECT_TRUE(read == expected);
        EXPECT_EQ(source.bytesRead(), raw.size());
      }
    KeyBlocks cut(16384);
    ASSERT_TRUE(cut.append(std::string_view(raw).substr(0, 1000)));
    EXPECT_FALSE(cut.sort(4));
  }
}

// The keys of a few records take a small first block (no 8 MB of fresh
// memory for them); past its room the block takes its whole room, with the
// records it held.
TEST(IndexBuild, AFewKeysTakeASmallFirstBlock) {
  std::string raw;
  for (int32_t i = 0; raw.size() < 3 * KeyBlocks::kFirstBlockBytes; ++i)
    keyindex::appendSortRecord(raw, {1, 0, 0, "parola" + std::to_string(i % 977), 1 + i % 5000, i % 300});
  KeyBlocks blocks;
  const size_t few = 2000;
  ASSERT_TRUE(blocks.append(std::string_view(raw).substr(0, few)));
  ASSERT_EQ(blocks.blocks().size(), 1u);
  EXPECT_LE(blocks.blocks()[0].capacity(), KeyBlocks::kFirstBlockBytes);
  ASSERT_TRUE(blocks.append(std::string_view(raw).substr(few)));
  ASSERT_EQ(blocks.blocks().size(), 1u);
  EXPECT_EQ(blocks.blocks()[0].capacity(), KeyBlocks::kBlockBytes + sorting::kMaxRecordBytes);
  EXPECT_TRUE(blocks.blocks()[0].view() == raw);
}

// Bytes that are no key records (length words up to 65,535 in a block of
// 16,384 bytes) are kept as they came, within the blocks' room, and the
// sort refuses them.
TEST(IndexBuild, KeyBlocksKeepBytesThatAreNoRecordsWithinTheirRoom) {
  std::mt19937 rng(11);
  std::string noise(300000, '\0');
  for (char& c : noise) c = static_cast<char>(rng() % 4 == 0 ? 0xFF : rng());
  KeyBlocks blocks(16384);
  for (size_t at = 0; at < noise.size(); at += 70001)
    ASSERT_TRUE(blocks.append(std::string_view(noise).substr(at, 70001)));
  EXPECT_EQ(blocks.size(), noise.size());
  std::string kept;
  blocks.forEachBlock([&](std::string_view b) {
    EXPECT_LE(b.size(), 16384u + sorting::kMaxRecordBytes);
    kept += b;
  });
  EXPECT_TRUE(kept == noise);
  EXPECT_FALSE(blocks.sort(2));
}

}  // namespace
}  // namespace tolmeris::indexing
