/*
 * Checks field values as text and, for several kinds, builds the form to store or a key from a
 * value that passes. A check returns kOk or the code of the first rule broken; the character tests
 * come before the length test, so a value that breaks both reports the character. The check
 * functions write their output strings only once the value has passed. Zero padding and year-first
 * order make keys of equal length compare as text in the order of their numbers or dates.
 */
#include "tolmeris/value_rules.h"

#include <cstdio>
#include <iterator>

#include "tolmeris/citation.h"
#include "tolmeris/field_types.h"

namespace tolmeris::indexing {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Empty text passes, so a caller that needs at least one digit must test the size itself.
bool allDigits(std::string_view text) {
  for (char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// Does no checking: both positions must exist and hold digits, which callers establish first.
int twoDigits(std::string_view text, size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool digitsAt(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return false;
  return allDigits(text.substr(at, count));
}

void padLeft(std::string_view value, uint16_t length, std::string* out) {
  // Cleared before value is read, so value must not be a view of *out. A value longer than length
  // is kept whole.
  out->clear();
  if (value.size() < length) out->append(length - value.size(), '0');
  out->append(value);
}

bool isActType(char c) {
  return citation::actType(c) != 0;
}

// Characters 1-9 of a reference inside a normative link: act type, "00",
// year, month 1-12, day 1-31.
bool linkReference(std::string_view v, size_t at) {
  // These three characters are read without a bound test, so the caller must know that v reaches
  // them; digitsAt bounds the rest.
  if (!isActType(v[at]) || v[at + 1] != '0' || v[at + 2] != '0') return false;
  if (!digitsAt(v, at + 3, 6)) return false;
  const int month = twoDigits(v, at + 5);
  const int day = twoDigits(v, at + 7);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace

bool isBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string_view cutTrailingBlanks(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

int reservedCharacters(std::string_view text, bool withBar) {
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '#' || (withBar && c == '|')) return kReservedCharacter;
  }
  return kOk;
}

int checkDate(std::string_view value, uint16_t length, bool checkRange, std::string* key) {
  if (!allDigits(value)) return kNotDigits;
  if (value.size() > length) return kTooLong;
  if (value.size() != 8) return kKeyLength;
  if (checkRange) {
    const int day = twoDigits(value, 0);
    const int month = twoDigits(value, 2);
    // Day 00 is accepted beside a real month: "00052020" passes, and "00002020" passes as a year
    // alone, but "15002020" fails.
    const bool dated = month >= 1 && month <= 12 && day <= 31;
    const bool yearAlone = month == 0 && day == 0;
    if (!dated && !yearAlone) return kDateFormat;
  }
  // The value is day, month, year and the key is year, month, day: "31122020" gives "20201231".
  key->assign(value.substr(4, 4));
  key->append(value.substr(2, 2));
  key->append(value.substr(0, 2));
  return kOk;
}

int checkCurrency(std::string_view value, uint16_t length, std::string* padded) {
  if (!allDigits(value)) return kNotDigits;
  if (value.size() > length) return kTooLong;
  padLeft(value, length, padded);
  return kOk;
}

int checkInteger(std::string_view value, uint16_t length, std::string* stored, std::string* key) {
  if (!allDigits(value)) return kNotDigits;
  if (value.size() > length) return kTooLong;
  // With length 5, "007" is stored as "7" with key "00007"; an empty or all-zero value is stored
  // as "0".
  const size_t first = value.find_first_not_of('0');
  stored->assign(first == std::string_view::npos ? std::string_view("0") : value.substr(first));
  padLeft(value, length, key);
  return kOk;
}

int checkRange(std::string_view value, uint16_t length, std::string* stored) {
  size_t bar = std::string_view::npos;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '|') {
      if (bar != std::string_view::npos) return kReservedCharacter;
      bar = i;
    } else if (!isDigit(value[i])) {
      return kNotDigits;
    }
  }
  if (value.size() > length) return kTooLong;
  // A value that fills the length is stored as it stands, without asking for a bar; only shorter
  // ones are split and formatted, as "5|20" to "0000000005|0000000020".
  if (value.size() == length) {
    stored->assign(value);
    return kOk;
  }
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == value.size()) return kRangeFormat;
  // Each bound is formatted in ten digits; a bound with more significant
  // digits has no such form.
  auto bound = [](std::string_view digits, unsigned long long* out) {
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) {
      *out = 0;
      return true;
    }
    // Leading zeros are not counted. Ten digits at most also keep v far from overflow.
    if (digits.size() - first > 10) return false;
    unsigned long long v = 0;
    for (size_t i = first; i < digits.size(); ++i) v = v * 10 + static_cast<unsigned>(digits[i] - '0');
    *out = v;
    return true;
  };
  unsigned long long low = 0, high = 0;
  if (!bound(value.substr(0, bar), &low) || !bound(value.substr(bar + 1), &high)) return kRangeFormat;
  // The longest result is two bounds of ten digits, the bar and the closing NUL, 22 characters in
  // all.
  char text[32];
  std::snprintf(text, sizeof text, "%010llu|%010llu", low, high);
  stored->assign(text);
  return kOk;
}

int checkDecimal(std::string_view value, uint16_t length, char mark, bool alwaysCheckFormat, std::string* stored,
                 std::string* key) {
  size_t at = std::string_view::npos;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == mark) {
      if (at != std::string_view::npos) return kReservedCharacter;
      at = i;
    } else if (!isDigit(value[i])) {
      return kNotDigits;
    }
  }
  if (value.size() > length) return kTooLong;
  if (value.size() < length || alwaysCheckFormat) {
    // Exactly three digits must follow the mark. With mark ',' and length 8, "5,250" is stored as
    // "0005,250", while "5,25" is refused.
    if (at == std::string_view::npos || value.size() - at - 1 != 3) return kDecimalFormat;
    padLeft(value, length, stored);
  } else {
    stored->assign(value);
  }
  key->assign(*stored);
  // The key holds '|' in place of the mark, so it is the same whichever mark the value was written
  // with.
  for (char& c : *key) {
    if (c == mark) c = '|';
  }
  return kOk;
}

int checkAutonumber(std::string_view value, uint16_t length, std::string_view prefix, int digits) {
  if (int r = reservedCharacters(value, true)) return r;
  if (value.size() > length) return kTooLong;
  // Once the prefix has matched, value is at least as long as it, so the substr below cannot start
  // past the end.
  if (value.size() != length || value.substr(0, prefix.size()) != prefix) return kAutonumberFormat;
  const std::string_view number = value.substr(prefix.size());
  // Prefix, digits and length must agree for a value to pass: prefix "AB" with 4 digits needs
  // length 6.
  if (digits < 0 || number.size() != static_cast<size_t>(digits) || !allDigits(number)) return kAutonumberFormat;
  return kOk;
}

int checkLawReference(std::string_view v) {
  if (v.empty()) return kOk;
  // The 25 characters are the act type, a two-character code, six date digits and sixteen more
  // digits.
  if (v.size() != 25 || !isActType(v[0])) return kLawReferenceFormat;
  const std::string_view code = v.substr(1, 2);
  if (v[0] == '2' && citation::regionName(code).empty()) return kLawReferenceFormat;
  // The code is looked up only for types 2, 3 and 7; for other types its two characters are not
  // examined.
  if ((v[0] == '3' || v[0] == '7') && citation::ministryName(code).empty()) {
    return kLawReferenceFormat;
  }
  if (!digitsAt(v, 3, 6) || !digitsAt(v, 9, 16)) return kLawReferenceFormat;
  const int month = twoDigits(v, 5);
  const int day = twoDigits(v, 7);
  if (month > 12 || day < 1 || day > 31) return kLawReferenceFormat;
  return kOk;
}

int checkNormativeLink(std::string_view v) {
  if (v.empty()) return kOk;
  if (v.size() < 53) return kNormativeLinkFormat;
  // The placeholder item of a field without links: a blank passive part and
  // a blank relation around the active part, which is checked as always.
  const bool placeholder = isNormativeLinkPlaceholder(v);
  // The passive part takes characters 0 to 24 and a blank at 25; the active reference starts at
  // 26, and the relation stands at 52.
  if (!placeholder && (!linkReference(v, 0) || !digitsAt(v, 9, 16) || v[25] != ' ')) return kNormativeLinkFormat;
  if (!linkReference(v, 26)) return kNormativeLinkFormat;
  for (size_t i = 35; i < 52; ++i) {
    if (!isDigit(v[i]) && v[i] != ' ') return kNormativeLinkFormat;
  }
  if (!placeholder && (v[52] < '0' || v[52] > '3')) return kNormativeLinkFormat;
  return kOk;
}

bool isNormativeLinkPlaceholder(std::string_view item) {
  // The size test comes first because it keeps the read of item[52] in range.
  return item.size() >= 53 && isBlank(item.substr(0, 26)) && item[52] == ' ';
}

int specialKey(uint16_t type, std::string_view value, std::string* key) {
  key->clear();
  // The last character of each group of five moves to its front: "12345" gives "51234", and for
  // type 11 "1234567890" gives "5123406789". Characters past the needed count are ignored, and a
  // value that is too short leaves the key empty.
  const size_t need = type == 11 ? 10 : 5;
  if (value.size() < need) return kKeyLength;
  key->push_back(value[4]);
  key->append(value.substr(0, 4));
  if (type == 11) {
    key->push_back(value[9]);
    key->append(value.substr(5, 4));
  }
  return kOk;
}

}  // namespace tolmeris::indexing
