// Saving a layout and showing every record window again, as the layout
// commands do after a change, with 20 record windows open (under Wine):
// the layout appended to the user's layout file (held alone, an older entry
// of its name marked once the new one is in place), then for each window its
// record read, decoded and composed through the new layout on the window's
// own device context, and painted.
//
//   layout_save_bench [rounds, default 50] [text bytes, default 5000]
//
// The goal: under 200 ms for the whole step. Prints the median, the 90th
// percentile and the maximum over the rounds, and the file's size at the end
// (every save appends).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "database_builder.h"
#include "record_display.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_types.h"
#include "tolmeris/paths.h"
#include "tolmeris/record_store.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

using namespace tolmeris;
using namespace tolmeris::display;

namespace {

constexpr int kCode = 3;
constexpr int kWindows = 20;

std::string body(size_t bytes, uint32_t seed) {
  static const char* const words[] = {"legge",   "decreto",   "articolo",   "comma",    "disposizioni",
                                      "regione", "ministero", "attuazione", "modifica", "abrogazione",
                                      "entro",   "termini",   "della",      "per"};
  std::string text;
  while (text.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    text += words[(seed >> 16) % 14];
    text += (seed >> 8) % 11 == 0 ? ".\r\n" : " ";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 50;
  const size_t bytes = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 5000;
  test::TempDir dir;
  test::FixtureDatabase db;
  db.code = kCode;
  db.name = "Atti";
  db.fields = {test::field(1, "Titolo", "TIT", kAlphanumeric, 200), test::field(2, "Data", "DAT", kDate, 8),
               test::field(3, "Testo", "TXT", kFullText, 0)};
  for (uint32_t r = 0; r < kWindows; ++r) {
    db.records.push_back({{"Norme in materia di paesaggio " + std::to_string(r + 1), "30111995", body(bytes, r)}});
  }
  test::writeFixtureDatabase(dir.path(), db);
  layout::LayoutEntry l = test::fixtureLayout(db);
  l.name = "Prova";
  for (layout::Item& item : l.items) {
    item.text = "Intestazione";
    item.font = layout::defaultFont();
    if (!item.subItems.empty()) item.subItems[0].firstText = "Campo: ";
  }
  CreateDirectoryA(dir.file("local").c_str(), nullptr);
  CreateDirectoryA(localDatabaseFolder(dir.file("local"), kCode).c_str(), nullptr);

  test::Session session;
  session.setDatabaseRoot(dir.path());
  session.setLocalRoot(dir.file("local"));
  session.setDatabaseCode(kCode);
  session.setLanguage(kLanguageItalian);
  initLib(nullptr, GetModuleHandleA(nullptr), session.handle());
  if (leggiInfo(nullptr, session.handle()) != 1 || !impostaLayoutSessione(session.handle(), l)) {
    std::fprintf(stderr, "the bench database could not be opened\n");
    return 1;
  }
  std::vector<HWND> windows;
  std::vector<records::RecordPnt> entries;
  const std::string pnt = test::readFile(databaseFileName(dir.path(), kCode, "fpnt.pnt"));
  for (int i = 0; i < kWindows; ++i) {
    windows.push_back(CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20 * i, 10 * i, 700, 500,
                                      nullptr, nullptr, nullptr, nullptr));
    entries.push_back(records::unpackPnt(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pnt.data()) + i * 30, 30)));
  }

  std::vector<double> times;
  size_t nodes = 0;
  for (int round = 0; round < rounds; ++round) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    const auto start = bench::Clock::now();
    HGLOBAL block = nullptr;
    {
      win::Locked<SessioneDB> s(session.handle());
      block = s->layout;
    }
    if (scriviLayout(session.handle(), nullptr, block) != 1) {
      std::fprintf(stderr, "the save failed\n");
      return 1;
    }
    for (int i = 0; i < kWindows; ++i) {
      auto shown = leggiTestoRecord(session.handle(), windows[i], windows[i], entries[i].textOffset,
                                    entries[i].textLength, i + 1);
      if (!shown) {
        std::fprintf(stderr, "record %d could not be shown\n", i + 1);
        return 1;
      }
      nodes += shown->righe.size();
      HDC dc = GetDC(windows[i]);
      AreaTesto area;
      GetClientRect(windows[i], &area.client);
      area.displayWidth = larghezzaTestoPixel(dc, l);
      disegnaTestoRecord(dc, shown->righe, 0, area);
      ReleaseDC(windows[i], dc);
    }
    times.push_back(bench::ms(start));
  }
  std::printf("layout save and %d record windows shown again (%zu text bytes a record, %.0f nodes a window)\n",
              kWindows, bytes, static_cast<double>(nodes) / (static_cast<double>(rounds) * kWindows));
  bench::report("save + show again", times);
  const bench::Times t(times);
  std::printf("goal: under 200 ms: %s (median)\n", t.median() < 200 ? "met" : "NOT met");
  std::printf("user layout file after %d saves: %zu bytes\n", rounds,
              test::readFile(localDatabaseFolder(dir.file("local"), kCode) + "\\llayout.def").size());
  for (HWND w : windows) DestroyWindow(w);
  {
    win::Locked<SessioneDB> s(session.handle());
    if (s->fieldTable) GlobalFree(s->fieldTable);
    if (s->layout) GlobalFree(s->layout);
    s->fieldTable = s->layout = nullptr;
  }
  return 0;
}
