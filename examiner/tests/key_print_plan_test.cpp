#include "key_print_plan.h"

#include <gtest/gtest.h>

namespace tolmeris::examiner {
namespace {

// A page of 2400 x 1200 units with its offset 50, 40: keys from y = 150
// (heading 40 + 110) while their bottom + 10 stays within 1200 - 40 - 200.
KeyPrintPage page(bool frequencies, bool occurrences) {
  KeyPrintPage p;
  p.width = 2400;
  p.height = 1200;
  p.offsetX = 50;
  p.offsetY = 40;
  p.headingHeight = 40;
  p.frequencies = frequencies;
  p.occurrences = occurrences;
  p.field = "Titolo";
  p.frequencyHeading = "Freq.";
  p.occurrenceHeading = "Occ.";
  return p;
}

// Every key 100 units a line, 30 characters a line of the column.
int measure(std::string_view text, int) {
  return 100 * static_cast<int>((text.size() + 29) / 30);
}

std::vector<PrintStep> printAll(KeyPrintPlanner& planner, const std::vector<std::string>& keys) {
  std::vector<PrintStep> all = planner.begin();
  int32_t n = 0;
  for (const std::string& k : keys) {
    ++n;
    auto steps = planner.key(k, n, 10 * n);
    all.insert(all.end(), steps.begin(), steps.end());
  }
  auto end = planner.finish();
  all.insert(all.end(), end.begin(), end.end());
  return all;
}

std::vector<PrintStep> ofKind(const std::vector<PrintStep>& steps, PrintStep::Kind kind, PrintFont font) {
  std::vector<PrintStep> out;
  for (const PrintStep& s : steps)
    if (s.kind == kind && s.font == font) out.push_back(s);
  return out;
}

TEST(KeyPrintPlan, ThreePagesNumberedInOnePlaceWithTheirHeadings) {
  // 150 + 8 keys of 110 = 1030 > 960: 8 keys a page, 20 keys on three pages.
  KeyPrintPlanner planner(page(false, false), measure);
  EXPECT_EQ(planner.bottomLimit(), 960);
  EXPECT_EQ(planner.column(), 2400 - 50 - 300);
  std::vector<std::string> keys(20, "chiave");
  const auto steps = printAll(planner, keys);
  EXPECT_EQ(pageCount(steps), 3);
  const auto numbers = ofKind(steps, PrintStep::centred, PrintFont::body);
  ASSERT_EQ(numbers.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(numbers[i].value, std::to_string(i + 1));
    EXPECT_EQ(numbers[i].x, 50);
    EXPECT_EQ(numbers[i].right, 2400);
    EXPECT_EQ(numbers[i].y, 960);
  }
  const auto headings = ofKind(steps, PrintStep::text, PrintFont::heading);
  ASSERT_EQ(headings.size(), 3u);
  for (const auto& h : headings) EXPECT_EQ(h, (PrintStep{PrintStep::text, 100, 100, 0, 0, "Titolo", PrintFont::heading}));
  // Each page starts its keys at the heading's height + 110.
  int atTop = 0;
  for (const auto& s : ofKind(steps, PrintStep::wrapped, PrintFont::body)) atTop += s.y == 150;
  EXPECT_EQ(atTop, 3);
  EXPECT_EQ(steps.back().kind, PrintStep::endPage);
}

TEST(KeyPrintPlan, BothCountsAndAWrappedKey) {
  KeyPrintPlanner planner(page(true, true), measure);
  EXPECT_EQ(planner.column(), 2400 - 50 - 1000);
  const std::string longKey(70, 'x');  // three lines
  const auto steps = printAll(planner, {longKey, "breve"});
  const auto headings = ofKind(steps, PrintStep::text, PrintFont::heading);
  ASSERT_EQ(headings.size(), 2u);
  EXPECT_EQ(headings[0].value, "Freq./Occ.");
  EXPECT_EQ(headings[1].x, 800);
  const auto counts = ofKind(steps, PrintStep::centred, PrintFont::body);
  ASSERT_GE(counts.size(), 2u);
  EXPECT_EQ(counts[0], (PrintStep{PrintStep::centred, 100, 150, 800, 0, "1,10", PrintFont::body}));
  const auto keys = ofKind(steps, PrintStep::wrapped, PrintFont::body);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], (PrintStep{PrintStep::wrapped, 800, 150, 800 + 1350, 450, longKey, PrintFont::body}));
  EXPECT_EQ(keys[1].y, 460);  // pushed down by the wrapped key
  EXPECT_EQ(counts[1].y, 460);
}

TEST(KeyPrintPlan, OneCountAtTheLeft) {
  KeyPrintPlanner planner(page(false, true), measure);
  const auto steps = printAll(planner, {"a"});
  EXPECT_EQ(ofKind(steps, PrintStep::text, PrintFont::heading)[0].value, "Occ.");
  EXPECT_EQ(ofKind(steps, PrintStep::text, PrintFont::body)[0],
            (PrintStep{PrintStep::text, 100, 150, 0, 0, "10", PrintFont::body}));
}

TEST(KeyPrintPlan, AKeyTallerThanAPageEndsTheLoop) {
  // A page 600 wide leaves no column: the narrowest one is used, and a key
  // taller than the page prints once, on a page of its own.
  KeyPrintPage p = page(true, false);
  p.width = 600;
  KeyPrintPlanner planner(p, measure);
  EXPECT_EQ(planner.column(), kMinColumn);
  const auto steps = printAll(planner, {"a", std::string(400, 'x'), "b"});
  EXPECT_EQ(pageCount(steps), 3);
}

}  // namespace
}  // namespace tolmeris::examiner
