// The values of the fields that take them from a dialog: law references,
// normative links, numeric ranges, thesaurus paths and structures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolmeris/entry/law_reference.h"
#include "tolmeris/entry/range_value.h"
#include "tolmeris/entry/structure_values.h"
#include "tolmeris/entry/thesaurus_values.h"
#include "tolmeris/value_rules.h"

namespace tolmeris::entry {
namespace {

// Turns a null code into text, so that accepted cases can be compared as strings and show up
// readably in a failure message.
const char* codeOr(const char* code) {
  return code ? code : "(none)";
}

// ---- Law references ----

TEST(LawReference, ComposedFromTheBoxesAndCited) {
  struct Case {
    ValoreRifNorm boxes;
    const char* key;
    const char* citation;
  };
  // A key has 25 characters: the type as one character (10 is A, 11 is B), two for the place or
  // 00, then year, month and day in two digits each. Most types go on with a number of four
  // digits, six zeros, article and sub-article in three each; types 8 and 11 have a ten-digit
  // number and six zeros. So law 25 of 12 March 98, article 3 (2), is 1 00 98 03 12 0025 000000
  // 003 002.
  const Case cases[] = {
      {{1, "", "12", "3", "98", "25", "3", "2"}, "1009803120025000000003002", "l. 12 marzo 1998 n. 25, art. 3 (2)"},
      {{2, "LA-Lazio", "1", "1", "90", "7", "", ""}, "2LA9001010007000000000000", "l. reg. Lazio 1 gennaio 1990 n. 7"},
      {{3, "TE-Ministero del tesoro", "5", "6", "91", "44", "", ""},
       "3TE9106050044000000000000",
       "D.M. Ministero del tesoro 5 giugno 1991 n. 44"},
      {{7, "ID_Ministero dell'industria", "1", "2", "93", "12", "", ""},
       "7ID9302010012000000000000",
       "Circ. min. Ministero dell'industria 1 febbraio 1993 n. 12"},
      {{8, "", "2", "11", "97", "1234567890", "", ""}, "8009711021234567890000000",
       "Circ. 2 novembre 1997 n. 1234567890"},
      {{11, "", "30", "9", "99", "5", "", ""}, "B009909300000000005000000",
       "sent. Corte Cost. 30 settembre 1999 n. 5"},
      {{10, "", "9", "12", "5", "1", "", "4"}, "A000512090001000000000004", "regio decreto legge 9 dicembre 1905 n. 1"},
  };
  for (const Case& c : cases) {
    const Composed r = componiRifNorm(c.boxes);
    // An assertion that stops the test, since a refused reference has no value for the steps below
    // to work on.
    ASSERT_TRUE(r.accepted()) << c.key << " " << r.code;
    EXPECT_EQ(r.value, c.key);
    // What the dialog composes must also pass the check that indexing makes, or a stored value
    // could not be indexed.
    EXPECT_EQ(indexing::checkLawReference(r.value), 0) << c.key;
    std::string shown;
    // The key keeps only the two letters of a place, such as LA, so the name in the citation has
    // to be found again from that code.
    EXPECT_EQ(componiCitazione(r.value, &shown), nullptr);
    EXPECT_EQ(shown, c.citation);
  }
}

TEST(LawReference, TheFirstMissingPartIsNamed) {
  struct Case {
    ValoreRifNorm boxes;
    const char* code;
  };
  // The year is asked for before the month and the month before the day, so empty boxes give E036
  // and a year alone gives E031. Day "00" counts as missing, E030, while 32 is out of range, E011.
  // The code for a missing place or number depends on the type: a region is E033 and a ministry
  // E032, and a missing number is E034, or E035 for type 8.
  const Case cases[] = {
      {{1, "", "", "", "", "", "", ""}, "E036"},
      {{1, "", "", "", "98", "", "", ""}, "E031"},
      {{1, "", "", "13", "98", "1", "", ""}, "E040"},
      {{1, "", "", "3", "98", "1", "", ""}, "E030"},
      {{1, "", "32", "3", "98", "1", "", ""}, "E011"},
      {{1, "", "00", "3", "98", "1", "", ""}, "E030"},
      {{2, "", "1", "3", "98", "1", "", ""}, "E033"},
      {{3, "", "1", "3", "98", "1", "", ""}, "E032"},
      {{7, "", "1", "3", "98", "1", "", ""}, "E032"},
      {{1, "", "1", "3", "98", "", "", ""}, "E034"},
      {{8, "", "1", "3", "98", "", "", ""}, "E035"},
      {{11, "", "1", "3", "98", "", "", ""}, "E034"},
      {{1, "", "1", "3", "9x", "1", "", ""}, "E013"},
      {{1, "", "1", "3", "98", "1", "a", ""}, "E013"},
      {{0, "", "1", "3", "98", "1", "", ""}, "Q087"},
  };
  for (const Case& c : cases) {
    const Composed r = componiRifNorm(c.boxes);
    EXPECT_STREQ(codeOr(r.code), c.code) << c.boxes.type << "/" << c.boxes.day << "/" << c.boxes.month;
    // A refusal leaves no partly built key behind.
    EXPECT_TRUE(r.value.empty());
  }
}

TEST(LawReference, CitationsOfStoredReferences) {
  struct Case {
    const char* key;
    const char* code;
    const char* citation;
  };
  // Without a day the citation shrinks to number and year, so month 03 with day 00 still gives "l.
  // 25/98". Place 00 of type 3 just leaves the ministry out, but an unknown place code is refused:
  // E045 for a region, E044 for a ministry.
  const Case cases[] = {
      {"1009803000025000000000000", nullptr, "l. 25/98"},                  // day 00
      {"1009803120025000000000002", nullptr, "l. 12 marzo 1998 n. 25"},    // article 000 hides the sub-article
      {"8009800000000000025000000", nullptr, "Circ. 25/98"},
      {"3009106050044000000000000", nullptr, "D.M. 5 giugno 1991 n. 44"},  // no ministry
      {"X009803120025000000000000", "Q087", ""},
      {"2ZZ9803120025000000000000", "E045", ""},
      {"3ZZ9803120025000000000000", "E044", ""},
      {"", "Q087", ""},
  };
  for (const Case& c : cases) {
    // The text starts filled to prove that a refusal clears it and does not leave the previous
    // citation in place.
    std::string shown = "left over";
    EXPECT_STREQ(codeOr(componiCitazione(c.key, &shown)), codeOr(c.code)) << c.key;
    EXPECT_EQ(shown, c.citation) << c.key;
  }
}

// The type is read from the number that opens the line. Numbers past the last type and lines
// without a number give 0, which componiRifNorm refuses with Q087.
TEST(LawReference, ActTypesOfTheList) {
  EXPECT_EQ(actTypeOfLine("01-legge statale"), 1);
  EXPECT_EQ(actTypeOfLine("11-sentenza Corte Costituzionale"), 11);
  EXPECT_EQ(actTypeOfLine("12-x"), 0);
  EXPECT_EQ(actTypeOfLine("x"), 0);
  // Each line of the list must lead back to its own type, so the numbers in the texts and the
  // order of the table have to change together.
  for (int type = 1; type <= kActTypes; ++type) EXPECT_EQ(actTypeOfLine(actTypeTraits(type).line), type);
  EXPECT_EQ(actTypeTraits(8).numberWidth, 10u);
  EXPECT_STREQ(actTypeTraits(7).numberLabel, "circ min");
  EXPECT_EQ(actTypeTraits(2).places, PlaceList::regions);
  EXPECT_FALSE(actTypeTraits(3).article);
}

// ---- Normative links ----

TEST(NormativeLink, CircularReferencesOfTheLinkDialog) {
  struct Case {
    const char *day, *month, *year, *protocol;
    const char* code;
    const char* key;
  };
  // The year may have one, two or four digits: "7" becomes 07 and "1998" becomes 98, but three
  // digits are refused with E037. The protocol is padded to ten digits, so "123" and "0000000123"
  // give the same key.
  const Case cases[] = {
      {"5", "3", "1998", "123", nullptr, "8009803050000000123000000"},  // four digits keep the last two
      {"05", "03", "98", "0000000123", nullptr, "8009803050000000123000000"},
      {"1", "1", "7", "9", nullptr, "8000701010000000009000000"},
      {"5", "3", "998", "1", "E037", ""},
      {"5", "3", "", "1", "E036", ""},
      {"5", "3", "98", "", "E035", ""},
      {"5", "", "98", "1", "E031", ""},
      {"", "3", "98", "1", "E030", ""},
      {"5", "13", "98", "1", "E040", ""},
      {"32", "3", "98", "1", "E011", ""},
      {"5", "3", "98", "12a", "E013", ""},
  };
  for (const Case& c : cases) {
    const Composed r = riferimentoCircolare(c.day, c.month, c.year, c.protocol);
    EXPECT_STREQ(codeOr(r.code), codeOr(c.code)) << c.year << " " << c.protocol;
    EXPECT_EQ(r.value, c.key);
  }
}

// Every day and month typed into the two dialogs, as one or two digits: the
// dialog takes exactly the dates that indexing's format check takes, so a
// value the dialog stored never stops an indexing run.
TEST(NormativeLink, DialogDatesAreTheDatesIndexingTakes) {
  auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  // The list holds 0 to 99 as typed plus "00" to "09", 110 texts in all, which makes 12100 pairs
  // of day and month. It covers both spellings of a single digit and values far outside the
  // calendar.
  std::vector<std::string> typed;
  for (int n = 0; n < 100; ++n) {
    typed.push_back(std::to_string(n));
    if (n < 10) typed.push_back(two(n));
  }
  for (const std::string& month : typed) {
    for (const std::string& day : typed) {
      // The month comes before the day in the key, although the dialogs take the day first.
      const std::string date = two(std::stoi(month)) + two(std::stoi(day));
      const std::string law = "10098" + date + "0025000000000000";
      const Composed r = componiRifNorm({1, "", day, month, "98", "25", "", ""});
      // The two answers are compared as equals, so the test fails when the dialog is too lenient
      // and also when it is too strict.
      EXPECT_EQ(r.accepted(), indexing::checkLawReference(law) == 0) << "law reference " << day << "/" << month;
      if (r.accepted()) EXPECT_EQ(r.value, law);

      const std::string circular = "80098" + date + "0000000123000000";
      const Composed c = riferimentoCircolare(day, month, "98", "123");
      // The same reference fills both halves of the link, so this one date decides the whole
      // check.
      EXPECT_EQ(c.accepted(), indexing::checkNormativeLink(legame(circular, '0', circular)) == 0)
          << "link " << day << "/" << month;
      if (c.accepted()) EXPECT_EQ(c.value, circular);
    }
  }
}

TEST(NormativeLink, ItemsCarryTheActivePartAndAreShown) {
  const std::string active = "8009901010009876543000000";
  const std::string passive = "8009803050000000123000000";
  // Both links are made without an active part; applicaParteAttiva then writes the same one into
  // every item of the list.
  std::vector<std::string> items = {legame(passive, '1'), legame(passive, '0')};
  applicaParteAttiva(&items, active);
  ASSERT_EQ(items.size(), 2u);
  for (const std::string& item : items) {
    EXPECT_EQ(item.size(), kLinkLength);
    // The active part takes characters 26 to 50, with a blank on each side at 25 and 51.
    EXPECT_EQ(item.substr(26, 25), active);
    EXPECT_EQ(item[25], ' ');
    EXPECT_EQ(item[51], ' ');
    EXPECT_EQ(indexing::checkNormativeLink(item), 0) << item;
  }
  EXPECT_EQ(parteAttiva(items), active);
  std::string text;
  // The text for the list leaves out the active part, which is the same for all items; testoLegame
  // puts it in front. The kind of link gives the verb: '1' is "abroga" and '0' is "cita".
  EXPECT_EQ(testoLegameLista(items[0], &text), nullptr);
  EXPECT_EQ(text, "abroga Circ. 5 marzo 1998 n. 123");
  EXPECT_EQ(testoLegame(items[1], &text), nullptr);
  EXPECT_EQ(text, "Circ. 1 gennaio 1999 n. 9876543 cita Circ. 5 marzo 1998 n. 123");
  const CircularBoxes boxes = caselleCircolare(active);
  // Splitting a reference into boxes keeps day, month and year at two digits but drops the zeros
  // in front of the protocol.
  EXPECT_EQ(boxes.day + "/" + boxes.month + "/" + boxes.year + " " + boxes.protocol, "01/01/99 9876543");
}

// A field confirmed without links holds the placeholder item alone, which
// indexing takes; it leaves the list once a link joins it.
TEST(NormativeLink, PlaceholderOfAFieldWithoutLinks) {
  const std::string active = "8009901010009876543000000";
  std::vector<std::string> items;
  // An empty list does not stay empty: the active part needs an item to be stored in.
  applicaParteAttiva(&items, active);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(isLinkPlaceholder(items[0]));
  // The placeholder has blanks where the passive part and its separator would be, then the 25
  // characters of the active part and three more blanks, 54 in all.
  EXPECT_EQ(items[0], std::string(26, ' ') + active + "   ");
  EXPECT_EQ(indexing::checkNormativeLink(items[0]), 0);
  std::string text;
  EXPECT_EQ(testoLegame(items[0], &text), nullptr);
  EXPECT_EQ(text, "Circ. 1 gennaio 1999 n. 9876543");
  // With no passive part the list has nothing to show, so this text is refused although
  // testoLegame accepts the same item.
  EXPECT_STREQ(testoLegameLista(items[0], &text), "Q087");

  // The link goes in front of the placeholder, so the removal must find the placeholder at any
  // position and not just at the start.
  items.insert(items.begin(), legame("8009803050000000123000000", '3'));
  applicaParteAttiva(&items, active);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FALSE(isLinkPlaceholder(items[0]));
}

// ---- Numeric ranges ----

TEST(NumericRange, BoundsAtTheEdgesOfTheStoredWidth) {
  struct Case {
    const char *lower, *upper;
    const char* code;
    const char* stored;
  };
  // Each bound is stored in ten digits. An empty upper bound is stored as 2147483647, the largest
  // 32-bit signed integer, so 2147483646 is the largest upper bound tried here as typed text. A
  // bound of 23 digits would overflow even 64 bits; it has to give E055 and not a wrapped number.
  // A minus sign is no digit, hence E013.
  const Case cases[] = {
      {"0", "2147483646", nullptr, "0000000000|2147483646"},
      {"2147483646", "", nullptr, "2147483646|2147483647"},
      {"1", "12345678901", "E055", ""},
      {"12345678901234567890123", "", "E055", ""},
      {"1", "-5", "E013", ""},
      {"x", "", "E013", ""},
  };
  for (const Case& c : cases) {
    const RangeOutcome r = controllaIntervallo(c.lower, c.upper);
    EXPECT_STREQ(codeOr(r.code), codeOr(c.code)) << c.lower << "/" << c.upper;
    EXPECT_EQ(r.stored, c.stored);
  }
  // The reserved maximum is shown as an open end, so the user sees the empty box again and not the
  // number.
  EXPECT_EQ(intervalloMostrato("2147483646|2147483647"), "2147483646/");
}

// ---- Thesaurus paths ----

TEST(ThesaurusValues, LinesAndValuesRoundTrip) {
  struct Case {
    const char* value;
    const char* line;
  };
  // The levels of a path are split at the bar, numbered from 1 and put in quotes, and a quote
  // inside a level is doubled. A level that is a single quote therefore becomes four: the opening
  // one, the doubled one and the closing one. An empty level keeps its number, so "a||b" comes
  // back with three levels.
  const Case cases[] = {
      {"a|l'x", "1-'a'; 2-'l''x'"},
      {"a|b|c", "1-'a'; 2-'b'; 3-'c'"},
      {"diritto", "1-'diritto'"},
      {"'", "1-''''"},
      {"a||b", "1-'a'; 2-''; 3-'b'"},
      {"it's|o''k", "1-'it''s'; 2-'o''''k'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lineaThes(c.value), c.line);
    // Reading must undo the doubling exactly, or a path would change each time it passes through
    // the dialog.
    EXPECT_EQ(valoreThes(c.line), c.value) << c.line;
  }
  EXPECT_EQ(lineaPercorso({"a", "l'x"}), "1-'a'; 2-'l''x'");
  EXPECT_EQ(valoreThes("no quotes"), "");
  // A quote that is not closed runs to the end of the line; a line without quotes gives an empty
  // value.
  EXPECT_EQ(valoreThes("1-'open"), "open");
}

// ---- Structures ----

TEST(StructureValues, ComposedFromTheGrid) {
  const std::vector<SubField> three = {{4, 10}, {4, 10}, {4, 10}};
  StructureGrid grid(3);
  // Cells are addressed by sub-field first and repetition second. Only the middle sub-field is
  // filled, and the empty ones on both sides still keep their bars, because a value's position
  // tells which sub-field it belongs to.
  grid.cells[1][0] = {"x"};
  EXPECT_EQ(componiValoriStruttura(three, grid), std::vector<std::string>{"|x|"});

  const std::vector<SubField> withMulti = {{4, 10}, {8, 5}};
  StructureGrid multi(2);
  multi.cells[0][0] = {"t"};
  multi.cells[1][0] = {"a", "b"};
  multi.cells[0][2] = {"u"};  // repetition 1 is empty
  const std::vector<std::string> values = componiValoriStruttura(withMulti, multi);
  EXPECT_EQ(values, (std::vector<std::string>{"t|a#b#", "u|"}));

  // Split again, the filled repetitions are numbered from 0 without a gap.
  const StructureGrid back = scomponiValoriStruttura(withMulti, values);
  EXPECT_EQ(back.cells[0][0], StructureGrid::Cell{"t"});
  EXPECT_EQ(back.cells[1][0], (StructureGrid::Cell{"a", "b"}));
  EXPECT_EQ(back.cells[0][1], StructureGrid::Cell{"u"});
  EXPECT_TRUE(back.cells[1][1].empty());
  EXPECT_TRUE(back.cells[0][2].empty());
  // A grid with nothing filled gives no values at all, not one value made of bars.
  EXPECT_TRUE(componiValoriStruttura(three, StructureGrid(3)).empty());
}

TEST(StructureValues, StoredValuesCutToFit) {
  const std::vector<SubField> subFields = {{4, 5}, {8, 3}};
  // The text is cut to 5 and each multiple item to 3. "tail" is dropped because no "#" ends it,
  // and "extra" and "more" because there are only two sub-fields. Composing the grid again
  // therefore gives a shorter value than the one that was split.
  const StructureGrid grid = scomponiValoriStruttura(subFields, {"abcdefgh|wxyz#b#tail|extra|more"});
  EXPECT_EQ(grid.cells[0][0], StructureGrid::Cell{"abcde"});
  EXPECT_EQ(grid.cells[1][0], (StructureGrid::Cell{"wxy", "b"}));
  EXPECT_EQ(componiValoriStruttura(subFields, grid), std::vector<std::string>{"abcde|wxy#b#"});

  // 300 values and 300 sub-fields keep 256 of each.
  const std::vector<SubField> wide(300, SubField{4, 2});
  std::string row;
  for (int s = 0; s < 300; ++s) row += "zz|";
  const StructureGrid big = scomponiValoriStruttura(wide, std::vector<std::string>(300, row));
  ASSERT_EQ(big.cells.size(), kStructureColumns);
  const std::vector<std::string> composed = componiValoriStruttura(wide, big);
  // The next line reads element 255, so the test must stop here if fewer values came out.
  ASSERT_EQ(composed.size(), kStructureRows);
  // 256 sub-fields of "zz" make 512 characters and the 255 bars between them bring the value to
  // 767, that is 256 * 3 - 1.
  EXPECT_EQ(composed[255].size(), 256u * 3 - 1);
}

TEST(StructureValues, CellTextsByType) {
  struct Case {
    SubField subField;
    const char* typed;
    const char* code;
    const char* stored;
    const char* grid;
    const char* editor;
  };
  // Type 15 shows thousands with points in the grid but plain digits in the editor, where a point
  // would be refused on the next store. A zero stays visible for type 15 and is shown as empty for
  // type 19, though both store it in full width. Type 22 has six digits before the comma at length
  // 10, and a letter there gives E003, not the E013 of the other two number types.
  const Case cases[] = {
      {{15, 10}, "1234", nullptr, "0000001234", "1.234", "1234"},
      {{15, 10}, "1000000", nullptr, "0001000000", "1.000.000", "1000000"},
      {{15, 10}, "0", nullptr, "0000000000", "0", "0"},
      {{15, 10}, "12a", "E013", "", "", ""},
      {{19, 5}, "007", nullptr, "00007", "7", "7"},
      {{19, 5}, "0", nullptr, "00000", "", ""},
      {{19, 5}, "123456", "E013", "", "", ""},
      {{22, 10}, "12,5", nullptr, "000012,500", "12,500", "12,500"},
      {{22, 10}, "7", nullptr, "000007,000", "7,000", "7,000"},
      {{22, 10}, "1,2345", "E038", "", "", ""},
      {{22, 10}, "1234567", "E039", "", "", ""},
      {{22, 10}, "1,2,3", "E003", "", "", ""},
      {{22, 10}, "1a", "E003", "", "", ""},
      {{4, 5}, "abc de", nullptr, "abc d", "abc d", "abc d"},
  };
  for (const Case& c : cases) {
    const CellText t = normalizzaSottoCampo(c.typed, c.subField);
    EXPECT_STREQ(codeOr(t.code), codeOr(c.code)) << c.subField.type << " " << c.typed;
    // A refused text has no stored form, so there is nothing to format.
    if (t.code) continue;
    EXPECT_EQ(t.text, c.stored);
    EXPECT_EQ(formattaSottoCampo(c.subField, t.text, CellView::grid), c.grid);
    EXPECT_EQ(formattaSottoCampo(c.subField, t.text, CellView::editor), c.editor);
  }
}

TEST(StructureValues, DateCells) {
  struct Case {
    const char *day, *month, *year;
    const char* code;
    const char* stored;
  };
  // Three empty boxes are accepted and store an empty text. Unlike collectDate, which answers a
  // letter in the month with E012, a letter in the day of a cell is simply a date that does not
  // exist, E004.
  const Case cases[] = {
      {"", "", "", nullptr, ""},           {"1", "2", "2000", nullptr, "01022000"},
      {"", "", "1998", nullptr, "00001998"}, {"1", "2", "98", "E037", ""},
      {"31", "2", "2000", "E004", ""},     {"x", "2", "2000", "E004", ""},
  };
  for (const Case& c : cases) {
    const CellText t = cellaData(c.day, c.month, c.year);
    EXPECT_STREQ(codeOr(t.code), codeOr(c.code)) << c.day << "/" << c.month << "/" << c.year;
    EXPECT_EQ(t.text, c.stored);
  }
}

}  // namespace
}  // namespace tolmeris::entry
