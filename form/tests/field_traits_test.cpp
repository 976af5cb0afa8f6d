// The field-type traits of the two forms, checked against what each form
// does with each type, stated by groups of types rather than row by row.
#include "tolmeris/form/field_traits.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tolmeris/field_types.h"
#include "tolmeris/form/shown_value.h"

namespace tolmeris::form {
namespace {

using Types = std::set<int>;

// Types whose stored values are a list, whatever editor they get: both list groups below plus the
// image and three of the dialog types.
const Types kListTypes = {kTableMulti,    kMulti,     kImage,  kLawReference,   kDictionary, kMultiNotIndexed,
                          kNormativeLink, kOleObject, kDbLink, kTableMultiSpan, kMultiSpan,  kDbLinkSpan};
const Types kFreeLists = {kMulti, kMultiNotIndexed, kOleObject, kDbLink, kMultiSpan, kDbLinkSpan};
const Types kTableLists = {kTableMulti, kTableMultiSpan};
const Types kDates = {kDate, kDateSecondForm};
const Types kFromDialogs = {kLawReference, kDictionary, kNumericRange, kStructure, kNormativeLink};
const Types kOneLineTexts = {kAlphanumeric, kAlphanumericNotIndexed, 9, 11, kAlphanumericSpan, kAutonumber};
const Types kNumbers = {kCurrency, kInteger, kDecimal};

// The types any definition gives, the caption's kind, and some that none gives.
std::vector<int> everyType() {
  std::vector<int> types;
  // Runs past 1 to 31 at both ends, so that traitsOf is also asked for numbers outside that range.
  for (int t = -1; t <= 32; ++t) types.push_back(t);
  // A braced list in a range-for needs one element type; the int{} makes the middle entry match
  // the sums beside it.
  for (int t : {kCaptionSlot - 1, int{kCaptionSlot}, kCaptionSlot + 1, 1000}) types.push_back(t);
  return types;
}

struct Expected {
  Display display;
  Collection collection;
  Editor editor;
  size_t limit;  // of a field 12 characters long
};

// What each form does with a field of `type`.
Expected expected(int type, Road road) {
  const bool entry = road == Road::entry;
  // A type that no branch below matches keeps these values: shown as nothing and without an
  // editor, yet still collected as a single value.
  Expected e{Display::nothing, Collection::single, Editor::none, 0};
  auto in = [type](const Types& types) { return types.count(type) > 0; };
  if (type == kFullText || type == kFullTextNotIndexed) {
    e = {Display::text, Collection::single, Editor::manyLines, kFullTextLimit};
  } else if (type == kTextFile) {
    // A file's name typed in entry; its text shown, not edited, in the modification.
    e = entry ? Expected{Display::text, Collection::single, Editor::line, 12}
              : Expected{Display::text, Collection::none, Editor::manyLines, kFullTextLimit};
  } else if (in(kOneLineTexts)) {
    e = {Display::text, Collection::single, Editor::line, 12};
  } else if (type == kTable || type == kTableSpan) {
    e = {Display::text, Collection::single, Editor::table, 12};
  } else if (in(kTableLists)) {
    e = {Display::lines, Collection::tableList, Editor::tableMulti, 12};
  } else if (in(kFreeLists)) {
    e = {Display::lines, Collection::freeList, Editor::freeMulti, 12};
  } else if (in(kDates)) {
    // The field's length plays no part for dates: the limit expected is 0 though the field is 12
    // long.
    e = {Display::date, Collection::date, Editor::date, 0};
  } else if (type == kImage) {
    // Its own window in entry; its names, read-only, in the modification.
    e = entry ? Expected{Display::nothing, Collection::none, Editor::image, 0}
              : Expected{Display::lines, Collection::none, Editor::manyLines, 0};
  } else if (in(kFromDialogs)) {
    // A range is readable and a normative link shows nothing; for the law reference, the
    // dictionary and the structure a star only tells that there is a value.
    const Display shown = type == kNumericRange    ? Display::range
                          : type == kNormativeLink ? Display::nothing
                                                   : Display::star;
    // Of the dialog types the dictionary alone takes the field's length as its limit.
    e = {shown, Collection::none, Editor::dialog, type == kDictionary ? 12u : 0u};
  } else if (type == kCurrency) {
    e = {Display::number, Collection::single, Editor::line, 12};
  } else if (type == kInteger) {
    // Entry shows an integer as stored, leading zeros included; the modification strips them,
    // 000120 becoming 120.
    e = {entry ? Display::text : Display::integer, Collection::single, Editor::line, 12};
  } else if (type == kDecimal) {
    e = {Display::decimal, Collection::single, Editor::line, 12};
  } else if (type == kAutomaticCode || type == kCaptionSlot) {
    // Differs from the default above only in the collection: none instead of single.
    e = {Display::nothing, Collection::none, Editor::none, 0};
  }
  return e;
}

TEST(FieldTraits, EachTypeInBothForms) {
  for (Road road : {Road::entry, Road::modification}) {
    for (int type : everyType()) {
      const FieldTraits& t = traitsOf(type, road);
      const Expected e = expected(type, road);
      const char* form = road == Road::entry ? "entry" : "modification";
      EXPECT_EQ(t.display, e.display) << form << " " << type;
      EXPECT_EQ(t.collection, e.collection) << form << " " << type;
      EXPECT_EQ(t.editor, e.editor) << form << " " << type;
      // 12 is the field length that the limits in expected() assume; the two must change together.
      EXPECT_EQ(editorLimit(t, 12), e.limit) << form << " " << type;
      // The value kind is worked out here because it does not depend on the form. The structure
      // alone has rows; a numeric range, though from a dialog, is text.
      const Values values = type == kStructure ? Values::rows : kListTypes.count(type) ? Values::list : Values::text;
      EXPECT_EQ(t.values, values) << form << " " << type;
    }
  }
}

// Compares whole traits, so a difference in any member that operator== covers shows up, as does
// one of the three expected types becoming equal in both forms.
TEST(FieldTraits, TheFormsDifferOnlyForTextFilesImagesAndIntegers) {
  std::set<int> differing;
  for (int type : everyType())
    if (!(traitsOf(type, Road::entry) == traitsOf(type, Road::modification))) differing.insert(type);
  EXPECT_EQ(differing, (std::set<int>{kTextFile, kImage, kInteger}));
}

TEST(FieldTraits, ReadOnlyEditorsAreThoseOfValuesNotTyped) {
  // The modification's read-only editors: values from dialogs, the image's
  // names and the text file's text.
  Types readOnly;
  // The automatic code also collects nothing but has no editor, so it is left out of the read-only
  // set.
  for (int type = 1; type <= 31; ++type)
    if (traitsOf(type, Road::modification).collection == Collection::none && type != kAutomaticCode)
      readOnly.insert(type);
  Types wanted = kFromDialogs;
  wanted.insert({kImage, kTextFile});
  EXPECT_EQ(readOnly, wanted);
}

TEST(FieldTraits, LimitsFollowTheFieldLength) {
  const FieldTraits& line = traitsOf(kAlphanumeric, Road::entry);
  EXPECT_EQ(editorLimit(line, 0), 0u);
  // A negative length must give 0: converted straight to size_t it would become a huge limit.
  EXPECT_EQ(editorLimit(line, -3), 0u);
  EXPECT_EQ(editorLimit(line, 255), 255u);
  EXPECT_EQ(editorLimit(traitsOf(kFullText, Road::modification), 10), kFullTextLimit);
}

// Covers where displays part on the same input: "0000" is "0" as an integer and nothing as a
// number. A date not 8 characters long stays as stored.
TEST(ShownValue, SingleValuesByDisplay) {
  struct Case {
    Display display;
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {
      {Display::integer, "000120", "120"},
      {Display::integer, "0000", "0"},
      {Display::integer, "", ""},
      {Display::integer, "7", "7"},
      {Display::number, "0001234567", "1.234.567"},
      {Display::number, "0000", ""},
      {Display::decimal, "0000|500", ",500"},
      {Display::date, "05041998", "05/04/1998"},
      {Display::date, "0504", "0504"},
      {Display::range, "0000000012|2147483647", "12/"},
      {Display::range, "0000000012|0000000340", "12/340"},
      {Display::star, "x", "*"},
      {Display::star, "", ""},
      {Display::nothing, "x", ""},
      {Display::text, "007", "007"},
      {Display::lines, "a", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(shownText(c.display, c.stored), c.shown) << c.stored;
}

}  // namespace
}  // namespace tolmeris::form
