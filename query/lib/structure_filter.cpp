/*
 * Narrows a result bitmap to the records where one line of a structure field meets all the
 * conditions of a term together. structureGroups cuts the query text into groups of conditions and
 * brings their values to the stored form; filterStructureLines then reads each record still set
 * and asks recordSatisfies about its field values. That check splits a field into lines and cells,
 * and conditionHolds compares one cell with one condition. Groups refer to fields and sub-fields
 * by position, so parsing and filtering must be given the same field table.
 */
#include "structure_filter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "tolmeris/query_text_scan.h"
#include "tolmeris/read_ahead_file.h"
#include "tolmeris/record_store.h"
#include "tolmeris/result_bitmap.h"

namespace tolmeris::ascora {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr int kTypeDate = 10;
constexpr int kTypeListItems = 8;
constexpr int kTypeListWords = 29;
constexpr int kTypeStructure = 21;
constexpr int kTypeDecimal = 22;

// The first of `set` at or after `from` outside quoted values, or npos.
size_t findOutside(std::string_view t, std::string_view set, size_t from) {
  for (size_t i = from; i < t.size();) {
    if (t[i] == '\'') {
      // Jumping over the quoted value keeps a separator inside it from being found: in A='x;y';
      // B='z' the first ";" reported is the one after the closing quote.
      i = querytext::afterQuotedValue(t, i);
      continue;
    }
    if (set.find(t[i]) != npos) return i;
    ++i;
  }
  return npos;
}

// Bytes above 0x7E are never separators, so a letter stored as such bytes stays inside its word.
// ASCII punctuation does separate, which makes l'arte two words.
bool isSeparator(unsigned char c) {
  if (c == 0 || c == 2 || c == '\t' || c == '\n' || c == '\r' || c == ' ') return true;
  return c >= 0x21 && c <= 0x7E && !std::isalnum(c);
}

// A pattern against the text from `at`: "?" any one character, "$" the rest.
// The characters matched, or npos.
size_t matchAt(std::string_view pattern, std::string_view text, size_t at) {
  size_t k = 0;
  for (; k < pattern.size(); ++k) {
    if (pattern[k] == '$') return k == 0 ? 0 : k;  // a prefix: what follows is free
    // A "?" needs a character to stand on, so "cas?" fails on "cas", while "ca?a$" on "casale"
    // stops at "$" and returns 4.
    if (at + k >= text.size()) return npos;
    if (pattern[k] != '?' && pattern[k] != text[at + k]) return npos;
  }
  return k;
}

// Either mark alone accepts every value, even an empty cell.
bool anyValue(std::string_view v) {
  return v == "~" || v == "$";
}

bool wholeValueHolds(std::string_view cond, std::string_view value) {
  if (!cond.empty() && (cond.front() == '<' || cond.front() == '>')) cond.remove_prefix(1);
  if (anyValue(cond)) return true;
  const size_t matched = matchAt(cond, value, 0);
  if (matched == npos) return false;
  // With "$" the matched prefix is enough: "cas$" accepts "casale". Without it the lengths must
  // agree, so "casa" rejects "casale", and an empty condition accepts only an empty value.
  if (cond.find('$') != npos) return true;
  return matched == value.size();
}

bool wordHolds(std::string_view word, std::string_view value) {
  if (anyValue(word)) return true;
  if (word.empty()) return false;
  const bool prefix = word.back() == '$';
  // Matches are tried only at the start of a word. For "rosa" in "la rosa, bianca" the try at 0
  // fails and the one at 3 succeeds, because the character at 7 is a separator. In "rosario" four
  // characters match too, but the end test fails unless the word is "rosa$".
  for (size_t at = 0; at < value.size();) {
    while (at < value.size() && isSeparator(static_cast<unsigned char>(value[at]))) ++at;
    if (at >= value.size()) break;
    const size_t matched = matchAt(word, value, at);
    if (matched != npos &&
        (prefix || at + matched == value.size() || isSeparator(static_cast<unsigned char>(value[at + matched]))))
      return true;
    while (at < value.size() && !isSeparator(static_cast<unsigned char>(value[at]))) ++at;
  }
  return false;
}

bool conditionHolds(const StructureCondition& c, int subType, std::string_view value) {
  bool holds = false;
  switch (c.kind) {
    case StructureCondition::Kind::whole:
      if (subType == kTypeListItems || subType == kTypeListWords) {
        // A list cell holds when one of its items between "#" marks holds. The bound is <= so that
        // an empty cell is still tried as one empty item.
        for (size_t from = 0; from <= value.size() && !holds;) {
          const size_t hash = value.find('#', from);
          holds = wholeValueHolds(c.value, value.substr(from, hash == npos ? npos : hash - from));
          if (hash == npos) break;
          from = hash + 1;
        }
      } else {
        holds = wholeValueHolds(c.value, value);
      }
      break;
    case StructureCondition::Kind::word:
      holds = wordHolds(c.value, value);
      break;
    case StructureCondition::Kind::words: {
      holds = true;
      // All the words must occur in the cell, but their order and distance are not checked here:
      // "rosa~bianca" accepts "bianca e rosa". Empty words are passed over, so a value of "~"
      // holds for every cell.
      for (size_t from = 0; from <= c.value.size() && holds;) {
        const size_t tilde = c.value.find('~', from);
        const std::string_view word = std::string_view(c.value).substr(from, tilde == npos ? npos : tilde - from);
        if (!word.empty()) holds = wordHolds(word, value);
        if (tilde == npos) break;
        from = tilde + 1;
      }
      break;
    }
  }
  // The negation is applied last, to the result for the entire cell, so a negated list condition
  // holds only when none of the items matches.
  return c.negated ? !holds : holds;
}

// The stored form of a date condition: YYYYMMDD as DDMMYYYY, an open day or
// month as "??" (YYYY$ as ????YYYY, YYYYMM$ as ??MMYYYY).
std::string storedDate(const std::string& v) {
  if (v.empty() || v.front() == '~' || v.front() == '$') return v;
  if (v.size() == 8) return v.substr(6, 2) + v.substr(4, 2) + v.substr(0, 4);
  if (v.size() == 5 && v.back() == '$') return "????" + v.substr(0, 4);
  if (v.size() == 7 && v.back() == '$') return "??" + v.substr(4, 2) + v.substr(0, 4);
  return v;
}

struct SubFieldAt {
  size_t field = 0;
  size_t sub = 0;
};

// The first match in table order wins, so a code used in two structure fields resolves to the
// earlier one.
std::optional<SubFieldAt> findSubField(std::string_view code, const std::vector<definition::FieldEntry>& fields) {
  for (size_t f = 0; f < fields.size(); ++f) {
    if (fields[f].type != kTypeStructure && !fields[f].structure) continue;
    for (size_t s = 0; s < fields[f].subFields.size(); ++s)
      if (fields[f].subFields[s].code == code) return SubFieldAt{f, s};
  }
  return std::nullopt;
}

}  // namespace

// Works through the pieces between ";" from left to right, carrying the three flags below from one
// piece to the next. In ADJ(A='rosa'; A='bianca') the first piece sets the proximity flags and the
// second still sees them before its ")" clears them.
std::vector<StructureGroup> structureGroups(std::string_view q, const std::vector<definition::FieldEntry>& fields) {
  std::vector<StructureGroup> groups;
  bool open = false;            // the last term belongs to groups.back()
  bool inProximity = false;     // inside an ADJ or NEAR group
  bool proximityGroup = false;  // a "(" group is open at all
  const size_t end = std::min(q.size(), findOutside(q, "#", 0));
  for (size_t pos = 0; pos < end;) {
    size_t stop = findOutside(q, ";", pos);
    if (stop == npos || stop > end) stop = end;
    const std::string_view piece = q.substr(pos, stop - pos);
    pos = stop + 1;
    const size_t equals = findOutside(piece, "=", 0);
    const size_t paren = findOutside(piece, "(", 0);
    // A "(" before the "=" opens a group. The marks in front of its name are stripped so that
    // !NEAR( is recognised like NEAR(; another name, such as OR, opens a group whose conditions
    // stay ordinary ones.
    if (paren != npos && (equals == npos || paren < equals)) {
      std::string_view word = piece.substr(0, paren);
      while (!word.empty() && (word.front() == ' ' || word.front() == '!' || word.front() == '{'))
        word.remove_prefix(1);
      proximityGroup = true;
      inProximity = word.starts_with("ADJ") || word.starts_with("NEAR");
    }
    const bool closes = findOutside(piece, ")", equals == npos ? 0 : equals) != npos;
    if (equals == npos) {
      open = false;
      if (closes) proximityGroup = inProximity = false;
      continue;
    }
    // The code is what stands between "=" and the nearest space or "(" before it: NEAR(AUT='x'
    // gives AUT.
    size_t codeStart = equals;
    while (codeStart > 0 && piece[codeStart - 1] != ' ' && piece[codeStart - 1] != '(') --codeStart;
    const std::string_view code = piece.substr(codeStart, equals - codeStart);
    const auto at = findSubField(code, fields);
    // Taken before the flags are cleared, because the condition that carries the ")" still belongs
    // to the group.
    const bool proximity = proximityGroup && inProximity;
    if (closes) proximityGroup = inProximity = false;
    if (!at) {
      open = false;
      continue;
    }
    StructureCondition c;
    c.subField = at->sub;
    size_t k = equals + 1;
    // Marks before the value may come in any order and repeat, so -!'x' is a negated word
    // condition.
    for (bool more = true; more && k < piece.size();) {
      switch (piece[k]) {
        case '-':
          c.negated = true;
          ++k;
          break;
        case '!':
          c.kind = StructureCondition::Kind::word;
          ++k;
          break;
        case '<':
        case '>':
          ++k;
          break;
        default:
          more = false;
      }
    }
    if (k < piece.size() && piece[k] == '\'') {
      const size_t close = querytext::afterQuotedValue(piece, k);
      for (size_t i = k + 1; i < close && i < piece.size(); ++i) {
        if (piece[i] == '\'') {
          if (i + 1 < close && piece[i + 1] == '\'') {
            c.value += '\'';
            ++i;
            continue;
          }
          break;
        }
        c.value += piece[i];
      }
    } else {
      size_t e = k;
      while (e < piece.size() && piece[e] != ')' && piece[e] != ' ' && piece[e] != '}') ++e;
      c.value.assign(piece.substr(k, e - k));
    }
    const int subType = fields[at->field].subFields[at->sub].type;
    // Words of a proximity group are compared as text, so they skip the decimal and date
    // conversions below.
    if (proximity) {
      c.kind = StructureCondition::Kind::words;
    } else if (subType == kTypeDecimal) {
      // A stored line uses "|" between sub-fields, so a decimal is compared with "," instead:
      // 000012|500 as 000012,500.
      std::replace(c.value.begin(), c.value.end(), '|', ',');
    } else if (subType == kTypeDate) {
      c.value = storedDate(c.value);
    }
    // open is tested first: while it is true groups has an element, and back() on an empty vector
    // would be undefined.
    if (!open || groups.back().field != at->field) {
      groups.push_back({at->field, {}});
      open = true;
    }
    auto& conditions = groups.back().conditions;
    // Only positive words on the same sub-field are joined, giving "rosa~bianca" for ADJ(A='rosa';
    // A='bianca'). A negated word keeps its own condition, since the flag covers the whole value.
    if (proximity && !conditions.empty() && conditions.back().kind == StructureCondition::Kind::words &&
        conditions.back().subField == c.subField && !conditions.back().negated && !c.negated) {
      conditions.back().value += "~" + c.value;  // one more word of the same group
    } else {
      conditions.push_back(std::move(c));
    }
  }
  return groups;
}

bool recordSatisfies(const std::vector<std::string>& values, const std::vector<StructureGroup>& groups,
                     const std::vector<definition::FieldEntry>& fields) {
  for (const StructureGroup& g : groups) {
    if (g.field >= values.size() || g.field >= fields.size()) return false;
    const auto& subs = fields[g.field].subFields;
    const std::string_view value = values[g.field];
    bool anyLine = false;
    // One good line is enough. For A='x' and B='1' the lines "x|2" and "y|1" hold both values but
    // on different lines, so the record fails. A field with no text has no line and fails too,
    // even under a negated condition.
    for (size_t from = 0; from < value.size() && !anyLine;) {
      size_t lineEnd = value.find('\n', from);
      std::string_view line = value.substr(from, lineEnd == npos ? npos : lineEnd - from);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::vector<std::string_view> cells;
      for (size_t c = 0;;) {
        const size_t bar = line.find('|', c);
        cells.push_back(line.substr(c, bar == npos ? npos : bar - c));
        if (bar == npos) break;
        c = bar + 1;
      }
      bool all = !line.empty();
      for (const StructureCondition& c : g.conditions) {
        if (!all) break;
        // A line may stop before its last sub-fields; the missing ones count as empty, so a
        // negated 'x' holds there.
        const std::string_view cell = c.subField < cells.size() ? cells[c.subField] : std::string_view();
        const int type = c.subField < subs.size() ? subs[c.subField].type : 0;
        all = conditionHolds(c, type, cell);
      }
      anyLine = all;
      if (lineEnd == npos) break;
      from = lineEnd + 1;
    }
    if (!anyLine) return false;
  }
  return true;
}

FilterRun filterStructureLines(File& pntFile, File& textFile, bool coded, std::span<uint8_t> result,
                               int32_t nextRecord, const std::vector<StructureGroup>& groups,
                               const std::vector<definition::FieldEntry>& fields) {
  FilterRun run;
  // Without structure terms there is nothing to narrow: the bitmap stays as it is and no record is
  // read.
  if (groups.empty()) return run;
  // The entries and texts are read in record order, a few bytes each: one
  // read of the system per record would cost more than the check itself.
  ReadAheadFile pnt(pntFile, 64 * 1024), text(textFile, 256 * 1024);
  const size_t bytes = std::min(result.size(), results::bitmapSize(nextRecord));
  for (size_t j = 0; j < bytes; ++j) {
    if (result[j] == 0) continue;
    for (int k = 0; k < 8; ++k) {
      if (!((result[j] >> k) & 1u)) continue;
      // Record numbers start at 1 with the lowest bit first: bit 3 of byte 2 is record 20.
      const auto record = static_cast<int32_t>(j * 8 + static_cast<size_t>(k) + 1);
      ++run.checked;
      const records::RecordText t = records::readRecordText(pnt, text, record, coded);
      // Starts as false so that a deleted or unreadable record is cleared as well; a deleted one
      // is not listed as damaged.
      bool keep = false;
      if (t.status == records::TextStatus::ok) {
        const auto values = records::splitRecordText(t.text, fields.size());
        if (values) {
          keep = recordSatisfies(*values, groups, fields);
        } else {
          run.damaged.push_back(record);
        }
      } else if (t.status != records::TextStatus::deleted) {
        run.damaged.push_back(record);
      }
      if (!keep) {
        // Only bit k changes, so the bits still to be tested in this byte keep their values.
        result[j] = static_cast<uint8_t>(result[j] & ~(1u << k));
        ++run.cleared;
      }
    }
  }
  return run;
}

}  // namespace tolmeris::ascora
