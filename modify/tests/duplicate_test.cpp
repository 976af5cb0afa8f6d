// A shown record saved as a new one: the hand-off file's bytes for each kind
// of value, the record that holds nothing, the checks that refuse a value
// before anything is written, and the autonumber a duplicate proposes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_builder.h"
#include "duplicate_record.h"
#include "entry_test_host.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"

using namespace tolmeris;
using namespace tolmeris::modify;

namespace {

// An edited value counts only together with the modified flag: modified with `edited` left empty
// stands for a field the user emptied. The autonumber members and the dropped-file mark keep their
// defaults, so a test that needs them sets them afterwards.
FieldSlot slotOf(const std::string& name, int type, SlotValue loaded, bool modified = false, SlotValue edited = {}) {
  FieldSlot s;
  s.name = name;
  s.type = type;
  s.loaded = std::move(loaded);
  s.edited = std::move(edited);
  s.modified = modified;
  return s;
}

// A caption bears the name of the field it labels, so code that finds a slot by name has to pass
// over this type.
FieldSlot caption(const std::string& name) {
  FieldSlot s;
  s.name = name;
  s.type = kCaptionSlot;
  return s;
}

// Records what the save asked and answers as told.
struct FakeChecks : DuplicateChecks {
  // One text per check, in the order asked, such as "unique NUM 120". Comparing the whole list
  // proves both which checks ran and that no other came between them.
  std::vector<std::string> calls;
  std::vector<std::string> keys;  // values already keys of their field
  // 1 lets the number through and 0 refuses it, the same convention the two uniqueness checks
  // follow.
  int autonumberAnswer = 1;
  std::string textFilePath = "C:\\locale\\tolm_001\\filetxt.tmp";
  std::string textFileText;
  std::vector<std::string> messages;

  // Stops at the first value that is already a key, so the values after it leave no trace in
  // `calls`. With keys {"b"}, the list a, b logs both items and answers 0.
  int uniqueValues(const definition::FieldEntry& f, std::vector<std::string>& values) override {
    for (const auto& v : values) {
      calls.push_back("unique " + f.code + " " + v);
      if (std::find(keys.begin(), keys.end(), v) != keys.end()) return 0;
    }
    return 1;
  }
  // Logs in the same form as one item of the list check, so an expectation on `calls` does not
  // tell which of the two was asked.
  int uniqueValue(const definition::FieldEntry& f, const std::string& value) override {
    calls.push_back("unique " + f.code + " " + value);
    return std::find(keys.begin(), keys.end(), value) != keys.end() ? 0 : 1;
  }
  // The text is passed by reference and could be replaced by another number. Here it is left as it
  // came, so the body shows the copied number itself.
  int autonumber(const definition::FieldEntry& f, const FieldSlot&, std::string& text) override {
    calls.push_back("autonumber " + f.code + " " + text);
    return autonumberAnswer;
  }
  // Items are joined by blanks, and an item may hold a blank of its own: "x y" and "p q" are
  // logged as "table VOC x y p q".
  int addToTable(const definition::FieldEntry& f, const std::vector<std::string>& values) override {
    std::string joined;
    for (const auto& v : values) joined += " " + v;
    calls.push_back("table " + f.code + joined);
    return 1;
  }
  // Keeps the text for the test and hands back a fixed path without touching the disk. That path,
  // not the text, is what must turn up in the body.
  int writeTextFile(const std::string& text, std::string* path) override {
    textFileText = text;
    *path = textFilePath;
    return 1;
  }
  // Joins code and insert with a blank, which gives texts such as "E004 Data" or "E046 ~".
  void message(const char* code, const std::string& insert) override { messages.push_back(std::string(code) + " " + insert); }
};

// The bytes of tolmdoc.tmp holding `body`, as the hand-off file lays them out.
std::string handOffBytes(const std::string& body) {
  // The header is 1536 zero bytes with a few values set in it. The name replaces eight characters
  // by eight, so the length, and with it each later offset, stays the same.
  std::string b(1536, '\0');
  b.replace(0, 8, "Tolmeris");
  packWord(1, b.data() + 400);
  packLong(1024, b.data() + 512);
  // The body's start and its length stand side by side at 1024 and 1028. The start is 1536 because
  // the body follows the header directly, and the length counts the closing "~" and \x02 too.
  packLong(1536, b.data() + 1024);
  packLong(static_cast<int32_t>(body.size()), b.data() + 1028);
  return b + body;
}

// Each row goes through both stages, composing the body and writing the file, so a wrong byte
// shows up at the stage that made it. In the short link row the four characters "ab\0c" become "ab
// c" and 50 blanks fill them up to 54.
TEST(DuplicateBody, EachValueWrittenByteForByteInTheHandOffFile) {
  // Exactly the 54 characters a stored link takes, so it passes unchanged, while the row that adds
  // "XYZ" has to lose those three.
  const std::string link(54, 'L');
  struct Row {
    const char* what;
    int type;
    SlotValue value;
    std::string stored;
  } rows[] = {
      {"multi a, b", kMulti, SlotValue::ofList({"a", "b"}), "a|b"},
      {"multi items cut, ';' and '|' blanked", kMulti, SlotValue::ofList({"x;y  ", "p|q"}), "x y|p q"},
      {"integer without its zeros", kInteger, SlotValue::ofText("000120"), "120"},
      {"integer of zeros keeps 0", kInteger, SlotValue::ofText("0000"), "0"},
      {"dictionary by CR LF", kDictionary, SlotValue::ofList({"uno", "due"}), "uno\r\ndue"},
      {"structure by CR LF", kStructure, SlotValue::ofList({"r1", "r2"}), "r1\r\nr2"},
      {"normative link as 54", kNormativeLink, SlotValue::ofList({link, link}), link + "|" + link},
      {"short link filled, no NUL", kNormativeLink, SlotValue::ofList({std::string("ab\0c", 4)}),
       "ab c" + std::string(50, ' ')},
      {"long link cut", kNormativeLink, SlotValue::ofList({link + "XYZ"}), link},
      {"alphanumeric cut", kAlphanumeric, SlotValue::ofText("testo   "), "testo"},
      {"date as stored", kDate, SlotValue::ofText("15031998"), "15031998"},
      {"full text with CR LF", kFullText, SlotValue::ofText("riga 1\r\nriga 2"), "riga 1\r\nriga 2"},
      {"empty value", kAlphanumeric, SlotValue{}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The automatic code has no slot here and still takes its place in the record as an empty
    // value. That is where the first "~" of the expected body comes from.
    const std::vector<definition::FieldEntry> fields = {
        test::field(1, "Codice", "COD", kAutomaticCode, 8), test::field(2, "Campo", "CAM", r.type, 60),
        test::field(3, "Titolo", "TIT", kFullText, 20)};
    // The caption named "Campo" comes before the real slot on purpose: a lookup by name alone
    // would find it first and write an empty value.
    const std::vector<FieldSlot> slots = {caption("Campo"), slotOf("Campo", r.type, r.value),
                                          slotOf("Titolo", kFullText, SlotValue::ofText("T"))};
    FakeChecks checks;
    std::string body;
    ASSERT_EQ(componiDuplicato(fields, slots, checks, &body), DuplicateResult::composed);
    // "~" closes each value, the last one included, and \x02 closes the record. The first row
    // gives "~a|b~T~\x02": an empty code, the list, the title.
    const std::string expected = "~" + r.stored + "~T~\x02";
    EXPECT_EQ(body, expected);

    // A new directory for each row, so that a file left by the row before cannot pass for this
    // one's.
    test::TempDir dir;
    test::RecordingEntryHost host;
    const std::string path = dir.file(fdati::kHandOffName);
    ASSERT_EQ(fdati::writeHandOff(test::platformFileSystem(), path, body, host), 1);
    EXPECT_EQ(test::readFile(path), handOffBytes(expected));
  }
}

// The slot of the automatic code does hold "00000007", and the number must still not be copied:
// the field is written empty whatever its slot carries.
TEST(DuplicateBody, AutomaticCodeWrittenEmptyAndEditsTaken) {
  const std::vector<definition::FieldEntry> fields = {test::field(1, "Numero", "NUM", kAlphanumeric, 10),
                                                      test::field(2, "Codice", "COD", kAutomaticCode, 8),
                                                      test::field(3, "Titolo", "TIT", kAlphanumeric, 20)};
  const std::vector<FieldSlot> slots = {
      slotOf("Numero", kAlphanumeric, SlotValue::ofText("361"), true, SlotValue::ofText("362")),
      slotOf("Codice", kAutomaticCode, SlotValue::ofText("00000007")),
      // Emptied by the user: modified without an edited value.
      slotOf("Titolo", kAlphanumeric, SlotValue::ofText("vecchio"), true)};
  FakeChecks checks;
  std::string body;
  ASSERT_EQ(componiDuplicato(fields, slots, checks, &body), DuplicateResult::composed);
  // In field order: the edit 362 in place of the loaded 361, nothing for the code, and nothing for
  // the title, whose old text must not come back through its loaded value.
  EXPECT_EQ(body, "362~~~\x02");
}

// The types that are not indexed, images, OLE objects and text made only of blanks and line breaks
// do not make a record worth saving. One other character is enough, as " x" shows.
TEST(DuplicateBody, RecordHoldingOnlyValuesThatDoNotCountIsEmpty) {
  const struct {
    int type;
    SlotValue value;
    bool counts;
  } rows[] = {
      {kFullTextNotIndexed, SlotValue::ofText("testo"), false},
      {kAlphanumericNotIndexed, SlotValue::ofText("x"), false},
      {kMultiNotIndexed, SlotValue::ofList({"x"}), false},
      {kImage, SlotValue::ofList({"a.bmp"}), false},
      {kOleObject, SlotValue::ofList({"a.doc"}), false},
      {kAlphanumeric, SlotValue::ofText(" \r\n "), false},
      {kAlphanumeric, SlotValue::ofText(" x"), true},
      {kMulti, SlotValue::ofList({"x"}), true},
      {kNormativeLink, SlotValue::ofList({"x"}), true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.type);
    const std::vector<definition::FieldEntry> fields = {test::field(1, "Campo", "CAM", r.type, 20)};
    FakeChecks checks;
    std::string body;
    EXPECT_EQ(componiDuplicato(fields, {slotOf("Campo", r.type, r.value)}, checks, &body),
              r.counts ? DuplicateResult::composed : DuplicateResult::empty);
    // The same question asked directly of the slots. Both answers have to agree, or a record
    // judged not empty here could still be turned down as empty while it is composed.
    EXPECT_EQ(duplicatoNonVuoto({slotOf("Campo", r.type, r.value)}), r.counts);
  }
}

// Looking up keys depends on the field's flag, while adding to the value list depends on its type:
// "Tabella" has no flag and is still added, and "Libero", with neither, causes no call.
TEST(DuplicateBody, ChecksRunByTheFieldsFlagsAndARefusalWritesNothing) {
  std::vector<definition::FieldEntry> fields = {
      test::field(1, "Numero", "NUM", kInteger, 6), test::field(2, "Voci", "VOC", kTableMulti, 20),
      test::field(3, "Tabella", "TAB", kTable, 20), test::field(4, "Libero", "LIB", kAlphanumeric, 20),
      test::field(5, "Note", "NOT", kFullText, 20)};
  fields[0].checks.noDuplicates = true;
  fields[1].checks.noDuplicates = true;
  fields[4].checks.noDuplicates = true;  // full texts are never looked up
  const std::vector<FieldSlot> slots = {slotOf("Numero", kInteger, SlotValue::ofText("000120")),
                                        slotOf("Voci", kTableMulti, SlotValue::ofList({"a", "b"})),
                                        slotOf("Tabella", kTable, SlotValue::ofText("t")),
                                        slotOf("Libero", kAlphanumeric, SlotValue::ofText("x")),
                                        slotOf("Note", kFullText, SlotValue::ofText("n"))};
  FakeChecks checks;
  std::string body;
  ASSERT_EQ(componiDuplicato(fields, slots, checks, &body), DuplicateResult::composed);
  // The integer is looked up as "120", the form the record keeps, not as the slot's "000120". The
  // list's values are all looked up before they are added to its table.
  EXPECT_EQ(checks.calls,
            (std::vector<std::string>{"unique NUM 120", "unique VOC a", "unique VOC b", "table VOC a b", "table TAB t"}));

  FakeChecks clash;
  // The second item of the list is the one that clashes, so the first has already passed its
  // lookup when the refusal comes.
  clash.keys = {"b"};
  EXPECT_EQ(componiDuplicato(fields, slots, clash, &body), DuplicateResult::refused);
  // `body` still held the record composed by the first run, so this also proves that a refusal
  // clears the output instead of leaving an old text in it.
  EXPECT_TRUE(body.empty());
  // Nothing added to the value list of a field whose value was refused.
  EXPECT_EQ(clash.calls, (std::vector<std::string>{"unique NUM 120", "unique VOC a", "unique VOC b"}));
}

// A list item is looked up and added to the value list as the record will
// keep it: an item "x;y" is stored "x y", so a key "x y" refuses it.
TEST(DuplicateBody, ListItemsAreCheckedInTheFormTheyAreStored) {
  std::vector<definition::FieldEntry> fields = {test::field(1, "Voci", "VOC", kTableMulti, 20)};
  fields[0].checks.noDuplicates = true;
  // "x;y  " loses its trailing blanks and its ";" turns into a blank. The bar in "p|q" has to go
  // as well, because "|" separates the items in the stored list and would make two items of one.
  const std::vector<FieldSlot> slots = {slotOf("Voci", kTableMulti, SlotValue::ofList({"x;y  ", "p|q"}))};
  FakeChecks checks;
  std::string body;
  ASSERT_EQ(componiDuplicato(fields, slots, checks, &body), DuplicateResult::composed);
  EXPECT_EQ(checks.calls, (std::vector<std::string>{"unique VOC x y", "unique VOC p q", "table VOC x y p q"}));
  EXPECT_EQ(body, "x y|p q~\x02");

  FakeChecks clash;
  clash.keys = {"x y"};
  EXPECT_EQ(componiDuplicato(fields, slots, clash, &body), DuplicateResult::refused);
  EXPECT_TRUE(body.empty());
}

// The slot is not modified, so a composer that checked only edited values would let the copied
// number through as a second record with the same key.
TEST(DuplicateBody, AutonumberGoesThroughItsCheckEvenWhenUnchanged) {
  const std::vector<definition::FieldEntry> fields = {test::field(1, "Protocollo", "PRO", kAutonumber, 9),
                                                      test::field(2, "Titolo", "TIT", kAlphanumeric, 20)};
  const std::vector<FieldSlot> slots = {slotOf("Protocollo", kAutonumber, SlotValue::ofText("AB0000042")),
                                        slotOf("Titolo", kAlphanumeric, SlotValue::ofText("T"))};
  FakeChecks refused;
  refused.autonumberAnswer = 0;  // the copied number is a key already
  std::string body;
  EXPECT_EQ(componiDuplicato(fields, slots, refused, &body), DuplicateResult::refused);
  EXPECT_EQ(refused.calls, std::vector<std::string>{"autonumber PRO AB0000042"});
  FakeChecks taken;
  ASSERT_EQ(componiDuplicato(fields, slots, taken, &body), DuplicateResult::composed);
  EXPECT_EQ(body, "AB0000042~T~\x02");
}

// A zero day is accepted with a month or with a zero month, but a day without a month is not:
// "00041998" and "00001998" pass, "15001998" does not. 29 February passes in 2000 and fails in
// 1999.
TEST(DuplicateBody, DatesThatIndexingRefusesAreRefusedBeforeWriting) {
  const struct {
    const char* date;
    bool kept;
  } rows[] = {{"31041998", false}, {"00131998", false}, {"15001998", false}, {"29021999", false},
              {"00041998", true},  {"00001998", true},  {"29022000", true},  {"31121998", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.date);
    for (int type : {kDate, kDateSecondForm}) {
      const std::vector<definition::FieldEntry> fields = {test::field(1, "Data", "DAT", static_cast<uint16_t>(type), 8)};
      FakeChecks checks;
      std::string body;
      const auto result = componiDuplicato(fields, {slotOf("Data", type, SlotValue::ofText(r.date))}, checks, &body);
      EXPECT_EQ(result, r.kept ? DuplicateResult::composed : DuplicateResult::refused);
      // The refusal names the field, so the user can tell which date to mend. For the dates that
      // are kept, the messages are not looked at.
      if (!r.kept) EXPECT_EQ(checks.messages, std::vector<std::string>{"E004 Data"});
    }
  }
}

TEST(DuplicateBody, TextFileFieldTravelsInItsOwnFile) {
  // The field is a text file while its slot below is a full text. It is the definition's type that
  // sends the text to a file of its own.
  const std::vector<definition::FieldEntry> fields = {test::field(1, "Testo", "TXT", kTextFile, 20)};
  FakeChecks checks;
  std::string body;
  ASSERT_EQ(componiDuplicato(fields, {slotOf("Testo", kFullText, SlotValue::ofText("Art. 1\r\nIl testo."))}, checks,
                             &body),
            DuplicateResult::composed);
  EXPECT_EQ(checks.textFileText, "Art. 1\r\nIl testo.");
  EXPECT_EQ(body, checks.textFilePath + "~\x02");

  // A text file dropped on the field travels by its own name.
  FieldSlot dropped = slotOf("Testo", kFullText, SlotValue::ofText("c:\\atti\\sentenza.txt"));
  // With the mark set, the slot's text is already a path, so it goes into the body as it stands
  // and no text is handed to the file writer.
  dropped.droppedFile = true;
  FakeChecks droppedChecks;
  ASSERT_EQ(componiDuplicato(fields, {dropped}, droppedChecks, &body), DuplicateResult::composed);
  EXPECT_EQ(droppedChecks.textFileText, "");
  EXPECT_EQ(body, std::string("c:\\atti\\sentenza.txt~\x02"));
}

// "~" closes a value and \x02 closes the record. Written inside a value, "a~b" would read back as
// two values and shift the ones after it by one field.
TEST(DuplicateBody, ValueThatWouldBreakTheRecordIsRefused) {
  const std::vector<definition::FieldEntry> fields = {test::field(1, "Note", "NOT", kFullText, 20)};
  FakeChecks checks;
  std::string body;
  EXPECT_EQ(componiDuplicato(fields, {slotOf("Note", kFullText, SlotValue::ofText("a~b"))}, checks, &body),
            DuplicateResult::refused);
  EXPECT_EQ(checks.messages, std::vector<std::string>{"E046 ~"});

  // Refused before the value list grows or a number is taken.
  std::vector<definition::FieldEntry> checked = {test::field(1, "Voci", "VOC", kTableMulti, 20),
                                                 test::field(2, "Tabella", "TAB", kTable, 20)};
  checked[0].checks.noDuplicates = true;
  // In the first list the good item "a" comes before the bad one, so the whole list has to be
  // scanned before the first lookup. In the second, "Voci" has no slot and the bad text is in
  // "Tabella".
  const std::vector<FieldSlot> lists[] = {
      {slotOf("Voci", kTableMulti, SlotValue::ofList({"a", std::string("b\x02")}))},
      {slotOf("Tabella", kTable, SlotValue::ofText("t~"))}};
  for (const auto& slots : lists) {
    FakeChecks refused;
    EXPECT_EQ(componiDuplicato(checked, slots, refused, &body), DuplicateResult::refused);
    // The calls must be empty, not merely free of table additions: a lookup of "a" would already
    // mean that the checks started before the scan was over.
    EXPECT_TRUE(refused.calls.empty()) << refused.calls.front();
    EXPECT_EQ(refused.messages.size(), 1u);
  }
}

TEST(Autonumero, OnlyAnEmptyAutonumberIsGivenTheProposedNumber) {
  FieldSlot empty = slotOf("Protocollo", kAutonumber, SlotValue{});
  empty.prefix = "AB";
  empty.digits = 5;
  empty.counter = 43;
  EXPECT_TRUE(componiAutonumero(empty));
  // The prefix and then the counter filled with zeros to five digits. The counter is used as it
  // stands, 43, and is not raised by one first.
  EXPECT_EQ(currentValue(empty), SlotValue::ofText("AB00043"));
  EXPECT_TRUE(empty.modified);

  // Keeps the prefix, the digits and the counter 43, so the only reason left for refusing the
  // proposal is the loaded number. Clearing the edit matters, since an edited value would be read
  // in place of the loaded one.
  FieldSlot copied = empty;
  copied.edited = {};
  copied.modified = false;
  copied.loaded = SlotValue::ofText("AB00042");
  EXPECT_FALSE(componiAutonumero(copied));
  EXPECT_EQ(currentValue(copied), SlotValue::ofText("AB00042"));
  // Empty like the first slot but of another type, which shows that being empty is not enough to
  // receive a number.
  FieldSlot other = slotOf("Titolo", kAlphanumeric, SlotValue{});
  EXPECT_FALSE(componiAutonumero(other));
}

}  // namespace
