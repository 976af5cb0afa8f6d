/*
 * Runs field terms through their checks and encodings and compares the two texts they produce, one
 * to display and one to query with. composePanelTerm turns the value panel's input into a term
 * such as DA='19990515'; addFieldTerm takes such a term, or a typed one, looks its code up through
 * lookUp and writes both forms into a QueryTexts. textToRun then closes the query text with its
 * end mark. The two texts grow together under one size limit, so a term refused by either must
 * leave both unchanged.
 */
#include "query_texts.h"

#include <gtest/gtest.h>

#include <map>

#include "panel_term.h"
#include "term_encoding.h"

namespace tolmeris::ascora {
namespace {

// The fields of a small database: code -> type and length.
const std::map<std::string, FieldInfo, std::less<>> kFields = {
    {"AU", {1, 20}},  {"TI", {2, 20}}, {"DA", {10, 8}},  {"TD", {30, 8}},  {"IM", {15, 10}},
    {"DE", {22, 10}}, {"AN", {9, 5}},  {"AA", {11, 10}}, {"RG", {18, 21}}, {"NOM", {1, 20}},
};

std::optional<FieldInfo> lookUp(std::string_view code) {
  // The map's std::less<> lets find compare the string_view directly, without building a
  // std::string. A code that is not in the map gives nullopt, which addFieldTerm reports as A092
  // with the code, as in the ZZ row.
  const auto it = kFields.find(code);
  if (it == kFields.end()) return std::nullopt;
  return it->second;
}

TEST(FieldTerms, EncodingTable) {
  struct Row {
    const char* term;
    TermOptions options;
    const char* display;  // nullptr: refused
    const char* query;
    // Compared whole and in order: AN=<'1998D' must give S005 and then Q086. A null display with
    // no notes is the empty value, which is not added but gives no message either.
    std::vector<Note> notes;
    // Set just for the last row: synonyms are asked for but no synonymGroup is supplied, so the
    // plain term still goes in, with a beep.
    bool beep = false;
  };
  const TermOptions plain{};
  // The braces set the first member, the span mode: 1 writes ! and 2 writes !! before the quoted
  // value.
  const TermOptions span{1};
  const TermOptions extended{2};
  TermOptions negated{};
  negated.negated = true;
  TermOptions synonyms{};
  synonyms.synonyms = true;
  const Row rows[] = {
      {"AU='x'", plain, "AU='x'", "AU='x'", {}},
      {"AU='l''art'", plain, "AU='l''art'", "AU='l''art'", {}},
      {"TI='abc$def'", plain, "TI='abc$'", "TI='abc$'", {}},
      {"AU='w'", span, "AU=!'w'", "AU=!'w'", {}},
      {"AU='w'", extended, "AU=!!'w'", "AU=!!'w'", {}},
      {"AU='w'", negated, "AU=-'w'", "AU=-'w'", {}},
      // the panel's relation stands after the span or NOT marker
      {"AU=>'w'", span, "AU=!>'w'", "AU=!>'w'", {}},
      {"AU=<'w'", negated, "AU=-<'w'", "AU=-<'w'", {}},
      {"AU='$'", span, "AU=!'$'", "AU=!'$'", {}},
      {"AU='$x'", negated, "AU=-'$'", "AU=-'$'", {}},
      // dates: typed day/month/year or composed by the panel
      {"DA='15/05/1999'", plain, "DA='15/05/1999'", "DA='19990515'", {}},
      {"DA='5/5/99'", plain, "DA='5/5/99'", "DA='00990505'", {}},
      {"DA='?\?/05/1999'", plain, "DA='?\?/05/1999'", "DA='199905$'", {}},
      {"DA='?\?/?\?/1999'", plain, "DA='?\?/?\?/1999'", "DA='1999$'", {}},
      {"DA='19990515'", plain, "DA='15/05/1999'", "DA='19990515'", {}},
      {"DA='199905$'", plain, "DA='?\?/05/1999'", "DA='199905$'", {}},
      {"DA=<'1999$'", negated, "DA=-<'?\?/?\?/1999'", "DA=-<'1999$'", {}},
      {"DA='19990515'", span, "DA='15/05/1999'", "DA='19990515'", {}},  // no span on a date
      {"TD='15/05/1999'", plain, "TD='15/05/1999'", "TD='19990515'", {}},
      {"TD='maggio'", span, "TD=!'maggio'", "TD=!'maggio'", {}},  // a date text searched by words
      // numbers
      {"IM='1.500'", plain, "IM='1.500'", "IM='0000001500'", {}},
      {"IM=>'001500'", plain, "IM=>'1.500'", "IM=>'0000001500'", {}},
      {"IM='1234567'", negated, "IM=-'1.234.567'", "IM=-'0001234567'", {}},
      {"DE='12,5'", plain, "DE='12,5'", "DE='000012|500'", {}},
      {"DE='0,125'", plain, "DE='0,125'", "DE='000000|125'", {}},
      // years with their era, ranges
      {"AN='1998D'", plain, "AN='1998D'", "AN='1998D'", {}},
      {"AA='0044A1998D'", plain, "AA='0044A1998D'", "AA='0044A1998D'", {}},
      {"AN=<'1998D'", plain, nullptr, nullptr, {{"S005", ""}, {"Q086", ""}}},
      {"AA=-'0044A1998D'", plain, nullptr, nullptr, {{"S005", ""}, {"Q086", ""}}},
      {"RG='10/20'", plain, "RG='10/20'", "RG='10/20'", {}},
      {"RG='10/2147483647'", plain, "RG='10/'", "RG='10/2147483647'", {}},
      {"RG='10/ '", plain, "RG='10/ '", "RG='10/ '", {}},
      // the order of the checks
      {"AU'x'", plain, nullptr, nullptr, {{"Q086", ""}}},
      {"LONGC='x'", plain, nullptr, nullptr, {{"Q086", ""}}},
      {"AU=", plain, nullptr, nullptr, {{"Q086", ""}}},
      {"ZZ='x'", plain, nullptr, nullptr, {{"A092", "ZZ"}}},
      {"AU=''", plain, nullptr, nullptr, {}},  // an empty value adds nothing, silently
      {"AU='casa'", synonyms, "AU='casa'", "AU='casa'", {}, true},
  };
  for (const Row& row : rows) {
    // New texts for each row, so that no "; " or earlier term gets into the comparison and a
    // refused row must leave both texts empty.
    QueryTexts texts;
    const TermAdded r = addFieldTerm(texts, row.term, row.options, lookUp);
    EXPECT_EQ(r.notes, row.notes) << row.term;
    EXPECT_EQ(r.beep, row.beep) << row.term;
    EXPECT_EQ(r.added, row.display != nullptr) << row.term;
    EXPECT_EQ(texts.display(), row.display ? row.display : "") << row.term;
    EXPECT_EQ(texts.query(), row.query ? row.query : "") << row.term;
  }
}

TEST(FieldTerms, TermsAreJoinedAndTheQueryRunsWithItsEnd) {
  QueryTexts texts;
  ASSERT_TRUE(addFieldTerm(texts, "AU='x'", {}, lookUp).added);
  ASSERT_TRUE(addFieldTerm(texts, "DA='15/05/1999'", {}, lookUp).added);
  EXPECT_EQ(texts.display(), "AU='x'; DA='15/05/1999'");
  EXPECT_EQ(texts.query(), "AU='x'; DA='19990515'");
  // The "#" belongs to the text that is run and not to the stored one; a term added later would
  // otherwise land behind the end mark.
  EXPECT_EQ(textToRun(texts.query()), "AU='x'; DA='19990515'#");
  EXPECT_EQ(textToRun(""), std::nullopt);  // nothing to run, not "#"
}

TEST(QueryTextLimit, RefusalLeavesBothTextsAsTheyWere) {
  // Each text may hold 31,999 characters; one more is refused, whichever text it would pass.
  for (int longer = 0; longer < 2; ++longer) {
    QueryTexts texts;
    // With a limit of 31,999 this is 31,989 characters: 11 more make 32,000 and are refused, 10
    // more make 31,999 and are taken.
    const std::string big(kQueryTextLimit - 10, 'a');
    // The display text comes first, the query text second. Just one of them is nearly full, so the
    // refusal must also hold back the text that still has room.
    ASSERT_TRUE(longer == 0 ? texts.append(big, "AU='x'") : texts.append("AU='x'", big));
    const std::string display = texts.display(), query = texts.query();
    // "; " and a term of 9 characters make 11: one too many.
    const TermAdded r = addFieldTerm(texts, "AU='1234'", {}, lookUp);
    EXPECT_FALSE(r.added);
    EXPECT_EQ(r.notes, (std::vector<Note>{{"S003", ""}}));
    EXPECT_EQ(texts.display(), display);
    EXPECT_EQ(texts.query(), query);
    // 10 characters fit exactly.
    EXPECT_TRUE(addFieldTerm(texts, "AU='123'", {}, lookUp).added);
    EXPECT_EQ((longer == 0 ? texts.display() : texts.query()).size(), kQueryTextLimit);
  }
}

TEST(QueryTextLimit, AnAppendOfSeveralPiecesIsCutBackWhole) {
  QueryTexts texts;
  ASSERT_TRUE(texts.appendTerm("AU='x'", "AU='x'"));
  // Taken before the first piece of the expansion, so that rolling back removes the pieces already
  // accepted and keeps the AU term. Without it a refusal halfway could leave an open SIN( and OR(
  // behind.
  const QueryTexts::Mark mark = texts.mark();
  ASSERT_TRUE(texts.appendTerm("SIN(TI='a'", "OR(TI='a'"));
  // Just the query text grows here, and the piece brings its own "; ". The two texts thus differ
  // in length, and the mark has to restore each to its own end.
  ASSERT_TRUE(texts.append("", "; TI='b'"));
  EXPECT_FALSE(texts.append(")", std::string(kQueryTextLimit, 'z')));
  texts.rollBack(mark);
  EXPECT_EQ(texts.display(), "AU='x'");
  EXPECT_EQ(texts.query(), "AU='x'");
}

TEST(QueryTextLimit, AFullTextRunsWithItsEndInsideItsBlock) {
  // 31,999 characters, "#" and the NUL: read under the sanitizers to the end.
  const std::string full(kQueryTextLimit, 'q');
  const auto run = textToRun(full);
  ASSERT_TRUE(run);
  // The block size counts the "#" but not the NUL: 31,999 + 1 = 32,000, which puts the NUL at
  // index kQueryTextBlock.
  EXPECT_EQ(run->size(), kQueryTextBlock);
  // The view is built from the C string and so ends at the first NUL; finding "#" last shows that
  // nothing cuts the text short before it.
  EXPECT_EQ(std::string_view(run->c_str()).back(), '#');
  EXPECT_EQ(run->c_str()[kQueryTextBlock], '\0');
}

TEST(ValuePanel, TermTable) {
  using K = PanelInput::Kind;
  struct Row {
    PanelInput in;
    PanelTerm::Status status;
    const char* term;  // or the refusal's code
  };
  // A relation of 0 means none is written; otherwise it stands between = and the opening quote.
  // Quotes inside the value are doubled, so O'Neil gives 'O''Neil'.
  auto value = [](std::string v, char rel = 0) {
    PanelInput p;
    p.kind = K::value;
    p.code = "AU";
    p.type = 1;
    p.relation = rel;
    p.value = std::move(v);
    return p;
  };
  auto date = [](std::string d, std::string m, std::string y, char rel = 0) {
    PanelInput p;
    p.kind = K::date;
    p.code = "DA";
    p.type = 10;
    p.relation = rel;
    p.day = std::move(d);
    p.month = std::move(m);
    p.year = std::move(y);
    return p;
  };
  // An empty lower bound becomes 0 and an empty upper one a blank after the slash. Ten digits
  // above 2147483647 give E055, as does a lower bound above the upper; eleven digits or a letter
  // give Q086.
  auto range = [](std::string lo, std::string hi) {
    PanelInput p;
    p.kind = K::range;
    p.code = "RG";
    p.type = 18;
    p.lower = std::move(lo);
    p.upper = std::move(hi);
    return p;
  };
  // Type 11 needs both years and type 9 takes one. Each year is filled to four digits and followed
  // by A when before Christ, else D, so 44 gives 0044A; a year with $ is not filled.
  auto years = [](int type, std::string a, bool aBC, std::string b = "", bool bBC = false) {
    PanelInput p;
    p.kind = K::years;
    p.code = "AN";
    p.type = type;
    p.firstYear = std::move(a);
    p.firstBeforeChrist = aBC;
    p.secondYear = std::move(b);
    p.secondBeforeChrist = bBC;
    return p;
  };
  using S = PanelTerm::Status;
  const Row rows[] = {
      {value(""), S::nothing, ""},
      {value("O'Neil"), S::term, "AU='O''Neil'"},
      {value("x", '>'), S::term, "AU=>'x'"},
      {value("x", '<'), S::term, "AU=<'x'"},
      {date("", "", ""), S::nothing, ""},
      {date("15", "5", "1999"), S::term, "DA='19990515'"},
      {date("1", "12", "2001", '<'), S::term, "DA=<'20011201'"},
      {date("", "", "1999"), S::term, "DA='1999$'"},
      {date("", "05", "1999"), S::term, "DA='199905$'"},
      {date("", "", "19$"), S::term, "DA='19$'"},
      {date("15", "", "1999"), S::term, "DA='1999??15'"},  // an open month inside stays open
      {date("?5", "", "1999"), S::term, "DA='1999???5'"},
      {date("", "", "199"), S::refused, "Q086"},
      {date("", "", "19x9"), S::refused, "Q086"},
      {date("", "", "19999"), S::refused, "Q086"},
      {date("?", "", "1999"), S::refused, "Q086"},
      {date("", "123", "1999"), S::refused, "Q086"},
      {date("", "a", "1999"), S::refused, "Q086"},
      {date("1", "1", ""), S::term, "DA='????0101'"},
      {range("", ""), S::nothing, ""},
      {range("5", "10"), S::term, "RG='5/10'"},
      {range("10", "5"), S::refused, "E055"},
      {range("10", ""), S::term, "RG='10/ '"},
      {range("", "5"), S::term, "RG='0/5'"},
      {range("2147483647", ""), S::term, "RG='2147483647/ '"},
      {range("2147483648", ""), S::refused, "E055"},
      {range("", "9999999999"), S::refused, "E055"},
      {range("1x", ""), S::refused, "Q086"},
      {range("12345678901", ""), S::refused, "Q086"},
      {years(11, "44", true, "1998", false), S::term, "AN='0044A1998D'"},
      {years(11, "", false, "1998", false), S::refused, "S008"},
      {years(11, "44", true, "", false), S::refused, "Q086"},
      {years(11, "4a", true, "1998", false), S::refused, "Q086"},
      {years(9, "1998", false), S::term, "AN='1998D'"},
      {years(9, "44", true), S::term, "AN='0044A'"},
      {years(9, "19$", false), S::term, "AN='19$D'"},
      {years(9, "19?8", false), S::term, "AN='19?8D'"},
      {years(9, "19x", false), S::refused, "Q086"},
      {years(9, "", false), S::nothing, ""},
  };
  for (const Row& row : rows) {
    const PanelTerm t = composePanelTerm(row.in);
    EXPECT_EQ(t.status, row.status) << row.term;
    if (row.status == S::refused) {
      // ASSERT and not EXPECT, because the next line reads notes[0], which an empty list does not
      // have.
      ASSERT_EQ(t.notes.size(), 1u) << row.term;
      EXPECT_EQ(t.notes[0].code, row.term);
    } else {
      // Also covers the rows with status nothing, whose term must be empty.
      EXPECT_EQ(t.term, row.term);
    }
  }
}

}  // namespace
}  // namespace tolmeris::ascora
