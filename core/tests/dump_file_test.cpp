// DBASE.DAT and the record store as the core writes and reads them.
#include "tolmeris/dump_file.h"

#include <gtest/gtest.h>

#include "database_builder.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/record_store.h"
#include "tolmeris/text_codec.h"

namespace tolmeris::dump {
namespace {

using test::longs;

// The length cuts some types and not others: the 12 characters of full text stay whole at length
// 5, while a numeric range of 21 digits is cut to 20 and "abcdef" at length 3 becomes "abc". Line
// breaks between items turn into | for the multi and link types, and the multi type drops its
// empty line as well, but they stay in full text and structures. An automatic code is dumped as
// nothing.
TEST(DumpFile, ValuesTakeTheirDumpFormByType) {
  struct Case {
    uint16_t type, length;
    std::string stored, dumped;
  };
  const std::vector<Case> cases = {
      {kFullText, 5, "a long\r\ntext", "a long\r\ntext"},
      {kStructure, 0, "a|b\r\nc|d", "a|b\r\nc|d"},
      {kOleObject, 4, "x|y|z|w", "x|y|z|w"},
      {kMulti, 3, "uno\r\ndue\r\n\r\ntre", "uno|due|tre"},
      {kNormativeLink, 54, "l.1/2000\r\nd.2/2001", "l.1/2000|d.2/2001"},
      {kDbLinkSpan, 3, "a\r\nb", "a|b"},
      {kAutomaticCode, 8, "AUTO0001", ""},
      {kNumericRange, 20, "123456789012345678901", "12345678901234567890"},
      {kAlphanumeric, 3, "abcdef", "abc"},
  };
  for (const Case& c : cases) {
    // The type goes into the failure text because the cases carry no names.
    EXPECT_EQ(dumpValue(test::field(1, "F", "FFF", c.type, c.length), c.stored), c.dumped) << c.type;
  }
}

// Plain and coded texts must give the same dump, so the expected bytes do not depend on the loop's
// flag.
TEST(DumpFile, TheRebuildDumpHoldsTheLiveRecords) {
  test::TempDir dir;
  FileSystem& fs = test::platformFileSystem();
  test::FixtureDatabase db;
  db.fields = {test::field(1, "T", "TIT", kFullText, 100), test::field(2, "M", "MUL", kMulti, 10)};
  for (bool coded : {false, true}) {
    db.textsCoded = coded;
    // The flag behind the values marks a deleted record: "secondo" must be missing from the dump
    // and the count is 2, not 3.
    db.records = {{{"primo", "a\r\nb"}, false}, {{"secondo", ""}, true}, {{"terzo", "c"}, false}};
    auto files = test::recordStoreFiles(db.records, coded);
    test::writeFile(dir.file("fpnt.pnt"), files.pnt);
    test::writeFile(dir.file("ftext.ind"), files.text);
    auto pnt = fs.open(dir.file("fpnt.pnt"), OpenMode::read);
    auto text = fs.open(dir.file("ftext.ind"), OpenMode::read);
    auto out = fs.open(dir.file("DBASE.DAT"), OpenMode::createAlways);
    const DumpResult r = writeRebuildDump(*pnt, *text, *out, test::fixtureDefinition(db));
    EXPECT_EQ(r.status, DumpStatus::ok);
    EXPECT_EQ(r.records, 2);
    // The header holds 0 although two records follow, so the count is to be had from the result
    // and not from the file. A ~ closes each value and byte 2 each record.
    EXPECT_EQ(test::readFile(dir.file("DBASE.DAT")), header(0) + "primo~a|b~\x02terzo~c~\x02");
  }
  // A text that does not decode ends the dump.
  db.textsCoded = true;
  auto files = test::recordStoreFiles({{{"x", "y"}, false}}, true);
  test::writeFile(dir.file("fpnt.pnt"), files.pnt);
  // The size stays that of the good texts, so the places named in fpnt.pnt still lie inside the
  // file and it is the decoding that fails.
  test::writeFile(dir.file("ftext.ind"), std::string(files.text.size(), '\xFF'));
  auto pnt = fs.open(dir.file("fpnt.pnt"), OpenMode::read);
  auto text = fs.open(dir.file("ftext.ind"), OpenMode::read);
  auto out = fs.open(dir.file("DBASE.DAT"), OpenMode::createAlways);
  EXPECT_EQ(writeRebuildDump(*pnt, *text, *out, test::fixtureDefinition(db)).status, DumpStatus::damagedText);
}

class RecordFile : public ::testing::Test {
 protected:
  // Rewrites fdati.dat on each call, so one test can try several files in a row.
  ListStatus byDirectory(const std::string& bytes, std::vector<Span>* spans) {
    test::writeFile(dir_.file("fdati.dat"), bytes);
    auto f = test::platformFileSystem().open(dir_.file("fdati.dat"), OpenMode::read);
    return listByDirectory(*f, spans);
  }
  // A header of N records, a directory of the given blocks, then the blocks.
  static std::string directoryFile(int32_t count, const std::vector<std::string>& blocks) {
    std::string out = header(count);
    std::string directory;
    // Slot k names the block at 1024 + 512 * k: the header takes the first 512 bytes, the list the
    // next 512, and the blocks follow at 1024, 1536 and so on.
    for (size_t k = 0; k < blocks.size(); ++k) directory += longs({static_cast<int32_t>(1024 + 512 * k)});
    directory.resize(512, '\0');
    out += directory;
    // A block passed in must not exceed 512 bytes, or the size of the padding would wrap round.
    // The zeros behind its entries read as unused entries.
    for (const auto& b : blocks) out += b + std::string(512 - b.size(), '\0');
    out.resize(out.size() + 200, 'r');  // the records' bytes
    return out;
  }
  test::TempDir dir_;
};

TEST_F(RecordFile, TheDirectoryListsTheLiveRecordsOnly) {
  // 2048, the first byte behind the header, the list and two blocks.
  const int32_t data = 1024 + 512 * 2;
  std::vector<Span> spans;
  // Deleted entries between live ones; a full block goes on into the next one.
  std::string full;
  std::vector<Span> expected;
  for (int32_t e = 0; e < 64; ++e) {
    // 64 entries of 8 bytes, an offset and a length, fill the 512 bytes, so no unused entry ends
    // the walk in this block. Entry 1 is deleted by its offset of -1, which leaves 63 live ones;
    // the one in the second block makes up the 64 of the header.
    full += longs({e == 1 ? -1 : data + e, 1});
    if (e != 1) expected.push_back({static_cast<uint64_t>(data + e), 1});
  }
  expected.push_back({data + 64, 5});
  ASSERT_EQ(byDirectory(directoryFile(64, {full, longs({data + 64, 5})}), &spans), ListStatus::ok);
  EXPECT_EQ(spans, expected);
  // The first unused entry ends the walk: a block listed after it is damage.
  EXPECT_EQ(
      byDirectory(directoryFile(3, {longs({data, 10, -1, 0, data + 10, 20, 0, 0}), longs({data + 30, 5})}), &spans),
      ListStatus::damaged);
  // A header alone, with no list behind it, is a good file as long as its count is 0.
  ASSERT_EQ(byDirectory(header(0), &spans), ListStatus::ok);
  EXPECT_TRUE(spans.empty());
  // Fewer live records than the count, a record outside the file, a block outside it.
  EXPECT_EQ(byDirectory(directoryFile(4, {longs({data, 10})}), &spans), ListStatus::damaged);
  EXPECT_EQ(byDirectory(directoryFile(1, {longs({data, 5000})}), &spans), ListStatus::damaged);
  std::string outside = directoryFile(1, {longs({data, 10})});
  packLong(90000, outside.data() + 512);
  EXPECT_EQ(byDirectory(outside, &spans), ListStatus::damaged);
  // A block listed twice would give its records twice.
  std::string twice = directoryFile(2, {longs({data, 10}), longs({data + 10, 5})});
  // Turns the second slot to the first block. Its one record would then count twice, and 1 + 1
  // agrees with the header's 2, so comparing the counts cannot find this damage.
  packLong(1024, twice.data() + 512 + 4);
  EXPECT_EQ(byDirectory(twice, &spans), ListStatus::damaged);
}

TEST_F(RecordFile, RecordsFollowOneAnotherToTheirByte2) {
  // The pieces are joined with + because "\x02c" in one literal would be read as a single escape
  // of three hex digits. The third record has no closing ~ and no byte 2, and it is reported by
  // its number, counted from 1.
  test::writeFile(dir_.file("DBASE.DAT"), header(0) + "a~b~\x02" + "c~~\x02" + "d~e~f");
  auto f = test::platformFileSystem().open(dir_.file("DBASE.DAT"), OpenMode::read);
  std::vector<Span> spans;
  uint64_t bad = 0;
  EXPECT_EQ(listRecords(*f, kHeaderSize, 2, &spans, &bad), ListStatus::malformedRecord);
  EXPECT_EQ(bad, 3u);
  test::writeFile(dir_.file("whole.dat"), header(0) + "a~b~\x02" + "c~~\x02");
  auto g = test::platformFileSystem().open(dir_.file("whole.dat"), OpenMode::read);
  EXPECT_EQ(listRecords(*g, kHeaderSize, 2, &spans, &bad), ListStatus::ok);
  // A span includes the record's byte 2: five bytes from 512, then four from 517.
  EXPECT_EQ(spans, (std::vector<Span>{{512, 5}, {517, 4}}));
}

TEST(DuplicateKeys, OneSortRecordPerItemOfAFieldThatMustNotRepeat) {
  auto unique = [](definition::FieldEntry f) {
    f.checks.noDuplicates = true;
    return f;
  };
  definition::FieldEntry structure = test::field(9, "S", "STR", kStructure, 0);
  // Only the second sub-field is marked, so the values of the first must yield no sort record.
  structure.subFields = {test::field(1, "A", "AAA", kAlphanumeric, 10), unique(test::field(2, "B", "BBB", kMulti, 10))};
  const std::vector<definition::FieldEntry> fields = {test::field(1, "T", "TIT", kFullText, 100),
                                                      unique(test::field(3, "N", "NUM", kAlphanumeric, 10)),
                                                      unique(test::field(4, "M", "MUL", kMulti, 10)), structure};
  EXPECT_TRUE(needsDuplicateList(fields));
  EXPECT_FALSE(needsDuplicateList({fields[0]}));
  std::string out;
  // Record 7 holds a blank item in field 4 and a structure of two rows. In a row | parts the
  // sub-fields and # the items, so sub-field 2 gives b and c from the first row and d from the
  // second; the blank and empty items give nothing.
  appendDuplicateKeys(out, fields, "testo~12~x|  |y~a|b#c\r\nz|##d~\x02", 7);
  ASSERT_EQ(out.size() % kDuplicateRecordSize, 0u);
  std::vector<std::string> items;
  for (size_t at = 0; at < out.size(); at += kDuplicateRecordSize) {
    const std::string r = out.substr(at, kDuplicateRecordSize);
    // The word is two less than the record's 275 bytes. Behind it come eight digits, four for the
    // field and four for the sub-field, then the item in 257 bytes filled up with zeros, the
    // record number at 267 and four zero bytes.
    EXPECT_EQ(unpackWord(r.data()), 273u);
    EXPECT_EQ(unpackLong(r.data() + 267), 7);
    const std::string item = r.substr(10, r.find('\0', 10) - 10);
    EXPECT_EQ(r.substr(10 + item.size(), 257 - item.size()), std::string(257 - item.size(), '\0'));
    EXPECT_EQ(r.substr(271), std::string(4, '\0'));
    items.push_back(r.substr(2, 8) + " " + item);
  }
  EXPECT_EQ(items, (std::vector<std::string>{"00030000 12", "00040000 x", "00040000 y", "00090002 b", "00090002 c",
                                             "00090002 d"}));
}

}  // namespace
}  // namespace tolmeris::dump
