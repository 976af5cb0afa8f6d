/*
 * Turns stored field values into the text shown or printed, choosing the form by the numeric field
 * type. The date, range, amount and decimal forms are built from a few shared helpers that cut
 * fixed positions, read numbers, drop leading zeros and group digits. Cells of a structure go
 * through one switch that reuses the same helpers. The functions keep no state between calls.
 */
#include "value_formatters.h"

#include <algorithm>
#include <cstdio>

namespace tolmeris::display {

namespace {

// Characters [from, from + count) of a value, shorter at its end.
std::string_view part(std::string_view value, size_t from, size_t count) {
  // substr throws when the start lies past the end, so a value too short for its layout yields an
  // empty piece instead.
  return from < value.size() ? value.substr(from, count) : std::string_view();
}

long long number(std::string_view digits) {
  long long v = 0;
  size_t i = 0;
  while (i < digits.size() && digits[i] == ' ') ++i;
  // The bound on v stops reading long before a long long could overflow. Text without digits gives
  // 0.
  for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9' && v < 1000000000000LL; ++i) {
    v = v * 10 + (digits[i] - '0');
  }
  return v;
}

std::string yearWithEra(std::string_view year, char era) {
  // Any era other than 'A', a missing one included, reads as d.C.: "0044A" gives "44 a.C.".
  return withoutLeadingZeros(year) + (era == 'A' ? " a.C." : " d.C.");
}

}  // namespace

std::string withoutLeadingZeros(std::string_view digits) {
  const size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

std::string groupedByThree(std::string_view digits) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A dot goes in where the digits left are a multiple of three: in "1500000" that is before the
    // second and the fifth digit, giving "1.500.000".
    if (i > 0 && (n - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

std::optional<std::string> formattaData(std::string_view value, int type) {
  if (value.find_first_not_of(' ') == std::string_view::npos) return std::nullopt;
  switch (type) {
    case 9:
      return yearWithEra(part(value, 0, 4), value.size() > 4 ? value[4] : ' ');
    case 11:
      // Each year takes four characters and its era one, so the second year starts at offset 5.
      return yearWithEra(part(value, 0, 4), value.size() > 4 ? value[4] : ' ') + " / " +
             yearWithEra(part(value, 5, 4), value.size() > 9 ? value[9] : ' ');
    default:
      return std::string(part(value, 0, 2)) + "/" + std::string(part(value, 2, 2)) + "/" +
             std::string(part(value, 4, 4));
  }
}

std::string formattaIntervallo(std::string_view value) {
  const long long low = number(part(value, 0, 10));
  // Offset 10, between the two bounds, is skipped unread.
  const long long high = number(part(value, 11, 10));
  const bool noLow = low == 0, noHigh = high == 2147483647;
  char text[64];
  if (noLow && noHigh) return " / ";
  if (noLow)
    std::snprintf(text, sizeof text, " /%lld", high);
  else if (noHigh)
    std::snprintf(text, sizeof text, "%lld/ ", low);
  else
    std::snprintf(text, sizeof text, "%lld/%lld", low, high);
  return text;
}

std::string formattaImporto(std::string_view value) {
  return groupedByThree(withoutLeadingZeros(value));
}

std::string formattaDecimale(std::string_view value) {
  const size_t bar = value.find('|');
  if (bar == std::string_view::npos) return withoutLeadingZeros(value);
  // Only the integer part loses its zeros; those of the fraction count: "0012|05" gives "12,05".
  return withoutLeadingZeros(value.substr(0, bar)) + "," + std::string(value.substr(bar + 1));
}

std::vector<std::string> formattaDocumenti(std::string_view value, int fieldLength) {
  std::vector<std::string> names;
  size_t from = 0;
  while (true) {
    const size_t bar = value.find('|', from);
    std::string_view name = value.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from);
    if (fieldLength > 0 && name.size() > static_cast<size_t>(fieldLength)) name = name.substr(0, fieldLength);
    // Empty names are kept, so positions match the stored list; an empty value gives one empty
    // name.
    names.emplace_back(name);
    if (bar == std::string_view::npos) break;
    from = bar + 1;
  }
  return names;
}

std::string formattaCella(std::string_view value, int type, bool grouping) {
  if (value.empty()) return "";
  switch (type) {
    case 15:
      return grouping ? formattaImporto(value) : withoutLeadingZeros(value);
    case 19:
      return withoutLeadingZeros(value);
    case 22: {
      std::string text = withoutLeadingZeros(value);
      const size_t bar = text.find('|');
      if (bar != std::string::npos) text[bar] = ',';
      return text;
    }
    // Dates come back as stored here, which is why formattaCellaStampa handles type 10 before
    // calling.
    default:
      return std::string(value);
  }
}

bool campoInQuery(const ListaCampiQuery* list, std::string_view fieldName) {
  if (!list) return true;
  auto named = [&](const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), fieldName) != names.end();
  };
  // The match is exact, and a list that is present but empty hides every field.
  return named(list->first) || named(list->second);
}

}  // namespace tolmeris::display
