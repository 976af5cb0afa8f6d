// The record list printed as a report: the columns in their screen
// proportions at the printer's resolution (narrow ones left out), and the
// rows, each as high as its tallest cell, cut into pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tolmeris::display {

// Padding inside a cell, the header's extra height, and the widest column
// that is not printed (printer units).
inline constexpr int32_t kReportPadding = 30;
inline constexpr int32_t kReportHeaderExtra = 60;
inline constexpr int32_t kReportNarrowest = 60;

// The printed width of each column (screen width x printer / screen pixels
// per inch); 0 for a column of kReportNarrowest units or less. nullopt when
// the columns together are wider than the page.
std::optional<std::vector<int32_t>> larghezzeReport(std::span<const int32_t> screenWidths, int32_t printerDpi,
                                                    int32_t screenDpi, int32_t pageWidth);

// The first row of each page: a row of text height h takes leading + h +
// kReportPadding below the header (which ends at `headerBottom` on every
// page); a row that would pass `pageHeight` starts the next page, and a page
// holds at least one row.
std::vector<size_t> pagineReport(std::span<const int32_t> rowHeights, int32_t headerBottom, int32_t leading,
                                 int32_t pageHeight);

}  // namespace tolmeris::display
