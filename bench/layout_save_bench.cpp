// Saving a layout and showing every record window again, as command 233 ends
// once its dialogs are answered, with 20 record windows open (under Wine):
// the main program runs in this process on a thread of its own, its database
// of 20 records opened and each record shown in a record window of a session
// of its own; each round, on the program's thread, saves the session's
// layout in the user's layout file and shows every record window of the
// database again (the frame's own road), then paints them.
//
//   layout_save_bench [rounds, default 30] [text bytes, default 5000]
//
// The goal: under 200 ms for the whole step. Prints the median, the 90th
// percentile and the maximum over the rounds (wall, and this process's CPU), the display nodes a window
// shows, and the user's layout file's size at the end (every save appends).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "database_builder.h"
#include "frame.h"
#include "program_run.h"
#include "record_display.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_types.h"
#include "tolmeris/paths.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

using namespace tolmeris;

namespace {

constexpr int kCode = 3;
constexpr char kName[] = "Atti";
constexpr int kWindows = 20;
// A message of our own to the frame: runs `pending` on the program's thread.
constexpr UINT kRunMessage = WM_APP + 0x3A1;

WNDPROC frameProcedure = nullptr;
std::function<void()>* pending = nullptr;

LRESULT CALLBACK BenchFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunMessage && pending) {
    (*pending)();
    return 1;
  }
  return CallWindowProcA(frameProcedure, window, message, wParam, lParam);
}

// Runs `step` on the program's thread and waits for it.
void onProgramThread(HWND frame, std::function<void()> step) {
  pending = &step;
  SendMessageA(frame, kRunMessage, 0, 0);
  pending = nullptr;
}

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
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  const size_t bytes = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 5000;
  test::Roots roots;
  test::FixtureDatabase db;
  db.code = kCode;
  db.name = kName;
  db.fields = {test::field(1, "Titolo", "TIT", kAlphanumeric, 200), test::field(2, "Data", "DAT", kDate, 8),
               test::field(3, "Testo", "TXT", kFullText, 0)};
  for (uint32_t r = 0; r < kWindows; ++r) {
    db.records.push_back({{"Norme in materia di paesaggio " + std::to_string(r + 1), "30111995", body(bytes, r)}});
  }
  test::writeFixtureDatabase(roots.databaseRoot(), db);
  test::ScratchRegistry registry;
  test::setRunRegistry(registry, roots, "Italiano");
  // Any message the program asks for is logged and answered, not shown.
  test::MessageLog log;

  test::ProgramRun run;
  HWND frame = run.waitForFrame();
  if (!frame) {
    std::fprintf(stderr, "the program did not start\n");
    return 1;
  }
  frameProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BenchFrameProc)));
  test::openDatabase(run, frame, kName, kCode);

  // One session and record window a record, the 20 records the session's
  // result as a query leaves it.
  bool opened = true;
  onProgramThread(frame, [&] {
    std::vector<uint8_t> bitmap(results::bitmapSize(frame::nextRecordNumber()));
    for (int r = 1; r <= kWindows; ++r) results::include(bitmap, r);
    {
      win::Locked<SessioneDB> s(frame::program.session);
      if (!s || !s->currentResult) {
        opened = false;
        return;
      }
      std::copy(bitmap.begin(), bitmap.end(), s->currentResult);
    }
    for (int r = 1; r <= kWindows && opened; ++r) {
      frame::mostraInFinestraAttiva = 0;
      opened = frame::creaFinestraRecord(r, 0, bitmap.data(), r) == 1;
    }
  });
  const std::vector<HWND> windows = frame::finestreRecordDatabase(kCode);
  if (!opened || windows.size() != kWindows) {
    std::fprintf(stderr, "%zu record windows opened of %d\n", windows.size(), kWindows);
    return 1;
  }

  std::vector<double> times, cpu;
  size_t nodes = 0;
  for (int round = 0; round < rounds; ++round) {
    // Each round saves a layout whose first paragraph has a heading of its
    // own, so every window is seen to show the new layout.
    const std::string heading = "Paragrafo " + std::to_string(round + 1);
    bool changed = false;
    onProgramThread(frame, [&] {
      auto l = display::layoutSessione(frame::program.session);
      if (!l || l->items.empty()) return;
      l->items[0].text = heading;
      if (!l->items[0].subItems.empty()) l->items[0].subItems[0].firstText = heading;
      changed = display::impostaLayoutSessione(frame::program.session, *l);
    });
    if (!changed) {
      std::fprintf(stderr, "the session's layout could not be changed in round %d\n", round + 1);
      return 1;
    }
    onProgramThread(frame, [&] {
      const auto start = bench::Clock::now();
      const double cpuStart = bench::processCpuSeconds();
      // The definition check that opens the command, then its save.
      LONG count = 0;
      const LONG change = testVariazioni(frame, frame::program.session, &count);
      if (change < 0 || !frame::databaseRefreshed(frame, change, count)) return;
      frame::salvaLayoutSessione(frame, change, count);
      for (HWND w : windows) UpdateWindow(w);
      times.push_back(bench::ms(start));
      cpu.push_back((bench::processCpuSeconds() - cpuStart) * 1000);
    });
    if (times.size() != static_cast<size_t>(round + 1)) {
      std::fprintf(stderr, "the definition check ended round %d\n", round + 1);
      return 1;
    }
    for (size_t i = 0; i < windows.size(); ++i) {
      const auto lines = frame::righeFinestraRecord(windows[i]);
      nodes += lines.size();
      const bool shown = std::any_of(lines.begin(), lines.end(),
                                     [&](const auto& line) { return line.text.rfind(heading, 0) == 0; });
      if (!shown) {
        std::fprintf(stderr, "record window %zu did not show the saved layout in round %d (first line \"%s\")\n",
                     i + 1, round + 1, lines.empty() ? "" : lines.front().text.c_str());
        for (const std::string& line : log.lines()) std::fprintf(stderr, "  %s\n", line.c_str());
        return 1;
      }
    }
  }
  std::printf("layout save and %d record windows shown again (%zu text bytes a record, %.0f nodes a window)\n",
              kWindows, bytes, static_cast<double>(nodes) / (static_cast<double>(rounds) * kWindows));
  bench::report("save + show again", times);
  bench::report("  its CPU (this process)", cpu);
  const bench::Times t(times);
  std::printf("goal: under 200 ms: %s (median)\n", t.median() < 200 ? "met" : "NOT met");
  std::printf("user layout file after %d saves: %zu bytes\n", rounds,
              test::readFile(localDatabaseFolder(roots.localRoot(), kCode) + "\\llayout.def").size());
  const auto codes = log.codes();
  for (const std::string& code : codes) std::printf("message asked for: %s\n", code.c_str());
  PostMessageA(frame, WM_CLOSE, 0, 0);
  if (!run.waitForEnd(60)) std::fprintf(stderr, "the program did not end\n");
  return codes.empty() ? 0 : 1;
}
