/*
 * Tests whether the members of a group hold together in one row of a structure field, reading the
 * record texts themselves. rowGroup says whether a group can be tested so; sameRow reads the text
 * of each candidate, cuts the field's value into rows and cells, and asks cellHolds about the cell
 * of each member. cellHolds brings the query value and the stored cell into key form before
 * comparing them. A damaged file is reported and empties the result.
 */
#include "structure_rows.h"

#include <algorithm>
#include <string>
#include <utility>

#include "key_patterns.h"
#include "tolmeris/field_types.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/record_store.h"
#include "tolmeris/tokenizer.h"
#include "value_encoding.h"

namespace tolmeris::query::engine {

namespace {

// The key of a stored cell of a sub-field, as indexing keys it.
std::string cellKey(const definition::FieldEntry& sub, std::string_view cell) {
  while (!cell.empty() && cell.back() == ' ') cell.remove_suffix(1);
  // "31122020" becomes "20201231", so that dates compare in order of time; a cell of another
  // length stays as it is.
  switch (sub.type) {
    case kDate:
    case kDateSecondForm:
      if (cell.size() == 8)
        return std::string(cell.substr(4, 4)) + std::string(cell.substr(2, 2)) + std::string(cell.substr(0, 2));
      return std::string(cell);
    case kInteger:
    case kCurrency:
      return padLeft(cell, sub.length);
    case kDecimal: {
      std::string key(cell);
      std::replace(key.begin(), key.end(), ',', '|');
      return key;
    }
    default:
      return std::string(cell);
  }
}

// Whether a key (of a cell, or a word of it) matches a pattern.
bool keyMatches(const KeyPattern& p, std::string_view key) {
  // An empty cell matches no pattern, not even the one for any value.
  if (key.empty()) return false;
  switch (p.kind) {
    case KeyPattern::exact:
      return key == p.text;
    case KeyPattern::prefix:
      return key.substr(0, p.text.size()) == p.text;
    case KeyPattern::wildcard:
      return matchesWildcard(key, p.text, p.openEnd);
    case KeyPattern::less:
      return compareKeyTexts(key, p.text) < 0;
    case KeyPattern::greater:
      return compareKeyTexts(key, p.text) > 0;
    case KeyPattern::any:
      return true;
  }
  return false;
}

}  // namespace

bool StructureRows::cellHolds(const QueryNode& m, const definition::FieldEntry& sub, std::string_view cell) {
  bool holds = false;
  if (m.value == "~") {
    holds = true;
  } else if (m.span != Span::none && m.compare == Compare::equal) {
    const auto slots = wordSlots(m.value, context_.settings.wordOptions);
    std::vector<std::string> cellWords;
    words::WordScanner scan(cell, context_.settings.wordOptions);
    for (words::Word w; scan.next(&w);) cellWords.emplace_back(w.key);
    // Each word of the value needs a word in the cell, in any order and at any distance. With no
    // slots all_of is true, and the cell holds.
    holds = std::all_of(slots.begin(), slots.end(), [&](const WordSlot& slot) {
      return std::any_of(cellWords.begin(), cellWords.end(),
                         [&](const std::string& w) { return keyMatches(slot.pattern, w); });
    });
  } else {
    KeyPattern p;
    std::string value = m.value;
    if (value.find('$') != 0) value = encodeValue(sub.type, sub.length, value);
    if (!valuePattern(value, m.compare, &p)) {
      holds = true;
    } else {
      // A cell of these types lists several values: "red#blue" is tested as red, then as blue, and
      // one match is enough.
      const bool list = sub.type == kMulti || sub.type == kMultiSpan;
      size_t from = 0;
      for (;;) {
        const size_t end = list ? cell.find('#', from) : std::string_view::npos;
        const std::string_view item = cell.substr(from, end == std::string_view::npos ? end : end - from);
        // The key is cut to the sub-field's length: at length 4 a text cell "abcdef" is compared
        // as "abcd".
        if (keyMatches(p, cellKey(sub, item).substr(0, sub.length))) {
          holds = true;
          break;
        }
        if (end == std::string_view::npos) break;
        from = end + 1;
      }
    }
  }
  // Turned round after the whole cell was tested: a negated pattern asks that none of the cell's
  // values match, and so holds for an empty cell.
  return m.negated ? !holds : holds;
}

bool StructureRows::rowGroup(const QueryNode& group) const {
  const definition::FieldEntry* structure = nullptr;
  for (const QueryNode& m : group.members) {
    int field = 0, sub = 0;
    const definition::FieldEntry* owner = nullptr;
    // `sub` counts from 1; 0 is a code that names no sub-field.
    if (m.kind != NodeKind::field || !context_.findCode(m.code, &field, &sub, &owner) || sub == 0) return false;
    if (structure && structure != owner) return false;
    structure = owner;
  }
  return structure && group.members.size() >= 2;
}

std::vector<int32_t> StructureRows::sameRow(const QueryNode& group, std::vector<int32_t> candidates) {
  const definition::FieldEntry* structure = nullptr;
  std::vector<std::pair<const QueryNode*, int>> members;
  for (const QueryNode& m : group.members) {
    int field = 0, sub = 0;
    const definition::FieldEntry* owner = nullptr;
    // The same tests as in rowGroup: a group that fails them leaves the candidates as they came.
    if (m.kind != NodeKind::field || !context_.findCode(m.code, &field, &sub, &owner) || sub == 0) return candidates;
    if (structure && structure != owner) return candidates;
    structure = owner;
    members.emplace_back(&m, sub);
  }
  if (!structure || members.size() < 2) return candidates;
  // The values of a record text are indexed by the place of their field in the list, so the
  // structure's place there finds its value.
  size_t fieldIndex = 0;
  while (fieldIndex < context_.settings.fields->size() && &(*context_.settings.fields)[fieldIndex] != structure)
    ++fieldIndex;
  File* pnt = live_.pointerFile();
  File* textFile = live_.textFile();
  if (!pnt || !textFile) return {};
  std::vector<int32_t> kept;
  for (int32_t r : candidates) {
    const records::RecordText text = records::readRecordText(*pnt, *textFile, r, context_.settings.textsCoded);
    // A deleted record just drops out, where damage empties the whole result.
    if (text.status == records::TextStatus::deleted) continue;
    if (text.status == records::TextStatus::damagedEntry) {
      live_.entryOutside();
      return {};
    }
    if (text.status != records::TextStatus::ok) {
      // A text that cannot be read is no record without the value.
      context_.damaged(context_.path(records::faultyFile(text)));
      return {};
    }
    const auto values = records::splitRecordText(text.text, context_.settings.fields->size());
    // A text whose table of values does not fit it is damaged, as one that
    // does not decode: the record is not one without the value.
    if (!values) {
      context_.damaged(context_.path(records::kTextFile));
      return {};
    }
    if (fieldIndex >= values->size()) continue;
    const std::string_view value = (*values)[fieldIndex];
    bool anyRow = false;
    for (size_t from = 0; from <= value.size() && !anyRow;) {
      size_t end = value.find('\n', from);
      std::string_view row = value.substr(from, end == std::string_view::npos ? end : end - from);
      if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
      std::vector<std::string_view> cells;
      for (size_t c = 0;;) {
        const size_t bar = row.find('|', c);
        cells.push_back(row.substr(c, bar == std::string_view::npos ? bar : bar - c));
        if (bar == std::string_view::npos) break;
        c = bar + 1;
      }
      // An empty row satisfies nothing, even when each member is negated.
      bool all = !row.empty();
      for (const auto& [m, sub] : members) {
        // A row may have fewer cells than the structure has sub-fields; a missing one is tested as
        // empty.
        const std::string_view cell =
            static_cast<size_t>(sub) <= cells.size() ? cells[static_cast<size_t>(sub - 1)] : std::string_view();
        if (!all || !cellHolds(*m, structure->subFields[static_cast<size_t>(sub - 1)], cell)) all = false;
      }
      // One row must satisfy every member: with the rows "a|1" and "b|2", asking for a and 2 finds
      // nothing.
      anyRow = all;
      if (end == std::string_view::npos) break;
      from = end + 1;
    }
    if (anyRow) kept.push_back(r);
  }
  return kept;
}

}  // namespace tolmeris::query::engine
