#include "definition_print.h"

#include <gtest/gtest.h>

#include "definition_test_support.h"
#include "tolmeris/field_types.h"

namespace tolmeris::definer {
namespace {

using test::fieldOf;
using test::listOf;

TEST(DefinitionPrint, BlocksCarryTheFieldsAsThePagesShowThem) {
  FieldDef structure = fieldOf("Articoli", "ART", kStructure, 0);
  structure.structure = makeSubFieldTable();
  (*structure.structure)[0] = {"Numero", "ANU", kInteger, 5, 1, true, false};
  (*structure.structure)[1] = {"Rubrica", "RUB", kAlphanumericSpan, 100, 2, false, false};
  (*structure.structure)[2] = {"Importo", "AIM", kDecimal, 9, 3, false, false};
  FieldDef required = fieldOf("Tipo", "TIP", kTableSpan, 30);
  required.checks.required = true;
  const FieldList list = listOf({fieldOf("Testo", "TXT", kFullTextNotIndexed, 20), structure, required,
                                 fieldOf("Protocollo", "PRO", kAutonumber, 7)});
  const std::vector<PrintBlock> blocks = printBlocks(list);
  ASSERT_EQ(blocks.size(), 7u);
  // A full text prints no length; not indexed, shown as its base type.
  EXPECT_EQ(blocks[0].lines[3].type, kFullText);
  EXPECT_EQ(blocks[0].lines[4].text, "");
  EXPECT_EQ(blocks[0].lines[5].yesNo, 0);
  // The structure field's own code, type and length, then its three
  // sub-fields, all under one counter; a decimal prints its edited length.
  for (size_t k = 1; k <= 4; ++k) EXPECT_EQ(blocks[k].counter, 2);
  EXPECT_EQ(blocks[1].lines[0].text, "ART");
  EXPECT_EQ(blocks[1].lines[1].text, "Articoli");
  EXPECT_EQ(blocks[1].lines[2].text, "");
  EXPECT_EQ(blocks[1].lines[3].type, kStructure);
  EXPECT_EQ(blocks[1].lines[4].text, "0");
  EXPECT_EQ(blocks[2].lines[0].text, "ANU");
  EXPECT_EQ(blocks[2].lines[1].text, "Articoli");
  EXPECT_EQ(blocks[2].lines[2].text, "Numero");
  EXPECT_EQ(blocks[2].lines[8].yesNo, 1);
  EXPECT_EQ(blocks[3].lines[3].type, kAlphanumeric);
  EXPECT_EQ(blocks[3].lines[6].yesNo, 1);
  EXPECT_EQ(blocks[4].lines[4].text, "8");
  // Checks print as set; without any, only an autonumber is required and unique.
  EXPECT_EQ(blocks[5].counter, 3);
  EXPECT_EQ(blocks[5].lines[3].type, kTable);
  EXPECT_EQ(blocks[5].lines[7].yesNo, 1);
  EXPECT_EQ(blocks[5].lines[8].yesNo, 0);
  EXPECT_EQ(blocks[6].lines[7].yesNo, 1);
  EXPECT_EQ(blocks[6].lines[8].yesNo, 1);
  // A definition of the empty node alone prints no block.
  EXPECT_TRUE(printBlocks(FieldList()).empty());
}

TEST(DefinitionPrint, TheLayoutBreaksPagesOneLineBeforeTheirEnd) {
  const PrintMetrics m{30, 25, 20, 540, 700};
  const std::vector<PrintText> blocks(2, PrintText{"Campo 1", {{"Codice:", "TXT"}, {"Nome:", ""}}});
  const std::vector<PrintItem> items = layoutPrint("DATABASE Atti", blocks, m);
  using F = PrintFont;
  const std::vector<PrintItem> expected = {
      {1, 200, 200, F::title, "DATABASE Atti"},
      {1, 200, 290, F::heading, "Campo 1"},  // three title lines down
      {1, 250, 340, F::item, "Codice:"},     // two heading lines down
      {1, 700, 340, F::item, "TXT"},
      {1, 250, 360, F::item, "Nome:"},       // an empty value draws nothing
      {1, 200, 455, F::heading, "Campo 1"},  // 380 + three heading lines
      {1, 250, 505, F::item, "Codice:"},
      {1, 700, 505, F::item, "TXT"},
      {2, 250, 200, F::item, "Nome:"},  // 525 passes 540 - 20
  };
  EXPECT_EQ(items, expected);
}

}  // namespace
}  // namespace tolmeris::definer
