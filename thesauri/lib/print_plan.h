// What the prints of a table dictionary and of a thesaurus put on paper, as
// a list of drawing steps that the printer's device context then carries
// out: the plan decides every page break and position, so that it can be
// checked without a printer.
//
// Every page begins with startPage and ends with endPage (a driver that
// needs a page started before its first output gets one). A thesaurus
// term begins with a `term` step, where the print looks whether the user
// asked it to stop.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/thesaurus_file.h"

namespace tolmeris::thesauri {

enum class PrintFont { heading, body };

struct PrintStep {
  enum Kind { startPage, endPage, term, line, box, circle };
  Kind kind = line;
  // line: text drawn at (x, y); box: wrapped in the rectangle x, y, right,
  // bottom, centred when `centred`; circle: filled in that rectangle.
  int x = 0, y = 0, right = 0, bottom = 0;
  std::string text;
  PrintFont font = PrintFont::body;
  bool centred = false;
  bool operator==(const PrintStep&) const = default;
};
using PrintPlan = std::vector<PrintStep>;

// The table print: the database name at (160, 80) and the field name two
// lines lower in the heading font, then the values from line 4, one a line
// (y = 80 + line x lineHeight); a page holds `verticalSize` / lineHeight - 6
// lines, and a value that would stand on the last of them begins a new page
// on line 1.
inline constexpr int kTableLeft = 160;
inline constexpr int kTableTop = 80;
PrintPlan planTablePrint(std::string_view database, std::string_view field, std::span<const std::string> values,
                         int lineHeight, int verticalSize);

// The printable frame of a thesaurus print: the printing offset as left and
// top edges, the page size less the offset as right and bottom limits.
struct TreePage {
  int left = 0, top = 0, right = 0, bottom = 0;
  int lineHeight = 0;  // text height and external leading
  int leading = 0;     // external leading
  bool numbering = false;
};

// The height of `text` wrapped into `width` units in `font`.
using MeasureText = std::function<int(std::string_view text, int width, PrintFont font)>;

// Each level's circle stands 250 units right of its parent's and its text
// 50 units right of its circle; the indentation stops where the text column
// would be narrower than a third of the page.
inline constexpr int kLevelIndent = 250;
inline constexpr int kCircle = 30;
inline constexpr int kMinColumnDivisor = 3;

// The thesaurus print: the title centred on top, then every term in
// depth-first order, a circle before it, wrapped in its column. A term that
// would pass the bottom limit begins a new page, unless it already stands at
// the top of one (a term taller than a page is printed once, overflowing).
// With numbering the bottom limit is two lines higher and each page ends
// with "- n -" centred on it.
PrintPlan planTreePrint(std::string_view title, std::span<const thesaurus::Term> terms, const TreePage& page,
                        const MeasureText& measure);

// The number of pages a plan prints.
int pageCount(const PrintPlan& plan);

}  // namespace tolmeris::thesauri
