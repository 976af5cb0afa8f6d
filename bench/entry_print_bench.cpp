// The printing of entered records as the entry window runs it, under Wine on
// the prefix's PostScript test printer: the records per second of a run over
// every record of a store of `records` (1,000) entered records, a page each,
// from OK in "StampaProc" to the abort dialog gone and the form back on its
// record; the pages the printer wrote. Beside it what the run is made of: the
// printer alone (pages of twelve lines in a job of their own), the form alone
// (moved through every record and painted, as a run moves it), and a run whose
// records share their pages (three blank lines between records).
// Then the opening of an entry form in a workflow step of 200 fields (every
// field in the step's own layout, read-only or editable), from the call to the
// form shown and answering, beside the same form opened without a step.
//
//   tools/wine-run build/win64/bin/entry_print_bench.exe [--records 1000] [--runs 3] [--blank N] [--opens 20]
//
// --blank N prints N blank lines between records in place of a page each in
// the timed runs.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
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
#include "workflow_fixture.h"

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

// The printer alone: `pages` pages of `lines` lines in `face`, a job of its
// own.
void printerAlone(int pages, int lines, const char* face) {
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
    for (int line = 1; line <= lines; ++line) TextOutA(dc, 80, 80 + 50 * line, "Legge quadro sulle aree protette", 32);
    EndPage(dc);
  }
  EndDoc(dc);
  const double seconds = bench::seconds(start);
  SelectObject(dc, before);
  DeleteObject(f);
  DeleteDC(dc);
  std::printf("the printer alone, %s, %d pages of %d lines in %.2f s wall: %.1f pages/s, %.1f ms a page\n", face, pages,
              lines, seconds, pages / seconds, seconds * 1000 / pages);
}

// One print run of every record from OK in "StampaProc" (`blank` lines
// between records, a page each with 0): records per second.
double printRun(HWND form, size_t records, size_t blank, const char* what) {
  DeleteFileA(test::kTestPrintFile);
  PostMessageA(form, WM_COMMAND, CMD_ENTRY_PRINT, 0);
  HWND dialog = nullptr;
  if (!waitUntil([&] { return (dialog = windowWith(IDC_ENTRY_PRINT_BLANK_LINES)) != nullptr; }, 30))
    fail("no options dialog");
  if (blank) {
    SendMessageA(dialog, WM_COMMAND, IDC_ENTRY_PRINT_BLANK_LINES, 0);
    SetDlgItemTextA(dialog, IDC_ENTRY_PRINT_LINE_COUNT, std::to_string(blank).c_str());
  }
  const auto start = bench::Clock::now();
  const double cpu = bench::processCpuSeconds();
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  if (!waitUntil([&] { return windowWith(IDC_ABORT_CANCEL) != nullptr; }, 30)) fail("no abort dialog: the run never started");
  if (!waitUntil([&] { return !IsWindow(dialog) && !windowWith(IDC_ABORT_CANCEL); }, 3600)) fail("the run never ended");
  SendMessageA(form, WM_NULL, 0, 0);
  const double seconds = bench::seconds(start);
  const int pages = test::printedPages(test::readFile(test::kTestPrintFile));
  const double rate = static_cast<double>(records) / seconds;
  std::printf("%s: %zu records in %.2f s wall (%.2f s CPU): %.1f records/s, %d pages written\n", what, records,
              seconds, bench::processCpuSeconds() - cpu, rate, pages);
  return rate;
}

// The form moved from the new record back through every stored one, each
// painted before the next move: the form's share of a print run.
void formAlone(HWND form, size_t records) {
  const auto start = bench::Clock::now();
  const double cpu = bench::processCpuSeconds();
  for (size_t i = 0; i < records; ++i) {
    SendMessageA(form, WM_COMMAND, CMD_ENTRY_PREVIOUS, 0);
    UpdateWindow(form);
  }
  const double seconds = bench::seconds(start);
  std::printf("the form alone, %zu records shown and painted in %.2f s wall (%.2f s CPU): %.2f ms a record\n", records,
              seconds, bench::processCpuSeconds() - cpu, seconds * 1000 / static_cast<double>(records));
}

// The session of a database of `fields` fields with `records` entered records
// (each field's value given by `value`).
struct BenchDatabase {
  test::TempDir dir;
  test::FixtureDatabase db;
  test::Session session;
};

void makeDatabase(BenchDatabase& b, HMODULE resources, size_t records,
                  const std::function<std::string(size_t)>& body) {
  test::writeFixtureDatabase(b.dir.path(), b.db);
  const std::string local = localDatabaseFolder(b.dir.file("local"), b.db.code);
  CreateDirectoryA(b.dir.file("local").c_str(), nullptr);
  CreateDirectoryA(local.c_str(), nullptr);
  test::writeFile(local + "\\" + fdati::kStoreName, bench::storeOf(b.db.fields, records, body));
  b.session.setDatabaseRoot(b.dir.path());
  b.session.setLocalRoot(b.dir.file("local"));
  b.session.setDatabaseCode(b.db.code);
  b.session.setLanguage(kLanguageItalian);
  win::Locked<SessioneDB> s(b.session.handle());
  s->resourceLibrary = resources;
  std::snprintf(s->profileName, sizeof s->profileName, "Administrator");
  std::snprintf(s->databaseName, sizeof s->databaseName, "%s", b.db.name.c_str());
}

// The entry dialog on its own thread until the form is closed.
class EntryRun {
 public:
  explicit EntryRun(HGLOBAL session) {
    initLib(nullptr, GetModuleHandleA(nullptr), session);
    if (leggiInfo(nullptr, session) != 1) fail("the definition cannot be read");
    library.entryWindow = nullptr;
    start_ = bench::Clock::now();
    thread_ = std::thread([this, session] {
      HWND frame = CreateWindowExA(0, "STATIC", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                   nullptr, nullptr);
      dataEntry(frame, session);
      DestroyWindow(frame);
      ended_ = true;
    });
    if (!waitUntil([&] { return library.entryWindow && IsWindowVisible(library.entryWindow); }, 60))
      fail("the entry form did not open");
    form_ = library.entryWindow;
    // Shown and its thread back in its message loop.
    SendMessageA(form_, WM_NULL, 0, 0);
    openMs_ = bench::ms(start_);
  }
  ~EntryRun() {
    PostMessageA(GetParent(form_), WM_COMMAND, IDCANCEL, 0);
    if (!waitUntil([&] { return ended_.load(); }, 30)) fail("the entry form did not close");
    thread_.join();
  }
  HWND form() const { return form_; }
  double openMs() const { return openMs_; }

 private:
  bench::Clock::time_point start_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
  HWND form_ = nullptr;
  double openMs_ = 0;
};

// The opening of a form of 200 fields, `runs` times in the step "Protocollo"
// and as many without a step.
void workflowOpens(HMODULE resources, size_t runs) {
  constexpr size_t kFields = 200;
  BenchDatabase b;
  b.db.code = kCode + 1;
  b.db.name = "Passi";
  std::vector<std::string> editable, readOnly;
  std::vector<test::StepBox> boxes;
  for (size_t i = 0; i < kFields; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Campo%03zu", i + 1);
    constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string code = {'F', kDigits[i / 36], kDigits[i % 36]};
    const uint16_t types[] = {kAlphanumeric, kDate, kMulti, kAlphanumeric};
    const uint16_t type = types[i % 4];
    b.db.fields.push_back(test::field(static_cast<uint16_t>(i + 1), name, code, type,
                                      type == kDate ? 8 : 40));
    (i % 3 == 2 ? readOnly : editable).push_back(name);
    // Two columns, bottom to top: the step's order is not the definition's.
    const auto row = static_cast<uint16_t>(kFields / 2 - 1 - i / 2);
    boxes.push_back({name, static_cast<uint16_t>(i % 2 ? 320 : 20), static_cast<uint16_t>(10 + 30 * row), 280, 24});
  }
  makeDatabase(b, resources, 0, [](size_t) { return std::string(); });
  CreateDirectoryA(systemFileName(b.dir.path(), "").c_str(), nullptr);
  test::writeFile(systemFileName(b.dir.path(), workflow::kStepsFile),
                  test::stepsFile(b.db.name, "Protocollo", editable, readOnly));
  test::writeFile(systemFileName(b.dir.path(), workflow::kLayoutFile),
                  test::stepLayoutFile(b.db.name, "Protocollo", boxes, 0x00E0F0FF));
  for (const char* step : {"Protocollo", ""}) {
    {
      win::Locked<SessioneDB> s(b.session.handle());
      std::snprintf(s->workStep, sizeof s->workStep, "%s", step);
    }
    std::vector<double> times, applied;
    for (size_t run = 0; run < runs; ++run) {
      EntryRun entry(b.session.handle());
      times.push_back(entry.openMs());
      // The step applied again to the open form's slots, without its
      // window: both files read, the boxes placed and put in order.
      if (*step) {
        const auto start = bench::Clock::now();
        if (caricaIter(nullptr, library.entrySession) != 1) fail("the step cannot be applied");
        applied.push_back(bench::ms(start));
      }
    }
    bench::report(*step ? "open, 200 fields, a workflow step" : "open, 200 fields, no step", times);
    if (*step) bench::report("the step applied (caricaIter)", applied);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv, {{"records", 1000}, {"runs", 3}, {"blank", 0}, {"opens", 20}});
  const size_t records = options.numbers.at("records");
  // What a page costs, and what a line on it.
  printerAlone(20, 1, "Arial");
  printerAlone(20, 12, "Arial");
  printerAlone(5, 60, "Arial");
  if (!attachLibrary(GetModuleHandleA(nullptr))) fail("the library's classes cannot be registered");
  HMODULE resources = LoadLibraryA("pelith.dll");
  if (!resources) fail("pelith.dll cannot be loaded");
  test::MessageLog log;
  workflowOpens(resources, options.numbers.at("opens"));

  BenchDatabase b;
  b.db.code = kCode;
  b.db.name = "Stampe";
  b.db.fields = {test::field(1, "Numero", "NUM", kAlphanumeric, 10), test::field(2, "Titolo", "TIT", kAlphanumeric, 80),
                 test::field(3, "Data", "DAT", kDate, 8), test::field(4, "Voci", "VOC", kMulti, 40)};
  makeDatabase(b, resources, records, [](size_t n) {
    return "N" + std::to_string(n + 1) + "~Legge quadro sulle aree protette, numero " + std::to_string(n + 1) +
           "~01031991~prima voce|seconda voce~\x02";
  });
  {
    EntryRun entry(b.session.handle());
    formAlone(entry.form(), records);
    std::vector<double> rates;
    const size_t blank = options.numbers.at("blank");
    for (size_t run = 0; run < options.numbers.at("runs"); ++run) {
      const std::string what = "print run " + std::to_string(run + 1);
      rates.push_back(printRun(entry.form(), records, blank, what.c_str()));
    }
    bench::Times t(rates);
    std::printf("records per second: median %.1f, lowest %.1f (target at least 50)\n", t.median(), t.min());
    if (!blank) printRun(entry.form(), records, 3, "records sharing pages (3 blank lines between)");
  }
  if (!log.codes().empty()) std::printf("messages: %zu, first %s\n", log.codes().size(), log.codes()[0].c_str());
  detachLibrary();
  return 0;
}
