/*
 * Checks a typed pair of numeric bounds and turns it into one stored text, and turns that text
 * back into what is shown or edited. Each bound is checked by itself before the two are compared,
 * and the first failure sets the outcome's code and ends the check. A missing upper bound is
 * stored as kOpenUpperBound and comes back as an empty box.
 */
#include "tolmeris/entry/range_value.h"

#include <algorithm>
#include <cstdlib>

namespace tolmeris::entry {

namespace {

// True for empty text as well, which is how a blank lower bound passes and counts as 0.
bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of a bound: its number, or the message that refuses its text.
const char* boundValue(std::string_view text, int64_t* value) {
  // This test comes before the digit test, so ten characters such as "3abcdefghi" give E055 and
  // not E013.
  if (text.size() == 10 && text[0] >= '3' && text[0] <= '9') return "E055";
  if (!allDigits(text)) return "E013";
  if (text.size() > 10) return "E055";
  int64_t n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  if (n > kOpenUpperBound) return "E055";
  *value = n;
  return nullptr;
}

std::string padded10(int64_t n) {
  std::string s = std::to_string(n);
  return std::string(s.size() < 10 ? 10 - s.size() : 0, '0') + s;
}

}  // namespace

RangeOutcome controllaIntervallo(std::string_view lower, std::string_view upper) {
  RangeOutcome r;
  int64_t low = 0, high = kOpenUpperBound;
  if ((r.code = boundValue(lower, &low))) return r;
  if (!upper.empty()) {
    if ((r.code = boundValue(upper, &high))) return r;
    // The open value may not be typed, since intervalloNelleCaselle would show it as a blank box.
    if (high == kOpenUpperBound) {
      r.code = "E055";
      return r;
    }
  }
  if (low > high) {
    r.code = "E055";
    return r;
  }
  if (lower.empty() && upper.empty()) {
    r.cleared = true;
    return r;
  }
  // Fixed widths let the bounds be read back by position: 5 and 120 become
  // "0000000005|0000000120", with the upper one starting at offset 11.
  r.stored = padded10(low) + "|" + padded10(high);
  r.shown = intervalloMostrato(r.stored);
  return r;
}

std::string intervalloMostrato(std::string_view stored) {
  if (stored.empty()) return {};
  return form::displayRange(stored);
}

void intervalloNelleCaselle(std::string_view stored, std::string* lower, std::string* upper) {
  lower->clear();
  upper->clear();
  if (stored.empty()) return;
  const std::string low(stored.substr(0, 10));
  *lower = std::to_string(std::strtol(low.c_str(), nullptr, 10));
  if (stored.size() > 11) {
    const std::string highText(stored.substr(11));
    const long high = std::strtol(highText.c_str(), nullptr, 10);
    if (high != kOpenUpperBound) *upper = std::to_string(high);
  }
}

}  // namespace tolmeris::entry
