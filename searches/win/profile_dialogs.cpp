// The dialogs of the saved searches: "InserisciProfilo" saves the query of
// the query dialog that owns it, "CercaProfili" recalls a search, and
// "ModProfiliP" changes labels (through "ModificaProfilo") and withdraws
// searches. Each list dialog reads profile.ini when it opens and forgets its
// entries before it ends.
#include <windows.h>

#include <cstring>

#include "searches.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/silvane.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"

using namespace tolmeris;
using namespace tolmeris::searches;
using profiles::SavedSearch;

namespace {

// The query dialog's control that shows the query as the user composed it.
constexpr int kOwnerQueryText = 300;

// A null handle gives an empty text. At most one trailing "#" is dropped, so "abc#" becomes "abc"
// and "abc##" becomes "abc#".
std::string engineTextOf(HGLOBAL text) {
  if (!text) return {};
  std::string engine = win::blockText(text);
  // The file keeps the engine text without its closing "#".
  if (!engine.empty() && engine.back() == '#') engine.pop_back();
  return engine;
}

HGLOBAL sessionOf(HWND dialog) {
  ListState* state = win::dialogParam<ListState>(dialog);
  return state ? state->session : nullptr;
}

// Opens a list dialog: the entries read, the first selected, the query view.
int openList(HWND dialog, ListState& state) {
  // The file is found through state.session, so the session must be stored before this call. A
  // negative count has already been reported and goes back as it is, for listDialog to close on.
  const int n = leggiProfili(dialog, state);
  if (n < 0) return n;
  HWND list = GetDlgItem(dialog, IDC_PROFILE_LIST);
  if (n > 0) SendMessageA(list, LB_SETCURSEL, 0, 0);
  // The extent is in pixels and lets a list box with a horizontal scroll bar reach the end of long
  // queries.
  SendMessageA(list, LB_SETHORIZONTALEXTENT, 1000, 0);
  // leggiProfili fills the list in the query view, so the buttons are set to match it.
  CheckDlgButton(dialog, IDC_PROFILE_SHOW_LABEL, BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_PROFILE_SHOW_QUERY, BST_CHECKED);
  SetFocus(list);
  return n;
}

// Rebuilds the list in the view of the radio button `id`, selecting `select`.
void changeView(HWND dialog, ListState& state, int id, const SavedSearch* select = nullptr) {
  CheckDlgButton(dialog, IDC_PROFILE_SHOW_LABEL, id == IDC_PROFILE_SHOW_LABEL ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_PROFILE_SHOW_QUERY, id == IDC_PROFILE_SHOW_QUERY ? BST_CHECKED : BST_UNCHECKED);
  if (id == IDC_PROFILE_SHOW_LABEL)
    mostraEtichette(dialog, state);
  else
    mostraQuery(dialog, state);
  HWND list = GetDlgItem(dialog, IDC_PROFILE_LIST);
  // The first entry is selected when there is no search to look for or it is not among the items.
  LRESULT at = 0;
  // The rebuild refills only the list box and leaves state.items alone, so the pointer still
  // identifies its search. Its index in the items serves as the list index, which holds as long as
  // the list box keeps the order of insertion.
  for (size_t i = 0; select && i < state.items.size(); ++i)
    if (state.items[i].get() == select) at = static_cast<LRESULT>(i);
  if (!state.items.empty()) SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

int checkedView(HWND dialog) {
  // Anything but a checked label button counts as the query view, the one openList starts with.
  return IsDlgButtonChecked(dialog, IDC_PROFILE_SHOW_LABEL) == BST_CHECKED ? IDC_PROFILE_SHOW_LABEL
                                                                           : IDC_PROFILE_SHOW_QUERY;
}

// The items own the searches, so pointers obtained from selectedSearch are dead after this call.
// Whatever the result needs must be copied before it.
void endList(HWND dialog, ListState& state, INT_PTR result) {
  liberaProfili(dialog, state);
  EndDialog(dialog, result);
}

// The recall block of `s`: its shown text cut to 399 characters, its
// database, and a block holding its whole engine text; 0 ("G001" shown) when
// a block cannot be made.
HGLOBAL recallBlock(const SavedSearch& s, HGLOBAL session, bool* textFailed) {
  *textFailed = false;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ProfiloRicerca));
  if (!block) {
    messErrore("G001", "", session);
    return nullptr;
  }
  // The 10 extra bytes stay zero through GMEM_ZEROINIT and terminate the copied text: an engine
  // text of 20 characters gets 30 bytes, the last 10 of them zero.
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, s.engine.size() + 10);
  auto* r = static_cast<ProfiloRicerca*>(GlobalLock(block));
  char* t = text ? static_cast<char*>(GlobalLock(text)) : nullptr;
  // A failed text block and a failed lock set textFailed, on which listCommand closes its dialog
  // with 0. A failure of the first allocation leaves it false, and the dialog stays open.
  if (!r || !t) {
    if (r) GlobalUnlock(block);
    if (text) GlobalFree(text);
    GlobalFree(block);
    messErrore("G001", "", session);
    *textFailed = true;
    return nullptr;
  }
  std::memcpy(t, s.engine.data(), s.engine.size());
  GlobalUnlock(text);
  profiles::fillRecallTexts(s, r);
  // The text's handle travels inside the recall block, so success hands over two global blocks,
  // neither of which is freed here.
  r->testoQuery = text;
  GlobalUnlock(block);
  return block;
}

// Serves both list dialogs: `recall` is true for the one that returns a search and false for the
// one that edits and deletes. TRUE means the command was handled.
INT_PTR listCommand(HWND dialog, ListState& state, int id, int notification, bool recall) {
  switch (id) {
    case IDC_PROFILE_LIST:
      // A double click takes the same path as OK, but only when recalling.
      if (notification == LBN_DBLCLK && recall) return listCommand(dialog, state, IDOK, 0, recall);
      return FALSE;
    case IDOK: {
      if (!recall) {
        endList(dialog, state, 1);
        return TRUE;
      }
      const SavedSearch* s = selectedSearch(dialog);
      if (!s) return TRUE;
      bool textFailed = false;
      // The block receives copies of the search's texts, so it must be built before endList
      // destroys the search. Its handle then becomes the dialog's result.
      HGLOBAL block = recallBlock(*s, state.session, &textFailed);
      if (block)
        endList(dialog, state, reinterpret_cast<INT_PTR>(block));
      else if (textFailed)
        endList(dialog, state, 0);
      return TRUE;
    }
    case IDCANCEL:
      endList(dialog, state, 0);
      return TRUE;
    case IDC_PROFILE_SHOW_LABEL:
    case IDC_PROFILE_SHOW_QUERY:
      if (notification == BN_CLICKED) changeView(dialog, state, id);
      return TRUE;
    case IDC_PROFILE_MODIFY: {
      if (recall) return FALSE;
      // Taken before the edit for reselecting afterwards. ModificaProfilo assigns the new values
      // to this same object, so the pointer stays good.
      SavedSearch* edited = selectedSearch(dialog);
      // The list dialog is passed as owner because ModificaProfilo reaches the ListState and the
      // selected search through its owner window.
      const INT_PTR r = DialogBoxParamA(win::readSession(state.session).resources, "ModificaProfilo", dialog,
                                        ModificaProfilo, 0);
      // A negative result covers a dialog that could not be created as well as a failed save. 0 is
      // a cancel and leaves the list as it is; 1 rebuilds it, since the changed label may be on
      // view.
      if (r < 0) {
        endList(dialog, state, r);
      } else if (r > 0) {
        changeView(dialog, state, checkedView(dialog), edited);
      }
      return TRUE;
    }
    case IDC_PROFILE_DELETE: {
      if (recall) return FALSE;
      HWND list = GetDlgItem(dialog, IDC_PROFILE_LIST);
      const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
      const SavedSearch* s = selectedSearch(dialog);
      if (at == LB_ERR || !s) {
        win::messageBeep();
        return TRUE;
      }
      // The result is also negative when the user gave up waiting for the file, so that closes the
      // dialog too.
      if (cancellaProfilo(dialog, state.session, *s) < 0) {
        endList(dialog, state, -1);
        return TRUE;
      }
      // The record in the file goes first, then the list entry, then the item. Removing the entry
      // before its item leaves no entry pointing at a destroyed search.
      SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
      std::erase_if(state.items, [s](const auto& item) { return item.get() == s; });
      return TRUE;
    }
    default:
      return FALSE;
  }
}

INT_PTR listDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool recall) {
  // lParam carries the session only with WM_INITDIALOG; with WM_COMMAND it is a control's handle,
  // so later messages take the session from the stored state.
  HGLOBAL session = message == WM_INITDIALOG ? reinterpret_cast<HGLOBAL>(lParam) : sessionOf(dialog);
  return win::guardDialog(
      dialog, session,
      [&]() -> INT_PTR {
        win::DialogState<ListState> state(dialog, message);
        // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG, so a message
        // without state is left unhandled.
        if (!state) return FALSE;
        switch (message) {
          case WM_INITDIALOG:
            state->session = session;
            if (openList(dialog, *state) < 0) endList(dialog, *state, -1);
            // FALSE keeps the focus openList has set; TRUE would let the dialog manager move it to
            // the default control.
            return FALSE;
          case WM_COMMAND:
            return listCommand(dialog, *state, LOWORD(wParam), HIWORD(wParam), recall);
          default:
            return FALSE;
        }
      },
      -1);
}

}  // namespace

// Ends with 1 when the search was saved, 0 on cancel or when there is no query to save, and a
// negative value on failure.
extern "C" INT_PTR CALLBACK ProfiliProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* param = win::dialogParam<ParametriProfilo>(dialog, message, lParam);
  HGLOBAL session = param ? param->sessione : nullptr;
  return win::guardDialog(
      dialog, session,
      [&]() -> INT_PTR {
        switch (message) {
          case WM_INITDIALOG: {
            SendDlgItemMessageA(dialog, IDC_PROFILE_LABEL, EM_LIMITTEXT, profiles::kMaxDialogLabel, 0);
            const std::string shown = win::controlText(GetWindow(dialog, GW_OWNER), kOwnerQueryText);
            // An empty query ends the dialog at once with the same result as a cancel.
            if (shown.empty()) {
              win::messageBeep();
              EndDialog(dialog, 0);
              return TRUE;
            }
            win::setControlText(dialog, IDC_PROFILE_QUERY, shown);
            SetFocus(GetDlgItem(dialog, IDC_PROFILE_LABEL));
            return FALSE;
          }
          case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
              // A new search needs a label, and the dialog stays open until there is one.
              // ModificaProfilo, in contrast, accepts an empty label.
              if (win::controlText(dialog, IDC_PROFILE_LABEL).empty()) {
                messErrore("Q003", "", session);
                return TRUE;
              }
              EndDialog(dialog, scriviProfilo(dialog, session, engineTextOf(param->testoQuery)));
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
      },
      -1);
}

// The result is a recall block's handle, 0 when nothing was recalled, or -1 when the list could
// not be read.
extern "C" INT_PTR CALLBACK CercaProfiliProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return listDialog(dialog, message, wParam, lParam, true);
}

extern "C" INT_PTR CALLBACK ModProfiliProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return listDialog(dialog, message, wParam, lParam, false);
}

// Keeps no state of its own: the ListState and the selection belong to the owning list dialog,
// which stays disabled while this modal dialog runs.
extern "C" INT_PTR CALLBACK ModificaProfilo(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  ListState* state = win::dialogParam<ListState>(owner);
  HGLOBAL session = state ? state->session : nullptr;
  return win::guardDialog(
      dialog, session,
      [&]() -> INT_PTR {
        switch (message) {
          case WM_INITDIALOG: {
            SendDlgItemMessageA(dialog, IDC_PROFILE_LABEL, EM_LIMITTEXT, profiles::kMaxDialogLabel, 0);
            const SavedSearch* s = state ? selectedSearch(owner) : nullptr;
            if (!s) {
              EndDialog(dialog, -1);
              return TRUE;
            }
            win::setControlText(dialog, IDC_PROFILE_LABEL, s->label);
            win::setControlText(dialog, IDC_PROFILE_QUERY, s->shown);
            return TRUE;
          }
          case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
              SavedSearch* s = selectedSearch(owner);
              if (!s) {
                EndDialog(dialog, -1);
                return TRUE;
              }
              const std::string label = win::controlText(dialog, IDC_PROFILE_LABEL);
              // The label is compared with the items in memory, not with the file. The edited
              // search is one of them, so a nonempty label left unchanged also beeps and keeps the
              // dialog open. Empty labels may repeat.
              for (const auto& item : state->items) {
                if (!label.empty() && item->label == label) {
                  win::messageBeep();
                  return TRUE;
                }
              }
              // The edit is made on a copy, and the item takes it over only after the file has
              // been rewritten. The old values are needed until then to find the record, and a
              // failure leaves the item unchanged.
              SavedSearch changed = *s;
              changed.label = label;
              if (riscriviProfilo(dialog, session, *s, changed) < 0) {
                EndDialog(dialog, -1);
                return TRUE;
              }
              *s = changed;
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
      },
      -1);
}

// Has no state to keep: OK ends it with 1 and Cancel with 0.
extern "C" INT_PTR CALLBACK LayoutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}
