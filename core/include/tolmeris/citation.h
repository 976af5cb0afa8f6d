// References to legal acts and their citations.
//
// A law reference (field type 13) is a 25-character code:
//   0     act type "1".."9", "A" (10), "B" (11)
//   1-2   region (type 2) or ministry (types 3, 7) code, else "00"
//   3-4   year (two digits), 5-6 month, 7-8 day
//   9-12  number (types 1-7, 9, 10); 9-18 for types 8 and 11
//   19-21 article, 22-24 sub-article ("000": none; types 1, 2, 4, 5, 6, 9, 10)
// A normative link (type 23) is the passive reference, a blank, the active
// reference (the act that the record holds), a blank, the relation digit and
// a blank.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolmeris::citation {

inline constexpr size_t kReferenceBytes = 25;
inline constexpr size_t kLinkActivePart = 26;

// The act type of a type character (1 to 11), 0 for none.
int actType(char c);

// The name of a region or ministry code as the citation shows it; empty for
// a code not in the table.
std::string_view regionName(std::string_view code);
std::string_view ministryName(std::string_view code);

// The citation of a law reference, as the record display, the key lists and
// the query engine show it: "l. 12 marzo 1998 n. 25, art. 3 (2)". False with
// the message code in `error` ("Q087" bad act type, "E045" unknown region,
// "E044" unknown ministry, "Q087" too short for its type).
bool componiCitazione(std::string_view reference, std::string* text, std::string* error);

}  // namespace tolmeris::citation
