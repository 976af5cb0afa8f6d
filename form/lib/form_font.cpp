/*
 * Converts positive point sizes to negative pixel heights.
 */
#include "tolmeris/form/form_font.h"

namespace tolmeris::form {

int32_t formFontHeight(int32_t stored, int32_t pixelsPerInch) {
  if (stored <= 0 || pixelsPerInch <= 0) return stored;
  // Half of 72 rounds to nearest: 8 at 96 gives 804 / 72 = 11.
  const int64_t scaled = (int64_t{stored} * pixelsPerInch + 36) / 72;
  return -static_cast<int32_t>(scaled);
}

}  // namespace tolmeris::form
