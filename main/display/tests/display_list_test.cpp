/*
 * Checks how lists of display nodes are broken into rows, measured and placed, using a fake
 * measurer in which a character is 10 units wide. Nodes with the same group share a row, so each
 * test compares the group and text of every node after breaking. Screen and paper follow different
 * breaking rules and are run side by side where they differ. The last tests cover row heights,
 * alignment and the set of separator characters.
 */
#include "display_list.h"

#include <gtest/gtest.h>

#include "fake_measurer.h"

namespace tolmeris::display {
namespace {

using test::FakeMeasurer;

// A nonzero kind also sets a field code, which lets the tests see whether the pieces of a broken
// value keep it.
RigaVisualizzazione node(std::string text, int32_t group = 1, int32_t kind = 0) {
  RigaVisualizzazione n;
  n.text = std::move(text);
  n.group = group;
  n.kind = kind;
  n.fieldCode = kind ? "TIT" : "";
  return n;
}

// (group, text) of every node.
std::vector<std::pair<int32_t, std::string>> rows(const ListaRighe& list) {
  std::vector<std::pair<int32_t, std::string>> out;
  for (const auto& n : list) out.emplace_back(n.group, n.text);
  return out;
}

using Rows = std::vector<std::pair<int32_t, std::string>>;

TEST(RowBreaking, ScreenAndPrintCutsTable) {
  struct Case {
    const char* what;
    bool print;
    const char* text;
    int32_t width;  // characters of 10 units
    Rows expected;
  };
  // A text exactly as wide as the row still fits. An unbreakable word in a row of six characters
  // is cut after four on screen and after five on paper. At width 0 each row still takes one
  // character, so breaking comes to an end.
  const Case cases[] = {
      {"fits", false, "abc def", 7, {{1, "abc def"}}},
      {"break after a blank", false, "abc defgh", 6, {{1, "abc "}, {2, "defgh"}}},
      {"slash stays on the first row", false, "1995/2000", 7, {{1, "1995/"}, {2, "2000"}}},
      {"long word cut two before on screen", false, "abcdefghij", 6, {{1, "abcd"}, {2, "efghij"}}},
      {"long word cut one before on paper", true, "abcdefghij", 6, {{1, "abcde"}, {2, "fghij"}}},
      {"paper breaks only at blanks", true, "ab/cd efgh", 7, {{1, "ab/cd"}, {2, "efgh"}}},
      {"paper drops the blank run", true, "abc   defgh", 5, {{1, "abc"}, {2, "defgh"}}},
      {"rows go on breaking", false, "aaaa bbbb cccc", 5, {{1, "aaaa "}, {2, "bbbb "}, {3, "cccc"}}},
      {"narrower than a character", false, "abc", 0, {{1, "a"}, {2, "b"}, {3, "c"}}},
      {"paper narrower than a character", true, "a bc", 0, {{1, "a"}, {2, "b"}, {3, "c"}}},
  };
  for (const Case& c : cases) {
    FakeMeasurer m;
    ListaRighe list{node(c.text, 1, 1)};
    if (c.print)
      spezzaRigheStampa(list, 0, m, c.width * 10);
    else
      spezzaRigheLista(list, 0, m, c.width * 10);
    EXPECT_EQ(rows(list), c.expected) << c.what;
    for (const auto& n : list) EXPECT_EQ(n.fieldCode, "TIT") << c.what;
  }
}

TEST(RowBreaking, LaterRowsAreRenumberedAndNodesMoveWhole) {
  FakeMeasurer m;
  // A label, then a value on the same row that does not fit at all after it.
  ListaRighe list{node("Titolo:", 1), node("Decreto", 1, 1), node("dopo", 2)};
  // The label takes 70 of the 80 units, so the 70 of "Decreto" cannot follow it. The value fits a
  // row of its own and moves there uncut, and "dopo" is pushed from row 2 to row 3.
  spezzaRigheLista(list, 1, m, 80);
  EXPECT_EQ(rows(list), (Rows{{1, "Titolo:"}, {2, "Decreto"}, {3, "dopo"}}));

  ListaRighe printed{node("abc", 1), node("de", 1, 1)};
  spezzaRigheStampa(printed, 0, m, 40);
  EXPECT_EQ(rows(printed), (Rows{{1, "abc"}, {2, "de"}}));
}

TEST(RowBreaking, DocumentNodesStayAndTheSecondTextFollowsOnScreenOnly) {
  FakeMeasurer m;
  ListaRighe docs{node("c:\\documenti\\lungo.doc", 1, kKindDocument)};
  EXPECT_EQ(spezzaRigheLista(docs, 0, m, 50), 0u);
  EXPECT_EQ(docs.size(), 1u);
  // Nor when the rows are broken again from an earlier row (a label's text).
  ListaRighe label{node("Doc:", 1), node("c:\\documenti\\lungo.doc", 2, kKindDocument),
                   node("c:\\documenti\\altro.doc", 3, kKindDocument), node("fine del testo", 4)};
  // Width 50 is five characters: both paths are far longer yet stay whole on their rows, while the
  // plain text after them is still broken and numbered on from 4.
  spezzaRigheLista(label, 0, m, 50);
  EXPECT_EQ(rows(label), (Rows{{1, "Doc:"},
                               {2, "c:\\documenti\\lungo.doc"},
                               {3, "c:\\documenti\\altro.doc"},
                               {4, "fine "},
                               {5, "del "},
                               {6, "testo"}}));

  for (bool print : {false, true}) {
    ListaRighe list{node("chiave lunga", 1, kKindDbLink)};
    list[0].linkedDatabase = "Sentenze";
    list[0].linkKey = "chiave lunga";
    if (print)
      spezzaRigheStampa(list, 0, m, 80);
    else
      spezzaRigheLista(list, 0, m, 80);
    ASSERT_EQ(list.size(), 2u);
    // On screen the second piece keeps its link target; on paper it carries none.
    EXPECT_EQ(list[1].linkedDatabase, print ? "" : "Sentenze");
    EXPECT_EQ(list[1].spaceBefore, 0);
  }
}

// Beside a picture's box: rows broken narrower until the finished rows are
// taller than the box (18 units a row with the default font), then wide.
TEST(RowBreaking, BesideABoxNarrowerUntilPastItsHeight) {
  // narrowRows is the value the call must return: how many rows were laid out before the width
  // changed, or all of them if the box was never passed.
  struct Case {
    const char* what;
    ListaRighe list;
    int32_t narrow, full, box;  // widths in characters of 10 units
    Rows expected;
    size_t narrowRows;
  };
  // In the first case two rows make 36 units, which equals the box but does not exceed it, so a
  // third row is still narrow; at 54 the width becomes 10 characters. In the last case the label's
  // row counts 18, not yet past the box, and the moved value's row brings it to 36.
  const Case cases[] = {
      {"three rows narrow, then the full width",
       {node("aaaa bbbb cccc dddd eeee ffff gggg", 1, 1)},
       5,
       10,
       36,
       {{1, "aaaa "}, {2, "bbbb "}, {3, "cccc "}, {4, "dddd eeee "}, {5, "ffff gggg"}},
       3},
      {"a text shorter than the box stays narrow", {node("abc", 1, 1), node("de", 2)}, 5, 10, 1000,
       Rows{{1, "abc"}, {2, "de"}}, 2},
      {"a word without breaks is cut two before; a document is not cut",
       {node("abcdefghijkl", 1, 1), node("c:\\doc\\lungo.doc", 2, kKindDocument)},
       6,
       20,
       1000,
       {{1, "abcd"}, {2, "efgh"}, {3, "ijkl"}, {4, "c:\\doc\\lungo.doc"}},
       4},
      {"a value moved whole to the next row counts the row it left",
       {node("Titolo:", 1), node("Decreto", 1, 1), node("x y z w", 2)},
       8,
       20,
       18,
       {{1, "Titolo:"}, {2, "Decreto"}, {3, "x y z w"}},
       2},
  };
  for (const Case& c : cases) {
    FakeMeasurer m;
    // Breaking changes the list in place, and the cases are const.
    ListaRighe list = c.list;
    EXPECT_EQ(spezzaRigheAccanto(list, m, c.full * 10, c.narrow * 10, c.box), c.narrowRows) << c.what;
    EXPECT_EQ(rows(list), c.expected) << c.what;
  }
}

TEST(RowHeights, LargestFontOfEachRow) {
  FakeMeasurer m;
  ListaRighe list{node("a", 1), node("b", 1), node("c", 2)};
  list[0].font.height = 8;   // 16 high, leading 2
  list[1].font.height = 12;  // 24 high, leading 3
  list[2].font.height = 8;
  int32_t total = 0;
  EXPECT_EQ(altezzaRighe(list, 0, m, &total), 2);
  EXPECT_EQ(list[0].rowHeight, 24);
  EXPECT_EQ(list[1].rowHeight, 24);
  EXPECT_EQ(list[2].rowHeight, 16);
  // Row 1 takes both height and leading from its larger font, 24 + 3, and row 2 adds 16 + 2, so
  // the total is 45.
  EXPECT_EQ(total, 24 + 3 + 16 + 2);
}

TEST(RowGeometry, AlignmentsAndSeparators) {
  EXPECT_EQ(rowX(kAlignLeft, 10, 500, 100), 10);
  EXPECT_EQ(rowX(kAlignRight, 10, 500, 100), 390);
  // The origin moves by 50, from 10 to -40, and the right-aligned row moves by the same 50, from
  // 390 to 340.
  EXPECT_EQ(rowX(kAlignRight, -40, 500, 100), 340);  // scrolled: moves with the others
  // Centring halves the free 400 units and adds the origin: 200 + 10.
  EXPECT_EQ(rowX(kAlignCentre, 10, 500, 100), 210);
  int breaks = 0;
  // Counting over all 256 character values makes the test fail if a separator is added or lost,
  // even one not named below.
  for (int c = 0; c < 256; ++c) breaks += separatoreRiga(static_cast<char>(c));
  EXPECT_EQ(breaks, 21);
  EXPECT_EQ(separatoreRiga('/'), 1);
  EXPECT_EQ(separatoreRiga('~'), 0);
}

}  // namespace
}  // namespace tolmeris::display
