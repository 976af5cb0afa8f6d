// The reorganisation commands of the frame: 265 the postings pools, 268 the
// key indexes, 266 the adjacency files, 267 the record texts. One dialog
// frame serves the four: the analysis starts once the dialog is first
// painted and can be stopped with Esc or a click on Cancel; the run checks
// the files' times against the analysis, takes the database lock without
// waiting and rewrites the files (reorganisation.h).
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "frame.h"
#include "maintenance.h"
#include "reorganisation.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"

namespace tolmeris::maintenance {

using frame::program;

namespace {

// Posted to itself once the dialog is visible.
constexpr UINT kAnalyse = IDC_REORGANISE_ANALYSE;

// What each dialog keeps: its first paint still to come, and the time at
// which its latest analysis ended.
struct DialogTimes {
  bool firstPaint = false;
  FILETIME analysed{};
};
DialogTimes& timesOf(Reorganisation run) {
  static DialogTimes pools, adjacency, texts, keys;
  switch (run) {
    case Reorganisation::pools: return pools;
    case Reorganisation::adjacency: return adjacency;
    case Reorganisation::texts: return texts;
    case Reorganisation::keys: break;
  }
  return keys;
}

std::string databaseFolder() {
  const win::SessionSnapshot s = win::readSession(program.session);
  char folder[32];
  wsprintfA(folder, "\\tolm_%03d\\", static_cast<int>(s.databaseCode));
  return s.databaseRoot + folder;
}

// The abort test of an analysis: Esc among the pending keys, or a left
// click inside the Cancel button among the pending mouse messages. The
// messages are looked at every few hundred records.
bool stoppedByUser(HWND dialog, int* countdown) {
  if (--*countdown > 0) return false;
  *countdown = 256;
  bool stop = false;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) stop = true;
  }
  RECT cancel;
  GetWindowRect(GetDlgItem(dialog, IDCANCEL), &cancel);
  while (PeekMessageA(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    if (msg.message != WM_LBUTTONDOWN) continue;
    POINT at{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    ClientToScreen(msg.hwnd, &at);
    if (PtInRect(&cancel, at)) stop = true;
  }
  return stop;
}

// The dialog's controls as the host of an analysis or a run.
ReorganisationHost dialogHost(HWND dialog, Reorganisation run, int* countdown) {
  ReorganisationHost host;
  host.label = [dialog](const std::string& name) { SetDlgItemTextA(dialog, IDC_REORGANISE_FIELD, name.c_str()); };
  // The bar moves only when its position does (an analysis asks after
  // every key).
  auto shown = std::make_shared<int64_t>(0);
  host.range = [dialog, shown](int64_t max) {
    SendDlgItemMessageA(dialog, IDC_REORGANISE_PROGRESS, PBM_SETRANGE32, 0,
                        static_cast<LPARAM>(std::min<int64_t>(max, 0x7FFFFFFF)));
    SendDlgItemMessageA(dialog, IDC_REORGANISE_PROGRESS, PBM_SETPOS, 0, 0);
    *shown = 0;
  };
  host.position = [dialog, shown](int64_t at) {
    if (at == *shown) return;
    *shown = at;
    SendDlgItemMessageA(dialog, IDC_REORGANISE_PROGRESS, PBM_SETPOS,
                        static_cast<WPARAM>(std::min<int64_t>(at, 0x7FFFFFFF)), 0);
  };
  host.stopped = [dialog, countdown] { return stoppedByUser(dialog, countdown); };
  const FILETIME analysed = timesOf(run).analysed;
  host.writtenSinceAnalysis = [analysed](const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) return false;
    return CompareFileTime(&a.ftLastWriteTime, &analysed) > 0;
  };
  host.continueChanged = [dialog] {
    char text[512] = "";
    LoadStringA(program.resources, IDS_REORGANISE_CHANGED, text, sizeof text);
    return win::askYesNo(dialog, text) == IDYES;
  };
  host.roomFor = [](uint64_t bytes) {
    ULARGE_INTEGER free{};
    const std::string folder = databaseFolder();
    if (!GetDiskFreeSpaceExA(folder.c_str(), &free, nullptr, nullptr)) return true;
    return free.QuadPart >= bytes;
  };
  return host;
}

void showFigure(HWND dialog, int id, int64_t value) {
  char text[32];
  wsprintfA(text, "%ld", static_cast<long>(value));
  SetDlgItemTextA(dialog, id, text);
}

// The analysis (command 1004): 1 the figures shown, 0 the dialog ends.
bool analyse(HWND dialog, Reorganisation run) {
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  int countdown = 1;
  ReorganisationHost host = dialogHost(dialog, run, &countdown);
  if (run == Reorganisation::texts) host.label = nullptr;
  const definition::Definition* fields = nullptr;
  std::optional<definition::Definition> read;
  {
    // The field table as the database's definition holds it now.
    const std::string folder = databaseFolder();
    std::string bytes;
    if (readWholeFile(HeldDatabase::win32Files(), folder + "fdef.def", &bytes, 64u << 20)) {
      auto parsed = definition::readDefinition({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, false);
      if (parsed.definition) read = std::move(*parsed.definition);
    }
    if (!read) {
      SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      messErrore("F002", (folder + "fdef.def").c_str(), program.session);
      return false;
    }
    fields = &*read;
  }
  const DatabaseFolder db{HeldDatabase::win32Files(), databaseFolder(), *fields};
  Figures figures;
  const int result = analizza(run, db, host, messageReport(), &figures);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  if (result != 1) return false;
  showFigure(dialog, IDC_REORGANISE_USED, figures.total);
  showFigure(dialog, IDC_REORGANISE_RECLAIMABLE, figures.reclaimable());
  SetDlgItemTextA(dialog, IDC_REORGANISE_FIELD, "");
  SendDlgItemMessageA(dialog, IDC_REORGANISE_PROGRESS, PBM_SETRANGE32, 0, 0);
  SendDlgItemMessageA(dialog, IDC_REORGANISE_PROGRESS, PBM_SETPOS, 0, 0);
  SYSTEMTIME now;
  GetSystemTime(&now);
  SystemTimeToFileTime(&now, &timesOf(run).analysed);
  SetFocus(GetDlgItem(dialog, IDOK));
  return true;
}

// The run (button 1): its result, 1 done or declined, 0 failed, -1 the
// commit stopped part-way.
int reorganise(HWND dialog, Reorganisation run) {
  if (run == Reorganisation::texts) {
    char text[512] = "";
    LoadStringA(program.resources, IDS_REORGANISE_TEXTS_LOG, text, sizeof text);
    if (win::askYesNo(dialog, text) != IDYES) return 0;
  }
  const LONG locked = testLockLockNoWait(dialog, program.session);
  if (locked == 0) messErrore("Q026", "", program.session);
  if (locked <= 0) return 0;
  int result = 0;
  if (auto held = holdLockedDatabase()) {
    int countdown = 1;
    ReorganisationHost host = dialogHost(dialog, run, &countdown);
    host.stopped = nullptr;  // the rewrite and the commit cannot be stopped
    if (run == Reorganisation::texts) host.label = nullptr;
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    result = ristruttura(run, held->database(), messageHost(), host, messageReport());
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    held->lock.reset();
  }
  unlockDB(program.session);
  return result;
}

INT_PTR reorganisationDialog(HWND dialog, UINT message, WPARAM wParam, Reorganisation run) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    DialogTimes& times = timesOf(run);
    switch (message) {
      case WM_INITDIALOG:
        times.firstPaint = true;
        return TRUE;
      case WM_PAINT:
        if (times.firstPaint) {
          times.firstPaint = false;
          PostMessageA(dialog, WM_COMMAND, kAnalyse, 0);
        }
        return FALSE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case kAnalyse:
            if (!analyse(dialog, run)) EndDialog(dialog, 0);
            return TRUE;
          case IDOK: {
            const int result = reorganise(dialog, run);
            if (result > 0) messErrore("Q080", "", program.session);
            EndDialog(dialog, result);
            return TRUE;
          }
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
          default:
            return FALSE;
        }
      default:
        return FALSE;
    }
  });
}

// The gate of the four commands: a database open, right 7, the definition
// checked; then the dialog, owned by the frame.
LONG runCommand(HWND frameWindow, const char* templateName, DLGPROC procedure, bool needsPositions) {
  if (win::readSession(program.session).databaseCode == 0) return 0;
  if (frame::testAutorizzazioneComando(7, TRUE) <= 0 || !frame::definitionChecked(frameWindow)) return 0;
  if (needsPositions && !win::readSession(program.session).wordPositions) {
    messErrore("Q071", "", program.session);
    return 0;
  }
  INITCOMMONCONTROLSEX init{sizeof init, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&init);
  return static_cast<LONG>(DialogBoxParamA(program.resources, templateName, frameWindow, procedure, 0));
}

}  // namespace

INT_PTR CALLBACK RistrutturaDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return reorganisationDialog(dialog, message, wParam, Reorganisation::pools);
}
INT_PTR CALLBACK RistrutturaIndexDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return reorganisationDialog(dialog, message, wParam, Reorganisation::keys);
}
INT_PTR CALLBACK RistrutturaAdjDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return reorganisationDialog(dialog, message, wParam, Reorganisation::adjacency);
}
INT_PTR CALLBACK RistrutturaTestiDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return reorganisationDialog(dialog, message, wParam, Reorganisation::texts);
}

LONG ristrutturaStringheComando(HWND frameWindow) {
  return runCommand(frameWindow, "RistrutturaDlgProc", RistrutturaDlgProc, false);
}
LONG ristrutturaIndiciComando(HWND frameWindow) {
  return runCommand(frameWindow, "RistrutturaIndexDlgProc", RistrutturaIndexDlgProc, false);
}
LONG ristrutturaAdiacenzaComando(HWND frameWindow) {
  return runCommand(frameWindow, "RistrutturaAdjDlgProc", RistrutturaAdjDlgProc, true);
}
LONG ristrutturaTestiComando(HWND frameWindow) {
  return runCommand(frameWindow, "RistrutturaTestiDlgProc", RistrutturaTestiDlgProc, false);
}

}  // namespace tolmeris::maintenance
