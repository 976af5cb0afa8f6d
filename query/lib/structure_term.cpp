/*
 * Builds and shows query terms for structure fields and converts their values between what the
 * user types and the key form. valoreInChiave and chiaveInValore run in opposite directions, both
 * treating a leading mark apart from the value; the padding and date rules come largely from
 * term_encoding.h. componiQueryStruttura expects values already in key form and joins them into
 * one term, which structureDisplay can shorten for reading. No state is kept between calls.
 */
#include "structure_term.h"

#include <algorithm>

#include "term_encoding.h"

namespace tolmeris::ascora {

namespace {

// An empty text passes, which dataDaParti relies on for parts left open.
bool digitsOnly(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// All zeros give an empty text, so the callers put a "0" back.
std::string withoutLeadingZeros(std::string_view s) {
  const size_t at = s.find_first_not_of('0');
  return at == std::string_view::npos ? std::string() : std::string(s.substr(at));
}

std::string paddedLeft(std::string_view s, size_t width) {
  return s.size() >= width ? std::string(s) : std::string(width - s.size(), '0') + std::string(s);
}

bool dateType(int type) {
  return type == kTypeDate || type == kTypeTextDate;
}

}  // namespace

size_t lastFirstRow(size_t subFieldCount) {
  // With 10 sub-fields the result is 4, which shows rows 4 to 9. The test keeps the unsigned
  // subtraction from wrapping when the table is short.
  return subFieldCount > kStructureRows ? subFieldCount - kStructureRows : 0;
}

bool readOnlySubField(int type) {
  return type == 5 || type == 24;
}

bool comparisonValue(std::string_view value) {
  return !value.empty() && (value.front() == '<' || value.front() == '>');
}

std::optional<std::string> valoreInChiave(std::string_view typed, int type, size_t length, bool span) {
  std::string lead;
  if (!typed.empty() && (typed.front() == '<' || typed.front() == '>' || typed.front() == '$' ||
                         typed.front() == '%')) {
    // The mark is taken off before padding and put back afterwards: "<12" for type 19 and length 5
    // becomes "<00012", not "00<12".
    lead = std::string(1, typed.front());
    typed.remove_prefix(1);
  }
  std::string key;
  if (lead == "$") {
    key.clear();
  } else if (dateType(type) && !span) {
    key = dateQueryValue(typed);
  } else if (type == kTypeCurrency) {
    key = integerQueryValue(typed, length);
  } else if (type == 19) {
    key = paddedLeft(typed, length);
  } else if (type == kTypeDecimal) {
    key = decimalQueryValue(typed, length);
  } else {
    key = std::string(typed);
  }
  // The marker stands before the key; the key itself must fit.
  if (key.size() > length) return std::nullopt;
  return lead + key;
}

std::string chiaveInValore(std::string_view key, int type, bool span) {
  if (!key.empty() && key.front() == '$') return "$";
  std::string lead;
  if (!key.empty() && (key.front() == '<' || key.front() == '>' || key.front() == '%')) {
    lead = std::string(1, key.front());
    key.remove_prefix(1);
  }
  switch (type) {
    case 4:
    case 8:
    case 24:
    case 26:
    case 29:
      return lead + std::string(key);
    case kTypeDate:
    case kTypeTextDate:
      return lead + (span ? std::string(key) : dateDisplayValue(key));
    case kTypeCurrency:
      return lead + formattaMigliaia(key);
    case 19: {
      const std::string v = withoutLeadingZeros(key);
      // A key of 00000 is shown as "0", while an empty key stays empty.
      return lead + (v.empty() && !key.empty() ? std::string("0") : v);
    }
    case kTypeDecimal:
      return lead + formattaDecimali(key);
    default:
      return {};
  }
}

std::string formattaMigliaia(std::string_view key) {
  if (!digitsOnly(key)) return std::string(key);
  std::string digits = withoutLeadingZeros(key);
  if (digits.empty()) return key.empty() ? std::string() : std::string("0");
  std::string out;
  for (size_t k = 0; k < digits.size(); ++k) {
    // A dot goes in where the count of digits left is a multiple of three: for 1234567 before k =
    // 1 and k = 4.
    if (k > 0 && (digits.size() - k) % 3 == 0) out += '.';
    out += digits[k];
  }
  return out;
}

std::string formattaDecimali(std::string_view key) {
  const size_t bar = key.find('|');
  if (bar == std::string_view::npos) return std::string(key);
  std::string whole = withoutLeadingZeros(key.substr(0, bar));
  if (whole.empty()) whole = "0";
  std::string decimals(key.substr(bar + 1));
  if (decimals.size() < 3) decimals.append(3 - decimals.size(), '0');
  return whole + "," + decimals;
}

StructureTerm componiQueryStruttura(const std::vector<SubFieldCondition>& subFields) {
  StructureTerm out;
  std::string term;
  size_t valued = 0;
  for (const SubFieldCondition& s : subFields) {
    // The separator is written only when this sub-field will also write a condition, so a skipped
    // read-only one leaves no stray "; ".
    if (!term.empty() && (s.value || !readOnlySubField(s.type))) term += "; ";
    if (s.value) {
      if (comparisonValue(*s.value)) {
        out.refusal = "S006";
        return out;
      }
      term += s.code + "=" + (s.span ? "!" : "") + quoted(*s.value);
      ++valued;
    } else if (!readOnlySubField(s.type)) {
      term += s.code + "='~'";
    }
  }
  // Free conditions alone restrict nothing, so the text built so far is dropped.
  if (valued == 0) return out;
  out.term = std::move(term);
  out.multiValue = valued > 1;
  return out;
}

std::string structureDisplay(std::string_view term) {
  std::string out;
  size_t at = 0;
  while (at < term.size()) {
    // Conditions end at "; " outside quotes.
    size_t end = at;
    bool inQuotes = false;
    for (; end < term.size(); ++end) {
      // A doubled quote flips the flag twice, so a "; " later in the same value still counts as
      // quoted.
      if (term[end] == '\'') inQuotes = !inQuotes;
      if (!inQuotes && term.compare(end, 2, "; ") == 0) break;
    }
    const std::string_view condition = term.substr(at, end - at);
    const bool free = condition.size() >= 4 && condition.substr(condition.size() - 4) == "='~'";
    if (!free) {
      if (!out.empty()) out += "; ";
      out += condition;
    }
    // Steps over the "; "; after the last condition it lands past the end and stops the loop.
    // AUT='rosa'; ANN='~'; TIT='x' comes out as AUT='rosa'; TIT='x'.
    at = end + 2;
  }
  return out;
}

DateKey dataDaParti(std::string_view year, std::string_view month, std::string_view day) {
  DateKey out;
  year = year.substr(0, 4);
  month = month.substr(0, 2);
  day = day.substr(0, 2);
  if (!digitsOnly(year) || !digitsOnly(month) || !digitsOnly(day)) {
    out.refusal = "Q086";
    return out;
  }
  if (year.empty() && month.empty() && day.empty()) {
    out.refusal = "S007";
    return out;
  }
  const std::string key = (year.empty() ? std::string("????") : paddedLeft(year, 4)) +
                          (month.empty() ? std::string("??") : paddedLeft(month, 2)) +
                          (day.empty() ? std::string("??") : paddedLeft(day, 2));
  out.key = openPlacesAsTruncation(key);
  return out;
}

}  // namespace tolmeris::ascora
