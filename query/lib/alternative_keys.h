// The alternative keys of one OR term ("OrChiavi"): lines of code "="
// [span] value, possibly of different fields, collected one by one and
// joined into OR(CODE='v'; ...).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query_texts.h"
#include "term_encoding.h"

namespace tolmeris::ascora {

// A date typed day/month/year as the list keeps it, DD/MM/YYYY: a day or
// month of one or two digits or "?" (empty: "??", one character: a "0"
// before it), a year of exactly four. "E004" for another separator or
// character, "E037" for a year not of four characters.
struct DateLine {
  std::string date;
  std::optional<Note> refused;
};
DateLine normalisedDate(std::string_view typed);

// The line a typed key becomes, or why it is refused ("A092" for a code that
// is no field's, exactly; a beep for an empty key or value).
struct KeyLine {
  std::string line;
  std::optional<Note> refused;
  bool beep = false;
};
KeyLine alternativeKeyLine(std::string_view typed, int spanMode, const FieldLookup& lookup);

// The line of a key picked from a field's key list.
std::string pickedKeyLine(std::string_view code, int spanMode, std::string_view key);

// The OR term of the lines, in the display text's form and in the query
// text's (dates as YYYYMMDD); none ("S003") when it would reach 32,000
// characters, empty texts for no line.
struct AlternativeTerm {
  std::string display;
  std::string query;
};
std::optional<AlternativeTerm> alternativeKeysTerm(const std::vector<std::string>& lines, const FieldLookup& lookup);

}  // namespace tolmeris::ascora
