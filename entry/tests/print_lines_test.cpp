// The printing of records shared by data entry and the modification window:
// values wrapped into lines, the lines of a record, the place of each printed
// line over a run of records, the records a run covers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolmeris/entry/print_lines.h"

using namespace tolmeris::entry;

namespace {

// A line is cut behind the last separator that fits: at width 9 "uno,due,tre" offers "uno,due,t",
// so the cut falls after the second comma. A blank standing just past a full line is dropped,
// while a blank that fits stays at the line's end.
TEST(PrintLines, WrappingAtSeparatorsBreaksAndWithinWords) {
  const std::string a70(70, 'a'), b70(70, 'b'), c10(10, 'c');
  const struct {
    const char* what;
    std::string text;
    int width;
    std::vector<std::string> lines;
  } rows[] = {
      {"empty", "", 10, {}},
      {"line breaks only", "\r\n\r\n", 10, {}},
      {"fits", "abc def", 7, {"abc def"}},
      {"the separator stays at the end", "abc def", 6, {"abc ", "def"}},
      {"punctuation is a separator", "uno,due,tre", 9, {"uno,due,", "tre"}},
      {"a blank right after a full line is the cut", "abc def", 3, {"abc", "def"}},
      {"no separator: cut hard", "abcdefgh", 3, {"abc", "def", "gh"}},
      {"150 characters without separators", a70 + b70 + c10, 70, {a70, b70, c10}},
      {"CR, LF and their runs end a line", "uno\r\ndue\ntre\r\n\r\nquattro\r\n", 70, {"uno", "due", "tre", "quattro"}},
      {"a break right after a full line", "abc\r\ndef", 3, {"abc", "def"}},
      {"width below 1 wraps at 1", "a b", 0, {"a", "b"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(spezzaRighe(r.text, r.width), r.lines);
  }
}

// The same typed text goes through three limits. The rows hold characters per line to 1-70, the
// line advance to 1-999 and the blank lines to 0-55; empty and negative input give the lower
// limit.
TEST(PrintLines, TypedNumbersAreHeldToTheirLimits) {
  const struct {
    const char* typed;
    int chars, between, blank;
  } rows[] = {{"70", 70, 70, 55},  {"120", 70, 120, 55},   {"0", 1, 1, 0}, {"-3", 1, 1, 0},
              {"", 1, 1, 0},       {"3", 3, 3, 3},         {"55", 55, 55, 55},
              {"1234567890", 70, 999, 55}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.typed);
    EXPECT_EQ(caratteriPerRiga(r.typed), r.chars);
    EXPECT_EQ(righeTraCampi(r.typed), r.between);
    EXPECT_EQ(righeTraRecord(r.typed), r.blank);
  }
}

// A title stands only on its field's first line, and a blank line follows a field that has a
// value. "Vuoto" has none, so it gets no blank line and vanishes without titles, while a value of
// bare line breaks still leaves its blank line. At width 12 a code of 17 characters is cut into 12
// and 5.
TEST(PrintLines, RecordLinesFromFieldValues) {
  const std::vector<CampoStampa> fields = {
      {"Titolo", false, {}, "Legge quadro"},
      {"Vuoto", false, {}, std::nullopt},
      {"Citazioni", true, {"L0000000361199106", "D0000000022199801"}, std::nullopt},
      {"Solo a capo", false, {}, "\r\n"},
  };
  const std::string none;
  EXPECT_EQ(componiRigheStampa(fields, true, 12),
            (std::vector<RigaStampa>{{"Titolo:", "Legge quadro"},
                                     {},
                                     {"Vuoto:", none},
                                     {"Citazioni:", "L00000003611"},
                                     {"", "99106"},
                                     {"", "D00000000221"},
                                     {"", "99801"},
                                     {},
                                     {"Solo a capo:", none},
                                     {}}));
  EXPECT_EQ(componiRigheStampa(fields, false, 120),
            (std::vector<RigaStampa>{
                {"", "Legge quadro"}, {}, {"", "L0000000361199106"}, {"", "D0000000022199801"}, {}, {}}));
}

// A run as the entry window prints it: per record a heading line that
// advances two, its lines, then a page break or blank lines.
struct PrintRun {
  int perPage;
  int between;
  bool pageBreak;
  // Counts only without pageBreak; placeRun skips no lines when it breaks pages.
  int blank;
  std::vector<int> linesPerRecord;
};

// Returns the place of each line in printing order, headings included, and the page count through
// the pointer. The count is read last, after the breaks and skips have had their effect.
std::vector<PosizioneRiga> placeRun(const PrintRun& run, int* pages) {
  Impaginazione layout(run.perPage);
  std::vector<PosizioneRiga> placed;
  for (size_t r = 0; r < run.linesPerRecord.size(); ++r) {
    placed.push_back(layout.place(2));
    for (int i = 0; i < run.linesPerRecord[r]; ++i) placed.push_back(layout.place(run.between));
    // Breaks only between records, so a run does not end with a break that nothing follows.
    if (run.pageBreak && r + 1 < run.linesPerRecord.size()) layout.breakPage();
    if (!run.pageBreak) layout.skip(run.blank);
  }
  *pages = layout.pages();
  return placed;
}

TEST(PrintLines, PlacesOfARunOfRecords) {
  const struct {
    const char* what;
    PrintRun run;
    std::vector<PosizioneRiga> placed;
    int pages;
  } rows[] = {
      {"three blank lines: two records on one page",
       {40, 1, false, 3, {2, 2}},
       {{1, 1}, {1, 3}, {1, 4}, {1, 8}, {1, 10}, {1, 11}},
       1},
      {"a page break after each record",
       {40, 1, true, 0, {1, 1, 1}},
       {{1, 1}, {1, 3}, {2, 1}, {2, 3}, {3, 1}, {3, 3}},
       3},
      {"a page filled to its last line ends no empty page",
       {4, 1, true, 0, {2}},
       {{1, 1}, {1, 3}, {1, 4}},
       1},
      {"lines beyond the page go on at line 1 of the next",
       {4, 2, false, 0, {3}},
       {{1, 1}, {1, 3}, {2, 1}, {2, 3}},
       2},
      {"blank lines past the page begin the next record on a new page",
       {5, 1, false, 10, {1, 1}},
       {{1, 1}, {1, 3}, {2, 1}, {2, 3}},
       2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    int pages = 0;
    EXPECT_EQ(placeRun(r.run, &pages), r.placed);
    EXPECT_EQ(pages, r.pages);
  }
}

// A typed range needs 1 <= from <= to <= count, and an empty end refuses it. The current record is
// not held to the count, since 11 of 10 is the record still being typed.
TEST(PrintLines, RangeOfARun) {
  using S = SceltaIntervallo;
  const struct {
    S choice;
    const char *from, *to;
    int32_t current, count;
    std::optional<IntervalloStampa> range;
  } rows[] = {
      {S::all, "", "", 3, 10, IntervalloStampa{1, 10}},
      {S::current, "", "", 11, 10, IntervalloStampa{11, 11}},
      {S::fromTo, "2", "4", 1, 10, IntervalloStampa{2, 4}},
      {S::fromTo, "5", "3", 1, 10, std::nullopt},
      {S::fromTo, "0", "3", 1, 10, std::nullopt},
      {S::fromTo, "1", "11", 1, 10, std::nullopt},
      {S::fromTo, "", "3", 1, 10, std::nullopt},
      {S::fromTo, "1", "1", 1, 0, std::nullopt},
      {S::fromTo, "10", "10", 1, 10, IntervalloStampa{10, 10}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.from) + "-" + r.to);
    EXPECT_EQ(intervalloStampa(r.choice, r.from, r.to, r.current, r.count), r.range);
  }
  // On a stored record the last is at most the count; on a new one the typed
  // record (count + 1) is printed too.
  EXPECT_EQ(limitaIntervallo({1, 11}, 3, 10), (IntervalloStampa{1, 10}));
  // Here the current record, 11, lies beyond the count of 10, so the upper limit becomes 11. In
  // the case below, the first is raised to 1 while the last stays 0, which leaves a range that
  // covers no record.
  EXPECT_EQ(limitaIntervallo({11, 11}, 11, 10), (IntervalloStampa{11, 11}));
  EXPECT_EQ(limitaIntervallo({0, 0}, 1, 0), (IntervalloStampa{1, 0}));
}

}  // namespace
