/*
 * Checks the scroll arithmetic of the view as plain calls without a window: the sideways offset is
 * held within its bounds, and the group at the top stays between the first and the last.
 */
#include "view_scroll.h"

#include <gtest/gtest.h>

namespace tolmeris::examiner {
namespace {

// A line moves by 10 and a page by the 300 passed in: -385 - 10 stops at -390, and -100 + 300
// stops at 10.
TEST(ViewScroll, TheLeftOffsetStaysBetween10AndMinus390) {
  const struct {
    int offset;
    ScrollMove move;
    int position;
    int expected;
  } cases[] = {
      {10, ScrollMove::lineBack, 0, 10},       {10, ScrollMove::lineForward, 0, 0},
      {-385, ScrollMove::lineForward, 0, -390}, {0, ScrollMove::pageForward, 0, -300},
      {-300, ScrollMove::pageForward, 0, -390}, {-100, ScrollMove::pageBack, 0, 10},
      {10, ScrollMove::thumb, 150, -140},       {10, ScrollMove::thumb, 400, -390},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scrollOrizzontale(c.offset, c.move, 300, c.position), c.expected)
        << c.offset << " " << static_cast<int>(c.move);
}

TEST(ViewScroll, GroupsMoveByLinesAndPages) {
  bool beep = false;
  EXPECT_EQ(scrollVerticale(0, 50, ScrollMove::lineBack, 220, 0, &beep), 0);
  EXPECT_TRUE(beep);
  EXPECT_EQ(scrollVerticale(49, 50, ScrollMove::lineForward, 220, 0, &beep), 49);
  EXPECT_TRUE(beep);
  EXPECT_EQ(scrollVerticale(5, 50, ScrollMove::lineForward, 220, 0, &beep), 6);
  // The flag was true from the call before, so a move that succeeds must clear it.
  EXPECT_FALSE(beep);
  // A page is (220 - 20) / 20 = 10 groups.
  EXPECT_EQ(scrollVerticale(5, 50, ScrollMove::pageForward, 220, 0, &beep), 15);
  // 45 + 10 would be 55, so the page stops at 49, the last of 50 groups.
  EXPECT_EQ(scrollVerticale(45, 50, ScrollMove::pageForward, 220, 0, &beep), 49);
  EXPECT_EQ(scrollVerticale(5, 50, ScrollMove::pageBack, 220, 0, &beep), 0);
  // The thumb's position is the group itself, not a distance from group 5.
  EXPECT_EQ(scrollVerticale(5, 50, ScrollMove::thumb, 220, 30, &beep), 30);
}

}  // namespace
}  // namespace tolmeris::examiner
