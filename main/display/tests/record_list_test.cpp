/*
 * Exercises the record list from stored field value to selected result. The first tests call the
 * column functions on literal tables: a stored value is formatted for display, and the comparison
 * then works on that displayed text, not on the stored one. The fixture tests write a small record
 * store to an in-memory file system and let riempiTabella fill a TabellaRecord from its two open
 * files, for the records set in a bitmap. Sorting yields row indexes, which must go through the
 * table to become record numbers. The table's text pool has a fixed size, so a fill can end early
 * with the rows it already holds.
 */
#include "record_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database_builder.h"
#include "memory_file_system.h"
#include "tolmeris/record_store.h"
#include "tolmeris/result_bitmap.h"

namespace tolmeris::display {
namespace {

TEST(RecordList, ColumnTextsByFieldType) {
  struct Case {
    const char* value;
    int type;
    const char* shown;
  };
  // Type 15 drops leading zeros and groups by three, so "0001234567" becomes "1.234.567", while an
  // all-zero value shows as empty. Type 14 turns a stored bar into "-" because the bar joins the
  // lines; type 7 keeps it. In type 18 an empty second part reads as 0.
  const Case cases[] = {
      {"31121998", 10, "31/12/1998"},
      {"01011999", 30, "01/01/1999"},
      {"prima\r\nseconda\r\nterza", 8, "prima|seconda|terza"},
      {"a|b\r\nc", 14, "a-b|c"},
      {"a|b\r\nc", 7, "a|b|c"},
      {"0001234567", 15, "1.234.567"},
      {"0000000999", 15, "999"},
      {"0000000000", 15, ""},
      {"0000000005|0000000100", 18, "5/100"},
      {"0000000005|", 18, "5/0"},
      {"0000012|50", 22, "12,50"},
      {"testo libero", 1, "testo libero"},
      {"", 10, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formattaColonna(c.value, c.type), c.shown) << c.value << " type " << c.type;
  }
  // Law references: each 25-character key its citation, joined by "|".
  const std::string one = formattaColonna("5009503120045000000003002", 13);
  // An empty text would pass the search for a bar below without proving anything, so the test
  // stops here.
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(one.find('|'), std::string::npos);
  // The expected text is built from the single result, which keeps the test independent of the
  // citation's wording.
  EXPECT_EQ(formattaColonna("5009503120045000000003002\r\n5009503120045000000003002", 13), one + "|" + one);
}

// Types 1 and 3 give 256 and types 7 and 13 give 1280 whatever the second argument; types 10 and
// 22 hand that argument back.
TEST(RecordList, ValueLimitsByFieldType) {
  EXPECT_EQ(limiteValoreColonna(1, 0), 256);
  EXPECT_EQ(limiteValoreColonna(3, 80), 256);
  EXPECT_EQ(limiteValoreColonna(10, 8), 8);
  EXPECT_EQ(limiteValoreColonna(22, 14), 14);
  EXPECT_EQ(limiteValoreColonna(7, 40), 1280);
  EXPECT_EQ(limiteValoreColonna(13, 300), 1280);
}

TEST(RecordList, ComparisonsFollowTheColumnsType) {
  struct Case {
    const char* a;
    const char* b;
    int type;
    int sign;
  };
  // Plain text order would fail several of these: "999" sorts after "1.000" by its first
  // character. In type 18 the first number decides and the second breaks ties, as a number: 100 is
  // above 20. Type 22 compares decimal fractions, so "1,5" is above "1,25" although 5 is below 25.
  const Case cases[] = {
      {"31/12/1998", "01/01/1999", 10, -1},
      {"01/02/1999", "31/01/1999", 30, 1},
      {"15/03/2000", "15/03/2000", 10, 0},
      {"999", "1.000", 15, -1},
      {"12.345.678.901.234.567", "9.999", 15, 1},  // past 64 bits' worth of care
      {"5/100", "5/20", 18, 1},
      {"4/900", "5/1", 18, -1},
      {"-3", "2", 19, -1},
      {"10", "9", 19, 1},
      {"1,5", "1,25", 22, 1},
      {"abc", "ABD", 1, -1},
      {"Legge", "legge", 4, 0},
      {"\xC1\xE8", "\xE1\xC8", 1, 0},  // capitals and small letters of the code page alike
      {"0009", "0010", kRecordNumberColumn, -1},
      {"x", "y", 16, 0},  // a type that is never a column
  };
  for (const Case& c : cases) {
    const int got = confrontaRighe(c.a, c.b, c.type);
    // Only the sign of the result is relied on; a return of 7 folds to 1 - 0 = 1.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " / " << c.b << " type " << c.type;
  }
}

// The width is the digit count of the second argument: 42 against 100 gets three digits. A second
// argument of 0 still leaves one digit.
TEST(RecordList, RecordNumbersArePaddedToTheNextRecordsWidth) {
  EXPECT_EQ(numeroRecordRiempito(1, 1000), "0001");
  EXPECT_EQ(numeroRecordRiempito(7, 9), "7");
  EXPECT_EQ(numeroRecordRiempito(42, 100), "042");
  EXPECT_EQ(numeroRecordRiempito(1, 0), "1");
}

TEST(RecordList, PoolRefusesARowThatWouldPassItsEnd) {
  // Two columns: each row needs its three texts and their NULs.
  TabellaRecord table(2, 20);
  const std::vector<std::string> row{"01", "abc", "de"};  // 2 + 3 + 2 + 3 NULs = 10
  EXPECT_TRUE(table.aggiungiRiga(1, row));
  EXPECT_TRUE(table.aggiungiRiga(2, row));
  // Two rows of 10 fill the pool to its last byte, which is still accepted.
  EXPECT_EQ(table.poolUsed(), 20u);
  // Empty texts cost their NULs too: this row needs 2 + 3 = 5 bytes and none are left. The refusal
  // must leave the first two rows as they were.
  EXPECT_FALSE(table.aggiungiRiga(3, std::vector<std::string>{"03", "", ""}));
  EXPECT_EQ(table.righe(), 2u);
  EXPECT_EQ(table.testo(1, 1), "abc");
  EXPECT_EQ(table.testo(1, 2), "de");
  EXPECT_EQ(table.testo(5, 0), "");  // outside the table
}

class RecordListFill : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<test::FixtureRecord> records = {
        {{"legge quadro", "31121998", "0000001000"}},
        {{"decreto", "01011999", "0000000999"}},
        {{"cancellato", "02021999", "0000000001"}, true},
        {{"Atto regionale", "15061998", "0000012345"}},
    };
    const test::RecordStoreFiles files = test::recordStoreFiles(records, false);
    put(files.pnt, files.text);
  }
  void put(const std::string& pnt, const std::string& text) {
    fs_.put("fpnt.pnt", pnt);
    fs_.put("ftext.ind", text);
    pnt_ = fs_.open("fpnt.pnt", OpenMode::read);
    text_ = fs_.open("ftext.ind", OpenMode::read);
  }
  // Bits beyond the last record are set as well, so the fill has to stop at kNext by itself.
  std::vector<uint8_t> all() { return std::vector<uint8_t>(results::bitmapSize(kNext), 0xFF); }

  static constexpr int32_t kNext = 5;
  // Each entry holds the field's index, its type and its value limit. Table column 0 is the record
  // number, so field 0 appears in column 1.
  const std::vector<ColonnaTabella> columns_{{0, 4, 256}, {1, 10, 8}, {2, 15, 10}};
  test::MemoryFileSystem fs_;
  std::unique_ptr<File> pnt_, text_;
};

TEST_F(RecordListFill, RowsSortAndSelectionsBecomeResults) {
  TabellaRecord table(columns_.size());
  const auto bitmap = all();
  const RiempimentoTabella filled = riempiTabella(table, *pnt_, *text_, false, bitmap, kNext, 3, columns_);
  EXPECT_EQ(filled.outcome, EsitoTabella::complete);
  ASSERT_EQ(table.righe(), 3u);  // the deleted record is left out
  EXPECT_EQ(table.testo(0, 0), "1");
  // Row 2 holds record 4: after the skipped record, row index and record number no longer run in
  // step.
  EXPECT_EQ(table.testo(2, 0), "4");
  EXPECT_EQ(table.testo(0, 2), "31/12/1998");
  EXPECT_EQ(table.testo(1, 3), "999");
  EXPECT_EQ(table.testo(2, 3), "12.345");

  auto recordsInOrder = [&](size_t column, int type) {
    std::vector<int32_t> out;
    for (uint32_t row : ordinaRighe(table, column, type)) out.push_back(table.record(row));
    return out;
  };
  EXPECT_EQ(recordsInOrder(1, 4), (std::vector<int32_t>{4, 2, 1}));   // text, case ignored
  EXPECT_EQ(recordsInOrder(2, 10), (std::vector<int32_t>{4, 1, 2}));  // 15/06/1998, 31/12/1998, 01/01/1999
  EXPECT_EQ(recordsInOrder(3, 15), (std::vector<int32_t>{2, 1, 4}));  // 999, 1.000, 12.345
  EXPECT_EQ(recordsInOrder(0, 4), (std::vector<int32_t>{1, 2, 4}));   // column 0 is always the number

  // A selection turns back into a result; numbers outside the database are dropped.
  const std::vector<int32_t> chosen{4, 1, 9, 0};
  // The bitmap keeps no order, so the selection 4, 1 comes back as 1, 4.
  const auto selected = bitmapDaSelezione(chosen, kNext);
  EXPECT_EQ(results::records(selected, kNext - 1), (std::vector<int32_t>{1, 4}));
}

TEST_F(RecordListFill, StopsAtAFullPoolAReadFaultOrWhenAsked) {
  // Room for the first row only.
  TabellaRecord small(columns_.size(), 40);
  const auto bitmap = all();
  RiempimentoTabella filled = riempiTabella(small, *pnt_, *text_, false, bitmap, kNext, 3, columns_);
  EXPECT_EQ(filled.outcome, EsitoTabella::poolFull);
  EXPECT_EQ(small.righe(), 1u);

  // A result naming a record past fpnt.pnt's end stops on that record.
  put(fs_.get("fpnt.pnt").substr(0, 2 * records::kPntEntrySize + 8), fs_.get("ftext.ind"));
  TabellaRecord cut(columns_.size());
  filled = riempiTabella(cut, *pnt_, *text_, false, bitmap, kNext, 3, columns_);
  EXPECT_EQ(filled.outcome, EsitoTabella::readFailed);
  // Record 3 is the deleted one, skipped when the file is whole; here the fill stops on it,
  // keeping the two rows before it.
  EXPECT_EQ(filled.failedRecord, 3);
  EXPECT_TRUE(filled.entryFault);
  EXPECT_EQ(cut.righe(), 2u);

  int asked = 0;
  // The first call returns true (1 < 2) and the second false. One row in the table therefore shows
  // that the question comes before each record, not after it.
  auto stopAtSecond = [](void* context) { return ++*static_cast<int*>(context) < 2; };
  TabellaRecord stopped(columns_.size());
  filled = riempiTabella(stopped, *pnt_, *text_, false, bitmap, kNext, 3, columns_, stopAtSecond, &asked);
  EXPECT_EQ(filled.outcome, EsitoTabella::interrupted);
  EXPECT_EQ(stopped.righe(), 1u);
}

TEST_F(RecordListFill, LongValuesAreCutAtTheColumnLimitAndThePoolIsNeverPassed) {
  // A citation column formats each reference into a longer text than it
  // stores: the pool check counts the formatted text.
  std::string refs;
  for (int i = 0; i < 12; ++i) refs += "5009503120045000000003002\r\n";
  std::vector<test::FixtureRecord> records = {{{refs, std::string(2000, 'x')}}};
  const test::RecordStoreFiles files = test::recordStoreFiles(records, false);
  put(files.pnt, files.text);
  const std::vector<ColonnaTabella> columns{{0, 13, 1280}, {1, 1, 256}};
  // Bit 0 stands for record 1, the only record here.
  const std::vector<uint8_t> one{0x01};
  TabellaRecord table(2);
  ASSERT_EQ(riempiTabella(table, *pnt_, *text_, false, one, 2, 2, columns).outcome, EsitoTabella::complete);
  EXPECT_EQ(table.testo(0, 2).size(), 256u);
  const size_t formatted = table.testo(0, 1).size();
  EXPECT_GT(formatted, kListValueCut);  // the cut is on the stored value, the citations are longer

  // Besides the two texts the row needs the digit "1" and three NULs, so it misses this pool by
  // four bytes.
  TabellaRecord tight(2, formatted + 256);  // the stored sizes would fit; the formatted ones do not
  EXPECT_EQ(riempiTabella(tight, *pnt_, *text_, false, one, 2, 2, columns).outcome, EsitoTabella::poolFull);
  EXPECT_LE(tight.poolUsed(), tight.poolSize());
}

}  // namespace
}  // namespace tolmeris::display
