/*
 * Measures text widths in the system font through a memory device context, which the constructor
 * creates and the destructor deletes after selecting the earlier font back into it.
 */
#include "text_measurer.h"

namespace tolmeris::definer {

SystemFontMeasurer::SystemFontMeasurer() {
  dc_ = CreateCompatibleDC(nullptr);
  if (dc_) previous_ = SelectObject(dc_, GetStockObject(SYSTEM_FONT));
}

SystemFontMeasurer::~SystemFontMeasurer() {
  if (!dc_) return;
  if (previous_) SelectObject(dc_, previous_);
  DeleteDC(dc_);
}

int SystemFontMeasurer::width(const std::string& text) const {
  SIZE size{};
  if (!dc_ || text.empty() || !GetTextExtentPoint32A(dc_, text.data(), static_cast<int>(text.size()), &size)) {
    return 0;
  }
  return size.cx;
}

}  // namespace tolmeris::definer
