/*
 * Builds key index images in memory, reads them back through the key list reader and checks which
 * keys come out, why the reading ended and where the next page starts. The same image goes through
 * the reader whole, in pages of five or with a stop request, so a change to the record layout
 * shows in several tests at once. The remaining tests need no file: they give stored keys to the
 * formatter with a field type and compare the text shown to the user.
 */
#include "tolmeris/key_list.h"

#include <gtest/gtest.h>

#include "memory_file_system.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"

namespace tolmeris::keylist {
namespace {

using keyindex::KeyEntry;

// A key index of key length K: one record per key; postings -1 for the keys
// named in `withoutPostings`.
std::string indexOf(size_t k, const std::vector<std::string>& keys, const std::vector<std::string>& withoutPostings = {},
                    int32_t lastAdjacency = 1) {
  std::string out;
  for (size_t i = 0; i < keys.size(); ++i) {
    KeyEntry e;
    // Each name in the list marks every record with that key. The other postings values only have
    // to differ from kNone, as these tests follow no posting.
    e.postings = std::find(withoutPostings.begin(), withoutPostings.end(), keys[i]) != withoutPostings.end()
                     ? keyindex::kNone
                     : static_cast<int32_t>(i * 8);
    e.records = e.occurrences = 1;
    e.adjacency = i + 1 == keys.size() ? lastAdjacency : 1;
    std::string record(k + keyindex::kEntryBytes, '\0');
    keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(record.data()), k, keys[i], e);
    out += record;
  }
  return out;
}

// What one call of the reader delivered: the keys in the order it handed them over, and its own
// account of the page.
struct Listing {
  std::vector<std::string> keys;
  PageResult result;
};

// Reads one page of an index image that starts at byte `start`. Each call has its own file system,
// so nothing carries over between pages but the offset passed in.
Listing list(const std::string& bytes, size_t k, uint64_t start = 0, size_t capacity = kPageCapacity,
             const std::function<bool()>& stop = {}) {
  test::MemoryFileSystem fs;
  fs.put("find1.ind", bytes);
  auto f = fs.open("find1.ind", OpenMode::read);
  Listing out;
  // The keys are trimmed by keyText before they are kept, so the expected lists can hold plain
  // words without padding.
  out.result = readKeyPage(*f, k, start, capacity, [&](std::string_view key) { out.keys.emplace_back(tolmeris::keyText(key)); },
                           stop);
  return out;
}

TEST(KeyListReader, ListsWhatTheFileHolds) {
  // A key filling its K bytes (no NUL), a key cut at K, keys after a -1.
  const std::vector<std::string> keys = {"alfa", "beta", "gammadelta", "zeta"};
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> expected;
  };
  const std::string plain = indexOf(10, keys, {"beta"});
  const std::vector<Case> cases = {
      {"-1 postings neither listed nor counted", plain, {"alfa", "gammadelta", "zeta"}},
      {"a final 0x1A after the records", plain + "\x1A", {"alfa", "gammadelta", "zeta"}},
      {"a partial record at the end", plain + std::string(12, 'x'), {"alfa", "gammadelta", "zeta"}},
      {"a last record whose adjacency head is 0x1Axxxxxx", indexOf(10, keys, {"beta"}, 0x1A010203),
       {"alfa", "gammadelta", "zeta"}},
      {"a file shorter than one record", std::string(20, 'a'), {}},
      {"an empty file", "", {}},
  };
  for (const Case& c : cases) {
    const Listing l = list(c.bytes, 10);
    EXPECT_EQ(l.keys, c.expected) << c.what;
    EXPECT_EQ(l.result.end, PageEnd::endOfFile) << c.what;
    // The reader's count must leave out the key without postings too: four records, three listed.
    EXPECT_EQ(l.result.listed, c.expected.size()) << c.what;
  }
}

TEST(KeyListReader, JoinsRecordsThatSpanBlocks) {
  // 37-byte records: the 56th record straddles the first 2048-byte block.
  std::vector<std::string> keys;
  for (int i = 0; i < 200; ++i) keys.push_back("key" + std::to_string(1000 + i));
  const Listing l = list(indexOf(20, keys), 20);
  ASSERT_EQ(l.keys.size(), keys.size());
  EXPECT_EQ(l.keys, keys);
  // Guards the premise of the test: 55 records take 2035 bytes, so 13 bytes of the 56th lie in the
  // first block and 24 in the second. A record length dividing 2048 would test no join.
  EXPECT_NE(2048 % 37, 0u);
}

TEST(KeyListReader, PagesAtTheCapacityWithAbsoluteOffsets) {
  std::vector<std::string> keys;
  for (int i = 0; i < 12; ++i) keys.push_back("k" + std::to_string(10 + i));
  const std::string bytes = indexOf(8, keys, {"k12"});
  KeyPages pages;
  std::vector<std::string> seen;
  std::vector<int64_t> before;
  for (;;) {
    // The offset counts from the start of the file, not of the page, so the third page too can be
    // read straight from its stored start.
    const Listing l = list(bytes, 8, pages.current().offset, 5);
    before.push_back(pages.current().keysBefore);
    seen.insert(seen.end(), l.keys.begin(), l.keys.end());
    if (l.result.end != PageEnd::full) break;
    EXPECT_EQ(l.result.listed, 5u);
    // A record here is 25 bytes, 8 of key and 17 of entry; a page that resumed elsewhere would
    // read every later key shifted.
    EXPECT_EQ(l.result.next % 25, 0u);
    pages.addNext(l.result.next, pages.current().keysBefore + static_cast<int64_t>(l.result.listed));
    ASSERT_TRUE(pages.next());
  }
  std::vector<std::string> expected = keys;
  // Takes out k12, which has no postings. The 11 keys left fill pages of 5, 5 and 1, hence the
  // counts 0, 5 and 10 below.
  expected.erase(expected.begin() + 2);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(before, (std::vector<int64_t>{0, 5, 10}));
  // Back and forth: a page's start is remembered once.
  ASSERT_TRUE(pages.previous());
  // From the second page the third is already known, so this start is ignored: the next page still
  // has 10 keys before it, and no fourth follows.
  pages.addNext(999, 999);
  ASSERT_TRUE(pages.next());
  EXPECT_EQ(pages.current().keysBefore, 10);
  EXPECT_FALSE(pages.next());
  EXPECT_TRUE(pages.paged());
}

TEST(KeyListReader, StopKeepsTheKeysListed) {
  std::vector<std::string> keys = {"a", "b", "c", "d"};
  int asked = 0;
  // The third question is answered with a stop. Two keys listed by then show that the reader asks
  // before it hands over each key, not after.
  const Listing l = list(indexOf(4, keys), 4, 0, kPageCapacity, [&] { return ++asked > 2; });
  EXPECT_EQ(l.result.end, PageEnd::stopped);
  EXPECT_EQ(l.keys, (std::vector<std::string>{"a", "b"}));
}

TEST(KeyListReader, CountsCompleteRecordsOnly) {
  EXPECT_EQ(recordCount(0, 20), 0u);
  EXPECT_EQ(recordCount(37 * 3, 20), 3u);
  // One byte past three records of 37 adds no fourth.
  EXPECT_EQ(recordCount(37 * 3 + 1, 20), 3u);
  EXPECT_EQ(recordCount(36, 20), 0u);
}

TEST(FormattaChiave, ShowsEachTypeAsTheUserReadsIt) {
  struct Case {
    std::string key;
    int type;
    bool wordIndex;
    std::string expected;
  };
  // Type 30 reads as a date only outside a word index, type 10 in both. In type 18 an upper bound
  // of 2147483647 means open and is not printed, yet 3000000000 must come out whole, so the bounds
  // don't fit 32 signed bits. In type 22 the digits behind the bar are decimals filled up to
  // three: 5 gives 500 and 25 gives 250.
  const std::vector<Case> cases = {
      {"A0753", 9, false, "0753 a.C."},
      {"D1999", 9, false, "1999 d.C."},
      {"1999D", 9, false, "1999 d.C."},
      {"19990201", 10, false, "01/02/1999"},
      {"19990201", 10, true, "01/02/1999"},
      {"19990201", 30, false, "01/02/1999"},
      {"19990201", 30, true, "19990201"},
      {"A0044D1998", 11, false, "0044A1998D"},
      {"000001234567", 15, false, "1.234.567"},
      {"000000000000", 15, false, "0"},
      {"0000000010|0000000020", 18, false, "10/20"},
      {"0000000010|2147483647", 18, false, "10/"},
      {"3000000000|3000000001", 18, false, "3000000000/3000000001"},
      {"000120", 19, false, "120"},
      {"000000", 19, false, "0"},
      {"0000012|5", 22, false, "12,500"},
      {"0000000|25", 22, false, "0,250"},
      {"casa      ", 1, false, "casa"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formattaChiave(c.key, c.type, c.wordIndex).value_or("?"), c.expected) << c.key << " type " << c.type;
}

TEST(FormattaChiave, RangeStylesOfTheKeyListAndTheExaminer) {
  // In the examiner's style an open bound leaves a blank in its place, where the key list's leaves
  // nothing: "10/ " against "10/". A lower bound of 0 counts as open as well.
  const std::vector<std::pair<std::string, std::string>> examiner = {
      {"0000000010|0000000020", "10/20"},
      {"0000000010|2147483647", "10/ "},
      {"0000000000|0000000020", " /20"},
      {"0000000000|2147483647", " / "},
  };
  for (const auto& [key, expected] : examiner)
    EXPECT_EQ(formattaChiave(key, 18, false, {}, RangeStyle::examiner), expected) << key;
}

TEST(FormattaChiave, DictionaryCodesAndCitations) {
  // Knows a single code; for others it returns no value, which the formatter must pass on instead
  // of showing the raw code.
  const LevelsInClear levels = [](std::string_view code) -> std::optional<std::string> {
    if (code == "0001.0002.") return std::string("Diritto|Civile");
    return std::nullopt;
  };
  EXPECT_EQ(formattaChiave("0001.0002.", 14, false, levels), "Diritto|Civile");
  EXPECT_EQ(formattaChiave("0009.", 14, false, levels), std::nullopt);
  // A citation key reads as the act; the second citation of a link item too.
  const std::string key = "1009905120045";
  const std::optional<std::string> act = formattaChiave(key, 13, false);
  ASSERT_TRUE(act);
  // The wording of the act is not fixed here, only that it is no longer the raw key.
  EXPECT_NE(*act, key);
  // 26 blanks put the 13-character key at byte 26 of the item, where the formatter has to look for
  // it.
  std::string item(26, ' ');
  item += key;
  EXPECT_EQ(formattaChiave(item, 23, false), act);
}

}  // namespace
}  // namespace tolmeris::keylist
