/*
 * Checks the translation between packed keys of legal acts and readable Italian citations, and the
 * search for acts related to a given one. formattaEstremi turns a key into text and
 * testoChiaveNormativa turns the text back, so several cases run one into the other. Both report
 * through Problem, which messageCode maps to a message number. The search runs over a key index
 * that the helpers here build byte by byte.
 */
#include "tolmeris/citation.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace tolmeris::citation {
namespace {

struct Case {
  const char* key;
  const char* citation;
};

TEST(Citation, FormatsEveryKindOfAct) {
  // The first key reads 5 | 00 | 95 | 03 | 12 | 0045 | 000000 | 003 | 002: kind, body, year,
  // month, day, number, filler, article and paragraph. Kinds 8 and B use all ten digits after the
  // day as the number, as 1234567890 shows. The D.M. case carries 001 twice in its tail, yet no
  // article is printed.
  const Case cases[] = {
      {"5009503120045000000003002", "D.P.R. 12 marzo 1995 n. 45, art. 3 (2)"},
      {"5009503000045000000003002", "D.P.R. 45/95, art. 3 (2)"},
      {"5009513120045000000003002", "D.P.R. 45/95, art. 3 (2)"},    // month 13: no date
      {"5009503120045000000000002", "D.P.R. 12 marzo 1995 n. 45"},  // paragraph without article
      {"B009001150000000123      ", "sent. Corte Cost. 15 gennaio 1990 n. 123"},
      {"3009001150007000000001001", "D.M. 15 gennaio 1990 n. 7"},
      {"3FI9001150007000000      ", "D.M. Ministero delle finanze 15 gennaio 1990 n. 7"},
      {"7ID8812010012            ", "Circ. min. Ministero dell'industria 1 dicembre 1988 n. 12"},
      {"2LO8506300003000000010   ", "l. reg. Lombardia 30 giugno 1985 n. 3, art. 10"},
      {"80085063012345678900000  ", "Circ. 30 giugno 1985 n. 1234567890"},
      {"A003901020001000000002000", "regio decreto legge 2 gennaio 1939 n. 1, art. 2"},
      {"1  9306070012xx          ", "l. 7 giugno 1993 n. 12"},  // a non-digit tail drops out
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(formattaEstremi(c.key, &out), Problem::none) << c.key;
    EXPECT_EQ(out, c.citation) << c.key;
  }
}

TEST(Citation, RefusesUnknownKindsRegionsAndMinistries) {
  std::string out;
  EXPECT_EQ(formattaEstremi("0009503120045000000003002", &out), Problem::badKind);
  EXPECT_EQ(formattaEstremi("C009503120045000000003002", &out), Problem::badKind);
  // XX sits where kind 2 keeps its region and kind 3 its ministry, so the same two letters lead to
  // different problems.
  EXPECT_EQ(formattaEstremi("2XX9503120045000000003002", &out), Problem::badRegion);
  EXPECT_EQ(formattaEstremi("3XX9503120045000000003002", &out), Problem::badMinistry);
  EXPECT_STREQ(messageCode(Problem::badKind), "Q087");
  EXPECT_STREQ(messageCode(Problem::badRegion), "E045");
  EXPECT_STREQ(messageCode(Problem::badMinistry), "E044");
  EXPECT_EQ(formattaEstremi("", &out), Problem::badKind);  // short keys read as blanks
}

TEST(Citation, RelationWords) {
  // The words end in a blank so that a citation can follow directly. A digit without a word for
  // its direction gives an empty string, with no blank either.
  EXPECT_EQ(relationWord('1', false), "abroga ");
  EXPECT_EQ(relationWord('3', false), "sostituisce ");
  EXPECT_EQ(relationWord('2', true), "modificato da ");
  EXPECT_EQ(relationWord('3', true), "");
  EXPECT_EQ(relationWord(' ', false), "");
}

// A normative-link key index of 71-byte records with a closing 0x1A.
std::string indexRecord(const std::string& item, int32_t postings) {
  std::string r = item;
  r.resize(kItemLength, ' ');
  // Zeroed first, so the 13 bytes after the little-endian count are NULs. A count of -1 becomes
  // four FF bytes.
  char tail[17] = {};
  tail[0] = static_cast<char>(postings & 0xFF);
  tail[1] = static_cast<char>((postings >> 8) & 0xFF);
  tail[2] = static_cast<char>((postings >> 16) & 0xFF);
  tail[3] = static_cast<char>((postings >> 24) & 0xFF);
  // The length is given because the tail holds NULs, at which a plain C string would stop.
  return r + std::string(tail, 17);
}

// Two keys padded to 26 put the relation digit at 52, and the blank after it makes 54 characters.
// With the tail of 17 that is the 71-byte record, and the checks on positions 26 and 52 rest on
// it.
std::string item(std::string cited, std::string holder, char digit) {
  cited.resize(26, ' ');
  holder.resize(26, ' ');
  return cited + holder + digit + ' ';
}

TEST(Citation, PassiveRelationsAcrossBlocksSkipRemovedKeys) {
  const std::string act = "1009001150001000000000000";
  const std::string other = "5009503120045000000003002";
  std::string index;
  // The 898 fillers sort before "1009" and the "2LO" record after it, so the file stays ordered by
  // cited act. They also push the act's records across the border between records 899 and 900.
  for (int i = 0; i < 898; ++i) index += indexRecord("1008" + std::to_string(100000 + i), 0);
  index += indexRecord(item(act, other, '0'), -1);           // 898: no records any more
  index += indexRecord(item(act, other, '1'), 5);            // 899: last of the first block
  index += indexRecord(item(act, "6009503120045", '2'), 7);  // 900: first of the second block
  index += indexRecord(item(act, "4009503120045", '0'), -1);
  index += indexRecord(item(act, "4009503120046", '0'), 9);
  index += indexRecord("2LO", 3);
  index += "\x1A";
  test::TempDir dir;
  test::writeFile(dir.file("find4.ind"), index);
  auto file = test::platformFileSystem().open(dir.file("find4.ind"), OpenMode::read);
  ASSERT_TRUE(file);
  auto found = cercaRelazioniPassive(*file, act);
  ASSERT_TRUE(found);
  // Five records cite the act and two of them hold -1, so three remain, in file order: 899, 900
  // and 902.
  ASSERT_EQ(found->size(), 3u);
  EXPECT_EQ((*found)[0].substr(26, 25), other);
  EXPECT_EQ((*found)[0][52], '1');
  EXPECT_EQ((*found)[1][52], '2');
  EXPECT_EQ((*found)[2].substr(26, 13), "4009503120046");
  // An act that nobody cites gives an empty list, which is different from a search that failed.
  EXPECT_TRUE(cercaRelazioniPassive(*file, "9999999999999999999999999")->empty());
}

// The key holds two digits of the year: acts of this century must not read
// as of the last one, nor an act of the last century as one still to come.
TEST(Citation, TheCenturyOfTheYearIsTheLatestNotToCome) {
  // The digits 27 read as 1927 while the year is 2026, since 2027 is still to come, and as 2027
  // one year later. A royal decree has the further limit of 1946, so 21 gives 1921 even though
  // 2021 has passed.
  const struct {
    const char* key;
    int thisYear;
    const char* citation;
  } cases[] = {
      {"1000501150001000000000000", 2026, "l. 15 gennaio 2005 n. 1"},
      {"1002601150001000000000000", 2026, "l. 15 gennaio 2026 n. 1"},
      {"1002701150001000000000000", 2026, "l. 15 gennaio 1927 n. 1"},
      {"1002701150001000000000000", 2027, "l. 15 gennaio 2027 n. 1"},
      {"5000003310002000000000000", 2026, "D.P.R. 31 marzo 2000 n. 2"},
      {"9002101150001000000000000", 2026, "regio decreto 15 gennaio 1921 n. 1"},  // no royal decree after 1946
      {"A000501150001000000000000", 2026, "regio decreto legge 15 gennaio 1905 n. 1"},
      {"1000500000012000000000000", 2026, "l. 12/05"},  // no date: the two digits as stored
  };
  for (const auto& c : cases) {
    std::string text, back;
    ASSERT_EQ(formattaEstremi(c.key, &text, c.thisYear), Problem::none) << c.key;
    EXPECT_EQ(text, c.citation) << c.key;
    // The current year is not needed on the way back: the text has either the full year or the two
    // stored digits, and the key keeps only two.
    EXPECT_EQ(testoChiaveNormativa(text, &back), Problem::none) << text;
    EXPECT_EQ(back, c.key) << text;
  }
}

TEST(Citation, ReadableCitationsGiveTheirKeysBack) {
  // Unused places hold zeros here and not blanks, because the text cannot tell which of them the
  // first key had, and the way back writes zeros.
  const char* keys[] = {"5009503120045000000003002", "5009500000045000000003000", "B009001150000000123000000",
                        "3FI9001150007000000000000", "7ID8812010012000000000000", "2VA8506300003000000010000",
                        "8008506301234567890000000", "A003901020001000000002000", "6009912310001000000000000"};
  for (const char* key : keys) {
    std::string text, back;
    ASSERT_EQ(formattaEstremi(key, &text), Problem::none) << key;
    EXPECT_EQ(testoChiaveNormativa(text, &back), Problem::none) << text;
    EXPECT_EQ(back, key) << text;
  }
  std::string back;
  EXPECT_EQ(testoChiaveNormativa("l. reg. Atlantide 3 marzo 1990 n. 4", &back), Problem::badRegion);
  EXPECT_EQ(testoChiaveNormativa("D.M. Ministero della luna 3 marzo 1990 n. 4", &back), Problem::badMinistry);
  EXPECT_EQ(testoChiaveNormativa("legge quadro", &back), Problem::badKind);
  EXPECT_EQ(testoChiaveNormativa("D.P.R. 3 brumaio 1990 n. 4", &back), Problem::badKind);
  EXPECT_EQ(testoChiaveNormativa("", &back), Problem::badKind);
  // None of the five refusals above may leave part of a key behind.
  EXPECT_TRUE(back.empty());
}

}  // namespace
}  // namespace tolmeris::citation
