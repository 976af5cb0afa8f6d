// The three parts of a date editor (day, month, year), free of the window
// system: the part ids that data entry and the modification form share, the
// stored date split into the parts, and where Tab moves between them.
#pragma once

#include <string>
#include <string_view>

namespace tolmeris::entry {

inline constexpr int kDayPart = 301, kMonthPart = 302, kYearPart = 303;

// The three parts of a stored date DDMMYYYY as the date editor shows them:
// characters 1-2, 3-4 and 5-8 (a shorter value gives what it holds).
struct DateParts {
  std::string day, month, year;
};
DateParts dateParts(std::string_view value);

// The part of a date editor that Tab moves to from part `from` (the day,
// month and year parts), backward with Shift: 0 when Tab leaves the date
// editor.
int datePartAfterTab(int from, bool shift);

}  // namespace tolmeris::entry
