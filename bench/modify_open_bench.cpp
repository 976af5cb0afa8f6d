// The modification window as a user waits for it: from ModificaProc called
// on a record to the form on the screen, painted, its first field's editor
// holding the focus; then Escape and the next opening.
//
//   modify_open_bench [--runs N] [--text BYTES] [--database ROOT CODE RECORD]
//                     [--language it|en|el] [--range] [--hold MS]
//
// carvix.dll is bound by name, as the main program binds it, and runs in this
// process on a database built in a temporary folder with the demo archive's
// fields (tools/demo/archivio_legislativo.txt): act kind, number, date,
// title, body, citations, relations and issuing body, texts coded, one slot
// per field, the body's box large. Record 1's body holds about BYTES
// characters (20,000) of article paragraphs. Prints p50, p90 and the maximum
// in milliseconds over N openings (30) after the first, printed apart (it
// loads the fonts and the rich-edit library's code). Run under the
// harness: tools/wine-run build/win64/bin/modify_open_bench.exe
//
// --database opens record RECORD of an existing database (the demo archive of
// tools/make-demo: T:\db and its catalogue code) in place of the built one.
// For a look at the window (tools/screenshot): --language picks the resource
// set, --range makes the built database's first field a numeric range (its
// dialog "RangeProcMod" opens with the form), --hold keeps each opening on
// the screen for MS milliseconds before it is closed.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "database_builder.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_types.h"
#include "tolmeris/paths.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

using namespace tolmeris;
using bench::Clock;

namespace {

constexpr int kCode = 3;
using PFN_ModificaProc = LONG(WINAPI*)(HWND, HGLOBAL);

// Article paragraphs of about `bytes` characters, lines ended by CR LF.
std::string body(size_t bytes) {
  static const char* const words[] = {"disposizioni", "materia",    "fiscale",   "legge",   "regionale", "comma",
                                      "articolo",     "decreto",    "ministero", "tutela",  "ambiente",  "termini",
                                      "entro",        "giorni",     "dalla",     "data",    "della",     "per",
                                      "sanzioni",     "contributi", "imposta",   "reddito", "servizi",   "il"};
  std::mt19937 random(7);
  std::string text;
  for (int article = 1; text.size() < bytes; ++article) {
    text += "Art. " + std::to_string(article) + "\r\n";
    for (int w = 0; w < 60; ++w) {
      if (w) text += random() % 11 == 0 ? ", " : " ";
      text += words[random() % std::size(words)];
    }
    text += ".\r\n";
  }
  return text;
}

void makeDatabase(const std::string& root, size_t textBytes, bool range) {
  test::FixtureDatabase db;
  db.code = kCode;
  db.name = "Archivio legislativo";
  db.textsCoded = true;
  db.fields = {test::field(1, "Tipo atto", "TAT", kTable, 40), test::field(2, "Numero", "NUM", kInteger, 6),
               test::field(3, "Data", "DAT", kDate, 8),        test::field(4, "Titolo", "TIT", kAlphanumeric, 200),
               test::field(5, "Testo", "TXT", kFullText, 20),  test::field(6, "Citazioni", "CIT", kLawReference, 25),
               test::field(7, "Relazioni", "REL", kMulti, 30), test::field(8, "Ente", "ENT", kAlphanumeric, 60)};
  db.records = {
      {{"Legge regionale", "000123", "05032024",
        "Disposizioni in materia di tutela dell'ambiente e di contributi ai comuni per i servizi", body(textBytes),
        "1LA240101000012000030000|2LA230512000004000010000", "cita\r\nabroga", "Regione Lazio"}}};
  if (range) {
    db.fields[0] = test::field(1, "Intervallo", "TAT", kNumericRange, 21);
    db.records[0].values[0] = "0000000010|0000000020";
  }
  definition::Definition d = test::fixtureDefinition(db);
  // The body's box as a form gives it room: wide and tall, the fields after it below.
  for (auto& item : d.layout->items) {
    if (item.top > 40 + 33 * 4) item.top = static_cast<uint16_t>(item.top + 300);
    if (item.id == 105) item.width = 560, item.height = 326;
  }
  d.layout->height = 700;
  d.layout->width = 760;
  test::writeFixtureDatabase(root, db);
  test::writeFile(databaseFileName(root, kCode, "fdef.def"), definition::writeDefinition(d));
}

// Whether the focus of the window's thread is in `editor`.
bool focusIn(HWND editor) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return editor && GetGUIThreadInfo(GetWindowThreadProcessId(editor, nullptr), &info) && info.hwndFocus == editor;
}

// The modification frame among the windows of `thread`: the one holding the
// form (its caption is in the session's language).
HWND modifyFrame(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(
      thread,
      [](HWND w, LPARAM param) CALLBACK {
        if (!FindWindowExA(w, nullptr, "ChildModClass", nullptr)) return TRUE;
        *reinterpret_cast<HWND*>(param) = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// A visible dialog of `thread` other than `frame`: the one the form opened.
HWND openedDialog(DWORD thread, HWND frame) {
  std::pair<HWND, HWND> found{frame, nullptr};
  EnumThreadWindows(
      thread,
      [](HWND w, LPARAM param) CALLBACK {
        auto* f = reinterpret_cast<std::pair<HWND, HWND>*>(param);
        char name[16] = {};
        GetClassNameA(w, name, sizeof name);
        if (w == f->first || !IsWindowVisible(w) || std::strcmp(name, "#32770") != 0) return TRUE;
        f->second = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.second;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 30;
  size_t textBytes = 20000;
  std::string root;
  int code = kCode;
  int32_t record = 1;
  std::string language = "it";
  bool range = false;
  int hold = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--runs" && more) runs = std::max(1, std::atoi(argv[++i]));
    if (a == "--text" && more) textBytes = static_cast<size_t>(std::max(1, std::atoi(argv[++i])));
    if (a == "--language" && more) language = argv[++i];
    if (a == "--hold" && more) hold = std::max(0, std::atoi(argv[++i]));
    if (a == "--range") range = true;
    if (a == "--database" && i + 3 < argc) {
      root = argv[++i];
      code = std::atoi(argv[++i]);
      record = std::atoi(argv[++i]);
    }
  }
  struct Set {
    const char* name;
    const char* library;
    int32_t code;
  };
  static const Set sets[] = {{"it", "pelith.dll", kLanguageItalian},
                             {"en", "sanvith.dll", kLanguageEnglish},
                             {"el", "morvith.dll", kLanguageGreek}};
  const auto set = std::find_if(std::begin(sets), std::end(sets), [&](const Set& s) { return language == s.name; });
  if (set == std::end(sets)) {
    std::fprintf(stderr, "modify_open_bench: --language it, en or el\n");
    return 2;
  }
  test::TempDir dir;
  if (root.empty()) {
    root = dir.path();
    makeDatabase(root, textBytes, range);
  }
  HMODULE module = LoadLibraryA("carvix.dll");
  auto modifica =
      module ? reinterpret_cast<PFN_ModificaProc>(reinterpret_cast<void*>(GetProcAddress(module, "ModificaProc")))
             : nullptr;
  HMODULE resources = LoadLibraryA(set->library);
  if (!modifica || !resources) {
    std::fprintf(stderr, "modify_open_bench: carvix.dll or %s could not be loaded\n", set->library);
    return 1;
  }
  test::Session session;
  session.setDatabaseRoot(root);
  session.setLocalRoot(dir.file("local"));
  session.setDatabaseCode(code);
  session.setLanguage(set->code);
  {
    win::Locked<SessioneDB> s(session.handle());
    s->resourceLibrary = resources;
    s->recordInHand = record;
    std::snprintf(s->profileName, sizeof s->profileName, "Administrator");
    std::snprintf(s->databaseName, sizeof s->databaseName, "Archivio legislativo");
  }
  initLib(nullptr, GetModuleHandleA(nullptr), session.handle());
  if (leggiInfo(nullptr, session.handle()) != 1) {
    std::fprintf(stderr, "modify_open_bench: the database could not be read\n");
    return 1;
  }

  std::vector<double> open;
  double first = 0;
  int status = 0;
  for (int run = 0; run <= runs && status == 0; ++run) {
    std::atomic<bool> returned{false};
    std::atomic<double> shown{-1};
    const DWORD thread = GetCurrentThreadId();
    const Clock::time_point start = Clock::now();
    std::thread driver([&] {
      const Clock::time_point end = start + std::chrono::seconds(30);
      HWND frame = nullptr, editor = nullptr, dialog = nullptr;
      const auto shownWhole = [&] {
        if (!range) return focusIn(editor);
        return frame && (dialog = openedDialog(thread, frame)) != nullptr;
      };
      while (!returned && Clock::now() < end) {
        frame = modifyFrame(thread);
        HWND form = frame ? FindWindowExA(frame, nullptr, "ChildModClass", nullptr) : nullptr;
        editor = form ? FindWindowExA(form, nullptr, "EditModClass", nullptr) : nullptr;
        if (shownWhole()) break;
        Sleep(1);
      }
      if (returned || !shownWhole()) return;
      DWORD_PTR result = 0;
      SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
      RedrawWindow(frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      shown = bench::ms(start);
      Sleep(static_cast<DWORD>(hold));
      if (dialog) SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      SendMessageA(editor, WM_CHAR, VK_ESCAPE, 0);
    });
    const LONG result = modifica(nullptr, session.handle());
    returned = true;
    driver.join();
    if (result != 0 || shown < 0) {
      std::fprintf(stderr, "modify_open_bench: the window did not show its record (result %ld)\n",
                   static_cast<long>(result));
      status = 1;
    } else if (run > 0) {
      open.push_back(shown);
    } else {
      first = shown;
    }
  }
  if (dir.path() == root) {
    std::printf("modify_open_bench: a record of %zu bytes of body text, %zu openings\n", textBytes, open.size());
  } else {
    std::printf("modify_open_bench: record %ld of %s (code %d), %zu openings\n", static_cast<long>(record),
                root.c_str(), code, open.size());
  }
  const bench::Times times(open);
  std::printf("%-32s p50 %7.1f ms  p90 %7.1f ms  max %7.1f ms\n", "ModificaProc to the form painted", times.at(0.5),
              times.at(0.9), times.max());
  std::printf("%-32s %7.1f ms\n", "the first opening", first);
  FreeLibrary(module);
  return status;
}
