// The 256-byte header that lexara writes at the head of a thesaurus file:
// "Tolmeris" (its first letter the consistency mark), the layout mark "N",
// the name at 9-38, two equal dates "%-2d/%-2d/%-2d" (day, month, year - 1900)
// at 40 and 49, blanks elsewhere. The offset of the node array at 57 is
// written by the writer after the texts, over whatever a date of a year from
// 2000 on left there.
#pragma once

#include <string>
#include <string_view>

namespace tolmeris::thesauri {

struct Date {
  int day = 1;
  int month = 1;
  int year = 1900;  // in full
};

std::string thesaurusHeader(std::string_view name, const Date& date);

// The name of a thesaurus file's header (bytes 9-38, trailing blanks cut).
std::string headerName(std::string_view file);

}  // namespace tolmeris::thesauri
