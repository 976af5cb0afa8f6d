/*
 * Checks how records leave a database in the input, data-entry and free formats, and how they are
 * ordered by one field. Value and record conversions are tested alone first; whole exports then go
 * through exportOf, whose bytes are read back by dumpRecords, by the catalogue reader or by
 * indexing them anew. The sort tests likewise begin with single keys, and sortedBy then runs keys
 * through a work file, the external sort and the read-back.
 */
#include <gtest/gtest.h>

#include "maintenance_fixture.h"
#include "record_export.h"
#include "record_sort.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/citation.h"
#include "tolmeris/field_types.h"
#include "tolmeris/dump_file.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/sort/external_sort.h"

namespace tolmeris::test {
namespace {

using maintenance::ExportFormat;
using maintenance::ExportRequest;
using maintenance::ExportStatus;

definition::FieldEntry field(uint16_t type, uint16_t length = 20) { return indexField(1, "F", "FFF", type, length); }

// The bars depend on the type: a CR LF pair gives one in a kMulti value but two in a kStructure
// value, where both characters count. A kFullText value keeps its line ends inside quotes instead.
// An empty date stays empty and gets no slashes.
TEST(FreeFormat, ConvertsEachValueByItsFieldType) {
  const std::string act = "1  950312  45      003002";  // a key of 25 characters
  struct Case {
    uint16_t type;
    std::string stored;
    std::string free;
  } cases[] = {
      {kFullText, "due\r\nrighe", "\"due\r\nrighe\""},
      {kAlphanumeric, "as stored|x", "as stored|x"},
      {kMulti, "uno\r\ndue\r\ntre", "uno|due|tre"},
      {kMultiSpan, "uno\rdue", "uno|due"},
      {kStructure, "uno\r\ndue", "uno||due"},
      {kDictionary, "a\nb", "a|b"},
      {kDate, "05032021", "05/03/2021"},
      {kDateSecondForm, "", ""},
      {kNumericRange, "1|9", "1/9"},
      {kDecimal, "0007|250", "0007,250"},
      {kInteger, "000", "000"},
  };
  for (const Case& c : cases) EXPECT_EQ(maintenance::freeValue(field(c.type), c.stored), c.free) << c.type;

  std::string formatted;
  citation::formattaEstremi(act, &formatted);
  ASSERT_FALSE(formatted.empty());
  EXPECT_EQ(maintenance::freeValue(field(kLawReference), act + "\r\n\r\n" + act), formatted + "|" + formatted);
  const std::string item = act + " " + act + " 1 ";
  // Code 1 at an item's end puts the words for a repeal between the two acts; code 7 puts nothing
  // there, so they run together. The accented letter is the single byte E8, not UTF-8.
  EXPECT_EQ(maintenance::freeValue(field(kNormativeLink), item + "\r\n" + act + " " + act + " 7 "),
            formatted + " \xE8 abrogato da " + formatted + "|" + formatted + formatted);
}

TEST(FreeFormat, LeavesTheAutomaticCodeOutAndEndsEveryRecordWithBothSeparators) {
  const std::vector<definition::FieldEntry> fields = {field(kAlphanumeric), field(kAutomaticCode, 8),
                                                      field(kDate, 8)};
  // The second value goes together with its separator, leaving no empty column, and the last value
  // still gets a separator before the record's own #.
  EXPECT_EQ(maintenance::freeRecord(fields, {"abc", "00000012", "01012000"}, {';', "#"}), "abc;01/01/2000;#");
}

// The export of a database into a memory file.
struct Exported {
  maintenance::ExportResult result;
  std::string bytes;
};

// The output path is the same for each call, and createAlways empties it, so the bytes are those
// of this export alone. They are fetched after the file is closed.
Exported exportOf(MaintenanceDatabase& db, ExportRequest request) {
  auto pnt = db.fs.open(db.folder() + "fpnt.pnt", OpenMode::read);
  auto text = db.fs.open(db.folder() + "ftext.ind", OpenMode::read);
  auto out = db.fs.open("local/out.dat", OpenMode::createAlways, Share::none);
  Exported e;
  e.result = maintenance::exportRecords(*pnt, *text, db.indexed.def, request, *out);
  out.reset();
  e.bytes = db.fs.get("local/out.dat");
  return e;
}

// Splits by the end marks alone: a value ends at a tilde, a record at kRecordEnd, so with two
// fields a~b~ and the end byte give a and b. The field count must be the one the dump was made
// with, and a tilde inside a value would shift the columns.
std::vector<std::vector<std::string>> dumpRecords(const std::string& bytes, size_t fields) {
  std::vector<std::vector<std::string>> out;
  for (size_t at = dump::kHeaderSize; at < bytes.size();) {
    std::vector<std::string> values;
    for (size_t f = 0; f < fields; ++f) {
      const size_t end = bytes.find('~', at);
      values.push_back(bytes.substr(at, end - at));
      at = end + 1;
    }
    EXPECT_EQ(bytes[at], dump::kRecordEnd);
    ++at;
    out.push_back(values);
  }
  return out;
}

// A deleted record is passed over when the whole database is exported, but naming it in the list
// ends the export with noText and its number. A list is followed in its own order, so 3, 1 puts
// record 3 first.
TEST(RecordExport, InputFormatOfAllOrChosenRecords) {
  MaintenanceDatabase db;
  ASSERT_EQ(db.deleteRecord(2), 1);
  const size_t n = db.indexed.def.fields.size();
  const auto records = rewriteRecords();

  Exported all = exportOf(db, {});
  ASSERT_EQ(all.result.status, ExportStatus::ok);
  EXPECT_EQ(all.result.records, 2);
  EXPECT_EQ(all.bytes.substr(0, dump::kHeaderSize), dump::header(0));
  const auto values = dumpRecords(all.bytes, n);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0][0], records[0][0]);
  EXPECT_EQ(values[1][8], records[2][8]);
  EXPECT_EQ(values[0][3], "uno|due");  // a list's lines joined by one bar

  ExportRequest chosen;
  chosen.records = std::vector<int32_t>{3, 1};
  const auto two = dumpRecords(exportOf(db, chosen).bytes, n);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0][0], records[2][0]);

  chosen.records = std::vector<int32_t>{1, 2};
  const Exported deleted = exportOf(db, chosen);
  EXPECT_EQ(deleted.result.status, ExportStatus::noText);
  EXPECT_EQ(deleted.result.record, 2);
}

// The deleted record keeps its place in the catalogue as an entry that is not live, so entries[2]
// still belongs to record 3, while count gives the two live ones.
TEST(RecordExport, DataEntryFormatKeepsADeletedRecordsEntry) {
  MaintenanceDatabase db;
  ASSERT_EQ(db.deleteRecord(2), 1);
  ExportRequest request;
  request.format = ExportFormat::dataEntry;
  const Exported e = exportOf(db, request);
  ASSERT_EQ(e.result.status, ExportStatus::ok);
  fdati::Catalogue catalogue;
  ASSERT_EQ(fdati::readCatalogue(e.bytes, &catalogue), fdati::CatalogueStatus::ok);
  EXPECT_EQ(catalogue.count, 2);
  ASSERT_EQ(catalogue.entries.size(), 3u);
  EXPECT_TRUE(catalogue.entries[0].live());
  EXPECT_FALSE(catalogue.entries[1].live());
  EXPECT_EQ(catalogue.blocks, std::vector<int32_t>{1024});
  EXPECT_EQ(catalogue.entries[0].start, 1536);
  EXPECT_TRUE(fdati::controllaFirmaArchivio(reinterpret_cast<const uint8_t*>(e.bytes.data()), db.indexed.def.fields));
  std::string body;
  auto file = db.fs.open("local/out.dat", OpenMode::read);
  ASSERT_TRUE(fdati::readBody(*file, catalogue.entries[2], &body));
  EXPECT_EQ(body, dump::dumpRecord(db.indexed.def.fields, rewriteRecords()[2]));
}

// If the blocks are of one size, three for 130 records mean 44 to 64 entries in each, as two of 64
// would end at 128.
TEST(RecordExport, DataEntryFormatPlacesFurtherPointerBlocksAmongTheRecords) {
  std::vector<std::vector<std::string>> many;
  for (int i = 0; i < 130; ++i) {
    auto r = rewriteRecords()[i % 3];
    r[1] = "A" + std::to_string(500 + i);  // unique codes
    many.push_back(r);
  }
  MaintenanceDatabase db(rewriteDefinition(), many);
  ExportRequest request;
  request.format = ExportFormat::dataEntry;
  const Exported e = exportOf(db, request);
  ASSERT_EQ(e.result.status, ExportStatus::ok);
  fdati::Catalogue catalogue;
  ASSERT_EQ(fdati::readCatalogue(e.bytes, &catalogue), fdati::CatalogueStatus::ok);
  EXPECT_EQ(catalogue.count, 130);
  EXPECT_EQ(catalogue.blocks.size(), 3u);
  EXPECT_EQ(catalogue.live().size(), 130u);

  // The limit counts the list's length, not distinct records: record 1 repeated one time too many
  // is refused, and before anything is written.
  request.records = std::vector<int32_t>(maintenance::kMaxDataEntryRecords + 1, 1);
  const Exported tooMany = exportOf(db, request);
  EXPECT_EQ(tooMany.result.status, ExportStatus::tooManyRecords);
  EXPECT_EQ(tooMany.bytes, "");
}

// The free format, unlike the input format, passes over a chosen record that has no text: the list
// 1, 2, 3 gives two records and status ok.
TEST(RecordExport, StopsWhenAskedAndFreeFormatSkipsRecordsWithoutText) {
  MaintenanceDatabase db;
  ASSERT_EQ(db.deleteRecord(2), 1);
  ExportRequest request;
  request.format = ExportFormat::free;
  request.records = std::vector<int32_t>{1, 2, 3};
  request.separators = {'\t', "\n"};
  const Exported e = exportOf(db, request);
  ASSERT_EQ(e.result.status, ExportStatus::ok);
  EXPECT_EQ(e.result.records, 2);
  EXPECT_EQ(std::count(e.bytes.begin(), e.bytes.end(), '\n'), 2);  // the structure's LF is a bar
  EXPECT_EQ(e.bytes.substr(0, 40), "\"la legge sul lavoro agile e il lavoro\"\t");

  int asked = 0;
  // Yes to the first question and no afterwards, so one yes has to be enough to stop.
  request.stopRequested = [&] { return ++asked == 1; };
  EXPECT_EQ(exportOf(db, request).result.status, ExportStatus::stopped);
}

// The output is opened here and not by exportOf because it has to go through the failing file
// system. No record is deleted, so noText cannot come first.
TEST(RecordExport, AFullDiskIsAWriteError) {
  MaintenanceDatabase db;
  for (const ExportFormat format : {ExportFormat::input, ExportFormat::dataEntry, ExportFormat::free}) {
    FaultInjectingFileSystem full(db.fs);
    full.failWritesTo("local/out.dat");
    auto pnt = db.fs.open(db.folder() + "fpnt.pnt", OpenMode::read);
    auto text = db.fs.open(db.folder() + "ftext.ind", OpenMode::read);
    auto out = full.open("local/out.dat", OpenMode::createAlways, Share::none, nullptr);
    ExportRequest request;
    request.format = format;
    request.records = std::vector<int32_t>{1, 2, 3};
    EXPECT_EQ(maintenance::exportRecords(*pnt, *text, db.indexed.def, request, *out).status, ExportStatus::writeError);
  }
}

// Saved in input format and indexed into a new database, every record
// comes back with the same stored text.
TEST(RecordExport, InputFormatRoundTripGivesTheSameStoredTexts) {
  for (const bool coded : {false, true}) {
    SCOPED_TRACE(coded ? "coded texts" : "plain texts");
    MaintenanceDatabase db(rewriteDefinition(coded), rewriteRecords());
    const Exported e = exportOf(db, {});
    ASSERT_EQ(e.result.status, ExportStatus::ok);
    IndexedDatabase again(rewriteDefinition(coded));
    ASSERT_EQ(again.indexAll(e.bytes).result, 1);
    // Indexing leaves its files under .new names; they are put under the live names that
    // recordTexts reads.
    again.fs.put(again.path("ftext.ind"), again.file("ftext.new"));
    again.fs.put(again.path("fpnt.pnt"), again.file("fpnt.new"));
    EXPECT_EQ(recordTexts(again.fs, "db/", coded), db.texts());
  }
}

// A date key runs year, month, day, so byte order is time order, and an empty date is the NUL
// alone and sorts first. An integer is filled with zeros on the left, 42 in six places giving
// 000042, and cut at the field length, so 12345 in three places gives 123. A currency value is not
// filled.
TEST(RecordSort, KeysByFieldType) {
  struct Case {
    uint16_t type;
    uint16_t length;
    std::string value;
    std::string key;
  } cases[] = {
      {kDate, 8, "05032021", std::string("20210305") + '\0'},
      {kDate, 8, "", std::string(1, '\0')},
      {kInteger, 6, "42", "000042"},
      {kInteger, 3, "12345", "123"},
      {kCurrency, 6, "10", std::string("10") + '\0'},
  };
  for (const Case& c : cases) EXPECT_EQ(maintenance::sortKey(field(c.type, c.length), c.value), c.key);
  for (uint16_t t : {4, 6, 10, 15, 19, 20, 22, 25, 26, 27, 30, 31}) EXPECT_TRUE(maintenance::isSortable(t)) << t;
  for (uint16_t t : {1, 2, 3, 5, 8, 12, 13, 14, 16, 21, 23, 24, 28, 29}) EXPECT_FALSE(maintenance::isSortable(t)) << t;
}

// Values sorted through the sort library as the command sorts them.
std::vector<int32_t> sortedBy(uint16_t type, uint16_t length, const std::vector<std::string>& values) {
  // A second field keeps a record with an empty value a record.
  std::vector<definition::FieldEntry> fields = {indexField(1, "Valore", "VAL", type, length),
                                                indexField(2, "Nome", "NOM", kAlphanumeric, 10)};
  std::vector<std::vector<std::string>> records;
  for (const std::string& v : values) records.push_back({v, "nome"});
  MaintenanceDatabase db(indexingDefinition(fields), records);
  auto pnt = db.fs.open(db.folder() + "fpnt.pnt", OpenMode::read);
  auto text = db.fs.open(db.folder() + "ftext.ind", OpenMode::read);
  std::vector<int32_t> order;
  for (int32_t r = 1; r <= static_cast<int32_t>(values.size()); ++r) order.push_back(r);
  std::string work;
  // Index 0 makes Valore the key, and the callback's true lets the writing go on.
  EXPECT_EQ(maintenance::writeSortRecords(*pnt, *text, db.indexed.def, 0, order,
                                          [&](std::string_view piece) {
                                            work.append(piece);
                                            return true;
                                          },
                                          nullptr),
            maintenance::SortStatus::ok);
  db.fs.put("local/fsortind.ind", work);

  sorting::SortSettings settings;
  settings.runFolder = "local";
  settings.separator = '/';
  const auto report = sorting::sortFile(db.fs, "local/fsortind.ind", "local/fsortind.ind", settings);
  EXPECT_EQ(report.records, values.size());
  std::vector<int32_t> sorted;
  EXPECT_TRUE(maintenance::readSortedRecords(db.fs.get("local/fsortind.ind"), values.size(), &sorted));
  return sorted;
}

TEST(RecordSort, OrdersNumbersTextsAndDatesAsTheKeysSay) {
  // The keys 0010, 0009 and 0100 put record 2 first; the lists hold record numbers, not values.
  EXPECT_EQ(sortedBy(kInteger, 4, {"10", "9", "100"}), (std::vector<int32_t>{2, 1, 3}));
  // These keys are not filled with zeros, so 10 comes before 9 by its first character.
  EXPECT_EQ(sortedBy(kTable, 4, {"10", "9"}), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(sortedBy(kDate, 8, {"01022020", "", "31121999"}), (std::vector<int32_t>{2, 3, 1}));
  // Signed bytes: an accented letter before ASCII; a prefix first; case counts.
  EXPECT_EQ(sortedBy(kAlphanumeric, 20, {"abc", "ab", "\xE8z", "Abc"}), (std::vector<int32_t>{3, 4, 2, 1}));
}

// Records return in file order whatever their keys, so 7 with key b precedes 9 with key a. The
// count is an upper limit: 1 stops after the first, 5 accepts the two there are. A call replaces
// what out held, and a file one byte short is refused.
TEST(RecordSort, ReadBackStopsAtTheResultsCountAndRefusesDamage) {
  std::string file;
  maintenance::appendSortRecord(&file, "b", 7);
  maintenance::appendSortRecord(&file, "a", 9);
  std::vector<int32_t> out;
  EXPECT_TRUE(maintenance::readSortedRecords(file, 1, &out));
  EXPECT_EQ(out, std::vector<int32_t>{7});
  EXPECT_TRUE(maintenance::readSortedRecords(file, 5, &out));
  EXPECT_EQ(out, (std::vector<int32_t>{7, 9}));
  EXPECT_FALSE(maintenance::readSortedRecords(file.substr(0, file.size() - 1), 5, &out));
  std::string shortRecord = "\x03\x00xyz";
  shortRecord[1] = 0;
  EXPECT_FALSE(maintenance::readSortedRecords(shortRecord, 5, &out));
}

}  // namespace
}  // namespace tolmeris::test
