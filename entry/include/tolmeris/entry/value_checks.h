// The checks of one typed value that the entry form and the modification of
// a record share: dates, automatic numbers, the separators of the entry
// form's word moves and the characters that the data files reserve.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolmeris::entry {

// A date DDMMYYYY of 8 digits: year not 0; month 1-12, or 00 together with
// day 00 (a year alone); day 00 (a month and a year) or up to the month's
// length, February 29 in a year divisible by 4.
bool controllaData(std::string_view date);

// The separators of the entry form (35 byte values; "@" and "~" are not).
bool isSeparatoreEntry(unsigned char c);

// The first character of `text` that the data files reserve: LF, CR, "#",
// "|", "~" and 0x02; only "~" and 0x02 for the full-text types 1 and 3. 0
// when there is none.
char firstReservedCharacter(std::string_view text, int type);
// The same with every reserved character (no field type).
inline char firstReservedCharacter(std::string_view text) {
  return firstReservedCharacter(text, 0);
}

// The check of a typed automatic number against its field's prefix and digit
// count: nullptr when it holds, "E025" when it does not begin with the
// prefix, "E022" when the prefix is not followed by exactly `digits` digits.
const char* controllaCodice(std::string_view value, std::string_view prefix, int digits);

// The value that an automatic number's field proposes: the prefix, the
// counter written in decimal and padded on the left with "0" to `digits`.
std::string proposedAutonumber(std::string_view prefix, int digits, int32_t counter);

}  // namespace tolmeris::entry
