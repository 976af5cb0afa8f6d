/*
 * Turns typed field values into the key text the query uses and the text shown to the user, and
 * adds whole terms to a QueryTexts. addFieldTerm picks the conversion by field type, builds a
 * display form and a query form side by side, and hands both to appendTerm in one call. Expansions
 * over synonyms or narrower terms become an OR list in the query while the display keeps the short
 * form; OrList stops that list when the room runs out. Refusals come back as codes in the notes of
 * TermAdded, and added is set only after appendTerm accepts.
 */
#include "term_encoding.h"

#include <algorithm>
#include <cctype>

namespace tolmeris::ascora {
namespace {

bool isDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Never cuts: a text longer than the width comes back whole, so callers that have a limit must
// check it.
std::string padLeft(std::string_view s, size_t width, char with = '0') {
  std::string out;
  if (s.size() < width) out.assign(width - s.size(), with);
  out.append(s);
  return out;
}

std::string padRight(std::string_view s, size_t width, char with = '0') {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), with);
  return out;
}

// The value of a quoted text without its quotes, doubled quotes made single;
// a text that does not begin with a quote stays.
std::string unquoted(std::string_view q) {
  if (q.empty() || q.front() != '\'') return std::string(q);
  std::string out;
  for (size_t i = 1; i < q.size(); ++i) {
    if (q[i] == '\'') {
      if (i + 1 < q.size() && q[i + 1] == '\'') {
        out += '\'';
        ++i;
        continue;
      }
      break;
    }
    out += q[i];
  }
  return out;
}

// Values with open places are left unpadded by the number conversions, since zeros in front of 12$
// would make it a different prefix.
bool holdsOpenPlaces(std::string_view v) {
  return v.find_first_of("$?") != std::string_view::npos;
}

}  // namespace

std::string quoted(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

std::string cutAfterTruncation(std::string_view q) {
  const size_t dollar = q.find('$');
  if (dollar == std::string_view::npos) return std::string(q);
  std::string out(q.substr(0, dollar + 1));
  // The cut takes the closing quote with it, so 'cas$a' needs one again to become 'cas$'.
  if (!q.empty() && q.front() == '\'') out += '\'';
  return out;
}

std::string openPlacesAsTruncation(std::string_view value) {
  size_t end = value.size();
  while (end > 0 && value[end - 1] == '?') --end;
  if (end == value.size()) return std::string(value);
  return std::string(value.substr(0, end)) + "$";
}

std::string dateQueryValue(std::string_view typed) {
  const size_t first = typed.find('/');
  // Passing npos on avoids a search from first + 1, which would wrap to 0.
  const size_t second = first == std::string_view::npos ? first : typed.find('/', first + 1);
  if (second == std::string_view::npos || typed.find('/', second + 1) != std::string_view::npos)
    return std::string(typed);
  const std::string_view day = typed.substr(0, first);
  const std::string_view month = typed.substr(first + 1, second - first - 1);
  const std::string_view year = typed.substr(second + 1);
  return openPlacesAsTruncation(padLeft(year, 4) + padLeft(month, 2) + padLeft(day, 2));
}

std::string dateDisplayValue(std::string_view v) {
  if (v.size() == 8)
    return std::string(v.substr(6, 2)) + "/" + std::string(v.substr(4, 2)) + "/" + std::string(v.substr(0, 4));
  if (v.size() == 5 && v.back() == '$') return "?\?/?\?/" + std::string(v.substr(0, 4));
  if (v.size() == 7 && v.back() == '$') return "?\?/" + std::string(v.substr(4, 2)) + "/" + std::string(v.substr(0, 4));
  return std::string(v);
}

std::string integerQueryValue(std::string_view typed, size_t length) {
  std::string digits;
  for (char c : typed)
    if (c != '.') digits += c;
  if (holdsOpenPlaces(digits)) return digits;
  // 1.234 with length 8 becomes 00001234.
  return padLeft(digits, length);
}

std::string integerDisplayValue(std::string_view typed) {
  std::string digits;
  for (char c : typed)
    if (c != '.') digits += c;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) return std::string(typed);
  size_t lead = 0;
  while (lead + 1 < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  std::string out;
  for (size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += '.';
    out += digits[k];
  }
  return out;
}

std::string decimalQueryValue(std::string_view typed, size_t length) {
  if (holdsOpenPlaces(typed) || typed.find('|') != std::string_view::npos) return std::string(typed);
  const size_t comma = typed.find(',');
  const std::string_view whole = typed.substr(0, comma);
  const std::string_view decimals = comma == std::string_view::npos ? std::string_view() : typed.substr(comma + 1);
  // The four places taken off the length are the "|" and three decimals: 12,5 with length 10 gives
  // 000012|500.
  return padLeft(whole, length > 4 ? length - 4 : 0) + "|" + padRight(decimals, 3);
}

std::string yearWithEra(std::string_view year, bool beforeChrist) {
  // 44 before Christ gives 0044A; a truncated year such as 19$ is not padded and gives 19$D.
  const std::string y = year.find('$') == std::string_view::npos ? padLeft(year, 4) : std::string(year);
  return y + (beforeChrist ? "A" : "D");
}

std::string rangeQueryValue(std::optional<int64_t> lower, std::optional<int64_t> upper) {
  if (lower && upper) return std::to_string(*lower) + "/" + std::to_string(*upper);
  // An open upper bound is written as a blank after the slash, an open lower bound as 0.
  if (lower) return std::to_string(*lower) + "/ ";
  return "0/" + std::to_string(upper.value_or(0));
}

std::string rangeDisplayValue(int64_t lower, int64_t upper) {
  // The largest signed 32-bit value stands for no upper bound and is left out of the display.
  if (upper == 2147483647) return std::to_string(lower) + "/";
  return std::to_string(lower) + "/" + std::to_string(upper);
}

namespace {

// The members of an OR list added to a query term while the query text has
// room for them and the closing ")".
struct OrList {
  // The inner min caps the amount subtracted, so a query text already near the limit gives a room
  // of 0 instead of wrapping around.
  OrList(const QueryTexts& texts, const std::string& code, std::string& term)
      : code(code), term(term), room(kQueryTextLimit - std::min(kQueryTextLimit, texts.query().size() + 3)) {}
  bool add(std::string_view word) {
    // Counts the worst case: every character of the word may be a quote that gets doubled, and the
    // 6 are "; ", "=", two quotes and the later ")".
    if (term.size() + code.size() + word.size() * 2 + 6 > room) {
      tooLong = true;
      return false;
    }
    term += "; " + code + "=" + quoted(word);
    return true;
  }
  // Both are references, so the list writes straight into the caller's term and must not outlive
  // it.
  const std::string& code;
  std::string& term;
  size_t room;
  bool tooLong = false;
};

}  // namespace

// Collects the descendants in an OR list and adds it in one step, so a failed walk leaves texts
// untouched. With spanMode 1, code SOG and text arte, one descendant pittura gives the query
// !OR(SOG='arte'; SOG='pittura') and the display !HIER(SOG='arte').
TermAdded addHierarchyTerm(QueryTexts& texts, const std::string& code, int spanMode, std::string_view text,
                           const std::function<bool(const std::function<bool(std::string_view)>&)>& descendants) {
  TermAdded out;
  const std::string span = spanMode == 2 ? "!!" : spanMode == 1 ? "!" : "";
  std::string queryTerm = span + "OR(" + code + "=" + quoted(text);
  OrList list(texts, code, queryTerm);
  const bool walked = descendants([&list](std::string_view t) { return list.add(t); });
  // Tested before walked, because a walk stopped by a full list may also report failure.
  if (list.tooLong) {
    out.notes.push_back({"S003", {}});
    return out;
  }
  if (!walked) {
    out.beep = true;
    return out;
  }
  queryTerm += ")";
  if (!texts.appendTerm(span + "HIER(" + code + "=" + quoted(text) + ")", queryTerm)) {
    out.notes.push_back({"S003", {}});
    return out;
  }
  out.added = true;
  return out;
}

TermAdded addFieldTerm(QueryTexts& texts, std::string_view term, const TermOptions& options,
                       const FieldLookup& lookup) {
  TermAdded out;
  // Earlier notes stay in out, so a caller can get S005 followed by Q086.
  auto refuse = [&out](const char* code, std::string insert = {}) {
    out.notes.push_back({code, std::move(insert)});
    return out;
  };
  // 1. a code of at most four characters, "=", something after it
  const size_t equals = term.find('=');
  // The last test guarantees a non-empty value, which the value.front() calls in step 2 depend on.
  if (equals == std::string_view::npos || equals > 4 || equals + 1 >= term.size()) return refuse("Q086");
  const std::string code(term.substr(0, equals));
  std::string_view value = term.substr(equals + 1);
  const std::optional<FieldInfo> found = lookup ? lookup(code) : std::nullopt;
  const FieldInfo info = found.value_or(FieldInfo{});
  const FieldInfo* field = found ? &info : nullptr;
  // 2. no relation or NOT on a year with its era
  if (field && (field->type == kTypeYearWithEra || field->type == kTypeTwoYears) &&
      (value.front() == '<' || value.front() == '>' || value.front() == '-')) {
    out.notes.push_back({"S005", {}});
    return refuse("Q086");
  }
  std::string relation;
  while (!value.empty() && (value.front() == '<' || value.front() == '>') && relation.empty()) {
    relation += value.front();
    value.remove_prefix(1);
  }
  // 3. the value ends at its first "$"
  const std::string q = cutAfterTruncation(value);
  // 4. room in the display text
  if (texts.display().size() + term.size() >= kQueryTextBlock) return refuse("S003");
  // 5. a field or sub-field
  if (!field) return refuse("A092", code);
  // 6. an expansion without its dictionary goes on without it
  const bool synonyms = options.synonyms && options.synonymGroup;
  const bool hierarchy = options.hierarchy && options.narrowerTerms;
  if ((options.synonyms && !synonyms) || (options.hierarchy && !hierarchy)) out.beep = true;
  // 7. an empty value adds nothing
  const std::string v = unquoted(q);
  if (v.empty()) return out;

  const std::string span = options.spanMode == 2 ? "!!" : options.spanMode == 1 ? "!" : "";
  const std::string marker = !span.empty() ? span : options.negated ? "-" : "";
  std::string queryTerm, displayTerm;
  // A text date searched with a span falls through to the later branches, its value unconverted.
  const bool dateField = field->type == kTypeDate || (field->type == kTypeTextDate && options.spanMode == 0);
  const std::string not_ = options.negated ? "-" : "";
  // Tested before the field types, since a leading "$" leaves no value to pad or convert.
  if (v.front() == '$') {
    queryTerm = displayTerm = code + "=" + marker + relation + q;
  } else if (dateField) {
    // A slash means the user's form, which is converted for the query; without one the value is
    // taken as key form and converted for the display, so 20240305 shows as 05/03/2024.
    const bool typed = v.find('/') != std::string::npos;
    queryTerm = code + "=" + not_ + relation + quoted(typed ? dateQueryValue(v) : v);
    displayTerm = code + "=" + not_ + relation + quoted(typed ? v : dateDisplayValue(v));
  } else if (field->type == kTypeCurrency) {
    queryTerm = code + "=" + not_ + relation + quoted(integerQueryValue(v, field->length));
    displayTerm = code + "=" + not_ + relation + quoted(integerDisplayValue(v));
  } else if (field->type == kTypeDecimal) {
    queryTerm = code + "=" + not_ + relation + quoted(decimalQueryValue(v, field->length));
    displayTerm = code + "=" + not_ + relation + q;
  } else if ((synonyms || hierarchy) && v.find('$') == std::string::npos) {
    // A prefix ("cas$") is searched as it stands: no dictionary holds it.
    const std::string prefix = synonyms && hierarchy ? "SIN+(" : synonyms ? "SIN(" : "HIER(";
    const std::string member = code + "=" + not_ + relation;
    displayTerm = span + prefix + member + q + ")";
    queryTerm = span + "OR(" + member + q;
    OrList list(texts, code, queryTerm);
    auto addMember = [&list](std::string_view word) { return list.add(word); };
    bool& tooLong = list.tooLong;
    if (synonyms) {
      const std::vector<std::string> group = options.synonymGroup(v);
      size_t groupText = 0;
      for (const std::string& w : group) groupText += w.size() + 1;
      // The whole group must fit before any of it is written.
      if ((code.size() + 3) * group.size() + groupText + texts.query().size() + 4 > kQueryTextBlock)
        return refuse("S003");
      // The value itself already opens the OR list, so it is skipped in its own group.
      for (const std::string& w : group)
        if (w != v && !addMember(w)) break;
    }
    // The order of the tests matters: the walk is skipped when the list is already full, and
    // tooLong is read again after it to tell a full list from a failed walk.
    if (!tooLong && hierarchy && !options.narrowerTerms(v, addMember) && !tooLong) {
      out.beep = true;  // a thesaurus whose handles loop: the term is not added
      return out;
    }
    if (tooLong) return refuse("S003");
    queryTerm += ")";
  } else {
    queryTerm = code + "=" + marker + relation + q;
    displayTerm = queryTerm;
    const size_t bar = v.find('/');
    // A range without an upper bound shows only its start: 5/2147483647 appears as '5/'.
    if (field->type == kTypeRange && bar != std::string::npos && v.substr(bar + 1) == "2147483647")
      displayTerm = code + "=" + marker + relation + quoted(v.substr(0, bar + 1));
  }
  if (!texts.appendTerm(displayTerm, queryTerm)) return refuse("S003");
  out.added = true;
  return out;
}

}  // namespace tolmeris::ascora
