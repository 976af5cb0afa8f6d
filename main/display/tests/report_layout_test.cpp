#include "report_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolmeris::display {
namespace {

TEST(ReportLayout, ColumnsKeepTheirScreenProportionsAndNarrowOnesAreDropped) {
  // 96 dots on the screen, 600 on the printer.
  const std::vector<int32_t> screen{100, 200, 9, 10, 150};
  const auto printed = larghezzeReport(screen, 600, 96, 4800);
  ASSERT_TRUE(printed);
  EXPECT_EQ(*printed, (std::vector<int32_t>{625, 1250, 0, 62, 937}));
  // Wider than the page, narrow columns counted too: nothing is printed.
  EXPECT_FALSE(larghezzeReport(screen, 600, 96, 2900));  // 2,930 with the dropped column
  EXPECT_TRUE(larghezzeReport(screen, 600, 96, 2930));
  EXPECT_FALSE(larghezzeReport(std::vector<int32_t>{800}, 600, 96, 4999));
  EXPECT_FALSE(larghezzeReport(screen, 600, 0, 4800));
  EXPECT_EQ(*larghezzeReport(std::vector<int32_t>{-5}, 600, 96, 100), (std::vector<int32_t>{0}));
}

TEST(ReportLayout, RowsGoToPagesAsHighAsTheirTallestCell) {
  struct Case {
    std::vector<int32_t> heights;
    int32_t pageHeight;
    std::vector<size_t> firsts;
  };
  // Header to 100, leading 10: a row of 60 takes 100 units.
  const Case cases[] = {
      {{60, 60, 60}, 400, {0}},             // 100 + 300 = 400 fits exactly
      {{60, 60, 60, 60}, 400, {0, 3}},      // the fourth passes the page
      {{160, 60, 60}, 400, {0, 2}},         // a wrapped row takes its height
      {{1000, 60}, 400, {0, 1}},            // a row taller than a page still prints, alone
      {{}, 400, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(pagineReport(c.heights, 100, 10, c.pageHeight), c.firsts);
}

}  // namespace
}  // namespace tolmeris::display
