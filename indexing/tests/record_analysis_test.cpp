/*
 * Checks the analysis of input records by running it on small databases and comparing what it
 * leaves behind: new texts, pointer entries, image names, error reports and key records. Most
 * tests build a definition, let the database fixture store an input made by a helper and analyse
 * it, then read the in-memory files back. Two decoders turn the binary results into plain values,
 * one for the key stream and one for pointer entries with the texts they point to; the golden test
 * compares raw bytes instead. Later tests compare runs on several threads with a run on one, and
 * stop runs by user, failing sink or crash.
 */
#include "tolmeris/indexing/record_analysis.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "indexing_fixtures.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/record_store.h"
#include "tolmeris/text_codec.h"
#include "tolmeris/indexing/value_rules.h"

namespace tolmeris::indexing {
namespace {

using test::IndexedDatabase;
using test::indexField;
using test::indexingDefinition;

// Packs the numbers one after another, four bytes each with the low byte first, as the pointer
// entries hold them. The append takes an explicit length because most of these bytes are zero.
std::string longs(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values) {
    char b[4];
    packLong(v, b);
    out.append(b, 4);
  }
  return out;
}

// A decoded key record that owns its key text, so it outlives the byte string it was read from.
// The defaulted comparison covers each member, and vectors of keys compare in order, so a test on
// a key list also fixes the order in which the keys were written.
struct Key {
  int field, sub, kind;
  std::string key;
  int32_t record, position;
  bool operator==(const Key&) const = default;
};

// GoogleTest finds this operator through the namespace of Key and uses it to print mismatched
// lists; without it a failure would show raw object bytes.
std::ostream& operator<<(std::ostream& os, const Key& k) {
  return os << "{" << k.field << "," << k.sub << "," << k.kind << ",\"" << k.key << "\"," << k.record << ","
            << k.position << "}";
}

// Walks a stream of records, each a two-byte length followed by that many bytes. The length does
// not count itself, hence the step of 2 + length: the golden record for "Legge" has length 21 and
// takes 23 bytes. The stream must hold whole records.
std::vector<Key> parseKeys(const std::string& bytes) {
  std::vector<Key> out;
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = unpackWord(bytes.data() + at);
    keyindex::SortRecord r;
    EXPECT_TRUE(keyindex::parseSortRecord({reinterpret_cast<const uint8_t*>(bytes.data() + at + 2), length}, &r));
    out.push_back({r.field, r.subField, r.kind, std::string(r.key), r.record, r.position});
    at += 2 + length;
  }
  return out;
}

// The stored values of every record of ftext.new (plain texts).
std::vector<std::vector<std::string>> storedRecords(const IndexedDatabase& db) {
  // Entry offsets count from the start of the live text file, yet they are applied here to the new
  // one. That works just when the live file was empty before the run; in the golden test, with 100
  // bytes already there, the first offset is 100 and this helper would look in the wrong place.
  std::vector<std::vector<std::string>> out;
  const std::string pnt = db.file(kNewPointersFile);
  const std::string texts = db.file(kNewTextsFile);
  for (size_t at = 0; at + records::kPntEntrySize <= pnt.size(); at += records::kPntEntrySize) {
    const records::RecordPnt e =
        records::unpackPnt({reinterpret_cast<const uint8_t*>(pnt.data() + at), records::kPntEntrySize});
    auto values =
        records::splitRecordText(std::string_view(texts).substr(e.textOffset, e.textLength), db.def.fields.size());
    EXPECT_TRUE(values);
    // A text that does not split is reported and left out, so the records after it move down one
    // index. Tests that index the result check its size first where that matters.
    if (values) out.push_back(*values);
  }
  return out;
}

// The reason of the first report of error.txt, 0 when there is none.
int firstReason(const std::string& errors) {
  // Tries the reasons in numeric order, so with several different reports the lowest number comes
  // back, wherever it stands in the file. The line end is part of the search, so a message that is
  // merely the beginning of a longer one does not match.
  for (int r = 1; r <= 17; ++r) {
    if (errors.find(englishResourceString(52 + r) + "\r\n") != std::string::npos) return r;
  }
  return 0;
}

// One input value for field 1 with the outcome expected of it. The value may be partly kept: a
// list or a structure can have a reason for one rejected piece and still have stored text and keys
// for the rest.
struct TypeCase {
  const char* what;
  definition::FieldEntry field;
  std::string value;
  // Number of the expected report, 0 when the value is accepted whole. It also decides the
  // expected reject count, so a case may cause one report at most.
  int reason;
  std::string stored;
  std::vector<Key> keys;  // of field 1, record 1
};

// Runs each row of the table in a database of its own, so unique keys, record numbers and reports
// of one case cannot reach the next.
TEST(RecordAnalysis, ValuesByFieldType) {
  // Cells are divided by | and rows by a line end, so inside a cell a decimal uses a comma and a
  // list uses #. In the rows below, 12,345 is stored as 0012,345 but keyed as 0012|345, and x#y
  // gives the keys x and y. A rejected cell is emptied while its | stays, so the cells after it
  // keep their sub-field: abc|0102|12,345 becomes abc||0012,345.
  auto structure = indexField(1, "Atti", "ATT", kStructure, 0);
  structure.subFields = {indexField(1, "Tipo", "TIP", kAlphanumeric, 10), indexField(2, "Data", "DTA", kDate, 10),
                         indexField(3, "Importo", "IMP", kDecimal, 8), indexField(4, "Voci", "VOC", kMultiSpan, 10)};
  auto unique = indexField(1, "Numero", "NUM", kAlphanumeric, 10, false, true);
  // One item of 54 characters: 26 for the first part with its closing blank, 25 for the second,
  // then three with the relation digit in the middle, at index 52. The placeholder rows rely on
  // these widths when they put a 2 at that same index.
  const std::string link = std::string("800980512") + "0123456789000000 " + "800990101" + "9876543210000000" + " 2 ";
  // The key keeps the first 53 characters and ends in a zero byte where the stored text has its
  // last blank.
  const std::string paddedLink = link.substr(0, 53) + std::string(1, '\0');
  // A field without links holds the placeholder item: the active part alone.
  const std::string placeholder = std::string(26, ' ') + "800990101" + "9876543210000000" + "   ";
  // Some rows worth tracing: in " alfa beta, gamma" each separator moves the position on, so the
  // leading blank puts alfa at 2, and comma plus blank put gamma at 5. Dates are checked for shape
  // and month, not for the length of the month: 31021998 passes and is keyed year first, 19980231.
  // Special type 9 moves the last character to the front, abcde to eabcd; type 11 does so in each
  // group of five. An image name of 5 characters is already too long for length 5, and a 25-letter
  // word is stored whole but keyed by its first 20.
  const std::vector<TypeCase> cases = {
      {"full text positions",
       indexField(1, "Testo", "TES", kFullText, 20),
       " alfa beta, gamma",
       0,
       " alfa beta, gamma",
       {{1, 0, 0, "alfa", 1, 2}, {1, 0, 0, "beta", 1, 3}, {1, 0, 0, "gamma", 1, 5}}},
      {"full text control bytes",
       indexField(1, "Testo", "TES", kFullText, 20),
       "uno\x01"
       "due",
       0,
       "uno due",
       {{1, 0, 0, "uno", 1, 1}, {1, 0, 0, "due", 1, 2}}},
      {"long word",
       indexField(1, "Testo", "TES", kFullText, 20),
       "abcdefghijklmnopqrstuvwxy",
       0,
       "abcdefghijklmnopqrstuvwxy",
       {{1, 0, 0, "abcdefghijklmnopqrst", 1, 1}}},
      {"short and digit words",
       indexField(1, "Testo", "TES", kFullText, 20),
       "la legge 1998",
       0,
       "la legge 1998",
       {{1, 0, 0, "legge", 1, 2}}},
      {"alphanumeric",
       indexField(1, "Numero", "NUM", kAlphanumeric, 10),
       "ABC 12  ",
       0,
       "ABC 12  ",
       {{1, 0, 0, "ABC 12", 1, 0}}},
      {"alphanumeric too long", indexField(1, "Numero", "NUM", kAlphanumeric, 5), "ABCDEF", kTooLong, "", {}},
      {"alphanumeric reserved", indexField(1, "Numero", "NUM", kAlphanumeric, 5), "a#b", kReservedCharacter, "", {}},
      {"table value", indexField(1, "Tabella", "TAB", kTable, 5), "x|y", kReservedCharacter, "", {}},
      {"integer", indexField(1, "Intero", "INT", kInteger, 5), "007", 0, "7", {{1, 0, 0, "00007", 1, 0}}},
      {"integer zeros", indexField(1, "Intero", "INT", kInteger, 5), "000", 0, "0", {{1, 0, 0, "00000", 1, 0}}},
      {"integer letters", indexField(1, "Intero", "INT", kInteger, 5), "0x7", kNotDigits, "", {}},
      {"date", indexField(1, "Data", "DAT", kDate, 10), "31021998", 0, "31021998", {{1, 0, 0, "19980231", 1, 0}}},
      {"date month 13", indexField(1, "Data", "DAT", kDate, 10), "01131998", kDateFormat, "", {}},
      {"date short", indexField(1, "Data", "DAT", kDate, 10), "0102199", kKeyLength, "", {}},
      {"list",
       indexField(1, "Voci", "VOC", kMulti, 5),
       "a|b#c|d",
       kReservedCharacter,
       "a\r\nd",
       {{1, 0, 0, "a", 1, 0}, {1, 0, 0, "d", 1, 0}}},
      {"list too long item",
       indexField(1, "Voci", "VOC", kTableMulti, 3),
       "abcd|ab",
       kTooLong,
       "ab",
       {{1, 0, 0, "ab", 1, 0}}},
      {"list not indexed", indexField(1, "Voci", "VOC", kMultiNotIndexed, 5), "a|b", 0, "a\r\nb", {}},
      {"decimal", indexField(1, "Cifra", "CIF", kDecimal, 8), "12|345", 0, "0012|345", {{1, 0, 0, "0012|345", 1, 0}}},
      {"decimal format", indexField(1, "Cifra", "CIF", kDecimal, 8), "12|34", kDecimalFormat, "", {}},
      {"currency", indexField(1, "Valuta", "VAL", kCurrency, 6), "123", 0, "000123", {{1, 0, 0, "000123", 1, 0}}},
      {"range",
       indexField(1, "Intervallo", "RNG", kNumericRange, 21),
       "5|10",
       0,
       "0000000005|0000000010",
       {{1, 0, 0, "0000000005|0000000010", 1, 0}}},
      {"range format", indexField(1, "Intervallo", "RNG", kNumericRange, 21), "510", kRangeFormat, "", {}},
      {"span text",
       indexField(1, "Codice", "COD", kAlphanumericSpan, 20),
       "Codice civile",
       0,
       "Codice civile",
       {{1, 0, 0, "Codice civile", 1, 0}, {1, 0, 1, "Codice", 1, 1}, {1, 0, 1, "civile", 1, 2}}},
      {"span list",
       indexField(1, "Materie", "MAT", kTableMultiSpan, 10),
       "alfa|beta",
       0,
       "alfa\r\nbeta",
       {{1, 0, 0, "alfa", 1, 0}, {1, 0, 0, "beta", 1, 0}, {1, 0, 1, "alfa", 1, 1}, {1, 0, 1, "beta", 1, 104}}},
      {"date span",
       indexField(1, "Data", "DAT", kDateSecondForm, 10),
       "31021998",
       0,
       "31021998",
       {{1, 0, 0, "19980231", 1, 0}}},
      {"image", indexField(1, "Foto", "FOT", kImage, 20), "a.bmp|b.bmp", 0, "a.bmp|b.bmp", {}},
      {"image name too long", indexField(1, "Foto", "FOT", kImage, 5), "a.bmp", kTooLong, "", {}},
      {"law reference",
       indexField(1, "Rif", "RIF", kLawReference, 25),
       "1009805120123000000012000|2XX9805120123000000012000",
       kLawReferenceFormat,
       "1009805120123000000012000",
       {{1, 0, 0, "1009805120123000000012000", 1, 0}}},
      {"normative link",
       indexField(1, "Legami", "LEG", kNormativeLink, 54),
       link,
       0,
       link,
       {{1, 0, 0, paddedLink, 1, 0}}},
      {"normative link format",
       indexField(1, "Legami", "LEG", kNormativeLink, 54),
       "8009805",
       kNormativeLinkFormat,
       "",
       {}},
      {"normative link placeholder",
       indexField(1, "Legami", "LEG", kNormativeLink, 54),
       placeholder,
       0,
       placeholder,
       {}},
      {"normative link placeholder with a relation",
       indexField(1, "Legami", "LEG", kNormativeLink, 54),
       placeholder.substr(0, 52) + "2 ",
       kNormativeLinkFormat,
       "",
       {}},
      {"dictionary",
       indexField(1, "Voce", "VOC", kDictionary, 255),
       "diritto|civile\r\nignoto",
       kNotInThesaurus,
       "diritto|civile",
       {{1, 0, 0, "0001.0002.", 1, 0}}},
      {"special 9", indexField(1, "Codice", "COD", 9, 5), "abcde", 0, "abcde", {{1, 0, 0, "eabcd", 1, 0}}},
      {"special 9 short", indexField(1, "Codice", "COD", 9, 5), "abc", kKeyLength, "", {}},
      {"special 11",
       indexField(1, "Codice", "COD", 11, 10),
       "abcdefghij",
       0,
       "abcdefghij",
       {{1, 0, 0, "eabcdjfghi", 1, 0}}},
      {"not indexed", indexField(1, "Note", "NOT", kFullTextNotIndexed, 20), "x#y", 0, "x#y", {}},
      {"not indexed alphanumeric",
       indexField(1, "Note", "NOT", kAlphanumericNotIndexed, 5),
       "a|b",
       kReservedCharacter,
       "",
       {}},
      {"ole", indexField(1, "Ole", "OLE", kOleObject, 5), "a.doc|bb.xls", kTooLong, "", {}},
      {"structure",
       structure,
       "abc|01021999|12,345|x#y\r\ndef|||",
       0,
       "abc|01021999|0012,345|x#y\r\ndef|||",
       {{1, 1, 0, "abc", 1, 0},
        {1, 2, 0, "19990201", 1, 0},
        {1, 3, 0, "0012|345", 1, 0},
        {1, 4, 0, "x", 1, 0},
        {1, 4, 0, "y", 1, 0},
        {1, 1, 0, "def", 1, 0}}},
      {"structure sub-field",
       structure,
       "abc|0102|12,345",
       kKeyLength,
       "abc||0012,345",
       {{1, 1, 0, "abc", 1, 0}, {1, 3, 0, "0012|345", 1, 0}}},
      {"structure extra cell",
       structure,
       "a|01021999|1,000|v|extra",
       kReservedCharacter,
       "a|01021999|0001,000|v",
       {{1, 1, 0, "a", 1, 0}, {1, 2, 0, "19990201", 1, 0}, {1, 3, 0, "0001|000", 1, 0}, {1, 4, 0, "v", 1, 0}}},
      {"unique within the record", unique, "same", 0, "same", {{1, 0, 0, "same", 1, 0}}},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The second field carries a valid word. Without it a rejected value would leave the record
    // with no valid data, the record would be dropped with a second report, and both the stored
    // text and the reject count would differ.
    IndexedDatabase db(indexingDefinition({c.field, indexField(2, "Nota", "NOT", kFullText, 20)}));
    // The host's thesaurus knows this one term and gives the code that becomes the key. "ignoto"
    // has no entry, which is what the dictionary case reports.
    db.host.dictionary["diritto|civile"] = "0001.0002.";
    const AnalysisResult r = db.analyse(test::dumpInput({{c.value, "nota"}}));
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(firstReason(db.file(kErrorsFile)), c.reason) << db.file(kErrorsFile);
    EXPECT_EQ(r.rejects, c.reason ? 1 : 0);
    const auto records = storedRecords(db);
    // An assertion rather than an expectation, because the next line indexes the first record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][0], c.stored);
    std::vector<Key> keys;
    // Drops the key of the helper field. Sub-field keys stay, since they carry the number of the
    // structure they belong to.
    for (const Key& k : parseKeys(db.keyRecords)) {
      if (k.field == 1) keys.push_back(k);
    }
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(RecordAnalysis, TextFilesAndAutomaticCodes) {
  // A text file: its text is stored and cut into words; a document is
  // converted and its text kept beside it as .txt.
  IndexedDatabase db(indexingDefinition(
      {indexField(1, "File", "FIL", kTextFile, 40), indexField(2, "Codice", "TID", kAutomaticCode, 8)}));
  // The length is given because the text holds a zero byte that would end a plain literal: 5 + 1 +
  // 5 + 1 + 5 + 3 = 20. The ~ and the zero byte come out as blanks, since ~ ends a value in the
  // stored record text, and the closing \x1A and line end are dropped.
  db.fs.put("docs/legge.txt", std::string("testo~della\0legge\x1A\r\n", 20));
  db.host.documents["docs/parere.doc"] = "parere motivato";
  // Numbering starts at 7. The third file does not exist, so its record has nothing valid to store
  // and takes no number: two records are stored, as 7 and 8, and the next number is 9.
  ASSERT_EQ(
      db.analyse(test::plainInput({{"docs/legge.txt", ""}, {"docs/parere.doc", ""}, {"docs/manca.txt", ""}}), 7).result,
      1);
  EXPECT_EQ(db.fs.get("docs/parere.txt"), "parere motivato");
  const auto records = storedRecords(db);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0][0], "testo della legge");
  // The automatic code is made by the run, not read from the input: Codi, the first four letters
  // of the field name, then the record number in four bytes, low byte first. It gives no key, as
  // the key list below shows.
  EXPECT_EQ(records[0][1], std::string("Codi") + std::string("\x07\0\0\0", 4));
  EXPECT_EQ(records[1][1], std::string("Codi") + std::string("\x08\0\0\0", 4));
  EXPECT_EQ(parseKeys(db.keyRecords), (std::vector<Key>{{1, 0, 0, "testo", 7, 1},
                                                        {1, 0, 0, "della", 7, 2},
                                                        {1, 0, 0, "legge", 7, 3},
                                                        {1, 0, 0, "parere", 8, 1},
                                                        {1, 0, 0, "motivato", 8, 2}}));
  // The report quotes the path that could not be opened as the key, so the user can find the
  // missing document.
  EXPECT_NE(db.file(kErrorsFile)
                .find(englishResourceString(52 + kCannotOpen) + "\r\n     field: File\r\n     key: docs/manca.txt"),
            std::string::npos);
  EXPECT_EQ(db.analysis.nextRecord, 9);

  // In a dump a text-file field holds the text itself.
  IndexedDatabase dump(indexingDefinition({indexField(1, "File", "FIL", kTextFile, 40)}));
  ASSERT_EQ(dump.analyse(test::dumpInput({{"il testo stesso"}})).result, 1);
  EXPECT_EQ(storedRecords(dump)[0][0], "il testo stesso");
  // Two keys from three words: the two-letter "il" is left out of the index but stays in the
  // stored text.
  EXPECT_EQ(parseKeys(dump.keyRecords).size(), 2u);
}

// The text kept beside a converted document is never left half-written: a
// run stopped at any point, with or without the loss of what was not flushed,
// leaves the earlier text or the whole new one.
TEST(RecordAnalysis, TextBesideADocumentIsReplacedWhole) {
  const std::string earlier = "testo di una conversione precedente";
  const std::string converted = "parere motivato del consiglio";
  // Does one complete run on a new database and returns the text then found beside the document. A
  // crashAt of 0 means no crash. The result of the analysis is ignored because a crashed run is
  // expected to fail; what counts is the file that remains.
  auto run = [&](uint64_t crashAt, bool losePower, uint64_t* operations) {
    IndexedDatabase db(indexingDefinition({indexField(1, "File", "FIL", kTextFile, 40)}));
    db.fs.put("docs/parere.txt", earlier);
    db.host.documents["docs/parere.doc"] = converted;
    // Wraps the memory file system, and db.through sends the run by way of the wrapper. The text
    // is read afterwards from db.fs directly, since that holds what survived the crash.
    FaultInjectingFileSystem faults(db.fs);
    if (crashAt) faults.crashAt(crashAt);
    faults.losePowerOnCrash(losePower);
    db.through = &faults;
    db.analyse(test::plainInput({{"docs/parere.doc"}}));
    if (operations) *operations = faults.operations();
    return db.fs.get("docs/parere.txt");
  };
  uint64_t operations = 0;
  // The undisturbed run comes first: it proves that the text really gets replaced and counts the
  // operations, which bounds the loop below. If it failed, the loop could pass on the earlier text
  // alone and prove nothing.
  ASSERT_EQ(run(0, false, &operations), converted);
  for (const bool losePower : {false, true}) {
    // Starts at 1 because 0 switches the crash off, and includes the last operation, so the run is
    // stopped once at each step it makes.
    for (uint64_t k = 1; k <= operations; ++k) {
      const std::string kept = run(k, losePower, nullptr);
      EXPECT_TRUE(kept == converted || kept == earlier)
          << "stopped at operation " << k << " of " << operations << (losePower ? ", unflushed writes lost" : "")
          << ": \"" << kept << "\"";
    }
  }
}

TEST(RecordAnalysis, GoldenFilesOfATinyDump) {
  IndexedDatabase db(
      indexingDefinition({indexField(1, "Titolo", "TIT", kFullText, 20),
                          indexField(2, "Numero", "NUM", kAlphanumeric, 4), indexField(3, "Foto", "FOT", kImage, 20)}));
  // Content already in the live files makes the base offsets visible: new texts must start at 100
  // and new image names at 9, the length of "old.bmp" with its line end. With empty files a
  // forgotten base would go unnoticed.
  db.fs.put(db.path(kTextsFile), std::string(100, 'x'));  // texts of records indexed before
  db.fs.put(db.path(kImagesFile), "old.bmp\r\n");
  const AnalysisResult r =
      db.analyse(test::dumpInput({{"Legge quadro", "12", "a.bmp|b.bmp"}, {"", "", ""}, {"Decreto", "12345", ""}}), 41);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.stored, 2);
  EXPECT_EQ(r.rejects, 1);
  // The empty record in the middle takes no number, so the two stored ones are 41 and 42.
  EXPECT_EQ(r.nextRecord, 43);

  // Before the values stand three four-byte numbers, one for each field, giving where its value
  // starts after this header: "Legge quadro~" is 13 bytes, so the second starts at 13, and "12~"
  // puts the third at 16. Header and values make 12 + 28 = 40 bytes, so the second text begins at
  // 140 in the live file.
  const std::string text1 = std::string("\0\0\0\0\x0D\0\0\0\x10\0\0\0", 12) + "Legge quadro~12~a.bmp|b.bmp~";
  // The rejected number 12345 is stored as an empty value with its ~ kept, so the later fields
  // keep their place: starts 0, 8 and 9.
  const std::string text2 = std::string("\0\0\0\0\x08\0\0\0\x09\0\0\0", 12) + "Decreto~~~";
  EXPECT_EQ(db.file(kNewTextsFile), text1 + text2);
  // Text offset, length, -1, image offset (or -1), image count, -1, -1, -1.
  const std::string pnt =
      longs({100, static_cast<int32_t>(text1.size()), -1, 9}) + std::string("\x02\0", 2) + longs({-1, -1, -1}) +
      longs({static_cast<int32_t>(100 + text1.size()), static_cast<int32_t>(text2.size()), -1, -1}) +
      std::string("\0\0", 2) + longs({-1, -1, -1});
  // Two entries of 30 bytes: four numbers, a two-byte image count, three numbers. The first reads
  // 100, 40, -1, 9 and count 2; the second 140, 22, -1, -1 and count 0, as a record without images
  // has no image offset.
  EXPECT_EQ(db.file(kNewPointersFile), pnt);
  // The names wait in fimg.new for the run's commit, which puts them at the
  // end of fimg.ind, where the entries point.
  EXPECT_EQ(db.file(kImagesFile), "old.bmp\r\n");
  EXPECT_EQ(db.file(kNewImagesFile), "a.bmp\r\nb.bmp\r\n");

  // Keys are expected in the order they are met, by record and then by field, not sorted; sorting
  // is left to a later step of the run.
  std::string keys;
  for (const keyindex::SortRecord& k : std::vector<keyindex::SortRecord>{{1, 0, 0, "Legge", 41, 1},
                                                                         {1, 0, 0, "quadro", 41, 2},
                                                                         {2, 0, 0, "12", 41, 0},
                                                                         {1, 0, 0, "Decreto", 42, 1}}) {
    keyindex::appendSortRecord(keys, k);
  }
  EXPECT_EQ(db.keyRecords, keys);
  // The first record spelt out, so that a change made alike in writer and parser still shows.
  // After the length 21 come field and sub-field in three digits, the kind, the key with its zero
  // byte, then record 41 and position 1. The literal is split in pieces because \0 followed
  // directly by the digits 00 would be read as one octal escape.
  EXPECT_EQ(db.keyRecords.substr(0, 23), std::string("\x15\0"
                                                     "001000"
                                                     "0Legge\0"
                                                     "\x29\0\0\0"
                                                     "\x01\0\0\0",
                                                     23));

  // The empty record is skipped without a word; the over-long number is reported.
  EXPECT_EQ(db.file(kErrorsFile),
            " * error record 42 database * \r\n"
            "     The key exceeds the maximum length attributed in database definition.\r\n"
            "     field: Numero\r\n"
            "     key: 12345\r\n");
}

TEST(RecordAnalysis, WholeRecordRejects) {
  IndexedDatabase db(indexingDefinition({indexField(1, "Titolo", "TIT", kFullText, 20, /*required=*/true),
                                         indexField(2, "Numero", "NUM", kAlphanumeric, 4),
                                         indexField(3, "Note", "NOT", kFullTextNotIndexed, 20)}));
  // The required title is empty (16); the second record passes; the third
  // holds nothing but a field that is not indexed and is skipped.
  const AnalysisResult r = db.analyse(test::dumpInput({{"", "7", ""}, {"titolo", "7", ""}, {"", "", "x"}}));
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.stored, 1);
  EXPECT_EQ(r.rejects, 1);
  // The record is refused before it gets a number, so the report shows * in its place and quotes
  // the record as read.
  EXPECT_EQ(db.file(kErrorsFile),
            " * error record * database * \r\n"
            "     Invalid key in required field.\r\n"
            "     field: Titolo\r\n"
            "     record: ~7~~\r\n");
  // The stored record is the second of the input but has number 1: refused and skipped records use
  // up no numbers.
  EXPECT_EQ(parseKeys(db.keyRecords), (std::vector<Key>{{1, 0, 0, "titolo", 1, 1}, {2, 0, 0, "7", 1, 0}}));

  // A record whose values are all rejected or empty holds no valid data (6).
  IndexedDatabase none(indexingDefinition(
      {indexField(1, "Numero", "NUM", kAlphanumeric, 4), indexField(2, "Note", "NOT", kFullTextNotIndexed, 20)}));
  const AnalysisResult n = none.analyse(test::dumpInput({{"123456", ""}}));
  ASSERT_EQ(n.result, 1);
  EXPECT_EQ(n.stored, 0);
  // One faulty value counts twice here, once for the value itself and once for the record it
  // leaves without valid data.
  EXPECT_EQ(n.rejects, 2);
  EXPECT_EQ(none.file(kErrorsFile),
            " * error record 1 database * \r\n"
            "     The key exceeds the maximum length attributed in database definition.\r\n"
            "     field: Numero\r\n"
            "     key: 123456\r\n"
            " * error record 1 database * \r\n"
            "     The record does not contain valid data.\r\n"
            "     field: \r\n"
            "     record: 123456~~\r\n");
  EXPECT_TRUE(none.keyRecords.empty());
  EXPECT_TRUE(none.file(kNewTextsFile).empty());
}

TEST(RecordAnalysis, UniqueKeysInTheRunAndInTheIndex) {
  auto fields = std::vector<definition::FieldEntry>{indexField(1, "Numero", "NUM", kAlphanumeric, 10, false, true),
                                                    indexField(2, "Data", "DAT", kDate, 10, false, true),
                                                    indexField(3, "Titolo", "TIT", kFullText, 20)};
  IndexedDatabase db(indexingDefinition(fields));
  // The live index already holds "L1" with postings and "L2" without.
  BuildSettings settings{db.folder, '/', &db.def.fields, false, 1, 10};
  ASSERT_EQ(writeKeyIndexes(db.fs, settings, std::vector<KeyOccurrence>{{1, 0, 0, "L1", 3, 0}}).result, 1);
  // The file holds the single entry of L1. A copy of it, renamed, makes the entry of L2; the new
  // key has the same length, so nothing after it moves. The key fills 10 bytes, the length of the
  // field, and the number behind it at byte 10 is set to -1, which marks a key without postings.
  std::string index = db.file("find1.ind");
  std::string second = index;
  second.replace(0, 2, "L2");
  packLong(-1, second.data() + 10);
  db.fs.put(db.path("find1.ind"), index + second);

  // A duplicate value is emptied and the rest of its record is kept, as in records 1 and 3. Record
  // 4 holds nothing but the duplicate, so it is dropped, and it brings two of the four rejects.
  const AnalysisResult r = db.analyse(test::dumpInput({{"L1", "", "a"},          // in the index
                                                       {"L2", "01011999", "b"},  // postings -1: free
                                                       {"L3", "01011999", "c"},  // the date is taken by record 2
                                                       {"L3", "", ""},           // L3 taken
                                                       {"L4", "", "tolto"}}),
                                      10);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.rejects, 4);  // the last duplicate leaves its record without valid data
  const auto records = storedRecords(db);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0][0], "");
  EXPECT_EQ(records[1][0], "L2");
  EXPECT_EQ(records[2][1], "");
  EXPECT_EQ(records[3][0], "L4");

  // A value of a record that was not stored does not take the key.
  auto structure = indexField(2, "Atti", "ATT", kStructure, 0);
  structure.subFields = {indexField(1, "Tipo", "TIP", kAlphanumeric, 10, true),
                         indexField(2, "Anno", "ANN", kInteger, 4)};
  // The first record claims K1 and is then dropped because its required sub-field is empty. The
  // second must still be able to take K1, so a claim may count just once its record is stored.
  IndexedDatabase again(indexingDefinition({fields[0], structure}));
  ASSERT_EQ(again.analyse(test::dumpInput({{"K1", "|1998"}, {"K1", "legge|1998"}})).result, 1);
  EXPECT_EQ(again.analysis.stored, 1);
  EXPECT_EQ(storedRecords(again)[0][0], "K1");
}

TEST(RecordAnalysis, DataEntryInput) {
  const auto fields = std::vector<definition::FieldEntry>{
      indexField(1, "Titolo", "TIT", kFullText, 20), indexField(2, "Numero", "NUM", kAlphanumeric, 4, false, true)};
  {
    IndexedDatabase db(indexingDefinition(fields));
    // This input goes through a record store built for the same field table, and the run reports
    // the kind it recognised.
    const AnalysisResult r = db.analyse(test::recordStoreInput(fields, {{"uno", "1"}, {"due", "2"}}));
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.kind, InputKind::dataEntry);
    EXPECT_EQ(r.stored, 2);
    EXPECT_FALSE(db.fs.exists(db.path(kErrorsFile)));
  }
  {
    // The hand-off file; a duplicate inside one data-entry input stops the run with a box.
    IndexedDatabase db(indexingDefinition(fields));
    ASSERT_EQ(db.analyse(test::recordStoreInput(fields, {{"uno", "1"}}, true)).result, 1);
    IndexedDatabase twice(indexingDefinition(fields));
    // In a dump the second "1" would be emptied and reported in the error file. Here the run fails
    // with -1, and the same report goes to the host as a text.
    const AnalysisResult r = twice.analyse(test::recordStoreInput(fields, {{"uno", "1"}, {"due", "1"}}));
    EXPECT_EQ(r.result, -1);
    ASSERT_EQ(twice.host.texts.size(), 1u);
    EXPECT_EQ(twice.host.texts[0],
              " * error record 2 data-entry * \r\n"
              "     The key is duplicated.\r\n"
              "     field: Numero\r\n"
              "     key: 1\r\n");
  }
  {
    // A record store for another field table, one whose write did not
    // finish, and records of the wrong shape.
    IndexedDatabase db(indexingDefinition(fields));
    auto other = fields;
    // A length of 5 instead of 4 is enough for the store to count as made for another definition;
    // the run refuses it rather than read values under the wrong limits.
    other[1].length = 5;
    EXPECT_EQ(db.analyse(test::recordStoreInput(other, {{"uno", "1"}})).result, -1);
    std::string blank = test::recordStoreInput(fields, {{"uno", "1"}});
    // The first byte of the store tells whether its writing was finished; a blank there stands for
    // a write that was cut off.
    blank[0] = ' ';
    EXPECT_EQ(db.analyse(blank).result, -1);
    EXPECT_EQ(db.analyse(test::recordStoreInput(fields, {{"uno"}})).result, -1);
    // The damaged hand-off file is named.
    EXPECT_EQ(db.host.messages, (std::vector<std::string>{"E001", "S043:" + db.path("input.dat")}));
    ASSERT_EQ(db.host.texts.size(), 1u);
    EXPECT_NE(db.host.texts[0].find("The record does not contain valid data."), std::string::npos);
    // A well-formed store without records is not an error: the result is 0 and the host is told.
    // The host's messages pile up over the runs on this database, so the last one is looked at.
    EXPECT_EQ(db.analyse(test::recordStoreInput(fields, {})).result, 0);
    EXPECT_EQ(db.host.messages.back(), "S035");
  }
}

TEST(RecordAnalysis, RecordStoreDirectory) {
  const auto fields = std::vector<definition::FieldEntry>{indexField(1, "Titolo", "TIT", kFullText, 20)};
  // The directory block lies at 1024 and the entry of record n at 1024 + 4n, so record 2 is at
  // 1032 and record 1 at 1028. An entry of -1 marks a deleted record.
  std::string store = test::recordStoreInput(fields, {{"uno"}, {"due"}, {"tre"}});
  // Record 2 deleted; the count says two live records.
  packLong(-1, store.data() + 1024 + 8);
  // The count at byte 400 is of live records and must agree with the directory. It goes from 3 to
  // 2 together with the deletion; left at 3 it would make the store count as damaged, like the
  // count of 9 below.
  packWord(2, store.data() + 400);
  IndexedDatabase db(indexingDefinition(fields));
  ASSERT_EQ(db.analyse(store).result, 1);
  EXPECT_EQ(storedRecords(db), (std::vector<std::vector<std::string>>{{"uno"}, {"tre"}}));

  // A directory block beyond the file, a record beyond it, a count the directory does not hold.
  for (auto damage :
       std::vector<std::function<void(std::string&)>>{[](std::string& s) { packLong(1 << 20, s.data() + 512); },
                                                      [](std::string& s) { packLong(5000, s.data() + 1028); },
                                                      [](std::string& s) { packWord(9, s.data() + 400); }}) {
    // A new store for each damage, so that a failure can come from that one change alone.
    std::string bad = test::recordStoreInput(fields, {{"uno"}, {"due"}});
    damage(bad);
    IndexedDatabase d(indexingDefinition(fields));
    EXPECT_EQ(d.analyse(bad).result, -1);
    EXPECT_EQ(d.host.messages, std::vector<std::string>{"S043:" + d.path("input.dat")});
  }
}

TEST(RecordAnalysis, DumpAndPlainInputShapes) {
  const auto fields = std::vector<definition::FieldEntry>{indexField(1, "Titolo", "TIT", kFullText, 20),
                                                          indexField(2, "Numero", "NUM", kAlphanumeric, 4)};
  // A partial record after the last byte 2 is left out; the input file stays as it was.
  IndexedDatabase db(indexingDefinition(fields));
  const std::string plain = test::plainInput({{"uno", "1"}, {"due", "2"}}) + "tre~";
  ASSERT_EQ(db.analyse(plain).result, 1);
  EXPECT_EQ(db.analysis.kind, InputKind::plain);
  EXPECT_EQ(db.analysis.stored, 2);
  EXPECT_EQ(db.file("input.dat"), plain);

  // A record whose byte 2 does not follow its last value.
  IndexedDatabase bad(indexingDefinition(fields));
  // The second record has three values for two fields, so after its last expected value comes more
  // text instead of byte 2. The message gives the record's place in the input, and the run fails
  // as a whole: record 1 is not kept.
  EXPECT_EQ(bad.analyse(test::dumpInput({{"uno", "1"}, {"due", "2", "3"}, {"tre", "3"}})).result, -1);
  EXPECT_EQ(bad.host.messages, std::vector<std::string>{"S045:2"});
  // In a dump an unfinished last record is an error, unlike in the plain input above, where the
  // incomplete tail is left out and the rest is stored.
  EXPECT_EQ(bad.analyse(test::dumpInput({}) + "a~b~").result, -1);
  EXPECT_EQ(bad.host.messages.back(), "S045:1");
  // A dump without records: nothing to do.
  EXPECT_EQ(bad.analyse(test::dumpInput({})).result, 0);
  // A missing input.
  bad.host.messages.clear();
  bad.fs.remove(bad.path("input.dat"));
  // Built by hand because the fixture's analyse first writes its argument to input.dat, which
  // would rule out a missing input.
  AnalysisSettings s;
  s.databaseFolder = bad.folder;
  s.separator = '/';
  s.inputPath = bad.path("absent.dat");
  s.definition = &bad.def;
  MemoryKeySink sink;
  // A missing input gives 0, nothing done, and not -1; the host is told which file was looked for.
  EXPECT_EQ(analizzaRecord(bad.fs, s, bad.host, sink).result, 0);
  EXPECT_EQ(bad.host.messages, std::vector<std::string>{"F002:db/absent.dat"});

  // Key records hold field numbers in three digits: a larger number is refused before anything is written.
  IndexedDatabase big(indexingDefinition({indexField(1000, "Titolo", "TIT", kFullText, 20)}));
  EXPECT_EQ(big.analyse(test::dumpInput({{"uno"}})).result, -1);
  EXPECT_EQ(big.host.messages, std::vector<std::string>{"S091:TIT"});
  // Checks the order of the steps: the definition is refused before the new files are created, so
  // there is nothing to clean up.
  EXPECT_FALSE(big.fs.exists(big.path(kNewTextsFile)));
  IndexedDatabase none(indexingDefinition({}));
  EXPECT_EQ(none.analyse(test::dumpInput({{"uno"}})).result, -1);
  EXPECT_EQ(none.host.messages, std::vector<std::string>{"A099"});
}

TEST(RecordAnalysis, CodedTextsDecodeToThePlainForm) {
  const auto fields = std::vector<definition::FieldEntry>{indexField(1, "Titolo", "TIT", kFullText, 20),
                                                          indexField(2, "Numero", "NUM", kAlphanumeric, 4)};
  test::KeyOptions options;
  options.coded = true;
  IndexedDatabase db(indexingDefinition(fields, options));
  // \xE8 is a byte outside ASCII; it must come back unchanged, so the coding has to handle full
  // bytes and not just seven-bit text.
  ASSERT_EQ(db.analyse(test::dumpInput({{"Legge regionale", "12"}, {"Decreto \xE8", "13"}})).result, 1);
  const std::string pnt = db.file(kNewPointersFile);
  const std::string texts = db.file(kNewTextsFile);
  const std::vector<std::vector<std::string>> expected = {{"Legge regionale", "12"}, {"Decreto \xE8", "13"}};
  for (size_t r = 0; r < 2; ++r) {
    const records::RecordPnt e = records::unpackPnt(
        {reinterpret_cast<const uint8_t*>(pnt.data() + r * records::kPntEntrySize), records::kPntEntrySize});
    // Each record is decoded alone from its own offset and length, as a reader fetching a single
    // record would do. A coding that ran on from one record to the next would fail at the second.
    auto plain = TextCodec::builtin().decode(
        {reinterpret_cast<const uint8_t*>(texts.data()) + e.textOffset, static_cast<size_t>(e.textLength)});
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, records::composeRecordText(expected[r]));
  }
}

TEST(RecordAnalysis, StopWordsAndOptions) {
  test::KeyOptions options;
  options.stopWords = 1;
  options.shortWords = 1;
  IndexedDatabase db(indexingDefinition({indexField(1, "Titolo", "TIT", kFullText, 20)}, options));
  db.fs.put(db.path(kStopWordsFile), test::stopWordFile({"della", "la"}));
  // Stop words match without regard to case, so both La and DELLA give no key, and neither does
  // 12. They still count as positions: legge stays 2 and Regione 4, which keeps distances between
  // words as they are in the text.
  ASSERT_EQ(db.analyse(test::dumpInput({{"La legge DELLA Regione 12"}})).result, 1);
  EXPECT_EQ(parseKeys(db.keyRecords), (std::vector<Key>{{1, 0, 0, "legge", 1, 2}, {1, 0, 0, "Regione", 1, 4}}));
  // The list is required when the option asks for it.
  db.fs.remove(db.path(kStopWordsFile));
  // The run fails instead of indexing without the list, which would put stop words in the index
  // unnoticed.
  EXPECT_EQ(db.analyse(test::dumpInput({{"testo"}})).result, -1);
  EXPECT_EQ(db.host.messages.back(), "F002:db/stopword.ths");
}

TEST(RecordAnalysis, StopsForTheUserAndForOverlongSpecialValues) {
  IndexedDatabase db(
      indexingDefinition({indexField(1, "Titolo", "TIT", kFullText, 20), indexField(2, "Cod", "COD", 9, 5)}));
  db.host.interruptAt = 2;
  // An interrupted run gives 0, like a run with nothing to do, so the message is what tells them
  // apart. The two records handled before the stop are still counted as stored.
  EXPECT_EQ(db.analyse(test::dumpInput({{"uno", ""}, {"due", ""}, {"tre", ""}})).result, 0);
  EXPECT_EQ(db.host.messages, std::vector<std::string>{"S036"});
  EXPECT_EQ(db.analysis.stored, 2);

  // Sets the host back to not interrupting, otherwise the next run would stop too.
  db.host.interruptAt = 0;
  // A special value that is too short is merely rejected, as in the table of types, but one longer
  // than the field stops the whole run with a text for the user: abcdefg has 7 characters for a
  // length of 5.
  EXPECT_EQ(db.analyse(test::dumpInput({{"uno", "abcde"}, {"due", "abcdefg"}})).result, -1);
  ASSERT_EQ(db.host.texts.size(), 1u);
  EXPECT_EQ(db.host.texts[0], englishResourceString(1) + "2 Cod: abcdefg...");
}

TEST(RecordAnalysis, AutonumbersAndRequiredSubFields) {
  auto structure = indexField(2, "Atti", "ATT", kStructure, 0);
  structure.subFields = {indexField(1, "Tipo", "TIP", kAlphanumeric, 10, true),
                         indexField(2, "Anno", "ANN", kInteger, 4)};
  definition::AutonumberEntry a;
  // The entry belongs to the field with the same code. Prefix and digits together give the field
  // its length, 2 + 4 = 6, so PR02 does not fit the form.
  a.code = "PRO";
  a.prefix = "PR";
  a.digits = 4;
  IndexedDatabase db(indexingDefinition(
      {indexField(1, "Protocollo", "PRO", kAutonumber, 6), structure, indexField(3, "T", "TIT", kFullText, 20)}, {},
      {a}));
  // A duplicate in an autonumber field drops its whole record, even though "due" is a valid title;
  // a duplicate in an ordinary unique field empties just the value. Records 1 and 5 of the input
  // remain and become 1 and 2.
  const AnalysisResult r = db.analyse(test::dumpInput({{"PR0001", "legge|1998", "uno"},
                                                       {"PR0001", "", "due"},           // duplicate: dropped
                                                       {"PR02", "", "tre"},             // format (16 before extraction)
                                                       {"PR0003", "|1998", "quattro"},  // required sub-field empty
                                                       {"PR0004", "decreto", "cinque"}}));
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.stored, 2);
  EXPECT_EQ(r.rejects, 3);
  EXPECT_EQ(storedRecords(db)[1][1], "decreto");
  const std::string errors = db.file(kErrorsFile);
  EXPECT_NE(errors.find("     The key is duplicated.\r\n     field: Protocollo\r\n     key: PR0001\r\n"),
            std::string::npos);
  // The field is named with its structure, "Atti - Tipo", and the whole record is quoted, as it is
  // the record and not one value that is refused.
  EXPECT_NE(
      errors.find("     Required field is empty.\r\n     field: Atti - Tipo\r\n     record: PR0003~|1998~quattro~"),
      std::string::npos);
  // Keys of the stored records only, with the sub-field numbers.
  EXPECT_EQ(parseKeys(db.keyRecords), (std::vector<Key>{{1, 0, 0, "PR0001", 1, 0},
                                                        {2, 1, 0, "legge", 1, 0},
                                                        {2, 2, 0, "1998", 1, 0},
                                                        {3, 0, 0, "uno", 1, 1},
                                                        {1, 0, 0, "PR0004", 2, 0},
                                                        {2, 1, 0, "decreto", 2, 0},
                                                        {3, 0, 0, "cinque", 2, 1}}));
}

// Records of every kind of field in one database, with values that are
// rejected, unique numbers taken twice, records without data and records
// dropped whole, so that kept and left-out records alternate.
struct MixedArchive {
  // The definition that the records were made for. Each record has one value for each field, in
  // this order, so the two are used together.
  std::vector<definition::FieldEntry> fields;
  std::vector<std::vector<std::string>> records;
};

// Makes n records from a seed, so runs within one test program see the same input. The values come
// from one random stream: adding, removing or reordering a pick changes everything generated after
// it.
MixedArchive mixedArchive(uint32_t seed, size_t n) {
  static const char* words[] = {"legge", "decreto", "regione", "la", "tributi", "sanit\xE0", "1998", "ambiente", "n"};
  MixedArchive a;
  auto structure = indexField(4, "Atti", "ATT", kStructure, 0);
  structure.subFields = {indexField(1, "Tipo", "TIP", kAlphanumeric, 10, true),
                         indexField(2, "Anno", "ANN", kInteger, 4), indexField(3, "Nota", "NOT", kFullText, 30)};
  a.fields = {indexField(1, "Numero", "NUM", kAlphanumeric, 6, false, true),
              indexField(2, "Titolo", "TIT", kFullText, 0),
              indexField(3, "Soggetti", "SOG", kMulti, 12),
              structure,
              indexField(5, "Foto", "FOT", kImage, 12),
              indexField(6, "Codice", "COD", kAutomaticCode, 9),
              indexField(7, "Data", "DAT", kDate, 10),
              indexField(8, "Testo", "TXT", kFullText, 0)};
  std::mt19937 rng(seed);
  // Gives a number from 0 to k - 1. k must be at least 1, since k - 1 would wrap round for 0. Used
  // as a condition, pick(k) is false once in k times.
  auto pick = [&](size_t k) { return std::uniform_int_distribution<size_t>(0, k - 1)(rng); };
  // From none up to the given number of words, so empty texts occur as well.
  auto text = [&](size_t most) {
    std::string t;
    for (size_t w = 0, m = pick(most + 1); w < m; ++w) t += (w ? " " : "") + std::string(words[pick(std::size(words))]);
    return t;
  };
  for (size_t i = 0; i < n; ++i) {
    std::vector<std::string> r(a.fields.size());
    // One record in four has no number. Of the others a third draw from 0 to i and so may repeat
    // an earlier one, and one in twenty gets "toolong" added, which passes the length of 6
    // whatever the digits are.
    if (pick(4)) r[0] = std::to_string(pick(3) ? i : pick(i + 1)) + (pick(20) ? "" : "toolong");
    r[1] = text(6);
    // The extra item has 19 characters for a length of 12, so now and then one item of a list is
    // rejected while its neighbours may stay.
    if (pick(2)) r[2] = text(1) + "|" + text(1) + (pick(10) ? "" : "|parola troppo lunga");
    // Once in eight the required first cell is empty, which drops the whole record and not just
    // the value.
    if (pick(2)) r[3] = (pick(8) ? "legge" : "") + std::string("|19") + std::to_string(pick(100)) + "|" + text(3);
    if (pick(3) == 0) r[4] = "f" + std::to_string(i) + ".bmp|g.bmp";
    // Years below 10 come out with one digit: 15, 03, 19 and 7 make 1503197, seven digits, which
    // is rejected for its length. The automatic code, r[5], is left empty because the run makes
    // it.
    if (pick(2))
      r[6] = std::to_string(10 + pick(20)) + "0" + std::to_string(1 + pick(9)) + "19" + std::to_string(pick(100));
    r[7] = text(40);
    a.records.push_back(std::move(r));
  }
  return a;
}

// The records are read and checked on the calling thread and finished
// (word keys, texts) on workers: every file and key record as one thread
// writes them, for plain and coded texts, batches of every fill.
TEST(RecordAnalysis, WorkerThreadsWriteWhatOneThreadWrites) {
  const MixedArchive archive = mixedArchive(5, 700);
  for (const bool coded : {false, true}) {
    test::KeyOptions options;
    options.coded = coded;
    options.stopWords = 1;
    // Does one run on a new database; the thread count must be set before analyse. The stop-word
    // list has to be there because the options ask for it, and the earlier image name makes the
    // image offsets start at 9 instead of 0.
    auto analysed = [&](unsigned threads, size_t records) {
      auto db = std::make_unique<IndexedDatabase>(indexingDefinition(archive.fields, options));
      db->fs.put(db->path(kStopWordsFile), test::stopWordFile({"la"}));
      db->fs.put(db->path(kImagesFile), "old.bmp\r\n");
      db->threads = threads;
      db->analyse(test::dumpInput({archive.records.begin(), archive.records.begin() + ptrdiff_t(records)}), 11);
      return db;
    };
    for (const size_t records : {size_t{700}, size_t{33}, size_t{64}}) {
      const auto one = analysed(1, records);
      ASSERT_EQ(one->analysis.result, 1);
      // Guards the comparison itself: if the generated records caused no rejects, equal results
      // would say nothing about keeping reports in order.
      ASSERT_GT(one->analysis.rejects, 0);
      for (const unsigned threads : {2u, 4u, 8u}) {
        SCOPED_TRACE(std::to_string(records) + " records, " + std::to_string(threads) + " threads" +
                     (coded ? ", coded" : ""));
        const auto many = analysed(threads, records);
        EXPECT_EQ(many->analysis.result, 1);
        EXPECT_EQ(many->analysis.stored, one->analysis.stored);
        EXPECT_EQ(many->analysis.rejects, one->analysis.rejects);
        EXPECT_EQ(many->analysis.nextRecord, one->analysis.nextRecord);
        // Compares inside EXPECT_TRUE so that a mismatch does not print whole binary files.
        // Equality of the stream means that order matters too: workers may finish in any order,
        // but their output must be joined in the order of the input.
        EXPECT_TRUE(many->keyRecords == one->keyRecords);
        for (const char* name : {kNewTextsFile, kNewPointersFile, kNewImagesFile, kErrorsFile}) {
          EXPECT_TRUE(many->file(name) == one->file(name)) << name;
        }
      }
    }
  }
}

// A run stopped by the user or by a failing write while workers hold
// batches: every thread is joined and the stop is reported as on one thread.
TEST(RecordAnalysis, WorkerThreadsStopWithTheRun) {
  const MixedArchive archive = mixedArchive(6, 400);
  // Accepts 149 writes and refuses the 150th, so the failure comes in the middle of the run, with
  // records still to do. The counter is a plain int, so calls to the sink must not overlap.
  struct FailingSink : KeySink {
    bool write(const char*, size_t) override { return ++writes < 150; }
    int writes = 0;
  };
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    IndexedDatabase db(indexingDefinition(archive.fields));
    db.threads = threads;
    db.host.interruptAt = 100;
    EXPECT_EQ(db.analyse(test::dumpInput(archive.records)).result, 0);
    EXPECT_EQ(db.host.messages.back(), "S036");

    db.host.interruptAt = 0;
    db.fs.put(db.path("input.dat"), test::dumpInput(archive.records));
    // Called directly and not through the fixture, so that the failing sink can be passed in.
    AnalysisSettings s;
    s.databaseFolder = db.folder;
    s.separator = '/';
    s.inputPath = db.path("input.dat");
    s.definition = &db.def;
    s.threads = threads;
    FailingSink sink;
    EXPECT_EQ(analizzaRecord(db.fs, s, db.host, sink).result, -1);
    // Exactly 150: after the refused write nothing more reaches the sink, with four threads as
    // with one.
    EXPECT_EQ(sink.writes, 150);
  }
}

// Reports a file of ftext.ind as large as the offsets allow.
class HugeTextsFileSystem : public test::MemoryFileSystem {
 public:
  // Opens the real file first, so a missing file or an error is passed on unchanged. The
  // substitute is returned just for the live text file; the new texts go to an ordinary memory
  // file.
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    auto file = MemoryFileSystem::open(path, mode, share, error);
    if (!file || path.find(kTextsFile) == std::string::npos) return file;
    struct Huge : File {
      // Success with no bytes, as at the end of a file: the content is not meant to matter, just
      // the size.
      bool read(uint64_t, void*, size_t, size_t* got) override {
        *got = 0;
        return true;
      }
      // Refuses to write, so a run that tried to add to the live texts directly would show up as a
      // failure.
      bool write(uint64_t, const void*, size_t) override { return false; }
      // 2147483632, which is 15 below the largest signed 32-bit number. The first record needs 4 +
      // 5 = 9 bytes and still fits; the second needs 4 + 28 = 32 and would pass the limit.
      bool size(uint64_t* out) override {
        *out = 0x7FFFFFF0;
        return true;
      }
      bool truncate(uint64_t) override { return false; }
      bool flush() override { return true; }
    };
    return std::make_unique<Huge>();
  }
};

TEST(RecordAnalysis, OffsetsNeverPassTwoGigabytes) {
  HugeTextsFileSystem fs;
  fs.put("db/ftext.ind", "");
  fs.put("db/fimg.ind", "");
  fs.put("db/input.dat", test::dumpInput({{"poco"}, {"un testo che non ci sta piu"}}));
  const auto def = indexingDefinition({indexField(1, "Titolo", "TIT", kFullText, 20)});
  AnalysisSettings s;
  s.databaseFolder = "db";
  s.separator = '/';
  s.inputPath = "db/input.dat";
  s.definition = &def;
  test::RecordingHost host;
  MemoryKeySink sink;
  // The run fails as a whole instead of keeping the record that fitted. The message names the live
  // file, since that is the one that would grow too large, although the bytes are written to the
  // new file.
  EXPECT_EQ(analizzaRecord(fs, s, host, sink).result, -1);
  EXPECT_EQ(host.messages, std::vector<std::string>{"F008:db/ftext.ind"});
}

TEST(RecordAnalysis, RunsOnThePlatformFileSystem) {
  // The same analysis on real files, which brings in the platform's separator and its own opening
  // and sharing of files. The live text and image files are created empty first, since new offsets
  // count from their sizes.
  test::TempDir dir;
  FileSystem& fs = test::platformFileSystem();
  const auto def = indexingDefinition({indexField(1, "Titolo", "TIT", kFullText, 20)});
  test::writeFile(dir.file(kTextsFile), "");
  test::writeFile(dir.file(kImagesFile), "");
  test::writeFile(dir.file("DBASE.DAT"), test::dumpInput({{"Legge quadro"}, {"Decreto legge"}}));
  AnalysisSettings s;
  s.databaseFolder = dir.path();
  s.separator = test::separator();
  s.inputPath = dir.file("DBASE.DAT");
  s.definition = &def;
  test::RecordingHost host;
  MemoryKeySink sink;
  const AnalysisResult r = analizzaRecord(fs, s, host, sink);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.stored, 2);
  EXPECT_EQ(test::readFile(dir.file(kNewPointersFile)).size(), 2 * records::kPntEntrySize);
  EXPECT_EQ(test::readFile(dir.file(kErrorsFile)), "");
}

}  // namespace
}  // namespace tolmeris::indexing
