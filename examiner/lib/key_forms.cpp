/*
 * Converts index keys between their stored and readable forms by field type, and adds or strips
 * the counts in front of a key line. The two conversions switch on the same seven types and must
 * change together, or a key shown could no longer be found. Text that does not fit its type's
 * pattern is passed through as typed; only a dictionary term without a code is reported as a
 * problem.
 */
#include "key_forms.h"

#include <cstdio>

#include "tolmeris/citation.h"
#include "tolmeris/key_compare.h"

namespace tolmeris::examiner {

namespace {

// Ten digits, so it exactly fills the "%010ld" field of a stored range.
constexpr long kNoUpperBound = 2147483647;

// Pads with zeros and never cuts: "42" at length 5 gives "00042", while longer text or a length of
// 0 leaves the digits as they are.
std::string rightAligned(std::string_view digits, int length) {
  std::string out(digits);
  if (length > 0 && out.size() < static_cast<size_t>(length)) out.insert(0, static_cast<size_t>(length) - out.size(), '0');
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A bound of a range: a blank for the missing one, else its digits.
std::optional<long> bound(std::string_view s, long missing) {
  s = trimmed(s);
  // The caller chooses the value for a blank: 0 on the left of the slash, kNoUpperBound on the
  // right.
  if (s.empty()) return missing;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9' || v > 214748364) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

std::optional<std::string> chiaveLeggibile(std::string_view stored, int type, const keylist::LevelsInClear& levels) {
  switch (type) {
    case 10:
    case 13:
    case 14:
    case 15:
    case 18:
    case 22:
    case 30:
      return keylist::formattaChiave(stored, type, false, levels, keylist::RangeStyle::examiner);
    default:
      return std::string(keyText(stored));
  }
}

// The typed text is stored first, so a case that breaks off early leaves it as the result.
KeyFormProblem chiaveMemorizzata(std::string_view shown, int type, int length, const LevelsToCode& levels,
                                 std::string* stored, std::string* blankFilled) {
  *stored = std::string(shown);
  if (blankFilled) blankFilled->clear();
  switch (type) {
    case 10:
    case 30:
      // Only the length and the slashes are tested: "31/12/1999" becomes "19991231", which sorts
      // by date.
      if (shown.size() == 10 && shown[2] == '/' && shown[5] == '/')
        *stored = std::string(shown.substr(6, 4)) + std::string(shown.substr(3, 2)) + std::string(shown.substr(0, 2));
      break;
    case 13: {
      std::string key;
      size_t given = 0;
      if (citation::testoChiaveNormativa(shown, &key, &given) != citation::Problem::none) break;
      // Cut from the key before the key is moved away. It is filled only when the citation gave
      // fewer places than the full key holds.
      if (blankFilled && given < key.size()) *blankFilled = key.substr(0, given);
      *stored = std::move(key);
      break;
    }
    case 14: {
      // With no lookup function supplied, each term counts as unknown.
      const std::optional<std::string> code = levels ? levels(shown) : std::nullopt;
      if (!code) return KeyFormProblem::unknownTerm;
      *stored = *code;
      break;
    }
    case 15: {
      std::string digits;
      // Thousands dots are dropped before padding: "1.234.567" at length 10 becomes "0001234567".
      for (char c : shown)
        if (c != '.') digits += c;
      *stored = rightAligned(digits, length);
      break;
    }
    case 18: {
      const size_t slash = shown.find('/');
      if (slash == std::string_view::npos) break;
      const auto lo = bound(shown.substr(0, slash), 0);
      const auto hi = bound(shown.substr(slash + 1), kNoUpperBound);
      if (!lo || !hi) break;
      char key[32];
      // Fixed widths make text order agree with number order: "5/" becomes "0000000005|2147483647"
      // and "/9" becomes "0000000000|0000000009".
      std::snprintf(key, sizeof key, "%010ld|%010ld", *lo, *hi);
      *stored = key;
      break;
    }
    case 22: {
      std::string s(shown);
      // Only the first comma is changed: "12,5" at length 6 is stored as "0012|5".
      if (const size_t comma = s.find(','); comma != std::string::npos) s[comma] = '|';
      *stored = rightAligned(s, length);
      break;
    }
    default:
      break;
  }
  return KeyFormProblem::none;
}

std::string prefissoConteggi(bool frequencies, bool occurrences, int32_t records, int32_t occurrencesCount) {
  char out[48] = "";
  if (frequencies && occurrences)
    std::snprintf(out, sizeof out, "[%ld, %ld]\t", static_cast<long>(records), static_cast<long>(occurrencesCount));
  else if (frequencies)
    std::snprintf(out, sizeof out, "[%ld]\t", static_cast<long>(records));
  else if (occurrences)
    std::snprintf(out, sizeof out, "[%ld]\t", static_cast<long>(occurrencesCount));
  return out;
}

// The result is a view into the caller's line: "[3, 7]\tRoma" gives "Roma". A line without a
// closing bracket comes back whole.
std::string_view senzaConteggi(std::string_view line, bool countsShown) {
  if (!countsShown || line.empty() || line.front() != '[') return line;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return line;
  line.remove_prefix(close + 1);
  if (!line.empty() && line.front() == '\t') line.remove_prefix(1);
  return line;
}

}  // namespace tolmeris::examiner
