// A numeric range field (type 18): the two bounds its dialog takes, the
// stored "%010ld|%010ld" and the shown "%ld/%ld" ("%ld/" for an open upper
// bound). The entry form's and the modification form's range dialogs apply
// these same rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tolmeris/form/shown_value.h"

namespace tolmeris::entry {

// The stored upper bound of an open range.
inline constexpr int32_t kOpenUpperBound = form::kOpenRangeMark;

struct RangeOutcome {
  const char* code = nullptr;  // "E055" or "E013"; nullptr accepted
  bool cleared = false;        // both boxes empty: the field becomes empty
  std::string stored;          // "%010ld|%010ld"
  std::string shown;           // "%ld/%ld" or "%ld/"
};

// The OK of the range dialog over the texts of its two boxes: a bound of ten
// digits from 3 on, of more than ten digits, above 2147483646 when typed as
// the upper one, or a lower bound above the upper one is "E055"; anything
// but digits "E013"; both empty clear the field; an empty upper bound is
// open.
RangeOutcome controllaIntervallo(std::string_view lower, std::string_view upper);

// The shown form of a stored range ("%ld/%ld", "%ld/" when open).
std::string intervalloMostrato(std::string_view stored);

// The texts the dialog's two boxes start with for a stored range (the upper
// one empty when open); both empty without a value.
void intervalloNelleCaselle(std::string_view stored, std::string* lower, std::string* upper);

}  // namespace tolmeris::entry
