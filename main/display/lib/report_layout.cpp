/*
 * Scales screen column widths to the printer and finds which row starts each page.
 */
#include "report_layout.h"

namespace tolmeris::display {

std::optional<std::vector<int32_t>> larghezzeReport(std::span<const int32_t> screenWidths, int32_t printerDpi,
                                                    int32_t screenDpi, int32_t pageWidth) {
  if (screenDpi <= 0) return std::nullopt;
  std::vector<int32_t> widths;
  int64_t sum = 0;
  for (int32_t w : screenWidths) {
    // Multiplied in 64 bits before dividing: 100 pixels at 600 and 96 dpi give 625.
    const int64_t printed = static_cast<int64_t>(w > 0 ? w : 0) * printerDpi / screenDpi;
    // Columns too narrow to print still count towards the page width.
    sum += printed;
    if (sum > pageWidth) return std::nullopt;
    widths.push_back(printed > kReportNarrowest ? static_cast<int32_t>(printed) : 0);
  }
  return widths;
}

std::vector<size_t> pagineReport(std::span<const int32_t> rowHeights, int32_t headerBottom, int32_t leading,
                                 int32_t pageHeight) {
  std::vector<size_t> firsts;
  if (rowHeights.empty()) return firsts;
  firsts.push_back(0);
  int64_t y = headerBottom;
  for (size_t r = 0; r < rowHeights.size(); ++r) {
    const int64_t step = static_cast<int64_t>(leading) + rowHeights[r] + kReportPadding;
    // A row taller than the page stays on the page it starts, which avoids listing it twice.
    if (y + step > pageHeight && firsts.back() != r) {
      firsts.push_back(r);
      y = headerBottom;
    }
    y += step;
  }
  return firsts;
}

}  // namespace tolmeris::display
