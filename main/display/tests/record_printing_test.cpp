// The record list of the print dialogs, the page loop of a record print job
// on a recording target, and the label grid.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "record_printing.h"

namespace tolmeris::display {
namespace {

// Both ends are included, matching how "5-12" is read: range(5, 12) gives eight numbers.
std::vector<int32_t> range(int32_t first, int32_t last) {
  std::vector<int32_t> out;
  for (int32_t n = first; n <= last; ++n) out.push_back(n);
  return out;
}

TEST(RecordPositions, ListsRangesAndRefusesWhatIsNotARisingList) {
  // Blanks may surround a number but not split it. The upper bound is inclusive: with a count of
  // 20, "20" is accepted and "21" refused. One bad entry refuses the whole text, with no partial
  // list returned. The long run of zeros ending in 1 is refused although its value would be in
  // range.
  const struct {
    const char* text;
    std::optional<std::vector<int32_t>> positions;
  } cases[] = {
      {"1,3,5-12", [] {
         auto v = std::vector<int32_t>{1, 3};
         for (int32_t n : range(5, 12)) v.push_back(n);
         return v;
       }()},
      {" 1 , 3 ", std::vector<int32_t>{1, 3}},
      {"1 -3", std::vector<int32_t>{1, 2, 3}},
      {"20", std::vector<int32_t>{20}},
      {"5-3", std::nullopt},       // a falling range
      {"3,2", std::nullopt},       // a falling list
      {"2-4,4", std::nullopt},     // a number repeated
      {"5-5", std::nullopt},       // a range that does not rise
      {"0", std::nullopt},         // below the first record
      {"21", std::nullopt},        // past the result's count
      {"1 2", std::nullopt},       // a blank inside a number
      {"1,,2", std::nullopt},      // a separator without a number
      {",1", std::nullopt},
      {"1,", std::nullopt},
      {"-1", std::nullopt},
      {"1-", std::nullopt},
      {"1-2-3", std::nullopt},
      {"1;2", std::nullopt},       // a character of no list
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"9999999999", std::nullopt},  // past the numbers' bound
      {"00000000000000000001", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posizioniStampa(c.text, 20), c.positions) << '"' << c.text << '"';
  }
  EXPECT_EQ(posizioniStampa(std::string(101, '1'), 20), std::nullopt);  // longer than the edit takes
}

// Records every call as a line: "start", "end", "header", "page N",
// "id R@y", "image R.k@y", "row R.i@y".
class Recorder : public DestinazioneStampa {
 public:
  // The attempt is logged before its success is decided, so a refused page start still appears in
  // the log. With starts = 1 the first call compares 1 and succeeds, the second compares 0 and
  // fails; from -1 the counter moves away from 0.
  bool iniziaPagina() override {
    log.push_back("start");
    return starts-- != 0;
  }
  bool finisciPagina() override {
    log.push_back("end");
    return true;
  }
  void intestazione() override { log.push_back("header"); }
  void numeroPagina(int32_t page) override { log.push_back("page " + std::to_string(page)); }
  void identificativo(int32_t record, int32_t y) override {
    log.push_back("id " + std::to_string(record) + "@" + std::to_string(y));
  }
  void immagine(int32_t record, int32_t image, int32_t y) override {
    log.push_back("image " + std::to_string(record) + "." + std::to_string(image) + "@" + std::to_string(y));
  }
  void riga(int32_t record, size_t row, int32_t y) override {
    log.push_back("row " + std::to_string(record) + "." + std::to_string(row) + "@" + std::to_string(y));
    ++rows;
  }
  // Stays true once the limit is reached, since rows only grows, so the loop may ask at any later
  // point and get the same answer.
  bool interrotto() override { return rows >= stopAfterRows; }

  // Counts attempts, including a start that was refused.
  int pages() const {
    int n = 0;
    for (const auto& l : log) n += l == "start";
    return n;
  }

  std::vector<std::string> log;
  int starts = -1;  // page starts that succeed (-1: all)
  int rows = 0;
  // Far above the rows of these tests, so by default no job is interrupted.
  int stopAfterRows = 1 << 30;
};

// All n rows share one height, which lets a test work out each y by simple addition.
RecordStampa rows(int n, int32_t height, int32_t images = 0) {
  RecordStampa r;
  r.righe.assign(static_cast<size_t>(n), RigaStampa{0, height});
  r.immagini = images;
  return r;
}

using Log = std::vector<std::string>;

TEST(RecordPageLoop, BreaksPagesNumbersThemPerCopyAndLeavesNoEmptyPage) {
  // Text runs from y = 10 to a bottom of 10 + 100 = 110. The bottom is checked after a row is
  // placed, not before, so a row may start above 110 and end below it.
  PaginaRecord page;
  page.bordoAlto = 10;
  page.altezzaTesto = 100;
  page.altezzaIdentificativo = 15;
  // Record 1 ends at 50, well inside the page; record 2 ends at 160 and needs a second page;
  // record 3 ends exactly at 110.
  const std::map<int32_t, RecordStampa> records = {{1, rows(2, 20)}, {2, rows(5, 30)}, {3, rows(5, 20)}};
  auto compose = [&](int32_t r) -> std::optional<RecordStampa> { return records.at(r); };
  const struct {
    const char* what;
    PaginaRecord options;
    std::vector<int32_t> list;
    Log expected;
  } cases[] = {
      {"two copies without breaks: each copy on pages of its own, numbered from 1",
       [&] {
         auto p = page;
         // saltoPagina is left alone here, yet the second copy still begins on a new page, and its
         // number restarts at 1. The number is written just before the page ends.
         p.copie = 2;
         p.numeroPagina = true;
         p.intestazione = true;
         return p;
       }(),
       {1},
       {"start", "header", "row 1.0@10", "row 1.1@30", "page 1", "end", "start", "header", "row 1.0@10", "row 1.1@30",
        "page 1", "end"}},
      {"a row reaching the bottom ends the page; the rest goes on the next",
       [&] {
         // Rows of 30 land at 10, 40, 70 and 100. After the third row y is 100, still under 110,
         // so the fourth is placed; y is then 130 and the page ends.
         auto p = page;
         p.numeroPagina = true;
         return p;
       }(),
       {2},
       {"start", "row 2.0@10", "row 2.1@40", "row 2.2@70", "row 2.3@100", "page 1", "end", "start", "row 2.4@10",
        "page 2", "end"}},
      {"a record that fills its page exactly leaves no empty page after it", page, {3},
       {"start", "row 3.0@10", "row 3.1@30", "row 3.2@50", "row 3.3@70", "row 3.4@90", "end"}},
      {"page breaks between records, not after the last; identifiers above each",
       [&] {
         // The identifier takes 15 units, moving the first row from 10 to 25. Record 3's last row
         // lands at 105, still above the bottom, so no further page is needed.
         auto p = page;
         p.saltoPagina = true;
         p.identificativo = true;
         return p;
       }(),
       {1, 3},
       {"start", "id 1@10", "row 1.0@25", "row 1.1@45", "end", "start", "id 3@10", "row 3.0@25", "row 3.1@45",
        "row 3.2@65", "row 3.3@85", "row 3.4@105", "end"}},
  };
  // Each case gets a fresh target, because the log and the row counter accumulate.
  for (const auto& c : cases) {
    Recorder target;
    EXPECT_EQ(stampaRecords(c.options, c.list, compose, target), EsitoStampa::stampato) << c.what;
    EXPECT_EQ(target.log, c.expected) << c.what;
  }
}

TEST(RecordPageLoop, PrintsTheTextAgainAfterEachImage) {
  PaginaRecord page;
  page.altezzaTesto = 1000;
  page.identificativo = true;
  page.altezzaIdentificativo = 15;
  page.saltoPagina = true;
  // Record 1 has two images and record 2 none, so the loop must make two passes over the first and
  // a single text-only pass over the second.
  auto compose = [](int32_t r) -> std::optional<RecordStampa> { return rows(1, 20, r == 1 ? 2 : 0); };
  Recorder target;
  EXPECT_EQ(stampaRecords(page, {1, 2}, compose, target), EsitoStampa::stampato);
  // Image and text share y = 15: an image does not push the rows down. The identifier is repeated
  // on each image's page.
  const Log expected = {"start", "id 1@0",   "image 1.0@15", "row 1.0@15", "end", "start", "id 1@0", "image 1.1@15",
                        "row 1.0@15", "end", "start", "id 2@0", "row 2.0@15", "end"};
  EXPECT_EQ(target.log, expected);
}

TEST(RecordPageLoop, StopsOnAbortOnAFailedPageAndOnARecordNotComposed) {
  PaginaRecord page;
  page.altezzaTesto = 50;
  // Rows of 20 on a page of 50 land at 0, 20 and 40; y is then 60, so the fourth row of each
  // record falls on a second page.
  auto compose = [](int32_t) -> std::optional<RecordStampa> { return rows(4, 20); };
  {
    Recorder target;
    target.stopAfterRows = 3;
    // The stop comes after the third row, so neither the fourth row nor record 2 is printed, and
    // the outcome differs from that of a failure.
    EXPECT_EQ(stampaRecords(page, {1, 2}, compose, target), EsitoStampa::interrotto);
    EXPECT_EQ(target.rows, 3);
  }
  {
    Recorder target;
    target.starts = 1;  // the second page cannot be started
    EXPECT_EQ(stampaRecords(page, {1}, compose, target), EsitoStampa::fallito);
    // The second start is refused but counted; the three rows are those of the first page.
    EXPECT_EQ(target.pages(), 2);
    EXPECT_EQ(target.rows, 3);
  }
  {
    Recorder target;
    // Only record 1's single row is printed: the failure at record 2 ends the job, and record 3 is
    // not tried.
    auto failing = [](int32_t r) -> std::optional<RecordStampa> {
      if (r == 2) return std::nullopt;
      return rows(1, 10);
    };
    EXPECT_EQ(stampaRecords(page, {1, 2, 3}, failing, target), EsitoStampa::fallito);
    EXPECT_EQ(target.rows, 1);
  }
  {
    // A row taller than the page still moves on: one page a row, no endless job.
    Recorder target;
    // Each row is placed before the bottom is checked, so a row of 500 on a page of 50 is printed
    // once and then ends its page.
    auto tall = [](int32_t) -> std::optional<RecordStampa> { return rows(3, 500); };
    EXPECT_EQ(stampaRecords(page, {1}, tall, target), EsitoStampa::stampato);
    EXPECT_EQ(target.pages(), 3);
  }
}

TEST(LabelGrid, PlacesLabelsInCellsAndStartsAPageOnlyForMoreLabels) {
  // An A4 page at 300 dpi, margins 6 mm (71 units) and 0.
  const auto grid = grigliaEtichette(2480, 3508, 71, 0, 6, 2);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->larghezzaCella, (2480 - 142) / 2);
  EXPECT_EQ(grid->altezzaCella, 3508 / 6);
  EXPECT_EQ(grid->primaX, 91);
  EXPECT_EQ(grid->primaY, 20);
  EXPECT_EQ(grid->larghezzaTesto, grid->larghezzaCella - 20);
  EXPECT_EQ(grid->altezzaTesto, grid->altezzaCella - 20);

  const auto pagesOf = [](const std::vector<PostoEtichetta>& placed) {
    std::vector<int32_t> pages;
    for (const auto& p : placed) pages.push_back(p.pagina);
    return pages;
  };
  // The defaults put 5 rows of 2 on a page; the tenth label ends the page
  // without starting another.
  auto placed = postiEtichette(*grid, 10);
  EXPECT_EQ(pagesOf(placed), std::vector<int32_t>(10, 0));
  // Index 9 is row 4, column 1: labels fill a row before moving down, giving x = 91 + 1169 = 1260
  // and y = 20 + 4 * 584 = 2356.
  EXPECT_EQ(placed[9].x, 91 + grid->larghezzaCella);
  EXPECT_EQ(placed[9].y, 20 + 4 * grid->altezzaCella);
  placed = postiEtichette(*grid, 11);
  // Pages count from 0, and the eleventh label returns to the first cell.
  EXPECT_EQ(placed[10].pagina, 1);
  EXPECT_EQ(placed[10].x, 91);
  EXPECT_EQ(placed[10].y, 20);

  // A vertical margin leaves rows - 2 rows a page.
  const auto margined = grigliaEtichette(2480, 3508, 71, 12, 6, 2);
  ASSERT_TRUE(margined);
  EXPECT_EQ(margined->primaY, 32);
  placed = postiEtichette(*margined, 9);
  EXPECT_EQ(pagesOf(placed), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 1}));

  // One row and no vertical margin: every label on a page of its own, the
  // column moving on.
  const auto single = grigliaEtichette(2480, 3508, 71, 0, 1, 2);
  ASSERT_TRUE(single);
  // The column does not restart with the page: three labels take columns 0, 1 and 0.
  placed = postiEtichette(*single, 3);
  EXPECT_EQ(pagesOf(placed), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(placed[1].x, 91 + single->larghezzaCella);
  EXPECT_EQ(placed[2].x, 91);
}

TEST(LabelGrid, RefusesAGridThatLeavesNoLabelOnThePage) {
  // Zero rows or columns would divide by zero. Margins of 1240 use up all 2480 units of width.
  // With 200 columns a cell is 12 units wide and with 400 rows 8 high, both less than the indent
  // of 20, which would make the text size negative.
  const struct {
    const char* what;
    int32_t marginX, marginY, rows, columns;
  } cases[] = {
      {"no rows", 71, 0, 0, 2},
      {"no columns", 71, 0, 6, 0},
      {"margins wider than the page", 1240, 0, 6, 2},
      {"cells narrower than the text's indent", 0, 0, 6, 200},
      {"rows lower than the text's indent", 0, 0, 400, 2},
      {"a vertical margin past the page", 71, 3600, 6, 2},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(grigliaEtichette(2480, 3508, c.marginX, c.marginY, c.rows, c.columns)) << c.what;
  }
}

}  // namespace
}  // namespace tolmeris::display
