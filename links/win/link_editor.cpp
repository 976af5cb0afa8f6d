// The link editor "ModLinkProc" (modificaLink): the links that go out from
// the record in hand, one at a time, their labels changed and the links
// deleted. Nothing is written before Ok; then, under the database lock, the
// chain is rewritten in place, provided it still holds the links the dialog
// was opened on.
#include <windows.h>

#include <string>
#include <vector>

#include "link_creation.h"
#include "link_update.h"
#include "tethra.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/waiting_file_system.h"

namespace tolmeris::tethra {

namespace {

struct Editor {
  HGLOBAL session = nullptr;
  LONG record = 0;
  std::vector<links::Link> read;  // the record's valid links as the dialog opened on them
  std::vector<links::LinkEdit> edits;
  links::ScorrimentoLegami walk{0};
};

std::string targetText(const links::Link& l, HGLOBAL session) {
  if (l.kind == links::kSpanToFile) return l.path;
  const std::string number = std::to_string(l.record);
  win::GlobalBlock text(errore2("S067", l.database.c_str(), number.c_str(), session));
  return text ? win::blockText(text.get()) : l.database + ", " + number;
}

// The label of the current link, as it stands after the edits so far.
const std::string& labelOf(const Editor& e, size_t i) {
  return e.edits[i].action == links::LinkAction::relabel ? e.edits[i].label : e.read[i].label;
}

void show(HWND dialog, Editor& e) {
  const size_t i = e.walk.current();
  const links::Link& l = e.read[i];
  win::setControlText(dialog, IDC_LINK_EDIT_SPAN, l.kind == links::kWholeRecord ? "" : l.span);
  win::setControlText(dialog, IDC_LINK_EDIT_TARGET, targetText(l, e.session));
  win::setControlText(dialog, IDC_LINK_EDIT_LABEL, labelOf(e, i));
  // A link made without a label takes none here.
  SendDlgItemMessageA(dialog, IDC_LINK_EDIT_LABEL, EM_SETREADONLY, l.label.empty() ? TRUE : FALSE, 0);
  SendDlgItemMessageA(dialog, IDC_LINK_EDIT_LABEL, EM_SETMODIFY, FALSE, 0);
}

// A label typed over the current link's becomes its new label.
void keepLabel(HWND dialog, Editor& e) {
  if (e.walk.allDeleted()) return;
  if (!SendDlgItemMessageA(dialog, IDC_LINK_EDIT_LABEL, EM_GETMODIFY, 0, 0)) return;
  const size_t i = e.walk.current();
  std::string label = win::controlText(dialog, IDC_LINK_EDIT_LABEL);
  if (label.size() > links::kLabelSize) label.resize(links::kLabelSize);
  if (e.edits[i].action != links::LinkAction::remove) {
    e.edits[i].action = links::LinkAction::relabel;
    e.edits[i].label = label;
  }
  SendDlgItemMessageA(dialog, IDC_LINK_EDIT_LABEL, EM_SETMODIFY, FALSE, 0);
}

// Ok: the chain rewritten (1), the record has no chain any more (0), or -1
// after a message or a wait for the database lock given up.
INT_PTR rewrite(HWND dialog, const Editor& e) {
  // The check against what the dialog was opened on and the write happen
  // under the database lock, so no other writer comes between them.
  LinkUpdateLock lock(dialog, e.session);
  if (!lock.ready()) return -1;
  // Another user's change to the record's links since the dialog opened is
  // refused ("F003" naming the link file), nothing written.
  switch (links::editRecordLinks(lock.session(), e.record, e.edits, e.read, lock.report())) {
    case links::WriteResult::done:
      return 1;
    case links::WriteResult::nothing:
      return 0;
    default:
      return -1;
  }
}

void showNone(HWND dialog) {
  for (int id : {IDC_LINK_EDIT_SPAN, IDC_LINK_EDIT_TARGET, IDC_LINK_EDIT_LABEL}) win::setControlText(dialog, id, "");
  for (int id : {IDC_LINK_EDIT_PREVIOUS, IDC_LINK_EDIT_NEXT, IDC_LINK_EDIT_DELETE})
    EnableWindow(GetDlgItem(dialog, id), FALSE);
  SendDlgItemMessageA(dialog, IDC_LINK_EDIT_LABEL, EM_SETREADONLY, TRUE, 0);
}

INT_PTR editorDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* e = win::dialogParam<Editor>(dialog, message, lParam);
  if (!e) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      const win::SessionSnapshot s = win::readSession(e->session);
      win::setControlText(dialog, IDC_LINK_EDIT_DATABASE, s.databaseName);
      win::setControlText(dialog, IDC_LINK_EDIT_RECORD, std::to_string(e->record));
      SendDlgItemMessageA(dialog, IDC_LINK_EDIT_LABEL, EM_LIMITTEXT, links::kLabelSize, 0);
      show(dialog, *e);
      if (e->read.size() == 1) {
        EnableWindow(GetDlgItem(dialog, IDC_LINK_EDIT_PREVIOUS), FALSE);
        EnableWindow(GetDlgItem(dialog, IDC_LINK_EDIT_NEXT), FALSE);
      }
      SetFocus(GetDlgItem(dialog, IDOK));
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_LINK_EDIT_NEXT:
        case IDC_LINK_EDIT_PREVIOUS:
          keepLabel(dialog, *e);
          if (LOWORD(wParam) == IDC_LINK_EDIT_NEXT ? e->walk.next() : e->walk.previous())
            show(dialog, *e);
          else
            win::messageBeep();
          return TRUE;
        case IDC_LINK_EDIT_DELETE:
          if (e->walk.allDeleted()) return TRUE;
          e->edits[e->walk.current()].action = links::LinkAction::remove;
          if (e->walk.remove())
            show(dialog, *e);
          else
            showNone(dialog);
          return TRUE;
        case IDOK: {
          keepLabel(dialog, *e);
          HCURSOR previous = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
          const INT_PTR result = rewrite(dialog, *e);
          SetCursor(previous);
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
}

LONG modifyLinks(HWND owner, HGLOBAL session) {
  Editor e;
  e.session = session;
  {
    win::Locked<SessioneDB> s(session);
    if (!s) return 0;
    e.record = s->recordInHand;
  }
  if (e.record < 1) return 0;
  librarySession = session;
  const int read = leggiLegamiRecord(owner, session, e.record, &e.read);
  if (read < 0 || e.read.empty()) return 0;
  e.edits.resize(e.read.size());
  e.walk = links::ScorrimentoLegami(e.read.size());
  const win::SessionSnapshot s = win::readSession(session);
  const INT_PTR result = DialogBoxParamA(s.resources, "ModLinkProc", owner, ModLinkProc, reinterpret_cast<LPARAM>(&e));
  librarySession = nullptr;
  return static_cast<LONG>(result);
}

}  // namespace

INT_PTR CALLBACK ModLinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, librarySession, [&] { return editorDialog(dialog, message, wParam, lParam); });
}

}  // namespace tolmeris::tethra

extern "C" LONG WINAPI modificaLink(HWND owner, HGLOBAL session) {
  using namespace tolmeris;
  return win::guardExport(LONG{0}, session, [&] { return tethra::modifyLinks(owner, session); });
}
