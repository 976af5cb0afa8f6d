// Stepping of the measure fields, by control id.
#include "measure_step.h"

#include <gtest/gtest.h>

namespace tolmeris::resources {
namespace {

TEST(MeasureStep, StepsEachKindOfFieldWithinItsBounds) {
  struct Case {
    const char* text;
    int id;
    bool up;
    const char* expected;
  } cases[] = {
      // Centimetre fields step the decimal, carry and borrow, and stop at 0.0.
      {"21.0 cm", 301, true, "21.1 cm"},
      {"29.7 cm", 302, false, "29.6 cm"},
      {"9.9 cm", 307, true, "10.0 cm"},
      {"10.0 cm", 308, false, "9.9 cm"},
      {"0.1 cm", 309, false, "0.0 cm"},
      {"0.0 cm", 310, false, "0.0 cm"},
      // The count never goes below 1.0 and has no unit.
      {"1.0", 511, false, "1.0"},
      {"1.0", 511, true, "2.0"},
      {"1.5", 511, false, "1.0"},
      // Label sizes step whole millimetres up to their maximum.
      {"6.0 mm", 523, true, "7.0 mm"},
      {"210.0 mm", 523, true, "210.0 mm"},
      {"297.0 mm", 524, true, "297.0 mm"},
      {"0.0 mm", 524, false, "0.0 mm"},
      {"296.5 mm", 524, true, "297.0 mm"},
      // Any other field holds points.
      {"0.0 pt", 999, true, "1.0 pt"},
      {"12.0 pt", 0, false, "11.0 pt"},
      {"0.0 pt", 999, false, "0.0 pt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stepMeasure(c.text, c.id, c.up), c.expected) << c.text << " id " << c.id << (c.up ? " up" : " down");
  }
}

TEST(MeasureStep, ReadsTypedTextAsTheFieldShowsIt) {
  struct Case {
    const char* text;
    int id;
    bool up;
    const char* expected;
  } cases[] = {
      {"2.55 cm", 301, true, "2.6 cm"},                  // one decimal digit is read
      {"7", 301, true, "7.1 cm"},                        // no decimal, no unit: the field's unit comes back
      {"  4.2 pt", 999, true, "5.2 pt"},                 // leading blanks
      {"abc", 999, true, "1.0 pt"},                      // nothing readable is 0
      {"", 301, true, "0.1 cm"},                         // empty
      {"-3.5 cm", 301, true, "0.0 cm"},                  // negative values end at the minimum
      {"-3", 511, true, "1.0"},                          // ... which is 1.0 for the count
      {"99999999999999 pt", 999, true, "1000001.0 pt"},  // huge numbers are bounded, never overflow
      {"99999999999999 mm", 523, false, "210.0 mm"},
      {"5.x cm", 301, false, "4.9 cm"},  // a non-digit after the point is no decimal
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stepMeasure(c.text, c.id, c.up), c.expected) << c.text << " id " << c.id;
  }
}

TEST(MeasureStep, InitialTextsByControlId) {
  EXPECT_STREQ(measureField(301).initialText, "21.0 cm");
  EXPECT_STREQ(measureField(302).initialText, "29.7 cm");
  EXPECT_STREQ(measureField(307).initialText, "2.5 cm");
  EXPECT_STREQ(measureField(308).initialText, "2.5 cm");
  EXPECT_STREQ(measureField(309).initialText, "3.0 cm");
  EXPECT_STREQ(measureField(310).initialText, "3.0 cm");
  EXPECT_STREQ(measureField(511).initialText, "1.0");
  EXPECT_STREQ(measureField(523).initialText, "6.0 mm");
  EXPECT_STREQ(measureField(524).initialText, "0.0 mm");
  EXPECT_STREQ(measureField(303).initialText, "0.0 pt");
}

}  // namespace
}  // namespace tolmeris::resources
