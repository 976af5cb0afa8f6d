/*
 * Turns a list of keys into print steps, page by page, without drawing anything itself. The caller
 * runs begin once, key for each line and finish at the end, carrying out the returned steps in
 * order. The vertical position and page number live in the planner between calls, so the order of
 * calls decides where each key lands. Text height comes from the measuring function supplied at
 * construction.
 */
#include "key_print_plan.h"

#include <algorithm>
#include <utility>

namespace tolmeris::examiner {

namespace {

PrintStep mark(PrintStep::Kind kind) {
  PrintStep s;
  s.kind = kind;
  return s;
}

}  // namespace

KeyPrintPlanner::KeyPrintPlanner(KeyPrintPage page, MeasureWrapped measure)
    : p_(std::move(page)), measure_(std::move(measure)) {
  // Set first, because the column width and the key's position below depend on it.
  counts_ = p_.frequencies || p_.occurrences;
  bottom_ = p_.height - p_.offsetY - 200;
  // Counts take room on the left, so the key column gives up 1000 instead of 300, but it never
  // falls below kMinColumn.
  column_ = std::max(kMinColumn, p_.width - p_.offsetX - (counts_ ? 1000 : 300));
  keyX_ = counts_ ? kKeyXWithCounts : kHeadingAt;
  top_ = p_.headingHeight + 110;
}

void KeyPrintPlanner::heading(std::vector<PrintStep>& out) const {
  if (counts_) {
    // The headings come in the same order as the numbers that key prints: records, then
    // occurrences.
    std::string h = p_.frequencies && p_.occurrences ? p_.frequencyHeading + "/" + p_.occurrenceHeading
                    : p_.frequencies                 ? p_.frequencyHeading
                                                     : p_.occurrenceHeading;
    out.push_back({PrintStep::text, kHeadingAt, kHeadingAt, 0, 0, std::move(h), PrintFont::heading});
  }
  out.push_back({PrintStep::text, keyX_, kHeadingAt, 0, 0, p_.field, PrintFont::heading});
}

void KeyPrintPlanner::pageNumber(std::vector<PrintStep>& out) const {
  out.push_back({PrintStep::centred, p_.offsetX, bottom_, p_.width, 0, std::to_string(page_), PrintFont::body});
}

std::vector<PrintStep> KeyPrintPlanner::begin() {
  std::vector<PrintStep> out{mark(PrintStep::startPage)};
  page_ = 1;
  heading(out);
  y_ = top_;
  return out;
}

std::vector<PrintStep> KeyPrintPlanner::key(std::string_view readable, int32_t records, int32_t occurrences) {
  std::vector<PrintStep> out;
  // Measured at the width used for printing, so the space reserved matches the wrapped text. A
  // negative measure counts as 0.
  const int height = std::max(0, measure_(readable, column_));
  // A key is not split: if it does not fit, it opens a new page. The test against top_ lets a key
  // taller than a page print where it is, instead of leaving a page with only its heading.
  if (y_ + height + kLineGap > bottom_ && y_ > top_) {
    // The number must be placed before page_ advances, as it belongs to the page being closed.
    pageNumber(out);
    out.push_back(mark(PrintStep::endPage));
    out.push_back(mark(PrintStep::startPage));
    ++page_;
    heading(out);
    y_ = top_;
  }
  if (p_.frequencies && p_.occurrences) {
    out.push_back({PrintStep::centred, kCountsX, y_, kKeyXWithCounts, 0,
                   std::to_string(records) + "," + std::to_string(occurrences), PrintFont::body});
  } else if (counts_) {
    out.push_back({PrintStep::text, kCountsX, y_, 0, 0, std::to_string(p_.frequencies ? records : occurrences),
                   PrintFont::body});
  }
  out.push_back({PrintStep::wrapped, keyX_, y_, keyX_ + column_, y_ + height, std::string(readable), PrintFont::body});
  y_ += height + kLineGap;
  return out;
}

// Closes the page that begin or the last break left open, so even a list without keys yields one
// numbered page.
std::vector<PrintStep> KeyPrintPlanner::finish() {
  std::vector<PrintStep> out;
  pageNumber(out);
  out.push_back(mark(PrintStep::endPage));
  return out;
}

// Counts page starts, so steps gathered from several calls must be joined before asking for the
// total.
int pageCount(const std::vector<PrintStep>& steps) {
  return static_cast<int>(std::count_if(steps.begin(), steps.end(),
                                        [](const PrintStep& s) { return s.kind == PrintStep::startPage; }));
}

}  // namespace tolmeris::examiner
