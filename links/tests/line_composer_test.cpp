/*
 * Checks how the text of a stored record becomes the rows of a link window. The rendering tests
 * build a field list and a layout of one block, hand both to a FontiRighe with a fixed-width
 * measure, and pass componiRigheLegame the text made by recordText. The rows that come back are
 * compared by text, group and field code, or by text alone where only the wrapping matters. The
 * last test calls formattaValore and separatoreParola directly, with no layout or record.
 */
#include "line_composer.h"

#include <gtest/gtest.h>

#include <tuple>

#include "tolmeris/link_chain.h"
#include "tolmeris/record_store.h"

namespace tolmeris::links {
namespace {

// Every character is 10 units wide.
int32_t fixed(const layout::PackedFont&, std::string_view text) {
  // The font is ignored, so a width divided by 10 is the number of characters that fit: 1000
  // leaves room for 100, enough to keep wrapping out of the tests that are not about it.
  return static_cast<int32_t>(text.size()) * 10;
}

// A caption comes out as a piece of its own with an empty field code, ahead of the value.
layout::SubItem entry(const std::string& code, const std::string& caption = "", const std::string& closing = "") {
  layout::SubItem e;
  e.code = code;
  e.firstText = caption;
  e.secondText = closing;
  return e;
}

// Values are matched to fields by position, so a field without a value still needs an empty string
// to hold its place.
std::string recordText(const std::vector<std::string>& values) {
  std::vector<std::string> closed;
  for (const auto& v : values) closed.push_back(v);
  return records::composeRecordText(closed);
}

// The part of a RigaLegame most tests compare; the database is not in it and has to be checked on
// the line itself.
struct Shown {
  std::string text;
  int32_t group;
  std::string code;
  bool operator==(const Shown&) const = default;
};

std::vector<Shown> shown(const std::vector<RigaLegame>& lines) {
  std::vector<Shown> out;
  for (const auto& l : lines) out.push_back({l.text, l.group, l.fieldCode});
  return out;
}

// The group is the number of the screen row, and pieces side by side share it: "Titolo: " and
// "Legge" are both in 1, the CR LF inside the value moves on to 2, and the date, the structure and
// the amount follow "sul lavoro" there.
TEST(LineComposer, FieldsByLayoutWithRightsTypesAndLineBreaks) {
  // The third member is the type that picks the formatting: 10 turns 01021999 into 01/02/1999, 15
  // drops leading zeros and groups the thousands, 21 shows the field's name instead of its value.
  const std::vector<CampoLegame> fields = {{"TIT", "Titolo", 1},
                                           {"DAT", "Data", 10},
                                           {"SEG", "Segreto", 1},
                                           {"STR", "Struttura", 21},
                                           {"IMP", "Importo", 15}};
  layout::LayoutEntry layout;
  layout::Item block;
  block.text = "Atto";
  block.subItems = {entry("TIT", "Titolo: "), entry("DAT"), entry("SEG", "Segreto: "), entry("STR"),
                    entry("IMP", "", "0")};
  layout.items.push_back(block);
  FontiRighe s;
  s.fields = &fields;
  s.measure = fixed;
  s.width = 1000;
  s.mayShow = [](const CampoLegame& f) { return f.name != "Segreto"; };
  const std::string text = recordText({"Legge\r\nsul\tlavoro", "01021999", "nascosto", "valore", "0001234567"});
  const auto lines = componiRigheLegame(text, layout, s);
  ASSERT_TRUE(lines);
  // The hidden field leaves neither caption nor value; a structure shows its
  // name; CR LF starts a new line, TAB shows as a blank; a closing text "0..." is none.
  EXPECT_EQ(shown(*lines), (std::vector<Shown>{{"Atto", 0, ""},
                                               {"Titolo: ", 1, ""},
                                               {"Legge", 1, "TIT"},
                                               {"sul lavoro", 2, "TIT"},
                                               {"01/02/1999", 2, "DAT"},
                                               {"Struttura", 2, "STR"},
                                               {"1.234.567", 2, "IMP"}}));
  // Mode 1 leaves the structure out.
  s.withoutObjects = true;
  // Text, layout and sources are the same as above except for the flag, so a missing STR piece can
  // only come from it.
  const auto without = componiRigheLegame(text, layout, s);
  ASSERT_TRUE(without);
  for (const auto& l : *without) EXPECT_NE(l.fieldCode, "STR");
}

// Only a CR ends a value's line (CR LF once): a lone LF stays in its line,
// so a span placed by the running sum of the line lengths, as the main
// program places it, falls on the same characters here.
TEST(LineComposer, ALoneLineFeedStaysInItsLineAndSpansAfterItKeepTheirPlace) {
  const std::vector<CampoLegame> fields = {{"TES", "Testo", 1}};
  layout::LayoutEntry layout;
  layout::Item block;
  block.subItems = {entry("TES")};
  layout.items.push_back(block);
  // mayShow is left unset here, and the field is shown all the same.
  FontiRighe s;
  s.fields = &fields;
  s.measure = fixed;
  s.width = 1000;
  const std::string value = "uno\ndue\r\ntre\rquattro";
  const auto lines = componiRigheLegame(recordText({value}), layout, s);
  ASSERT_TRUE(lines);
  EXPECT_EQ(shown(*lines), (std::vector<Shown>{{"uno\ndue", 0, "TES"}, {"tre", 1, "TES"}, {"quattro", 2, "TES"}}));
  // Line ends count for nothing in these lengths, which are 7, 3 and 7. "quattro" is therefore at
  // offset 10, although it starts at byte 13 of the stored value.
  std::vector<size_t> lengths;
  for (const auto& l : *lines) lengths.push_back(l.text.size());
  // "due" starts 4 characters into the field's text, "quattro" after 7 + 3.
  for (auto [start, length, text] : {std::tuple{4, 3, "due"}, std::tuple{10, 7, "quattro"}}) {
    const auto pieces = stretchPieces(lengths, start, length);
    ASSERT_EQ(pieces.size(), 1u) << text;
    EXPECT_EQ((*lines)[pieces[0].line].text.substr(pieces[0].start, pieces[0].length), text);
  }
}

// Law references, normative links and link-to-database fields are shown as
// the main program's record window shows them: readable citations with their
// relation words, inverse relations from the key index, one row per linked
// record with its target database; a value that cannot be shown fails the
// rendering after its message.
TEST(LineComposer, CitationsRelationsAndDatabaseLinks) {
  const std::vector<CampoLegame> fields = {
      {"RIF", "Riferimenti", 13, 1}, {"REL", "Relazioni", 23, 2}, {"COL", "Collegati", 25, 3}};
  layout::LayoutEntry layout;
  layout::Item block;
  block.subItems = {entry("RIF"), entry("REL"), entry("COL")};
  layout.items.push_back(block);
  // Keys are 25 characters long, padded with blanks. In the first, 950312 is shown as 12 marzo
  // 1995 and 0045 as n. 45.
  const std::string dpr = "5009503120045000000003002", circ = "7ID8812010012            ";
  const std::string own = "1  9306070012            ";
  // Two items: this act's own key at 26 of the first, relations "1" and "2".
  const std::string rel = dpr + " " + own + " 1 \r\n" + circ + " " + own + " 2 ";
  std::vector<std::string> asked;
  std::vector<std::string> reported;
  FontiRighe s;
  s.fields = &fields;
  s.measure = fixed;
  s.width = 10000;
  // Returning 0 makes the rendering fail without a message, which the last failure case below
  // relies on.
  s.linkedDatabase = [](const CampoLegame& f, std::string* db) {
    if (f.name != "Collegati") return 0;
    *db = "Sentenze";
    return 1;
  };
  // The answer has this act's key first and the other act's at 26, the reverse of the stored
  // items, yet the other act is the one shown.
  s.passiveRelations = [&](const CampoLegame& f, std::string_view key) -> std::optional<std::vector<std::string>> {
    asked.push_back(f.name + ":" + std::string(key));
    return std::vector<std::string>{own + " " + dpr + " 0 "};
  };
  s.report = [&](const char* code) { reported.push_back(code); };
  const auto lines = componiRigheLegame(recordText({dpr + "\r\n" + circ, rel, "12\r\n34"}), layout, s);
  ASSERT_TRUE(lines);
  EXPECT_EQ(shown(*lines), (std::vector<Shown>{
                               {"D.P.R. 12 marzo 1995 n. 45, art. 3 (2)", 0, "RIF"},
                               {"Circ. min. Ministero dell'industria 1 dicembre 1988 n. 12", 1, "RIF"},
                               {"abroga D.P.R. 12 marzo 1995 n. 45, art. 3 (2)", 1, "REL"},
                               {"modifica Circ. min. Ministero dell'industria 1 dicembre 1988 n. 12", 2, "REL"},
                               {"citato da D.P.R. 12 marzo 1995 n. 45, art. 3 (2)", 3, "REL"},
                               {"12", 3, "COL"},
                               {"34", 4, "COL"},
                           }));
  // One question for the field, though it holds two items. This has to be checked before the loop
  // below, whose renderings may add to the same list.
  EXPECT_EQ(asked, std::vector<std::string>{"Relazioni:" + own});
  EXPECT_EQ((*lines)[5].database, "Sentenze");
  EXPECT_EQ((*lines)[6].database, "Sentenze");
  EXPECT_EQ((*lines)[0].database, "");
  EXPECT_TRUE(reported.empty());

  struct Case {
    const char* name;
    std::vector<std::string> values;
    std::vector<std::string> reported;
  };
  // Each case fills only the field it is about. "50095" is too short for a key, and replacing the
  // first character of a good key with "0" gives an unknown act kind.
  const Case failures[] = {
      {"a short law reference", {dpr + "\r\n50095", "", ""}, {"Q091"}},
      {"an unknown act kind", {"0" + dpr.substr(1), "", ""}, {"Q087"}},
      {"an unknown region", {"", "2XX9503120045000000003002 " + own + " 1 ", ""}, {"E045"}},
      {"an unknown ministry", {"3XX9503120045000000003002", "", ""}, {"E044"}},
      {"a short normative link", {"", "50095", ""}, {"Q091"}},
      {"a field missing from the linked databases", {"", "", "12"}, {}},
  };
  for (const Case& c : failures) {
    reported.clear();
    // With its name changed, the COL field is no longer known to linkedDatabase. The sources keep
    // only a pointer to this copy, so it must be set again on each pass before rendering.
    std::vector<CampoLegame> renamed = fields;
    renamed[2].name = "Altri";
    s.fields = &renamed;
    EXPECT_FALSE(componiRigheLegame(recordText(c.values), layout, s)) << c.name;
    EXPECT_EQ(reported, c.reported) << c.name;
  }
}

TEST(LineComposer, WrappingBreaksAfterABlankOrPunctuationAndAlwaysProgresses) {
  struct Case {
    const char* name;
    const char* value;
    int32_t width;  // characters
    std::vector<std::string> lines;
  };
  // A blank or comma stays at the end of the line it closes. With room for 5, "abcdefghij" has no
  // place to break, so 5 - 2 = 3 characters are kept, twice, and the remaining 4 fit. With room
  // for 1 that sum would be negative, and one character is taken so that the loop ends.
  const Case cases[] = {
      {"after the last blank that fits", "uno due tre", 8, {"uno due ", "tre"}},
      {"after punctuation", "art.12,comma", 9, {"art.12,", "comma"}},
      {"a long word two characters before the overflow", "abcdefghij", 5, {"abc", "def", "ghij"}},
      {"a width under two characters keeps one", "abc", 1, {"a", "b", "c"}},
  };
  const std::vector<CampoLegame> fields = {{"TIT", "Titolo", 1}};
  layout::LayoutEntry layout;
  layout::Item block;
  block.subItems = {entry("TIT")};
  layout.items.push_back(block);
  for (const Case& c : cases) {
    FontiRighe s;
    s.fields = &fields;
    s.measure = fixed;
    s.width = c.width * 10;
    const auto lines = componiRigheLegame(recordText({c.value}), layout, s);
    ASSERT_TRUE(lines) << c.name;
    std::vector<std::string> texts;
    for (const auto& l : *lines) texts.push_back(l.text);
    EXPECT_EQ(texts, c.lines) << c.name;
  }
}

TEST(LineComposer, ValuesByType) {
  struct Case {
    int32_t type;
    const char* stored;
    const char* shown;
  };
  // Leading zeros go, but a value of zeros alone keeps one. Type 11 is two years of five
  // characters with no separator. In a type 18 range, 0 and 2147483647 (the largest int32_t) stand
  // for open ends and show as nothing. Type 22 puts a 0 before the comma when the whole part is
  // empty.
  const Case cases[] = {
      {9, "0753A", "753 a.C."},
      {9, "1999D", "1999 d.C."},
      {11, "0100A0200D", "100 a.C. / 200 d.C."},
      {15, "0000", "0"},
      {15, "0001000", "1.000"},
      {18, "0000000000|2147483647", " / "},
      {18, "0000000005|0000000010", "5/10"},
      {22, "0012|50", "12,50"},
      {22, "|5", "0,5"},
      {30, "31121999", "31/12/1999"},
      {1, "testo", "testo"},
  };
  for (const Case& c : cases) EXPECT_EQ(formattaValore(c.type, c.stored), c.shown) << c.type << " " << c.stored;
  EXPECT_TRUE(separatoreParola('.'));
  EXPECT_FALSE(separatoreParola('"'));
  EXPECT_FALSE(separatoreParola('a'));
}

}  // namespace
}  // namespace tolmeris::links
