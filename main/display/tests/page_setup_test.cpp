/*
 * Checks the page measures both ways: whole millimetres shown as centimetres, and typed text read
 * as tenths of a centimetre. A tenth is one millimetre, so the two conversions can be tied by a
 * round trip. The last test takes the margins from the page.
 */
#include <gtest/gtest.h>

#include "page_setup.h"

namespace tolmeris::display {
namespace {

TEST(PageSetup, MillimetresShowAsCentimetres) {
  struct Case {
    int32_t mm;
    const char* page;
    const char* margin;
  };
  const Case cases[] = {
      {210, "21 cm", "21 cm"}, {297, "29.7 cm", "29.7 cm"}, {25, "2.5 cm", "2.5 cm"},
      {30, "3 cm", "3 cm"},    {5, "0.5 cm", "0.5 cm"},     {1000, "100 cm", "100 cm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(centimetriPagina(c.mm), c.page) << c.mm;
    EXPECT_EQ(centimetriMargine(c.mm), c.margin) << c.mm;
  }
}

TEST(PageSetup, TypedMeasuresKeepTheirFirstDecimal) {
  struct Case {
    const char* text;
    int32_t tenths;
  };
  // Further decimals are dropped, not rounded (2.55 gives 25), the unit is ignored, text without
  // digits gives 0, and a huge number stops at 1000000000.
  const Case cases[] = {
      {"2.55 cm", 25}, {"21 cm", 210}, {"29.7 cm", 297}, {"4.1 cm", 41}, {"0.3", 3},
      {"2.7 pt", 27},  {"", 0},        {"cm", 0},        {"3.", 30},     {"99999999999", 1000000000},
  };
  for (const Case& c : cases) EXPECT_EQ(decimiDi(c.text), c.tenths) << c.text;
  EXPECT_EQ(interoDi("2.7 pt"), 2);
  // Every tenth from 0 to 100 cm reads back as typed.
  for (int32_t mm = 0; mm <= 1000; ++mm) ASSERT_EQ(decimiDi(centimetriMargine(mm)), mm) << mm;
}

TEST(PageSetup, TheMarginsMustLeaveATextArea) {
  // Left + right equal to the width is refused; one millimetre less is not.
  EXPECT_FALSE(areaTesto({210, 297, 25, 25, 105, 105}).fits());
  EXPECT_TRUE(areaTesto({210, 297, 25, 25, 105, 104}).fits());
  EXPECT_FALSE(areaTesto({210, 297, 150, 147, 30, 30}).fits());
  // Each side is 10 more than page less margins: 210 - 60 gives 160, 297 - 50 gives 257.
  const AreaTestoPagina a4 = areaTesto({210, 297, 25, 25, 30, 30});
  EXPECT_EQ(a4.width, 160);
  EXPECT_EQ(a4.height, 257);
}

}  // namespace
}  // namespace tolmeris::display
