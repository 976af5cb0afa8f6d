#include "tolmeris/form/field_traits.h"

#include <array>

#include "tolmeris/field_types.h"

namespace tolmeris::form {

namespace {

// The forms a row of the table answers for.
enum class Forms { both, entry, modification };

struct Row {
  int type;
  Forms forms;
  FieldTraits traits;
};

using D = Display;
using C = Collection;
using E = Editor;
using L = Limit;
using V = Values;

// One row per type, two where the forms treat the type differently.
constexpr Row kRows[] = {
    {kFullText, Forms::both, {D::text, C::single, E::manyLines, L::fullText, V::text}},
    // Data entry takes the name of the file whose text the record gets; the
    // modification shows that text, which it does not edit.
    {kTextFile, Forms::entry, {D::text, C::single, E::line, L::fieldLength, V::text}},
    {kTextFile, Forms::modification, {D::text, C::none, E::manyLines, L::fullText, V::text}},
    {kFullTextNotIndexed, Forms::both, {D::text, C::single, E::manyLines, L::fullText, V::text}},
    {kAlphanumeric, Forms::both, {D::text, C::single, E::line, L::fieldLength, V::text}},
    {kAlphanumericNotIndexed, Forms::both, {D::text, C::single, E::line, L::fieldLength, V::text}},
    {kTable, Forms::both, {D::text, C::single, E::table, L::fieldLength, V::text}},
    {kTableMulti, Forms::both, {D::lines, C::tableList, E::tableMulti, L::fieldLength, V::list}},
    {kMulti, Forms::both, {D::lines, C::freeList, E::freeMulti, L::fieldLength, V::list}},
    // Types 9 and 11 are one-line texts that no definition program names.
    {9, Forms::both, {D::text, C::single, E::line, L::fieldLength, V::text}},
    {kDate, Forms::both, {D::date, C::date, E::date, L::none, V::text}},
    {11, Forms::both, {D::text, C::single, E::line, L::fieldLength, V::text}},
    // The entry form shows pictures in the field's own window, whose name
    // box is the editor; the modification form lists the pictures' names.
    {kImage, Forms::entry, {D::nothing, C::none, E::image, L::none, V::list}},
    {kImage, Forms::modification, {D::lines, C::none, E::manyLines, L::none, V::list}},
    {kLawReference, Forms::both, {D::star, C::none, E::dialog, L::none, V::list}},
    // The dictionary's dialog writes into the box: it takes the field's length.
    {kDictionary, Forms::both, {D::star, C::none, E::dialog, L::fieldLength, V::list}},
    {kCurrency, Forms::both, {D::number, C::single, E::line, L::fieldLength, V::text}},
    {kAutomaticCode, Forms::both, {D::nothing, C::none, E::none, L::none, V::text}},
    {kMultiNotIndexed, Forms::both, {D::lines, C::freeList, E::freeMulti, L::fieldLength, V::list}},
    {kNumericRange, Forms::both, {D::range, C::none, E::dialog, L::none, V::text}},
    // Data entry keeps an integer as typed, without leading zeros; the
    // modification keeps it as the record holds it, padded with zeros to the
    // field's length, and shows it without them.
    {kInteger, Forms::entry, {D::text, C::single, E::line, L::fieldLength, V::text}},
    {kInteger, Forms::modification, {D::integer, C::single, E::line, L::fieldLength, V::text}},
    {kAutonumber, Forms::both, {D::text, C::single, E::line, L::fieldLength, V::text}},
    {kStructure, Forms::both, {D::star, C::none, E::dialog, L::none, V::rows}},
    {kDecimal, Forms::both, {D::decimal, C::single, E::line, L::fieldLength, V::text}},
    // Its list marker beside the box shows whether it holds links.
    {kNormativeLink, Forms::both, {D::nothing, C::none, E::dialog, L::none, V::list}},
    {kOleObject, Forms::both, {D::lines, C::freeList, E::freeMulti, L::fieldLength, V::list}},
    {kDbLink, Forms::both, {D::lines, C::freeList, E::freeMulti, L::fieldLength, V::list}},
    {kAlphanumericSpan, Forms::both, {D::text, C::single, E::line, L::fieldLength, V::text}},
    {kTableSpan, Forms::both, {D::text, C::single, E::table, L::fieldLength, V::text}},
    {kTableMultiSpan, Forms::both, {D::lines, C::tableList, E::tableMulti, L::fieldLength, V::list}},
    {kMultiSpan, Forms::both, {D::lines, C::freeList, E::freeMulti, L::fieldLength, V::list}},
    {kDateSecondForm, Forms::both, {D::date, C::date, E::date, L::none, V::text}},
    {kDbLinkSpan, Forms::both, {D::lines, C::freeList, E::freeMulti, L::fieldLength, V::list}},
    {kCaptionSlot, Forms::both, {D::nothing, C::none, E::none, L::none, V::text}},
};

// A type no definition gives.
constexpr FieldTraits kUnknown{D::nothing, C::single, E::none, L::none, V::text};

constexpr size_t kTypes = kCaptionSlot + 1;

// The rows laid out by type and form, for a lookup at each box painted.
constexpr std::array<std::array<FieldTraits, 2>, kTypes> kByType = [] {
  std::array<std::array<FieldTraits, 2>, kTypes> table{};
  for (auto& both : table) both = {kUnknown, kUnknown};
  for (const Row& row : kRows) {
    if (row.forms != Forms::modification) table[static_cast<size_t>(row.type)][0] = row.traits;
    if (row.forms != Forms::entry) table[static_cast<size_t>(row.type)][1] = row.traits;
  }
  return table;
}();

}  // namespace

const FieldTraits& traitsOf(int type, Road road) {
  if (type < 0 || static_cast<size_t>(type) >= kTypes) return kUnknown;
  return kByType[static_cast<size_t>(type)][road == Road::entry ? 0 : 1];
}

size_t editorLimit(const FieldTraits& traits, int length) {
  switch (traits.limit) {
    case Limit::fullText:
      return kFullTextLimit;
    case Limit::fieldLength:
      return length > 0 ? static_cast<size_t>(length) : 0;
    case Limit::none:
      break;
  }
  return 0;
}

}  // namespace tolmeris::form
