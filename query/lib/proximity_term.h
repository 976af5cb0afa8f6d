// The proximity term of the query grammar: words of one field that stand at
// most n words apart, in order (ADJ) or in either order (NEAR), with the span
// markers of the query dialog: [!|!!]ADJn(CODE='w1'; CODE='w2'; ...).
#pragma once

#include <string>
#include <string_view>

#include "query_texts.h"

namespace tolmeris::ascora {

enum class Proximity { adjacent = 1, anyOrder = 2 };  // ADJ, NEAR

// The characters that a proximity word may not hold: 0x02, TAB, LF, CR,
// blank, "#", "$", "?".
bool testCarattereRiservato(char c);

struct ProximityTerm {
  std::string term;  // empty when refused
  Note refusal;      // "Q086" reserved character, "S009" fewer than two
                     // words, "S010" no distance of 1-2 digits, "S003" too long
};

// The term of the words typed (blanks apart), the field's code, the
// proximity, the span mode (0 none, 1 span, 2 extended span) and the distance
// as typed.
ProximityTerm componiProssimita(std::string_view words, std::string_view code, Proximity mode, int spanMode,
                                std::string_view distance);

// The distance the dialogs offer first: the database's setting, or 1 when it
// is not set.
std::string defaultDistance(long setting);

}  // namespace tolmeris::ascora
