// Typed values as the keys they are looked up as.
#include "value_encoding.h"

#include <algorithm>
#include <vector>

#include "query_engine.h"
#include "tolmeris/field_types.h"

namespace tolmeris::query {

using engine::kTwoYearsWithEra;
using engine::kYearWithEra;
using engine::padLeft;
using engine::trimBlanks;

namespace {

bool allDigits(std::string_view s) {
  // Empty text is refused, so callers that accept an empty part, such as the decimals or an open
  // upper limit, test for that themselves.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Drops dots wherever they stand: "1.234" gives "1234".
std::string withoutDots(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '.') out.push_back(c);
  return out;
}

// A "?" stands for a digit left open, so "1?" passes as well as "12".
bool openOrDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '?'; });
}

bool allOpen(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c == '?'; });
}

// "1998 a.C.", "1998 d.C.", "1998A", "1998D" -> "A1998" / "D1998"; empty when
// the text is none of these.
std::string yearWithEra(std::string_view s) {
  s = trimBlanks(s);
  size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  // The year has one to four digits; an empty result tells the caller to keep the text as typed.
  if (digits == 0 || digits > 4) return {};
  std::string_view rest = trimBlanks(s.substr(digits));
  char era;
  if (rest == "A" || rest == "a.C." || rest == "a.C" || rest == "aC") {
    era = 'A';
  } else if (rest == "D" || rest == "d.C." || rest == "d.C" || rest == "dC") {
    era = 'D';
  } else {
    return {};
  }
  // The era leads and the year is filled to four digits: "98 a.C." gives "A0098".
  return std::string(1, era) + padLeft(s.substr(0, digits), 4);
}

}  // namespace

bool valueIndexHoldsWords(uint16_t type) {
  return type == kFullText || type == kTextFile;
}

// A text that does not fit the form of its type comes back unchanged, with no error, so the caller
// cannot tell from the result that the form was missed.
std::string encodeValue(uint16_t type, size_t keyLength, std::string_view value) {
  switch (type) {
    case kDate:
    case kDateSecondForm: {
      // Without a slash the text is taken to be in key form already.
      if (value.find('/') == std::string_view::npos) return std::string(value);
      std::vector<std::string_view> parts;
      size_t from = 0;
      for (;;) {
        const size_t slash = value.find('/', from);
        parts.push_back(trimBlanks(value.substr(from, slash == std::string_view::npos ? slash : slash - from)));
        if (slash == std::string_view::npos) break;
        from = slash + 1;
      }
      if (parts.size() < 2 || parts.size() > 3) return std::string(value);
      for (auto p : parts)
        if (!openOrDigits(p)) return std::string(value);
      // The parts are read from the back, so "03/1998" is a month and a year with the day open.
      const std::string_view year = parts.back();
      const std::string_view month = parts[parts.size() - 2];
      const std::string_view day = parts.size() == 3 ? parts[0] : std::string_view("??");
      if (allOpen(year)) return "$";
      std::string key = padLeft(year, 4);
      if (allOpen(month)) return key + "$";
      key += padLeft(month, 2);
      if (allOpen(day)) return key + "$";
      return key + padLeft(day, 2);
    }
    case kCurrency:
    case kInteger: {
      const std::string plain = withoutDots(value);
      // Filled with zeros on the left, so that "1.234" at key length 6 is "001234". A longer
      // number is not cut.
      return allDigits(plain) ? padLeft(plain, keyLength) : std::string(value);
    }
    case kDecimal: {
      const size_t mark = value.find_first_of(",|");
      if (mark == std::string_view::npos) {
        const std::string plain = withoutDots(value);
        // The last four places belong to the mark and three decimals. The length test must come
        // before the subtraction, which would wrap around below 4. At key length 12, "1.234" gives
        // "00001234|000".
        if (!allDigits(plain) || keyLength < 4) return std::string(value);
        return padLeft(plain, keyLength - 4) + "|000";
      }
      const std::string whole = withoutDots(value.substr(0, mark));
      std::string decimals(value.substr(mark + 1));
      if ((!whole.empty() && !allDigits(whole)) || (!decimals.empty() && !allDigits(decimals)) || decimals.size() > 3 ||
          keyLength < 4)
        return std::string(value);
      // Decimals are filled on the right, the whole part on the left. At key length 8, ",5" gives
      // "0000|500" and "5," gives "0005|000". More than three decimals were turned away above, so
      // nothing is cut here.
      decimals.resize(3, '0');
      return padLeft(whole.empty() ? "0" : whole, keyLength - 4) + "|" + decimals;
    }
    case kNumericRange: {
      const size_t slash = value.find('/');
      if (slash == std::string_view::npos) return std::string(value);
      std::string_view low = trimBlanks(value.substr(0, slash));
      std::string_view high = trimBlanks(value.substr(slash + 1));
      if (!allDigits(low) || (!high.empty() && !allDigits(high)) || low.size() > 10 || high.size() > 10)
        return std::string(value);
      // A range without an upper limit gets the largest signed 32-bit number: "5/" gives
      // "0000000005|2147483647".
      const std::string highText = high.empty() ? std::string("2147483647") : std::string(high);
      return padLeft(low, 10) + "|" + padLeft(highText, 10);
    }
    case kYearWithEra: {
      const std::string key = yearWithEra(value);
      return key.empty() ? std::string(value) : key;
    }
    case kTwoYearsWithEra: {
      // Two year-and-era groups, written "1998A2000D", "1998A 2000D" or
      // "1998 a.C. 2000 d.C.".
      std::string_view s = trimBlanks(value);
      size_t cut = std::string_view::npos;
      // Looks for the first era mark that is followed by a digit, blanks aside. In "1998 a.C. 2000
      // d.C." the dot after "a" does not count, as no "C" precedes it; the cut falls after "a.C."
      // and the key is "A1998D2000".
      for (size_t i = 0; i + 1 < s.size(); ++i) {
        const bool eraEnd = s[i] == 'A' || s[i] == 'D' || (s[i] == '.' && i >= 1 && s[i - 1] == 'C');
        if (eraEnd && i + 1 < s.size()) {
          size_t j = i + 1;
          while (j < s.size() && s[j] == ' ') ++j;
          if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            cut = i + 1;
            break;
          }
        }
      }
      if (cut == std::string_view::npos) return std::string(value);
      const std::string first = yearWithEra(s.substr(0, cut));
      const std::string second = yearWithEra(s.substr(cut));
      // Both halves must be years with an era; one bad half returns the whole text as typed.
      if (first.empty() || second.empty()) return std::string(value);
      return first + second;
    }
    default:
      return std::string(value);
  }
}

}  // namespace tolmeris::query
