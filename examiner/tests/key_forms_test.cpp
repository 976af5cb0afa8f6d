#include "key_forms.h"

#include <gtest/gtest.h>

#include <map>

namespace tolmeris::examiner {
namespace {

const std::map<std::string, std::string> kTerms = {{"0001.0002.", "Diritto|Civile"}, {"0001.", "Diritto"}};

keylist::LevelsInClear inClear() {
  return [](std::string_view code) -> std::optional<std::string> {
    const auto it = kTerms.find(std::string(code));
    if (it == kTerms.end()) return std::nullopt;
    return it->second;
  };
}

LevelsToCode toCode() {
  return [](std::string_view path) -> std::optional<std::string> {
    for (const auto& [code, text] : kTerms)
      if (text == path) return code;
    return std::nullopt;
  };
}

struct Case {
  int type;
  int length;
  const char* stored;
  const char* shown;
};

// Every stored form reads as the user sees it and is found again from it.
TEST(KeyForms, EveryStoredFormRoundTrips) {
  const Case cases[] = {
      {1, 20, "contributi", "contributi"},
      {10, 8, "19990201", "01/02/1999"},
      {30, 8, "20241231", "31/12/2024"},
      {13, 25, "5009503120045000000003002", "D.P.R. 12 marzo 1995 n. 45, art. 3 (2)"},
      {13, 25, "2LO8506300003000000010000", "l. reg. Lombardia 30 giugno 1985 n. 3, art. 10"},
      {13, 25, "3FI9001150007000000000000", "D.M. Ministero delle finanze 15 gennaio 1990 n. 7"},
      {13, 25, "3009001150007000000000000", "D.M. 15 gennaio 1990 n. 7"},
      {13, 25, "B009001150000000123000000", "sent. Corte Cost. 15 gennaio 1990 n. 123"},
      {13, 25, "A003901020001000000002000", "regio decreto legge 2 gennaio 1939 n. 1, art. 2"},
      {13, 25, "5009500000045000000003000", "D.P.R. 45/95, art. 3"},
      {14, 10, "0001.0002.", "Diritto|Civile"},
      {15, 10, "0001234567", "1.234.567"},
      {15, 10, "0000000999", "999"},
      {15, 10, "0000000000", "0"},
      {18, 21, "0000000012|0000000340", "12/340"},
      {18, 21, "0000000012|2147483647", "12/ "},
      {18, 21, "0000000000|0000000340", " /340"},
      {18, 21, "0000000000|2147483647", " / "},
      {22, 8, "0012|500", "12,500"},
      {22, 8, "0000|250", "0,250"},
      {9, 5, "D1999", "D1999"},  // types outside the table read as stored
      {19, 6, "000042", "000042"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chiaveLeggibile(c.stored, c.type, inClear()).value_or("?"), c.shown) << c.stored;
    std::string back;
    EXPECT_EQ(chiaveMemorizzata(c.shown, c.type, c.length, toCode(), &back), KeyFormProblem::none) << c.shown;
    EXPECT_EQ(back, c.stored) << c.shown;
  }
}

TEST(KeyForms, UntranslatableTermsAndCitations) {
  EXPECT_EQ(chiaveLeggibile("0009.", 14, inClear()), std::nullopt);
  std::string back;
  EXPECT_EQ(chiaveMemorizzata("Diritto|Penale", 14, 10, toCode(), &back), KeyFormProblem::unknownTerm);
  // A text that is no citation is searched as typed, and so not found.
  EXPECT_EQ(chiaveMemorizzata("nessun atto", 13, 25, toCode(), &back), KeyFormProblem::none);
  EXPECT_EQ(back, "nessun atto");
  // A date that is not DD/MM/YYYY is searched as typed.
  EXPECT_EQ(chiaveMemorizzata("1999", 10, 8, toCode(), &back), KeyFormProblem::none);
  EXPECT_EQ(back, "1999");
}

// A citation key with zeros in its unused places and one cut short after
// them (blank-padded in its index) read the same: both are offered.
TEST(KeyForms, ACitationOffersBothFillingsOfItsUnusedPlaces) {
  const struct {
    const char* shown;
    const char* zeros;
    const char* blanks;
  } cases[] = {
      {"D.P.R. 12 marzo 1995 n. 45", "5009503120045000000000000", "5009503120045"},
      {"D.P.R. 12 marzo 1995 n. 45, art. 3", "5009503120045000000003000", "5009503120045000000003"},
      {"D.P.R. 12 marzo 1995 n. 45, art. 3 (2)", "5009503120045000000003002", ""},
      {"D.M. 15 gennaio 1990 n. 7", "3009001150007000000000000", "3009001150007"},
      {"sent. Corte Cost. 15 gennaio 1990 n. 123", "B009001150000000123000000", "B009001150000000123"},
  };
  for (const auto& c : cases) {
    std::string stored, blanks = "?";
    EXPECT_EQ(chiaveMemorizzata(c.shown, 13, 25, toCode(), &stored, &blanks), KeyFormProblem::none) << c.shown;
    EXPECT_EQ(stored, c.zeros) << c.shown;
    EXPECT_EQ(blanks, c.blanks) << c.shown;
    // Both fillings read as the text typed.
    EXPECT_EQ(chiaveLeggibile(stored, 13).value_or("?"), c.shown);
    if (!blanks.empty()) EXPECT_EQ(chiaveLeggibile(blanks, 13).value_or("?"), c.shown);
  }
  // Other types, and text that is no citation, have no second filling.
  std::string stored, blanks = "?";
  chiaveMemorizzata("nessun atto", 13, 25, toCode(), &stored, &blanks);
  EXPECT_EQ(blanks, "");
  blanks = "?";
  chiaveMemorizzata("1.500", 15, 10, toCode(), &stored, &blanks);
  EXPECT_EQ(blanks, "");
}

TEST(KeyForms, CountPrefixesAndTheirRemoval) {
  EXPECT_EQ(prefissoConteggi(false, false, 3, 7), "");
  EXPECT_EQ(prefissoConteggi(true, false, 3, 7), "[3]\t");
  EXPECT_EQ(prefissoConteggi(false, true, 3, 7), "[7]\t");
  EXPECT_EQ(prefissoConteggi(true, true, 3, 7), "[3, 7]\t");
  EXPECT_EQ(senzaConteggi("[3, 7]\tcontributi", true), "contributi");
  EXPECT_EQ(senzaConteggi("[3]\t[nota]", true), "[nota]");
  // Without counts shown, a key that begins with "[" stays whole.
  EXPECT_EQ(senzaConteggi("[nota]", false), "[nota]");
  EXPECT_EQ(senzaConteggi("[aperta", true), "[aperta");
}

}  // namespace
}  // namespace tolmeris::examiner
