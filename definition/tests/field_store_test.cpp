/*
 * Drives the storing of one composition page into a field list, the packing of a structure's
 * sub-field table, the tab order of the structure grid and the way back from a stored field to
 * what its page shows. storeField gets a list, a node index, the typed page, prompts that answer
 * the option dialogs and a sink that collects messages; a test then compares the return value, the
 * sink and the node. Lists from withOneField hold a finished field at index 0 and the node a new
 * list starts with at index 1, so storing at 1 adds a field. storeStructureTable and
 * editableSubFields are opposite directions over the same slots, and one test runs a table through
 * both.
 */
#include "field_store.h"

#include <gtest/gtest.h>

#include "tolmeris/field_types.h"

namespace tolmeris::definer {
namespace {

// Answers the option dialogs with fixed values and counts the calls.
class ScriptedPrompts : public FieldPrompts {
 public:
  std::optional<std::string> automaticCodeName() override { return autoName; }
  std::optional<std::pair<std::string, std::string>> autonumber(const FieldDef&) override {
    return std::make_pair(prefix, number);
  }
  std::optional<SubFieldTable> structure(const FieldDef&, const FieldList&) override {
    // Counted before the answer is given, so an editor that is opened and cancelled counts as
    // well.
    ++structureOpened;
    return table;
  }
  std::optional<std::string> linkedDatabase(const FieldDef&) override { return target; }

  // The defaults describe a user who accepts. An empty optional means Cancel, which the tests
  // produce with reset().
  std::optional<std::string> autoName = std::string("Codice interno");
  // The leading zeros matter, because the typed length gives the digits: "00042" is kept as 5
  // digits with value 42, and with the prefix "AB" the field length becomes 2 + 5 = 7.
  std::string prefix = "AB", number = "00042";
  // Empty at first, so a test that wants a structure page stored has to set a table, or the page
  // is refused as cancelled.
  std::optional<SubFieldTable> table;
  std::optional<std::string> target = std::string("Altra banca");
  int structureOpened = 0;
};

// The name "Titolo" and the code "TIT" are what the in-use cases collide with; changing them here
// breaks those rows.
FieldList withOneField() {
  FieldList list;
  FieldDef f;
  f.name = "Titolo";
  f.code = "TIT";
  f.type = kFullText;
  f.length = 20;
  f.number = 1;
  // Inserted at the front, which pushes the node a new list starts with to index 1, the node most
  // tests store into.
  list.nodes.insert(list.nodes.begin(), f);
  list.renumber();
  return list;
}

// Name and code are acceptable as they stand, so a row that changes only type, length or boxes can
// be refused for those alone. The length is text, as in the edit box: "" and "0" are different
// input and give "A054" and "A088" for types that need a length.
PageInput page(int type, const std::string& length, bool indexed = true, bool span = false) {
  PageInput p;
  p.name = "Campo";
  p.code = "CMP";
  p.type = type;
  p.length = length;
  p.indexed = indexed;
  p.spanText = span;
  return p;
}

// `stored` is the expected return value of storeField. The expected type and length are compared
// only when it is nonzero, so the refused rows fill them with 0.
struct PageCase {
  const char* what;
  PageInput input;
  int stored;
  int type;
  int length;
  std::vector<std::string> codes;
};

TEST(StoreField, PagesAreStoredByTheRulesOfTheirType) {
  PageInput noName = page(kAlphanumeric, "10");
  // A line break counts as blank like a space does, so this name is refused as missing.
  noName.name = " \r\n";
  PageInput usedName = page(kAlphanumeric, "10");
  usedName.name = "Titolo";
  PageInput noCode = page(kAlphanumeric, "10");
  noCode.code = "  ";
  PageInput usedCode = page(kAlphanumeric, "10");
  usedCode.code = "TIT";
  PageInput shortCode = page(kAlphanumeric, "10");
  shortCode.code = "C";
  // Without an index a kMulti page is accepted, as the second row of the table shows; here the
  // added no-duplicates box is what gets it refused.
  PageInput unindexedUnique = page(kMulti, "10", false);
  unindexedUnique.noDuplicates = true;
  // An unsuitable length is either corrected with a message and stored, or refused. A decimal
  // typed as 8 is kept as 9; 3 and 25 end as 5 and 21, which is 4 and 20 with the same one added.
  // An alphanumeric length of 256 is refused instead of lowered. The boxes are folded into the
  // type value, so an unindexed or span page is stored under another type than the one chosen.
  const PageCase cases[] = {
      {"unindexed alphanumeric", page(kAlphanumeric, "30", false), 1, kAlphanumericNotIndexed, 30, {}},
      {"unindexed multi", page(kMulti, "30", false), 1, kMultiNotIndexed, 30, {}},
      {"full text is 20 whatever is typed", page(kFullText, "300"), 1, kFullText, 20, {}},
      {"unindexed full text", page(kFullText, "", false), 1, kFullTextNotIndexed, 20, {}},
      {"decimal 8 keeps 9", page(kDecimal, "8"), 1, kDecimal, 9, {}},
      {"decimal 3 is raised", page(kDecimal, "3"), 1, kDecimal, 5, {"A081"}},
      {"decimal 25 is lowered", page(kDecimal, "25"), 1, kDecimal, 21, {"A082"}},
      {"date typed 8", page(kDate, "8"), 1, kDate, 10, {"A043"}},
      {"date left empty", page(kDate, ""), 1, kDate, 10, {}},
      {"law reference", page(kLawReference, "3"), 1, kLawReference, 25, {"A045"}},
      {"dictionary", page(kDictionary, "30"), 1, kDictionary, 255, {"A087"}},
      {"numeric range", page(kNumericRange, "5"), 1, kNumericRange, 21, {"A107"}},
      {"integer 0", page(kInteger, "0"), 1, kInteger, 1, {"A085"}},
      {"integer 25", page(kInteger, "25"), 1, kInteger, 20, {"A086"}},
      {"currency empty", page(kCurrency, ""), 1, kCurrency, 1, {"A083"}},
      {"currency 21", page(kCurrency, "21"), 1, kCurrency, 20, {"A084"}},
      {"table span", page(kTable, "40", true, true), 1, kTableSpan, 40, {}},
      {"multi span", page(kMulti, "40", true, true), 1, kMultiSpan, 40, {}},
      {"dblink span", page(kDbLink, "40", true, true), 1, kDbLinkSpan, 40, {}},
      {"image unindexed", page(kImage, "10", false), 1, kImage, 10, {}},
      {"image indexed", page(kImage, "10"), 0, 0, 0, {"A113"}},
      {"OLE indexed", page(kOleObject, "10"), 0, 0, 0, {"A113"}},
      {"table unindexed", page(kTable, "10", false), 0, 0, 0, {"A078"}},
      {"date span", page(kDate, "10", true, true), 0, 0, 0, {"A079"}},
      {"unindexed alphanumeric span", page(kAlphanumeric, "10", false, true), 0, 0, 0, {"A079"}},
      {"length empty", page(kAlphanumeric, ""), 0, 0, 0, {"A054"}},
      {"length 256", page(kAlphanumeric, "256"), 0, 0, 0, {"A088"}},
      {"length 0", page(kTable, "0"), 0, 0, 0, {"A088"}},
      {"blank name", noName, 0, 0, 0, {"A053"}},
      {"name in use", usedName, 0, 0, 0, {"A111"}},
      {"no code", noCode, 0, 0, 0, {"A118"}},
      {"code in use", usedCode, 0, 0, 0, {"A056"}},
      {"code of one character", shortCode, 0, 0, 0, {"A057"}},
      {"no duplicates without index", unindexedUnique, 0, 0, 0, {"A089"}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.what);
    FieldList list = withOneField();
    // A copy and not a reference, since the node itself is what storeField may change.
    const FieldDef before = list.nodes[1];
    ScriptedPrompts prompts;
    RecordingSink sink;
    EXPECT_EQ(storeField(list, 1, c.input, prompts, sink), c.stored);
    // Comparing the whole list also catches a surplus message and a wrong order, not just a
    // missing code.
    EXPECT_EQ(sink.codes(), c.codes);
    if (c.stored) {
      EXPECT_EQ(list.nodes[1].type, c.type);
      EXPECT_EQ(list.nodes[1].length, c.length);
      EXPECT_EQ(list.nodes[1].state, 0);
    } else {
      EXPECT_EQ(list.nodes[1], before);  // a refused page leaves the field as it was
    }
  }
}

TEST(StoreField, TheLengthRefusalCarriesTheLimitAsInsert) {
  FieldList list = withOneField();
  ScriptedPrompts prompts;
  RecordingSink sink;
  storeField(list, 1, page(kAlphanumeric, "300"), prompts, sink);
  // The insert is the limit 255 and not the 300 typed, so comparing codes alone would not show it.
  EXPECT_EQ(sink.messages, (std::vector<Message>{{"A088", "255"}}));
}

// A structure page that the page's own checks refuse never opens the
// structure editor, so no sub-field typed there is lost to the refusal; the
// length message names the field.
TEST(StoreField, AStructurePageIsCheckedBeforeItsEditorOpens) {
  const struct {
    const char* what;
    PageInput input;
    std::vector<Message> messages;
  } cases[] = {
      {"no length", page(kStructure, ""), {{"A054", "Campo"}}},
      {"span text", page(kStructure, "1", true, true), {{"A079", ""}}},
      {"not indexed", page(kStructure, "1", false), {{"A078", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FieldList list = withOneField();
    ScriptedPrompts prompts;
    // An answer is ready although the table in it is empty, so a refusal cannot be mistaken for a
    // cancelled editor.
    prompts.table = SubFieldTable{};
    RecordingSink sink;
    EXPECT_EQ(storeField(list, 1, c.input, prompts, sink), 0);
    EXPECT_EQ(sink.messages, c.messages);
    EXPECT_EQ(prompts.structureOpened, 0);
  }
  // The counterpart with an acceptable page: the editor opens once. storeField takes even the
  // empty table; the "A110" refusal of a table without sub-fields comes from storeStructureTable.
  FieldList list = withOneField();
  ScriptedPrompts prompts;
  prompts.table = SubFieldTable{};
  RecordingSink sink;
  EXPECT_EQ(storeField(list, 1, page(kStructure, "1"), prompts, sink), 1);
  EXPECT_EQ(prompts.structureOpened, 1);
  // A length has to be typed to get past "A054", yet the stored structure field has length 0.
  EXPECT_EQ(list.nodes[1].length, 0);
}

TEST(StoreField, ASecondImageFieldIsRefused) {
  FieldList list = withOneField();
  // Turning the existing field into an image gives the list its one image. The page stored next is
  // unindexed, because an indexed image is refused with "A113" in any list.
  list.nodes[0].type = kImage;
  ScriptedPrompts prompts;
  RecordingSink sink;
  EXPECT_EQ(storeField(list, 1, page(kImage, "10", false), prompts, sink), 0);
  EXPECT_EQ(sink.codes(), std::vector<std::string>{"A080"});
}

TEST(StoreField, ThePageAfterTwoHundredFiftySixFieldsIsRefused) {
  FieldList list;
  // The starting node is dropped so that the 256 fields take the indexes 0 to 255 and the tail
  // added afterwards is index 256.
  list.nodes.clear();
  for (int i = 0; i < 256; ++i) {
    FieldDef f;
    f.name = "F" + std::to_string(i);
    // Codes run from "100" to "355": distinct, and longer than the single character that "A057"
    // refuses.
    f.code = std::to_string(100 + i);
    f.type = kAlphanumeric;
    f.length = 5;
    list.nodes.push_back(f);
  }
  list.appendTail(0);
  list.renumber();
  ScriptedPrompts prompts;
  RecordingSink sink;
  PageInput p = page(kAlphanumeric, "5");
  // Neither "NEW" nor the page's name "Campo" occurs in the list, which leaves the number of
  // fields as the reason for the refusal.
  p.code = "NEW";
  EXPECT_EQ(storeField(list, 256, p, prompts, sink), 0);
  EXPECT_EQ(sink.codes(), std::vector<std::string>{"S090"});
  // An existing field may still be stored again.
  sink.messages.clear();
  // These are the field's own name and code: the in-use checks must pass over the node being
  // stored, or no field could be stored a second time.
  p.code = "100";
  p.name = "F0";
  EXPECT_EQ(storeField(list, 0, p, prompts, sink), 1);
}

TEST(StoreField, TheAutomaticCodeTakesItsDialogsNameAndTheFixedCode) {
  FieldList list = withOneField();
  ScriptedPrompts prompts;
  RecordingSink sink;
  ASSERT_EQ(storeField(list, 1, page(kAutomaticCode, ""), prompts, sink), 1);
  // The page's own name "Campo" and code "CMP" give way to the dialog's name and to "TID", and the
  // length is 8 although none was typed.
  EXPECT_EQ(list.nodes[1].name, "Codice interno");
  EXPECT_EQ(list.nodes[1].code, "TID");
  EXPECT_EQ(list.nodes[1].length, 8);
  list.appendTail(3);
  PageInput second = page(kAutomaticCode, "");
  // Another name, so that "A117" can only come from the automatic code already in the list and not
  // from a name in use.
  prompts.autoName = "Altro codice";
  EXPECT_EQ(storeField(list, 2, second, prompts, sink), 0);
  EXPECT_EQ(sink.codes(), std::vector<std::string>{"A117"});
  // A list without an automatic code rules out "A117", so what is refused here is the name "Cod"
  // itself.
  FieldList fresh = withOneField();
  prompts.autoName = "Cod";
  sink.messages.clear();
  EXPECT_EQ(storeField(fresh, 1, second, prompts, sink), 0);
  EXPECT_EQ(sink.codes(), std::vector<std::string>{"A119"});
}

TEST(StoreField, AutonumbersKeepPrefixAndDigitsAndStopAtTen) {
  FieldList list = withOneField();
  ScriptedPrompts prompts;
  RecordingSink sink;
  bool added = false;
  ASSERT_EQ(storeField(list, 1, page(kAutonumber, ""), prompts, sink, true, &added), 1);
  EXPECT_TRUE(added);
  EXPECT_EQ(list.nodes[1].length, 7);
  EXPECT_EQ(list.autonumbers.entries, (std::vector<definition::AutonumberEntry>{{"CMP", "AB", 5, 42}}));

  // Nine entries are pushed in directly beside the one just stored, which makes ten without
  // storing nine more pages.
  for (int i = 0; i < 9; ++i) list.autonumbers.entries.push_back({"A" + std::to_string(i) + "X", "", 1, 1});
  list.appendTail(3);
  PageInput eleventh = page(kAutonumber, "");
  eleventh.code = "ELF";
  eleventh.name = "Undicesimo";
  EXPECT_EQ(storeField(list, 2, eleventh, prompts, sink), 0);
  EXPECT_EQ(sink.codes(), std::vector<std::string>{"A091"});
  // The refused eleventh page must leave no entry behind.
  EXPECT_EQ(list.autonumbers.entries.size(), 10u);

  struct Typed {
    std::string prefix, number;
    bool ok;
    std::vector<std::string> codes;
  };
  // The limits from both sides: a prefix of 6 characters is refused and one of 5 taken, 11 digits
  // are refused and 10 taken, and 2147483647, the largest 32-bit signed value, is taken where one
  // more is refused. Only the prefix has a message; a bad number is refused without one.
  const Typed typed[] = {{"ABCDEF", "1", false, {"A120"}}, {"", "", false, {}},
                         {"", "12345678901", false, {}},   {"", "2147483648", false, {}},
                         {"", "2147483647", true, {}},     {"ABCDE", "0000000001", true, {}}};
  for (const Typed& t : typed) {
    RecordingSink s;
    auto entry = autonumberEntry("NUM", t.prefix, t.number, s);
    EXPECT_EQ(entry.has_value(), t.ok) << t.prefix << " " << t.number;
    EXPECT_EQ(s.codes(), t.codes);
  }
}

TEST(StoreField, StructuresAndLinksTakeTheirDialogsAnswersAndCancelRefuses) {
  FieldList list = withOneField();
  ScriptedPrompts prompts;
  RecordingSink sink;
  prompts.table = makeSubFieldTable();
  (*prompts.table)[0] = {"Numero", "ANU", kInteger, 5, 1, false, false};
  ASSERT_EQ(storeField(list, 1, page(kStructure, "1"), prompts, sink), 1);
  EXPECT_EQ(list.nodes[1].length, 0);
  ASSERT_TRUE(list.nodes[1].structure);
  EXPECT_EQ((*list.nodes[1].structure)[0].code, "ANU");

  // One list serves both cancelled dialogs and the final store, so it also shows that a refusal
  // leaves the node ready for the next page.
  FieldList other = withOneField();
  prompts.table.reset();
  EXPECT_EQ(storeField(other, 1, page(kStructure, "1"), prompts, sink), 0);
  prompts.target.reset();
  EXPECT_EQ(storeField(other, 1, page(kDbLink, "40"), prompts, sink), 0);
  prompts.target = "Altra banca";
  ASSERT_EQ(storeField(other, 1, page(kDbLink, "40"), prompts, sink), 1);
  EXPECT_EQ(other.nodes[1].linkedDatabase, "Altra banca");
}

TEST(StructureTable, OkValidatesPacksAndMapsSpanText) {
  // The filled slots 0, 2, 6, 9 and 11 have gaps between them; storing moves them to 0 to 4 in the
  // same order and numbers them 1 to 5.
  SubFieldTable t = makeSubFieldTable();
  t[0] = {"Numero", "ANU", kDecimal, 3, 1, false, false};
  t[2] = {"Rubrica", "RUB", kAlphanumeric, 100, 3, false, true};
  t[6] = {"Data", "ADT", kDate, 0, 7, true, true};
  t[9] = {"Allegato", "ALL", kOleObject, 20, 10, true, false};
  t[11] = {"Importo", "IMP", kDecimal, 25, 12, false, false};
  RecordingSink sink;
  auto stored = storeStructureTable(t, sink);
  ASSERT_TRUE(stored);
  // Messages come in slot order: the length 3 is raised to 5, the OLE object loses its first flag,
  // the length 25 is lowered. The date's length going from 0 to 10 and its lost span mark give
  // none.
  EXPECT_EQ(sink.codes(), (std::vector<std::string>{"A081", "A109", "A082"}));
  const SubFieldTable& s = *stored;
  ASSERT_EQ(s.size(), 256u);
  EXPECT_EQ(s[0], (SubFieldSlot{"Numero", "ANU", kDecimal, 5, 1, false, false}));
  EXPECT_EQ(s[1], (SubFieldSlot{"Rubrica", "RUB", kAlphanumericSpan, 100, 2, false, false}));
  EXPECT_EQ(s[2], (SubFieldSlot{"Data", "ADT", kDate, 10, 3, true, false}));  // a date loses span text
  EXPECT_EQ(s[3], (SubFieldSlot{"Allegato", "ALL", kOleObject, 20, 4, false, false}));
  // Lowered to 20 here, where a decimal page typed as 25 is stored as 21.
  EXPECT_EQ(s[4], (SubFieldSlot{"Importo", "IMP", kDecimal, 20, 5, false, false}));
  // Slots after the last sub-field are blank but still numbered, up to 256 in the last one.
  EXPECT_EQ(s[5], (SubFieldSlot{"", "", 0, 0, 6, false, false}));
  EXPECT_EQ(s[255].number, 256);
}

TEST(StructureTable, AStoreStopsAtTheFirstSlotThatCannotBeStored) {
  struct Case {
    SubFieldSlot slot;
    Message message;
  };
  // The insert is the name of the sub-field at fault, except for "A088", which carries the limit.
  const Case cases[] = {
      {{"Senza codice", "", kAlphanumeric, 10, 1, false, false}, {"A104", "Senza codice"}},
      {{"Senza tipo", "ST", 0, 10, 1, false, false}, {"A105", "Senza tipo"}},
      {{"Vuoto", "VU", kAlphanumeric, 0, 1, false, false}, {"A106", "Vuoto"}},
      {{"Lungo", "LU", kMulti, 256, 1, false, false}, {"A088", "255"}},
  };
  for (const Case& c : cases) {
    SubFieldTable t = makeSubFieldTable();
    t[0] = c.slot;
    RecordingSink sink;
    EXPECT_FALSE(storeStructureTable(t, sink));
    EXPECT_EQ(sink.messages, std::vector<Message>{c.message});
  }
  RecordingSink sink;
  EXPECT_FALSE(storeStructureTable(makeSubFieldTable(), sink));
  EXPECT_EQ(sink.codes(), std::vector<std::string>{"A110"});
}

TEST(StructureTable, SubFieldNamesAndCodesMustBeFreeInTheGridAndTheList) {
  FieldList list = withOneField();
  // Node 1 plays the structure field whose grid is being edited, so its own name is already taken
  // in the list.
  list.nodes[1].name = "Articoli";
  list.nodes[1].code = "ART";
  SubFieldTable t = makeSubFieldTable();
  t[0] = {"Articoli", "AR1", kAlphanumeric, 10, 1, false, false};
  t[1] = {"Rubrica", "TIT", kAlphanumeric, 10, 2, false, false};
  t[2] = {"Rubrica", "AR3", kAlphanumeric, 10, 3, false, false};
  RecordingSink sink;
  EXPECT_FALSE(checkSubFieldName(t, 0, list, sink));  // the structure's own name
  EXPECT_FALSE(checkSubFieldCode(t, 1, list, sink));
  EXPECT_FALSE(checkSubFieldName(t, 2, list, sink));
  EXPECT_TRUE(checkSubFieldCode(t, 2, list, sink));
  // The first name clashes with the structure, the code "TIT" with the list's first field and the
  // second "Rubrica" with the row above it. The check that passes adds no code.
  EXPECT_EQ(sink.codes(), (std::vector<std::string>{"A111", "A112", "A111"}));
}

TEST(StructureTable, AStoredTableOpensWithItsSpanMarksAndStoresBackTheSame) {
  SubFieldTable stored = makeSubFieldTable();
  stored[0] = {"Rubrica", "RUB", kAlphanumericSpan, 100, 1, false, false};
  stored[1] = {"Voci", "VOC", kMultiSpan, 40, 2, true, false};
  stored[2] = {"Data", "ADT", kDateSecondForm, 10, 3, false, false};
  const SubFieldTable t = editableSubFields(stored);
  // The span types open as their base type with the last flag set, because the grid shows span
  // text as a mark of its own. Storing turns the mark back into the type.
  EXPECT_EQ(t[0], (SubFieldSlot{"Rubrica", "RUB", kAlphanumeric, 100, 1, false, true}));
  EXPECT_EQ(t[1], (SubFieldSlot{"Voci", "VOC", kMulti, 40, 2, true, true}));
  EXPECT_EQ(t[2], (SubFieldSlot{"Data", "ADT", kDate, 10, 3, false, true}));
  RecordingSink sink;
  auto again = storeStructureTable(t, sink);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[0], stored[0]);
  EXPECT_EQ((*again)[1], stored[1]);
  EXPECT_EQ((*again)[2].type, kDate);  // the date's span mark is not kept
  // A field without a table opens with the same blank table that makeSubFieldTable builds.
  EXPECT_EQ(editableSubFields(std::nullopt), makeSubFieldTable());
}

// Cells are numbered row * 7 + column over 8 rows, and Tab stops at columns 0 to 3 only. From the
// length of row 0, cell 3, it goes on to cell 7, the name of row 1. A flag column counts as the
// length of its row: forwards 5 leads to 7, and backwards 13 leads to 9, the type of row 1.
TEST(StructureGrid, TabWalksNameCodeTypeLengthAndWrapsAtTheLastRow) {
  const struct {
    int from;
    bool backwards;
    int to;
  } cases[] = {
      {0, false, 1}, {2, false, 3}, {3, false, 7}, {55 - 3, false, 0},  // row 7's length wraps to row 0
      {0, true, 52}, {7, true, 3},  {5, false, 7}, {13, true, 9},       // from a flag column
  };
  for (const auto& c : cases) EXPECT_EQ(gridTabStep(c.from, c.backwards), c.to) << c.from << " " << c.backwards;
}

// The reverse of the type and length rules of storing. A decimal kept as 9 is shown as the 8 that
// was typed; otherwise storing the page again would lengthen the field by one each time.
TEST(ShowField, APageShowsTheBaseTypeAndItsBoxes) {
  struct Case {
    int type, length;
    PageView view;
  };
  const Case cases[] = {
      {kFullTextNotIndexed, 20, {kFullText, false, false, 20}},
      {kMultiNotIndexed, 8, {kMulti, false, false, 8}},
      {kAlphanumericSpan, 8, {kAlphanumeric, true, true, 8}},
      {kDateSecondForm, 10, {kDate, true, true, 10}},
      {kDbLinkSpan, 40, {kDbLink, true, true, 40}},
      {kImage, 10, {kImage, false, false, 10}},
      {kDecimal, 9, {kDecimal, true, false, 8}},
  };
  for (const Case& c : cases) {
    FieldDef f;
    f.type = c.type;
    f.length = c.length;
    const PageView v = showField(f);
    EXPECT_EQ(v.baseType, c.view.baseType) << c.type;
    EXPECT_EQ(v.indexed, c.view.indexed) << c.type;
    EXPECT_EQ(v.spanText, c.view.spanText) << c.type;
    EXPECT_EQ(v.shownLength, c.view.shownLength) << c.type;
  }
  // The argument is the language code; 100 offers one type more than 101 and 102.
  EXPECT_EQ(offeredTypes(100).size(), 19u);
  EXPECT_EQ(offeredTypes(101).size(), 18u);
  EXPECT_EQ(offeredTypes(102).size(), 18u);
}

}  // namespace
}  // namespace tolmeris::definer
