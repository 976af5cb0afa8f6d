/*
 * Turns a list of values or of thesaurus terms into an ordered list of drawing steps, without any
 * device context. Both planners keep a running vertical position, close the page and open another
 * when the next item would not fit, and finish with an endPage. The tree planner takes text
 * heights from the caller's `measure`, so these must be in the same units as the page frame; the
 * table planner gives each value one line of fixed height.
 */
#include "print_plan.h"

#include <algorithm>

namespace tolmeris::thesauri {

namespace {

PrintStep step(PrintStep::Kind kind) {
  PrintStep s;
  s.kind = kind;
  return s;
}

PrintStep textAt(int x, int y, std::string_view text, PrintFont font) {
  PrintStep s;
  s.kind = PrintStep::line;
  s.x = x;
  s.y = y;
  s.text = std::string(text);
  s.font = font;
  return s;
}

PrintStep rectangle(PrintStep::Kind kind, int left, int top, int right, int bottom) {
  PrintStep s;
  s.kind = kind;
  s.x = left;
  s.y = top;
  s.right = right;
  s.bottom = bottom;
  return s;
}

}  // namespace

PrintPlan planTablePrint(std::string_view database, std::string_view field, std::span<const std::string> values,
                         int lineHeight, int verticalSize) {
  lineHeight = std::max(lineHeight, 1);
  const int linesPerPage = verticalSize / lineHeight - 6;
  PrintPlan plan;
  plan.push_back(step(PrintStep::startPage));
  plan.push_back(textAt(kTableLeft, kTableTop, database, PrintFont::heading));
  plan.push_back(textAt(kTableLeft, kTableTop + 2 * lineHeight, field, PrintFont::heading));
  int line = 4;
  for (const std::string& v : values) {
    if (line >= linesPerPage && line > 1) {
      plan.push_back(step(PrintStep::endPage));
      plan.push_back(step(PrintStep::startPage));
      line = 1;
    }
    plan.push_back(textAt(kTableLeft, kTableTop + line * lineHeight, v, PrintFont::body));
    ++line;
  }
  plan.push_back(step(PrintStep::endPage));
  return plan;
}

PrintPlan planTreePrint(std::string_view title, std::span<const thesaurus::Term> terms, const TreePage& page,
                        const MeasureText& measure) {
  PrintPlan plan;
  const int bottom = page.numbering ? page.bottom - 2 * page.lineHeight : page.bottom;
  int number = 1;
  // Must run before `number` is raised and before endPage, so that the box carries the number of
  // the page being closed.
  auto pageNumber = [&] {
    if (!page.numbering) return;
    PrintStep s = rectangle(PrintStep::box, page.left, bottom, page.right, bottom + page.lineHeight);
    s.text = "- " + std::to_string(number) + " -";
    s.centred = true;
    plan.push_back(std::move(s));
  };
  plan.push_back(step(PrintStep::startPage));
  const int titleHeight = measure(title, page.right - page.left, PrintFont::heading);
  PrintStep heading = rectangle(PrintStep::box, page.left, page.top, page.right, page.top + titleHeight);
  heading.text = std::string(title);
  heading.font = PrintFont::heading;
  heading.centred = true;
  plan.push_back(std::move(heading));

  // The deepest indentation that leaves the text column a third of the page.
  const int textRight = page.right - 30;
  // With left 100 and right 2200 the column keeps 700 and maxIndent is 1320, so level 6 is
  // indented by 1250 and level 7 by 1320 instead of 1500.
  const int minColumn = std::max(1, (page.right - page.left) / kMinColumnDivisor);
  const int maxIndent = std::max(0, textRight - minColumn - 50 - page.left);
  const int textHeight = page.lineHeight - page.leading;

  int y = page.top + titleHeight + page.lineHeight + 30;
  for (const thesaurus::Term& t : terms) {
    // Comes before any page break made for this term, so it may still stand among the steps of the
    // page being closed.
    plan.push_back(step(PrintStep::term));
    const int circleX = page.left + std::min((std::max(t.level, 1) - 1) * kLevelIndent, maxIndent);
    const int textX = circleX + 50;
    const int width = std::max(1, textRight - textX);
    int rectTop = y + 30;
    int height = measure(t.text, width, PrintFont::body);
    // A break only below the top edge: a term taller than a page is
    // printed on a page of its own, overflowing, instead of forever.
    if (rectTop + height > bottom && y > page.top) {
      pageNumber();
      ++number;
      plan.push_back(step(PrintStep::endPage));
      plan.push_back(step(PrintStep::startPage));
      y = page.top;
      rectTop = y + 30;
      height = measure(t.text, width, PrintFont::body);
    }
    // Centres the circle on the term's first line: rectTop 500 and textHeight 60 put it from 515
    // to 545.
    const int circleTop = rectTop + textHeight / 2 - kCircle / 2;
    plan.push_back(rectangle(PrintStep::circle, circleX, circleTop, circleX + kCircle, circleTop + kCircle));
    PrintStep text = rectangle(PrintStep::box, textX, rectTop, textRight, rectTop + height);
    text.text = t.text;
    plan.push_back(std::move(text));
    y += height + page.leading + 30;
  }
  pageNumber();
  plan.push_back(step(PrintStep::endPage));
  return plan;
}

int pageCount(const PrintPlan& plan) {
  return static_cast<int>(
      std::count_if(plan.begin(), plan.end(), [](const PrintStep& s) { return s.kind == PrintStep::startPage; }));
}

}  // namespace tolmeris::thesauri
