// Where a scroll bar's requests take a form.
#include "tolmeris/form/form_scroll.h"

#include <gtest/gtest.h>

#include <optional>

namespace tolmeris::form {
namespace {

TEST(FormScroll, RequestsHeldWithinTheRange) {
  struct Case {
    int request, thumb, position;
    std::optional<int> moved;
  };
  // A page of 200 pixels, a range of 0 to 500.
  const Case cases[] = {
      {kLineDown, 0, 0, 30},
      {kLineDown, 0, 490, 500},
      {kLineUp, 0, 100, 70},
      {kLineUp, 0, 10, 0},
      {kPageDown, 0, 100, 300},
      {kPageDown, 0, 400, 500},
      {kPageUp, 0, 150, 0},
      {kPageUp, 0, 450, 250},
      {kThumbTrack, 321, 0, 321},
      {kThumbPosition, 900, 0, 500},
      // The thumb's place of a tall form, past what a signed 16-bit number holds.
      {kThumbTrack, 40000, 0, 500},
      {6, 0, 100, std::nullopt},
      {8, 0, 100, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scrolledPosition(c.request, c.thumb, c.position, 200, 0, 500), c.moved)
        << c.request << " from " << c.position;
  }
  EXPECT_EQ(scrolledPosition(kThumbTrack, 40000, 0, 200, 0, 60000), 40000);
  // A form that fits has nowhere to go.
  EXPECT_EQ(scrolledPosition(kLineDown, 0, 0, 200, 0, 0), 0);
}

TEST(FormScroll, RangeEndLeavesTheMarginUnderTheLowestBox) {
  EXPECT_EQ(scrollRangeEnd(1000, 20, 300), 720);
  EXPECT_EQ(scrollRangeEnd(1000, 40, 300), 740);
  EXPECT_EQ(scrollRangeEnd(250, 40, 300), 0);
  EXPECT_EQ(scrollRangeEnd(0, 20, 0), 20);
}

}  // namespace
}  // namespace tolmeris::form
