/*
 * Checks the rules on field lists that need no file: which entries a field's checks may hold,
 * whether a list has anything indexed, and which types a field may change to. Lists are built in
 * memory and passed to checkDefinition, nothingIndexed and typeChangeChoices, whose results are
 * compared as whole values, including the order of the errors.
 */
#include "definition_checks.h"

#include <gtest/gtest.h>

#include "definition_test_support.h"
#include "tolmeris/field_types.h"

namespace tolmeris::definer {
namespace {

using test::fieldOf;
using test::listOf;

TEST(CheckDefinition, FieldChecksAgainstTypeLengthAndConditions) {
  using E = DefinitionError;
  FieldDef integer = fieldOf("Numero", "NUM", kInteger, 6);
  integer.checks.valueTest = definition::kTagGreater;
  integer.checks.values = "1a";
  // "12345" just fits the length of 5 and "123456" does not: one value of the list that is too
  // long is enough for an error.
  FieldDef oneOf = fieldOf("Sigla", "SIG", kAlphanumeric, 5);
  oneOf.checks.valueTest = definition::kTagOneOf;
  oneOf.checks.values = "12345|123456";
  FieldDef letters = fieldOf("Lettere", "LET", kAlphanumeric, 10);
  letters.checks.lettersOnly = true;
  letters.checks.valueTest = definition::kTagLess;
  letters.checks.values = "ab1";
  // A full text cannot have a unique key. The error comes from the flag and not from a value, so
  // its test number is 0.
  FieldDef text = fieldOf("Testo", "TXT", kFullText, 20);
  text.checks.noDuplicates = true;
  FieldDef bounded = fieldOf("Anno", "ANN", kAlphanumeric, 4);
  bounded.checks.valueTest = definition::kTagBetween;
  bounded.checks.values = "1900|2000";
  definition::FieldCondition cond;
  // Test 4 is the number that the one-of list also gets in the expected errors, so the two values
  // are checked one by one: 1950 lies within 1900 to 2000, 2010 does not.
  cond.firstTest = 4;
  cond.firstValues = "1950|2010";  // 2010 is outside the field's own range
  cond.secondCode = "NUM";
  cond.secondTest = 1;
  cond.secondValues = "x";  // the integer field takes digits only
  bounded.checks.condition = cond;
  FieldDef plain = fieldOf("Data", "DAT", kDate, 10);

  const auto errors = checkDefinition(listOf({integer, oneOf, letters, text, bounded, plain}));
  // The last number tells a field's own checks (0) from its condition (1). The condition of Anno
  // gives two errors, and the second is named after Numero, the field it tests. The 5 is Sigla's
  // length; Anno has 0 there since its value has the right length but is out of range.
  const std::vector<DefinitionError> expected = {
      {"Numero", E::kDigits, 1, 0, 0},
      {"Sigla", E::kLengthOrValue, 4, 5, 0},
      {"Lettere", E::kLetters, 2, 0, 0},
      {"Testo", E::kUniqueKey, 0, 0, 0},
      {"Anno", E::kLengthOrValue, 4, 0, 1},
      // "x" passes the integer's own test (greater than "1a") but is no digit.
      {"Numero", E::kDigits, 1, 0, 1},
  };
  EXPECT_EQ(errors, expected);
}

TEST(CheckDefinition, ADefinitionOfImagesAndAutomaticCodesGetsTheFreeTextEntryAlone) {
  const auto errors =
      checkDefinition(listOf({fieldOf("Foto", "FOT", kImage, 10), fieldOf("Codice", "TID", kAutomaticCode, 8)}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "A075");
  EXPECT_EQ(errors[0].test, -1);
  // The second argument switches off the demand for something indexed, so the same kind of list
  // passes.
  EXPECT_TRUE(checkDefinition(listOf({fieldOf("Foto", "FOT", kImage, 10)}), false).empty());
}

TEST(CheckDefinition, NothingIndexedWhenEveryFieldIsUnindexedOrAnImage) {
  EXPECT_TRUE(nothingIndexed(
      listOf({fieldOf("A", "AA", kFullTextNotIndexed, 20), fieldOf("B", "BB", kAlphanumericNotIndexed, 5),
              fieldOf("C", "CC", kMultiNotIndexed, 5), fieldOf("D", "DD", kImage, 5)})));
  // One indexed field among unindexed ones is enough.
  EXPECT_FALSE(nothingIndexed(listOf({fieldOf("A", "AA", kFullTextNotIndexed, 20), fieldOf("B", "BB", kDate, 10)})));
}

TEST(TypeChange, OfferedTypesFollowTheTable) {
  struct Case {
    int current;
    std::vector<int> offered;
    // The preselected type is one of those offered, though not always the first (17 offers 7 and 8
    // and selects 8); with nothing offered it is 0.
    int selected;
    bool indexed, span;
  };
  const Case cases[] = {
      {3, {1, 2, 4, 6}, 1, false, false}, {1, {1, 2, 4, 6}, 1, true, false},  {5, {4, 6, 7, 8, 1}, 4, false, false},
      {17, {7, 8}, 8, false, false},      {19, {4, 15, 19}, 19, true, false}, {12, {12}, 12, false, false},
      {31, {25}, 25, true, true},         {26, {4}, 4, true, true},           {23, {}, 0, false, false},
  };
  for (const Case& c : cases) {
    const TypeChoices t = typeChangeChoices(c.current);
    EXPECT_EQ(t.offered, c.offered) << c.current;
    EXPECT_EQ(t.selected, c.selected) << c.current;
    EXPECT_EQ(t.indexed, c.indexed) << c.current;
    EXPECT_EQ(t.spanText, c.span) << c.current;
  }
}

}  // namespace
}  // namespace tolmeris::definer
