// What the print of a key list puts on paper, key by key, as drawing steps
// that the printer's device context then carries out: the planner decides
// every page break and position, so that a print can be checked without a
// printer. Coordinates are the printer's device units.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::examiner {

enum class PrintFont { heading, body };

struct PrintStep {
  enum Kind { startPage, endPage, text, centred, wrapped };
  Kind kind = text;
  // text: at (x, y); centred: between x and right on y; wrapped: in the
  // column x to right from y down to bottom.
  int x = 0, y = 0, right = 0, bottom = 0;
  std::string value;
  PrintFont font = PrintFont::body;
  bool operator==(const PrintStep&) const = default;
};

struct KeyPrintPage {
  int width = 0, height = 0;      // the physical page
  int offsetX = 0, offsetY = 0;   // the printing offset
  int headingHeight = 0;          // the heading font's height
  bool frequencies = false, occurrences = false;
  std::string field;              // the field's name
  std::string frequencyHeading;   // "Freq."
  std::string occurrenceHeading;  // "Occ."
};

// The height of `text` wrapped into a column `width` units wide.
using MeasureWrapped = std::function<int(std::string_view text, int width)>;

inline constexpr int kHeadingAt = 100;
inline constexpr int kCountsX = 100;
inline constexpr int kKeyXWithCounts = 800;
inline constexpr int kLineGap = 10;
// The narrowest text column: a device too small for the usual one still gets
// one where every key ends.
inline constexpr int kMinColumn = 100;

class KeyPrintPlanner {
 public:
  KeyPrintPlanner(KeyPrintPage page, MeasureWrapped measure);
  // The first page with its heading.
  std::vector<PrintStep> begin();
  // A key with its counts: a page break when it would pass the bottom limit
  // (never when it stands at the top of a page, so that a key taller than a
  // page prints once, overflowing), the counts, the key wrapped.
  std::vector<PrintStep> key(std::string_view readable, int32_t records, int32_t occurrences);
  // The last page's number and its end.
  std::vector<PrintStep> finish();
  int pages() const { return page_; }
  int bottomLimit() const { return bottom_; }
  int column() const { return column_; }
  int top() const { return top_; }

 private:
  void heading(std::vector<PrintStep>& out) const;
  void pageNumber(std::vector<PrintStep>& out) const;
  KeyPrintPage p_;
  MeasureWrapped measure_;
  int bottom_ = 0, column_ = 0, top_ = 0, keyX_ = 0, y_ = 0, page_ = 0;
  bool counts_ = false;
};

// The pages of a list of steps.
int pageCount(const std::vector<PrintStep>& steps);

}  // namespace tolmeris::examiner
