// The record list of a large result: a table of 100,000 records (record
// number, a title, a date and a currency column) built from the record store
// in memory, then sorted by the title (a text column) and by the date; and a
// structure field of 256 rows read into its table and laid out as print pages.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "record_list.h"
#include "structure_table.h"
#include "test_support.h"
#include "tolmeris/record_store.h"
#include "tolmeris/result_bitmap.h"

using namespace tolmeris;
using namespace tolmeris::display;

namespace {

// The seed is stepped once per word with unsigned arithmetic that wraps at 32 bits, and bits 16 to
// 19 of each step choose one of the 16 words, so a seed gives the same title in every run. Four
// words allow 16^4 = 65,536 titles, fewer than the 100,000 records, so the text sort is bound to
// meet equal titles.
std::string title(uint32_t seed) {
  static const char* words[] = {"legge",   "decreto",   "Norme",      "disciplina", "regionale", "tutela",
                                "aree",    "ministero", "attuazione", "modifica",   "Quadro",    "bilancio",
                                "marine",  "protette",  "termini",    "Ordinanza"};
  std::string text;
  for (int w = 0; w < 4; ++w) {
    seed = seed * 1103515245u + 12345u;
    if (w) text += ' ';
    text += words[(seed >> 16) % 16];
  }
  return text;
}

}  // namespace

int main() {
  constexpr int32_t kRecords = 100000;
  std::string pnt, text;
  uint8_t entry[records::kPntEntrySize];
  for (int32_t r = 1; r <= kRecords; ++r) {
    char date[16], amount[16];
    // The day stays within 1 to 28, which exists in every month; record 1 gets 02021951.
    std::snprintf(date, sizeof date, "%02d%02d%04d", 1 + r % 28, 1 + r % 12, 1950 + r % 70);
    // The product peaks at 100,000 * 7919 = 791,900,000, which still fits 32 signed bits before
    // the remainder is taken.
    std::snprintf(amount, sizeof amount, "%010d", (r * 7919) % 100000000);
    const std::string t = records::composeRecordText({title(static_cast<uint32_t>(r)), date, amount});
    records::RecordPnt p{};
    // The offset is the length of the text so far, so it has to be read before this record is
    // appended.
    p.textOffset = static_cast<int32_t>(text.size());
    p.textLength = static_cast<int32_t>(t.size());
    records::packPnt(p, entry);
    pnt.append(reinterpret_cast<const char*>(entry), sizeof entry);
    text += t;
  }
  test::MemoryFile pntFile(pnt), textFile(text);
  // Every bit is set, so the whole archive counts as the result and no query has to be run.
  const std::vector<uint8_t> all(results::bitmapSize(kRecords + 1), 0xFF);
  const std::vector<ColonnaTabella> columns{{0, 4, 256}, {1, 10, 8}, {2, 15, 10}};

  std::vector<double> builds, byTitle, byDate;
  size_t rows = 0, pool = 0;
  for (int round = 0; round < 5; ++round) {
    // Each round fills a new table, and both sorts then work on that same table.
    auto start = bench::Clock::now();
    TabellaRecord table(columns.size());
    riempiTabella(table, pntFile, textFile, false, all, kRecords + 1, 3, columns);
    builds.push_back(bench::ms(start));
    rows = table.righe();
    pool = table.poolUsed();
    start = bench::Clock::now();
    // Column 0 holds the record number, so the title is column 1 and the date column 2; the last
    // argument repeats the column's type code from the list above, 4 or 10.
    const auto order = ordinaRighe(table, 1, 4);
    byTitle.push_back(bench::ms(start));
    start = bench::Clock::now();
    const auto dated = ordinaRighe(table, 2, 10);
    byDate.push_back(bench::ms(start));
    if (order.size() != rows || dated.size() != rows) return 1;
  }
  std::printf("record list of %zu records, %zu pool bytes\n", rows, pool);
  bench::report("build the table", builds);
  bench::report("sort by a text column", byTitle);
  bench::report("sort by a date column", byDate);
  std::vector<double> builtAndSorted;
  // Adding the two times of the same round gives a real spread for the sum, which adding two
  // finished summaries would not.
  for (size_t i = 0; i < builds.size(); ++i) builtAndSorted.push_back(builds[i] + byTitle[i]);
  bench::report("build and sort by the text", builtAndSorted);

  // A structure of 256 rows and 6 sub-fields, one of them multi-value.
  std::string value;
  for (int r = 0; r < 256; ++r) {
    // Sub-fields are split by a bar and rows by CR LF, in the order of the list below; the values
    // of the multi-value one each end in #.
    value += "decreto|0" + std::to_string(100000000 + r) + "|15031999|uno#due#|" + title(static_cast<uint32_t>(r)) +
             "|0001234567\r\n";
  }
  value += "~";
  const std::vector<SottoCampoStruttura> sub{{"Tipo", 4, 20},     {"Numero", 19, 10}, {"Data", 10, 8},
                                             {"Voci", 8, 10},     {"Titolo", 4, 80},  {"Spesa", 15, 10}};
  std::vector<double> structures;
  size_t pages = 0;
  for (int round = 0; round < 200; ++round) {
    const auto start = bench::Clock::now();
    const TabellaStruttura t = caricaTabellaCampo(sub, value);
    const GrigliaStruttura g = grigliaStruttura(t);
    const std::vector<int32_t> widths{300, 200, 200, 200, 1200, 250};
    pages = pagineStruttura(g.rows.size(), widths, 2200, 60).size();
    structures.push_back(bench::ms(start));
  }
  std::printf("structure of 256 rows: %zu print pages\n", pages);
  bench::report("read a 256-row structure", structures);
  return 0;
}
