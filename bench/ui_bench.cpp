// What a user waits for in the main program: from OK in the standard query
// dialog "Query1Box" to the result dialog "RisRicerca" on the screen, and
// from "Visualizza" to the record window painted, over queries of one word
// each on a database of the suite (the demo of tools/run-demo).
//
//   ui_bench [--queries N] [--database NAME]
//
// Starts tolmeris.exe from its own folder, opens the database by name, runs
// N queries (50) as a user would, and prints p50, p90 and the maximum of each
// wait in milliseconds. Run under the harness (tools/wine-run) on the demo:
//   tools/run-demo --records 100000   (once, to make the database)
//   tools/wine-run build/win64/bin/ui_bench.exe
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "program_driver.h"
#include "tolmeris/resource_ids.h"

namespace {

constexpr int kQueryText = 2031;

// Words of the demo archive's texts, common and rare.
const char* const kWords[] = {"regione",   "contributi", "bilancio", "provincia", "comune",    "decreto",    "ministro",
                              "sanzioni",  "turismo",    "pesca",    "ambiente",  "lavoro",    "imposta",    "concorso",
                              "vigilanza", "commercio",  "cultura",  "tutela",    "sicurezza", "territorio", "edilizia",
                              "trasporti", "istruzione", "ricerca",  "personale"};

using tolmeris::driver::waitForFrame;
double now() {
  return tolmeris::driver::nowMs();
}
// Looked for every millisecond: the wait is what is measured.
HWND waitForDialog(DWORD thread, HWND frame, int control, double seconds) {
  return tolmeris::driver::waitForDialog(thread, frame, control, seconds, 1);
}

// Returns once the window's thread has handled what was posted to it, and
// the window has painted.
void settledAndPainted(HWND window) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

BOOL CALLBACK findRecordWindow(HWND hwnd, LPARAM param) {
  char name[32] = {};
  GetClassNameA(hwnd, name, sizeof name);
  if (std::strcmp(name, "Cl_QUERY") == 0 && IsWindowVisible(hwnd)) {
    *reinterpret_cast<HWND*>(param) = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND recordWindow(HWND frame) {
  HWND found = nullptr;
  EnumChildWindows(frame, findRecordWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

void print(const char* what, const std::vector<double>& ms) {
  const tolmeris::bench::Times times(ms);
  std::printf("%-32s %3zu  p50 %7.1f ms  p90 %7.1f ms  max %7.1f ms\n", what, times.size(), times.at(0.5),
              times.at(0.9), times.max());
}

}  // namespace

int main(int argc, char** argv) {
  int queries = 50;
  std::string database = "Archivio legislativo";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--queries") == 0)
      queries = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--database") == 0)
      database = argv[i + 1];
  }
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string program = self;
  program = program.substr(0, program.find_last_of("\\/") + 1) + "tolmeris.exe";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string command = "\"" + program + "\"";
  if (!CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "ui_bench: %s could not be started\n", program.c_str());
    return 1;
  }
  int status = 0;
  HWND frame = waitForFrame(60);
  if (!frame) {
    std::fprintf(stderr, "ui_bench: the program's frame did not come\n");
    TerminateProcess(process.hProcess, 1);
    return 1;
  }
  const DWORD thread = GetWindowThreadProcessId(frame, nullptr);
  Sleep(3000);  // the splash goes

  PostMessageA(frame, WM_COMMAND, CMD_OPEN_DATABASE, 0);
  HWND dialog = waitForDialog(thread, frame, IDC_DATABASE_LIST, 30);
  HWND list = dialog ? GetDlgItem(dialog, IDC_DATABASE_LIST) : nullptr;
  const LRESULT item =
      list ? SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(database.c_str()))
           : LB_ERR;
  if (item == LB_ERR) {
    std::fprintf(stderr, "ui_bench: no database \"%s\" to open\n", database.c_str());
    TerminateProcess(process.hProcess, 1);
    return 1;
  }
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  settledAndPainted(frame);

  std::vector<double> toResult, toRecord;
  int missed = 0;
  for (int q = 0; q < queries; ++q) {
    const std::string query = std::string("TXT='") + kWords[q % (sizeof kWords / sizeof *kWords)] + "'";
    PostMessageA(frame, WM_COMMAND, CMD_FREE_QUERY, 0);
    HWND box = nullptr;
    for (const double end = now() + 30000; !box && now() < end;) {
      // With a record window on show the program first asks for a new search
      // or one within its records: a new one.
      if (HWND question = waitForDialog(thread, frame, IDC_NEWCONT_NEW, 0)) {
        PostMessageA(question, WM_COMMAND, IDC_NEWCONT_NEW, 0);
        while (IsWindow(question) && now() < end) Sleep(1);
      }
      box = waitForDialog(thread, frame, kQueryText, 0.01);
    }
    if (!box) {
      std::fprintf(stderr, "ui_bench: no \"Query1Box\" came\n");
      status = 1;
      break;
    }
    SetDlgItemTextA(box, kQueryText, query.c_str());
    settledAndPainted(box);
    const double ok = now();
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    HWND result = waitForDialog(thread, frame, IDC_RESULT_VIEW, 30);
    if (!result) {
      // Nothing found (the dialog stays with its message): not counted.
      ++missed;
      if (HWND message = waitForDialog(thread, frame, IDOK, 1)) PostMessageA(message, WM_COMMAND, IDOK, 0);
      if (IsWindow(box)) PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
      settledAndPainted(frame);
      continue;
    }
    settledAndPainted(result);
    toResult.push_back(now() - ok);
    const double view = now();
    PostMessageA(result, WM_COMMAND, IDC_RESULT_VIEW, 0);
    while (IsWindow(result) && now() - view < 30000) Sleep(1);
    settledAndPainted(frame);
    HWND record = recordWindow(frame);
    if (record) settledAndPainted(record);
    toRecord.push_back(now() - view);
  }
  std::printf("ui_bench: %s, %d queries of one word (%d found nothing)\n", database.c_str(), queries, missed);
  print("OK to the result dialog", toResult);
  print("\"Visualizza\" to the record window", toRecord);
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}
