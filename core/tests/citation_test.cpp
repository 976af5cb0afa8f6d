#include <gtest/gtest.h>

#include <string>

#include "tolmeris/citation.h"

namespace tolmeris::citation {
namespace {

TEST(Citation, EveryShapeOfReference) {
  struct Case {
    const char* reference;
    const char* text;
  } cases[] = {
      {"1009803120025000000003002", "l. 12 marzo 1998 n. 25, art. 3 (2)"},
      {"1009800000025000000003002", "l. 25/98, art. 3 (2)"},  // no day: number and year
      {"1009803120025000000000002", "l. 12 marzo 1998 n. 25"},  // no sub-article without an article
      {"2LA9506150007000000000000", "l. reg. Lazio 15 giugno 1995 n. 7"},
      {"3FI9901100012000000000000", "D.M. Ministero delle finanze 10 gennaio 1999 n. 12"},
      {"3009901100012000000000000", "D.M. 10 gennaio 1999 n. 12"},
      {"7UN9912310003000000000000", "Circ. min. Ministero dell'universit\xE0 31 dicembre 1999 n. 3"},
      {"8009910050000001234000000", "Circ. 5 ottobre 1999 n. 1234"},
      {"B009500000000000131000000", "sent. Corte Cost. 131/95"},
      {"A004407010010000000000000", "regio decreto legge 1 luglio 1944 n. 10"},
      {"5009713010000000000000000", "D.P.R. 1 13 1997 n. 0"},  // a month above 12 keeps its number
  };
  for (const Case& c : cases) {
    std::string text, error;
    EXPECT_TRUE(componiCitazione(c.reference, &text, &error)) << c.reference;
    EXPECT_EQ(text, c.text) << c.reference;
  }
  struct Bad {
    const char* reference;
    const char* error;
  } bad[] = {{"C009803120025000000003002", "Q087"}, {"", "Q087"}, {"100980312", "Q087"},
             {"2XX9506150007000000000000", "E045"}, {"7XX9506150007000000000000", "E044"}};
  for (const Bad& b : bad) {
    std::string text, error;
    EXPECT_FALSE(componiCitazione(b.reference, &text, &error)) << b.reference;
    EXPECT_EQ(error, b.error) << b.reference;
  }
}

}  // namespace
}  // namespace tolmeris::citation
