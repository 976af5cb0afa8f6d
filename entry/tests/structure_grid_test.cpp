// A structure field in its grid: scrolling and Tab, cells
// stored in their sub-field's form, unique sub-fields, the values composed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tolmeris/entry/structure_grid.h"
#include "tolmeris/field_types.h"

using namespace tolmeris;
using namespace tolmeris::entry;

namespace {

// The range is the number of sub-fields beyond four and stops at 0: six give 2, three give 0 and
// not -1. Tab runs through 28 cells, numbered 0 to 27, and wraps at both ends.
TEST(StructureGrid, ScrollRangesTabAndCellPlaces) {
  EXPECT_EQ(horizontalRange(6), 2);
  EXPECT_EQ(horizontalRange(4), 0);
  EXPECT_EQ(horizontalRange(3), 0);
  EXPECT_EQ(cellAfterTab(27, false), 0);
  EXPECT_EQ(cellAfterTab(0, true), 27);
  EXPECT_EQ(cellAfterTab(5, false), 6);
  EXPECT_EQ(cellAfterTab(5, true), 4);
  // Cells count from 0 along rows of four: 9 is 2 * 4 + 1, so row 2 and column 1 of the window.
  // The scroll offsets 2 and 100 are then added, which gives sub-field 3 and repetition 102.
  const CellPlace p = cellPlace(9, 2, 100);  // third row, second column
  EXPECT_EQ(p.column, 3u);
  EXPECT_EQ(p.row, 102u);
}

// Numbers are padded with zeros to the sub-field's length and text is cut to it. A decimal of
// length 10 has six digits, a comma and three decimals, so "12,5" becomes "000012,500" and the
// seven digits of "1234567" are refused.
TEST(StructureGrid, CellsAreStoredInTheirSubFieldsFormOrRefused) {
  const struct {
    int type, length;
    const char* typed;
    const char* code;
    const char* stored;
  } cases[] = {
      {kInteger, 5, "42", nullptr, "00042"},
      {kCurrency, 6, "1234", nullptr, "001234"},
      {kCurrency, 6, "1.234", "E013", ""},
      {kDecimal, 10, "12,5", nullptr, "000012,500"},
      {kDecimal, 10, "1,2,3", "E003", ""},
      {kDecimal, 10, "1234567", "E039", ""},
      {kAlphanumeric, 4, "abcdef", nullptr, "abcd"},
  };
  for (const auto& c : cases) {
    // The loaded "7" fills repetition 0, so each case types into repetition 1, which is still
    // empty.
    StructureEdit edit({{"S", {c.type, c.length}, false}}, {"7"});
    const StructureEdit::Refusal r = edit.store(0, 1, c.typed);
    EXPECT_STREQ(r.code, c.code) << c.typed;
    // A refused cell is an empty vector, not a vector holding an empty string, so the two outcomes
    // need different expected values.
    const std::vector<std::string> expected = c.code ? std::vector<std::string>{} : std::vector<std::string>{c.stored};
    EXPECT_EQ(edit.cell(0, 1), expected) << c.typed;
  }
}

TEST(StructureGrid, DatesAndMultiValuedCells) {
  StructureEdit edit({{"D", {kDate, 8}, false}, {"M", {8, 5}, false}}, {});
  EXPECT_EQ(edit.storeDate(0, 0, "5", "3", "2024").code, nullptr);
  EXPECT_EQ(edit.shown(0, 0, entry::CellView::grid), "05/03/2024");
  EXPECT_STREQ(edit.storeDate(0, 1, "5", "3", "24").code, "E037");
  EXPECT_STREQ(edit.storeDate(0, 1, "31", "2", "2024").code, "E004");
  // The second "uno" is dropped as a duplicate and "lunghissimo" is cut to the length of 5.
  EXPECT_EQ(edit.store(1, 0, "uno#due#uno#lunghissimo").code, nullptr);
  EXPECT_EQ(edit.cell(1, 0), (std::vector<std::string>{"uno", "due", "lungh"}));
  // A multi-valued cell ends each item with "#", the last included. The two refused dates left
  // repetition 1 empty, so it adds no second value.
  EXPECT_EQ(edit.values(), (std::vector<std::string>{"05032024|uno#due#lungh#"}));
}

// A value of a unique sub-field is refused in any other row, row 255
// included, and leaves its cell empty.
TEST(StructureGrid, UniqueSubFieldsCompareEveryOtherRow) {
  std::vector<std::string> values(256, "x");
  values[0] = "A";
  values[255] = "B";
  StructureEdit edit({{"U", {kAlphanumeric, 5}, true}}, values);
  const StructureEdit::Refusal first = edit.store(0, 3, "A");
  EXPECT_STREQ(first.code, "Q046");
  EXPECT_EQ(first.insert, "A");
  // Row 3 was loaded with "x"; the refusal removes that text too, not just the typed one.
  EXPECT_TRUE(edit.cell(0, 3).empty());
  EXPECT_STREQ(edit.store(0, 4, "B").code, "Q046");
  EXPECT_EQ(edit.store(0, 0, "A").code, nullptr);  // its own row does not count
  StructureEdit free({{"F", {kAlphanumeric, 5}, false}}, values);
  EXPECT_EQ(free.store(0, 3, "A").code, nullptr);
}

TEST(StructureGrid, UntouchedValuesComposeBackAsTheyWere) {
  const std::vector<std::string> values = {"Rossi|00042|05032024", "Bianchi|00007|01012000"};
  StructureEdit edit({{"N", {kAlphanumeric, 10}, false}, {"I", {kInteger, 5}, false}, {"D", {kDate, 8}, false}},
                     values);
  // Compared before any store, this shows that splitting and composing alone change nothing,
  // padding zeros included.
  EXPECT_EQ(edit.values(), values);
  EXPECT_EQ(edit.shown(1, 0, entry::CellView::grid), "42");
  EXPECT_EQ(edit.store(1, 1, "8").code, nullptr);
  EXPECT_EQ(edit.values(), (std::vector<std::string>{"Rossi|00042|05032024", "Bianchi|00008|01012000"}));
}

TEST(StructureGridFiles, MasksFollowKindsAndFoldersWithinThePathLimit) {
  // Ten more letters and a backslash make the folder 255 characters and its mask 260, which is
  // refused. For file names the edge is 244 + 15 = 259, accepted, against 244 + 16 = 260, refused.
  const std::string deep = "c:\\" + std::string(240, 'a') + "\\*.DOC";  // a folder of 244 characters
  const struct {
    const char* what;
    std::optional<std::string> got, expected;
  } rows[] = {
      {"a kind's pattern", maskOfKind(kFirstMask, kDocumentKinds[1]), "c:\\*.TXT"},
      {"every file", maskOfKind("d:\\atti\\*.TXT", kDocumentKinds[6]), "d:\\atti\\*.*"},
      {"a line without a pattern", maskOfKind(kFirstMask, "Documento"), std::nullopt},
      {"into a folder", maskOfFolder("c:\\atti\\*.RTF", "[leggi]"), "c:\\atti\\leggi\\*.RTF"},
      {"up a folder", maskOfFolder("c:\\atti\\leggi\\*.RTF", "[..]"), "c:\\atti\\*.RTF"},
      {"up from a root", maskOfFolder("c:\\*.RTF", "[..]"), "c:\\*.RTF"},
      {"a drive", maskOfFolder("c:\\atti\\*.DOC", "[-t-]"), "t:\\*.DOC"},
      {"a file is no folder", maskOfFolder(kFirstMask, "legge.doc"), std::nullopt},
      {"a dropped file", fileInMaskFolder("c:\\atti\\*.DOC", "legge.doc"), "c:\\atti\\legge.doc"},
      {"no file name", fileInMaskFolder("c:\\atti\\*.DOC", ""), std::nullopt},
      // Nothing longer than a path may be is made; the caller keeps its mask.
      {"a folder past the limit", maskOfFolder(deep, "[" + std::string(10, 'b') + "]"), std::nullopt},
      {"a file name past the limit", fileInMaskFolder(deep, std::string(16, 'f')), std::nullopt},
      {"a file name at the limit", fileInMaskFolder(deep, std::string(15, 'f')),
       deep.substr(0, 244) + std::string(15, 'f')},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.got, r.expected);
  }
}

TEST(StructureGridFiles, ADroppedNameIsStoredCutOrRefused) {
  StructureEdit edit(
      {{"File", {kAlphanumeric, 12}, false}, {"Numero", {kInteger, 4}, false}, {"Data", {kDate, 8}, false}}, {});
  EXPECT_EQ(edit.storeFileName(0, 3, "c:\\atti\\legge.doc").code, nullptr);
  // The sub-field's length of 12 cuts the path after "legg": too long a name is shortened, not
  // refused.
  EXPECT_EQ(edit.cell(0, 3), std::vector<std::string>{"c:\\atti\\legg"});
  const StructureEdit::Refusal bar = edit.storeFileName(0, 4, "c:\\a|b.doc");
  EXPECT_STREQ(bar.code, "E046");
  EXPECT_EQ(bar.insert, "|");
  EXPECT_TRUE(edit.cell(0, 4).empty());
  // The cell's own check: a name is no number.
  EXPECT_STREQ(edit.storeFileName(1, 0, "c:\\a.doc").code, "E013");
  EXPECT_STREQ(edit.storeFileName(2, 0, "c:\\a.doc").code, "E004");
  EXPECT_TRUE(edit.cell(2, 0).empty());
  // Past the sub-fields nothing is stored.
  EXPECT_EQ(edit.storeFileName(3, 0, "c:\\a.doc").code, nullptr);
  // Repetition 3 is the only filled one, so it comes out as the first value; the two empty
  // sub-fields keep their bars.
  EXPECT_EQ(edit.values(), std::vector<std::string>{"c:\\atti\\legg||"});
}

}  // namespace
