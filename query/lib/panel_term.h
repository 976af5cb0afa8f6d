// The field term that the value panel of the query dialog composes from what
// the user typed in it: a value, a date in three parts, a range of two
// bounds, or one or two years with their era.
#pragma once

#include <string>
#include <vector>

#include "query_texts.h"

namespace tolmeris::ascora {

struct PanelInput {
  enum class Kind { none, value, date, range, years };
  Kind kind = Kind::none;
  std::string code;   // the field's code
  int type = 0;       // the field's type (9 one year, 11 two years)
  char relation = 0;  // 0 for "=", or '<' or '>'
  std::string value;  // value edit
  std::string day, month, year;
  std::string lower, upper;
  std::string firstYear, secondYear;
  bool firstBeforeChrist = false, secondBeforeChrist = false;
};

struct PanelTerm {
  enum class Status { nothing, term, refused };
  Status status = Status::nothing;
  std::string term;         // code "=" [relation] quoted value
  std::vector<Note> notes;  // why it was refused
};

// The term of the panel's inputs: nothing when they are empty, refused with
// "Q086" (a character not allowed, an incomplete year), "E055" (a bound
// above 2,147,483,647, or the lower above the upper) or "S008" (a second
// year without the first).
PanelTerm composePanelTerm(const PanelInput& in);

}  // namespace tolmeris::ascora
