// The modification form's layer 1: the layout read from the definition, a
// record's stored values loaded into the slots by type, what the form paints,
// what an editor's text commits, the range dialog's rules and the navigation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_builder.h"
#include "field_commit.h"
#include "form_display.h"
#include "form_slots.h"
#include "record_checks.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/record_store.h"

using namespace tolmeris;
using namespace tolmeris::modify;

namespace {

// The order matters to the tests, which pick fields by index and give record values by position:
// index 3 is "Voci", and the automatic code stands fifth, between fields that do have slots.
std::vector<definition::FieldEntry> sampleFields() {
  return {test::field(1, "Titolo", "TIT", kFullText, 20),
          test::field(2, "Numero", "NUM", kInteger, 5),
          test::field(3, "Data", "DAT", kDate, 8),
          test::field(4, "Voci", "VOC", kMulti, 30),
          test::field(5, "Codice", "COD", kAutomaticCode, 8),
          test::field(6, "Intervallo", "INT", kNumericRange, 21),
          test::field(7, "Protocollo", "PRO", kAutonumber, 9)};
}

// Sub-fields are left empty because the definition entry is not asked for them here. A test with a
// structure fills them in afterwards.
std::vector<FormField> formFields(const std::vector<definition::FieldEntry>& fields) {
  std::vector<FormField> out;
  for (const auto& f : fields) out.push_back({f.name, f.code, f.type, f.length, f.number, {}});
  return out;
}

std::string definitionBytes(const std::vector<definition::FieldEntry>& fields) {
  test::FixtureDatabase db;
  db.fields = fields;
  // Tied to the field by its code "PRO", followed by the prefix, the number of digits and the
  // counter, which the layout test finds again in the slot.
  db.autonumbers = {{"PRO", "AB", 7, 42}};
  return definition::writeDefinition(test::fixtureDefinition(db));
}

// The span only looks into `bytes` and copies nothing, so the string has to live as long as the
// call. A temporary made by substr in the argument does, since it lasts to the end of the full
// expression.
FormLayoutRead readLayout(const std::string& bytes, const std::vector<FormField>& fields) {
  return caricaLayoutMod(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                         fields);
}

std::vector<FieldSlot> sampleSlots() {
  const auto fields = sampleFields();
  FormLayoutRead r = readLayout(definitionBytes(fields), formFields(fields));
  // EXPECT and not ASSERT, because a failed ASSERT returns without a value and so cannot stand in
  // a function that returns one.
  EXPECT_EQ(r.error, nullptr);
  return r.slots;
}

// The result refers into the vector passed in, so it must not be kept after that vector is changed
// or gone. Captions are passed over because they bear the same name as their field.
const FieldSlot& slotNamed(const std::vector<FieldSlot>& slots, const std::string& name) {
  for (const FieldSlot& s : slots)
    if (s.name == name && s.type != kCaptionSlot) return s;
  // Static, so that there is still a slot to refer to after the function returns. The failure is
  // recorded on the next line, and the test goes on with an empty slot instead of a dangling
  // reference.
  static FieldSlot none;
  ADD_FAILURE() << "no slot " << name;
  return none;
}

FieldSlot slotOf(int type, int length, SlotValue loaded = {}) {
  FieldSlot s;
  s.name = "Campo";
  s.type = type;
  s.length = length;
  s.loaded = std::move(loaded);
  return s;
}

}  // namespace

// ---- Layout ----

TEST(FormLayout, GivesEveryFieldACaptionAndAFieldSlotWithItsTypeAndAutonumber) {
  const std::vector<FieldSlot> slots = sampleSlots();
  // Each of the six fields gives two slots, the caption first, so field slots sit at the odd
  // indexes: 1 is "Titolo" and 3 is "Numero".
  ASSERT_EQ(slots.size(), 12u);  // six fields, the automatic code has none
  EXPECT_EQ(slots[0].type, kCaptionSlot);
  EXPECT_EQ(slots[1].name, "Titolo");
  EXPECT_EQ(slots[1].type, kFullText);
  EXPECT_EQ(slots[3].length, 5);
  const FieldSlot& number = slotNamed(slots, "Protocollo");
  EXPECT_EQ(number.prefix, "AB");
  EXPECT_EQ(number.digits, 7);
  EXPECT_EQ(number.counter, 42);
  // The number given in the definition, not the position on the form: the automatic code has no
  // slots, so this field is the sixth pair and still number 7.
  EXPECT_EQ(number.fieldNumber, 7);
}

TEST(FormLayout, RefusesASlotNamingNoFieldAndALayoutPastTheFile) {
  const auto fields = sampleFields();
  const std::string bytes = definitionBytes(fields);
  auto renamed = formFields(fields);
  // Only the form's list is renamed. The layout in the file still says "Voci", so the reader meets
  // a slot name it cannot match and reports that name.
  renamed[3].name = "Altro";
  const FormLayoutRead unknown = readLayout(bytes, renamed);
  ASSERT_NE(unknown.error, nullptr);
  EXPECT_STREQ(unknown.error, "A092");
  EXPECT_EQ(unknown.insert, "Voci");
  // A refused layout gives no slots at all, not even those read before the faulty one, so a caller
  // cannot show half a form.
  EXPECT_TRUE(unknown.slots.empty());

  // The layout offset (block 1 at 2) pointing past the end, and a layout cut short.
  std::string pastEnd = bytes;
  // Only the offset is overwritten and the file keeps its length, so the reader has to compare the
  // offset with the size before it reads there.
  packLong(static_cast<int32_t>(bytes.size() + 10), pastEnd.data() + definition::kLayoutOffset);
  EXPECT_STREQ(readLayout(pastEnd, formFields(fields)).error, "F003");
  EXPECT_STREQ(readLayout(bytes.substr(0, bytes.size() - 5), formFields(fields)).error, "F003");
  // A negative offset is below the file's size too, so a test against the upper end alone would
  // let it through.
  packLong(-8, pastEnd.data() + definition::kLayoutOffset);
  EXPECT_STREQ(readLayout(pastEnd, formFields(fields)).error, "F003");
}

// ---- Loading a record ----

TEST(RecordLoad, LoadsEachTypeInItsOwnForm) {
  // `length` is the field's length in the definition. It fills an integer with zeros, "42" at 5
  // becoming "00042", but it does not cut: "12345" at 2 and "abcdefgh" at 4 load whole.
  struct Case {
    int type;
    int length;
    std::string stored;
    SlotValue expected;
  };
  const std::string longTitle(60, 'x');
  // Lists differ in their separator: a multi-value is cut at CR LF, an OLE object at "|", and a
  // structure at CR LF with the bars left inside its rows. A CR LF at the end adds no item, while
  // an empty line in the middle does. A date keeps 8 characters and a range 21, ten digits on each
  // side of the bar.
  const Case cases[] = {
      {kAlphanumeric, 10, "", {}},  // only "~": no value
      {kMulti, 30, "a\r\nb\r\nc", SlotValue::ofList({"a", "b", "c"})},
      {kMulti, 30, "a\r\n\r\nb\r\n", SlotValue::ofList({"a", "", "b"})},
      {kInteger, 5, "42", SlotValue::ofText("00042")},
      {kInteger, 2, "12345", SlotValue::ofText("12345")},
      {kDate, 8, "0102202499", SlotValue::ofText("01022024")},
      {kNumericRange, 21, "0000000010|2147483647xyz", SlotValue::ofText("0000000010|2147483647")},
      {kOleObject, 20, "a|b", SlotValue::ofList({"a", "b"})},
      {kDecimal, 8, "0012|500", SlotValue::ofText("0012|500")},
      {kFullText, 20, longTitle, SlotValue::ofText(longTitle)},  // never cut to the field's length
      {kAlphanumeric, 4, "abcdefgh", SlotValue::ofText("abcdefgh")},
      {kStructure, 0, "a|b\r\nc|d", SlotValue::ofList({"a|b", "c|d"})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(loadedValue(c.type, c.length, c.stored), c.expected) << c.type << " " << c.stored;
}

TEST(RecordLoad, CutsARecordTextIntoTheSlotsByName) {
  const auto fields = sampleFields();
  std::vector<FieldSlot> slots = sampleSlots();
  // Seven values in field order, although only six fields have slots. "AUTO0001" must be stepped
  // over without moving the values after it, which the check on "Protocollo" would show.
  const std::string text =
      records::composeRecordText({"Legge di bilancio", "42", "31122024", "uno\r\ndue", "AUTO0001", "", "AB0000042"});
  ASSERT_TRUE(caricaValoriRecord(text, formFields(fields), slots));
  EXPECT_EQ(slotNamed(slots, "Titolo").loaded, SlotValue::ofText("Legge di bilancio"));
  EXPECT_EQ(slotNamed(slots, "Numero").loaded, SlotValue::ofText("00042"));
  EXPECT_EQ(slotNamed(slots, "Data").loaded, SlotValue::ofText("31122024"));
  EXPECT_EQ(slotNamed(slots, "Voci").loaded, SlotValue::ofList({"uno", "due"}));
  EXPECT_TRUE(slotNamed(slots, "Intervallo").loaded.empty());
  EXPECT_EQ(slotNamed(slots, "Protocollo").loaded, SlotValue::ofText("AB0000042"));
  for (const FieldSlot& s : slots) {
    // Loading fills the loaded value and leaves the edit alone. Were the slots marked as modified,
    // a record just opened would already count as changed.
    EXPECT_FALSE(s.modified);
    EXPECT_FALSE(s.longText);
  }
  EXPECT_FALSE(recordModificato(slots));
}

TEST(RecordLoad, RefusesADamagedOffsetTableAndLeavesTheSlotsAlone) {
  const auto fields = formFields(sampleFields());
  const std::vector<FieldSlot> before = sampleSlots();
  std::string text = records::composeRecordText({"a", "1", "01012024", "x", "c", "", "AB0000001"});
  std::vector<std::string> damaged;
  // Ten bytes end in the middle of the third four-byte offset, so even the table cannot be read
  // whole.
  damaged.push_back(text.substr(0, 10));  // shorter than its offset table
  std::string backwards = text;
  // The second entry of the offset table, at byte 4. It points to 1000, far beyond this short
  // text.
  packLong(1000, backwards.data() + 4);  // an offset past the text
  damaged.push_back(backwards);
  std::string decreasing = text;
  // The second value now starts at 5 and the third at 0. Taking the length as the difference of
  // the two would give a negative number.
  packLong(0, decreasing.data() + 8);  // the third value before the second
  packLong(5, decreasing.data() + 4);
  damaged.push_back(decreasing);
  for (const std::string& d : damaged) {
    // Each damaged text starts from fresh slots, so that a value loaded by one case cannot hide in
    // the next.
    std::vector<FieldSlot> slots = before;
    // A copy of exactly the damaged bytes, so that the sanitizer sees any read past them.
    const std::vector<char> bytes(d.begin(), d.end());
    EXPECT_FALSE(caricaValoriRecord(std::string_view(bytes.data(), bytes.size()), fields, slots));
    // Some values could still be read before the damage is met. None may be kept, or the form
    // would show a mix of loaded and missing fields.
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_TRUE(slots[i].loaded.empty());
  }
}

TEST(RecordLoad, MarksWhatItsEditorCannotHoldWhole) {
  std::vector<definition::FieldEntry> fields = {test::field(1, "Testo", "TXT", kFullText, 20),
                                                test::field(2, "Struttura", "STR", kStructure, 0),
                                                test::field(3, "Corto", "COR", kAlphanumeric, 4)};
  std::vector<FormField> form = formFields(fields);
  form[1].subFields = {{kAlphanumeric, 3}, {kMulti, 2}};
  // Takes the structure first, as the part most cases vary, but composes the record in field
  // order: text, structure, short text.
  auto structureSlots = [&](const std::string& structure, const std::string& text, const std::string& shortText) {
    std::vector<FieldSlot> slots = {slotOf(kFullText, 20), slotOf(kStructure, 0), slotOf(kAlphanumeric, 4)};
    slots[0].name = "Testo";
    slots[1].name = "Struttura";
    slots[2].name = "Corto";
    EXPECT_TRUE(caricaValoriRecord(records::composeRecordText({text, structure, shortText}), form, slots));
    return slots;
  };
  // All three stand exactly at their limits and must still be editable: a part of 3 in a sub-field
  // of 3, values "x1" and "y2" of 2 split by "#", a text of the editor's limit and 4 characters in
  // a field of 4.
  auto slots = structureSlots("abc|x1#y2", std::string(kFullTextEditorLimit, 'a'), "abcd");
  EXPECT_FALSE(slots[0].longText);
  EXPECT_EQ(slots[1].access, kEditable);
  EXPECT_FALSE(slots[2].longText);

  std::string rows;
  // The `<=` is intended: it writes one row more than the editor holds.
  for (size_t i = 0; i <= kStructureRows; ++i) rows += "a|b\r\n";
  // One over each limit. The texts are only marked as long, whereas the structure becomes
  // view-only.
  slots = structureSlots(rows, std::string(kFullTextEditorLimit + 1, 'a'), "abcde");
  EXPECT_TRUE(slots[0].longText);
  EXPECT_EQ(slots[1].access, kViewOnly);  // 257 rows
  EXPECT_TRUE(slots[2].longText);
  EXPECT_EQ(structureSlots("abcd|x", "t", "a")[1].access, kViewOnly);   // a part longer than its sub-field
  EXPECT_EQ(structureSlots("abc|xyz", "t", "a")[1].access, kViewOnly);  // a value of the multi-value sub-field
  EXPECT_EQ(structureSlots("a|b|c", "t", "a")[1].access, kViewOnly);    // a part beyond the sub-fields

  // A marked text shows its start, and taking its editor's text back stores nothing.
  FieldSlot longOne = slots[0];
  const std::string shown = editorText(longOne);
  // The four characters added are the blank and the three dots of the mark.
  EXPECT_EQ(shown.size(), kLongTextShown + 4);
  EXPECT_EQ(shown.substr(kLongTextShown), " ...");
  const CommitOutcome r = registraValoreCampo(longOne, {shown, {}, "", "", ""});
  // Accepting and storing are separate answers. The editor may be left without a complaint, yet
  // the whole text stays in the slot; storing what was shown would replace it by its start and the
  // dots.
  EXPECT_TRUE(r.accepted());
  EXPECT_FALSE(r.stores);
}

TEST(LongTexts, EditorTextTakenBackAndAppendedTextFollowTheLongMark) {
  // Hides the helper of the same name above. It also sets the long mark from the loaded text, so
  // the slots start out as they would after a load.
  auto slotOf = [](int type, std::string loaded) {
    FieldSlot s;
    s.type = type;
    s.length = 10;
    s.loaded = SlotValue::ofText(std::move(loaded));
    s.longText = tooLongForEditor(s);
    return s;
  };
  // The longest text an editor holds whole. One character more turns a slot long.
  const std::string full(kFullTextEditorLimit, 'a');

  // An editor out of room: its text replaces the slot's; past the limit the slot turns long.
  FieldSlot s = slotOf(kFullText, "old");
  ASSERT_TRUE(riprendiTestoSlot(s, "new text"));
  EXPECT_EQ(currentValue(s), SlotValue::ofText("new text"));
  EXPECT_TRUE(s.modified);
  EXPECT_FALSE(s.longText);
  // Still taken, because the slot was not long when the text came in. The mark is worked out again
  // from the new text, which is one character over the limit.
  ASSERT_TRUE(riprendiTestoSlot(s, full + "b"));
  EXPECT_TRUE(s.longText);
  // Once long, the editor holds only the start: taking it back would cut the text.
  EXPECT_FALSE(riprendiTestoSlot(s, "start ..."));
  // The refused call left the full text in place, all of the limit and one more.
  EXPECT_EQ(currentValue(s).text.size(), kFullTextEditorLimit + 1);
  FieldSlot emptied = slotOf(kFullTextNotIndexed, "old");
  // An empty text counts as an edit: the field ends up without a value and modified, so the loaded
  // "old" does not show through again.
  ASSERT_TRUE(riprendiTestoSlot(emptied, ""));
  EXPECT_TRUE(currentValue(emptied).empty());
  EXPECT_TRUE(emptied.modified);

  // Appending keeps the whole text, the loaded one while nothing was edited.
  FieldSlot longOne = slotOf(kTextFile, full + "x");
  ASSERT_TRUE(longOne.longText);
  ASSERT_TRUE(aggiungiTestoSlot(longOne, "yz"));
  // The limit, plus the "x" that was loaded, plus the two characters appended. Appending works on
  // a long slot, where taking back the editor's text is refused.
  EXPECT_EQ(currentValue(longOne).text.size(), kFullTextEditorLimit + 3);
  EXPECT_EQ(currentValue(longOne).text.substr(kFullTextEditorLimit), "xyz");
  EXPECT_TRUE(longOne.modified);
  EXPECT_TRUE(longOne.longText);
  FieldSlot grows = slotOf(kFullText, full);
  EXPECT_FALSE(grows.longText);
  ASSERT_TRUE(aggiungiTestoSlot(grows, "!"));
  EXPECT_TRUE(grows.longText);
  FieldSlot fresh = slotOf(kFullText, "");
  // Replaces the loaded empty text by no value at all, so the append starts from nothing.
  fresh.loaded = {};
  ASSERT_TRUE(aggiungiTestoSlot(fresh, "abc"));
  EXPECT_EQ(currentValue(fresh), SlotValue::ofText("abc"));

  // Other types are left alone.
  for (int type : {kAlphanumeric, kInteger, kStructure}) {
    FieldSlot other = slotOf(type, "abc");
    EXPECT_FALSE(riprendiTestoSlot(other, "x")) << type;
    EXPECT_FALSE(aggiungiTestoSlot(other, "x")) << type;
    EXPECT_EQ(currentValue(other), SlotValue::ofText("abc")) << type;
    // A refused call must not set the flag either, or the record would count as changed with its
    // values all the same.
    EXPECT_FALSE(other.modified) << type;
  }
}

TEST(RecordLoad, TableValuesSkipDeletedAndShortRecords) {
  // Records have a fixed length of 8 and no separators, so each piece below has to be exactly that
  // long or the ones after it would be read out of step.
  std::string file = std::string("Roma") + std::string(4, ' ');  // length 8
  // A star in the first place marks a deleted record, and its text is not listed.
  file += std::string("*Tolto  ");
  // The length 8 is given explicitly because the literal holds a NUL, at which the string would
  // otherwise end. The value is cut there too, and "xyz" is dropped. The blank record after it
  // adds no value.
  file += std::string("Bari\0xyz", 8);
  file += std::string("        ");
  file += "Pis";  // a short last record ends the list
  EXPECT_EQ(valoriTabella(file, 8), (std::vector<std::string>{"Roma", "Bari"}));
  // With a length of 0 the reading would never move on, so it gives an empty list instead.
  EXPECT_TRUE(valoriTabella(file, 0).empty());
}

// ---- Painting ----

TEST(FormDisplay, PaintsEachTypeInItsReadableForm) {
  struct Case {
    int type;
    SlotValue value;
    std::string painted;
  };
  // An upper bound of 2147483647 stands for an open range and is not painted: "10/". Zeros in
  // front go, but a value of zeros keeps one. Currency gets a dot every three digits from the
  // right, decimals show a comma for the stored bar, and types edited in their own dialog show
  // only a star.
  const Case cases[] = {
      {kNumericRange, SlotValue::ofText("0000000010|2147483647"), "10/"},
      {kNumericRange, SlotValue::ofText("0000000010|0000000020"), "10/20"},
      {kCurrency, SlotValue::ofText("0001234567"), "1.234.567"},
      {kCurrency, SlotValue::ofText("0000000999"), "999"},
      {kInteger, SlotValue::ofText("000120"), "120"},
      {kInteger, SlotValue::ofText("000000"), "0"},
      {kDecimal, SlotValue::ofText("00012|50"), "12,50"},
      {kDate, SlotValue::ofText("05032024"), "05/03/2024"},
      {kLawReference, SlotValue::ofList({"x"}), "*"},
      {kDictionary, SlotValue::ofList({"x"}), "*"},
      {kStructure, SlotValue::ofList({"a|b"}), "*"},
      {kMulti, SlotValue::ofList({"a", "b"}), "a\r\nb"},
      {kAlphanumeric, SlotValue::ofText("testo"), "testo"},
      {kAlphanumeric, SlotValue{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(paintedValue(slotOf(c.type, 10, c.value)), c.painted) << c.type;
}

TEST(FormDisplay, EditorsShowTheTypedFormAndFollowTheEditedValue) {
  FieldSlot integer = slotOf(kInteger, 6, SlotValue::ofText("000120"));
  EXPECT_EQ(editorText(integer), "120");
  // With the second argument set, the editor gets the stored form with its zeros, not the one the
  // user would type.
  EXPECT_EQ(editorText(integer, true), "000120");
  FieldSlot decimal = slotOf(kDecimal, 8, SlotValue::ofText("00012|50"));
  EXPECT_EQ(editorText(decimal), "12,50");
  FieldSlot text = slotOf(kAlphanumeric, 10, SlotValue::ofText("prima"));
  // The edit wins over the loaded value even before the flag is set. The flag is needed only to
  // tell an emptied slot from one never touched, as the next steps show.
  text.edited = SlotValue::ofText("dopo");
  EXPECT_EQ(paintedValue(text), "dopo");
  text.edited = {};
  text.modified = true;  // emptied by the user
  EXPECT_EQ(paintedValue(text), "");
  EXPECT_TRUE(recordModificato({text}));
}

// ---- Commit ----

TEST(FieldCommit, ChecksAndStoresByType) {
  // `in` holds what the editor gives: one text, the lines of a list, then day, month and year. A
  // type reads only its own part, so the date rows leave the text empty.
  struct Case {
    const char* what;
    int type;
    int length;
    EditorTexts in;
    const char* code;  // nullptr: accepted
    SlotValue stored;  // when accepted
    // Set when the refused character is a line break, which could not be shown in a message the
    // way "|" can.
    bool newLine = false;
  };
  // A decimal keeps three places after the bar and fills the rest with zeros: at length 11 that
  // leaves seven whole digits, so "12,5" becomes "0000012|500". At length 8 only four are left,
  // and "12345,1" is refused. An empty text empties the field, while blanks alone are refused.
  const Case cases[] = {
      {"bar in alphanumeric", kAlphanumeric, 20, {"a|b", {}, "", "", ""}, "E046", {}},
      {"hash in alphanumeric", kAlphanumeric, 20, {"a#b", {}, "", "", ""}, "E046", {}},
      {"line break in alphanumeric", kAlphanumeric, 20, {"a\r\nb", {}, "", "", ""}, "E046", {}, true},
      {"full text keeps bar and breaks",
       kFullText,
       20,
       {"a|b\r\nc", {}, "", "", ""},
       nullptr,
       SlotValue::ofText("a|b\r\nc")},
      {"full text refuses tilde", kFullText, 20, {"a~b", {}, "", "", ""}, "E046", {}},
      {"blanks only", kAlphanumeric, 20, {"   ", {}, "", "", ""}, "S013", {}},
      {"trailing blanks cut", kAlphanumeric, 20, {"ab  ", {}, "", "", ""}, nullptr, SlotValue::ofText("ab")},
      {"empty empties", kAlphanumeric, 20, {"", {}, "", "", ""}, nullptr, {}},
      {"integer padded", kInteger, 6, {"120", {}, "", "", ""}, nullptr, SlotValue::ofText("000120")},
      {"integer with a letter", kInteger, 6, {"12a", {}, "", "", ""}, "E013", {}},
      {"currency padded", kCurrency, 10, {"1234567", {}, "", "", ""}, nullptr, SlotValue::ofText("0001234567")},
      {"currency not digits", kCurrency, 10, {"12.5", {}, "", "", ""}, "E013", {}},
      {"decimal", kDecimal, 11, {"12,5", {}, "", "", ""}, nullptr, SlotValue::ofText("0000012|500")},
      {"decimal whole", kDecimal, 11, {"7", {}, "", "", ""}, nullptr, SlotValue::ofText("0000007|000")},
      {"decimal two marks", kDecimal, 11, {"1,2,3", {}, "", "", ""}, "E003", {}},
      {"decimal letter", kDecimal, 11, {"1a", {}, "", "", ""}, "E003", {}},
      {"decimal whole too long", kDecimal, 8, {"12345,1", {}, "", "", ""}, "E039", {}},
      {"decimal four decimals", kDecimal, 11, {"1,2345", {}, "", "", ""}, "E038", {}},
      {"date", kDate, 8, {"", {}, "5", "3", "2024"}, nullptr, SlotValue::ofText("05032024")},
      {"31 April", kDate, 8, {"", {}, "31", "04", "2024"}, "E004", {}},
      {"29 February 1900", kDate, 8, {"", {}, "29", "02", "1900"}, nullptr, SlotValue::ofText("29021900")},
      {"29 February 2023", kDate, 8, {"", {}, "29", "02", "2023"}, "E004", {}},
      {"year alone", kDate, 8, {"", {}, "00", "00", "2024"}, nullptr, SlotValue::ofText("00002024")},
      {"day without month", kDate, 8, {"", {}, "05", "00", "2024"}, "E004", {}},
      {"short year", kDate, 8, {"", {}, "01", "01", "24"}, "E037", {}},
      {"letter in a date", kDate, 8, {"", {}, "0a", "01", "2024"}, "E012", {}},
      {"empty date", kDate, 8, {"", {}, "", "", ""}, nullptr, {}},
      {"multi-value line typed twice",
       kMulti,
       20,
       {"b", {"a", "b"}, "", "", ""},
       nullptr,
       SlotValue::ofList({"a", "b"})},
      {"multi-value new line", kMulti, 20, {"c", {"a", "b"}, "", "", ""}, nullptr, SlotValue::ofList({"a", "b", "c"})},
      {"multi-value bar", kMulti, 20, {"c|d", {"a"}, "", "", ""}, "E046", {}},
      {"text file stores nothing", kTextFile, 20, {"typed", {}, "", "", ""}, nullptr, {}},
  };
  for (const Case& c : cases) {
    // The slot has no loaded value, so what comes back can only be made from the editor's texts.
    const CommitOutcome r = registraValoreCampo(slotOf(c.type, c.length), c.in);
    if (c.code) {
      // Compares the characters, not the pointers, and fails without crashing if no code was
      // given.
      EXPECT_STREQ(r.code, c.code) << c.what;
      EXPECT_EQ(r.newLine, c.newLine) << c.what;
    } else {
      // The code is printed only when the check fails, and then it is not null.
      EXPECT_EQ(r.code, nullptr) << c.what << " " << r.code;
      EXPECT_EQ(r.value, c.stored) << c.what;
    }
  }
}

TEST(FieldCommit, TheRefusalsPointAtThePartToMend) {
  // The day and month are each in range here, and only together do they make no date, so the focus
  // goes to the day.
  EXPECT_EQ(registraValoreCampo(slotOf(kDate, 8), {"", {}, "31", "04", "2024"}).focus, CommitOutcome::Focus::day);
  // A year of two digits is refused for its length, and the focus goes to the year itself.
  EXPECT_EQ(registraValoreCampo(slotOf(kDate, 8), {"", {}, "1", "1", "99"}).focus, CommitOutcome::Focus::year);
  const CommitOutcome bar = registraValoreCampo(slotOf(kAlphanumeric, 8), {"a|b", {}, "", "", ""});
  EXPECT_EQ(bar.insert, "|");
}

// The number is checked in two steps, each with its own code: first the prefix, then how many
// digits follow it.
TEST(FieldCommit, AutonumbersKeepTheirPrefixAndDigits) {
  // The length 9 is the prefix of 2 and the 7 digits together.
  FieldSlot slot = slotOf(kAutonumber, 9);
  slot.prefix = "AB";
  slot.digits = 7;
  EXPECT_EQ(registraValoreCampo(slot, {"AB0000042", {}, "", "", ""}).value, SlotValue::ofText("AB0000042"));
  const CommitOutcome prefix = registraValoreCampo(slot, {"XY0000042", {}, "", "", ""});
  EXPECT_STREQ(prefix.code, "E025");
  EXPECT_EQ(prefix.insert, "Campo");
  EXPECT_EQ(prefix.insert2, "AB");
  // The prefix is right but only five digits follow it. The text is refused, not filled up with
  // zeros, and the message gets the number of digits expected.
  const CommitOutcome digits = registraValoreCampo(slot, {"AB00042", {}, "", "", ""});
  EXPECT_STREQ(digits.code, "E022");
  EXPECT_EQ(digits.insert2, "7");
}

TEST(FieldCommit, TableListsGainTheTypedValueOnce) {
  FieldSlot slot = slotOf(kTableMulti, 20, SlotValue::ofList({"Roma"}));
  // The list starts out as an edit equal to the loaded one, and the flag is not set yet, so it is
  // the commit below that has to set it.
  slot.edited = slot.loaded;
  EXPECT_EQ(registraValoreCampo(slot, {"Roma", {}, "", "", ""}).value, SlotValue::ofList({"Roma"}));
  // Only an outcome is worked out here. The slot keeps its old list until applyCommit puts the new
  // one in.
  const CommitOutcome added = registraValoreCampo(slot, {"Bari", {}, "", "", ""});
  EXPECT_EQ(added.value, SlotValue::ofList({"Roma", "Bari"}));
  applyCommit(slot, added);
  EXPECT_TRUE(slot.modified);
  EXPECT_TRUE(recordModificato({slot}));
  EXPECT_STREQ(aggiungiValoreMulti(slot, "  ", {"Roma"}).code, "S013");
  // The list passed as the third argument is what the value is added to, not the slot's own: the
  // slot holds Roma and Bari by now, and the result is Roma alone.
  EXPECT_EQ(aggiungiValoreMulti(slot, "Roma", {"Roma"}).value, SlotValue::ofList({"Roma"}));
}

TEST(FieldCommit, DeleteInATableListTakesOutTheFirstEqualValue) {
  FieldSlot slot = slotOf(kTableMultiSpan, 20, SlotValue::ofList({"Roma", "Bari", "Roma"}));
  // Nothing has been edited yet, so the value is taken out of the loaded list. Only the first Roma
  // goes, and the others keep their order.
  const CommitOutcome first = togliValoreTabella(slot, "Roma");
  ASSERT_TRUE(first.stores);
  EXPECT_EQ(first.value, SlotValue::ofList({"Bari", "Roma"}));
  applyCommit(slot, first);
  EXPECT_TRUE(slot.modified);
  // The change goes into the edited value. The loaded list stays as the record has it.
  EXPECT_EQ(slot.loaded, SlotValue::ofList({"Roma", "Bari", "Roma"}));
  // The last values out: the field left without a value.
  applyCommit(slot, togliValoreTabella(slot, "Roma"));
  const CommitOutcome last = togliValoreTabella(slot, "Bari");
  // The result is empty and still has to be stored. Were it treated as nothing to do, Bari would
  // stay in the field.
  ASSERT_TRUE(last.stores);
  EXPECT_TRUE(last.value.empty());

  FieldSlot viewOnly = slotOf(kTableMulti, 20, SlotValue::ofList({"Roma"}));
  viewOnly.access = kViewOnly;
  // In none of these cases is anything refused: the key press simply has no effect, so the outcome
  // is accepted and stores nothing.
  const struct {
    const char* what;
    FieldSlot slot;
    const char* item;
  } untouched[] = {{"a value the slot does not hold", slotOf(kTableMulti, 20, SlotValue::ofList({"Roma"})), "Bari"},
                   {"a view-only slot", viewOnly, "Roma"},
                   {"a free list", slotOf(kMulti, 20, SlotValue::ofList({"Roma"})), "Roma"}};
  for (const auto& c : untouched) {
    SCOPED_TRACE(c.what);
    const CommitOutcome r = togliValoreTabella(c.slot, c.item);
    EXPECT_TRUE(r.accepted());
    EXPECT_FALSE(r.stores);
  }
}

TEST(FieldCommit, ViewOnlySlotsAndDialogTypesStoreNothing) {
  FieldSlot viewOnly = slotOf(kAlphanumeric, 10, SlotValue::ofText("a"));
  viewOnly.access = kViewOnly;
  for (const FieldSlot& s : {viewOnly, slotOf(kNumericRange, 21), slotOf(kLawReference, 25), slotOf(kStructure, 0)}) {
    // "x|y" holds a bar, which an editable alphanumeric refuses with E046. Being accepted here
    // shows that access and type are looked at before the characters.
    const CommitOutcome r = registraValoreCampo(s, {"x|y", {}, "", "", ""});
    EXPECT_TRUE(r.accepted());
    EXPECT_FALSE(r.stores);
  }
}

// ---- Numeric ranges ----

TEST(NumericRange, ChecksBothBoundsAndStoresThemPadded) {
  struct Case {
    std::string lower, upper;
    const char* code;
    std::string stored, shown;
    bool cleared = false;
  };
  // No upper bound is stored as 2147483647 and shown as "5/". Since that number means an open
  // range, typing it as the upper bound is refused. No lower bound counts as 0, equal bounds are
  // allowed, and two empty boxes clear the field.
  const Case cases[] = {
      {"5", "", nullptr, "0000000005|2147483647", "5/"},
      {"10", "20", nullptr, "0000000010|0000000020", "10/20"},
      {"", "20", nullptr, "0000000000|0000000020", "0/20"},
      {"7", "7", nullptr, "0000000007|0000000007", "7/7"},
      {"12", "7", "E055", "", ""},
      {"3000000000", "", "E055", "", ""},
      {"2999999999", "", "E055", "", ""},  // ten digits below 3, still above the largest bound
      {"1a", "", "E013", "", ""},
      {"1", "2b", "E013", "", ""},
      {"1", "2147483647", "E055", "", ""},
      {"", "", nullptr, "", "", true},
  };
  for (const Case& c : cases) {
    const RangeOutcome r = controllaIntervallo(c.lower, c.upper);
    if (c.code) {
      EXPECT_STREQ(r.code, c.code) << c.lower << "/" << c.upper;
      // A refused range has nothing to store, so its other members are not compared.
      continue;
    }
    EXPECT_EQ(r.code, nullptr) << c.lower << "/" << c.upper;
    EXPECT_EQ(r.cleared, c.cleared);
    EXPECT_EQ(r.stored, c.stored);
    EXPECT_EQ(r.shown, c.shown);
  }
}

TEST(NumericRange, TheDialogStartsFromTheStoredBounds) {
  std::string lower, upper;
  intervalloNelleCaselle("0000000005|2147483647", &lower, &upper);
  EXPECT_EQ(lower, "5");
  // The largest bound comes back as an empty box. Shown as a number, it would be refused on the
  // next confirmation, although the user had not typed it.
  EXPECT_EQ(upper, "");
  intervalloNelleCaselle("0000000010|0000000020", &lower, &upper);
  EXPECT_EQ(lower, "10");
  EXPECT_EQ(upper, "20");
  // The strings still hold 10 and 20 from the call before, so this proves that an empty value
  // clears both boxes.
  intervalloNelleCaselle("", &lower, &upper);
  EXPECT_EQ(lower + upper, "");
}

// ---- Navigation ----

TEST(Navigation, TabSkipsCaptionsAndClosedFieldsAndWraps) {
  std::vector<FieldSlot> slots(6);
  for (size_t i = 0; i < slots.size(); ++i) slots[i].type = i % 2 == 0 ? kCaptionSlot : kAlphanumeric;
  // Closes one field in the middle. Captions are at the even indexes, so only 1 and 5 are left to
  // stop at.
  slots[3].access = kNoAccess;
  EXPECT_EQ(primoCampoAccessibile(slots), 1);
  // The third argument is the direction, 0 forward and 1 backward. From 1 the search steps over
  // the captions 2 and 4 and the closed field 3.
  EXPECT_EQ(campoAccessibileMod(slots, 1, 0), 5);
  EXPECT_EQ(campoAccessibileMod(slots, 5, 0), 1);  // wraps forward
  EXPECT_EQ(campoAccessibileMod(slots, 1, 1), 5);  // backward from the first reaches the last
  EXPECT_EQ(campoAccessibileMod(slots, 5, 1), 1);
  // With no current field there is no place to start from, and the answer is again none. An
  // unknown direction, on the next line, stays where it is.
  EXPECT_EQ(campoAccessibileMod(slots, -1, 0), -1);
  EXPECT_EQ(campoAccessibileMod(slots, 1, 7), 1);
  for (FieldSlot& s : slots) s.access = kNoAccess;
  // The current slot is closed too, so the search must not fall back on it. It has to stop after
  // one turn round the slots, or it would go on for ever.
  EXPECT_EQ(campoAccessibileMod(slots, 1, 0), -1);  // nothing to reach: the search ends
  EXPECT_EQ(campoAccessibileMod(slots, 1, 1), -1);
  EXPECT_EQ(primoCampoAccessibile(slots), -1);
}

TEST(Navigation, AClickFindsTheFieldUnderThePoint) {
  std::vector<FieldSlot> slots(2);
  slots[0] = slotOf(kCaptionSlot, 0);
  slots[0].x = 10, slots[0].y = 10, slots[0].width = 50, slots[0].height = 20;
  slots[1] = slotOf(kAlphanumeric, 10);
  slots[1].x = 70, slots[1].y = 10, slots[1].width = 50, slots[1].height = 20;
  // The point lies on the left edge at 70 and on the lower edge at 10 + 20 = 30. The last argument
  // is the current slot, with -1 for none.
  EXPECT_EQ(trovaCampoPunto(slots, 70, 30, -1), 1);   // edges count
  EXPECT_EQ(trovaCampoPunto(slots, 70, 30, 1), -1);   // already current
  // The point is inside the caption, which cannot be entered and so does not count as a field. The
  // separate search for captions does find it.
  EXPECT_EQ(trovaCampoPunto(slots, 20, 20, -1), -1);  // a caption
  EXPECT_EQ(trovaDidascaliaPunto(slots, 20, 20), 0);
}

// The form's values as the rules see them, through the evaluator data entry
// uses: an untouched slot gives its loaded value, an edited one its edit,
// lists are one text joined by "|", an emptied slot and a field with no slot
// give no value; the rules of a field with no slot are not applied.
TEST(RecordChecks, TheFormsValuesMeetTheDefinitionsRules) {
  entry::RecordRules rules;
  // Adds a rule set in the order of the calls, which is also the order of the values the form
  // gives back. The rules are copied, so one `mandatory` can serve two fields.
  const auto ruled = [&](const char* name, entry::FieldRules r) { rules.fields.push_back({name, "", 20, 0, r}); };
  entry::FieldRules between;
  // Compared as text, "100" would lie between "10" and "20" and pass. The numeric class is what
  // makes the second case fail.
  between.characterClass = entry::CharacterClass::numeric;
  between.comparison = entry::Comparison::strictlyBetween;
  between.presets = {"10", "20"};
  ruled("Numero", between);
  entry::FieldRules list;
  list.comparison = entry::Comparison::oneOf;
  list.presets = {"a|b"};
  ruled("Voci", list);
  entry::FieldRules mandatory;
  mandatory.mandatory = true;
  ruled("Titolo", mandatory);
  // Its value is missing just like that of an emptied title, but no failure is expected: a field
  // the form cannot show must not block the save.
  ruled("Codice", mandatory);  // an automatic code: no slot

  const auto slot = [](const char* name, int type, SlotValue loaded) {
    FieldSlot s;
    s.name = name;
    s.type = type;
    s.loaded = std::move(loaded);
    return s;
  };
  struct Case {
    const char* name;
    SlotValue number, items, title;  // edits; none leaves the loaded value
    bool emptyTitle;
    std::vector<std::optional<std::string>> values;
    // The numbers the evaluator gives for the rules broken: in these cases 1 for a mandatory
    // field, 4 for the strict range and 5 for the list of allowed values.
    std::vector<int> failed;
  };
  const Case cases[] = {
      {"loaded values pass", {}, {}, {}, false, {"15", "a|b", "Legge", std::nullopt}, {}},
      {"100 is not between 10 and 20",
       SlotValue::ofText("100"),
       {},
       {},
       false,
       {"100", "a|b", "Legge", std::nullopt},
       {4}},
      {"a bound is not between", SlotValue::ofText("20"), {}, {}, false, {"20", "a|b", "Legge", std::nullopt}, {4}},
      {"a list is checked as one text",
       {},
       SlotValue::ofList({"a", "c"}),
       {},
       false,
       {"15", "a|c", "Legge", std::nullopt},
       {5}},
      {"an emptied mandatory field", {}, {}, {}, true, {"15", "a|b", std::nullopt, std::nullopt}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The caption "Numero" carries a 1, which is outside the range. If the lookup by name took the
    // caption, the first case would already fail.
    std::vector<FieldSlot> slots = {
        slot("Numero", kCaptionSlot, SlotValue::ofText("1")), slot("Numero", kInteger, SlotValue::ofText("15")),
        slot("Voci", kMulti, SlotValue::ofList({"a", "b"})), slot("Titolo", kAlphanumeric, SlotValue::ofText("Legge"))};
    const auto edit = [](FieldSlot& s, const SlotValue& v) {
      // An empty edit means that the case leaves this slot alone. Emptying a field therefore needs
      // its own flag, which sets `modified` with no edited value.
      if (v.empty()) return;
      s.edited = v;
      s.modified = true;
    };
    edit(slots[1], c.number);
    edit(slots[2], c.items);
    if (c.emptyTitle) slots[3].modified = true;
    // The values are compared before the rules run, so a wrong value can be told from a rule
    // wrongly applied.
    const auto values = valoriPerControlloMod(rules, slots);
    EXPECT_EQ(values, c.values);
    std::vector<int> failed;
    for (const auto& f :
         verificaControlliMod(rules, slots, [](const std::string&a, const std::string&b) { return a.compare(b); }))
      failed.push_back(f.rule);
    EXPECT_EQ(failed, c.failed);
  }
}
