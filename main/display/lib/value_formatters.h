// The display forms of stored field values: dates, numeric ranges, currency,
// decimals and document lists as the record window and printing show them,
// the cell form of the structure window, and the query field list test.
// Values are given without their closing "~".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::display {

// Types 9 (year with era), 10 and 30 (date), 11 (span of years). nullopt for a
// value of blanks only (nothing is shown).
std::optional<std::string> formattaData(std::string_view value, int type);
// Type 18: two 10-digit bounds at characters 1-10 and 12-21; 0 and 2147483647
// are open bounds.
std::string formattaIntervallo(std::string_view value);
// Type 15: leading zeros dropped ("0" when nothing is left), groups of three
// digits separated by ".".
std::string formattaImporto(std::string_view value);
// Type 22: integer part "|" fraction, shown as integer "," fraction.
std::string formattaDecimale(std::string_view value);
// Type 24: the file names separated by "|", each cut to the field's length.
std::vector<std::string> formattaDocumenti(std::string_view value, int fieldLength);
// A cell of the structure window.
std::string formattaCella(std::string_view value, int type, bool grouping);

// Leading zeros dropped, "0" when nothing is left.
std::string withoutLeadingZeros(std::string_view digits);
// Digits grouped in threes from the right with ".".
std::string groupedByThree(std::string_view digits);

// The field list of the current query (cordin's two name arrays). No list:
// every field is shown.
struct ListaCampiQuery {
  std::vector<std::string> first;
  std::vector<std::string> second;
};
bool campoInQuery(const ListaCampiQuery* list, std::string_view fieldName);

}  // namespace tolmeris::display
