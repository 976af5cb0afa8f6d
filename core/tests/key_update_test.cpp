// The word positions of one record derived again from its stored text.
#include "tolmeris/key_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "database_builder.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/record_store.h"

namespace tolmeris {
namespace {

using Positions = std::map<std::string, std::vector<int32_t>>;

using test::longs;
// A block of one entry: length, record, count, positions, next.
std::string block(int32_t record, std::vector<int32_t> positions, int32_t next) {
  std::string out = longs({static_cast<int32_t>(8 + 4 * positions.size()), record,
                           static_cast<int32_t>(positions.size())});
  for (int32_t p : positions) out += longs({p});
  return out + longs({next});
}

class KeyUpdate : public ::testing::Test {
 protected:
  KeyUpdate() : folder_(dir_.path() + test::separator()) {
    definition::FieldEntry structure = test::field(5, "Atti", "ATT", kStructure, 0);
    structure.structure = true;
    structure.subFields = {test::field(1, "Tipo", "TIP", kAlphanumericSpan, 12),
                           test::field(2, "Oggetto", "OGG", kAlphanumericSpan, 12)};
    db_.fields = {test::field(1, "Titolo", "TIT", kFullText, 2000), structure};
    definition_ = test::fixtureDefinition(db_);
    definition_.setOptionByte(definition::kWordPositions, 1);
    definition_.setOptionByte(definition::kKeyRuleFirst, 1);
    test::writeFile(folder_ + "fdef.def", definition::writeDefinition(definition_));
  }

  // The record store of records whose values are given, texts coded or not.
  void records(const std::vector<std::vector<std::string>>& values, bool coded = false) {
    std::vector<test::FixtureRecord> list;
    for (const auto& v : values) list.push_back({v, false});
    auto files = test::recordStoreFiles(list, coded);
    definition_.setOptionByte(definition::kTextsCoded, coded ? 1 : 0);
    test::writeFile(folder_ + "fpnt.pnt", files.pnt);
    test::writeFile(folder_ + "ftext.ind", files.text);
  }
  // A key index of these keys (with their adjacency heads), in key order.
  void index(const std::string& name, size_t keyLength, std::vector<std::pair<std::string, int32_t>> keys) {
    std::sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return compareKeyTexts(a.first, b.first) < 0; });
    std::string bytes;
    for (const auto& [key, head] : keys) {
      std::string r(keyLength + keyindex::kEntryBytes, '\0');
      keyindex::KeyEntry e;
      e.postings = 0;
      e.records = 1;
      e.adjacency = head;
      keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(r.data()), keyLength, key, e);
      bytes += r;
    }
    test::writeFile(folder_ + name, bytes);
  }
  int update(int field, int subFieldIndex, int32_t record, const std::string& indexName) {
    FileSystem& fs = test::platformFileSystem();
    auto pnt = fs.open(folder_ + "fpnt.pnt", OpenMode::readWrite);
    auto keys = fs.open(folder_ + indexName, OpenMode::readWrite);
    auto lock = fs.open(folder_ + "fdef.def", OpenMode::read);
    EXPECT_TRUE(lock);
    if (!lock) return -2;
    const keyupdate::Database db{fs, folder_, definition_, *lock, 1, 1252};
    return keyupdate::aggiornaChiaviDoc(db, *pnt, *keys, field, subFieldIndex, record,
                                        [&](const char* code, const std::string&) { reports_.push_back(code); });
  }
  // What the chains say of `record`, key by key.
  Positions chains(const std::string& indexName, const std::string& adjacencyName, size_t keyLength, int32_t record) {
    FileSystem& fs = test::platformFileSystem();
    auto keys = fs.open(folder_ + indexName, OpenMode::read);
    auto adjacency = fs.open(folder_ + adjacencyName, OpenMode::read);
    Positions out;
    keyindex::forEachKey(*keys, keyLength, [&](std::string_view key, const keyindex::KeyEntry& e) {
      EXPECT_EQ(keyindex::walkAdjacency(*adjacency, e.adjacency,
                                        [&](int32_t r, std::span<const int32_t> p) {
                                          if (r == record) out[std::string(key)].assign(p.begin(), p.end());
                                        }),
                keyindex::ReadStatus::ok);
      return true;
    });
    return out;
  }

  test::TempDir dir_;
  std::string folder_;
  test::FixtureDatabase db_;
  definition::Definition definition_;
  std::vector<std::string> reports_;
};

TEST_F(KeyUpdate, PositionsFollowTheOneWordRule) {
  struct Case {
    const char* name;
    std::string value;
    uint8_t shortWords, digits, stopWords;
    Positions expected;
  };
  const std::string twentyFive = "abcdefghijklmnopqrstuvwxy";
  const std::vector<Case> cases = {
      {"the comma counts, the blank does not", "a, b", 1, 0, 0, {{"a", {1}}, {"b", {3}}}},
      {"a dropped word keeps its place", "il gatto 12 nero", 0, 0, 0, {{"gatto", {2}}, {"nero", {4}}}},
      {"a long word is its first 20 bytes", twentyFive, 1, 0, 0, {{twentyFive.substr(0, 20), {1}}}},
      {"one entry for a repeated word", "legge e legge, legge", 1, 0, 0, {{"e", {2}}, {"legge", {1, 3, 5}}}},
      {"a stop word of 20 letters is dropped", "abcdefghijklmnopqrst gatto", 1, 0, 1, {{"gatto", {2}}}},
      {"numbers option 2 drops every word", "il gatto", 1, 2, 0, {}},
  };
  test::writeFile(folder_ + "stopword.ths", "abcdefghijklmnopqrst");
  for (bool coded : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (coded ? ", coded" : ""));
      definition_.setOptionByte(definition::kKeyRuleFirst, c.shortWords);
      definition_.setOptionByte(definition::kKeyRuleSecond, c.digits);
      definition_.setOptionByte(definition::kStopWords, c.stopWords);
      records({{c.value, ""}}, coded);
      index("find1.ind", 20, {{"a", -1}, {"b", -1}, {"e", -1}, {"il", -1}, {"gatto", -1}, {"nero", -1}, {"legge", -1},
                              {twentyFive.substr(0, 20), -1}, {"abcdefghijklmnopqrst", -1}});
      test::writeFile(folder_ + "fadj1.ind", "");
      EXPECT_EQ(update(1, -1, 1, "find1.ind"), 1);
      EXPECT_EQ(chains("find1.ind", "fadj1.ind", 20, 1), c.expected);
      if (c.expected.empty()) {
        EXPECT_EQ(test::readFile(folder_ + "fadj1.ind"), "");
      }
    }
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(KeyUpdate, OnlyTheBlockThatHoldsTheRecordIsWrittenAnew) {
  records({{"lavoro", ""}, {"alfa lavoro", ""}, {"lavoro", ""}, {"beta lavoro", ""}});
  // The chain of "lavoro": records 1, 2 (stale position 7), 3.
  const std::string chain = block(1, {1}, 20) + block(2, {7}, 40) + block(3, {1}, -1);
  test::writeFile(folder_ + "fadj1.ind", chain);
  index("find1.ind", 20, {{"lavoro", 0}, {"alfa", -1}});

  ASSERT_EQ(update(1, -1, 2, "find1.ind"), 1);
  const std::string after = test::readFile(folder_ + "fadj1.ind");
  // "alfa" had no chain: its key record now heads a one-entry block. Record
  // 2's block of "lavoro" is appended anew and linked from block 1; the old
  // one stays, unlinked; the rest of the chain is as it was.
  EXPECT_EQ(after, block(1, {1}, 80) + chain.substr(20) + block(2, {1}, -1) + block(2, {2}, 40));
  EXPECT_EQ(chains("find1.ind", "fadj1.ind", 20, 2), (Positions{{"alfa", {1}}, {"lavoro", {2}}}));

  // A second run finds everything in place and writes nothing.
  const std::string keys = test::readFile(folder_ + "find1.ind");
  ASSERT_EQ(update(1, -1, 2, "find1.ind"), 1);
  EXPECT_EQ(test::readFile(folder_ + "fadj1.ind"), after);
  EXPECT_EQ(test::readFile(folder_ + "find1.ind"), keys);

  // A record missing from the chain gets a block of 16 + 4 x count bytes at its end.
  ASSERT_EQ(update(1, -1, 4, "find1.ind"), 1);
  const std::string grown = test::readFile(folder_ + "fadj1.ind");
  EXPECT_EQ(grown.substr(after.size()), block(4, {2}, -1));
  EXPECT_EQ(grown.substr(0, after.size()), after.substr(0, 56) + longs({100}) + after.substr(60));
  EXPECT_EQ(chains("find1.ind", "fadj1.ind", 20, 4), (Positions{{"lavoro", {2}}}));
}

TEST_F(KeyUpdate, DamagedChainsAndRecordsFailWithoutHanging) {
  records({{"lavoro", ""}, {"lavoro", ""}});
  index("find1.ind", 20, {{"lavoro", 0}});
  // Record 2 is updated: where the chain holds it, the damage lies in or
  // behind its block, which is checked whole before anything is copied.
  const std::vector<std::pair<const char*, std::string>> chains = {
      {"a block that links to itself", block(1, {1}, 0)},
      {"a length past the file", longs({4000, 1, 1, 1, -1})},
      {"an entry count past its block", longs({12, 1, 9, 1, -1})},
      {"a link past the file", block(1, {1}, 900)},
      {"the record's block links past the file", block(2, {1}, 900)},
      {"an entry behind the record's overruns the block", longs({24, 2, 1, 1, 3, 9, 1, -1})},
      {"a length that is no whole number of longs", longs({14, 2, 1, 1, 0, -1})},
      {"records out of order in a block", longs({24, 3, 1, 1, 2, 1, 1, -1})},
      {"a record numbered 0", longs({24, 0, 1, 1, 2, 1, 1, -1})},
      {"positions out of order", longs({16, 2, 2, 5, 1, -1})},
      {"a loop of two blocks", block(1, {1}, 20) + block(3, {1}, 0)},
  };
  for (const auto& [name, chain] : chains) {
    SCOPED_TRACE(name);
    reports_.clear();
    test::writeFile(folder_ + "fadj1.ind", chain);
    EXPECT_EQ(update(1, -1, 2, "find1.ind"), -1);
    EXPECT_EQ(test::readFile(folder_ + "fadj1.ind"), chain);
    EXPECT_EQ(reports_, std::vector<std::string>{"F003"});
  }
  reports_.clear();
  // A deleted record, a record beyond the store, a field the definition lacks.
  test::writeFile(folder_ + "fadj1.ind", "");
  std::string pnt = test::readFile(folder_ + "fpnt.pnt");
  packLong(-1, pnt.data() + 30);
  test::writeFile(folder_ + "fpnt.pnt", pnt);
  EXPECT_EQ(update(1, -1, 2, "find1.ind"), -1);
  EXPECT_EQ(update(1, -1, 3, "find1.ind"), -1);
  EXPECT_EQ(update(9, -1, 1, "find1.ind"), -1);
  // No adjacency file: "F002" with its path.
  std::remove((folder_ + "fadj1.ind").c_str());
  EXPECT_EQ(update(1, -1, 1, "find1.ind"), -1);
  EXPECT_EQ(reports_, std::vector<std::string>{"F002"});
}

TEST_F(KeyUpdate, ASubFieldTakesItsItemOfEachRow) {
  // Rows of a structure value: the second row lacks the second item, the
  // third is empty; items are never taken from the next row.
  records({{"", "x|y\r\nz\r\n\r\nq|w"}});
  index("st005002.ftx", 12, {{"y", -1}, {"w", -1}, {"z", -1}, {"q", -1}});
  test::writeFile(folder_ + "ad005002.ind", "");
  ASSERT_EQ(update(5, 1, 1, "st005002.ftx"), 1);
  EXPECT_EQ(chains("st005002.ftx", "ad005002.ind", 12, 1), (Positions{{"y", {1}}, {"w", {201}}}));
}

}  // namespace
}  // namespace tolmeris
