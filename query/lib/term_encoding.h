// Field terms of the query grammar: code "=" [markers] "'" value "'", terms
// joined by "; ". How a value is written in the query text (what the engine
// looks up) and in the display text (what the user reads), by the field's
// type, and the checks that a term passes before it is added.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query_texts.h"

namespace tolmeris::ascora {

// Field types that the encodings tell apart.
inline constexpr int kTypeYearWithEra = 9;
inline constexpr int kTypeDate = 10;
inline constexpr int kTypeTwoYears = 11;
inline constexpr int kTypeCurrency = 15;
inline constexpr int kTypeRange = 18;
inline constexpr int kTypeStructure = 21;
inline constexpr int kTypeDecimal = 22;
inline constexpr int kTypeTextDate = 30;

// The value between quotes, every quote in it doubled.
std::string quoted(std::string_view value);

// A quoted value cut after its first "$", the quote closed right after it.
std::string cutAfterTruncation(std::string_view quotedValue);

// Trailing "?" places of a composed date written as one "$": 199905?? gives
// 199905$, 1999???? gives 1999$; a value without them stays.
std::string openPlacesAsTruncation(std::string_view value);

// A date typed day/month/year as the engine looks it up: YYYYMMDD with the
// year padded with "0" to 4 places, month and day to 2, trailing open places
// as "$". A value that is not three parts separated by "/" stays as typed.
std::string dateQueryValue(std::string_view typed);

// A composed date YYYYMMDD (or YYYY$, YYYYMM$) as the user reads it:
// day/month/year, "??" for an open day or month.
std::string dateDisplayValue(std::string_view value);

// An integer (currency) value: its digits (display "." groups dropped)
// padded with "0" to `length`; and its display form, grouped by "." in
// threes from the right.
std::string integerQueryValue(std::string_view typed, size_t length);
std::string integerDisplayValue(std::string_view typed);

// A decimal typed with "," as separator: the integer part padded with "0" to
// `length` - 4 places, "|", the decimals padded with "0" to 3 places.
std::string decimalQueryValue(std::string_view typed, size_t length);

// A year with its era: 4 places padded with "0", then "A" (before Christ) or
// "D"; a year holding "$" is not padded.
std::string yearWithEra(std::string_view year, bool beforeChrist);

// A range of two 32-bit bounds: "lo/hi", "lo/ " without an upper bound,
// "0/hi" without a lower one. Display: "lo/hi", or "lo/" when the upper
// bound is 2147483647.
std::string rangeQueryValue(std::optional<int64_t> lower, std::optional<int64_t> upper);
std::string rangeDisplayValue(int64_t lower, int64_t upper);

// What a query dialog knows of a field: its type and length, or nothing
// when the code names no field and no sub-field.
struct FieldInfo {
  int type = 0;
  size_t length = 0;
};
using FieldLookup = std::function<std::optional<FieldInfo>(std::string_view code)>;

// The words of the synonym group of a value (the value among them), empty
// when no group holds it.
using SynonymLookup = std::function<std::vector<std::string>(std::string_view value)>;
// Calls `emit` with every term below the thesaurus term `value` (none when
// the thesaurus has no such term); false when `emit` stopped the walk or the
// tree is damaged.
using NarrowerTerms =
    std::function<bool(std::string_view value, const std::function<bool(std::string_view term)>& emit)>;

// The options under which a field term is added.
struct TermOptions {
  int spanMode = 0;       // 0 none, 1 span ("!"), 2 extended span ("!!")
  bool synonyms = false;  // expand with the synonym dictionary
  bool hierarchy = false; // expand with the thesaurus
  bool negated = false;   // NOT
  // The attached synonym dictionary and thesaurus; an expansion asked for
  // without its dictionary is dropped with a beep.
  SynonymLookup synonymGroup;
  NarrowerTerms narrowerTerms;
};

struct TermAdded {
  bool added = false;
  bool beep = false;        // an expansion was asked for that no dictionary serves
  std::vector<Note> notes;  // messages to show, in order
};

// Checks a field term (code "=" [relation] quoted value) and appends it to
// both texts in their forms, with the span or NOT marker; a refusal leaves
// both texts as they were. With synonyms or hierarchy (values other than
// "$" prefixes, dates, currency and decimals) the display text gets
// [!|!!]SIN(, SIN+( or HIER( around the term and the query text an
// [!|!!]OR( list of the term, the other words of its synonym group and the
// terms below it in the thesaurus; "S003" when that list would pass the
// limit.
TermAdded addFieldTerm(QueryTexts& texts, std::string_view term, const TermOptions& options, const FieldLookup& lookup);

// The term of a thesaurus term picked in the hierarchy dialog: HIER(CODE='t')
// in the display text, [!|!!]OR(CODE='t'; ...) in the query text with every
// term that `descendants` gives; "S003" (both texts unchanged) when the list
// would pass the limit, a beep when the walk failed.
TermAdded addHierarchyTerm(QueryTexts& texts, const std::string& code, int spanMode, std::string_view text,
                           const std::function<bool(const std::function<bool(std::string_view)>&)>& descendants);

}  // namespace tolmeris::ascora
