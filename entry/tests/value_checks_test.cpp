// The single-value checks and the collection table of typed values.
#include "tolmeris/entry/value_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tolmeris/field_types.h"
#include "tolmeris/value_rules.h"
#include "tolmeris/entry/value_collection.h"

namespace tolmeris::entry {
namespace {

// The text is DDMMYYYY, exactly eight digits. Day 00 stands for a whole month and 0000 before the
// year for a whole year, but a day needs its month, so "05001998" is refused, and year 0000 is
// refused too. Every fourth year has a February 29, which is why "29021900" passes.
TEST(EntryChecks, Dates) {
  struct Case {
    const char* date;
    bool valid;
  };
  const Case cases[] = {
      {"00001998", true},  {"00041998", true},   {"31121999", true},  {"29022024", true},  {"29022023", false},
      {"28022023", true},  {"31042000", false},  {"30042000", true},  {"31052000", true},  {"05001998", false},
      {"00130000", false}, {"01010000", false},  {"00000000", false}, {"32012000", false}, {"1201200", false},
      {"1201200x", false}, {"120120000", false}, {"29021900", true},  {"00131998", false}, {"31092001", false},
  };
  for (const Case& c : cases) EXPECT_EQ(controllaData(c.date), c.valid) << c.date;
}

// Every date that the form keeps is one that indexing keys, and with the
// key YYYYMMDD.
TEST(EntryChecks, DatesTheFormKeepsAreIndexed) {
  // Counting the accepted dates keeps the test from passing when controllaData refuses too much,
  // since refused dates skip the checks below. The total expected at the end is 91 + 1460 + 1098 =
  // 2649.
  int kept = 0;
  for (int year : {1, 1900, 1998, 2000, 2023, 2024, 9999}) {
    // Months 0 and 13 and days 0 and 32 lie just outside the calendar, so both the "not given"
    // zeros and the first values past each end are tried.
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 32; ++day) {
        char date[16];
        std::snprintf(date, sizeof date, "%02d%02d%04d", day, month, year);
        if (!controllaData(date)) continue;
        ++kept;
        std::string key;
        EXPECT_EQ(indexing::checkDate(date, 8, true, &key), indexing::kOk) << date;
        // The key is the date with its parts turned round, so that keys sort by time: 05041998
        // becomes 19980405.
        EXPECT_EQ(key, std::string(date + 4, 4) + std::string(date + 2, 2) + std::string(date, 2)) << date;
      }
    }
  }
  // Per year: the year alone, its 12 months alone and its days (February
  // 29 in 1900, 2000 and 2024, the years divisible by 4).
  EXPECT_EQ(kept, 7 * 13 + 4 * 365 + 3 * 366);
}

TEST(EntryChecks, Separators) {
  std::string separators;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int c = 0; c < 256; ++c)
    if (isSeparatoreEntry(static_cast<unsigned char>(c))) separators += static_cast<char>(c);
  // The characters stand in ascending byte order, as the loop collects them. "@" and "~" are
  // absent, and so is every byte from 0x80 up, so accented letters do not split a word.
  EXPECT_EQ(separators, std::string("\x02\t\n\r !\"#$%&'()*+,-./:;<=>?[\\]^_`{|}"));
}

TEST(EntryChecks, ReservedCharacters) {
  EXPECT_EQ(firstReservedCharacter("plain text"), 0);
  // The first reserved character in the text's own order is returned, so "#" wins over the later
  // "|"; 0 means that there is none.
  EXPECT_EQ(firstReservedCharacter("a#b|c"), '#');
  EXPECT_EQ(firstReservedCharacter("a\r\nb"), '\r');
  EXPECT_EQ(firstReservedCharacter("a~b"), '~');
  // Full texts keep their lines, hashes and bars; only "~" ends a value.
  EXPECT_EQ(firstReservedCharacter("a\r\n#|b", kFullText), 0);
  EXPECT_EQ(firstReservedCharacter("a\r\n~", kFullTextNotIndexed), '~');
  EXPECT_EQ(firstReservedCharacter("a|b", kAlphanumeric), '|');
  // 0x02 ends a stored record: a value holding it would cut the record short.
  EXPECT_EQ(firstReservedCharacter(std::string("a\x02") + "b"), '\x02');
  EXPECT_EQ(firstReservedCharacter("a\r\n\x02", kFullText), '\x02');
  const Collected named = checkReserved("ab\x02", kAlphanumeric);
  EXPECT_STREQ(named.code, "E046");
  // A control character has no visible form, so the refusal names it by its hexadecimal code.
  EXPECT_EQ(named.insert, "0x02");
}

// The prefix is compared first, and a value shorter than the prefix fails there with E025. After
// it exactly four digits must follow: three, five or a trailing letter all give E022.
TEST(EntryChecks, AutomaticNumbers) {
  EXPECT_EQ(controllaCodice("AB0007", "AB", 4), nullptr);
  EXPECT_STREQ(controllaCodice("XB0007", "AB", 4), "E025");
  EXPECT_STREQ(controllaCodice("A", "AB", 4), "E025");
  EXPECT_STREQ(controllaCodice("AB007", "AB", 4), "E022");
  EXPECT_STREQ(controllaCodice("AB00071", "AB", 4), "E022");
  // What follows the digits would never be indexed: refused.
  EXPECT_STREQ(controllaCodice("AB0007x", "AB", 4), "E022");
  EXPECT_EQ(proposedAutonumber("AB", 4, 7), "AB0007");
  // The width is a minimum: 12345 has more than two digits and is written whole, not cut.
  EXPECT_EQ(proposedAutonumber("", 2, 12345), "12345");
}

// Typed text by field type: the stored value, or the refusal.
TEST(EntryCollection, TypedValues) {
  struct Case {
    int type;
    uint16_t length;
    const char* typed;
    const char* code;  // nullptr: accepted
    bool hasValue;
    const char* value;
  };
  // Trailing blanks are dropped and leading ones kept. An integer loses its zeros, so "000" counts
  // as no value, while currency is padded to the full length. A decimal of length 8 is stored as
  // four digits, a bar and three decimals: "12,5" gives "0012|500", and "12345,1" has a digit too
  // many. Reserved characters are tested before the number format, so "AB|007" gives E046 and not
  // E022.
  const Case cases[] = {
      {kAlphanumeric, 20, "  rossi  ", nullptr, true, "  rossi"},
      {kAlphanumeric, 20, "    ", nullptr, false, ""},
      {kAlphanumeric, 20, "", nullptr, false, ""},
      {kAlphanumeric, 20, "a|b", "E046", false, ""},
      {kAlphanumeric, 20, "a#b", "E046", false, ""},
      {kTable, 20, "a\r\nb", "E046", false, ""},
      {kFullText, 0, "line\r\nline #1 | 2 ", nullptr, true, "line\r\nline #1 | 2"},
      {kFullText, 0, "a~b", "E046", false, ""},
      {kInteger, 6, "000", nullptr, false, ""},
      {kInteger, 6, "0042 ", nullptr, true, "42"},
      {kCurrency, 8, "1200", nullptr, true, "00001200"},
      {kCurrency, 8, "12a", "E013", false, ""},
      {kDecimal, 8, "7", nullptr, true, "0007|000"},
      {kDecimal, 8, "12,5", nullptr, true, "0012|500"},
      {kDecimal, 8, "1,2345", "E038", false, ""},
      {kDecimal, 8, "12345,1", "E039", false, ""},
      {kDecimal, 8, "1,2,3", "E003", false, ""},
      {kAutonumber, 6, "AB0007", nullptr, true, "AB0007"},
      {kAutonumber, 6, "CD0007", "E025", false, ""},
      {kAutonumber, 6, "AB07", "E022", false, ""},
      {kAutonumber, 6, "AB|007", "E046", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " '" + c.typed + "'");
    const Collected r = collectTyped(c.type, c.length, c.typed, "AB", 4);
    if (c.code) {
      EXPECT_STREQ(r.code, c.code);
    } else {
      // The streamed code is evaluated only when the check fails, and then it is not null.
      EXPECT_EQ(r.code, nullptr) << r.code;
    }
    // An empty field and a refused one both have no value; only the code tells them apart.
    EXPECT_EQ(r.hasValue, c.hasValue);
    if (c.hasValue) {
      EXPECT_EQ(r.value, c.value);
    }
  }
}

TEST(EntryCollection, RefusalInserts) {
  Collected r = collectTyped(kAlphanumeric, 20, "a\nb");
  // A line break cannot be shown inside a message, so it is reported by a flag instead of by the
  // insert.
  EXPECT_TRUE(r.newLine);
  r = collectTyped(kAlphanumeric, 20, "a#b");
  EXPECT_FALSE(r.newLine);
  EXPECT_EQ(r.insert, "#");
  r = collectTyped(kAutonumber, 6, "CD0007", "AB", 4);
  // The second insert carries what was expected: the prefix for E025 and the number of digits, as
  // text, for E022.
  EXPECT_EQ(r.insert2, "AB");
  r = collectTyped(kAutonumber, 6, "AB07", "AB", 4);
  EXPECT_EQ(r.insert2, "4");
}

TEST(EntryCollection, Dates) {
  struct Case {
    const char *day, *month, *year;
    const char* code;
    const char* value;  // "" no value
    Collected::Focus focus;
  };
  using F = Collected::Focus;
  // Three empty boxes are accepted as no value, but once a box is filled the year needs four
  // digits. A letter in the month gives E012 and moves no focus; a date that does not exist gives
  // E004 and sends the focus to the day.
  const Case cases[] = {
      {"", "", "", nullptr, "", F::none},
      {"", "", "1998", nullptr, "00001998", F::none},
      {"", "4", "1998", nullptr, "00041998", F::none},
      {"5", "4", "1998", nullptr, "05041998", F::none},
      {"", "", "998", "E037", "", F::year},
      {"5", "", "", "E037", "", F::year},
      {"5", "x", "1998", "E012", "", F::none},
      {"31", "4", "1998", "E004", "", F::day},
      {"29", "2", "1997", "E004", "", F::day},
      {"3", "", "1998", "E004", "", F::day},
      {"", "", "0000", "E004", "", F::day},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.day) + "/" + c.month + "/" + c.year);
    const Collected r = collectDate(c.day, c.month, c.year);
    if (c.code) {
      EXPECT_STREQ(r.code, c.code);
    } else {
      EXPECT_EQ(r.code, nullptr);
    }
    EXPECT_EQ(r.value, c.value);
    // An expected value of "" has the terminating null as its first character, so this reads as
    // "no value expected".
    EXPECT_EQ(r.hasValue, *c.value != 0);
    EXPECT_EQ(r.focus, c.focus);
  }
}

TEST(EntryCollection, Lists) {
  const std::vector<std::string> list = {"Roma", "Milano"};
  // Table lists are compared exactly, so "roma" may join beside "Roma". Blank text does not join.
  EXPECT_TRUE(joinsTableList("Torino  ", list));
  EXPECT_FALSE(joinsTableList("Roma", list));
  EXPECT_TRUE(joinsTableList("roma", list));  // only an exact match counts
  EXPECT_FALSE(joinsTableList("   ", list));

  EXPECT_EQ(rebuildFreeList("roma", list, 10), list);  // another letter case is the same value
  // A new value goes to the front and keeps its trailing blank; one that is already there leaves
  // the list as it was.
  EXPECT_EQ(rebuildFreeList("Torino ", list, 10), (std::vector<std::string>{"Torino ", "Roma", "Milano"}));
  EXPECT_EQ(rebuildFreeList("  ", list, 10), list);
  // The typed text is cut to the field's length of 7 before it enters the list.
  EXPECT_EQ(rebuildFreeList("Bolzano-Bozen", {}, 7), (std::vector<std::string>{"Bolzano"}));
  EXPECT_TRUE(rebuildFreeList("", {}, 7).empty());
  // 0xC0 and 0xE0 are the capital and small form of one accented letter in Latin-1, so the case
  // comparison must reach beyond ASCII. The spelling already in the list stays.
  EXPECT_EQ(rebuildFreeList("\xC0MBITO", {"\xE0mbito"}, 10), (std::vector<std::string>{"\xE0mbito"}));
}

TEST(EntryCollection, KindsOfCollection) {
  EXPECT_EQ(collectionOf(kTableMulti), Collection::tableList);
  EXPECT_EQ(collectionOf(kTableMultiSpan), Collection::tableList);
  for (int t : {kMulti, kMultiNotIndexed, kOleObject, kDbLink, kMultiSpan, kDbLinkSpan})
    EXPECT_EQ(collectionOf(t), Collection::freeList) << t;
  for (int t : {kImage, kLawReference, kDictionary, kAutomaticCode, kNumericRange, kStructure, kNormativeLink})
    EXPECT_EQ(collectionOf(t), Collection::none) << t;
  EXPECT_EQ(collectionOf(kDateSecondForm), Collection::date);
  int lists = 0;
  // Each true adds 1, so a type that gains or loses its list behaviour changes the total.
  for (int t = 1; t <= 31; ++t) lists += isListType(t);
  EXPECT_EQ(lists, 12);
}

}  // namespace
}  // namespace tolmeris::entry
