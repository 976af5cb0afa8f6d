/*
 * Turns the typed parts of a legal act into a fixed-width search pattern, and such a pattern back
 * into a readable citation. A pattern has 25 places: kind 1, body 2, year 2, month 2, day 2, then
 * 16 for number, article and paragraph, with "?" for an open place. Building and reading both rely
 * on these offsets, so a width changed on one side must change on the other.
 */
#include "act_terms.h"

#include <algorithm>

#include "term_encoding.h"
#include "tolmeris/citation.h"

namespace tolmeris::ascora {

namespace {

// A typed part of `width` places: padded with "0" on the left, or all "?"
// when nothing was typed; a longer text keeps its first places.
std::string padded(std::string_view typed, size_t width) {
  if (typed.empty()) return std::string(width, '?');
  typed = typed.substr(0, width);
  return std::string(width - typed.size(), '0') + std::string(typed);
}

// The number that the leading digits of a text give (0 for none), capped so
// that no typed length overflows it.
int leadingNumber(std::string_view s) {
  // Reading stops at the first other character, so "12a" gives 12. The cap is applied at each
  // digit, which keeps the next multiplication well inside an int.
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = std::min(v * 10 + (c - '0'), 100000);
  }
  return v;
}

// A date part of the normative-link pattern: the first two characters, one
// character with "0" before it, or "??".
std::string datePart(std::string_view typed) {
  if (typed.empty()) return "??";
  if (typed.size() == 1) return "0" + std::string(typed);
  return std::string(typed.substr(0, 2));
}

// A part of a pattern without its leading zeros (at least one character).
std::string withoutLeadingZeros(std::string_view s) {
  const size_t at = s.find_first_not_of('0');
  return at == std::string_view::npos ? std::string(s.empty() ? "" : "0") : std::string(s.substr(at));
}

// An empty text counts as open too, which is why `given` tests for emptiness separately.
bool allOpen(std::string_view s) {
  return s.find_first_not_of('?') == std::string_view::npos;
}

// A part that the pattern reaches and that is not left wholly open.
bool given(std::string_view s) {
  return !s.empty() && !allOpen(s);
}

// A start beyond the end would make substr throw, so it gives an empty part; a pattern that ends
// inside the part gives the places it has.
std::string_view part(std::string_view pattern, size_t at, size_t count) {
  if (at >= pattern.size()) return {};
  return pattern.substr(at, count);
}

}  // namespace

// The other functions choose by the number that opens a line: 2 takes a region, 3 and 7 a
// ministry, 8 and 11 a number of ten places.
const std::vector<std::string>& actKindLines() {
  static const std::vector<std::string> lines{
      "01-legge statale", "02-legge regionale", "03-decreto minist.", "04-decreto legge",
      "05-DPR",           "06-DPCM",            "07-circ. minist.",   "08-circolare",
      "09-regio decreto", "10-regio decreto legge", "11-sentenza Corte Costituzionale"};
  return lines;
}

// The two letters before the dash are the code that goes into the key: "LA-Lazio" gives "LA".
const std::vector<std::string>& regionLines() {
  static const std::vector<std::string> lines{
      "FV-Friuli-Venezia Giulia", "LA-Lazio",     "TO-Toscana",    "MA-Marche",          "CA-Calabria",
      "AB-Abruzzo-Molise",        "PI-Piemonte",  "LO-Lombardia",  "ER-Emilia-Romagna",  "BA-Basilicata",
      "PU-Puglia",                "LI-Liguria",   "CM-Campania",   "SI-Sicilia",         "SA-Sardegna",
      "TR-Trentino-Alto Adige",   "VA-Valle d'Aosta", "VE-Veneto", "UM-Umbria"};
  return lines;
}

const std::vector<std::string>& ministryLines() {
  // The ministries' table is the core's, the one the citations are made from.
  static const std::vector<std::string> lines = citation::ministryLines();
  return lines;
}

// Which list the body is chosen from: 1 the regions, 2 the ministries, 0 none.
int actBodyList(int kind) {
  if (kind == 2) return 1;
  if (kind == 3 || kind == 7) return 2;
  return 0;
}

// Must agree with the widths to which chiaveRiferimento pads the number.
size_t actNumberLength(int kind) {
  return kind == 8 || kind == 11 ? 10 : 4;
}

bool actHasArticle(int kind) {
  return citation::hasArticle(kind);
}

// An empty text passes, so a part left open is not refused as a wrong one.
bool typedDigits(std::string_view typed) {
  return typed.find_first_not_of("0123456789") == std::string_view::npos;
}

ActKey chiaveRiferimento(const ActInput& in) {
  ActKey out;
  if (leadingNumber(in.month) > 12) {
    out.refusal = "E040";
    return out;
  }
  if (leadingNumber(in.day) > 31) {
    out.refusal = "E011";
    return out;
  }
  // For a kind without articles, whatever stands in the article fields is ignored: it neither
  // counts as input nor is checked for digits.
  const bool article = actHasArticle(in.kind);
  if (in.day.empty() && in.month.empty() && in.year.empty() && in.number.empty() &&
      (!article || (in.article.empty() && in.subArticle.empty()))) {
    out.refusal = "E042";
    return out;
  }
  const int kind = std::clamp(in.kind, 1, kActKinds);
  if (!typedDigits(in.day) || !typedDigits(in.month) || !typedDigits(in.year) || !typedDigits(in.number) ||
      (article && (!typedDigits(in.article) || !typedDigits(in.subArticle)))) {
    out.refusal = "Q086";
    return out;
  }
  // One character must hold the kind, so 10 becomes "A" and 11 becomes "B".
  std::string key(1, kind <= 9 ? static_cast<char>('0' + kind) : static_cast<char>('A' + kind - 10));
  // A missing or unknown code leaves the body open instead of refusing the input.
  std::string body = "??";
  if (actBodyList(kind) != 0 && in.body.size() >= 2) {
    const std::string code = in.body.substr(0, 2);
    const bool known =
        actBodyList(kind) == 1 ? !citation::regionName(code).empty() : !citation::ministryName(code).empty();
    if (known) body = code;
  }
  key += body;
  key += padded(in.year, 2) + padded(in.month, 2) + padded(in.day, 2);
  // Each branch fills exactly 16 places: 10 + 6, 4 + 12, or 4 + 6 + 3 + 3. The zeros keep the
  // article at place 19 and the paragraph at 22, counted from 0.
  if (kind == 8 || kind == 11) {
    key += padded(in.number, 10) + "000000";
  } else if (kind == 3 || kind == 7) {
    key += padded(in.number, 4) + "000000000000";
  } else {
    key += padded(in.number, 4) + "000000" + padded(in.article, 3) + padded(in.subArticle, 3);
  }
  out.key = std::move(key);
  return out;
}

std::string linkNormTerm(std::string_view code, std::string_view day, std::string_view month, std::string_view year,
                         std::string_view protocol) {
  if (year.empty() && protocol.empty()) return {};
  if (!typedDigits(day) || !typedDigits(month) || !typedDigits(year) || !typedDigits(protocol)) return {};
  // A year of three or four digits is keyed by its last two.
  if (year.size() > 2) year = year.substr(year.size() - 2);
  std::string term(code);
  term += "='800";
  term += datePart(year) + datePart(month) + datePart(day);
  if (protocol.empty()) {
    term += std::string(16, '?');
  } else {
    // The cut to ten places must come before the padding, or 10 minus the size would wrap around
    // for a longer protocol.
    protocol = protocol.substr(0, 10);
    term += std::string(10 - protocol.size(), '0') + std::string(protocol) + "??????";
  }
  term += "'";
  return term;
}

// Takes a pattern with or without a closing "$"; an unrecognised kind gives an empty text. Parts
// that a short pattern does not reach come out empty and are treated as open or shown as "?".
std::string testoRiferimentoQuery(std::string_view pattern) {
  if (!pattern.empty() && pattern.back() == '$') pattern.remove_suffix(1);
  if (pattern.empty()) return {};
  const int kind = citation::actType(pattern[0]);
  if (kind == 0) return {};
  const bool longNumber = citation::longNumber(kind);
  const std::string_view code = part(pattern, 1, 2), year = part(pattern, 3, 2), month = part(pattern, 5, 2),
                         day = part(pattern, 7, 2), number = part(pattern, 9, longNumber ? 10 : 4);
  std::string text(citation::actOpening(kind));
  if (kind == 2 && !citation::regionName(code).empty()) text.append(citation::regionName(code)).append(" ");
  if ((kind == 3 || kind == 7) && code != "00" && !citation::ministryName(code).empty())
    text.append(citation::ministryName(code)).append(" ");
  auto open = [](std::string_view s) { return s.empty() || s == "??"; };
  if (open(day) && open(month) && open(year)) {
    if (given(number)) text += "n. " + withoutLeadingZeros(number) + " ";
  } else if (open(day) && open(month)) {
    // With the year alone the number goes before a slash: number "0241" and year "90" give "241/90
    // ".
    text += (given(number) ? withoutLeadingZeros(number) : std::string()) + "/" + std::string(year) + " ";
  } else {
    text += day.empty() ? std::string("?") : withoutLeadingZeros(day);
    text += " ";
    const bool digits = month.size() == 2 && month.find('?') == std::string_view::npos;
    const int m = digits ? (month[0] - '0') * 10 + (month[1] - '0') : 0;
    if (digits && m >= 1 && m <= 12)
      text += citation::monthName(m);
    else
      text += month.empty() ? std::string("?") : withoutLeadingZeros(month);
    text += " 19" + std::string(year) + " ";
    if (given(number)) text += "n. " + withoutLeadingZeros(number) + " ";
  }
  if (!citation::hasArticle(kind)) return text;
  const std::string_view article = part(pattern, 19, 3), paragraph = part(pattern, 22, 3);
  if (given(article)) text += "art. " + withoutLeadingZeros(article) + " ";
  if (given(paragraph)) text += "(" + withoutLeadingZeros(paragraph) + ")";
  return text;
}

// The minus goes right after the first "=", so X='1' becomes X=-'1'. A term without "=" comes back
// unchanged.
std::string negatedTerm(std::string_view term) {
  const size_t equals = term.find('=');
  if (equals == std::string_view::npos) return std::string(term);
  return std::string(term.substr(0, equals + 1)) + "-" + std::string(term.substr(equals + 1));
}

std::string lawReferenceDisplay(std::string_view term) {
  const size_t equals = term.find('=');
  if (equals == std::string_view::npos) return {};
  std::string_view value = term.substr(equals + 1);
  // The quotes must go first, because the kind is read from the first character of the value.
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
  const std::string citation = testoRiferimentoQuery(value);
  if (citation.empty()) return {};
  return std::string(term.substr(0, equals)) + "=" + quoted(citation);
}

}  // namespace tolmeris::ascora
