/*
 * Runs parseDescription on small database descriptions held in string literals. The first test
 * takes one text that is accepted and follows its values into the Description, its fields and
 * their sub-fields. The second feeds in texts that must be refused and compares the line number of
 * the first problem reported. No state is shared, as each parse starts from its own text.
 */
#include "description.h"

#include <gtest/gtest.h>

namespace tolmeris::definer {
namespace {

TEST(Description, ReadsTheDatabaseFieldsOptionsAndSubFields) {
  // Line endings are mixed on purpose, and the spaces after the database name must not end up in
  // it.
  const auto parsed = parseDescription(
      "# demo\r\n"
      "database 0 Leggi regionali  \r\n"
      "\n"
      "field TIP \"Tipo atto\"   06 30  indexed required\n"
      "field PRO \"Protocollo\"  20 -   indexed prefix=PR start=00001\n"
      "field LNK \"Collegati\"   25 40  indexed span target=\"Altra banca\"\n"
      "field ART \"Articoli\"    21 1   indexed\n"
      "  sub ANU \"Numero\"      19 5   nodup\n"
      "  sub RUB \"Rubrica\"     04 100 span\n");
  // The message is evaluated only when the assertion fails, so problems[0] is not touched while
  // the list is empty.
  ASSERT_TRUE(parsed.ok()) << parsed.problems[0].what;
  const Description& d = parsed.description;
  EXPECT_EQ(d.name, "Leggi regionali");
  EXPECT_EQ(d.kind, 0);
  ASSERT_EQ(d.fields.size(), 4u);
  const FieldLine& tip = d.fields[0];
  // The comment and the blank line count too: comment 1, database 2, blank 3, first field 4.
  EXPECT_EQ(tip.line, 4);
  EXPECT_EQ(tip.page.code, "TIP");
  EXPECT_EQ(tip.page.name, "Tipo atto");
  EXPECT_EQ(tip.page.type, 6);
  EXPECT_EQ(tip.page.length, "30");
  EXPECT_TRUE(tip.page.indexed);
  EXPECT_TRUE(tip.page.required);
  EXPECT_FALSE(tip.page.spanText);
  EXPECT_FALSE(tip.page.noDuplicates);
  // A dash for the length arrives as empty text. Lengths and the autonumber start stay text, so
  // the zeros of 00001 survive, while type 06 becomes the number 6.
  EXPECT_EQ(d.fields[1].page.length, "");
  EXPECT_EQ(d.fields[1].prefix, "PR");
  EXPECT_EQ(d.fields[1].start, "00001");
  EXPECT_EQ(d.fields[2].target, "Altra banca");
  EXPECT_TRUE(d.fields[2].page.spanText);
  ASSERT_EQ(d.fields[3].subFields.size(), 2u);
  const SubFieldLine& rub = d.fields[3].subFields[1];
  EXPECT_EQ(rub.code, "RUB");
  EXPECT_EQ(rub.name, "Rubrica");
  EXPECT_EQ(rub.type, 4);
  EXPECT_EQ(rub.length, "100");
  EXPECT_TRUE(rub.spanText);
  EXPECT_TRUE(d.fields[3].subFields[0].noDuplicates);
  // Without a number before the name the kind is 1, so the 0 read above came from the text.
  EXPECT_EQ(parseDescription("database Leggi\nfield A \"B\" 1 -\n").description.kind, 1);
}

TEST(Description, LinesThatCannotBeReadAreNamed) {
  // The line is 0 when the problem belongs to no single line, as with a description that has no
  // field.
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"field TIT \"Titolo\" 01 20\n", 1},
      {"database Leggi\n", 0},
      {"", 0},
      {"database Leggi\ndatabase Altra\nfield A \"B\" 1 -\n", 2},
      {"database Un nome di più di venti caratteri\nfield A \"B\" 1 -\n", 1},
      {"database Leggi\nfield TITO \"Titolo\" 01 20\n", 2},
      {"database Leggi\nfield TIT Titolo 01 20\n", 2},
      {"database Leggi\nfield TIT \"Titolo 01 20\n", 2},
      {"database Leggi\nfield TIT \"Un titolo di trenta caratteri!\" 01 20\n", 2},
      {"database Leggi\nfield TIT \"Titolo\" uno 20\n", 2},
      {"database Leggi\nfield TIT \"Titolo\" 01 2x\n", 2},
      {"database Leggi\nfield TIT \"Titolo\" 01 20 indicizzato\n", 2},
      {"database Leggi\nfield TIT \"Titolo\" 01\n", 2},
      {"database Leggi\nsub A \"B\" 4 5\n", 2},
      {"database Leggi\nfield A \"B\" 21 1\nsub A \"B\" 4 5 required\n", 3},
      {"database Leggi\ntable A\n", 2},
  };
  for (const Case& c : cases) {
    const auto parsed = parseDescription(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.problems[0].line, c.line) << c.text;
  }
  // Codes 100 to 355 keep three characters and all names differ, so only the number of sub-fields
  // can be refused.
  std::string many = "database Leggi\nfield ART \"Articoli\" 21 1 indexed\n";
  for (int i = 0; i < 256; ++i) many += "sub " + std::to_string(100 + i) + " \"S" + std::to_string(i) + "\" 4 5\n";
  const auto parsed = parseDescription(many);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.problems[0].line, 3 + 255);
}

}  // namespace
}  // namespace tolmeris::definer
