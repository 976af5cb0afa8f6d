/*
 * Checks how a FieldList stays consistent while its nodes are edited. Each test starts from the
 * same five fields followed by an empty tail node, then inserts, removes or alters nodes and looks
 * at positions, numbers and references between fields. Indexes count from 0 but field numbers from
 * 1, so index 2 is field 3.
 */
#include "field_list.h"

#include <gtest/gtest.h>

#include "tolmeris/field_types.h"

namespace tolmeris::definer {
namespace {

FieldList fiveFields() {
  FieldList list;
  // A new list already holds an empty node, which would otherwise stand before the first field.
  list.nodes.clear();
  for (int i = 1; i <= 5; ++i) {
    FieldDef f;
    f.name = "Campo " + std::to_string(i);
    f.code = "C" + std::to_string(i) + "X";
    f.type = kAlphanumeric;
    f.length = 10;
    list.nodes.push_back(f);
  }
  // The tail goes in before renumbering so that it gets a number as well, here 6.
  list.appendTail(0);
  list.renumber();
  return list;
}

TEST(FieldList, InsertBeforeTheThirdOfFiveGivesSixNumberedFieldsTheNewOneThird) {
  FieldList list = fiveFields();
  ASSERT_TRUE(list.insertBefore(2));
  ASSERT_EQ(list.nodes.size(), 7u);
  for (size_t i = 0; i < list.nodes.size(); ++i) EXPECT_EQ(list.nodes[i].number, static_cast<int>(i + 1));
  EXPECT_EQ(list.nodes[2].state, 1);
  EXPECT_TRUE(list.nodes[2].name.empty());
  EXPECT_EQ(list.nodes[3].name, "Campo 3");
  // Neither on a node just inserted nor on the empty tail.
  EXPECT_FALSE(list.insertBefore(2));
  EXPECT_FALSE(list.insertBefore(list.nodes.size() - 1));
  // The new empty page ends the pass over the fields.
  EXPECT_EQ(list.fieldCount(), 2u);
}

TEST(FieldList, RemovingAFieldDropsItsAutonumberAndTheConditionsThatNameIt) {
  FieldList list = fiveFields();
  list.autonumbers.entries.push_back({"C2X", "AB", 3, 1});
  definition::FieldCondition cond;
  cond.firstTest = 1;
  cond.firstValues = "5";
  // Only the second half of the condition names the field to be removed, yet the whole condition
  // must go, while the separate required check stays.
  cond.secondCode = "C2X";
  cond.secondTest = 4;
  list.nodes[3].checks.condition = cond;
  list.nodes[3].checks.required = true;
  list.removeAt(1);
  EXPECT_EQ(list.fieldCount(), 4u);
  EXPECT_TRUE(list.autonumbers.entries.empty());
  // Campo 4 moves from index 3 to 2 and is renumbered from 4 to 3.
  EXPECT_EQ(list.nodes[2].name, "Campo 4");
  EXPECT_FALSE(list.nodes[2].checks.condition.has_value());
  EXPECT_TRUE(list.nodes[2].checks.required);
  EXPECT_EQ(list.nodes[2].number, 3);
}

TEST(FieldList, NamesAndCodesInUseIncludeSubFieldsAndDuplicateNumbersAreFound) {
  FieldList list = fiveFields();
  list.nodes[4].type = kStructure;
  // Row 6 is filled while the rows before it stay empty, so the search must not stop at the first
  // empty row.
  list.nodes[4].structure = makeSubFieldTable();
  (*list.nodes[4].structure)[6].name = "Rubrica";
  (*list.nodes[4].structure)[6].code = "RUB";
  EXPECT_TRUE(list.nameUsed("Rubrica"));
  EXPECT_TRUE(list.codeUsed("RUB"));
  EXPECT_TRUE(list.nameUsed("Campo 1"));
  // The second argument leaves out the node at that index, so a field does not clash with its own
  // name.
  EXPECT_FALSE(list.nameUsed("Campo 1", 0));
  EXPECT_FALSE(list.nameUsed("campo 1"));  // letter case counts
  EXPECT_FALSE(list.duplicateNumber());
  // Set directly, without renumber, so that indexes 1 and 3 both carry 2; the result is that
  // shared number, not an index.
  list.nodes[3].number = 2;
  EXPECT_EQ(list.duplicateNumber(), 2);
}

}  // namespace
}  // namespace tolmeris::definer
