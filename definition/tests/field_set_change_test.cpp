/*
 * Checks the pure steps that take a field out of a field set or put one in: on the text of a
 * record, on the list of fields, and on the items of the entry form. The record tests build their
 * input and expected output with the same composer, then damage single bytes to see which
 * operation refuses. The list tests work on small hand-made lists, where a removal must also clear
 * what refers to the field by its code. The form tests pin the geometry of added items with exact
 * numbers. No files are involved.
 */
#include "field_set_change.h"

#include <gtest/gtest.h>

#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/record_store.h"

namespace tolmeris::definer::modify {
namespace {

using Values = std::vector<std::string>;

std::string text(const Values& values) { return records::composeRecordText(values); }

TEST(FieldSetChange, AValueLeavesOrJoinsEveryPlaceOfAText) {
  const Values v = {"Legge", "", "361", "Regione Lazio"};
  struct Case {
    const char* name;
    bool inserting;
    size_t at;
    Values expected;
  };
  // The places depend on the operation: four values can be removed at 0 to 3, but an insertion may
  // also name 4, which appends.
  const Case cases[] = {
      {"delete the first", false, 0, {"", "361", "Regione Lazio"}},
      {"delete an empty value", false, 1, {"Legge", "361", "Regione Lazio"}},
      {"delete the last", false, 3, {"Legge", "", "361"}},
      {"insert before the first", true, 0, {"", "Legge", "", "361", "Regione Lazio"}},
      {"insert in the middle", true, 2, {"Legge", "", "", "361", "Regione Lazio"}},
      {"insert after the last", true, 4, {"Legge", "", "361", "Regione Lazio", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = c.inserting ? insertEmptyValue(text(v), v.size(), c.at) : removeFieldValue(text(v), v.size(), c.at);
    ASSERT_TRUE(out);
    // Byte for byte what the text of the new field set is.
    EXPECT_EQ(*out, text(c.expected));
  }
  // One field less leaves a text of no values; a value joins it again.
  auto none = removeFieldValue(text({"x"}), 1, 0);
  // A text of no fields has no offset table either, so it is the empty string and not a damaged
  // text. Inserting at place 0 of 0 fields must accept it.
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, "");
  EXPECT_EQ(insertEmptyValue(*none, 0, 0), text({""}));
}

TEST(FieldSetChange, ADamagedTextIsRefused) {
  const std::string good = text({"ab", "cd", "ef"});
  std::string noTilde = good;
  // Three fields take an offset table of 3 * 4 = 12 bytes. The values follow as "ab~cd~ef~", so
  // the "~" of "cd" is at 12 + 5 = 17.
  noTilde[12 + 5] = 'X';  // the "~" of "cd"
  std::string backwards = good;
  // Offsets count from the end of the table: 0, 3 and 6 here. Setting the third to 1 puts it below
  // the second, which is 3.
  packLong(1, backwards.data() + 8);  // the third value before the second
  std::string pastEnd = good;
  // The second offset becomes 100, although the values take 9 bytes altogether.
  packLong(100, pastEnd.data() + 4);
  struct Case {
    const char* name;
    std::string text;
    size_t fields;
    size_t at;
    bool insertRefused;
  };
  // Both operations refuse a broken offset table. A missing tilde stops the removal of that value
  // but not an insertion before it, and place 3 is no field to remove yet a valid place to append.
  const Case cases[] = {
      {"value without its tilde", noTilde, 3, 1, false},
      {"offsets running backwards", backwards, 3, 1, true},
      {"an offset past the text", pastEnd, 3, 0, true},
      {"shorter than its offset table", "abc", 3, 0, true},
      {"a place past the fields", good, 3, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(removeFieldValue(c.text, c.fields, c.at));
    EXPECT_EQ(!insertEmptyValue(c.text, c.fields, c.at), c.insertRefused);
  }
}

FieldDef field(int number, const char* code, int type, const char* name) {
  FieldDef f;
  f.number = number;
  f.code = code;
  f.type = type;
  f.name = name;
  f.length = 20;
  return f;
}

// Ends the list with a blank node, which fieldCount() leaves out: three fields make four nodes.
// Indexes into nodes are therefore valid field places only below fieldCount().
FieldList listOf(std::vector<FieldDef> fields) {
  FieldList list;
  list.nodes = std::move(fields);
  list.nodes.emplace_back();
  return list;
}

TEST(FieldSetChange, ADeletedFieldTakesItsAutonumberAndTheConditionsOnItAlong) {
  FieldDef title = field(1, "TIT", kAlphanumeric, "Titolo");
  FieldDef protocol = field(3, "PRO", kAutonumber, "Protocollo");
  FieldDef body = field(4, "TXT", kFullText, "Testo");
  // Conditions refer to a field by its code, while the removal below is asked for by name.
  // Deleting "Protocollo" must therefore clear the condition on "PRO" and leave the one on "TXT".
  body.checks.condition = definition::FieldCondition{1, "x", "PRO", 0, ""};
  title.checks.condition = definition::FieldCondition{1, "x", "TXT", 0, ""};
  FieldList list = listOf({title, protocol, body});
  list.autonumbers.entries = {{"PRO", "PR", 5, 12}};
  const auto without = listWithout(list, "Protocollo");
  ASSERT_TRUE(without);
  ASSERT_EQ(without->fieldCount(), 2u);
  // The others keep their numbers (their index files are named by them).
  EXPECT_EQ(without->nodes[0].number, 1);
  EXPECT_EQ(without->nodes[1].number, 4);
  EXPECT_TRUE(without->autonumbers.entries.empty());
  EXPECT_FALSE(without->nodes[1].checks.condition);
  EXPECT_TRUE(without->nodes[0].checks.condition);  // it names another field
  EXPECT_FALSE(listWithout(list, "Nessuno"));

  FieldDef added = field(0, "NEW", kDate, "Nuovo");
  // The numbers in use are 1, 3 and 4, and the new one is 5: one above the highest, with the gap
  // at 2 left alone.
  added.number = newFieldNumber(list);
  EXPECT_EQ(added.number, 5);
  const auto before = listWith(list, "Titolo", false, added);
  const auto after = listWith(list, "Testo", true, added);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->nodes[0].code, "NEW");
  EXPECT_EQ(after->nodes[3].code, "NEW");
  EXPECT_EQ(after->fieldCount(), 4u);
  EXPECT_FALSE(listWith(list, "Nessuno", true, added));
}

TEST(FieldSetChange, TheIndexedFieldRules) {
  const FieldList imageAndText = listOf({field(1, "IMG", kImage, "Immagine"), field(2, "TIT", kAlphanumeric, "Titolo"),
                                         field(3, "NOT", kFullTextNotIndexed, "Note")});
  // Before the dialog: the title is the only field that keeps an index.
  EXPECT_TRUE(deletionLeavesNoIndex(imageAndText, "Titolo"));
  EXPECT_FALSE(deletionLeavesNoIndex(imageAndText, "Note"));
  // After the removal: images and unindexed texts count as nothing indexed;
  // an automatic code or an OLE object count as indexed here.
  EXPECT_TRUE(nothingIndexedAfterDeletion(*listWithout(imageAndText, "Titolo")));
  EXPECT_FALSE(nothingIndexedAfterDeletion(*listWithout(imageAndText, "Note")));
  const FieldList withCode = listOf({field(1, "COD", kAutomaticCode, "Codice"), field(2, "TIT", kAlphanumeric, "T")});
  // The same deletion gets two different answers: the check before it does not count the automatic
  // code as an index, the check after it does.
  EXPECT_TRUE(deletionLeavesNoIndex(withCode, "T"));
  EXPECT_FALSE(nothingIndexedAfterDeletion(*listWithout(withCode, "T")));

  EXPECT_TRUE(onlyField(listOf({field(1, "TIT", kAlphanumeric, "Titolo")}), "Titolo"));
  EXPECT_FALSE(onlyField(imageAndText, "Titolo"));
}

TEST(FieldSetChange, TheEntryFormLosesOrGainsTheFieldsItems) {
  definition::FormLayout form;
  form.height = 120;
  form.items = {{"Titolo", 10, 40, 40, 26, 501, kCaptionSlot},  {"Titolo", 55, 40, 150, 26, 101, kAlphanumeric},
                {"Tipo  ", 10, 73, 30, 26, 502, kCaptionSlot}, {"Tipo  ", 45, 73, 150, 50, 102, kTable}};
  definition::FormLayout dropped = form;
  // The items carry the name padded with blanks, "Tipo  ", and must still be found by the bare
  // name. Caption and value both go.
  dropFormItems(dropped, "Tipo");
  ASSERT_EQ(dropped.items.size(), 2u);
  EXPECT_EQ(dropped.items[1].id, 101);
  definition::FormLayout renamed = form;
  renameFormItems(renamed, "Tipo", "Genere", kTableSpan);
  EXPECT_EQ(renamed.items[2].name, "Genere");
  // Only the value item takes the new kind. The caption keeps its own, which is what marks it as a
  // caption.
  EXPECT_EQ(renamed.items[2].kind, kCaptionSlot);
  EXPECT_EQ(renamed.items[3].kind, kTableSpan);
  EXPECT_EQ(renamed.items[1], form.items[1]);

  definition::FieldEntry image{7, "Foto", "IMG", 0, kImage, {}, {}, false};
  addFormItems(form, image, 33);
  ASSERT_EQ(form.items.size(), 6u);
  // These refer into form.items, so they are read before the next addFormItems, which may move the
  // items as the list grows.
  const auto& caption = form.items[4];
  const auto& value = form.items[5];
  // Under the lowest item (73 + 50), identifiers above the highest in use.
  EXPECT_EQ(caption.top, 133);
  EXPECT_EQ(caption.left, 10);
  EXPECT_EQ(caption.id, 503);
  EXPECT_EQ(caption.kind, kCaptionSlot);
  // The value stands right of its caption: 10 + 33 + 5 = 48, where 33 is the width passed in.
  EXPECT_EQ(value.left, 48);
  EXPECT_EQ(value.width, 200);
  EXPECT_EQ(value.height, 153);
  EXPECT_EQ(value.id, 504);
  EXPECT_EQ(value.kind, kImage);
  // The form grows to its lowest item, up to 350.
  EXPECT_EQ(form.height, 306);
  addFormItems(form, image, 33);
  EXPECT_EQ(form.height, 350);
  // An automatic code has no items.
  definition::FieldEntry code{8, "Codice", "COD", 0, kAutomaticCode, {}, {}, false};
  addFormItems(form, code, 40);
  EXPECT_EQ(form.items.size(), 8u);
}

}  // namespace
}  // namespace tolmeris::definer::modify
