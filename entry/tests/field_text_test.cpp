// What the field editors show and keep: the text taken for storing, the rows
// of a value file, the text an editor starts with, and the decisions of the
// editors' keys.
#include "field_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolmeris/field_types.h"

namespace tolmeris::entry {
namespace {

TEST(FieldText, TextTakenForStoringByType) {
  struct Case {
    int type;
    const char* source;
    size_t first, end;
    const char* kept;
  };
  const Case cases[] = {
      // The long texts, the image name and the dictionary keep every character.
      {kFullText, "one\r\ntwo | three;  ", 0, 20, "one\r\ntwo | three;"},
      {kFullTextNotIndexed, "a\r\n", 0, 3, "a\r\n"},
      {kImage, "pic|1;", 0, 6, "pic|1;"},
      {kDictionary, "x\r\ny", 0, 4, "x\r\ny"},
      // Single values lose their line breaks, not their bars.
      {kAlphanumeric, "one\r\ntwo|x;", 0, 11, "one  two|x;"},
      {kTable, "a\nb", 0, 3, "a b"},
      // Values of a list lose the list's separators too.
      {kTableMulti, "a|b;c\r\n", 0, 7, "a b c"},
      {kMulti, "a;b", 0, 3, "a b"},
      {kLawReference, "1|2", 0, 3, "1 2"},
      {kMultiNotIndexed, "a|", 0, 2, "a"},
      {kNormativeLink, "l;k", 0, 3, "l k"},
      {kOleObject, "o|", 0, 2, "o"},
      {kDbLink, "d;b", 0, 3, "d b"},
      {kTableMultiSpan, "x|y", 0, 3, "x y"},
      {kMultiSpan, "x;y", 0, 3, "x y"},
      {kDbLinkSpan, "x|y", 0, 3, "x y"},
      // The range, its ends and the trailing blanks.
      {kAlphanumeric, "abcdef", 2, 4, "cd"},
      {kAlphanumeric, "abc   ", 0, 6, "abc"},
      {kAlphanumeric, "   ", 0, 3, ""},
      {kAlphanumeric, "\r\n", 0, 2, ""},
      {kAlphanumeric, "abc", 2, 2, ""},
      {kAlphanumeric, "abc", 3, 1, ""},
      {kAlphanumeric, "abc", 1, 99, "bc"},
      {kAlphanumeric, "abc", 7, 9, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " '" + c.source + "'");
    EXPECT_EQ(estraiTestoCampo(c.source, c.type, c.first, c.end), c.kept);
  }
}

TEST(FieldText, RowsOfAValueFile) {
  using Rows = std::vector<std::string>;
  auto record = [](std::string value, size_t length) {
    value.resize(length, '\0');
    return value;
  };
  const std::string blanks = std::string("Roma") + std::string(6, ' ');
  struct Case {
    const char* what;
    std::string bytes;
    int length;
    Rows rows;
  };
  const Case cases[] = {
      {"records ended by NUL or blanks", record("Roma", 10) + blanks + record("Milano", 10), 10,
       Rows{"Roma", "Roma", "Milano"}},
      {"a whole record without an end", "ABCDEFGHIJ" + record("x", 10), 10, Rows{"ABCDEFGHIJ", "x"}},
      {"deleted and empty records", record("*Roma", 10) + record("", 10) + std::string(10, ' ') + record("Pisa", 10),
       10, Rows{"Pisa"}},
      {"a star inside a value", record("A*B", 10), 10, Rows{"A*B"}},
      {"a partial last record", record("Roma", 10) + "Mil", 10, Rows{"Roma"}},
      {"an empty file", "", 10, Rows{}},
      {"a file shorter than one record", "Rom", 10, Rows{}},
      {"no length", record("Roma", 10), 0, Rows{}},
      {"a negative length", record("Roma", 10), -4, Rows{}},
      // Longer than the largest field: read whole, never cut into pieces.
      {"records of 300 bytes", std::string(300, 'a') + record("b", 300), 300, Rows{std::string(300, 'a'), "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tableFileRows(c.bytes, c.length), c.rows);
  }
}

TEST(FieldText, WhatAnEditorStartsWith) {
  struct Case {
    int type;
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {
      {kCurrency, "00000000000000001200", "1200"},
      {kCurrency, "00000000", ""},
      {kInteger, "0042", "42"},
      {kInteger, "0", ""},
      {kInteger, "4200", "4200"},
      {kDecimal, "0000000000000012|500", "12,500"},
      {kDecimal, "0000|500", ",500"},
      // Other types show the stored text as it is, zeros and bars with it.
      {kAlphanumeric, "007|x", "007|x"},
      {kAutonumber, "AB0007", "AB0007"},
      {kFullText, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " '" + c.stored + "'");
    EXPECT_EQ(editorText(c.type, c.stored), c.shown);
  }
  struct DateCase {
    const char* stored;
    DateParts parts;
  };
  const DateCase dates[] = {
      {"05041998", {"05", "04", "1998"}},
      {"00001998", {"00", "00", "1998"}},
      {"0504", {"05", "04", ""}},
      {"", {"", "", ""}},
  };
  for (const DateCase& d : dates) {
    SCOPED_TRACE(d.stored);
    const DateParts p = dateParts(d.stored);
    EXPECT_EQ(p.day, d.parts.day);
    EXPECT_EQ(p.month, d.parts.month);
    EXPECT_EQ(p.year, d.parts.year);
  }
}

TEST(FieldText, KeysOfTheEditors) {
  // The integer editor: "-", "." and letters are refused; digits and control characters pass.
  for (unsigned c : {unsigned('-'), unsigned('.'), unsigned(' '), unsigned('/'), unsigned(':'), unsigned('a'), 0xE0u})
    EXPECT_TRUE(integerEditorRefuses(c)) << c;
  for (unsigned c : {unsigned('0'), unsigned('9'), 8u, 9u, 13u, 3u}) EXPECT_FALSE(integerEditorRefuses(c)) << c;

  struct Move {
    int current, count;
    bool down;
    int selected;
  };
  const Move moves[] = {
      {-1, 5, true, 0}, {-1, 5, false, 0},  // no selection: the first row
      {0, 5, false, 0}, {4, 5, true, 4},    // held at the ends
      {2, 5, true, 3},  {2, 5, false, 1},  {-1, 0, true, -1},
  };
  for (const Move& m : moves) {
    EXPECT_EQ(movedListSelection(m.current, m.count, m.down), m.selected) << m.current << " " << m.down;
  }

  struct Tab {
    int from;
    bool shift;
    int to;  // 0: Tab leaves the date
  };
  const Tab tabs[] = {{301, false, 302}, {302, false, 303}, {303, false, 0},
                      {301, true, 0},    {302, true, 301},  {303, true, 302}};
  for (const Tab& t : tabs) EXPECT_EQ(datePartAfterTab(t.from, t.shift), t.to) << t.from << " " << t.shift;

  EXPECT_TRUE(holdsValue(" a "));
  EXPECT_FALSE(holdsValue(" \r\n "));
  EXPECT_FALSE(holdsValue(""));
}

}  // namespace
}  // namespace tolmeris::entry
