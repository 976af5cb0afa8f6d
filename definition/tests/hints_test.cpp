/*
 * Checks which message code the composition page shows as help for a button or an area, and how
 * the control, the chosen type and the group box lead to that area.
 */
#include "hints.h"

#include <gtest/gtest.h>

namespace tolmeris::definer {
namespace {

TEST(Hints, ButtonsAndAreasGiveTheirCodes) {
  EXPECT_EQ(buttonHint(2311), "A008");
  EXPECT_EQ(buttonHint(2518), "A067");
  EXPECT_EQ(buttonHint(1), "A012");
  EXPECT_EQ(buttonHint(2), "A019");
  EXPECT_EQ(buttonHint(3354), "A018");  // any other button
  EXPECT_EQ(areaHint(1), "A013");
  EXPECT_EQ(areaHint(4), "A020");
  EXPECT_EQ(areaHint(15), "A040");
  // Areas 0 and 16 lie just outside the range 1 to 15 and have no hint.
  EXPECT_EQ(areaHint(0), "");
  EXPECT_EQ(areaHint(16), "");
}

TEST(Hints, TheTypeListNamesTheOptionDialogOfTheTypeChosen) {
  // For the type list the area depends on the type; without a control the group decides.
  const struct {
    int control, type;
    bool inGroup;
    int area;
  } cases[] = {{2302, 0, true, 2},   {2304, 0, true, 4},   {2305, 4, true, 5},   {2305, 21, true, 11},
               {2305, 20, true, 12}, {2305, 16, true, 13}, {2305, 25, true, 14}, {0, 0, true, 8},
               {0, 0, false, 15},    {2311, 0, false, 0}};
  for (const auto& c : cases) EXPECT_EQ(compositionArea(c.control, c.type, c.inGroup), c.area) << c.control;
}

}  // namespace
}  // namespace tolmeris::definer
