#include "structure_filter.h"

#include <gtest/gtest.h>

#include "field_entry.h"
#include "memory_file_system.h"
#include "tolmeris/record_store.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/text_codec.h"

namespace tolmeris::ascora {
namespace {

definition::FieldEntry field(const char* code, uint16_t type, std::vector<definition::FieldEntry> subs = {}) {
  return test::fieldEntry(code, type, std::move(subs));
}

// A title, a structure field of people (name, role, a sub-field that the
// structure dialog writes no condition for, a date, a decimal, a list), and
// a second structure field.
std::vector<definition::FieldEntry> fields() {
  return {
      field("TIT", 1),
      field("PER", 21,
            {field("NOM", 1), field("RUO", 1), field("NOT", 5), field("DAT", 10), field("QUO", 22), field("LIS", 8)}),
      field("LUO", 21, {field("CIT", 1), field("PRO", 1)})};
}

std::vector<std::string> record(std::string people, std::string places = "Roma|RM") {
  return {"titolo", std::move(people), std::move(places)};
}

TEST(StructureFilter, LinesTable) {
  const auto f = fields();
  struct Row {
    const char* query;
    std::vector<std::string> values;
    bool kept;
  };
  const std::string rossiAutore = "Rossi|autore|x|15051999|12,5|a#b";
  const std::string bianchiEditore = "Bianchi|editore|y|01011990|1,0|c";
  const std::string both = rossiAutore + "\r\n" + bianchiEditore;
  const Row rows[] = {
      // the same line must hold every condition
      {"NOM='Rossi'; RUO='editore'#", record(both), false},
      {"NOM='Rossi'; RUO='editore'#", record("Rossi|editore|||"), true},
      {"NOM='Rossi'; RUO='autore'#", record(both), true},
      {"NOM='Bianchi'; RUO='editore'#", record(both), true},
      // free sub-fields as the structure dialog writes them
      {"NOM='Rossi'; RUO='~'; DAT='~'; QUO='~'; LIS='~'#", record(both), true},
      // one open character; kind 1 compares words
      {"NOM='R?ssi'; RUO='autore'#", record("Rossi|autore"), true},
      {"NOM='R?ssi'; RUO='autore'#", record("Russi|autore"), true},
      {"NOM='R?ssi'; RUO='autore'#", record("Rossini|autore"), false},
      {"NOM='R?ssi'; RUO='autore'#", record("Mario Rossi|autore"), false},
      {"NOM=!'R?ssi'; RUO='autore'#", record("Mario Rossi|autore"), true},
      {"NOM=!'R?ssi'; RUO='autore'#", record("Mario Rossini|autore"), false},
      {"NOM='Ros$'; RUO='autore'#", record("Rossini|autore"), true},
      // an empty structure field holds no line
      {"NOM='Rossi'; RUO='autore'#", record(""), false},
      // (a) a term on another field before the structure term: still checked
      {"TIT='titolo'; NOM='Rossi'; RUO='editore'#", record(both), false},
      {"TIT='titolo'; NOM='Rossi'; RUO='autore'#", record(both), true},
      // two groups on two structure fields, each on its own lines
      {"NOM='Rossi'; RUO='autore'; CIT='Roma'; PRO='MI'#", record(both), false},
      {"NOM='Rossi'; RUO='autore'; CIT='Roma'; PRO='RM'#", record(both), true},
      // (b) no condition for the sub-field of a kind without one: later ones keep their sub-field
      {"NOM='Rossi'; RUO='autore'; DAT='19990515'#", record(both), true},
      {"NOM='Rossi'; RUO='autore'; DAT='19900101'#", record(both), false},
      // (c) an open day or month of a date
      {"NOM='Rossi'; DAT='199905$'#", record(both), true},
      {"NOM='Rossi'; DAT='1999$'#", record(both), true},
      {"NOM='Rossi'; DAT='1990$'#", record(both), false},
      {"NOM='Bianchi'; DAT='199001$'#", record(both), true},
      // decimals in their stored form, list items one by one
      {"NOM='Rossi'; QUO='12|5'#", record(both), true},
      {"NOM='Rossi'; LIS='b'#", record(both), true},
      {"NOM='Rossi'; LIS='c'#", record(both), false},
      // a negated condition: the line's value must not hold it
      {"NOM='Rossi'; RUO=-'editore'#", record(both), true},
      {"NOM='Bianchi'; RUO=-'editore'#", record(both), false},
      // words of a proximity group all in the same line's value
      {"ADJ1(NOM='Mario'; NOM='Rossi'); RUO='autore'#", record("Mario Rossi|autore\r\nMario Bianchi|editore"), true},
      {"ADJ1(NOM='Mario'; NOM='Rossi'); RUO='editore'#", record("Mario Rossi|autore\r\nMario Bianchi|editore"), false},
      // quotes in a value
      {"NOM='D''Angelo'; RUO='autore'#", record("D'Angelo|autore"), true},
  };
  for (const Row& row : rows) {
    const auto groups = structureGroups(row.query, f);
    EXPECT_FALSE(groups.empty()) << row.query;
    EXPECT_EQ(recordSatisfies(row.values, groups, f), row.kept) << row.query << " / " << row.values[1];
  }
}

TEST(StructureFilter, GroupsByField) {
  const auto f = fields();
  using K = StructureCondition::Kind;
  EXPECT_EQ(structureGroups("TIT='a'; NOM='x'; RUO=!'y'; TIT='b'; CIT='c'#", f),
            (std::vector<StructureGroup>{{1, {{0, K::whole, false, "x"}, {1, K::word, false, "y"}}},
                                         {2, {{0, K::whole, false, "c"}}}}));
  EXPECT_EQ(structureGroups("DAT='19990515'; QUO='1|5'#", f),
            (std::vector<StructureGroup>{{1, {{3, K::whole, false, "15051999"}, {4, K::whole, false, "1,5"}}}}));
  EXPECT_TRUE(structureGroups("TIT='a'; AU='b'#", f).empty());
  // what follows the end of the text is not read
  EXPECT_TRUE(structureGroups("TIT='a'#NOM='x'", f).empty());
}

// The texts of records in a memory database: fpnt.pnt and ftext.ind.
struct Store {
  test::MemoryFileSystem fs;
  std::string pnt, text;
  bool coded = false;

  void add(const std::vector<std::string>& values) {
    std::string t = records::composeRecordText(values);
    if (coded) t = TextCodec::builtin().encode(t);
    records::RecordPnt e;
    e.textOffset = static_cast<int32_t>(text.size());
    e.textLength = static_cast<int32_t>(t.size());
    text += t;
    std::string entry(records::kPntEntrySize, '\0');
    records::packPnt(e, reinterpret_cast<uint8_t*>(entry.data()));
    pnt += entry;
  }
  FilterRun filter(std::vector<uint8_t>& result, int32_t next, std::string_view query) {
    fs.put("fpnt.pnt", pnt);
    fs.put("ftext.ind", text);
    auto p = fs.open("fpnt.pnt", OpenMode::read);
    auto t = fs.open("ftext.ind", OpenMode::read);
    const auto f = fields();
    return filterStructureLines(*p, *t, coded, result, next, structureGroups(query, f), f);
  }
};

TEST(StructureFilter, ClearsTheRecordsWithoutAMatchingLineAndNeverSetsOne) {
  for (bool coded : {false, true}) {
    Store s;
    s.coded = coded;
    s.add(record("Rossi|autore\r\nBianchi|editore"));  // 1: removed
    s.add(record("Rossi|editore"));                    // 2: kept
    s.add(record("Rossi|editore"));                    // 3: not in the result
    s.add(record(""));                                 // 4: removed
    s.add(record("Verdi|editore\r\nRossi|editore"));   // 5: kept
    // N = 6: one byte; a guard byte after it
    std::vector<uint8_t> result = {0x1B, 0xFF};  // records 1, 2, 4, 5
    const FilterRun run = s.filter(result, 6, "NOM='Rossi'; RUO='editore'#");
    EXPECT_EQ(result[0], 0x12) << coded;  // records 2 and 5
    EXPECT_EQ(result[1], 0xFF) << coded;
    EXPECT_EQ(run.checked, 4);
    EXPECT_EQ(run.cleared, 2);
    EXPECT_TRUE(run.damaged.empty());
  }
}

TEST(StructureFilter, DamagedRecordsAreClearedAndNamed) {
  Store s;
  s.add(record("Rossi|editore"));  // 1
  s.add(record("Rossi|editore"));  // 2: its entry points past ftext.ind
  s.add(record("Rossi|editore"));  // 3: its offset table runs backwards
  s.add(record("Rossi|editore"));  // 4
  records::RecordPnt bad;
  bad.textOffset = 1 << 20;
  bad.textLength = 40;
  records::packPnt(bad, reinterpret_cast<uint8_t*>(s.pnt.data()) + records::kPntEntrySize);
  const records::RecordPnt third = records::unpackPnt(
      {reinterpret_cast<const uint8_t*>(s.pnt.data()) + 2 * records::kPntEntrySize, records::kPntEntrySize});
  s.text[static_cast<size_t>(third.textOffset) + 4] = '\x7F';  // second field's offset: far past the text
  std::vector<uint8_t> result = {0x0F};
  const FilterRun run = s.filter(result, 5, "NOM='Rossi'; RUO='editore'#");
  EXPECT_EQ(result[0], 0x09);
  EXPECT_EQ(run.damaged, (std::vector<int32_t>{2, 3}));
  // records past the end of fpnt.pnt are damaged too
  std::vector<uint8_t> far = {0x00, 0x01};
  EXPECT_EQ(s.filter(far, 10, "NOM='Rossi'; RUO='editore'#").damaged, (std::vector<int32_t>{9}));
  EXPECT_EQ(far[1], 0x00);
}

// Many records whose texts and entries span several read windows, some
// texts longer than a window, a few records left out of the result: each
// record is judged on its own text.
TEST(StructureFilter, RecordsAcrossManyReadWindowsEachReadWhole) {
  Store s;
  constexpr int32_t kRecords = 6000;
  std::vector<uint8_t> result(results::bitmapSize(kRecords + 1), 0);
  std::vector<int32_t> expected;
  for (int32_t r = 1; r <= kRecords; ++r) {
    const bool editor = r % 3 == 0;
    std::string people = "Rossi|" + std::string(editor ? "editore" : "autore");
    // a long note before the line: every 500th record's text is 300 KB
    people = "Verdi|" + std::string(r % 500 == 0 ? 300000 : 90, 'n') + "\r\n" + people;
    s.add(record(people));
    if (r % 7 != 0) {
      result[static_cast<size_t>(r - 1) / 8] |= static_cast<uint8_t>(1u << ((r - 1) % 8));
      if (editor) expected.push_back(r);
    }
  }
  ASSERT_GT(s.text.size(), 3u * 1024 * 1024);
  const FilterRun run = s.filter(result, kRecords + 1, "NOM='Rossi'; RUO='editore'#");
  EXPECT_TRUE(run.damaged.empty());
  std::vector<int32_t> kept;
  for (int32_t r = 1; r <= kRecords; ++r)
    if ((result[static_cast<size_t>(r - 1) / 8] >> ((r - 1) % 8)) & 1u) kept.push_back(r);
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(run.checked - run.cleared, static_cast<int64_t>(expected.size()));
}

TEST(StructureFilter, NoStructureTermLeavesTheResult) {
  Store s;
  s.add(record(""));
  std::vector<uint8_t> result = {0x01};
  EXPECT_EQ(s.filter(result, 2, "TIT='titolo'#").checked, 0);
  EXPECT_EQ(result[0], 0x01);
}

}  // namespace
}  // namespace tolmeris::ascora
