// The printing of entered records as the entry window runs it, under Wine on
// the prefix's PostScript test printer: the records per second of a run over
// every record of a store of `records` (1,000) entered records, a page each,
// from OK in "StampaProc" to the abort dialog gone and the form back on its
// record; the pages the printer wrote. First the printer alone: pages of
// twelve lines in a job of their own, what each page costs without the form.
//
//   tools/wine-run build/win64/bin/entry_print_bench.exe [--records 1000] [--runs 3] [--blank N]
//
// --blank N prints N blank lines between records in place of a page each.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "database_builder.h"
#include "entry_bench_support.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/entry/print_job.h"
#include "tolmeris/field_types.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "vessin.h"
#include "win_test_support.h"

using namespace tolmeris;
using namespace tolmeris::entry;

namespace {

constexpr int kCode = 7;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::exit(1);
}

template <typename F>
bool waitUntil(F condition, double seconds) {
  for (int i = 0; i < seconds * 1000; ++i) {
    if (condition()) return true;
    Sleep(1);
  }
  return condition();
}

// A visible window of this process holding `control`.
HWND windowWith(int control) {
  std::pair<int, HWND> search(control, nullptr);
  EnumWindows(
      [](HWND w, LPARAM p) CALLBACK -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        auto* f = reinterpret_cast<std::pair<int, HWND>*>(p);
        if (process != GetCurrentProcessId() || !IsWindowVisible(w) || !GetDlgItem(w, f->first)) return TRUE;
        f->second = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.second;
}

// The printer alone: `pages` pages of 12 lines in `face`, a job of its own.
void printerAlone(int pages, const char* face) {
  HDC dc = GetDCStampante();
  if (!dc) fail("no default printer");
  LOGFONTA font{};
  font.lfHeight = -MulDiv(10, GetDeviceCaps(dc, LOGPIXELSY), 72);
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", face);
  HFONT f = CreateFontIndirectA(&font);
  HGDIOBJ before = SelectObject(dc, f);
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = "PrntFile text";
  const auto start = bench::Clock::now();
  StartDocA(dc, &info);
  for (int p = 0; p < pages; ++p) {
    StartPage(dc);
    for (int line = 1; line <= 12; ++line) TextOutA(dc, 80, 80 + 60 * line, "Legge quadro sulle aree protette", 32);
    EndPage(dc);
  }
  EndDoc(dc);
  const double seconds = bench::seconds(start);
  SelectObject(dc, before);
  DeleteObject(f);
  DeleteDC(dc);
  std::printf("the printer alone, %-16s %d pages in %.2f s wall: %.1f pages/s\n", face, pages, seconds, pages / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv, {{"records", 1000}, {"runs", 3}, {"blank", 0}});
  const size_t records = options.numbers.at("records");
  printerAlone(20, "Arial");
  if (!attachLibrary(GetModuleHandleA(nullptr))) fail("the library's classes cannot be registered");
  test::TempDir dir;
  test::FixtureDatabase db;
  db.code = kCode;
  db.name = "Stampe";
  db.fields = {test::field(1, "Numero", "NUM", kAlphanumeric, 10), test::field(2, "Titolo", "TIT", kAlphanumeric, 80),
               test::field(3, "Data", "DAT", kDate, 8), test::field(4, "Voci", "VOC", kMulti, 40)};
  test::writeFixtureDatabase(dir.path(), db);
  const std::string local = localDatabaseFolder(dir.file("local"), kCode);
  CreateDirectoryA(dir.file("local").c_str(), nullptr);
  CreateDirectoryA(local.c_str(), nullptr);
  test::writeFile(local + "\\" + fdati::kStoreName, bench::storeOf(db.fields, records, [](size_t n) {
                    return "N" + std::to_string(n + 1) + "~Legge quadro sulle aree protette, numero " +
                           std::to_string(n + 1) + "~01031991~prima voce|seconda voce~\x02";
                  }));
  test::MessageLog log;
  test::Session session;
  session.setDatabaseRoot(dir.path());
  session.setLocalRoot(dir.file("local"));
  session.setDatabaseCode(kCode);
  session.setLanguage(kLanguageItalian);
  HMODULE resources = LoadLibraryA("pelith.dll");
  if (!resources) fail("pelith.dll cannot be loaded");
  {
    win::Locked<SessioneDB> s(session.handle());
    s->resourceLibrary = resources;
    std::snprintf(s->profileName, sizeof s->profileName, "Administrator");
    std::snprintf(s->databaseName, sizeof s->databaseName, "%s", db.name.c_str());
  }
  initLib(nullptr, GetModuleHandleA(nullptr), session.handle());
  if (leggiInfo(nullptr, session.handle()) != 1) fail("the definition cannot be read");

  std::atomic<bool> ended{false};
  std::thread entry([&] {
    HWND frame = CreateWindowExA(0, "STATIC", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                 nullptr);
    dataEntry(frame, session.handle());
    DestroyWindow(frame);
    ended = true;
  });
  if (!waitUntil([&] { return library.entryWindow && IsWindowVisible(library.entryWindow); }, 60))
    fail("the entry form did not open");
  HWND form = library.entryWindow;
  std::vector<double> rates;
  for (size_t run = 0; run < options.numbers.at("runs"); ++run) {
    DeleteFileA(test::kTestPrintFile);
    PostMessageA(form, WM_COMMAND, CMD_ENTRY_PRINT, 0);
    HWND dialog = nullptr;
    if (!waitUntil([&] { return (dialog = windowWith(IDC_ENTRY_PRINT_BLANK_LINES)) != nullptr; }, 30))
      fail("no options dialog");
    if (const size_t blank = options.numbers.at("blank")) {
      SendMessageA(dialog, WM_COMMAND, IDC_ENTRY_PRINT_BLANK_LINES, 0);
      SetDlgItemTextA(dialog, IDC_ENTRY_PRINT_LINE_COUNT, std::to_string(blank).c_str());
    }
    const auto start = bench::Clock::now();
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    waitUntil([&] { return windowWith(IDC_ABORT_CANCEL) != nullptr; }, 30);
    if (!waitUntil([&] { return !IsWindow(dialog) && !windowWith(IDC_ABORT_CANCEL); }, 3600)) fail("the run never ended");
    SendMessageA(form, WM_NULL, 0, 0);
    const double seconds = bench::seconds(start);
    const int pages = test::printedPages(test::readFile(test::kTestPrintFile));
    rates.push_back(static_cast<double>(records) / seconds);
    std::printf("print run %zu: %zu records in %.2f s wall: %.1f records/s, %d pages written\n", run + 1, records,
                seconds, rates.back(), pages);
  }
  bench::Times t(rates);
  std::printf("records per second: median %.1f, lowest %.1f (target at least 50)\n", t.median(), t.min());
  if (!log.codes().empty()) std::printf("messages: %zu, first %s\n", log.codes().size(), log.codes()[0].c_str());
  PostMessageA(GetParent(form), WM_COMMAND, IDCANCEL, 0);
  waitUntil([&] { return ended.load(); }, 30);
  if (entry.joinable()) entry.detach();
  detachLibrary();
  return 0;
}
