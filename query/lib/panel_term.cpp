/*
 * Composes one field term from the value panel's inputs, by the kind of panel. composePanelTerm
 * first returns the "nothing" status for empty inputs, then has small helpers check and complete
 * each part. A helper answers nullopt for a part it can't accept, and composePanelTerm turns that
 * into a refusal with a message code, so a term is made only after every part it uses has passed.
 */
#include "panel_term.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "term_encoding.h"

namespace tolmeris::ascora {
namespace {

bool isDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool allDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), isDigit);
}

PanelTerm refused(const char* code) {
  PanelTerm t;
  t.status = PanelTerm::Status::refused;
  t.notes.push_back({code, {}});
  return t;
}

PanelTerm made(std::string term) {
  PanelTerm t;
  t.status = PanelTerm::Status::term;
  t.term = std::move(term);
  return t;
}

// Any relation other than "<" and ">" adds nothing, which leaves the plain "=".
std::string relationOf(const PanelInput& in) {
  return in.relation == '<' || in.relation == '>' ? std::string(1, in.relation) : std::string();
}

// The year part of a date: 4 places of digits or "?", "$" filling the rest
// with "?"; empty gives "????".
std::optional<std::string> datePartYear(const std::string& typed) {
  if (typed.empty()) return "????";
  std::string out;
  for (char c : typed) {
    if (out.size() == 4) return std::nullopt;
    if (c == '$') {
      out.append(4 - out.size(), '?');
      return out;
    }
    if (!isDigit(c) && c != '?') return std::nullopt;
    out += c;
  }
  if (out.size() < 4) return std::nullopt;
  return out;
}

// A month or day: up to 2 places of digits or "?"; a "?" alone is refused;
// without "?" the number in two digits; empty gives "??".
std::optional<std::string> datePartSmall(const std::string& typed) {
  if (typed.empty()) return "??";
  if (typed.size() > 2 || typed == "?") return std::nullopt;
  for (char c : typed)
    if (!isDigit(c) && c != '?') return std::nullopt;
  // Any "?" here comes with a second character, because "?" alone was refused above; the part
  // already fills its two places.
  if (typed.find('?') != std::string::npos) return typed;
  return typed.size() == 1 ? "0" + typed : typed;
}

// The reason matters only when rangeBound gives no value; after a good bound it still reads
// "empty".
enum class Bound { empty, bad, overRange };
// A bound of a range: up to 10 digits within the 32-bit range.
std::optional<int64_t> rangeBound(const std::string& typed, Bound* why) {
  *why = Bound::empty;
  if (typed.empty()) return std::nullopt;
  // Ten digits are enough for 2,147,483,647 and keep std::stoll from overflowing. A sign is no
  // digit, so a bound is never negative.
  if (typed.size() > 10 || !allDigits(typed)) {
    *why = Bound::bad;
    return std::nullopt;
  }
  const int64_t v = std::stoll(typed);
  if (v > 2147483647) {
    *why = Bound::overRange;
    return std::nullopt;
  }
  return v;
}

}  // namespace

PanelTerm composePanelTerm(const PanelInput& in) {
  switch (in.kind) {
    case PanelInput::Kind::none:
      return {};
    case PanelInput::Kind::value: {
      if (in.value.empty()) return {};
      return made(in.code + "=" + relationOf(in) + quoted(in.value));
    }
    case PanelInput::Kind::date: {
      if (in.day.empty() && in.month.empty() && in.year.empty()) return {};
      const auto year = datePartYear(in.year);
      const auto month = datePartSmall(in.month);
      const auto day = datePartSmall(in.day);
      if (!year || !month || !day) return refused("Q086");
      // The parts are joined year first: 5, 3 and 1990 become "19900305" before open places are
      // converted.
      return made(in.code + "=" + relationOf(in) + "'" + openPlacesAsTruncation(*year + *month + *day) + "'");
    }
    case PanelInput::Kind::range: {
      if (in.lower.empty() && in.upper.empty()) return {};
      Bound lowWhy, highWhy;
      const auto lower = rangeBound(in.lower, &lowWhy);
      const auto upper = rangeBound(in.upper, &highWhy);
      // A malformed bound is reported before one out of range, so "Q086" wins when the two bounds
      // fail differently.
      if (lowWhy == Bound::bad || highWhy == Bound::bad) return refused("Q086");
      if (lowWhy == Bound::overRange || highWhy == Bound::overRange) return refused("E055");
      // Equal bounds pass, and a single bound has nothing to be compared with.
      if (lower && upper && *lower > *upper) return refused("E055");
      return made(in.code + "='" + rangeQueryValue(lower, upper) + "'");
    }
    case PanelInput::Kind::years: {
      if (in.firstYear.empty() && in.secondYear.empty()) return {};
      if (in.firstYear.empty()) return refused("S008");
      if (in.type == kTypeTwoYears) {
        // Two years are needed in full here, one to four digits each; "$" and "?" are accepted
        // only in the single year below.
        for (const std::string* y : {&in.firstYear, &in.secondYear})
          if (y->empty() || y->size() > 4 || !allDigits(*y)) return refused("Q086");
        return made(in.code + "='" + yearWithEra(in.firstYear, in.firstBeforeChrist) +
                    yearWithEra(in.secondYear, in.secondBeforeChrist) + "'");
      }
      if (in.firstYear.size() > 4) return refused("Q086");
      for (char c : in.firstYear)
        if (!isDigit(c) && c != '$' && c != '?') return refused("Q086");
      return made(in.code + "='" + yearWithEra(in.firstYear, in.firstBeforeChrist) + "'");
    }
  }
  return {};
}

}  // namespace tolmeris::ascora
