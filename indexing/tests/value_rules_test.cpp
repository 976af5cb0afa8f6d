#include "tolmeris/indexing/value_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace tolmeris::indexing {
namespace {

TEST(ValueRules, LawReferences) {
  struct Case {
    const char* value;
    int reason;
  } cases[] = {
      {"", kOk},
      {"1009805120123000000012000", kOk},  // a state law: characters 2-3 as they are
      {"2LA9805120123000000012000", kOk},
      {"2XX9805120123000000012000", kLawReferenceFormat},  // "XX" is not a region
      {"3TE9805120123000000012000", kOk},
      {"7ZZ9805120123000000012000", kLawReferenceFormat},  // "ZZ" is not a ministry
      {"B009800120123000000012000", kOk},                  // month 0 passes
      {"1009813120123000000012000", kLawReferenceFormat},  // month 13
      {"1009805000123000000012000", kLawReferenceFormat},  // day 0
      {"1009805320123000000012000", kLawReferenceFormat},  // day 32
      {"C009805120123000000012000", kLawReferenceFormat},  // act type
      {"100980512012300000001200", kLawReferenceFormat},   // 24 characters
      {"10098051201230000000120x0", kLawReferenceFormat},
      {"100x805120123000000012000", kLawReferenceFormat},
  };
  for (const Case& c : cases) EXPECT_EQ(checkLawReference(c.value), c.reason) << c.value;
}

TEST(ValueRules, NormativeLinks) {
  // Passive part, blank, active part, blank, relation, blank.
  const std::string good =
      std::string("800980512") + "0123456789000000" + " " + "800990101" + "9876543210000000" + " " + "2" + " ";
  ASSERT_EQ(good.size(), 54u);
  EXPECT_EQ(checkNormativeLink(good), kOk);
  EXPECT_EQ(checkNormativeLink(""), kOk);
  EXPECT_EQ(checkNormativeLink(good.substr(0, 53)), kOk);
  auto with = [&](size_t at, char c) {
    std::string v = good;
    v[at] = c;
    return checkNormativeLink(v);
  };
  EXPECT_EQ(with(0, 'C'), kNormativeLinkFormat);   // act type
  EXPECT_EQ(with(1, '1'), kNormativeLinkFormat);   // "00" after the type
  EXPECT_EQ(with(5, '1'), kNormativeLinkFormat);   // month 15
  EXPECT_EQ(with(7, '4'), kNormativeLinkFormat);   // day 42
  EXPECT_EQ(with(10, 'a'), kNormativeLinkFormat);  // protocol digits
  EXPECT_EQ(with(25, '0'), kNormativeLinkFormat);  // the blank between the parts
  EXPECT_EQ(with(31, '9'), kNormativeLinkFormat);  // second part, month 91
  EXPECT_EQ(with(40, ' '), kOk);                   // digits or blanks after the second reference
  EXPECT_EQ(with(40, 'x'), kNormativeLinkFormat);
  EXPECT_EQ(with(52, '4'), kNormativeLinkFormat);  // relation 0-3
  EXPECT_EQ(with(53, 'x'), kOk);                   // the last character is not read
  EXPECT_EQ(checkNormativeLink(good.substr(0, 52)), kNormativeLinkFormat);
}

// The placeholder item of a field without links holds only the active part:
// its blank passive part and blank relation pass, the active part is checked
// as in every link, and a passive part or relation half there is refused.
TEST(ValueRules, NormativeLinkPlaceholder) {
  const std::string active = std::string("800990101") + "9876543210000000";
  const std::string placeholder = std::string(26, ' ') + active + "  " + " ";
  ASSERT_EQ(placeholder.size(), 54u);
  struct Case {
    std::string value;
    int reason;
    const char* what;
  };
  auto with = [&](size_t at, const std::string& bytes) {
    std::string v = placeholder;
    v.replace(at, bytes.size(), bytes);
    return v;
  };
  const Case cases[] = {
      {placeholder, kOk, "the placeholder"},
      {placeholder.substr(0, 53), kOk, "without its last blank"},
      {with(35, "             "), kOk, "blanks after the active reference"},
      {with(26, "C"), kNormativeLinkFormat, "active act type"},
      {with(31, "99"), kNormativeLinkFormat, "active month 99"},
      {with(40, "x"), kNormativeLinkFormat, "a letter in the active part"},
      {with(0, "8"), kNormativeLinkFormat, "a passive part begun"},
      {with(25, "0"), kNormativeLinkFormat, "no blank between the parts"},
      {with(52, "2"), kNormativeLinkFormat, "a relation without a passive part"},
      {with(52, "x"), kNormativeLinkFormat, "a relation of a letter"},
      {std::string(54, ' '), kNormativeLinkFormat, "all blanks: no active part"},
      {placeholder.substr(0, 52), kNormativeLinkFormat, "52 characters"},
  };
  for (const Case& c : cases) EXPECT_EQ(checkNormativeLink(c.value), c.reason) << c.what;
  // The shape that indexing stores without a key.
  EXPECT_TRUE(isNormativeLinkPlaceholder(placeholder));
  EXPECT_TRUE(isNormativeLinkPlaceholder(placeholder.substr(0, 53)));
  EXPECT_FALSE(isNormativeLinkPlaceholder(with(0, "8")));
  EXPECT_FALSE(isNormativeLinkPlaceholder(with(52, "2")));
  EXPECT_FALSE(isNormativeLinkPlaceholder(placeholder.substr(0, 52)));
}

TEST(ValueRules, AutonumbersAndSpecialKeys) {
  EXPECT_EQ(checkAutonumber("AB00042", 7, "AB", 5), kOk);
  EXPECT_EQ(checkAutonumber("AB0042", 7, "AB", 5), kAutonumberFormat);   // length
  EXPECT_EQ(checkAutonumber("AC00042", 7, "AB", 5), kAutonumberFormat);  // prefix
  EXPECT_EQ(checkAutonumber("AB0004X", 7, "AB", 5), kAutonumberFormat);  // digits
  EXPECT_EQ(checkAutonumber("AB000042", 7, "AB", 5), kTooLong);
  EXPECT_EQ(checkAutonumber("AB|0042", 7, "AB", 5), kReservedCharacter);
  EXPECT_EQ(checkAutonumber("AB00042", 7, "AB", 4), kAutonumberFormat);

  std::string key;
  EXPECT_EQ(specialKey(9, "abcde", &key), kOk);
  EXPECT_EQ(key, "eabcd");
  EXPECT_EQ(specialKey(11, "abcdefghij", &key), kOk);
  EXPECT_EQ(key, "eabcdjfghi");
  // A value too short for the characters its key moves.
  EXPECT_EQ(specialKey(9, "abcd", &key), kKeyLength);
  EXPECT_EQ(specialKey(11, "abcdefghi", &key), kKeyLength);
}

TEST(ValueRules, NumbersAndDates) {
  std::string stored, key;
  EXPECT_EQ(checkRange("12|345", 21, &stored), kOk);
  EXPECT_EQ(stored, "0000000012|0000000345");
  EXPECT_EQ(checkRange("12|3|4", 21, &stored), kReservedCharacter);
  EXPECT_EQ(checkRange("12a345", 21, &stored), kNotDigits);
  EXPECT_EQ(checkRange("12345", 21, &stored), kRangeFormat);
  EXPECT_EQ(checkRange("|12", 21, &stored), kRangeFormat);
  EXPECT_EQ(checkRange("12|", 21, &stored), kRangeFormat);
  EXPECT_EQ(checkRange("12345678901|1", 21, &stored), kRangeFormat);  // no ten-digit form
  EXPECT_EQ(checkRange("0000000012345678901|1", 21, &stored), kOk);   // full length: as it is
  EXPECT_EQ(stored, "0000000012345678901|1");
  EXPECT_EQ(checkRange("9999999999|0000000001", 21, &stored), kOk);

  EXPECT_EQ(checkDecimal("12|345", 8, '|', false, &stored, &key), kOk);
  EXPECT_EQ(stored, "0012|345");
  EXPECT_EQ(checkDecimal("12|34", 8, '|', false, &stored, &key), kDecimalFormat);
  EXPECT_EQ(checkDecimal("1234", 8, '|', false, &stored, &key), kDecimalFormat);
  EXPECT_EQ(checkDecimal("1234|567", 8, '|', false, &stored, &key), kOk);
  EXPECT_EQ(checkDecimal("12,345", 8, ',', true, &stored, &key), kOk);
  EXPECT_EQ(stored, "0012,345");
  EXPECT_EQ(key, "0012|345");
  EXPECT_EQ(checkDecimal("1234,56", 7, ',', true, &stored, &key), kDecimalFormat);

  EXPECT_EQ(checkDate("31021998", 10, true, &key), kOk);  // the day is not checked against the month
  EXPECT_EQ(key, "19980231");
  EXPECT_EQ(checkDate("01131998", 10, true, &key), kDateFormat);
  EXPECT_EQ(checkDate("32011998", 10, true, &key), kDateFormat);
  EXPECT_EQ(checkDate("00031998", 10, true, &key), kOk);  // month and year, as the entry form allows
  EXPECT_EQ(checkDate("00001998", 10, true, &key), kOk);  // a year alone
  EXPECT_EQ(checkDate("05001998", 10, true, &key), kDateFormat);
  EXPECT_EQ(checkDate("0102199", 10, true, &key), kKeyLength);
  EXPECT_EQ(checkDate("01/02/1998", 10, true, &key), kNotDigits);
  EXPECT_EQ(checkDate("01021998000", 10, true, &key), kTooLong);
  EXPECT_EQ(checkDate("99999999", 10, false, &key), kOk);  // sub-fields: no range check
}

}  // namespace
}  // namespace tolmeris::indexing
