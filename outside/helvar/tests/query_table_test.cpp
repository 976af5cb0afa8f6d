// One row per operator and value encoding on a small archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "helvar_fixture.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/thesaurus_file.h"

namespace tolmeris::query {
namespace {

using test::indexField;

std::vector<definition::FieldEntry> tableFields() {
  auto str = indexField(9, "Atti", "STR", kStructure, 0);
  str.structure = true;
  str.subFields = {indexField(1, "Tipo", "TIP", kAlphanumericSpan, 12), indexField(2, "Anno", "ANO", kInteger, 4)};
  return {indexField(1, "Titolo", "TIT", kFullText, 2000),
          indexField(2, "Numero", "NUM", kAlphanumeric, 10),
          indexField(3, "Data", "DAT", kDate, 8),
          indexField(4, "Importo", "IMP", kInteger, 8),
          indexField(5, "Valore", "DEC", kDecimal, 10),
          indexField(6, "Intervallo", "RNG", kNumericRange, 21),
          indexField(7, "Anno era", "ANN", 9, 5),
          indexField(8, "Materie", "MAT", kAlphanumericSpan, 40),
          str,
          indexField(10, "Voce", "VOC", kDictionary, 20),
          indexField(11, "Riferimenti", "RIF", kLawReference, 25),
          indexField(12, "Legami", "LNK", kNormativeLink, 54)};
}

// Law references: l. 12 marzo 1998 n. 25, art. 3 (2); l. reg. Lazio 15 giugno 1995 n. 7;
// D.M. Ministero delle finanze 10 gennaio 1999 n. 12; Circ. 5 ottobre 1999 n. 1234.
constexpr char kLaw[] = "1009803120025000000003002";
constexpr char kRegional[] = "2LA9506150007000000000000";
constexpr char kDecree[] = "3FI9901100012000000000000";
constexpr char kCircular[] = "8009910050000001234000000";
// Normative links whose active parts are Circ. 1 marzo 1998 n. 99 and Circ. 24 dicembre 1995 n. 55.
const std::string kLink1 = "8009905100000004321000000 8009803010000000099000000 1 ";
const std::string kLink2 = "8009905100000004321000000 8009512240000000055000000 0 ";

std::vector<std::vector<std::string>> tableRecords() {
  return {
      {"legge quadro sulle aree protette", "A100", "15051999", "1500", "12|500", "10|20", "1998A", "diritto civile",
       "decreto|1998", "diritto|civile", kLaw, kLink1},
      {"norme per la tutela delle aree marine", "A200", "01061999", "250", "7|250", "30|40", "0044D", "diritto penale",
       "legge|2001\r\ndecreto|2005", "diritto|penale", kRegional, kLink2},
      {"legge regionale quadro", "abc", "20122001", "1500000", "1500|000", "5|6", "1998D", "procedura civile",
       "legge|1998", "fisco", kDecree, ""},
      {"citt\xE0 e comuni", "abc\xE8", "15051998", "7", "0|001", "7|2147483647", "2000D", "diritto",
       "legge|2005\r\ndecreto|1998", "diritto", std::string(kLaw) + "|" + kCircular, ""},
      {"legge quadro abrogata", "A100", "15051999", "1500", "12|500", "10|20", "1998A", "diritto civile",
       "decreto|1998", "", kLaw, kLink1},
  };
}

struct Row {
  const char* query;
  std::vector<int32_t> expected;
  const char* error = "";
};

// Runs each row's query: its records, or its message code and no records.
void expectRows(QueryEngine& engine, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    const QueryResult r = engine.runText(row.query);
    EXPECT_EQ(r.ok, !*row.error) << row.query << " " << r.error.code << " " << r.error.insert;
    EXPECT_EQ(r.error.code, row.error) << row.query;
    EXPECT_EQ(r.records, row.expected) << row.query;
  }
}

const std::map<std::string, std::string> kDictionary = {
    {"diritto", "0001."}, {"diritto|civile", "0001.0001."}, {"diritto|penale", "0001.0002."}, {"fisco", "0002."}};

TEST(QueryTable, EveryOperatorAndEncoding) {
  test::Archive archive(tableFields(), tableRecords(), {}, {5}, kDictionary);
  archive.settings.translatePath = [](const definition::FieldEntry&, std::string_view path, std::string* key) {
    auto it = kDictionary.find(std::string(path));
    if (it == kDictionary.end()) return false;
    *key = it->second;
    return true;
  };
  ASSERT_EQ(archive.db.analysis.stored, 5) << (archive.db.host.messages.empty() ? "" : archive.db.host.messages[0]);
  const std::vector<Row> rows = {
      {"TIT='legge'#", {1, 3}},  // record 5 is deleted
      {"TIT='legge'", {1, 3}},   // no "#" at the end
      {"TIT='legge'#TIT='norme'", {1, 3}},
      {"TIT='legge quadro'", {1}},  // several words: a phrase
      {"TIT='leg$'", {1, 3}},
      {"TIT='leg$zzz'", {1, 3}},  // what follows the "$" is dropped
      {"TIT='l?gge'", {1, 3}},
      {"TIT='citt$'", {4}},  // a continuation above 127 sorts before the prefix
      {"TIT='citt\xE0'", {4}},
      {"TIT='la'", {}, "Q052"},  // a dropped short word alone: nothing to look for
      {"TIT='legge'; TIT='aree'", {1}},
      {"TIT='legge' TIT='aree'", {1}},
      {"TIT=-'legge'", {2, 4}},
      {"TIT='aree'; TIT=-'legge'", {2}},
      {"OR(TIT='marine'; TIT='comuni')", {2, 4}},
      {"SIN(TIT='marine'; TIT='protette')", {1, 2}},
      {"SIN+(TIT='marine')", {2}},
      {"HIER(TIT='comuni')", {4}},
      {"ADJ2(TIT='legge'; TIT='quadro')", {1, 3}},
      {"ADJ1(TIT='legge'; TIT='quadro')", {1}},
      {"ADJ1(TIT='quadro'; TIT='legge')", {}},
      {"NEAR1(TIT='quadro'; TIT='legge')", {1}},
      {"NEAR2(TIT='quadro'; TIT='legge')", {1, 3}},
      {"NUM='A100'", {1}},
      {"NUM=-'A100'", {2, 3, 4}},
      {"NUM=>'A100'", {2, 3, 4}},
      {"NUM=<'B300'", {1, 2}},
      // the markers in any order, each at most once
      {"NUM=-<'B300'", {3, 4}},
      {"NUM=<-'B300'", {3, 4}},
      {"TIT=!>'norme'", {1, 2, 3}},  // a word after "norme"
      {"TIT=>!'norme'", {1, 2, 3}},
      {"NUM=<<'B300'", {}, "Q086"},
      {"NUM=--'A100'", {}, "Q086"},
      {"TIT=!!!'legge'", {}, "Q086"},
      {"NUM='abc$'", {3, 4}},
      {"NUM='A?00'", {1, 2}},
      {"NUM='$'", {1, 2, 3, 4}},
      {"NUM='~'", {1, 2, 3, 4}},
      {"DAT='15/05/1999'", {1}},
      {"DAT='19990515'", {1}},
      {"DAT='?\?/05/1999'", {1}},
      {"DAT='?\?/?\?/1999'", {1, 2}},
      {"DAT='1999$'", {1, 2}},
      {"DAT=>'19990601'", {3}},
      {"DAT=<'01/06/1999'", {1, 4}},
      {"IMP='1.500'", {1}},
      {"IMP='1500'", {1}},
      {"IMP=>'1.500'", {3}},
      {"DEC='12,500'", {1}},
      {"DEC='12,5'", {1}},
      {"DEC='0,001'", {4}},
      {"RNG='10/20'", {1}},
      {"RNG='7/'", {4}},
      {"RNG='7/ '", {4}},
      {"ANN='1998 a.C.'", {1}},
      {"ANN='1998A'", {1}},
      {"ANN='1998 d.C.'", {3}},
      {"ANN='44D'", {2}},
      {"ANN=<'1998A'", {}, "S005"},
      {"MAT=!'civile'", {1, 3}},
      {"MAT='diritto civile'", {1}},
      {"MAT='diritto'", {4}},
      {"!OR(MAT='civile'; MAT='penale')", {1, 2, 3}},
      {"MAT=!!'quadro'", {1, 3}},
      {"MAT=!!2'comuni'", {4}},
      {"!ADJ1(MAT='diritto'; MAT='civile')", {1}},
      {"TIP='decreto'", {1, 2, 4}},
      {"TIP=!'legge'", {2, 3, 4}},
      {"ANO='1998'", {1, 3, 4}},
      {"TIP='legge'; ANO='1998'", {3, 4}},     // anywhere in the field
      {"{TIP='legge'; ANO='1998'}", {3}},      // in one row
      {"{TIP='legge'; ANO=-'1998'}", {2, 4}},  // a row of a law not of 1998
      {"{TIP=!'leg$'; ANO=>'2003'}", {4}},
      {"&1[TIP='decreto'; ANO='2005']", {2}},
      {"{TIP='decreto'; TIT='legge'}", {1}},  // not all sub-fields: a plain AND
      {"ADJ1[TIT='legge'; TIT='quadro']", {1}},
      {"VOC='diritto|civile'", {1}},
      {"VOC='0001.0002.'", {2}},      // the code itself
      {"VOC='diritto$'", {1, 2, 4}},  // a path and everything below it
      {"HIER(VOC='diritto')", {1, 2, 4}},  // the term and every narrower term
      {"HIER(VOC='diritto|civile')", {1}},
      {"SIN(VOC='diritto')", {4}},  // synonyms do not reach paths
      {"VOC='nessuno'", {}},
      {"RIF='1009803120025000000003002'", {1, 4}},  // the key as stored
      {"RIF=1009803120025000000003002", {1, 4}},    // unquoted, as the law-reference dialog writes it
      // the dialog's key of an act with the body and the article left open, and with NOT
      {"RIF=1??9803120025000000??????", {1, 4}},
      {"RIF=-1??9803120025000000??????", {2, 3}},
      {"RIF='100980312$'", {1, 4}},
      {"RIF='l. 12 marzo 1998 n. 25, art. 3 (2)'", {1, 4}},  // the citation a key list shows
      {"RIF='l. reg. Lazio 15 giugno 1995 n. 7'", {2}},
      {"RIF='D.M. Ministero delle finanze$'", {3}},
      {"RIF='Circ. 5 ottobre 1999 n. 1234 '", {4}},
      {"RIF=-'l. 12 marzo 1998 n. 25, art. 3 (2)'", {2, 3}},
      {"RIF='l. 12 marzo 1998 n. 26'", {}},
      {"LNK='Circ. 1 marzo 1998 n. 99'", {1}},  // a link shows its active part
      {"LNK='Circ. 24 dicembre 1995 n. 55'", {2}},
      {"LNK='Circ. 5 ottobre 1999 n. 4321'", {}},  // the passive part is not shown
      {"LNK='Circ. $'", {1, 2}},
      // The pattern of the normative-link dialog names the act the record holds.
      {"LNK='8009803?\?0000000099?????\?'", {1}},
      {"LNK='80095???????????????????\?'", {2}},
      {"LNK='800?????????????????????\?'", {1, 2}},
      {"LNK='800980301$'", {1}},
      {"LNK='8009905100000004321000000'", {}},  // the other act of the item
      {"LNK='8009803?\?0000000098?????\?'", {}},
      {"XYZ='a'", {}, "A092"},
      {"TIT='legge", {}, "Q086"},
      {"", {}, "Q086"},
      {"#", {}, "Q086"},
      {"TIT=''", {}, "Q086"},
      {"OR(TIT='legge'", {}, "Q086"},
      {"TIT='legge')", {}, "Q086"},
      {"OR()", {}, "Q086"},
      {"LONGCODE='x'", {}, "Q086"},
  };
  expectRows(*archive.engine(), rows);
}

// A term whose words the indexes all leave out (short words and digits here,
// stop words alike) is no condition: it gives way to the other members of an
// AND or an OR, negated or not, and never makes an OR or a phrase match every
// record. A query of such terms alone finds nothing and says why.
TEST(QueryTable, TermsOfLeftOutWordsAreNeutral) {
  test::Archive archive(tableFields(), tableRecords(), {}, {5});
  const std::vector<Row> rows = {
      {"TIT='la'; TIT='legge'", {1, 3}},
      {"TIT='legge'; TIT='la'", {1, 3}},
      {"OR(TIT='la'; TIT='marine')", {2}},
      {"OR(TIT='marine'; TIT='e')", {2}},
      {"OR(TIT='la'; TIT=-'legge')", {2, 4}},
      {"OR(TIT='la'; TIT='e'); TIT='comuni'", {4}},
      {"TIT=-'la'; TIT='aree'", {1, 2}},
      {"TIT='la tutela'", {2}},  // a phrase keeps its other words
      {"ADJ1(TIT='la'; TIT='tutela')", {2}},
      {"TIT='la$'", {}},          // a prefix is always looked for
      {"TIT='~'", {1, 2, 3, 4}},  // "~" stays every record
      {"OR(TIT='la'; NUM='~')", {1, 2, 3, 4}},
      {"TIT='la'", {}, "Q052"},
      {"TIT='la e'", {}, "Q052"},  // a phrase of left-out words
      {"TIT='1998'", {}, "Q052"},  // digits are left out here
      {"TIT=-'la'", {}, "Q052"},
      {"OR(TIT='la'; TIT='e')", {}, "Q052"},
      {"NEAR1(TIT='la'; TIT='e')", {}, "Q052"},
      {"TIT='la'; OR(TIT='e'; TIT=!'1998')", {}, "Q052"},
      {"{TIP=!'la'; ANO='1998'}", {1, 3, 4}},
  };
  expectRows(*archive.engine(), rows);
}

TEST(QueryTable, RecordsAtOrAfterTheNextNumberAreLeftOut) {
  test::Archive archive(tableFields(), tableRecords());
  archive.settings.nextRecord = 3;  // another user indexed records 3 and later since
  auto engine = archive.engine();
  EXPECT_EQ(engine->runText("TIT='legge'").records, (std::vector<int32_t>{1}));
  EXPECT_EQ(engine->runText("TIT=-'legge'").records, (std::vector<int32_t>{2}));
}

// A small result is checked against the live records in windows of entries:
// records at window edges, deleted records among them.
TEST(QueryTable, DeletedRecordsLeftOutOfSparseResults) {
  const std::vector<int32_t> found = {1, 2, 2048, 2049, 2050, 4097, 4400};
  std::vector<std::vector<std::string>> records(4500, {"testo", "altro"});
  for (int32_t r : found) records[static_cast<size_t>(r - 1)][1] = "cerca";
  test::Archive archive(
      {indexField(1, "Titolo", "TIT", kFullText, 200), indexField(2, "Numero", "NUM", kAlphanumeric, 10)}, records, {},
      {2, 2049, 4400});
  EXPECT_EQ(archive.engine()->runText("NUM='cerca'").records, (std::vector<int32_t>{1, 2048, 2050, 4097}));
}

// Words over thousands of records: their runs gathered straight into a
// bitmap (records at or after the next number and deleted ones left out), a
// word met twice in a phrase, a list of a rarer word.
TEST(QueryTable, CommonWordsOverManyRecords) {
  constexpr int32_t kRecords = 6000;
  auto title = [](int32_t r) -> std::string {
    if (r % 5 == 0) return r % 3 == 0 ? "raro altro" : "altro";
    if (r % 3 != 0) return "comune";
    return r % 2 == 0 ? "comune raro" : "raro vedi comune comune";
  };
  std::vector<std::vector<std::string>> records;
  for (int32_t r = 1; r <= kRecords; ++r) records.push_back({title(r), "n"});
  const std::vector<int32_t> deleted = {6, 7, 4097, 5981};
  test::Archive archive(
      {indexField(1, "Titolo", "TIT", kFullText, 200), indexField(2, "Numero", "NUM", kAlphanumeric, 10)}, records, {},
      deleted);
  archive.settings.nextRecord = kRecords - 10;
  auto engine = archive.engine();
  auto where = [&](const std::function<bool(int32_t)>& holds) {
    std::vector<int32_t> out;
    for (int32_t r = 1; r < archive.settings.nextRecord; ++r)
      if (holds(r) && std::find(deleted.begin(), deleted.end(), r) == deleted.end()) out.push_back(r);
    return out;
  };
  const auto common = where([](int32_t r) { return r % 5 != 0; });
  const auto rare = [](int32_t r) { return r % 5 != 0 && r % 3 == 0; };
  EXPECT_EQ(engine->runText("TIT='comune'").records, common);
  EXPECT_EQ(engine->runText("TIT='com$'").records, common);
  EXPECT_EQ(engine->runText("TIT=-'comune'").records, where([](int32_t r) { return r % 5 == 0; }));
  EXPECT_EQ(engine->runText("TIT='comune'; TIT='raro'").records, where(rare));
  EXPECT_EQ(engine->runText("TIT='comune raro'").records, where([&](int32_t r) { return rare(r) && r % 2 == 0; }));
  EXPECT_EQ(engine->runText("TIT='comune comune'").records, where([&](int32_t r) { return rare(r) && r % 2 == 1; }));
  EXPECT_EQ(engine->runText("TIT='raro vedi comune comune'").records,
            where([&](int32_t r) { return rare(r) && r % 2 == 1; }));
}

// Where the blocks of an adjacency file begin: they lie one after the other,
// each its length, its entries and its link.
std::vector<size_t> blockStarts(const std::string& file) {
  std::vector<size_t> blocks;
  for (size_t at = 0; at + 8 <= file.size(); at += 8 + static_cast<size_t>(unpackLong(file.data() + at)))
    blocks.push_back(at);
  return blocks;
}

// A chain of positions that its file cannot hold stops a phrase that meets
// it with F003 naming the file, at its first entry, its last, its length or
// its link.
TEST(QueryTable, DamagedPositionChainsStopThePhrase) {
  std::vector<std::vector<std::string>> records;
  for (int32_t r = 1; r <= 3000; ++r) records.push_back({r % 2 ? "alfa beta" : "beta alfa", "n"});
  test::Archive archive(
      {indexField(1, "Titolo", "TIT", kFullText, 200), indexField(2, "Numero", "NUM", kAlphanumeric, 10)}, records);
  const std::string name = archive.db.path(keyindex::adjacencyFileName(1, 0));
  const std::string good = archive.db.fs.get(name);
  const std::vector<size_t> blocks = blockStarts(good);
  ASSERT_FALSE(blocks.empty());
  const std::string phrase = "TIT='alfa beta'";
  ASSERT_EQ(archive.engine()->runText(phrase).records.size(), size_t{1500});
  auto link = [](std::string& f, size_t at) { return f.data() + at + 4 + static_cast<size_t>(unpackLong(f.data() + at)); };
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"cut short", [](std::string& f) { f.resize(f.size() / 2); }},
      {"a block longer than the file",
       [&](std::string& f) {
         for (size_t at : blocks) packLong(1 << 28, f.data() + at);
       }},
      {"a first entry that overruns its block",
       [&](std::string& f) {
         for (size_t at : blocks) packLong(1 << 28, f.data() + at + 8);
       }},
      {"a last entry that overruns its block",
       [&](std::string& f) {
         // Record 3000's entry is the last of each word's block: 12 bytes.
         for (size_t at : blocks) packLong(2, link(f, at) - 8);
       }},
      {"a link back to its own block",
       [&](std::string& f) {
         for (size_t at : blocks) packLong(static_cast<int32_t>(at), link(f, at));
       }},
      {"a link past the end",
       [&](std::string& f) {
         for (size_t at : blocks) packLong(static_cast<int32_t>(f.size()), link(f, at));
       }},
      // Every entry is 12 bytes (one position): entry k of a block at
      // at + 4 + 12k holds record k + 1.
      {"records out of order in a block",
       [&](std::string& f) {
         for (size_t at : blocks) {
           packLong(1002, f.data() + at + 4 + 12 * 1000);
           packLong(1001, f.data() + at + 4 + 12 * 1001);
         }
       }},
      {"a record numbered 0",
       [&](std::string& f) {
         for (size_t at : blocks) packLong(0, f.data() + at + 4 + 12 * 500);
       }},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    archive.db.fs.put(name, bytes);
    const QueryResult r = archive.engine()->runText(phrase);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_TRUE(r.records.empty()) << c.what;
    EXPECT_EQ(r.error.code, "F003") << c.what;
    EXPECT_EQ(r.error.insert, name) << c.what;
  }
}

// A damaged entry among those that a phrase's walk passes over (records that
// are no candidate) stops the phrase as one that it reads does.
TEST(QueryTable, DamagedEntriesPassedOverStopThePhrase) {
  std::vector<std::vector<std::string>> records;
  for (int32_t r = 1; r <= 3000; ++r) records.push_back({r % 100 == 0 ? "alfa beta" : "alfa", "n"});
  test::Archive archive(
      {indexField(1, "Titolo", "TIT", kFullText, 200), indexField(2, "Numero", "NUM", kAlphanumeric, 10)}, records);
  const std::string name = archive.db.path(keyindex::adjacencyFileName(1, 0));
  const std::string good = archive.db.fs.get(name);
  const std::string phrase = "TIT='alfa beta'";
  ASSERT_EQ(archive.engine()->runText(phrase).records.size(), size_t{30});
  // The block of alfa: an entry of 12 bytes (record, count 1, position) for
  // each record, in order.
  size_t alfa = good.size();
  for (size_t at : blockStarts(good))
    if (unpackLong(good.data() + at) == 12 * 3000) alfa = at;
  ASSERT_LT(alfa, good.size());
  // Records 150 (in the block's first piece read) and 1550 (in a later one);
  // the last count overruns the block by 4 bytes, its link.
  for (const int32_t record : {150, 1550}) {
    const size_t entry = alfa + 4 + 12 * static_cast<size_t>(record - 1);
    ASSERT_EQ(unpackLong(good.data() + entry), record);
    const int32_t overrun = (12 * 3000 - 12 * (record - 1) - 8) / 4 + 1;
    for (const int32_t count : {-1, -(1 << 30), 1 << 28, overrun}) {
      std::string bytes = good;
      packLong(count, bytes.data() + entry + 4);
      archive.db.fs.put(name, bytes);
      const QueryResult r = archive.engine()->runText(phrase);
      EXPECT_FALSE(r.ok) << record << " " << count;
      EXPECT_EQ(r.error.code, "F003") << record << " " << count;
      EXPECT_EQ(r.error.insert, name) << record << " " << count;
    }
  }
}

// Records out of order among the entries passed over stop the phrase too:
// the walk's marks and its stop past the last candidate rely on the order.
TEST(QueryTable, RecordsOutOfOrderPassedOverStopThePhrase) {
  std::vector<std::vector<std::string>> records;
  for (int32_t r = 1; r <= 3000; ++r) records.push_back({r % 100 == 0 ? "alfa beta" : "alfa", "n"});
  test::Archive archive(
      {indexField(1, "Titolo", "TIT", kFullText, 200), indexField(2, "Numero", "NUM", kAlphanumeric, 10)}, records);
  const std::string name = archive.db.path(keyindex::adjacencyFileName(1, 0));
  const std::string good = archive.db.fs.get(name);
  const std::string phrase = "TIT='alfa beta'";
  size_t alfa = good.size();
  for (size_t at : blockStarts(good))
    if (unpackLong(good.data() + at) == 12 * 3000) alfa = at;
  ASSERT_LT(alfa, good.size());
  // Records 150 and 151 (in the block's first piece read), 1550 and 1551 (in
  // a later one) change places.
  for (const int32_t record : {150, 1550}) {
    const size_t entry = alfa + 4 + 12 * static_cast<size_t>(record - 1);
    ASSERT_EQ(unpackLong(good.data() + entry + 12), record + 1);
    std::string bytes = good;
    packLong(record + 1, bytes.data() + entry);
    packLong(record, bytes.data() + entry + 12);
    archive.db.fs.put(name, bytes);
    const QueryResult r = archive.engine()->runText(phrase);
    EXPECT_FALSE(r.ok) << record;
    EXPECT_EQ(r.error.code, "F003") << record;
    EXPECT_EQ(r.error.insert, name) << record;
  }
}

// Positions out of order in an entry that a phrase reads stop it.
TEST(QueryTable, PositionsOutOfOrderStopThePhrase) {
  std::vector<std::vector<std::string>> records;
  for (int32_t r = 1; r <= 50; ++r) records.push_back({"alfa beta alfa beta", "n"});
  test::Archive archive(
      {indexField(1, "Titolo", "TIT", kFullText, 200), indexField(2, "Numero", "NUM", kAlphanumeric, 10)}, records);
  const std::string name = archive.db.path(keyindex::adjacencyFileName(1, 0));
  const std::string good = archive.db.fs.get(name);
  const std::string phrase = "TIT='alfa beta'";
  ASSERT_EQ(archive.engine()->runText(phrase).records.size(), size_t{50});
  const std::vector<size_t> blocks = blockStarts(good);
  ASSERT_EQ(blocks.size(), size_t{2});
  for (size_t at : blocks) {
    // Record 20's entry: its record, count 2 and two positions.
    const size_t entry = at + 4 + 16 * 19;
    ASSERT_EQ(unpackLong(good.data() + entry), 20);
    std::string bytes = good;
    const int32_t first = unpackLong(bytes.data() + entry + 8);
    packLong(unpackLong(bytes.data() + entry + 12), bytes.data() + entry + 8);
    packLong(first, bytes.data() + entry + 12);
    archive.db.fs.put(name, bytes);
    const QueryResult r = archive.engine()->runText(phrase);
    EXPECT_FALSE(r.ok) << at;
    EXPECT_EQ(r.error.code, "F003") << at;
    EXPECT_EQ(r.error.insert, name) << at;
  }
}

TEST(QueryTable, CaseFoldedSearchAndMissingIndexes) {
  test::Archive archive(tableFields(), tableRecords());
  archive.settings.caseInsensitive = true;
  auto engine = archive.engine();
  EXPECT_EQ(engine->runText("TIT='LEGGE'").records, (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(engine->runText("NUM='a100'").records, (std::vector<int32_t>{1, 5}));
  engine.reset();
  archive.db.fs.remove(archive.db.path("find1.ind"));
  archive.db.fs.remove(archive.db.path("fstrbin2.pnt"));
  auto again = archive.engine();
  const QueryResult r = again->runText("TIT='legge'");
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.records.empty());
  EXPECT_EQ(again->runText("TIT=-'legge'").records, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

std::string synonymGroup(std::string_view words, int32_t status = 0) {
  std::string g(thesaurus::kGroupHeadBytes, '\0');
  packLong(static_cast<int32_t>(words.size()), g.data());
  packLong(status, g.data() + 4);
  return g + std::string(words);
}

// SIN(, SIN+( and HIER( expand each field term from the synonym dictionary
// and the thesaurus that the database has attached.
TEST(QueryTable, ThesaurusGroupsExpandFromTheAttachedThesauri) {
  test::Archive archive(tableFields(), tableRecords(), {}, {5});
  auto& fs = archive.db.fs;
  archive.settings.systemFolder = "sys";
  fs.put("sys/tabdict.ths", thesaurus::listRecord("Sinonimi", thesaurus::kKindSynonyms, "sino_001.ths") +
                                thesaurus::listRecord("Voci", thesaurus::kKindThesaurus, "dict_002.ths"));
  // A changed group stays in the file as deleted.
  fs.put("sys/sino_001.ths", synonymGroup("marine|legge", thesaurus::kDeletedGroup) +
                                 synonymGroup("marine|comuni|regionale") + synonymGroup("civile|penale"));
  // norme > (tutela > protette), regionale; comuni
  const std::vector<thesaurus::Term> terms = {
      {"norme", -1, 1, 1}, {"tutela", 0, 2, 1}, {"protette", 1, 3, 1}, {"regionale", 0, 2, 2}, {"comuni", -1, 1, 2}};
  fs.put("sys/dict_002.ths", thesaurus::writeThesaurus(terms, "T" + std::string(255, ' ')));
  std::string attached(2 * thesaurus::kAttachedNameBytes, ' ');
  attached.replace(0, 8, "Sinonimi");
  attached.replace(thesaurus::kAttachedNameBytes, 4, "Voci");
  fs.put(archive.db.path(thesaurus::kAttachedFile), attached);

  const std::vector<Row> rows = {
      {"SIN(TIT='marine')", {2, 3, 4}},  // not "legge": its group was deleted
      {"SIN(TIT='tutela')", {2}},        // in no group
      {"SIN+(TIT='tutela')", {1, 2}},
      {"HIER(TIT='norme')", {1, 2, 3}},  // the whole subtree
      {"HIER(TIT='tutela')", {1, 2}},
      {"HIER(TIT='comuni')", {4}},        // a leaf
      {"HIER(TIT='marine')", {2}},        // not in the thesaurus
      {"!SIN(MAT='civile')", {1, 2, 3}},  // the span applies to the synonyms too
      {"SIN(TIT='mar$')", {2}},           // prefixes are not expanded
      {"SIN(TIT='marine'); TIT='aree'", {2}},
      {"OR(TIT='marine')", {2}},
  };
  auto engine = archive.engine();
  for (const Row& row : rows) {
    const QueryResult r = engine->runText(row.query);
    EXPECT_TRUE(r.ok) << row.query << " " << r.error.code;
    EXPECT_EQ(r.records, row.expected) << row.query;
  }
  // Without an attached thesaurus a group is the union of its terms as written.
  engine.reset();
  fs.remove(archive.db.path(thesaurus::kAttachedFile));
  EXPECT_EQ(archive.engine()->runText("SIN+(TIT='marine'; TIT='norme')").records, (std::vector<int32_t>{2}));
}

// A thesaurus that the database attaches but that cannot be found or read
// stops the query with the code of the failure: searching the terms as
// written would return fewer records as if they were all.
TEST(QueryTable, AnAttachedThesaurusThatCannotBeReadStopsTheQuery) {
  test::Archive archive(tableFields(), tableRecords());
  auto& fs = archive.db.fs;
  archive.settings.systemFolder = "sys";
  const std::string attachedFile = archive.db.path(thesaurus::kAttachedFile);
  const std::string attached = std::string(2 * thesaurus::kAttachedNameBytes, ' ').replace(0, 8, "Sinonimi");
  const std::string list = thesaurus::listRecord("Sinonimi", thesaurus::kKindSynonyms, "sino_001.ths");
  const std::string group = synonymGroup("marine|comuni");
  const std::string otherList = thesaurus::listRecord("Altri", thesaurus::kKindSynonyms, "sino_001.ths");
  struct Case {
    const char* what;
    std::string list, dictionary, attached;
    ParseError expected;
  } cases[] = {
      {"a name not listed", otherList, group, attached, {"E047", "Sinonimi"}},
      {"no list", "", group, attached, {"F002", "sys/tabdict.ths"}},
      {"no dictionary", list, "", attached, {"F002", "sys/sino_001.ths"}},
      {"a locths.ths too long to be one", list, group, std::string(8192, ' '), {"F003", attachedFile}},
  };
  for (const Case& c : cases) {
    fs.remove("sys/tabdict.ths");
    fs.remove("sys/sino_001.ths");
    if (!c.list.empty()) fs.put("sys/tabdict.ths", c.list);
    if (!c.dictionary.empty()) fs.put("sys/sino_001.ths", c.dictionary);
    fs.put(attachedFile, c.attached);
    auto engine = archive.engine();
    const QueryResult r = engine->runText("SIN(TIT='marine')");
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error.code, c.expected.code) << c.what;
    EXPECT_EQ(r.error.insert, c.expected.insert) << c.what;
    // Mended, the next query of the same engine reads the thesaurus again.
    fs.put("sys/tabdict.ths", list);
    fs.put("sys/sino_001.ths", group);
    fs.put(attachedFile, attached);
    EXPECT_EQ(engine->runText("SIN(TIT='marine')").records, (std::vector<int32_t>{2, 4})) << c.what;
  }
}

TEST(QueryTable, EncodingsOfDisplayForms) {
  struct Case {
    uint16_t type;
    size_t length;
    const char* value;
    const char* key;
  } cases[] = {
      {kDate, 8, "5/3/1999", "19990305"},
      {kDate, 8, "?\?/03/1999", "199903$"},
      {kDate, 8, "?\?/?\?/99", "0099$"},
      {kDate, 8, "19990305", "19990305"},
      {kInteger, 6, "1.234", "001234"},
      {kCurrency, 8, "12", "00000012"},
      {kDecimal, 10, "12,5", "000012|500"},
      {kDecimal, 10, "1.500,25", "001500|250"},
      {kNumericRange, 21, "a/b", "a/b"},
      {kNumericRange, 21, "0/9", "0000000000|0000000009"},
      {9, 5, "300 a.C.", "A0300"},
      {11, 10, "1998A2000D", "A1998D2000"},
      {11, 10, "1998 a.C. 2000 d.C.", "A1998D2000"},
      {kAlphanumeric, 10, "1/2", "1/2"},
  };
  for (const Case& c : cases) EXPECT_EQ(encodeValue(c.type, c.length, c.value), c.key) << c.value;
}

}  // namespace
}  // namespace tolmeris::query
