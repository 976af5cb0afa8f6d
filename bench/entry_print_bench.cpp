// The printing of entered records as the entry window runs it, under Wine on
// the prefix's PostScript test printer: the records per second of a run over
// every record of a store of `records` (1,000) entered records, a page each,
// from OK in "StampaProc" to the abort dialog gone and the form back on its
// record; the pages the printer wrote. Beside it what the run is made of: the
// printer alone (pages of one to sixty lines in a job of their own, with what
// the first line of a page costs: the driver sends the page's fonts with it),
// the form alone (moved through every record and painted, as a run moves
// it), and a run whose records share their pages (three blank lines between
// records).
// Then the opening of an entry form in a workflow step of 200 fields (every
// field in the step's own layout, read-only or editable), from the call of
// dataEntry to the form shown and answering, wall and CPU, beside the same
// form opened without a step and beside a dialog of the same windows with
// nothing in them (what Wine's windows alone cost).
//
//   tools/wine-run build/win64/bin/entry_print_bench.exe [--records 1000] [--runs 3] [--blank N] [--opens 20]
//
// --blank N prints N blank lines between records in place of a page each in
// the timed runs.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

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
// own; beside the whole, what the page's first line costs (the driver sends
// the page's fonts with it) and what the page's other calls cost.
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
  const double cpu = bench::processCpuSeconds();
  double firstLine = 0;
  StartDocA(dc, &info);
  for (int p = 0; p < pages; ++p) {
    StartPage(dc);
    for (int line = 1; line <= lines; ++line) {
      const auto at = bench::Clock::now();
      TextOutA(dc, 80, 80 + 50 * line, "Legge quadro sulle aree protette", 32);
      if (line == 1) firstLine += bench::ms(at);
    }
    EndPage(dc);
  }
  EndDoc(dc);
  const double seconds = bench::seconds(start);
  const double cpuSeconds = bench::processCpuSeconds() - cpu;
  SelectObject(dc, before);
  DeleteObject(f);
  DeleteDC(dc);
  std::printf(
      "the printer alone, %s, %d pages of %d lines in %.2f s wall (%.2f s CPU): %.1f pages/s, %.1f ms a page, of "
      "which %.1f ms the page's first line\n",
      face, pages, lines, seconds, cpuSeconds, pages / seconds, seconds * 1000 / pages, firstLine / pages);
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
  if (!waitUntil([&] { return windowWith(IDC_ABORT_CANCEL) != nullptr; }, 30))
    fail("no abort dialog: the run never started");
  if (!waitUntil([&] { return !IsWindow(dialog) && !windowWith(IDC_ABORT_CANCEL); }, 3600)) fail("the run never ended");
  SendMessageA(form, WM_NULL, 0, 0);
  const double seconds = bench::seconds(start);
  const int pages = test::printedPages(test::readFile(test::kTestPrintFile));
  const double rate = static_cast<double>(records) / seconds;
  std::printf("%s: %zu records in %.2f s wall (%.2f s CPU): %.1f records/s, %d pages written\n", what, records, seconds,
              bench::processCpuSeconds() - cpu, rate, pages);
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

void makeDatabase(BenchDatabase& b, HMODULE resources, size_t records, const std::function<std::string(size_t)>& body) {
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

// The entry dialog on its own thread until the form is closed; the opening
// is timed from the call of dataEntry (the thread and its frame window made
// before it) to the form shown and its thread answering.
class EntryRun {
 public:
  explicit EntryRun(HGLOBAL session) {
    initLib(nullptr, GetModuleHandleA(nullptr), session);
    if (leggiInfo(nullptr, session) != 1) fail("the definition cannot be read");
    library.entryWindow = nullptr;
    thread_ = std::thread([this, session] {
      HWND frame = CreateWindowExA(0, "STATIC", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                   nullptr);
      start_ = bench::Clock::now();
      cpu_ = bench::processCpuSeconds();
      started_ = true;
      dataEntry(frame, session);
      DestroyWindow(frame);
      ended_ = true;
    });
    if (!waitUntil([&] { return started_ && library.entryWindow && IsWindowVisible(library.entryWindow); }, 60))
      fail("the entry form did not open");
    form_ = library.entryWindow;
    // Shown and its thread back in its message loop.
    SendMessageA(form_, WM_NULL, 0, 0);
    openMs_ = bench::ms(start_);
    openCpuMs_ = (bench::processCpuSeconds() - cpu_) * 1000;
  }
  ~EntryRun() {
    PostMessageA(GetParent(form_), WM_COMMAND, IDCANCEL, 0);
    if (!waitUntil([&] { return ended_.load(); }, 30)) fail("the entry form did not close");
    thread_.join();
  }
  HWND form() const { return form_; }
  double openMs() const { return openMs_; }
  // The CPU of the whole process over the opening (the waiting thread's
  // polls included).
  double openCpuMs() const { return openCpuMs_; }

 private:
  bench::Clock::time_point start_;
  double cpu_ = 0;
  std::atomic<bool> started_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
  HWND form_ = nullptr;
  double openMs_ = 0;
  double openCpuMs_ = 0;
};

// What Wine's windows alone cost in an opening: a dialog of the entry
// dialog's style and size with the same kind of children (a toolbar, the
// left panel with a scrolled list, a form window with a vertical scroll bar
// over the rest), nothing read and nothing drawn by us, timed the same way
// (from the call to the dialog shown and its thread answering).
LRESULT CALLBACK plainFormProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}

INT_PTR CALLBACK emptyEntryDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  if (message != WM_INITDIALOG) return FALSE;
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  SetWindowPos(dialog, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top, SWP_NOZORDER);
  RECT client{};
  GetClientRect(dialog, &client);
  HWND bar = CreateToolbarEx(dialog, WS_CHILD | WS_VISIBLE | WS_BORDER, 1, 0, nullptr, 0, nullptr, 0, 16, 16, 16, 16,
                             sizeof(TBBUTTON));
  RECT barRect{};
  if (bar) GetWindowRect(bar, &barRect);
  const int top = barRect.bottom - barRect.top, quarter = client.right / 4, height = client.bottom - top;
  HWND panel = CreateWindowExA(WS_EX_CLIENTEDGE, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, top, quarter,
                               height, dialog, nullptr, nullptr, nullptr);
  HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10,
                              3 * height / 4 + 10, quarter - 20, height / 4 - 20, panel, nullptr, nullptr, nullptr);
  for (int i = 0; i < 26; ++i) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("File (*.*)"));
  HWND form = CreateWindowExA(WS_EX_CLIENTEDGE, "PlainEntryForm", "",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, quarter, top,
                              client.right - quarter, height, dialog, nullptr, nullptr, nullptr);
  SetScrollRange(form, SB_VERT, 0, 3000, FALSE);
  library.entryWindow = form;
  return FALSE;
}

void emptyDialogOpens(size_t runs) {
  WNDCLASSA plain{};
  plain.lpfnWndProc = plainFormProc;
  plain.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  plain.lpszClassName = "PlainEntryForm";
  RegisterClassA(&plain);
  InitCommonControls();
  struct {
    DLGTEMPLATE head;
    WORD menu = 0, windowClass = 0;
    WCHAR title[2] = {L'x', 0};
  } dialogTemplate{};
  dialogTemplate.head.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  dialogTemplate.head.cx = 400;
  dialogTemplate.head.cy = 260;
  std::vector<double> times, cpu;
  for (size_t run = 0; run < runs; ++run) {
    library.entryWindow = nullptr;
    std::atomic<bool> started{false}, ended{false};
    bench::Clock::time_point start;
    double cpuStart = 0;
    std::thread thread([&] {
      HWND frame = CreateWindowExA(0, "STATIC", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                   nullptr);
      start = bench::Clock::now();
      cpuStart = bench::processCpuSeconds();
      started = true;
      DialogBoxIndirectParamA(GetModuleHandleA(nullptr), &dialogTemplate.head, frame, emptyEntryDialog, 0);
      DestroyWindow(frame);
      ended = true;
    });
    if (!waitUntil([&] { return started && library.entryWindow && IsWindowVisible(library.entryWindow); }, 60))
      fail("the empty dialog did not open");
    HWND form = library.entryWindow;
    SendMessageA(form, WM_NULL, 0, 0);
    times.push_back(bench::ms(start));
    cpu.push_back((bench::processCpuSeconds() - cpuStart) * 1000);
    PostMessageA(GetParent(form), WM_COMMAND, IDCANCEL, 0);
    if (!waitUntil([&] { return ended.load(); }, 30)) fail("the empty dialog did not close");
    thread.join();
  }
  library.entryWindow = nullptr;
  bench::report("open, the same windows empty", times);
  bench::report("  its CPU (all threads)", cpu);
}

// The form painted whole once (background and every box), sent to its own
// thread: milliseconds; `sum` gets a checksum of the client area's pixels.
double paintForm(HWND form, uint64_t* sum) {
  const auto start = bench::Clock::now();
  RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  const double ms = bench::ms(start);
  RECT client{};
  GetClientRect(form, &client);
  HDC dc = GetDC(form);
  HDC memory = CreateCompatibleDC(dc);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = client.right;
  info.bmiHeader.biHeight = -client.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP copy = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, copy);
  BitBlt(memory, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  GdiFlush();
  uint64_t h = 1469598103934665603ull;
  const auto* p = static_cast<const uint8_t*>(bits);
  for (size_t i = 0; bits && i < static_cast<size_t>(client.right) * client.bottom * 4; ++i)
    h = (h ^ p[i]) * 1099511628211ull;
  *sum = h;
  SelectObject(memory, old);
  DeleteObject(copy);
  DeleteDC(memory);
  ReleaseDC(form, dc);
  return ms;
}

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
    b.db.fields.push_back(test::field(static_cast<uint16_t>(i + 1), name, code, type, type == kDate ? 8 : 40));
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
    std::vector<double> times, cpu, painted, applied;
    uint64_t pixels = 0;
    for (size_t run = 0; run < runs; ++run) {
      EntryRun entry(b.session.handle());
      times.push_back(entry.openMs());
      cpu.push_back(entry.openCpuMs());
      painted.push_back(paintForm(entry.form(), &pixels));
      // The step applied again to the open form's slots, without its
      // window: both files read, the boxes placed and put in order.
      if (*step) {
        const auto start = bench::Clock::now();
        if (caricaIter(nullptr, library.entrySession) != 1) fail("the step cannot be applied");
        applied.push_back(bench::ms(start));
      }
    }
    bench::report(*step ? "open, 200 fields, a workflow step" : "open, 200 fields, no step", times);
    bench::report("  its CPU (all threads)", cpu);
    bench::report("  the form painted whole", painted);
    std::printf("  the painted form's pixels: %016llx\n", static_cast<unsigned long long>(pixels));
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
  emptyDialogOpens(options.numbers.at("opens"));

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
