/*
 * Turns a stored field value into the text a form shows. shownText picks the converter by Display;
 * text and lines give the value as stored, and nothing gives an empty string. The converters keep
 * no state and return new strings, so the viewed value may go away afterwards.
 */
#include "tolmeris/form/shown_value.h"

#include <cstdlib>

namespace tolmeris::form {

namespace {

// A number read as the C library reads it: leading blanks, a sign, digits
// up to the first other character; 0 when none.
long readNumber(std::string_view text) {
  const std::string copy(text);
  return std::strtol(copy.c_str(), nullptr, 10);
}

}  // namespace

std::string displayDate(std::string_view value) {
  if (value.size() != 8) return std::string(value);
  std::string out(value.substr(0, 2));
  out += '/';
  out += value.substr(2, 2);
  out += '/';
  out += value.substr(4, 4);
  return out;
}

std::string displayRange(std::string_view value) {
  // Ten digits, a separator at index 10, the upper bound from index 11: "0000000012|0000000340"
  // gives "12/340". Without an upper part high is 0.
  const long low = readNumber(value.substr(0, 10));
  const long high = value.size() > 11 ? readNumber(value.substr(11)) : 0;
  std::string out = std::to_string(low) + "/";
  if (high != kOpenRangeMark) out += std::to_string(high);
  return out;
}

std::string displayDecimal(std::string_view value) {
  // Stops at the last character or the first non-zero one: "0000|500" becomes ",500" and "000"
  // stays "0".
  size_t first = 0;
  while (first + 1 < value.size() && value[first] == '0') ++first;
  std::string out(value.substr(first));
  for (char& c : out)
    if (c == '|') c = ',';
  return out;
}

std::string displayNumber(std::string_view value) {
  const size_t first = value.find_first_not_of('0');
  // All zeros show nothing here, where displayInteger gives "0".
  if (first == std::string_view::npos) return {};
  const std::string_view digits = value.substr(first);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A dot goes in where a multiple of three digits remains: in 1234567 at i = 1 and 4, giving
    // 1.234.567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

std::string displayInteger(std::string_view value) {
  const size_t first = value.find_first_not_of('0');
  if (first == std::string_view::npos) return value.empty() ? std::string() : std::string("0");
  return std::string(value.substr(first));
}

std::string shownText(Display display, std::string_view value) {
  switch (display) {
    case Display::date:
      return displayDate(value);
    case Display::range:
      return displayRange(value);
    case Display::decimal:
      return displayDecimal(value);
    case Display::number:
      return displayNumber(value);
    case Display::integer:
      return displayInteger(value);
    case Display::star:
      return value.empty() ? std::string() : std::string("*");
    case Display::nothing:
      return {};
    case Display::text:
    case Display::lines:
      break;
  }
  return std::string(value);
}

}  // namespace tolmeris::form
