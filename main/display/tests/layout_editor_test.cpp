/*
 * Drives the editing of a layout's paragraphs and entries, and the composing of sample text from a
 * layout. The helpers build a small field table and a two-paragraph layout, which open() hands to
 * the editor; the tests then move a current paragraph and a current entry and look at results,
 * counts and the stored layout. Entry edits act on a working copy, so order matters: an entry is
 * saved first, then its paragraph, and moving to another paragraph in between loses the edit. The
 * two sample tests at the end use no editor and call the composing functions directly.
 */
#include "layout_editor.h"

#include <gtest/gtest.h>

#include "fake_measurer.h"
#include "tolmeris/field_types.h"

namespace tolmeris::display {
namespace {

// The table mixes types on purpose: Immagine and Codice are left out of the list the editor
// offers, so that list has four names for these six fields. The expected lists below follow the
// order of the rows.
std::vector<Campo> fields() {
  return {{"TIT", "Titolo", kAlphanumeric, 200, 1}, {"TIP", "Tipo", kTable, 30, 2},
          {"DAT", "Data", kDate, 8, 3},             {"TXT", "Testo", kFullText, 0, 4},
          {"IMG", "Immagine", kImage, 0, 5},        {"COD", "Codice", kAutomaticCode, 8, 6}};
}

layout::SubItem entry(const std::string& code, const std::string& label = "") {
  layout::SubItem s;
  s.code = code;
  s.firstText = label;
  s.firstFont = s.valueFont = s.secondFont = layout::defaultFont();
  return s;
}

layout::Item paragraph(std::vector<layout::SubItem> entries, const std::string& header = "") {
  layout::Item item;
  item.text = header;
  item.font = layout::defaultFont();
  item.subItems = std::move(entries);
  return item;
}

// TIT is used in both paragraphs and DAT only in the second, which gives the use counts 2 and 1
// that the tests start from. Only the first paragraph has a header.
layout::LayoutEntry twoParagraphs() {
  layout::LayoutEntry l;
  l.name = "Atti";
  l.items = {paragraph({entry("TIT", "Titolo: ")}, "Atto"), paragraph({entry("TIT"), entry("DAT")})};
  return l;
}

// The EXPECT does not stop the test, so the dereference below it needs a layout whose codes are
// all in the field table; cases meant to be refused call apri themselves.
EditorLayout open(layout::LayoutEntry l = twoParagraphs(), int language = 0) {
  auto e = EditorLayout::apri(std::move(l), fields(), language);
  EXPECT_TRUE(e.has_value());
  return *e;
}

TEST(LayoutEditor, OffersFieldsWithAMarkPerUseAndReadsNamesWithoutMarks) {
  EditorLayout e = open();
  EXPECT_EQ(e.elencoCampi(), (std::vector<std::string>{"Titolo **", "Tipo", "Data *", "Testo"}));
  // Only a run of marks after a blank is taken off. "A*B" and a lone "*" come back unchanged, so a
  // field name may itself contain the mark.
  for (const auto& [shown, name] : std::vector<std::pair<std::string, std::string>>{
           {"Titolo **", "Titolo"}, {"Data *", "Data"}, {"Testo", "Testo"}, {"A*B", "A*B"}, {"*", "*"}}) {
    EXPECT_EQ(senzaSegni(shown), name) << shown;
  }
  // A layout naming a field the table no longer has is not edited.
  layout::LayoutEntry gone = twoParagraphs();
  gone.items[1].subItems.push_back(entry("XXX"));
  EXPECT_FALSE(EditorLayout::apri(gone, fields(), 0).has_value());
}

TEST(LayoutEditor, EntriesAreEditedOnTheWorkingCopyUntilTheParagraphIsSaved) {
  EditorLayout e = open();
  // The second paragraph holds TIT and DAT, so there are two stored entries, and the blank one
  // after them is not counted.
  ASSERT_EQ(e.muoviParagrafo(Verso::next), Esito::done);
  EXPECT_EQ(e.voci(), 2u);
  EXPECT_EQ(e.campoVoce(), "Titolo");

  // Deleting one of Titolo's two uses keeps one mark; the entry after it is
  // not the blank one, so the first entry stays current.
  EXPECT_EQ(e.eliminaVoce(), Esito::done);
  EXPECT_EQ(e.usi("TIT"), 1);
  EXPECT_EQ(e.campoVoce(), "Data");

  // Save on the blank entry appends and a new blank follows; new and delete
  // on the blank entry beep; a save without a field is refused.
  ASSERT_EQ(e.muoviVoce(Verso::last), Esito::done);
  EXPECT_TRUE(e.voceVuota());
  EXPECT_EQ(e.nuovaVoce({"", "", "Testo"}), Esito::beep);
  EXPECT_EQ(e.eliminaVoce(), Esito::beep);
  EXPECT_EQ(e.salvaVoce({"x", "y", ""}), Esito::noField);
  // The field is given as the list shows it, with its mark. The count goes back to 2 because TIT
  // was deleted just before: DAT and the new TXT remain.
  EXPECT_EQ(e.salvaVoce({"Il testo: ", " ;", "Testo *"}), Esito::done);
  EXPECT_EQ(e.voci(), 2u);
  EXPECT_TRUE(e.voceVuota());
  EXPECT_EQ(e.usi("TXT"), 1);

  // New puts an entry before the current one and makes it current.
  ASSERT_EQ(e.muoviVoce(Verso::first), Esito::done);
  EXPECT_EQ(e.muoviVoce(Verso::previous), Esito::beep);
  EXPECT_EQ(e.nuovaVoce({"Tipo: ", "", "Tipo"}), Esito::done);
  EXPECT_EQ(e.voce(), 0u);
  EXPECT_EQ(e.campoVoce(), "Tipo");

  // Moving away drops the working copy: the stored paragraph is as it was.
  const layout::LayoutEntry before = twoParagraphs();
  // The target is another paragraph, so the deletion of TIT and the added TXT and TIP are
  // discarded together and the use counts return to those of the stored layout.
  ASSERT_EQ(e.muoviParagrafo(Verso::first), Esito::done);
  EXPECT_EQ(e.layout(), before);
  EXPECT_EQ(e.usi("TXT"), 0);
  EXPECT_EQ(e.usi("TIT"), 2);

  // Saved, the paragraph takes the working entries, texts and spacing.
  ASSERT_EQ(e.muoviParagrafo(Verso::next), Esito::done);
  ASSERT_EQ(e.muoviVoce(Verso::last), Esito::done);
  // The working copy was read afresh on the move, so it holds TIT and DAT; this save makes TXT the
  // third, at index 2.
  ASSERT_EQ(e.salvaVoce({"", "", "Testo"}), Esito::done);
  ASSERT_EQ(e.salvaParagrafo({"Intestazione", 12, 3}), Esito::done);
  const layout::Item& saved = e.layout().items[1];
  ASSERT_EQ(saved.subItems.size(), 3u);
  EXPECT_EQ(saved.subItems[2].code, "TXT");
  EXPECT_EQ(saved.text, "Intestazione");
  EXPECT_EQ(saved.firstWord, 12);
  EXPECT_EQ(saved.word186, 3);
  EXPECT_TRUE(e.paragrafoVuoto());  // the next one, here the blank paragraph
}

TEST(LayoutEditor, SavingTheBlankParagraphAddsOneAndAFieldlessFirstEntryIsRefused) {
  layout::LayoutEntry empty;
  empty.name = "Nuovo";
  EditorLayout e = open(empty, 2);  // Greek
  EXPECT_EQ(e.paragrafi(), 0u);
  EXPECT_TRUE(e.paragrafoVuoto());
  // The blank entry takes its fonts from the language passed to apri, so the expected character
  // set is asked for with the same number 2.
  EXPECT_EQ(e.voceCorrente().valueFont.charSet, layout::defaultFont(2).charSet);
  EXPECT_EQ(e.nuovoParagrafo({}), Esito::beep);
  EXPECT_EQ(e.eliminaParagrafo(), Esito::beep);
  // The refusal leaves the paragraph count at 0: a paragraph needs an entry with a field before it
  // can be stored.
  EXPECT_EQ(e.salvaParagrafo({}), Esito::noFirstField);
  EXPECT_EQ(e.paragrafi(), 0u);

  ASSERT_EQ(e.salvaVoce({"", "", "Data"}), Esito::done);
  // Alignment and header colour are set on the editor itself rather than passed in, and the
  // paragraph save carries them into byte184 and colour of the stored item.
  e.fieldAlignment = kAlignCentre;
  e.header.colour = 0xFF;
  ASSERT_EQ(e.salvaParagrafo({"H", 2, 0}), Esito::done);
  EXPECT_EQ(e.paragrafi(), 1u);
  // Index 1 with one stored paragraph is the blank position, so another paragraph could be added
  // at once.
  EXPECT_EQ(e.paragrafo(), 1u);
  EXPECT_TRUE(e.paragrafoVuoto());
  EXPECT_EQ(e.layout().items[0].byte184, kAlignCentre);
  EXPECT_EQ(e.layout().items[0].colour, 0xFF);

  // New paragraph goes before the current one; delete takes the previous.
  ASSERT_EQ(e.muoviParagrafo(Verso::first), Esito::done);
  ASSERT_EQ(e.nuovoParagrafo({"Primo", 0, 0}), Esito::done);
  EXPECT_EQ(e.paragrafi(), 2u);
  EXPECT_EQ(e.paragrafo(), 0u);
  EXPECT_EQ(e.layout().items[0].text, "Primo");
  // With two paragraphs stored, this makes index 1 current; deleting it leaves index 0 current and
  // one paragraph.
  ASSERT_EQ(e.muoviParagrafo(Verso::next), Esito::done);
  ASSERT_EQ(e.eliminaParagrafo(), Esito::done);
  EXPECT_EQ(e.paragrafo(), 0u);
  EXPECT_EQ(e.paragrafi(), 1u);
  ASSERT_EQ(e.eliminaTuttiParagrafi(), Esito::done);
  EXPECT_EQ(e.paragrafi(), 0u);
  EXPECT_EQ(e.usi("DAT"), 0);
}

TEST(LayoutEditor, DeletingAllEntriesLeavesTheBlankEntryWithDefaultFonts) {
  EditorLayout e = open();
  // A colour other than the default is set first, so the 0 found afterwards shows that the
  // deletion reset it.
  e.value.colour = 0x123456;
  ASSERT_EQ(e.eliminaTutteVoci(), Esito::done);
  EXPECT_EQ(e.voci(), 0u);
  EXPECT_EQ(e.value.colour, 0);
  EXPECT_EQ(e.value.font, layout::defaultFont());
  // The first paragraph's use of TIT went with its working entries; the one left is in the second
  // paragraph.
  EXPECT_EQ(e.usi("TIT"), 1);
}

TEST(LayoutSample, ValuesByFieldType) {
  const TestiBozza texts{"Prova ", "Testo pieno", "struttura", "oggetto OLE"};
  const std::string repeated = testoDiProva("Prova ");
  // The two bounds pin the repetition to the most copies that stay under 350 characters. With
  // "Prova " of 6 characters that is 58 copies, or 348; one more would make 354.
  EXPECT_LT(repeated.size(), 350u);
  EXPECT_GE(repeated.size() + 6, 350u);
  struct Case {
    int32_t type, length;
    std::string value;
  } cases[] = {{kFullText, 0, "Testo pieno"},  {kTextFile, 0, "Testo pieno"}, {kStructure, 0, "struttura"},
               {kOleObject, 0, "oggetto OLE"}, {kImage, 10, ""},             {kAutomaticCode, 10, ""},
               {9, 10, ""},                   {32, 10, ""},                  {kAlphanumeric, 8, "Prova Pr"},
               {kDate, 8, "Prova Pr"},        {kAlphanumeric, 1000, repeated}};
  for (const Case& c : cases) {
    EXPECT_EQ(valoreDiProva({"X", "x", c.type, c.length, 1}, texts), c.value) << c.type << " " << c.length;
  }
  // A full text longer than any buffer is taken whole.
  const std::string longText(600, 'a');
  EXPECT_EQ(valoreDiProva({"X", "x", kFullText, 0, 1}, {"Prova ", longText, "", ""}), longText);
}

TEST(LayoutSample, ComposesHeadersLabelsValuesAndSeparatorsRowByRow) {
  layout::LayoutEntry l = twoParagraphs();
  // Header alignment is in byte185, apart from byte184 for the fields, so only the header is
  // expected centred. The 4 is the space between header and entries, and the 6 the space before
  // the second paragraph.
  l.items[0].byte185 = kAlignCentre;
  l.items[0].word186 = 4;
  l.items[1].firstWord = 6;
  l.items[1].subItems[0].secondText = " - ";
  test::FakeMeasurer m(10);
  const TestiBozza texts{"Prova ", "Testo pieno", "struttura", "oggetto OLE"};
  const auto list = componiBozza(l, fields(), texts, m, 10000, false, {});
  ASSERT_TRUE(list.has_value());
  struct Node {
    std::string text;
    int32_t group, kind;
    uint8_t alignment;
    int32_t before;
  };
  // Groups number the rows: the first header is 1, its entries 2, and the second paragraph, which
  // has no header, 3. Kind is the field type for a value and 0 for fixed text. Empty labels make
  // no node, and the spacing goes on the first node of a group only.
  const std::vector<Node> want = {{"Atto", 1, 0, kAlignCentre, 0},     {"Titolo: ", 2, 0, kAlignLeft, 4},
                                  {testoDiProva("Prova "), 2, kAlphanumeric, kAlignLeft, 0},
                                  {testoDiProva("Prova "), 3, kAlphanumeric, kAlignLeft, 6},
                                  {" - ", 3, 0, kAlignLeft, 0},      {"Prova Pr", 3, kDate, kAlignLeft, 0}};
  ASSERT_EQ(list->size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    // Titolo is 200 long, so its sample of repeated text is expected cut there; the other nodes
    // are compared whole.
    EXPECT_EQ((*list)[i].text, want[i].text.substr(0, want[i].kind == kAlphanumeric ? 200 : std::string::npos));
    EXPECT_EQ((*list)[i].group, want[i].group);
    EXPECT_EQ((*list)[i].kind, want[i].kind);
    EXPECT_EQ((*list)[i].alignment, want[i].alignment);
    EXPECT_EQ((*list)[i].spaceBefore, want[i].before);
  }

  // Narrow: screen rows break after a break character, paper rows at blanks.
  layout::LayoutEntry one;
  one.items = {paragraph({entry("TXT")})};
  // The same text and width are composed twice and only the paper flag differs. The text has no
  // blank, so paper cuts it between letters, while the screen row ends early, after the slash.
  const auto screen = componiBozza(one, fields(), {"", "ab/cdefgh", "", ""}, m, 60, false, {});
  const auto paper = componiBozza(one, fields(), {"", "ab/cdefgh", "", ""}, m, 60, true, {});
  ASSERT_TRUE(screen && paper);
  EXPECT_EQ((*screen)[0].text, "ab/");
  EXPECT_EQ((*paper)[0].text, "ab/cd");

  // A field the table lacks: "Q059" and nothing.
  one.items[0].subItems[0].code = "XXX";
  std::vector<std::string> said;
  // The message goes out through the callback exactly once, and the result is empty rather than a
  // partial list.
  EXPECT_FALSE(componiBozza(one, fields(), texts, m, 600, false, [&](const char* c) { said.push_back(c); }));
  EXPECT_EQ(said, std::vector<std::string>{"Q059"});
}

}  // namespace
}  // namespace tolmeris::display
