// The rules of the definition's control blocks: reading them from fdef.def
// and checking a record's values against them.
#include "tolmeris/entry/record_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"

namespace tolmeris::entry {
namespace {

namespace def = tolmeris::definition;

// A byte compare stands in for the platform's locale order.
int byteOrder(const std::string& a, const std::string& b) {
  // Characters decide here, so "9" sorts above "10"; the text rows in Evaluation depend on that.
  return a.compare(b);
}

// The fixed length of 20 comes back in the expected fields of SoundBlocksGiveTheirRules, so
// changing it here means changing it there.
def::FieldEntry field(const char* name, const char* code, uint16_t type, def::FieldChecks checks = {}) {
  def::FieldEntry f;
  f.name = name;
  f.code = code;
  f.length = 20;
  f.type = type;
  f.checks = std::move(checks);
  return f;
}

// Takes the fields by value because it numbers them from 1 in list order before moving them into
// the definition. The result is the whole file image, which the tests then cut or patch.
std::string definitionOf(std::vector<def::FieldEntry> fields) {
  def::Definition d;
  d.header = def::makeHeader("Regole", 1, 3, 2024, 10, 20, 30, {});
  d.options = def::makeOptions();
  uint16_t n = 0;
  for (auto& f : fields) f.number = ++n;
  d.fields = std::move(fields);
  return def::writeDefinition(d);
}

RecordRules read(const std::string& file) {
  // The span only borrows the string's bytes, so the string must last through the call. A
  // temporary from definitionOf does, since it lives to the end of the full expression.
  return leggiCondizioni({reinterpret_cast<const uint8_t*>(file.data()), file.size()});
}

// Items of a control block as stored: kind, 32-bit length, data.
std::string item(uint8_t kind, const std::string& data, int32_t length = -1) {
  // Five bytes of head come before the data, so item(4, "10") is seven bytes long.
  std::string out(5, '\0');
  out[0] = static_cast<char>(kind);
  // A negative length means the data's real size. A larger one leaves the data short on purpose,
  // for blocks that claim more than they hold.
  packLong(length < 0 ? static_cast<int32_t>(data.size()) : length, out.data() + 1);
  return out + data;
}

// The nested record of a condition.
std::string condition(uint8_t firstKind, const std::string& first, const char* code, uint8_t secondKind,
                      const std::string& second) {
  // The other field's code lies between the two items with no length of its own, so the reader has
  // to count on three bytes. condition(5, "1|9", "TIT", 1, "") takes 8 + 3 + 5 = 16 bytes.
  std::string out = item(firstKind, first) + code;
  return out + item(secondKind, second);
}

// Points the entry at `index` (sub-field entries count) at a control block
// of `items` appended to the file; `declared` overrides the block's length.
std::string withBlock(std::string file, size_t index, const std::string& items,
                      std::optional<int32_t> declared = std::nullopt) {
  // The four bytes at 41 within an entry hold the file offset of its control block. The size is
  // taken before anything is appended, so it is exactly where the new block's head begins.
  packLong(static_cast<int32_t>(file.size()), file.data() + def::kFirstEntry + index * def::kEntrySize + 41);
  std::string head(4, '\0');
  // The stated length covers the items only, not these four bytes of head.
  packLong(declared.value_or(static_cast<int32_t>(items.size())), head.data());
  return file + head + items;
}

// Keeps the rule numbers in the order in which the failures come, so the tests check the order of
// checking as well as the set of failures.
std::vector<int> rulesFailed(const RecordRules& rules, const std::vector<std::optional<std::string>>& values) {
  std::vector<int> out;
  for (const RuleFailure& f : verificaCondizioni(rules, values, byteOrder)) out.push_back(f.rule);
  return out;
}

// When a block holds two items of the same sort, the later one wins: letters (3) replaces digits
// (2), and "a||b" as a list (7) replaces the bound "10" (4). Mandatory and the condition are
// independent of these and stay.
TEST(RecordRules, ReadsItemsInOrder) {
  const std::string plain = definitionOf({field("Numero", "NUM", kAlphanumeric), field("Titolo", "TIT", kFullText),
                                          field("Intero", "INT", kInteger), field("Codice", "COD", kAutonumber)});
  std::string file = withBlock(plain, 0,
                               item(2, "") + item(3, "") + item(4, "10") + item(7, "a||b") + item(1, "") + item(9, "") +
                                   item(8, condition(5, "1|9", "TIT", 1, "")));
  const RecordRules r = read(file);
  // Fatal, like the size check below it, because a failed read may leave no fields to index.
  ASSERT_EQ(r.status, RulesStatus::ok);
  ASSERT_EQ(r.fields.size(), 4u);
  EXPECT_EQ(r.fields[0].name, "Numero");
  ASSERT_TRUE(r.fields[0].rules);
  const FieldRules& a = *r.fields[0].rules;
  EXPECT_EQ(a.characterClass, CharacterClass::alphabetic);  // the later class item
  EXPECT_EQ(a.comparison, Comparison::oneOf);               // the later comparison item
  // Splitting at the bars keeps the empty value in the middle, so three presets come out of
  // "a||b".
  EXPECT_EQ(a.presets, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(a.mandatory);
  ASSERT_TRUE(a.condition);
  EXPECT_EQ(a.condition->firstTest, kTestBetween);
  EXPECT_EQ(a.condition->firstPresets, (std::vector<std::string>{"1", "9"}));
  EXPECT_EQ(a.condition->otherCode, "TIT");
  EXPECT_EQ(a.condition->secondTest, kTestNotEmpty);
  // No stored rule: none kept; the types' own rules.
  EXPECT_FALSE(r.fields[1].rules);
  ASSERT_TRUE(r.fields[2].rules);
  EXPECT_EQ(r.fields[2].rules->characterClass, CharacterClass::numeric);
  ASSERT_TRUE(r.fields[3].rules);
  EXPECT_TRUE(r.fields[3].rules->mandatory);
}

// The rules as the definition program writes them come back whole, and the
// records of a structure's sub-fields do not shift the fields behind them.
TEST(RecordRules, ReadsWhatTheDefinitionWrites) {
  def::FieldChecks checks;
  checks.required = true;
  checks.digitsOnly = true;
  checks.valueTest = def::kTagBetween;
  checks.values = "5|50";
  // The definition side numbers its tests differently from the stored bytes: 4 comes back as equal
  // and 2 as less, whereas in a stored condition 2 is equal and 4 is less. Raw items built with
  // condition() use the stored numbers.
  checks.condition = def::FieldCondition{4, "7", "TIT", 2, "x"};
  def::FieldEntry structure = field("Struttura", "STR", kStructure);
  structure.structure = true;
  structure.subFields = {field("Uno", "UNO", kAlphanumeric), field("Due", "DUE", kAlphanumeric)};
  const RecordRules r =
      read(definitionOf({structure, field("Numero", "NUM", kAlphanumeric, checks), field("Titolo", "TIT", kFullText)}));
  ASSERT_EQ(r.status, RulesStatus::ok);
  // Five entries lie in the file, but the two sub-fields are not fields of their own, so "Numero"
  // must be at index 1 and not at 3.
  ASSERT_EQ(r.fields.size(), 3u);
  EXPECT_EQ(r.fields[1].name, "Numero");
  ASSERT_TRUE(r.fields[1].rules);
  const FieldRules& n = *r.fields[1].rules;
  EXPECT_TRUE(n.mandatory);
  EXPECT_EQ(n.characterClass, CharacterClass::numeric);
  EXPECT_EQ(n.comparison, Comparison::strictlyBetween);
  EXPECT_EQ(n.presets, (std::vector<std::string>{"5", "50"}));
  ASSERT_TRUE(n.condition);
  EXPECT_EQ(n.condition->firstTest, kTestEqual);
  EXPECT_EQ(n.condition->secondTest, kTestLess);
  EXPECT_EQ(n.condition->secondPresets, (std::vector<std::string>{"x"}));
}

// Everything that a read gives, as text, so that two readings compare whole
// and a difference shows where it lies.
std::string presetsText(const std::vector<std::string>& presets) {
  // The quotes keep an empty list apart from a list with one empty value: the first gives [] and
  // the second ['']. Several rows below expect exactly one empty preset.
  std::string out = "[";
  // The inner parentheses build a std::string first; without them the line would try to add two C
  // strings.
  for (size_t i = 0; i < presets.size(); ++i) out += (i ? "," : "") + ("'" + presets[i] + "'");
  return out + "]";
}

// Absent rules read "none", which differs from rules that are present with nothing set. A reader
// that returned an empty rule set for a field without checks would therefore be noticed.
std::string describe(const std::optional<FieldRules>& rules) {
  if (!rules) return "none";
  std::string out = "class " + std::to_string(static_cast<int>(rules->characterClass)) + " comparison " +
                    std::to_string(static_cast<int>(rules->comparison)) + presetsText(rules->presets) +
                    (rules->mandatory ? " mandatory" : "");
  if (const auto& c = rules->condition)
    out += " if " + std::to_string(c->firstTest) + presetsText(c->firstPresets) + " then " + c->otherCode + " " +
           std::to_string(c->secondTest) + presetsText(c->secondPresets);
  return out;
}

// One line per field after the status, so a mismatch printed by gtest points at the field that
// differs.
std::string describe(const RecordRules& r) {
  std::string out = "status " + std::to_string(static_cast<int>(r.status));
  for (const RuledField& f : r.fields)
    out += "\n" + f.name + "/" + f.code + "/" + std::to_string(f.length) + "/" + std::to_string(f.type) + ": " +
           describe(f.rules);
  return out;
}

// Expected rules, built up member by member.
struct Rule {
  // Starts from default rules; each method sets its part and returns the same object, so the calls
  // chain in whatever order reads best.
  FieldRules rules;
  Rule& of(CharacterClass c) {
    rules.characterClass = c;
    return *this;
  }
  Rule& compares(Comparison c, std::vector<std::string> presets) {
    rules.comparison = c;
    // Comparison and presets are set together, since the presets have meaning only for the
    // comparison they belong to.
    rules.presets = std::move(presets);
    return *this;
  }
  Rule& mandatory() {
    rules.mandatory = true;
    return *this;
  }
  Rule& when(RuleCondition c) {
    rules.condition = std::move(c);
    return *this;
  }
  // Lets a chain stand directly in a table row. The optional it gives always holds a value, so
  // rows that expect no rules must say std::nullopt instead of a bare Rule().
  operator std::optional<FieldRules>() const { return rules; }
};

// The sound control blocks, alone and together, in the written order and in
// others, read from the field behind a structure field whose sub-fields
// carry blocks of their own: each gives the rules that data entry has always
// taken from it.
TEST(RecordRules, SoundBlocksGiveTheirRules) {
  def::FieldEntry structure = field("Struttura", "STR", kStructure);
  structure.structure = true;
  def::FieldChecks unique;
  // Gives "Uno" a stored block, so the reader has to get through a sub-field's block before it
  // reaches "Numero".
  unique.noDuplicates = true;
  structure.subFields = {field("Uno", "UNO", kAlphanumeric, unique), field("Due", "DUE", kAlphanumeric)};
  using P = std::vector<std::string>;
  // Shared by the rows that store condition(5, "1|9", "TIT", 1, ""). A test that needs no value
  // still carries one empty preset, because its empty data is kept as a single value.
  const RuleCondition between{kTestBetween, P{"1", "9"}, "TIT", kTestNotEmpty, P{""}};
  struct Case {
    const char* what;
    uint16_t type;
    std::string items;  // of the field "Numero", none without a block
    std::optional<FieldRules> rules;
  };
  // Only the between and one-of kinds split their data at the bars: "|a||b|" gives five values,
  // while "a|b" under less stays one. Within a condition a between without a bar gets an empty
  // second value, so "7" becomes "7" and "". Mandatory and class items end after their five-byte
  // head whatever length they state: item(1, "", 7) is followed at once by the next item. For an
  // integer field the type's numeric class outranks a stored letters item.
  const Case cases[] = {
      {"no block", kAlphanumeric, "", std::nullopt},
      {"mandatory", kAlphanumeric, item(1, ""), Rule().mandatory()},
      {"no duplicates alone: no rule", kAlphanumeric, item(9, ""), std::nullopt},
      {"mandatory and no duplicates", kAlphanumeric, item(1, "") + item(9, ""), Rule().mandatory()},
      {"digits only", kAlphanumeric, item(2, ""), Rule().of(CharacterClass::numeric)},
      {"letters only", kAlphanumeric, item(3, ""), Rule().of(CharacterClass::alphabetic)},
      {"greater", kAlphanumeric, item(4, "10"), Rule().compares(Comparison::greater, {"10"})},
      {"greater than nothing", kAlphanumeric, item(4, ""), Rule().compares(Comparison::greater, {""})},
      {"less keeps its bars", kAlphanumeric, item(5, "a|b"), Rule().compares(Comparison::less, {"a|b"})},
      {"between", kAlphanumeric, item(6, "1|9"), Rule().compares(Comparison::strictlyBetween, {"1", "9"})},
      {"between with a third value", kAlphanumeric, item(6, "1|9|12"),
       Rule().compares(Comparison::strictlyBetween, {"1", "9", "12"})},
      {"one of, empty values kept", kAlphanumeric, item(7, "|a||b|"),
       Rule().compares(Comparison::oneOf, {"", "a", "", "b", ""})},
      {"condition: between and not empty", kAlphanumeric, item(8, condition(5, "1|9", "TIT", 1, "")),
       Rule().when(between)},
      {"condition: a between without its bar", kAlphanumeric, item(8, condition(5, "7", "TIT", 3, "1|2")),
       Rule().when({kTestBetween, P{"7", ""}, "TIT", kTestGreater, P{"1|2"}})},
      {"condition: equal and less", kAlphanumeric, item(8, condition(2, "x", "INT", 4, "5")),
       Rule().when({kTestEqual, P{"x"}, "INT", kTestLess, P{"5"}})},
      {"condition: no second test", kAlphanumeric, item(8, condition(3, "0", "TIT", 0, "")),
       Rule().when({kTestGreater, P{"0"}, "TIT", kTestNone, P{""}})},
      {"condition: stored kinds outside 1-5 test nothing", kAlphanumeric, item(8, condition(6, "a", "TIT", 9, "b")),
       Rule().when({kTestNone, P{"a"}, "TIT", kTestNone, P{"b"}})},
      {"condition: a not-empty test keeps what it holds", kAlphanumeric, item(8, condition(1, "z|z", "TIT", 1, "q")),
       Rule().when({kTestNotEmpty, P{"z|z"}, "TIT", kTestNotEmpty, P{"q"}})},
      {"every check, in the written order", kAlphanumeric,
       item(1, "") + item(9, "") + item(2, "") + item(6, "1|9") + item(8, condition(5, "1|9", "TIT", 1, "")),
       Rule().of(CharacterClass::numeric).compares(Comparison::strictlyBetween, {"1", "9"}).mandatory().when(between)},
      {"every check, condition first", kAlphanumeric,
       item(8, condition(5, "1|9", "TIT", 1, "")) + item(7, "a") + item(3, "") + item(1, ""),
       Rule().of(CharacterClass::alphabetic).compares(Comparison::oneOf, {"a"}).mandatory().when(between)},
      {"the later comparison", kAlphanumeric, item(4, "1") + item(7, "a|b"),
       Rule().compares(Comparison::oneOf, {"a", "b"})},
      {"the later condition", kAlphanumeric,
       item(8, condition(2, "x", "INT", 4, "5")) + item(8, condition(5, "1|9", "TIT", 1, "")), Rule().when(between)},
      {"a class item's length carries nothing", kAlphanumeric, item(1, "", 7) + item(2, "", 3),
       Rule().of(CharacterClass::numeric).mandatory()},
      {"integer: numeric over a letters item", kInteger, item(3, "") + item(4, "5"),
       Rule().of(CharacterClass::numeric).compares(Comparison::greater, {"5"})},
      {"integer without a block", kInteger, "", Rule().of(CharacterClass::numeric)},
      {"autonumber without a block", kAutonumber, "", Rule().mandatory()},
      {"autonumber with no duplicates", kAutonumber, item(9, ""), Rule().mandatory()},
  };
  for (const Case& c : cases) {
    // The file is rebuilt for each row because the type of "Numero" varies and withBlock changes
    // the entry.
    std::string file = definitionOf({structure, field("Numero", "NUM", c.type), field("Titolo", "TIT", kFullText),
                                     field("Intero", "INT", kInteger)});
    // The field's entry is the fourth: the structure's two sub-field entries come first.
    if (!c.items.empty()) file = withBlock(file, 3, c.items);
    // The status is left at its default, so the comparison also requires the read to report that
    // same status.
    RecordRules expected;
    // The structure is expected with length 0 although field() gave it 20, and its sub-fields
    // appear nowhere in the list.
    expected.fields = {{"Struttura", "STR", 0, kStructure, std::nullopt},
                       {"Numero", "NUM", 20, c.type, c.rules},
                       {"Titolo", "TIT", 20, kFullText, std::nullopt},
                       {"Intero", "INT", 20, kInteger, Rule().of(CharacterClass::numeric)}};
    EXPECT_EQ(describe(read(file)), describe(expected)) << c.what;
  }
}

// Each row takes a readable definition and spoils one thing. A missing consistency mark has a
// status of its own; the other rows must come back as damaged instead of giving rules from the
// part that could be read.
TEST(RecordRules, BadBlocks) {
  const std::string plain = definitionOf({field("Numero", "NUM", kAlphanumeric), field("Titolo", "TIT", kFullText)});
  std::string unmarked = plain;
  // The first byte is the consistency mark; the rest of the file stays readable, which shows that
  // the mark alone decides.
  unmarked[0] = ' ';
  std::string noField = plain;
  packWord(0, noField.data() + def::kFieldCount);
  def::FieldEntry structure = field("Struttura", "STR", kStructure);
  structure.structure = true;
  structure.subFields = {field("Uno", "UNO", kAlphanumeric)};
  // Entry 0 is the structure and entry 1 its sub-field, so the row that passes index 1 reaches the
  // sub-field's block.
  const std::string withSubField = definitionOf({structure, field("Numero", "NUM", kAlphanumeric)});
  def::FieldEntry crowded = structure;
  // One more than the table holds, the smallest count that has to be refused.
  crowded.subFields.assign(def::kMaxSubFields + 1, field("Voce", "VOC", kAlphanumeric));
  struct Case {
    const char* what;
    std::string file;
    RulesStatus status;
  };
  // The lengths are checked at each level. A block of one five-byte item states 400 bytes, a
  // preset of two bytes states 9, and a condition's first value states 30 within a record of 14
  // bytes. The condition without its other code ends after six bytes, just where the code should
  // begin.
  const Case cases[] = {
      {"not marked consistent", unmarked, RulesStatus::inconsistent},
      {"cut inside block 1", plain.substr(0, 900), RulesStatus::damaged},
      {"cut inside the field records", plain.substr(0, def::kFirstEntry + 50), RulesStatus::damaged},
      {"block past the file", withBlock(plain, 1, item(1, ""), 400), RulesStatus::damaged},
      {"negative block length", withBlock(plain, 1, item(1, ""), INT32_MIN), RulesStatus::damaged},
      {"item head past the block", withBlock(plain, 1, item(1, "") + "\x01\x00", 7), RulesStatus::damaged},
      {"preset past the block", withBlock(plain, 1, item(4, "12", 9)), RulesStatus::damaged},
      {"unknown kind past the block", withBlock(plain, 1, item(12, "ab", 40)), RulesStatus::damaged},
      {"condition's values past its record", withBlock(plain, 1, item(8, item(2, "1", 30) + "TIT" + item(1, ""))),
       RulesStatus::damaged},
      {"condition cut before the other code", withBlock(plain, 1, item(8, item(2, "1"))), RulesStatus::damaged},
      {"no field", noField, RulesStatus::damaged},
      {"a sub-field's block past the file", withBlock(withSubField, 1, item(9, ""), 400), RulesStatus::damaged},
      {"more sub-fields than a table holds", definitionOf({crowded}), RulesStatus::damaged},
  };
  for (const Case& c : cases) {
    const RecordRules r = read(c.file);
    EXPECT_EQ(r.status, c.status) << c.what;
  }
  // A block offset past the file.
  std::string pointing = plain;
  // Here the offset itself lies ten bytes beyond the end, so not even the block's length can be
  // read; the rows above have a valid offset and a wrong length.
  packLong(static_cast<int32_t>(plain.size() + 10), pointing.data() + def::kFirstEntry + 41);
  EXPECT_EQ(read(pointing).status, RulesStatus::damaged);
}

// An item of a kind outside 1-9 cannot be stepped over: nothing tells
// whether its length counts data. A definition with one is damaged, wherever
// the item lies, rather than checked by part of its rules.
TEST(RecordRules, UnknownKindsAreDamage) {
  const std::string plain = definitionOf({field("Numero", "NUM", kAlphanumeric)});
  def::FieldEntry structure = field("Struttura", "STR", kStructure);
  structure.structure = true;
  structure.subFields = {field("Uno", "UNO", kAlphanumeric)};
  const std::string withSubField = definitionOf({structure, field("Numero", "NUM", kAlphanumeric)});
  // The rows put the unknown item first, last, beside an item that gives no rule, and in a
  // sub-field's block. The one of kind 200 with length 0 could be stepped over by its length
  // without leaving the block, and is still damage.
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"kind 0 first", withBlock(plain, 0, item(0, "xyz") + item(1, ""))},
      {"after a sound item", withBlock(plain, 0, item(1, "") + item(42, "\x01\x00\x00\x00\x00"))},
      {"with no length behind it", withBlock(plain, 0, item(1, "") + item(200, "", 0))},
      {"beside no duplicates only", withBlock(plain, 0, item(200, "abc") + item(9, ""))},
      {"in a sub-field's block", withBlock(withSubField, 1, item(9, "") + item(10, ""))},
  };
  for (const auto& c : cases) {
    const RecordRules r = read(c.file);
    EXPECT_EQ(r.status, RulesStatus::damaged) << c.what;
    // No field may be handed out with the status, so a caller cannot go on to check a record by
    // the rules read before the unknown item.
    EXPECT_TRUE(r.fields.empty()) << c.what;
  }
}

// A condition's code is stored blank-padded and read without its blanks: it
// names the field whose code, without blanks, is the same.
TEST(RecordRules, ConditionCodesWithoutBlanks) {
  const std::string plain = definitionOf({field("Numero", "NUM", kAlphanumeric), field("Breve", "AB", kAlphanumeric)});
  // Three bytes each, with the blank behind, before and inside the code; the expected "AB" shows
  // that blanks are dropped wherever they stand.
  for (const char* code : {"AB ", " AB", "A B"}) {
    std::string payload = condition(1, "", "", 1, "");
    // The first test has no data and so fills exactly five bytes, which makes 5 the place of the
    // code. The count of 3 puts in the blanks as well.
    payload.insert(5, code, 3);  // behind the first test
    const RecordRules r = read(withBlock(plain, 0, item(8, payload)));
    ASSERT_EQ(r.status, RulesStatus::ok) << code;
    ASSERT_TRUE(r.fields[0].rules && r.fields[0].rules->condition) << code;
    EXPECT_EQ(r.fields[0].rules->condition->otherCode, "AB") << code;
    // Rule 7 can fail only if the code was matched to "Breve"; a code that names no field makes
    // the condition fail nothing, as Evaluation shows.
    EXPECT_EQ(rulesFailed(r, {"x", ""}), std::vector<int>{7}) << code;
    EXPECT_EQ(rulesFailed(r, {"x", "y"}), std::vector<int>{}) << code;
  }
}

// The cases the evaluation must tell apart. Fields: 0 "Numero" numeric,
// 1 "Testo" text, 2 "Altro" numeric, 3 "Lista" text.
TEST(RecordRules, Evaluation) {
  struct Case {
    const char* what;
    std::string block;  // of field 0, or of field 1 when `onText`
    bool onText;
    // May be shorter than the field list. The fields left out count as having no value, which
    // fails nothing here because they are not mandatory.
    std::vector<std::optional<std::string>> values;
    // The numbers as these rows show them: 1 mandatory, 2 greater, 3 less, 4 between, 5 one of, 7
    // condition, 8 digits only, 9 letters only. The class is checked before the comparison, so
    // "5x" against greater than 10 gives 8 and then 2.
    std::vector<int> failed;
  };
  using V = std::vector<std::optional<std::string>>;
  // Put before the items of most rows on field 0, so that its values are compared as numbers.
  const std::string numeric = item(2, "");
  // Between means two things: as a field's own comparison 5|10 refuses 5 and 10, but as a
  // condition's first test it accepts both, so the value 5 goes on to the second test. There, a
  // missing value fails a comparison, while an empty one in "Lista" passes it and fails only the
  // not-empty test. The other field's own class decides the order: 9 is less than 10 in "Altro",
  // but "9" is above "10" as text in "Lista".
  const Case cases[] = {
      {"empty, not mandatory, fails nothing",
       numeric + item(4, "100") + item(8, condition(1, "", "ALT", 1, "")),
       false,
       V{""},
       {}},
      {"missing and mandatory", numeric + item(1, ""), false, V{std::nullopt}, {1}},
      {"empty and mandatory: no other check", numeric + item(1, "") + item(4, "5"), false, V{""}, {1}},
      {"two errors on one field", numeric + item(4, "10"), false, V{"5x"}, {8, 2}},
      {"digit in an alphabetic field", item(3, ""), true, V{"", "ab1"}, {9}},
      {"greater holds", numeric + item(4, "9"), false, V{"10"}, {}},
      {"less fails on equal", numeric + item(5, "10"), false, V{"10"}, {3}},
      {"numeric: 9 below 10", numeric + item(5, "10"), false, V{"9"}, {}},
      {"text: 9 above 10", item(5, "10"), true, V{"", "9"}, {3}},
      {"between excludes the low bound", numeric + item(6, "5|10"), false, V{"5"}, {4}},
      {"between excludes the high bound", numeric + item(6, "5|10"), false, V{"10"}, {4}},
      {"between holds inside", numeric + item(6, "5|10"), false, V{"7"}, {}},
      {"one of: found", item(7, "rosso|verde|blu"), true, V{"", "verde"}, {}},
      {"one of: none", item(7, "rosso|verde"), true, V{"", "giallo"}, {5}},
      {"condition between includes its bounds",
       numeric + item(8, condition(5, "5|10", "ALT", 1, "")),
       false,
       V{"5", "", ""},
       {7}},
      {"condition's first test fails: nothing",
       numeric + item(8, condition(5, "5|10", "ALT", 1, "")),
       false,
       V{"11", "", ""},
       {}},
      {"other field without a value",
       numeric + item(8, condition(2, "3", "ALT", 3, "1")),
       false,
       V{"3", "", std::nullopt},
       {7}},
      {"empty other list holds a comparison",
       numeric + item(8, condition(2, "3", "LIS", 3, "1")),
       false,
       V{"3", "", "", ""},
       {}},
      {"empty other field fails not empty",
       numeric + item(8, condition(2, "3", "LIS", 1, "")),
       false,
       V{"3", "", "", ""},
       {7}},
      {"other field compared by its class",
       numeric + item(8, condition(3, "0", "ALT", 3, "10")),
       false,
       V{"1", "", "9"},
       {7}},
      {"other text field compared as text",
       numeric + item(8, condition(3, "0", "LIS", 4, "10")),
       false,
       V{"1", "", "", "9"},
       {7}},
      {"second test holds", numeric + item(8, condition(3, "0", "ALT", 4, "10")), false, V{"1", "", "9"}, {}},
      {"a condition on a code the database lacks",
       numeric + item(8, condition(1, "", "ZZZ", 1, "")),
       false,
       V{"1"},
       {}},
  };
  // "Altro" gets its digits-only check from the writer, since the rows attach blocks only to the
  // first two fields. No structure lies among them, so an entry's index equals its field's index.
  const std::string plain = definitionOf({field("Numero", "NUM", kAlphanumeric), field("Testo", "TES", kAlphanumeric),
                                          field("Altro", "ALT", kAlphanumeric,
                                                [] {
                                                  def::FieldChecks c;
                                                  c.digitsOnly = true;
                                                  return c;
                                                }()),
                                          field("Lista", "LIS", kMulti)});
  for (const Case& c : cases) {
    const RecordRules r = read(withBlock(plain, c.onText ? 1 : 0, c.block));
    ASSERT_EQ(r.status, RulesStatus::ok) << c.what;
    EXPECT_EQ(rulesFailed(r, c.values), c.failed) << c.what;
  }
}

// Integer and autonumber fields carry their rules without a stored item.
TEST(RecordRules, RulesOfTheTypes) {
  // "AB0007" must pass: an autonumber is mandatory but not held to digits, while an integer is
  // held to digits but may be empty.
  const RecordRules r = read(definitionOf({field("Intero", "INT", kInteger), field("Codice", "COD", kAutonumber)}));
  EXPECT_EQ(rulesFailed(r, {"12a", ""}), (std::vector<int>{8, 1}));
  EXPECT_EQ(rulesFailed(r, {"12", "AB0007"}), (std::vector<int>{}));
}

// Every failure names its field and its message, in table order; a list of
// more than 50 failures keeps them all.
TEST(RecordRules, FailuresNameFieldAndMessage) {
  std::vector<def::FieldEntry> fields;
  def::FieldChecks required;
  required.required = true;
  for (int i = 0; i < 60; ++i)
    fields.push_back(field(("Campo " + std::to_string(i)).c_str(), "C00", kAlphanumeric, required));
  // The sixty fields share one code, which does no harm here since no condition looks a field up
  // by it.
  const RecordRules r = read(definitionOf(fields));
  // With no values given, each required field counts as missing and fails exactly once, so a
  // failure's position equals its field's index.
  const auto failures = verificaCondizioni(r, {}, byteOrder);
  // Fatal, because the checks below index entry 51, the first ones past a limit of 50.
  ASSERT_EQ(failures.size(), 60u);
  EXPECT_EQ(failures[51].field, 51u);
  EXPECT_EQ(failures[51].fieldName, "Campo 51");
  EXPECT_STREQ(failures[51].message, "E057");
  // Rule numbers that have a message; 6 is left out because it must give a null pointer, checked
  // below.
  const int rules[] = {1, 2, 3, 4, 5, 7, 8, 9};
  for (int rule : rules) EXPECT_NE(ruleMessage(rule), nullptr) << rule;
  EXPECT_EQ(ruleMessage(6), nullptr);
}

// Text comparisons go to the comparator that the caller supplies; numeric
// ones never do.
TEST(RecordRules, TextOrderIsTheCallers) {
  int calls = 0;
  const TextComparator reversed = [&](const std::string& a, const std::string& b) {
    ++calls;
    // Turns the order round so that the result proves its source: a built-in byte compare of "b"
    // with "a" would be positive, and so would this one if its arguments arrived swapped.
    return b.compare(a);
  };
  EXPECT_LT(confrontaValori("b", "a", CharacterClass::none, reversed), 0);
  EXPECT_EQ(calls, 1);
  struct Case {
    const char* value;
    const char* preset;
    int sign;
  };
  // A leading blank and a plus sign are accepted and reading stops at the first letter, so "
  // +12abc" equals 12. An empty value counts as 0. The twenty-digit number is beyond 64 bits and
  // must still come out above 1 instead of wrapping round.
  const Case numbers[] = {
      {"9", "10", -1}, {" +12abc", "12", 0}, {"-3", "2", -1}, {"", "0", 0}, {"99999999999999999999", "1", 1}};
  for (const Case& c : numbers) {
    const int got = confrontaValori(c.value, c.preset, CharacterClass::numeric, reversed);
    // Reduces the result to -1, 0 or 1, since its sign is what matters and its size may vary.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.value;
  }
  // Still the one call from the text comparison above, so none of the numeric rows reached the
  // comparator.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tolmeris::entry
