#include "tolmeris/form/form_font.h"

#include <gtest/gtest.h>

namespace tolmeris::form {
namespace {

TEST(FormFontTest, PointsBecomeTheCharacterHeightOfTheScreen) {
  struct Case {
    int32_t stored, pixelsPerInch, height;
  };
  const Case cases[] = {
      // Stored points: 10 points on a 96-dpi screen are 13.33 pixels, 8 are 10.67.
      {10, 96, -13},
      {8, 96, -11},
      {12, 96, -16},
      {10, 120, -17},
      {8, 144, -16},
      // A character height in pixels and the default height stay as stored.
      {-13, 96, -13},
      {-17, 120, -17},
      {0, 96, 0},
      // A screen that gives no resolution leaves the height as stored.
      {10, 0, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formFontHeight(c.stored, c.pixelsPerInch), c.height) << c.stored << " at " << c.pixelsPerInch;
  }
}

}  // namespace
}  // namespace tolmeris::form
