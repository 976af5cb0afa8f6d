// The key list "GetListaChiaviQuery": the keys of the field or sub-field of
// the query dialog, page by page, a typed beginning selecting the line it
// begins, the picked key handed back as a text block.
#include <windows.h>

#include <memory>

#include "ascora.h"
#include "special_keys.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/key_list_pages.h"

namespace tolmeris::ascora {

namespace {

// Runs a modal list of index keys in two variants that share one dialog procedure and are told
// apart by a flag. Initialisation resolves the field code to a target, builds the list box and the
// page reader, and attaches this heap state to the dialog; later messages fetch it back and
// WM_DESTROY deletes it. Typing moves the selection among the lines now loaded, while paging
// replaces those lines. A pick ends the dialog with a global memory block as the result, which
// passes to the caller; 0 means that nothing was picked.
struct KeyListState {
  std::unique_ptr<win::KeyListPages> pages;
  HFONT font = nullptr;
  // The window whose NOT box pick reads for the special list, and which is told when the index is
  // missing.
  HWND owner = nullptr;
  bool special = false;  // GetListaChiaviSpec: the pair of terms of the picked key
  std::string code;
  ~KeyListState() {
    // Null when onInit leaves before making the font, since the state is destroyed on that path
    // too.
    if (font) DeleteObject(font);
  }
};

HWND listOf(HWND dialog) {
  return GetDlgItem(dialog, IDC_KL_LIST);
}

// Reads the current page; false when the dialog has ended.
bool readPage(HWND dialog, KeyListState& s) {
  // A list can turn out to be paged on a later read, so the notice and the buttons are handled
  // here as well as in onInit.
  bool becamePaged = false;
  const int r = s.pages->read(dialog, listOf(dialog), GetDlgItem(dialog, IDC_KL_COUNT), &becamePaged);
  if (becamePaged) {
    messErrore("S011", "", state.session);
    win::makePagingButtons(dialog, s.font);
  }
  // A stopped read leaves the dialog open with an empty list and a blank count; only kPageFailed
  // makes the caller end it.
  if (r == win::kPageStopped) {
    SendMessageA(listOf(dialog), LB_RESETCONTENT, 0, 0);
    MessageBeep(0);
    SetDlgItemTextA(dialog, IDC_KL_COUNT, " ");
  }
  return r != win::kPageFailed;
}

// The longest beginning of the typed text that a line begins with selects
// that line.
void selectTyped(HWND dialog) {
  const std::string typed = win::controlText(dialog, IDC_KL_SEARCH);
  HWND list = listOf(dialog);
  if (typed.empty()) {
    // An index of -1 removes the selection, so clearing the search box leaves no line picked.
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return;
  }
  // With the line "rosa" loaded, "rosx" finds nothing, then "ros" selects it. LB_FINDSTRING
  // ignores case, and a start of -1 searches from the top. If not even the first character
  // matches, the old selection stays.
  for (size_t n = typed.size(); n > 0; --n) {
    const std::string part = typed.substr(0, n);
    const LRESULT at = SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(part.c_str()));
    if (at != LB_ERR) {
      SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
      return;
    }
  }
}

void pick(HWND dialog) {
  HWND list = listOf(dialog);
  const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (at == LB_ERR) {
    messErrore("Q083", "", state.session);
    return;
  }
  const auto* s = win::dialogParam<KeyListState>(dialog);
  if (s && s->special) {
    // The shown text is not enough for the special list: the item data leads to the stored key,
    // and both go into the terms.
    const LPARAM data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0);
    const KeyTerms terms = specialKeyTerms(s->code, win::listItemText(list, at), s->pages->storedKey(data),
                                           win::isChecked(s->owner, IDC_QL_NOT));
    win::GlobalBlock pair(GlobalAlloc(GHND, sizeof(SpecialKeyPair)));
    win::GlobalBlock display(win::newText(terms.display)), query(win::newText(terms.query));
    {
      // The inner scope unlocks the pair before its handle is given out as the dialog's result.
      win::Locked<SpecialKeyPair> p(pair.get());
      if (!p || !display.get() || !query.get()) {
        messErrore("G001", "", state.session);
        EndDialog(dialog, 0);
        return;
      }
      // From here only the pair refers to the two text blocks, so its receiver has to free them as
      // well as the pair. Until these releases, an early return frees all three.
      p->display = display.release();
      p->query = query.release();
    }
    EndDialog(dialog, reinterpret_cast<INT_PTR>(pair.release()));
    return;
  }
  HGLOBAL block = win::newText(win::listItemText(list, at));
  // Unlike the special branch, a failed allocation here leaves the dialog open, so the pick can be
  // repeated.
  if (!block) {
    messErrore("G001", "", state.session);
    return;
  }
  EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
}

INT_PTR onInit(HWND dialog, const std::string& code, bool wordIndex, bool special) {
  auto s = std::make_unique<KeyListState>();
  s->owner = GetParent(dialog);
  s->special = special;
  s->code = code;
  const auto target = win::keyListTarget(state.session, code, wordIndex);
  if (!target) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  RECT r{};
  HWND place = GetDlgItem(dialog, IDC_KL_PLACE);
  GetWindowRect(place, &r);
  // Converts both corners from screen to client coordinates, which a child window's position
  // needs.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  ShowWindow(place, SW_HIDE);
  const bool sorted = sortedKeyList(target->type);
  HWND list = CreateWindowExA(0, "LISTBOX", "",
                              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY |
                                  (sorted ? LBS_SORT : 0),
                              r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_KL_LIST)), module, nullptr);
  s->font = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
  if (list && s->font) SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(s->font), FALSE);
  // A list box does not measure its lines, so without an extent the horizontal scroll bar would
  // have no range.
  SendMessageA(list, LB_SETHORIZONTALEXTENT, 2000, 0);
  SetDlgItemTextA(dialog, IDC_KL_NAME, target->name.c_str());
  s->pages = std::make_unique<win::KeyListPages>(state.session, *target);
  // Has to come before the first read, which fills the list.
  if (special) s->pages->listDistinctForms();
  // Ownership moves to the dialog here; before this point an early return frees the state,
  // afterwards WM_DESTROY does.
  KeyListState* kept = s.release();
  win::dialogParam<KeyListState>(dialog, WM_INITDIALOG, reinterpret_cast<LPARAM>(kept));
  ShowWindow(dialog, SW_SHOW);
  const int read = kept->pages->read(dialog, list, GetDlgItem(dialog, IDC_KL_COUNT), nullptr);
  if (read == win::kIndexMissing) {
    // The owner names the missing index; the special list stays open, empty.
    PostMessageA(kept->owner, kKeyListFileMissing, 0, 0);
    if (!special) EndDialog(dialog, 0);
  } else if (read == win::kPageFailed) {
    // EndDialog only marks the dialog for closing, so the code below still runs and the state
    // stays valid until WM_DESTROY.
    EndDialog(dialog, 0);
  } else if (kept->pages->pages().paged()) {
    messErrore("S011", "", state.session);
    win::makePagingButtons(dialog, kept->font);
  }
  SetFocus(list);
  // FALSE keeps the focus just set; TRUE would let the system choose the first control.
  return FALSE;
}

void turnPage(HWND dialog, KeyListState& s, bool next) {
  // At either end of the list the position does not move, so the lines stay and only a beep
  // answers.
  if (!(next ? s.pages->pages().next() : s.pages->pages().previous())) {
    MessageBeep(0);
    return;
  }
  if (!readPage(dialog, s)) EndDialog(dialog, 0);
}

}  // namespace

}  // namespace tolmeris::ascora

using namespace tolmeris::ascora;

namespace {

INT_PTR keyListProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool special) {
  return tolmeris::win::guardDialog(dialog, state.session, [&]() -> INT_PTR {
    // Handled before the state is fetched, because onInit creates it. The special list receives a
    // text block in lParam, the plain one a pointer to a KeyListRequest.
    if (message == WM_INITDIALOG) {
      if (special) return onInit(dialog, tolmeris::win::blockText(reinterpret_cast<HGLOBAL>(lParam)), false, true);
      const auto* request = reinterpret_cast<const KeyListRequest*>(lParam);
      return onInit(dialog, request ? tolmeris::win::blockText(request->code) : std::string(),
                    request && request->spanMode != 0, false);
    }
    // Null until onInit has attached the state, and after it has given up early; hence the test
    // before turning a page.
    KeyListState* s = tolmeris::win::dialogParam<KeyListState>(dialog);
    switch (message) {
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK:
            pick(dialog);
            return TRUE;
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
          case IDC_KL_LIST:
            if (HIWORD(wParam) == LBN_DBLCLK) pick(dialog);
            return TRUE;
          case IDC_KL_SEARCH:
            if (HIWORD(wParam) == EN_CHANGE) selectTyped(dialog);
            return TRUE;
          case IDC_KL_PREVIOUS:
          case IDC_KL_NEXT:
            if (s) turnPage(dialog, *s, LOWORD(wParam) == IDC_KL_NEXT);
            return TRUE;
          default:
            return FALSE;
        }
      case WM_DESTROY:
        delete s;
        // Messages still arrive after WM_DESTROY, and clearing the value keeps them from finding
        // the deleted state.
        tolmeris::win::detail::keepDialogValue(dialog, 0);
        return FALSE;
      default:
        return FALSE;
    }
  });
}

}  // namespace

extern "C" INT_PTR WINAPI GetListaChiavi(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return keyListProcedure(dialog, message, wParam, lParam, false);
}

extern "C" INT_PTR WINAPI GetListaChiaviSpec(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return keyListProcedure(dialog, message, wParam, lParam, true);
}
