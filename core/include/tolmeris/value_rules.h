// The checks and forms of one value by field type: what indexing accepts,
// the form it stores and the key it writes. Pure functions over a value; the
// record analysis applies them in field order and adds the checks that need
// the run (required, unique).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolmeris::indexing {

// Reasons of a rejected value or record, as error.txt numbers them.
enum Reason : int {
  kOk = 0,
  kReservedCharacter = 1,
  kTooLong = 2,
  kRequiredEmpty = 3,
  kDuplicate = 4,
  kNotDigits = 5,
  kNoValidData = 6,
  kDecimalFormat = 7,
  kRangeFormat = 8,
  kKeyLength = 9,
  kAutonumberFormat = 10,
  kConversionFailed = 11,
  kCannotOpen = 12,
  kNotInThesaurus = 13,
  kLawReferenceFormat = 14,
  kNormativeLinkFormat = 15,
  kRequiredInvalid = 16,
  kDateFormat = 17,
};

// True when the text holds nothing but blanks.
bool isBlank(std::string_view text);
std::string_view cutTrailingBlanks(std::string_view text);

// Reason 1 when the text holds CR, LF or "#" (and "|" when `withBar`), else 0.
int reservedCharacters(std::string_view text, bool withBar);

// Date DDMMYYYY (types 10, 30): digits (5), at most `length` bytes (2),
// exactly 8 (9), and when `checkRange` a month 1-12 with a day 1-31, or a day
// 00 (a month and a year) or 0000 (a year alone) as the entry form allows
// (17). The key is YYYYMMDD.
int checkDate(std::string_view value, uint16_t length, bool checkRange, std::string* key);

// Currency (15): digits (5), at most `length` (2); stored and keyed padded
// on the left with "0" to the length.
int checkCurrency(std::string_view value, uint16_t length, std::string* padded);

// Integer (19): digits (5), at most `length` (2); stored without leading
// zeros ("0" when all zeros), keyed padded with "0" to the length.
int checkInteger(std::string_view value, uint16_t length, std::string* stored, std::string* key);

// Numeric range (18): digits and one "|" (a second "|" 1, another byte 5), at
// most `length` (2); a shorter value needs a "|" between two numbers (8) and
// is stored and keyed as "%010d|%010d"; a value of the full length as it is.
int checkRange(std::string_view value, uint16_t length, std::string* stored);

// Decimal (22; sub-fields with `mark` ","): digits and one mark (a second 1,
// another byte 5), at most `length` (2). A field value shorter than the
// length, and every sub-field value, needs exactly three characters after the
// mark (7) and is padded on the left with "0" to the length. The key is the
// stored form with "|" as its mark.
int checkDecimal(std::string_view value, uint16_t length, char mark, bool alwaysCheckFormat, std::string* stored,
                 std::string* key);

// Autonumber (20): no CR, LF, "#", "|" (1), at most `length` (2), then exactly
// `length` bytes made of `prefix` and `digits` digits (10).
int checkAutonumber(std::string_view value, uint16_t length, std::string_view prefix, int digits);

// Law reference (13), 25 characters (14); an empty value passes.
int checkLawReference(std::string_view value);
// Normative link (23), 53 characters checked (15); an empty value passes,
// and so does the placeholder item (blank passive part and relation) whose
// active part is sound.
int checkNormativeLink(std::string_view value);
// Whether a normative-link item is that placeholder: its passive part (with
// the blank after it) and its relation blank. It is stored with the record
// and gives no key.
bool isNormativeLinkPlaceholder(std::string_view item);

// Keys of types 9 and 11: characters 5, 1-4 (type 9) and 5, 1-4, 10, 6-9
// (type 11) of a value of at least 5 or 10 characters (9).
int specialKey(uint16_t type, std::string_view value, std::string* key);

}  // namespace tolmeris::indexing
