// Query terms of legal acts: the 25-character reference key that the
// law-reference dialog builds from an act's kind, body, date, number and
// article; the key pattern of a bank circular that the normative-link dialog
// builds from a date and a protocol; and the readable citation of a pattern
// whose parts may be left open ("?") or cut short ("$").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::ascora {

inline constexpr int kActKinds = 11;

// The act kinds as the law-reference dialog lists them, kind 1 first.
const std::vector<std::string>& actKindLines();
// The lines of the body box: the regions (kind 2) and the ministries (kinds 3
// and 7); a line's first two characters are its code.
const std::vector<std::string>& regionLines();
const std::vector<std::string>& ministryLines();
// Which body box a kind offers: 1 regions, 2 ministries, 0 none.
int actBodyList(int kind);
// How many characters an act kind's number takes (4, or 10 for 8 and 11).
size_t actNumberLength(int kind);
// Whether a kind takes an article and a sub-article.
bool actHasArticle(int kind);

// What the law-reference dialog's edits hold. The parts are digits; empty
// parts are left open in the key. `body` is the chosen body line (or empty).
struct ActInput {
  int kind = 1;
  std::string body;
  std::string day, month, year;
  std::string number, article, subArticle;
};

struct ActKey {
  std::string key;      // 25 characters, "?" in the open places
  std::string refusal;  // "E040" month, "E011" day, "E042" nothing typed, "Q086" not digits; else empty
};

// The reference key of an act; the checks come in the order month, day,
// nothing typed. A part that the key takes and that holds anything but
// digits (a pasted text) is refused with "Q086": the key goes into the
// query unquoted.
ActKey chiaveRiferimento(const ActInput& in);

// Whether a typed part holds digits only (an empty part does).
bool typedDigits(std::string_view typed);

// The term of a bank circular for a normative-link field: code "='", "800",
// the year's last two digits, month and day (a single digit with "0" before
// it, "??" when empty), the protocol padded with "0" to 10 characters and
// "??????" (sixteen "?" without a protocol), "'". Empty when neither the
// year nor the protocol is given, or when a part holds anything but digits.
std::string linkNormTerm(std::string_view code, std::string_view day, std::string_view month, std::string_view year,
                         std::string_view protocol);

// The readable citation of a key pattern, for the display text: the kind's
// opening, the body's name when the tables know it, the date or "number/year",
// the number and the article as far as the pattern gives them. A kind the
// tables lack gives an empty text.
std::string testoRiferimentoQuery(std::string_view pattern);

// A term with "-" (NOT) put right after its first "=".
std::string negatedTerm(std::string_view term);

// The display form of a law-reference or normative-link term, CODE=key or
// CODE='pattern': code "='" the pattern's citation "'"; empty when the term
// holds no citation.
std::string lawReferenceDisplay(std::string_view term);

}  // namespace tolmeris::ascora
