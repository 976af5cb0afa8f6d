#include "structure_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolmeris::display {
namespace {

std::vector<SottoCampoStruttura> columns() {
  return {{"Tipo", 4, 6}, {"Data", 10, 8}, {"Voci", 8, 5}, {"Spesa", 15, 10}};
}

TEST(StructureTable, RowsCellsAndMultiValues) {
  const TabellaStruttura t =
      caricaTabellaCampo(columns(), "decreto|15031999|uno#due#tre#|0001234567\r\nleggeregionale||\r\n||x#~");
  ASSERT_EQ(t.righe(), 3u);
  EXPECT_EQ(t.testo(0, 0), "decret");  // cut to the sub-field's length
  EXPECT_EQ(t.testo(0, 1), "15031999");
  EXPECT_EQ(t.valori(0, 2), (std::vector<std::string>{"uno", "due", "tre"}));
  EXPECT_EQ(t.testo(0, 3), "0001234567");
  EXPECT_EQ(t.testo(1, 0), "legger");
  EXPECT_TRUE(t.valori(1, 1).empty());  // an empty cell has no value (and no list)
  EXPECT_TRUE(t.valori(1, 3).empty());  // a row with fewer cells
  EXPECT_EQ(t.valori(2, 2), (std::vector<std::string>{"x"}));
  EXPECT_TRUE(t.valori(9, 0).empty());
  EXPECT_TRUE(t.valori(0, 9).empty());

  EXPECT_EQ(spezzaTestoCampo("~").size(), 0u);
  EXPECT_EQ(spezzaTestoCampo("").size(), 0u);
  EXPECT_EQ(spezzaTestoCampo("a\r\nb\rc\r\n~"), (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(StructureTable, AtMostTwoHundredFiftySixRowsAndColumns) {
  std::string value;
  for (int r = 0; r < 300; ++r) value += std::to_string(r) + "\r\n";
  const TabellaStruttura t = caricaTabellaCampo({{"N", 1, 5}}, value);
  EXPECT_EQ(t.righe(), kStructureRows);
  EXPECT_EQ(t.testo(255, 0), "255");

  std::vector<SottoCampoStruttura> many(300, {"C", 1, 3});
  EXPECT_EQ(TabellaStruttura(many).colonne().size(), kStructureColumns);
}

TEST(StructureTable, PrintGridSpreadsMultiValuesOverRows) {
  const TabellaStruttura t = caricaTabellaCampo(
      columns(), "decreto|15031999|uno#due#tre#|0001234567\r\nlegge|01011990||\r\n|||\r\nultimo|||~");
  const GrigliaStruttura g = grigliaStruttura(t);
  // Three rows for the first entry, one for the second; the empty third ends the grid.
  ASSERT_EQ(g.rows.size(), 4u);
  EXPECT_EQ(g.rows[0], (std::vector<std::string>{"decret", "15/03/1999", "uno", "1.234.567"}));
  EXPECT_EQ(g.rows[1], (std::vector<std::string>{"", "", "due", ""}));
  EXPECT_EQ(g.rows[2], (std::vector<std::string>{"", "", "tre", ""}));
  EXPECT_EQ(g.rows[3][1], "01/01/1990");
  EXPECT_EQ(formattaCellaStampa("0001234567", 15), "1.234.567");
}

TEST(StructureTable, PagesInRowBlocksAndColumnBands) {
  struct Case {
    size_t rows;
    std::vector<int32_t> widths;
    int32_t limit;
    int32_t rowsPerPage;
    std::vector<PaginaStruttura> pages;
  };
  const Case cases[] = {
      // Everything on one page.
      {3, {200, 200}, 1000, 10, {{0, 3, 0, 2}}},
      // Nine rows per page hold eight rows below the header.
      {20, {200}, 1000, 9, {{0, 8, 0, 1}, {8, 8, 0, 1}, {16, 4, 0, 1}}},
      // A structure wider than the page: the same rows again with the other columns.
      {2, {400, 400, 400}, 1000, 10, {{0, 2, 0, 2}, {0, 2, 2, 1}}},
      // A column wider than the limit counts as limit - 100, alone in its band.
      {1, {5000, 100}, 1000, 10, {{0, 1, 0, 1}, {0, 1, 1, 1}}},
      // A page too small for any row still prints one row a page.
      {2, {100}, 1000, -3, {{0, 1, 0, 1}, {1, 1, 0, 1}}},
      {0, {100}, 1000, 10, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pagineStruttura(c.rows, c.widths, c.limit, c.rowsPerPage), c.pages)
        << c.rows << " rows, " << c.widths.size() << " columns";
  }
}

}  // namespace
}  // namespace tolmeris::display
