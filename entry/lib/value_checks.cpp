/*
 * Checks typed values against the rules for dates, reserved characters and automatic codes, and
 * builds the next code to propose. The functions keep no state and report through their return
 * value.
 */
#include "tolmeris/entry/value_checks.h"

namespace tolmeris::entry {

namespace {

bool digit(char c) {
  return c >= '0' && c <= '9';
}

// Expects digits alone, which controllaData makes sure of first.
int number(std::string_view text) {
  int n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  return n;
}

}  // namespace

bool controllaData(std::string_view date) {
  if (date.size() != 8) return false;
  for (char c : date)
    if (!digit(c)) return false;
  const int day = number(date.substr(0, 2));
  const int month = number(date.substr(2, 2));
  const int year = number(date.substr(4, 4));
  if (year == 0) return false;
  // A year may stand alone, as in "00001998", but a day needs its month.
  if (month == 0) return day == 0;
  if (month > 12) return false;
  int days = 31;
  if (month == 4 || month == 6 || month == 9 || month == 11) days = 30;
  if (month == 2) days = year % 4 == 0 ? 29 : 28;
  // Day 0 passes, so "00041998" is a month and year.
  return day <= days;
}

// '@', '~' and bytes from 0x80 up are not separators.
bool isSeparatoreEntry(unsigned char c) {
  return c == 0x02 || c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x3F) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7D);
}

char firstReservedCharacter(std::string_view text, int type) {
  const bool fullText = type == 1 || type == 3;
  for (char c : text) {
    // "~" ends a field's value in a stored record and 0x02 ends the record.
    if (c == '~' || c == '\x02') return c;
    if (!fullText && (c == '\n' || c == '\r' || c == '#' || c == '|')) return c;
  }
  return 0;
}

const char* controllaCodice(std::string_view value, std::string_view prefix, int digits) {
  if (value.substr(0, prefix.size()) != prefix) return "E025";
  int counted = 0;
  for (size_t i = prefix.size(); i < value.size() && digit(value[i]); ++i) ++counted;
  // Counting stops at the first non-digit, so the total length also has to match: with prefix AB
  // and 4 digits, "AB0012x" is refused.
  if (counted != digits || prefix.size() + counted != value.size()) return "E022";
  return nullptr;
}

std::string proposedAutonumber(std::string_view prefix, int digits, int32_t counter) {
  std::string number = std::to_string(counter);
  std::string out(prefix);
  // Prefix AB, 4 digits and counter 7 give "AB0007"; a longer number is kept whole.
  if (static_cast<int>(number.size()) < digits) out.append(static_cast<size_t>(digits) - number.size(), '0');
  return out + number;
}

}  // namespace tolmeris::entry
