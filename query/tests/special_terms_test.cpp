// The query terms of acts, proximity and structure fields, and the value
// conversions of sub-fields.
#include <gtest/gtest.h>

#include "tolmeris/citation.h"

#include "act_terms.h"
#include "proximity_term.h"
#include "special_keys.h"
#include "structure_term.h"

namespace tolmeris::ascora {
namespace {

TEST(ActKey, EveryKindsLayoutAndTheChecks) {
  struct Row {
    ActInput in;
    const char* key;      // nullptr: refused
    const char* refusal;
  };
  const Row rows[] = {
      // kind 1: year 98, month 3, day 7, number 59
      {{1, "", "7", "3", "98", "59", "", ""}, "1??980307" "0059" "000000" "???" "???", ""},
      // kind 11 with only a number
      {{11, "", "", "", "", "15", "", ""}, "B????????" "0000000015" "000000", ""},
      // kind 3 with the ministry whose line uses "_"
      {{3, "ID_Ministero dell'industria", "", "", "90", "12", "", ""}, "3ID90????" "0012" "000000000000", ""},
      {{7, "FI-Ministero delle finanze", "1", "12", "01", "", "", ""}, "7FI011201" "????" "000000000000", ""},
      // kind 2 with a region, article and sub-article
      {{2, "TO-Toscana", "", "", "85", "4", "12", "3"}, "2TO85????" "0004" "000000" "012" "003", ""},
      // a region chosen for a kind that has none is not keyed
      {{5, "TO-Toscana", "", "", "95", "", "", ""}, "5??95????" "????" "000000" "???" "???", ""},
      {{8, "", "", "", "", "1234567890", "", ""}, "8????????" "1234567890" "000000", ""},
      {{10, "", "31", "", "", "", "7", ""}, "A??????31" "????" "000000" "007" "???", ""},
      // the checks, in their order
      {{1, "", "32", "13", "98", "", "", ""}, nullptr, "E040"},
      {{1, "", "32", "12", "98", "", "", ""}, nullptr, "E011"},
      {{2, "LA-Lazio", "", "", "", "", "", ""}, nullptr, "E042"},
      // an article left over from another kind keys nothing for kind 8
      {{8, "", "", "", "", "", "5", ""}, nullptr, "E042"},
      // a pasted text cannot reach the unquoted key
      {{1, "", "", "", "98", "1 OR", "", ""}, nullptr, "Q086"},
      {{1, "", "1'", "", "98", "", "", ""}, nullptr, "Q086"},
      {{2, "TO-Toscana", "", "", "85", "4", "1;", ""}, nullptr, "Q086"},
      // ...but an article that kind 8 does not key is not looked at
      {{8, "", "", "", "98", "", "x", ""}, "8??98????" "??????????" "000000", ""},
  };
  for (const Row& r : rows) {
    const ActKey k = chiaveRiferimento(r.in);
    SCOPED_TRACE(r.in.kind);
    EXPECT_EQ(k.refusal, r.refusal);
    if (r.key) {
      EXPECT_EQ(k.key, r.key);
      EXPECT_EQ(k.key.size(), 25u);
    } else {
      EXPECT_EQ(k.key, "");
    }
  }
  ASSERT_EQ(actKindLines().size(), 11u);
  EXPECT_EQ(actKindLines()[10], "11-sentenza Corte Costituzionale");
  // Every body line's code is one the citation tables know.
  for (int kind : {2, 3}) {
    for (const std::string& line : kind == 2 ? regionLines() : ministryLines()) {
      const ActKey k = chiaveRiferimento({kind, line, "", "", "90", "", "", ""});
      EXPECT_EQ(k.key.substr(1, 2), line.substr(0, 2)) << line;
    }
  }
}

TEST(LinkNormTerm, BankCircularPatterns) {
  struct Row {
    const char *day, *month, *year, *protocol, *term;
  };
  const Row rows[] = {
      {"", "3", "98", "4512", "RN='8009803??0000004512?????\?'"},
      {"7", "11", "1998", "", "RN='800981107???????????????\?'"},  // a 4-digit year keyed by its last two
      {"", "", "998", "", "RN='80098???????????????????\?'"},
      {"", "", "5", "1", "RN='80005????0000000001?????\?'"},
      {"", "", "", "12345678901", "RN='800??????1234567890?????\?'"},  // protocol cut to 10
      {"1", "2", "", "", ""},                                        // neither year nor protocol
      {"", "", "98", "1'OR'x", ""},                                  // a pasted quote keys nothing
      {"", "", "9 ", "", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(linkNormTerm("RN", r.day, r.month, r.year, r.protocol), r.term) << r.term;
}

TEST(PatternCitation, OpenAndCutParts) {
  struct Row {
    const char *pattern, *citation;
  };
  const Row rows[] = {
      {"5??95$", "D.P.R. /95 "},
      {"1??950305$", "l. 5 marzo 1995 "},
      {"1??951?05$", "l. 5 1? 1995 "},
      {"1??980307" "0059" "000000" "???" "???", "l. 7 marzo 1998 n. 59 "},
      {"1??98????" "0059" "000000" "???" "???", "l. 59/98 "},
      {"B????????" "0000000015" "000000", "sent. Corte Cost. n. 15 "},
      {"2TO85????" "0004" "000000" "012" "003", "l. reg. Toscana 4/85 art. 12 (3)"},
      {"2ZZ85$", "l. reg. /85 "},                    // a region the tables lack is left out
      {"3ID90????" "0012" "000000000000", "D.M. Ministero dell'industria 12/90 "},
      {"800981107????????????????", "Circ. 7 novembre 1998 "},
      {"800??05??$", "Circ. ?? maggio 19?? "},
      {"1??951305$", "l. 5 13 1995 "},               // a month past the table shows its digits
      {"Z??95$", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(testoRiferimentoQuery(r.pattern), r.citation) << r.pattern;
}

TEST(ProximityTerm, WordsDistanceAndSpan) {
  struct Row {
    const char* words;
    Proximity mode;
    int span;
    const char* distance;
    const char* term;
    const char* refusal;
  };
  const Row rows[] = {
      {"alfa beta", Proximity::adjacent, 0, "3", "ADJ3(TI='alfa'; TI='beta')", ""},
      {"alfa beta", Proximity::anyOrder, 2, "3", "!!NEAR3(TI='alfa'; TI='beta')", ""},
      {"alfa beta", Proximity::adjacent, 1, "12", "!ADJ12(TI='alfa'; TI='beta')", ""},
      {"d'amico   rossi  ", Proximity::anyOrder, 0, "5", "NEAR5(TI='d''amico'; TI='rossi')", ""},
      {"  uno   due tre", Proximity::adjacent, 0, "1", "ADJ1(TI='uno'; TI='due'; TI='tre')", ""},
      {" solo", Proximity::adjacent, 0, "1", "", "S009"},
      {"solo   ", Proximity::adjacent, 0, "1", "", "S009"},
      {"alfa beta", Proximity::adjacent, 0, "a1", "", "S010"},
      {"alfa beta", Proximity::adjacent, 0, "", "", "S010"},
      {"alfa beta", Proximity::adjacent, 0, "123", "", "S010"},
      {"alfa be$ta", Proximity::adjacent, 0, "1", "", "Q086"},
      {"alfa\tbeta", Proximity::adjacent, 0, "1", "", "Q086"},
      {"alfa? beta", Proximity::adjacent, 0, "1", "", "Q086"},
  };
  for (const Row& r : rows) {
    const ProximityTerm t = componiProssimita(r.words, "TI", r.mode, r.span, r.distance);
    EXPECT_EQ(t.term, r.term) << r.words;
    EXPECT_EQ(t.refusal.code, r.refusal) << r.words;
  }
  // A term past the text's block is refused.
  const std::string many = [] {
    std::string s;
    while (s.size() < kQueryTextBlock) s += "parola ";
    return s;
  }();
  EXPECT_EQ(componiProssimita(many, "TI", Proximity::adjacent, 0, "2").refusal.code, "S003");
  EXPECT_EQ(defaultDistance(0), "1");
  EXPECT_EQ(defaultDistance(4), "4");
}

TEST(SubFieldValues, KeyAndShownForms) {
  struct Row {
    const char* typed;
    int type;
    size_t length;
    const char* key;    // nullptr: does not fit
    const char* shown;  // the key shown again
  };
  const Row rows[] = {
      {"1.234.567", 15, 10, "0001234567", "1.234.567"},
      {"1.234.567", 15, 5, nullptr, ""},  // a short currency sub-field
      {"0", 15, 6, "000000", "0"},
      {"12,5", 22, 10, "000012|500", "12,500"},
      {",5", 22, 8, "0000|500", "0,500"},
      {"12,5678", 22, 10, nullptr, ""},
      {"42", 19, 6, "000042", "42"},
      {"01/02/1999", 10, 8, "19990201", "01/02/1999"},
      {"?\?/?\?/1999", 10, 8, "1999$", "?\?/?\?/1999"},
      {"?\?/03/1999", 10, 8, "199903$", "?\?/03/1999"},
      {"01/02/19999", 10, 8, nullptr, ""},  // dd/mm/yyyy that passes the sub-field
      {"$", 10, 8, "$", "$"},
      {"$abc", 4, 20, "$", "$"},
      {"<5", 19, 4, "<0005", "<5"},
      {"rossi", 4, 20, "rossi", "rossi"},
      {"rossi mario", 4, 5, nullptr, ""},
  };
  for (const Row& r : rows) {
    const auto key = valoreInChiave(r.typed, r.type, r.length, false);
    if (!r.key) {
      EXPECT_FALSE(key) << r.typed;
      continue;
    }
    ASSERT_TRUE(key) << r.typed;
    EXPECT_EQ(*key, r.key) << r.typed;
    EXPECT_EQ(chiaveInValore(*key, r.type, false), r.shown) << r.typed;
  }
  // A span date and a type without shown form.
  EXPECT_EQ(*valoreInChiave("01/02/1999", 30, 10, true), "01/02/1999");
  EXPECT_EQ(chiaveInValore("x", 3, false), "");
  EXPECT_EQ(formattaMigliaia("0000000000"), "0");
  EXPECT_EQ(formattaDecimali("000000|5"), "0,500");
}

TEST(StructureTerm, ConditionsBySubField) {
  using V = std::optional<std::string>;
  const std::vector<SubFieldCondition> example{
      {"A01", 4, 20, V("x"), false}, {"A02", 4, 20, V(), false}, {"A03", 26, 20, V("y"), true}};
  StructureTerm t = componiQueryStruttura(example);
  EXPECT_EQ(t.term, "A01='x'; A02='~'; A03=!'y'");
  EXPECT_TRUE(t.multiValue);

  // Shown-only sub-fields get no condition; one value sets no mark.
  t = componiQueryStruttura({{"B01", 24, 10, V(), false}, {"B02", 4, 10, V("o'k"), false}, {"B03", 5, 3, V(), false}});
  EXPECT_EQ(t.term, "B02='o''k'");
  EXPECT_FALSE(t.multiValue);

  // No value: no term.
  t = componiQueryStruttura({{"C01", 4, 10, V(), false}, {"C02", 10, 8, V(), false}});
  EXPECT_EQ(t.term, "");
  EXPECT_EQ(t.refusal, "");

  t = componiQueryStruttura({{"D01", 19, 6, V(">000005"), false}});
  EXPECT_EQ(t.term, "");
  EXPECT_EQ(t.refusal, "S006");
}

TEST(MergedTerms, DisplayForms) {
  EXPECT_EQ(lawReferenceDisplay("RIF=1??980307" "0059" "000000" "???" "???"), "RIF='l. 7 marzo 1998 n. 59 '");
  EXPECT_EQ(lawReferenceDisplay("LNK='8009803?\?0000000099?????\?'"), "LNK='Circ. ?? marzo 1998 n. 99 '");
  EXPECT_EQ(lawReferenceDisplay("RIF=Z12"), "");
  EXPECT_EQ(negatedTerm("RIF=1??98$"), "RIF=-1??98$");
  EXPECT_EQ(negatedTerm("RIF='l. 7 marzo'"), "RIF=-'l. 7 marzo'");
  EXPECT_EQ(structureDisplay("A01='x'; A02='~'; A03=!'y'"), "A01='x'; A03=!'y'");
  EXPECT_EQ(structureDisplay("A01='~'; A02='a; b'; A03='~'"), "A02='a; b'");
}

TEST(StructureTerm, GridReachesTheLastSubField) {
  EXPECT_EQ(lastFirstRow(256), 250u);
  EXPECT_EQ(lastFirstRow(6), 0u);
  EXPECT_EQ(lastFirstRow(3), 0u);
  EXPECT_EQ(lastFirstRow(7), 1u);
}

TEST(DateParts, KeyFormOfTheDateDialog) {
  struct Row {
    const char *year, *month, *day, *key, *refusal;
  };
  const Row rows[] = {
      {"1999", "2", "1", "19990201", ""},    {"1999", "", "", "1999$", ""},   {"1999", "5", "", "199905$", ""},
      {"1999", "", "7", "1999??07", ""},     {"", "", "7", "??????07", ""},  {"99", "", "", "0099$", ""},
      {"", "", "", "", "S007"},              {"19a9", "", "", "", "Q086"},    {"1999", "1.", "", "", "Q086"},
  };
  for (const Row& r : rows) {
    const DateKey d = dataDaParti(r.year, r.month, r.day);
    EXPECT_EQ(d.key, r.key) << r.year << r.month << r.day;
    EXPECT_EQ(d.refusal, r.refusal);
  }
}

TEST(SpecialKeys, OneLinePerReadableFormAndThePickedPair) {
  // Two keys that read the same (a paragraph of no article): the first stays.
  DistinctForms page;
  std::vector<std::string> listed;
  for (const char* key : {"1009803120025000000000000", "1009803120025000000000001", "1009803120026000000000000"}) {
    std::string shown;
    ASSERT_EQ(citation::formattaEstremi(key, &shown), citation::Problem::none);
    if (page.add(shown)) listed.push_back(key);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"1009803120025000000000000", "1009803120026000000000000"}));
  page.clear();
  EXPECT_TRUE(page.add("l. 12 marzo 1998 n. 25"));

  EXPECT_FALSE(sortedKeyList(15));
  EXPECT_FALSE(sortedKeyList(22));
  EXPECT_TRUE(sortedKeyList(13));
  EXPECT_TRUE(sortedKeyList(23));

  const std::string k = "1009803120025000000003002";
  KeyTerms t = specialKeyTerms("RN", "l. 12 marzo 1998 n. 25, art. 3 (2)", k, false);
  EXPECT_EQ(t.display, "RN=l. 12 marzo 1998 n. 25, art. 3 (2)");
  EXPECT_EQ(t.query, "RN=" + k);
  t = specialKeyTerms("RN", "l. 12 marzo 1998 n. 25, art. 3 (2)", k, true);
  EXPECT_EQ(t.query, "RN=-" + k);
  EXPECT_EQ(quotedKeyTerm(t.query, 13, true), "RN=-'" + k + "'");
  EXPECT_EQ(quotedKeyTerm("RN=l'atto", 13, false), "RN='l''atto'");
  // A normative link's query value is the act its record holds.
  const std::string item = "8009905100000004321000000 8009803010000000099000000 1";
  EXPECT_EQ(quotedKeyTerm("LK=" + item, 23, true), "LK='8009803010000000099000000'");
  EXPECT_EQ(quotedKeyTerm("LK=" + item, 23, false), "LK='" + item + "'");
  EXPECT_EQ(quotedKeyTerm("LK=80099", 23, true), "LK=''");  // shorter than the first act: nothing past its end
}

}  // namespace
}  // namespace tolmeris::ascora
