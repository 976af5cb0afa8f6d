// The link browser "MostraLink" (MostraLinkProc): the current record's
// record links listed by label or by link; a chosen line shows its target
// record in the browser's record text window, by its own database's layout;
// the user walks on along the shown record's links, back through the history
// ("Primo", "Precedente", "Cronologia") and prints the record shown. The
// session stays on the database of the last record shown.
#include <windows.h>

#include "link_browsing.h"
#include "tethra.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"

namespace tolmeris::tethra {

// Takes the step out by value, so the block is unlocked again on return and the result outlives a
// later free of the history. A handle that cannot be locked gives a default Step.
Step readStep(HGLOBAL h) {
  Step s;
  win::Locked<const PassoCronologia> p(h);
  if (!p) return s;
  // strnlen stops at the end of the field, so a name that fills it without a terminator is still
  // read within bounds.
  s.database = std::string(p->database, strnlen(p->database, sizeof p->database));
  s.code = p->code;
  s.record = p->record;
  return s;
}

HGLOBAL previousStep(HGLOBAL h) {
  win::Locked<const PassoCronologia> p(h);
  return p ? p->previous : nullptr;
}

// Frees the chain from the given step back to the oldest. The link to the previous step has to be
// read before GlobalFree, as the block holding it is gone afterwards.
void freeHistory(HGLOBAL head) {
  for (int guard = 0; head && guard < 10000000; ++guard) {
    HGLOBAL previous = previousStep(head);
    GlobalFree(head);
    head = previous;
  }
}

HGLOBAL oldestStep(HGLOBAL h) {
  // Stops on the step that has no previous one; the guard ends the walk should the chain ever
  // loop. A null handle comes back as null.
  for (int guard = 0; h && previousStep(h) && guard < 10000000; ++guard) h = previousStep(h);
  return h;
}

// Makes one step linked in front of `previous`. On failure the older chain is left untouched and
// still belongs to the caller.
HGLOBAL newStep(HGLOBAL session, const std::string& database, LONG code, LONG record, HGLOBAL previous) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(PassoCronologia));
  if (!h) {
    messErrore("G001", "", session);
    return nullptr;
  }
  win::Locked<PassoCronologia> p(h);
  // lstrcpynA cuts a name too long for the field and always terminates it.
  lstrcpynA(p->database, database.c_str(), sizeof p->database);
  p->code = code;
  p->record = record;
  p->previous = previous;
  return h;
}

namespace {

// The browser's state: one browser at a time in a process.
struct Browser {
  HGLOBAL session = nullptr;
  HWND dialog = nullptr;
  HWND text = nullptr;
  HGLOBAL history = nullptr;  // the head: the record shown
  // The record links of the head of the history; the list box is filled from these.
  std::vector<links::VoceLegame> links;
  // Where the last choice leads: several records for a shared label, one for a link line or a step
  // of the history.
  std::vector<links::Destinazione> targets;
  size_t index = 0;  // 0-based into targets
};
Browser browser;

void endBrowser(HWND dialog, INT_PTR result) {
  // The handle is cleared right after the free, so a second call finds an empty history and frees
  // nothing twice.
  freeHistory(browser.history);
  browser.history = nullptr;
  browser.links.clear();
  browser.targets.clear();
  librarySession = nullptr;
  // EndDialog only marks the dialog as finished: the calling code still runs to its return and
  // must not count on the history or the targets any more.
  EndDialog(dialog, result);
}

// Pushes a step of the history; false after "G001".
bool pushStep(const std::string& database, LONG code, LONG record) {
  HGLOBAL h = newStep(browser.session, database, code, record, browser.history);
  if (!h) return false;
  // The head moves only once the new step exists, so a failed allocation leaves the history whole.
  browser.history = h;
  return true;
}

void fillList() {
  HWND list = GetDlgItem(browser.dialog, IDC_LINK_LIST);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // The view follows the radio button, so callers set the buttons before they call this.
  const bool byLabel = win::isChecked(browser.dialog, IDC_LINK_BY_LABEL);
  for (const std::string& line : byLabel ? links::labelLines(browser.links) : links::linkLines(browser.links)) {
    win::addListItem(list, line);
  }
}

// Reads the links of the session's record `record`: false after a message.
bool readRecordLinks(LONG record) {
  std::vector<links::Link> chain;
  // Only a negative result is a failure. A record without links gives an empty chain and true, so
  // callers that need links must test browser.links themselves.
  if (leggiLegamiRecord(browser.dialog, browser.session, record, &chain) < 0) return false;
  browser.links = links::recordLinks(chain);
  return true;
}

// Moves to the current target: a step of the history for it, the session on
// its database, its links listed (vaiADestinazione).
bool moveToTarget() {
  const links::Destinazione& t = browser.targets[browser.index];
  LONG kind = 0;
  // The code is looked up before the push because the step stores it; below 1 the database is not
  // available and nothing has changed yet.
  const LONG code = GetCodeBD(t.database.c_str(), browser.session, &kind);
  if (code < 1) return false;
  // The step is pushed before the session has moved. If a later stage fails, the head names a
  // record that was never shown, which is why the callers end the browser on false.
  if (!pushStep(t.database, code, t.record)) return false;
  browser.links.clear();
  if (!passaADatabase(browser.dialog, browser.session, t.database)) return false;
  if (!readRecordLinks(t.record)) return false;
  fillList();
  return true;
}

// Shows the current target in the record window (mostraRecordLegato).
bool showTarget() {
  const links::Destinazione& t = browser.targets[browser.index];
  // After moveToTarget the session is already on this database and the call returns at once; it
  // matters when the target is shown without that move.
  if (!passaADatabase(browser.dialog, browser.session, t.database)) return false;
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
  const int loaded = caricaRecordInFinestra(browser.dialog, browser.text, browser.session, t.record);
  SetCursor(previous ? previous : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  if (loaded != 1) return false;
  // Caption and position are written only after the record has loaded, so they do not name a
  // record that failed to appear.
  const std::string number = std::to_string(t.record);
  win::GlobalBlock caption(errore2("S065", t.database.c_str(), number.c_str(), browser.session));
  if (caption) win::setControlText(browser.dialog, IDC_LINK_CAPTION, win::blockText(caption.get()));
  // The index counts from 0 and the display from 1: index 0 of three targets gives "1" and "3".
  const std::string at = std::to_string(browser.index + 1), count = std::to_string(browser.targets.size());
  win::GlobalBlock position(errore2("S066", at.c_str(), count.c_str(), browser.session));
  if (position) win::setControlText(browser.dialog, IDC_LINK_POSITION, win::blockText(position.get()));
  // With a single target the four movement buttons have nowhere to go and are disabled.
  const bool several = browser.targets.size() != 1;
  for (int id : {IDC_LINK_FIRST_TARGET, IDC_LINK_PREVIOUS_TARGET, IDC_LINK_NEXT_TARGET, IDC_LINK_LAST_TARGET}) {
    EnableWindow(GetDlgItem(browser.dialog, id), several ? TRUE : FALSE);
  }
  InvalidateRect(browser.text, nullptr, TRUE);
  return true;
}

// A step of the history becomes the only target, and is shown.
void showStep(HGLOBAL step) {
  // Going back does not shorten the history: moveToTarget pushes a new step for the same record.
  // With A then B shown, going back to A leaves A, B, A, and the head is again the record shown.
  const Step s = readStep(step);
  browser.targets = {{s.database, s.record}};
  browser.index = 0;
  if (!moveToTarget() || !showTarget()) endBrowser(browser.dialog, 0);
}

INT_PTR initBrowser(HWND dialog, HGLOBAL session) {
  // The state outlives the dialog, so whatever an earlier browser left is reset before any field
  // is set.
  browser = Browser{};
  browser.session = session;
  browser.dialog = dialog;
  // LinkCronoProc gets a step as its parameter, not a session, and takes the session from here.
  librarySession = session;
  HWND place = GetDlgItem(dialog, IDC_LINK_TEXT_PLACE);
  RECT r{};
  GetWindowRect(place, &r);
  // GetWindowRect gives screen coordinates and a child window needs the dialog's own. With the
  // client area starting at 100,100 on the screen, a corner at 110,150 becomes 10,50.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  browser.text =
      CreateWindowExA(WS_EX_CLIENTEDGE, kRecordClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, r.left, r.top,
                      r.right - r.left, r.bottom - r.top, dialog,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_LINK_RECORD_WINDOW)), instance, nullptr);
  if (!browser.text) {
    messErrore("Q088", "", session);
    endBrowser(dialog, 0);
    return TRUE;
  }
  // The placeholder goes only once the record window stands in its place.
  DestroyWindow(place);
  const win::SessionSnapshot s = win::readSession(session);
  LONG record = 0;
  {
    win::Locked<SessioneDB> block(session);
    if (block) record = block->recordInHand;
  }
  // The opening record becomes the oldest step, the one "Primo" returns to.
  if (!pushStep(s.databaseName, s.databaseCode, record)) {
    endBrowser(dialog, 0);
    return TRUE;
  }
  // No chain, no record links or a failure: the browser closes at once.
  if (!readRecordLinks(record) || browser.links.empty()) {
    endBrowser(dialog, 0);
    return TRUE;
  }
  win::setChecked(dialog, IDC_LINK_BY_LABEL, true);
  fillList();
  // The opening record is its own single target, so showTarget serves it like any other and no
  // second step is pushed.
  browser.targets = {{s.databaseName, record}};
  browser.index = 0;
  if (!showTarget()) {
    endBrowser(dialog, 0);
    return TRUE;
  }
  SetFocus(GetDlgItem(dialog, IDC_LINK_LIST));
  // FALSE tells the dialog manager to keep the focus just set on the list.
  return FALSE;
}

void chooseLine() {
  HWND list = GetDlgItem(browser.dialog, IDC_LINK_LIST);
  const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) return;
  const std::string line = win::listItemText(list, selected);
  if (win::isChecked(browser.dialog, IDC_LINK_BY_LABEL)) {
    // A label can stand for several records, which the movement buttons then walk through; the
    // first is shown at once.
    browser.targets = links::targetsOfLabel(browser.links, line);
  } else {
    // The target is parsed back from the text of the line itself, and a line that yields none
    // leaves the targets empty, which ends the browser below.
    const auto target = links::targetOfLinkLine(line);
    browser.targets.clear();
    if (target) browser.targets.push_back(*target);
  }
  browser.index = 0;
  if (browser.targets.empty() || !moveToTarget() || !showTarget()) endBrowser(browser.dialog, 0);
}

// Works out the new index, held within the targets. With three targets and index 2, the next
// button leaves 2 unchanged and the function returns before a step is pushed.
void moveWithin(int id) {
  // Without the test for empty, 0 - 1 would wrap round to the largest size_t.
  const size_t last = browser.targets.empty() ? 0 : browser.targets.size() - 1;
  size_t to = browser.index;
  if (id == IDC_LINK_FIRST_TARGET) to = 0;
  if (id == IDC_LINK_PREVIOUS_TARGET && to > 0) --to;
  if (id == IDC_LINK_NEXT_TARGET && to < last) ++to;
  if (id == IDC_LINK_LAST_TARGET) to = last;
  if (to == browser.index) return;
  browser.index = to;
  if (!moveToTarget() || !showTarget()) endBrowser(browser.dialog, 0);
}

INT_PTR command(HWND dialog, int id, int code) {
  switch (id) {
    case IDC_LINK_LIST:
      if (code == LBN_DBLCLK) chooseLine();
      return TRUE;
    case IDC_LINK_BY_LABEL:
    case IDC_LINK_BY_LINK:
      win::setChecked(dialog, IDC_LINK_BY_LABEL, id == IDC_LINK_BY_LABEL);
      win::setChecked(dialog, IDC_LINK_BY_LINK, id == IDC_LINK_BY_LINK);
      fillList();
      return TRUE;
    case IDC_LINK_FIRST_TARGET:
    case IDC_LINK_PREVIOUS_TARGET:
    case IDC_LINK_NEXT_TARGET:
    case IDC_LINK_LAST_TARGET:
      moveWithin(id);
      return TRUE;
    case IDC_LINK_FIRST_STEP:
    case IDC_LINK_PREVIOUS_STEP: {
      // Both buttons need an older step than the one shown; at the oldest they only beep.
      HGLOBAL before = previousStep(browser.history);
      if (!before) {
        win::messageBeep();
        return TRUE;
      }
      showStep(id == IDC_LINK_FIRST_STEP ? oldestStep(browser.history) : before);
      return TRUE;
    }
    case IDC_LINK_CHRONOLOGY: {
      const win::SessionSnapshot s = win::readSession(browser.session);
      const INT_PTR chosen = DialogBoxParamA(s.resources, "LinkCronoProc", dialog, LinkCronoProc,
                                             reinterpret_cast<LPARAM>(browser.history));
      // The result is the handle of the chosen step. Closing the list gives 0 and a dialog that
      // could not be made gives -1, and both leave the record as it is.
      if (chosen > 0) showStep(reinterpret_cast<HGLOBAL>(chosen));
      return TRUE;
    }
    case IDC_LINK_PRINT: {
      // The heading is built from the head of the history, which names the record in the text
      // window.
      const Step shown = readStep(browser.history);
      const std::string number = std::to_string(shown.record);
      win::GlobalBlock heading(errore2("S065", shown.database.c_str(), number.c_str(), browser.session));
      stampaRecordLegato(dialog, browser.text, browser.session, heading ? win::blockText(heading.get()) : "");
      return TRUE;
    }
    case IDOK:
    case IDCANCEL:
      endBrowser(dialog, -1);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

}  // namespace tolmeris::tethra

extern "C" INT_PTR CALLBACK MostraLinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace tolmeris;
  using namespace tolmeris::tethra;
  // browser.session is not set until initBrowser has run, so the first message takes the session
  // from its parameter.
  HGLOBAL session = message == WM_INITDIALOG ? reinterpret_cast<HGLOBAL>(lParam) : browser.session;
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        return initBrowser(dialog, session);
      case WM_COMMAND:
        return command(dialog, LOWORD(wParam), HIWORD(wParam));
      case WM_CLOSE:
        endBrowser(dialog, -1);
        return TRUE;
      default:
        return FALSE;
    }
  });
}

// The chronology: one line a step from the newest, each carrying its step;
// a double click ends with the chosen step, the close box with 0.
extern "C" INT_PTR CALLBACK LinkCronoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace tolmeris;
  using namespace tolmeris::tethra;
  return win::guardDialog(dialog, librarySession, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        HWND list = GetDlgItem(dialog, IDC_LINK_LIST);
        RECT client{};
        GetClientRect(dialog, &client);
        // The list is stretched over the whole client area of the dialog.
        MoveWindow(list, 0, 0, client.right, client.bottom, TRUE);
        HGLOBAL step = reinterpret_cast<HGLOBAL>(lParam);
        for (int guard = 0; step && guard < 100000; ++guard) {
          const Step s = readStep(step);
          // The step's handle travels as the item data, so the choice does not depend on the text:
          // two visits to one record give equal lines but different steps.
          win::addListItem(list, s.database + " - rec. " + std::to_string(s.record), reinterpret_cast<LPARAM>(step));
          step = previousStep(step);
        }
        return TRUE;
      }
      case WM_COMMAND:
        if (LOWORD(wParam) == IDC_LINK_LIST && HIWORD(wParam) == LBN_DBLCLK) {
          // 0 stands for no selected line, as no step has a null handle.
          const LPARAM chosen = win::selectedListData(GetDlgItem(dialog, IDC_LINK_LIST), 0);
          if (!chosen) {
            win::messageBeep();
            return TRUE;
          }
          EndDialog(dialog, static_cast<INT_PTR>(chosen));
          return TRUE;
        }
        if (LOWORD(wParam) == IDC_LINK_CHRONOLOGY_CLOSE || LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        return FALSE;
      case WM_CLOSE:
        // Closing goes through the same command as the close button, so the dialog ends in one
        // place.
        PostMessageA(dialog, WM_COMMAND, IDC_LINK_CHRONOLOGY_CLOSE, 0);
        return TRUE;
      default:
        return FALSE;
    }
  });
}
