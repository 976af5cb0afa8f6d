// Following a clicked linked text (ViewLink): the user picks one of the
// text's links when it has several ("ScegliLinkProc"); a file opens in the
// application the shell associates with it; a record opens in the link
// viewer "ViewLinkProc", a record text window of its own with the history of
// the records shown ("Primo", "Precedente", "Cronologia") and printing. The
// session stays on the database of the last record shown; its definition is
// read again when that is not the database it started on.
#include <windows.h>
// These need windows.h before them.
#include <shellapi.h>

#include <string>

#include "tethra.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/links.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"

namespace tolmeris::tethra {

namespace {

bool sameText(const TrattoLegame& a, const TrattoLegame& b) {
  return a.start == b.start && a.length == b.length;
}

std::string choiceLine(const TrattoLegame& t) {
  if (t.path) return win::blockText(t.path);
  return std::string(t.database, strnlen(t.database, sizeof t.database)) + " - rec. " + std::to_string(t.record);
}

INT_PTR choiceDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* chosen = win::dialogParam<TrattoLegame*>(dialog, message, lParam);
  if (!chosen) return FALSE;
  HWND list = GetDlgItem(dialog, IDC_LINK_CHOICE_LIST);
  switch (message) {
    case WM_INITDIALOG: {
      TrattoLegame* first = *chosen;
      int guard = 0;
      for (TrattoLegame* t = first; t && guard < 100000; t = t->next, ++guard) {
        if (t == first || sameText(*t, *first)) win::addListItem(list, choiceLine(*t), reinterpret_cast<LPARAM>(t));
      }
      SendMessageA(list, LB_SETCURSEL, 0, 0);
      SetFocus(list);
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || (LOWORD(wParam) == IDC_LINK_CHOICE_LIST && HIWORD(wParam) == LBN_DBLCLK)) {
        const LPARAM selected = win::selectedListData(list, 0);
        if (!selected) {
          win::messageBeep();
          return TRUE;
        }
        *chosen = reinterpret_cast<TrattoLegame*>(selected);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// The viewer's state: one viewer at a time in a process.
struct Viewer {
  HGLOBAL session = nullptr;
  HWND dialog = nullptr;
  HWND text = nullptr;
  HGLOBAL history = nullptr;  // the head: the record shown
};
Viewer viewer;

void setCaption(const std::string& database, LONG record) {
  const std::string number = std::to_string(record);
  win::GlobalBlock caption(errore2("S065", database.c_str(), number.c_str(), viewer.session));
  if (caption) win::setControlText(viewer.dialog, IDC_LINK_VIEW_CAPTION, win::blockText(caption.get()));
}

// Shows record `record` of `database` and makes it the head of the history:
// false after a message ("Q037" for a record deleted since).
bool showRecord(const std::string& database, LONG record) {
  if (!passaADatabase(viewer.dialog, viewer.session, database)) return false;
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
  const int loaded = caricaRecordInFinestra(viewer.dialog, viewer.text, viewer.session, record, true);
  SetCursor(previous ? previous : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  if (loaded != 1) return false;
  const win::SessionSnapshot s = win::readSession(viewer.session);
  HGLOBAL step = newStep(viewer.session, database, s.databaseCode, record, viewer.history);
  if (!step) return false;
  viewer.history = step;
  setCaption(database, record);
  InvalidateRect(viewer.text, nullptr, TRUE);
  return true;
}

void endViewer(HWND dialog, INT_PTR result) {
  freeHistory(viewer.history);
  viewer.history = nullptr;
  EndDialog(dialog, result);
}

INT_PTR initViewer(HWND dialog, const TrattoLegame* span) {
  viewer.dialog = dialog;
  viewer.history = nullptr;
  HWND place = GetDlgItem(dialog, IDC_LINK_TEXT_PLACE);
  RECT r{};
  GetWindowRect(place, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  viewer.text =
      CreateWindowExA(WS_EX_CLIENTEDGE, kLinkClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, r.left, r.top,
                      r.right - r.left, r.bottom - r.top, dialog,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_LINK_RECORD_WINDOW)), instance, nullptr);
  if (!viewer.text) {
    messErrore("Q088", "", viewer.session);
    endViewer(dialog, 0);
    return TRUE;
  }
  DestroyWindow(place);
  if (!showRecord(std::string(span->database, strnlen(span->database, sizeof span->database)), span->record)) {
    endViewer(dialog, 0);
    return TRUE;
  }
  SetFocus(GetDlgItem(dialog, IDC_LINK_VIEW_CHRONOLOGY));
  return FALSE;
}

// A step of the history shown again, as a new head.
void showStep(HGLOBAL step) {
  const Step s = readStep(step);
  if (!showRecord(s.database, s.record)) endViewer(viewer.dialog, 0);
}

INT_PTR viewerCommand(HWND dialog, int id) {
  switch (id) {
    case IDC_LINK_VIEW_FIRST:
    case IDC_LINK_VIEW_PREVIOUS: {
      HGLOBAL before = previousStep(viewer.history);
      if (!before) {
        win::messageBeep();
        return TRUE;
      }
      showStep(id == IDC_LINK_VIEW_FIRST ? oldestStep(viewer.history) : before);
      return TRUE;
    }
    case IDC_LINK_VIEW_CHRONOLOGY: {
      const win::SessionSnapshot s = win::readSession(viewer.session);
      const INT_PTR chosen = DialogBoxParamA(s.resources, "LinkCronoProc", dialog, LinkCronoProc,
                                             reinterpret_cast<LPARAM>(viewer.history));
      if (chosen > 0) showStep(reinterpret_cast<HGLOBAL>(chosen));
      return TRUE;
    }
    case IDC_LINK_PRINT: {
      const Step shown = readStep(viewer.history);
      const std::string number = std::to_string(shown.record);
      win::GlobalBlock heading(errore2("S065", shown.database.c_str(), number.c_str(), viewer.session));
      stampaRecordLegato(dialog, viewer.text, viewer.session, heading ? win::blockText(heading.get()) : "");
      return TRUE;
    }
    case IDCANCEL:
      endViewer(dialog, 1);
      return TRUE;
    default:
      return FALSE;
  }
}

LONG openFile(HWND owner, const TrattoLegame& span);

// A click on a linked stretch of the viewer's record: the user picks one of
// the text's links when it has several; a file opens, a record is shown.
void followLinks(HWND dialog, const std::vector<links::Link>& clicked) {
  std::vector<TrattoLegame> spans(clicked.size());
  std::vector<win::GlobalBlock> paths;
  for (size_t i = 0; i < clicked.size(); ++i) {
    TrattoLegame& t = spans[i];
    const links::Link& l = clicked[i];
    t.length = static_cast<LONG>(l.span.size());
    lstrcpynA(t.label, l.label.c_str(), sizeof t.label);
    lstrcpynA(t.database, l.database.c_str(), sizeof t.database);
    t.record = l.record;
    if (l.kind == links::kSpanToFile) {
      paths.emplace_back(win::newText(l.path));
      t.path = paths.back().get();
      if (!t.path) return;
    }
    if (i > 0) spans[i - 1].next = &t;
  }
  TrattoLegame* chosen = spans.data();
  const win::SessionSnapshot s = win::readSession(viewer.session);
  if (spans.size() > 1 &&
      DialogBoxParamA(s.resources, "ScegliLinkProc", dialog, ScegliLinkProc, reinterpret_cast<LPARAM>(&chosen)) != 1)
    return;
  if (chosen->path) {
    openFile(dialog, *chosen);
    return;
  }
  showRecord(std::string(chosen->database, strnlen(chosen->database, sizeof chosen->database)), chosen->record);
}

INT_PTR viewerDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kSeguiLegame:
      followLinks(dialog, *reinterpret_cast<const std::vector<links::Link>*>(lParam));
      return TRUE;
    case WM_INITDIALOG:
      return initViewer(dialog, reinterpret_cast<const TrattoLegame*>(lParam));
    case WM_PAINT: {
      // A grey band behind the controls, across the client area.
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dialog, &ps);
      RECT client{};
      GetClientRect(dialog, &client);
      HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
      FillRect(dc, &client, grey);
      DeleteObject(grey);
      EndPaint(dialog, &ps);
      return TRUE;
    }
    case WM_COMMAND:
      return viewerCommand(dialog, LOWORD(wParam));
    case WM_CLOSE:
      endViewer(dialog, 1);
      return TRUE;
    default:
      return FALSE;
  }
}

// A file link opens in its application: the shell's result, "S062" when no
// application is associated with it, "S063" when it cannot be opened else.
LONG openFile(HWND owner, const TrattoLegame& span) {
  const std::string path = win::blockText(span.path);
  const auto opened =
      static_cast<LONG>(reinterpret_cast<INT_PTR>(ShellExecuteA(owner, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL)));
  if (opened == SE_ERR_NOASSOC)
    messErrore("S062", path.c_str(), librarySession);
  else if (opened <= 32)
    messErrore("S063", path.c_str(), librarySession);
  return opened;
}

LONG viewLink(HWND owner, TrattoLegame* span, HGLOBAL session) {
  if (!span) return 0;
  librarySession = session;
  struct Reset {
    ~Reset() { librarySession = nullptr; }
  } reset;
  const win::SessionSnapshot s = win::readSession(session);
  bool several = false;
  int guard = 0;
  for (const TrattoLegame* t = span->next; t && guard < 100000; t = t->next, ++guard) several = several || sameText(*t, *span);
  TrattoLegame* chosen = span;
  if (several &&
      DialogBoxParamA(s.resources, "ScegliLinkProc", owner, ScegliLinkProc, reinterpret_cast<LPARAM>(&chosen)) != 1)
    return 0;
  if (chosen->path) return openFile(owner, *chosen);
  viewer = Viewer{};
  viewer.session = session;
  const INT_PTR result =
      DialogBoxParamA(s.resources, "ViewLinkProc", owner, ViewLinkProc, reinterpret_cast<LPARAM>(chosen));
  const win::SessionSnapshot after = win::readSession(session);
  if (after.databaseCode != s.databaseCode && leggiInfo(owner, session) <= 0) return -1;
  return static_cast<LONG>(result);
}

}  // namespace

INT_PTR CALLBACK ScegliLinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, librarySession, [&] { return choiceDialog(dialog, message, wParam, lParam); });
}

INT_PTR CALLBACK ViewLinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, librarySession, [&] { return viewerDialog(dialog, message, wParam, lParam); });
}

}  // namespace tolmeris::tethra

extern "C" LONG WINAPI ViewLink(HWND owner, TrattoLegame* span, HGLOBAL session) {
  using namespace tolmeris;
  return win::guardExport(LONG{0}, session, [&] { return tethra::viewLink(owner, span, session); });
}
