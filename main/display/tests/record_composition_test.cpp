/*
 * Composes small records through small layouts and compares the nodes that come out with the
 * expected ones. The fixture holds the field table, the fake measurer and the answers of the
 * callbacks; its sources point back into it, so it must outlive them. Most tests build a layout
 * from paragraphs, lay the values out as a stored text, compose, and reduce the list to group,
 * kind and text for comparison. The rest cover failures, damaged texts, titles, the marking
 * callback and the character set of the fonts.
 */
#include "record_composition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "fake_measurer.h"
#include "tolmeris/record_store.h"

namespace tolmeris::display {
namespace {

// A layout paragraph: header (may be empty), then entries {label, code, separator}.
struct EntrySpec {
  std::string label, code, separator;
};

layout::Item paragraph(std::string header, std::vector<EntrySpec> entries, uint8_t align = 0, uint16_t before = 0,
                       uint16_t after = 0) {
  layout::Item item;
  item.text = std::move(header);
  item.font.face = "Arial";
  item.font.weight = 700;
  // This alignment reaches the labels and values, the next one the header, which is centred here
  // whatever `align` says.
  item.byte184 = align;
  item.byte185 = kAlignCentre;
  // The space after the header shows up as the space before the node that follows it: with 6 and
  // 3, the header gets 6 and the first label 3.
  item.firstWord = before;
  item.word186 = after;
  for (auto& e : entries) {
    layout::SubItem s;
    s.firstText = e.label;
    s.code = e.code;
    s.secondText = e.separator;
    s.valueFont.face = "Times New Roman";
    s.valueColour = 0x0000FF;
    item.subItems.push_back(s);
  }
  return item;
}

struct Fixture {
  // The third value is the type, and a value's node carries it as its kind: DAT has type 10, so
  // its node is of kind 10. The texts are stored in the order of this table.
  std::vector<Campo> fields{
      {"TIT", "Titolo", 1, 200, 1},       {"DAT", "Data", 10, 8, 2},        {"IMP", "Importo", 15, 12, 3},
      {"RIF", "Riferimenti", 13, 300, 4}, {"LNK", "Relazioni", 23, 540, 5}, {"COL", "Collegato", 25, 40, 6},
      {"DOC", "Documenti", 24, 20, 7},    {"STR", "Struttura", 21, 10, 8},  {"INT", "Intervallo", 18, 21, 9},
  };
  test::FakeMeasurer measurer;
  std::vector<std::string> messages;
  std::vector<std::string> hidden;
  std::map<std::string, std::vector<std::string>> passive;
  Sources sources() {
    Sources s;
    s.fields = &fields;
    s.measurer = &measurer;
    s.width = 1000;
    // Fields are hidden by name ("Data"), not by code ("DAT").
    s.mayShow = [this](const Campo& f) { return std::find(hidden.begin(), hidden.end(), f.name) == hidden.end(); };
    s.linkedDatabase = [](const Campo& f, std::string* db) {
      if (f.code != "COL") return 0;
      *db = "Sentenze";
      return 1;
    };
    s.passiveRelations = [this](const Campo&, std::string_view key) {
      // A key that is not in the map gets an empty list, which means no relations; it is not the
      // same as an empty optional.
      return std::optional<std::vector<std::string>>(passive[std::string(key)]);
    };
    s.report = [this](const char* code, const std::string&) { messages.push_back(code); };
    return s;
  }
  // Takes the map by value because the lookup adds an empty string for each field without a value.
  // A code that is not in the field table is silently left out of the text.
  std::string text(std::map<std::string, std::string> values) {
    std::vector<std::string> v;
    for (const Campo& f : fields) v.push_back(values[f.code]);
    return records::composeRecordText(v);
  }
};

// (group, kind, text) of every node.
using Row = std::tuple<int32_t, int32_t, std::string>;
// Fonts, colours, alignment, field codes and links are not part of the row, so tests that care
// about them look at the nodes one by one.
std::vector<Row> shape(const ListaRighe& list) {
  std::vector<Row> out;
  for (const auto& n : list) out.emplace_back(n.group, n.kind, n.text);
  return out;
}

TEST(Composition, ParagraphsLabelsValuesAndSeparators) {
  Fixture f;
  layout::LayoutEntry l;
  l.items.push_back(paragraph("Atto", {{"Titolo: ", "TIT", ";"}, {"", "DAT", ""}}, kAlignRight, 6, 3));
  l.items.push_back(paragraph("", {{"", "IMP", " euro"}}));
  const auto list = componiTestoRecord(
      f.text({{"TIT", "Legge\tquadro\r\nseconda riga"}, {"DAT", "12031995"}, {"IMP", "0001500"}}), l, f.sources());
  ASSERT_TRUE(list);
  // The header has group 1 to itself. The label and the first line of the title share group 2; the
  // line break in the value opens group 3, where the separator and the date go on. The next
  // paragraph opens group 4. Text from the layout has kind 0. The tab has become a space, and
  // 0001500 reads 1.500.
  EXPECT_EQ(shape(*list), (std::vector<Row>{{1, 0, "Atto"},
                                            {2, 0, "Titolo: "},
                                            {2, 1, "Legge quadro"},
                                            {3, 1, "seconda riga"},
                                            {3, 0, ";"},
                                            {3, 10, "12/03/1995"},
                                            {4, 15, "1.500"},
                                            {4, 0, " euro"}}));
  const ListaRighe& r = *list;
  EXPECT_EQ(r[0].alignment, kAlignCentre);
  EXPECT_EQ(r[0].spaceBefore, 6);
  EXPECT_EQ(r[0].font.weight, 700);
  EXPECT_EQ(r[1].spaceBefore, 3);
  EXPECT_EQ(r[1].alignment, kAlignRight);
  EXPECT_EQ(r[2].fieldCode, "TIT");
  EXPECT_EQ(r[2].font.face, "Times New Roman");
  EXPECT_EQ(r[2].colour, 0x0000FFu);
  // Each line of a split value keeps the field code, while the label before it has none.
  EXPECT_EQ(r[3].fieldCode, "TIT");
  EXPECT_EQ(r[1].fieldCode, "");
}

TEST(Composition, HiddenAndUnqueriedFieldsAreLeftOut) {
  Fixture f;
  layout::LayoutEntry l;
  l.items.push_back(paragraph("", {{"T: ", "TIT", ""}}));
  l.items.push_back(paragraph("", {{"D: ", "DAT", ""}}));
  l.items.push_back(paragraph("", {{"I: ", "IMP", ""}}));
  f.hidden = {"Data"};
  // Data is queried but hidden, and Importo may be shown but is not queried. A field must pass
  // both tests, and one that fails takes its label with it.
  ListaCampiQuery q{{"Titolo"}, {"Data"}};
  Sources s = f.sources();
  s.queryFields = &q;
  const auto list = componiTestoRecord(f.text({{"TIT", "a"}, {"DAT", "12031995"}, {"IMP", "5"}}), l, s);
  ASSERT_TRUE(list);
  // Nothing but the title: the trailing empty node is not kept.
  EXPECT_EQ(shape(*list), (std::vector<Row>{{1, 0, "T: "}, {1, 1, "a"}}));
}

TEST(Composition, CitationsRelationsAndLinkedDatabases) {
  Fixture f;
  layout::LayoutEntry l;
  l.items.push_back(paragraph("", {{"", "RIF", ""}}));
  l.items.push_back(paragraph("", {{"", "LNK", ""}}));
  l.items.push_back(paragraph("", {{"", "COL", ""}}));
  // The references here are 25 characters long, padded with blanks where needed. After three
  // characters comes the date as year, month and day: 950312 reads 12 marzo 1995. With day 00, as
  // in 950300, the short form 45/95 is shown instead.
  const std::string own = "1009001150001000000000000";
  const std::string cited = "5009503120045000000003002";
  std::string item = cited + " " + own + " 1 ";
  // The stored item names the cited act, then this record's own act, then relation 1, shown as
  // "abroga". The own act is also the key for the passive relations; the item found there has
  // relation 2, shown as "modificato da" with the other act.
  f.passive[own] = {"1009001150001000000000000 4009201020002000000000000 2 "};
  const auto list = componiTestoRecord(
      f.text({{"RIF", cited + "\r\n" + "5009503000045000000003002\r\n" + "B009001150000000123      "},
              {"LNK", item},
              {"COL", "l'arte\r\nla musica"}}),
      l, f.sources());
  ASSERT_TRUE(list) << (f.messages.empty() ? "" : f.messages[0]);
  EXPECT_EQ(shape(*list), (std::vector<Row>{{1, 13, "D.P.R. 12 marzo 1995 n. 45, art. 3 (2)"},
                                            {2, 13, "D.P.R. 45/95, art. 3 (2)"},
                                            {3, 13, "sent. Corte Cost. 15 gennaio 1990 n. 123"},
                                            {4, 23, "abroga D.P.R. 12 marzo 1995 n. 45, art. 3 (2)"},
                                            {5, 23, "modificato da D.L. 2 gennaio 1992 n. 2"},
                                            {6, 25, "l'arte"},
                                            {7, 25, "la musica"}}));
  EXPECT_EQ((*list)[5].linkedDatabase, "Sentenze");
  // The whole line is the key of the link, and each line of the value is a link of its own.
  EXPECT_EQ((*list)[6].linkKey, "la musica");
}

TEST(Composition, DocumentsStructuresAndRanges) {
  Fixture f;
  layout::LayoutEntry l;
  l.items.push_back(paragraph("", {{"Allegati ", "DOC", ""}, {"", "STR", ""}, {"", "INT", ""}}));
  const auto list = componiTestoRecord(
      f.text({{"DOC", "a.doc|b.doc"}, {"STR", "x|y"}, {"INT", "0000000012|2147483647"}}), l, f.sources());
  ASSERT_TRUE(list);
  // Each document opens a new group, even the first one after the label. The structure shows its
  // field's name in place of its values. The range loses its leading zeros, and an upper end of
  // 2147483647, the largest 32-bit integer, is shown as a blank.
  EXPECT_EQ(shape(*list),
            (std::vector<Row>{
                {1, 0, "Allegati "}, {2, 24, "a.doc"}, {3, 24, "b.doc"}, {3, 21, "Struttura"}, {3, 18, "12/ "}}));
}

// An empty value leaves no value node behind: the label or header that
// follows is plain text, never a currency value or a clickable link.
TEST(Composition, TextAfterAnEmptyValueIsPlain) {
  struct Case {
    const char* code;
    bool header;  // the next paragraph starts with a header, else with a label
  };
  for (const Case c : {Case{"IMP", true}, Case{"COL", false}, Case{"COL", true}, Case{"IMP", false}}) {
    Fixture f;
    layout::LayoutEntry l;
    l.items.push_back(paragraph("", {{"", c.code, ""}}));
    if (c.header)
      l.items.push_back(paragraph("Tabella", {{"", "TIT", ""}}));
    else
      l.items.push_back(paragraph("", {{"Altro ", "TIT", ""}}));
    const auto list = componiTestoRecord(f.text({{"TIT", "a"}}), l, f.sources());
    ASSERT_TRUE(list) << c.code;
    for (const auto& n : *list) {
      // The title is the one field with a value, so its node is skipped here and checked after the
      // loop. Every other node must be plain.
      if (n.text == "a") continue;
      EXPECT_EQ(n.kind, 0) << c.code << " " << n.text;
      EXPECT_EQ(n.fieldCode, "") << c.code << " " << n.text;
      EXPECT_EQ(n.linkedDatabase, "") << c.code << " " << n.text;
    }
    EXPECT_EQ(list->back().text, "a") << c.code;
    EXPECT_EQ(list->back().kind, 1) << c.code;
  }
}

TEST(Composition, FailuresEndWithNoList) {
  struct Case {
    const char* what;
    std::string code;
    std::string value;
    const char* message;
  };
  // XXX fails because the layout names a field the table lacks. In the last three cases the length
  // is right and the leading characters are wrong: 0 is no act kind, and ZZ names no region after
  // a 2 and no ministry after a 3.
  const Case cases[] = {
      {"field missing from the table", "XXX", "", "Q059"},
      {"short law reference", "RIF", "50095031200", "Q091"},
      {"bad act kind", "RIF", "0009503120045000000003002", "Q087"},
      {"unknown region", "RIF", "2ZZ9503120045000000003002", "E045"},
      {"unknown ministry", "LNK", "3ZZ9503120045000000003002 1009001150001000000000000 1 ", "E044"},
  };
  for (const Case& c : cases) {
    Fixture f;
    layout::LayoutEntry l;
    l.items.push_back(paragraph("", {{"", c.code, ""}}));
    EXPECT_FALSE(componiTestoRecord(f.text({{c.code, c.value}}), l, f.sources())) << c.what;
    // Comparing the whole list also catches a failure that is reported twice.
    EXPECT_EQ(f.messages, std::vector<std::string>{c.message}) << c.what;
  }
}

TEST(Composition, DamagedTextsAndTitles) {
  Fixture f;
  layout::LayoutEntry l;
  l.fieldCode = "TIT";
  l.items.push_back(paragraph("", {{"", "TIT", ""}, {"", "DAT", ""}}));
  // Offsets past the values give empty values; the composition goes on.
  std::string text(4 * f.fields.size(), '\xFF');
  text += "abc~";
  const auto list = componiTestoRecord(text, l, f.sources());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 1u);
  // A title is cut to 100 characters.
  EXPECT_EQ(titoloRecord(f.text({{"TIT", std::string(150, 'x')}}), l, f.fields), std::string(100, 'x'));
  l.fieldCode = "0";
  EXPECT_FALSE(titoloRecord(f.text({}), l, f.fields));
  // An empty record with an empty layout still gives a list; having no list is kept for failures.
  EXPECT_TRUE(componiTestoRecord("", layout::LayoutEntry{}, f.sources()));
}

TEST(Composition, MarkFieldSeesEachShownFieldsNodes) {
  Fixture f;
  layout::LayoutEntry l;
  l.items.push_back(paragraph("", {{"L ", "TIT", ""}}));
  Sources s = f.sources();
  std::vector<std::pair<size_t, size_t>> seen;
  // The callback gets the indexes of the field's first and last node, both included: the label is
  // node 0 and the two lines are 1 and 2. It may change the nodes in place, and its answer decides
  // whether the composition goes on.
  s.markField = [&](ListaRighe& list, size_t first, size_t last, const Campo& field) {
    seen.emplace_back(first, last);
    EXPECT_EQ(field.code, "TIT");
    list[first].hits.push_back({0, 3});
    return true;
  };
  const auto list = componiTestoRecord(f.text({{"TIT", "uno\r\ndue"}}), l, s);
  ASSERT_TRUE(list);
  EXPECT_EQ(seen, (std::vector<std::pair<size_t, size_t>>{{1, 2}}));
  EXPECT_EQ((*list)[1].hits.size(), 1u);
  // Refusing a field ends the whole composition with no list, not just that field.
  s.markField = [](ListaRighe&, size_t, size_t, const Campo&) { return false; };
  EXPECT_FALSE(componiTestoRecord(f.text({{"TIT", "uno"}}), l, s));
}

}  // namespace
}  // namespace tolmeris::display

namespace tolmeris::display {
namespace {

// Every font of the layout that draws in the Western, Greek or default set
// takes the set of the database's texts; a symbol font keeps its own; the
// other settings of the fonts stay.
TEST(CompositionCharSet, TheTextsSetReachesEveryFontSlot) {
  // The last two columns are the sets expected when the texts are Greek (161) and Western (0). A
  // default font (1) follows the texts, while the symbol set (2) and set 238 stay as stored.
  struct Case {
    uint8_t stored, greek, western;
  } cases[] = {{0, 161, 0}, {161, 161, 0}, {1, 161, 0}, {2, 2, 2}, {238, 238, 238}};
  for (const Case& c : cases) {
    layout::PackedFont font;
    font.face = "Arial";
    font.height = 11;
    font.charSet = c.stored;
    layout::LayoutEntry l;
    l.font = font;
    l.items.push_back(paragraph("Atto", {{"Titolo: ", "TIT", ";"}, {"", "DAT", ""}}));
    l.items.push_back(paragraph("", {{"", "IMP", ""}}));
    for (layout::Item& item : l.items) {
      // The helper fills only some of the fonts, so each slot is set here to start from the same
      // stored set.
      item.font = font;
      for (layout::SubItem& s : item.subItems) s.firstFont = s.valueFont = s.secondFont = font;
    }
    for (const auto& [charSet, expected] : {std::pair{uint8_t{161}, c.greek}, std::pair{uint8_t{0}, c.western}}) {
      const layout::LayoutEntry shown = layoutInCharSet(l, charSet);
      std::vector<const layout::PackedFont*> slots{&shown.font};
      for (const layout::Item& item : shown.items) {
        slots.push_back(&item.font);
        for (const layout::SubItem& s : item.subItems) {
          slots.insert(slots.end(), {&s.firstFont, &s.valueFont, &s.secondFont});
        }
      }
      // One font for the layout, one for each of the two paragraphs and three for each of the
      // three entries: 1 + 2 + 9. The count makes sure the loops above reached them all.
      ASSERT_EQ(slots.size(), 12u);
      for (const layout::PackedFont* f : slots) {
        EXPECT_EQ(f->charSet, expected) << int{c.stored} << " shown in " << int{charSet};
        EXPECT_EQ(f->face, "Arial");
        EXPECT_EQ(f->height, 11);
      }
      // The composition of a record through it draws every node in that set.
      Fixture fx;
      const auto list = componiTestoRecord(fx.text({{"TIT", "Legge"}, {"DAT", "12031995"}, {"IMP", "15"}}), shown,
                                           fx.sources());
      ASSERT_TRUE(list);
      for (const RigaVisualizzazione& n : *list) EXPECT_EQ(n.font.charSet, expected) << n.text;
    }
  }
}

}  // namespace
}  // namespace tolmeris::display
