#include "print_plan.h"

#include <gtest/gtest.h>

using namespace tolmeris;
using namespace tolmeris::thesauri;
using thesaurus::Term;

namespace {

std::vector<PrintStep> ofKind(const PrintPlan& plan, PrintStep::Kind kind) {
  std::vector<PrintStep> out;
  for (const PrintStep& s : plan) {
    if (s.kind == kind) out.push_back(s);
  }
  return out;
}

// Page starts and ends pair up: a page is started before each output.
void expectPagesPaired(const PrintPlan& plan) {
  int open = 0;
  for (const PrintStep& s : plan) {
    if (s.kind == PrintStep::startPage)
      EXPECT_EQ(open++, 0);
    else if (s.kind == PrintStep::endPage)
      EXPECT_EQ(--open, 0);
    else
      EXPECT_EQ(open, 1);
  }
  EXPECT_EQ(open, 0);
}

// 60 values where a page has room for 54 lines (60 x 10 / 10 - 6): lines 4
// to 53 of the first page hold 50 values, the second page goes on at line 1.
TEST(TablePrintPlan, SixtyValuesOnFiftyFourLines) {
  std::vector<std::string> values;
  for (int i = 0; i < 60; ++i) values.push_back("v" + std::to_string(i));
  const PrintPlan plan = planTablePrint("Leggi", "Tipo: atto", values, 10, 600);
  expectPagesPaired(plan);
  EXPECT_EQ(pageCount(plan), 2);
  const auto texts = ofKind(plan, PrintStep::line);
  ASSERT_EQ(texts.size(), 62u);
  EXPECT_EQ(texts[0], (PrintStep{PrintStep::line, 160, 80, 0, 0, "Leggi", PrintFont::heading, false}));
  EXPECT_EQ(texts[1].y, 100);
  EXPECT_EQ(texts[1].text, "Tipo: atto");
  EXPECT_EQ(texts[2].y, 80 + 4 * 10);
  EXPECT_EQ(texts[2].font, PrintFont::body);
  EXPECT_EQ(texts[51].text, "v49");
  EXPECT_EQ(texts[51].y, 80 + 53 * 10);
  EXPECT_EQ(texts[52].text, "v50");
  EXPECT_EQ(texts[52].y, 80 + 1 * 10);
  // The break stands between v49 and v50.
  size_t at = 0;
  while (plan[at].text != "v50") ++at;
  EXPECT_EQ(plan[at - 1].kind, PrintStep::startPage);
  EXPECT_EQ(plan[at - 2].kind, PrintStep::endPage);
}

TEST(TablePrintPlan, PageCountTable) {
  const struct {
    size_t values;
    int lineHeight, verticalSize, pages;
  } cases[] = {
      {0, 10, 600, 1},
      {50, 10, 600, 1},
      {51, 10, 600, 2},
      {103, 10, 600, 2},
      {104, 10, 600, 3},
      // A device too small for a page of lines still ends: a value a page.
      {3, 10, 30, 4},
      {3, 0, 0, 4},
  };
  for (const auto& c : cases) {
    const PrintPlan plan =
        planTablePrint("d", "f", std::vector<std::string>(c.values, "x"), c.lineHeight, c.verticalSize);
    EXPECT_EQ(pageCount(plan), c.pages) << c.values << " values, " << c.verticalSize;
    expectPagesPaired(plan);
  }
}

// Every line of text 100 units high (lineHeight 110, leading 10) in any width.
int lines(std::string_view text, int, PrintFont) {
  return text.size() > 1000 ? 100000 : 100;
}

TreePage page(bool numbering) {
  return {100, 50, 4100, 1550, 110, 10, numbering};
}

TEST(TreePrintPlan, SingleTermTitleCircleLine) {
  const std::vector<Term> terms = {{"Diritto", -1, 1, 1}};
  const PrintPlan plan = planTreePrint("Materie", terms, page(false), lines);
  expectPagesPaired(plan);
  const auto boxes = ofKind(plan, PrintStep::box);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (PrintStep{PrintStep::box, 100, 50, 4100, 150, "Materie", PrintFont::heading, true}));
  // y = 150 + 110 + 30; the text 50 units right of the circle, from y + 30.
  EXPECT_EQ(boxes[1], (PrintStep{PrintStep::box, 150, 320, 4070, 420, "Diritto", PrintFont::body, false}));
  const auto circles = ofKind(plan, PrintStep::circle);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_EQ(circles[0], (PrintStep{PrintStep::circle, 100, 355, 130, 385, "", PrintFont::body, false}));
  EXPECT_EQ(ofKind(plan, PrintStep::term).size(), 1u);
}

// Each level 250 units further right; a deep level stops where the column
// would be narrower than a third of the page.
TEST(TreePrintPlan, Indentation) {
  std::vector<Term> terms;
  for (int level = 1; level <= 20; ++level) terms.push_back({"t" + std::to_string(level), level - 2, level, 1});
  const PrintPlan plan = planTreePrint("T", terms, page(false), lines);
  const auto circles = ofKind(plan, PrintStep::circle);
  ASSERT_EQ(circles.size(), 20u);
  EXPECT_EQ(circles[0].x, 100);
  EXPECT_EQ(circles[1].x, 350);
  EXPECT_EQ(circles[2].x, 600);
  // The column keeps a third of 4000 units: the text starts at most at 4070 - 1333.
  const int deepest = 4070 - 1333 - 50;
  for (const PrintStep& c : circles) EXPECT_LE(c.x, deepest);
  EXPECT_EQ(circles[19].x, deepest);
  for (const PrintStep& b : ofKind(plan, PrintStep::box)) EXPECT_GT(b.right - b.x, 1000);
}

// Numbering raises the bottom limit two lines and ends each page with its
// number centred on it; without, no number is printed.
TEST(TreePrintPlan, NumberingOnAndOff) {
  std::vector<Term> terms;
  for (int i = 0; i < 12; ++i) terms.push_back({"term" + std::to_string(i), -1, 1, i + 1});
  // Each term takes 140 units; the first starts at 320 (bottom 420).
  const PrintPlan plain = planTreePrint("T", terms, page(false), lines);
  const PrintPlan numbered = planTreePrint("T", terms, page(true), lines);
  expectPagesPaired(plain);
  expectPagesPaired(numbered);
  EXPECT_EQ(pageCount(plain), 2);
  EXPECT_EQ(pageCount(numbered), 2);
  for (const PrintStep& b : ofKind(plain, PrintStep::box)) EXPECT_EQ(b.text.find("- "), std::string::npos);
  std::vector<std::string> numbers;
  for (const PrintStep& b : ofKind(numbered, PrintStep::box)) {
    if (b.text.rfind("- ", 0) == 0) {
      numbers.push_back(b.text);
      EXPECT_TRUE(b.centred);
      EXPECT_EQ(b.y, 1550 - 220);
    }
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"- 1 -", "- 2 -"}));
  // Without numbering the first page holds more terms: its bottom is lower.
  auto firstPageTerms = [](const PrintPlan& p) {
    int n = 0;
    for (const PrintStep& s : p) {
      if (s.kind == PrintStep::endPage) break;
      n += s.kind == PrintStep::term;
    }
    return n;
  };
  EXPECT_GT(firstPageTerms(plain), firstPageTerms(numbered));
  for (const PrintPlan* p : {&plain, &numbered}) {
    const int bottom = p == &plain ? 1550 : 1330;
    for (const PrintStep& b : ofKind(*p, PrintStep::box)) {
      if (b.text.rfind("term", 0) == 0) EXPECT_LE(b.bottom, bottom) << b.text;
    }
  }
}

// A term taller than a page is printed once, on a page of its own, and the
// print goes on: no endless breaks.
TEST(TreePrintPlan, TermTallerThanAPageEnds) {
  const std::vector<Term> terms = {{"prima", -1, 1, 1}, {std::string(2000, 'x'), -1, 1, 2}, {"dopo", -1, 1, 3}};
  const PrintPlan plan = planTreePrint("T", terms, page(true), lines);
  expectPagesPaired(plan);
  EXPECT_EQ(ofKind(plan, PrintStep::term).size(), 3u);
  EXPECT_EQ(pageCount(plan), 3);
}

}  // namespace
