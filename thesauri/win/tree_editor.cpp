/*
 * Edits a thesaurus as a tree view whose items carry the ids of terms in the library state's
 * TermTree. Changes go to that tree first and reach the view when it accepts them, so the tree is
 * what gets saved or printed. One dialog procedure serves both dialogs, and the Edited value tells
 * it whether to show existing terms and how to undo: a created thesaurus is removed, an opened one
 * restored from its backup. For an opened thesaurus, openThesaurusForEditing has to fill the state
 * before the dialog builds its view.
 */
#include "tree_editor.h"

#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "lexara.h"
#include "library_state.h"
#include "print_jobs.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/message_box.h"

using namespace tolmeris;
using namespace tolmeris::lexara;
using thesauri::TermTree;

namespace {

// The code of the box that names the characters a term may not hold.
constexpr char kRefusedCharacters[] = "D013";

// "CreaDict" edits a thesaurus just registered, "OpenDict" one opened.
enum class Edited { created, opened };

// What one open dialog owns beyond the library's state, held by its DialogState.
struct Editor {
  HWND tree = nullptr;
  HFONT font = nullptr;
  // A label edit under way: its end is taken once, however often the tree
  // reports it.
  bool editing = false;
  // The font is the dialog's to free, since a control does not take over a font set with
  // WM_SETFONT. The tree window needs no cleanup here: as a child it is destroyed with the dialog.
  ~Editor() {
    if (font) DeleteObject(font);
  }
};

// Shows the wait cursor for the length of a scope and puts the former one back on whichever way
// the scope is left.
class WaitCursor {
 public:
  WaitCursor() : old_(SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)))) {}
  ~WaitCursor() { SetCursor(old_); }

 private:
  HCURSOR old_;
};

// Items go in last among their brothers, so callers must insert in the order wanted. lParam holds
// the term's id, the one link from an item back to its term; the view copies the text, so `text`
// need not outlive the call.
HTREEITEM insertItem(HWND tree, HTREEITEM parent, const std::string& text, TermTree::Id id) {
  TVINSERTSTRUCTA insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM;
  insert.item.pszText = const_cast<char*>(text.c_str());
  insert.item.lParam = static_cast<LPARAM>(id);
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

// The term behind an item; the root item stands for the tree's root.
TermTree::Id itemTerm(HWND tree, HTREEITEM item) {
  // -1 stands for an item that could not be read; deleteTerm tests the id with `exists` before
  // using it.
  TVITEMA it{};
  it.mask = TVIF_PARAM;
  it.hItem = item;
  if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return -1;
  return static_cast<TermTree::Id>(it.lParam);
}

void setItemText(HWND tree, HTREEITEM item, const std::string& text) {
  TVITEMA it{};
  // With the text alone in the mask, the id in the item's lParam stays as it is.
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = const_cast<char*>(text.c_str());
  SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

// The tree view in place of the placeholder, with the "root" item and, for
// an opened thesaurus, every term under its parent's item.
bool createTree(HWND dialog, Editor* editor, Edited edited) {
  // The placeholder gives the tree its place and size. Its rectangle comes in screen coordinates
  // and has to be turned into the dialog's, which a child window is created in.
  HWND place = GetDlgItem(dialog, IDC_TREE_PLACE);
  RECT r{};
  if (place) {
    GetWindowRect(place, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    ShowWindow(place, SW_HIDE);
  }
  INITCOMMONCONTROLSEX init{sizeof init, ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&init);
  editor->tree = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
                                 WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                     TVS_LINESATROOT | TVS_EDITLABELS | TVS_DISABLEDRAGDROP | TVS_SHOWSELALWAYS,
                                 r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TREE_VIEW)),
                                 reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), nullptr);
  if (!editor->tree) return false;
  // In the tab order where the placeholder stands.
  if (place) SetWindowPos(editor->tree, place, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  HDC dc = GetDC(dialog);
  // Eight points turned into pixels: at 96 dots per inch, 8 * 96 / 72 rounds to 11. The minus sign
  // asks for that character height rather than the cell height.
  const int height = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(dialog, dc);
  editor->font = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
  if (editor->font) SendMessageA(editor->tree, WM_SETFONT, reinterpret_cast<WPARAM>(editor->font), FALSE);

  SendMessageA(editor->tree, WM_SETREDRAW, FALSE, 0);
  HTREEITEM root = insertItem(editor->tree, TVI_ROOT, "root", TermTree::kRoot);
  if (edited == Edited::opened) {
    // Depth-first: each term as the last son of its parent's item.
    const TermTree& terms = state().tree;
    // The stack replaces recursion, so a deep thesaurus does not use up the call stack. Sons are
    // pushed last to first and therefore popped in order: with A and B on top and A1 under A, the
    // items go in as A, A1, B. A parent's item exists before its sons are pushed.
    std::vector<std::pair<TermTree::Id, HTREEITEM>> stack;
    const auto& top = terms.sons(TermTree::kRoot);
    for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back({*it, root});
    while (!stack.empty()) {
      // A copy, not a reference, because the pop on the next line destroys the element.
      const auto [id, parent] = stack.back();
      stack.pop_back();
      HTREEITEM item = insertItem(editor->tree, parent, terms.text(id), id);
      const auto& sons = terms.sons(id);
      for (auto it = sons.rbegin(); it != sons.rend(); ++it) stack.push_back({*it, item});
    }
  }
  SendMessageA(editor->tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
  SendMessageA(editor->tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
  SendMessageA(editor->tree, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(editor->tree, nullptr, TRUE);
  return true;
}

HTREEITEM selectedItem(HWND tree) {
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

// A thesaurus just created gets one more message, "S020", ahead of the one naming the characters.
void refuseCharacters(Edited edited) {
  win::messageBeep();
  if (edited == Edited::created) messErrore("S020", "", state().session);
  messErrore(kRefusedCharacters, "", state().session);
}

// Adds the typed text under the selected item; with the root item selected the term goes on the
// top level. The view gets a new item once the tree has accepted the term.
void addTerm(HWND dialog, const Editor& editor, Edited edited) {
  HTREEITEM selected = selectedItem(editor.tree);
  if (!selected) return;
  const TermTree::Id parent = itemTerm(editor.tree, selected);
  std::string text = win::controlText(dialog, IDC_TREE_TERM).substr(0, thesaurus::kMaxTermText);
  TermTree::Id added = -1;
  switch (state().tree.add(parent, text, &added)) {
    case TermTree::Outcome::refusedCharacter:
      refuseCharacters(edited);
      // The typed text is left in place, so that the user can correct it.
      SetFocus(GetDlgItem(dialog, IDC_TREE_TERM));
      return;
    case TermTree::Outcome::duplicate:
      while (!text.empty() && text.back() == ' ') text.pop_back();
      messErrore("D012", text.c_str(), state().session);
      return;
    case TermTree::Outcome::done:
      // Takes the text as the tree stored it, not as typed, so that view and tree show the same.
      insertItem(editor.tree, selected, state().tree.text(added), added);
      SetDlgItemTextA(dialog, IDC_TREE_TERM, "");
      // Opens the parent, which would otherwise hide its new son when closed.
      SendMessageA(editor.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(selected));
      return;
    default:
      win::messageBeep();
      return;
  }
}

void deleteTerm(HWND dialog, const Editor& editor) {
  HTREEITEM selected = selectedItem(editor.tree);
  if (!selected) return;
  const TermTree::Id term = itemTerm(editor.tree, selected);
  if (!state().tree.exists(term)) return;
  // A term without sons goes unasked. With sons the question comes first, since they would go with
  // it.
  if (!state().tree.sons(term).empty() && ask(dialog, "C005", "", MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL) == IDCANCEL)
    return;
  state().tree.remove(term);
  // The view drops the item's descendants along with it, so one message is enough for a whole
  // branch.
  SendMessageA(editor.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(selected));
}

// The end of an in-place edit of a term's label: the new text when the tree
// takes it, else the label as it was.
void renameTerm(const Editor& editor, const NMTVDISPINFOA& info, Edited edited) {
  if (!info.item.pszText) return;  // the edit was cancelled
  const TermTree::Id term = itemTerm(editor.tree, info.item.hItem);
  std::string text = info.item.pszText;
  switch (state().tree.rename(term, text)) {
    case TermTree::Outcome::done:
      setItemText(editor.tree, info.item.hItem, state().tree.text(term));
      return;
    case TermTree::Outcome::refusedCharacter:
      refuseCharacters(edited);
      return;
    case TermTree::Outcome::duplicate:
      while (!text.empty() && text.back() == ' ') text.pop_back();
      messErrore("D012", text.c_str(), state().session);
      return;
    case TermTree::Outcome::empty:
    case TermTree::Outcome::tooLong:
      win::messageBeep();
      messErrore("S022", "", state().session);
      return;
    case TermTree::Outcome::noSuchTerm:
      return;
  }
}

// Ok: the thesaurus saved whole. A failed save takes a new thesaurus away
// again and puts an opened one back from its backup.
void save(HWND dialog, Edited edited) {
  WaitCursor wait;
  auto fs = files(dialog);
  LibraryState& s = state();
  const bool saved = reported(thesauri::saveThesaurus(*fs, s.path, s.name, today(), s.tree.terms()));
  // Let go before either way of undoing below, in the same order as in cancel.
  s.backup.reset();  // the backup stays beside the thesaurus until its next opening
  if (saved) return;
  if (edited == Edited::created)
    reported(thesauri::removeDictionary(*fs, systemFolder(), s.name, s.kind));
  else
    reported(thesauri::restoreBackup(*fs, s.path));
}

// Annulla: a new thesaurus leaves no record and no file; an opened one is
// put back as it was.
void cancel(HWND dialog, Edited edited) {
  auto fs = files(dialog);
  LibraryState& s = state();
  s.backup.reset();
  if (edited == Edited::created)
    reported(thesauri::removeDictionary(*fs, systemFolder(), s.name, s.kind));
  else
    reported(thesauri::restoreBackup(*fs, s.path));
}

// The common procedure of both dialogs. The state's name and, for an opened thesaurus, its tree
// must be in place when the dialog starts. It closes with 1 by its OK button and 0 when cancelled
// or when the tree view could not be made.
INT_PTR editorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, Edited edited) {
  return win::guardDialog(dialog, state().session, [&]() -> INT_PTR {
    win::DialogState<Editor> editor(dialog, message);
    switch (message) {
      case WM_INITDIALOG:
        SetDlgItemTextA(dialog, IDC_TREE_NAME, state().name.c_str());
        SendDlgItemMessageA(dialog, IDC_TREE_TERM, EM_LIMITTEXT, thesaurus::kMaxTermText, 0);
        if (!createTree(dialog, editor.get(), edited)) EndDialog(dialog, 0);
        return TRUE;
      case WM_NOTIFY: {
        const auto* head = reinterpret_cast<const NMHDR*>(lParam);
        if (!editor || head->idFrom != IDC_TREE_VIEW) return FALSE;
        const auto& info = *reinterpret_cast<const NMTVDISPINFOA*>(lParam);
        if (head->code == TVN_BEGINLABELEDITA) {
          // The root item's label is not a term's.
          const bool refused = itemTerm(editor->tree, info.item.hItem) == TermTree::kRoot;
          if (!refused) {
            // The edit control already exists when this notice comes, so its limit can be set
            // before the user types.
            HWND edit = reinterpret_cast<HWND>(SendMessageA(editor->tree, TVM_GETEDITCONTROL, 0, 0));
            if (edit) SendMessageA(edit, EM_LIMITTEXT, thesaurus::kMaxTermText, 0);
          }
          editor->editing = !refused;
          // A dialog procedure's own return value says that the message was handled; the answer to
          // the notice goes through DWLP_MSGRESULT. TRUE here forbids the edit.
          SetWindowLongPtrA(dialog, DWLP_MSGRESULT, refused ? TRUE : FALSE);
          return TRUE;
        }
        if (head->code == TVN_ENDLABELEDITA) {
          if (editor->editing) {
            // Cleared before renameTerm, whose message boxes let further notices through while
            // they are open; a repeated end of the same edit then finds false and is passed over.
            editor->editing = false;
            renameTerm(*editor, info, edited);
          }
          // FALSE keeps the view from taking the typed text on its own; renameTerm has already set
          // the label if the tree accepted it.
          SetWindowLongPtrA(dialog, DWLP_MSGRESULT, FALSE);
          return TRUE;
        }
        return FALSE;
      }
      case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // Enter and Escape while a label is edited end that edit, not the dialog.
        const int defaultId = LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0));
        if (editor && (id == IDOK || id == IDCANCEL || id == defaultId) &&
            SendMessageA(editor->tree, TVM_GETEDITCONTROL, 0, 0)) {
          // The last but one argument is true for Escape, which drops the text, and false for
          // Enter, which keeps it. Both come back as TVN_ENDLABELEDIT and so pass through
          // renameTerm.
          SendMessageA(editor->tree, TVM_ENDEDITLABELNOW, id == IDCANCEL, 0);
          return TRUE;
        }
        switch (id) {
          case IDC_TREE_ADD:
            if (editor) addTerm(dialog, *editor, edited);
            return TRUE;
          case IDC_TREE_DELETE:
            if (editor) deleteTerm(dialog, *editor);
            return TRUE;
          case IDC_TREE_PRINT:
            // Prints the terms as they stand in memory, with changes not yet saved.
            stampaThesaurus(dialog, state().tree.terms(), state().name);
            return TRUE;
          case IDC_TREE_OK:
            save(dialog, edited);
            EndDialog(dialog, 1);
            return TRUE;
          case IDCANCEL:
            cancel(dialog, edited);
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
      }
    }
    return FALSE;
  });
}

}  // namespace

namespace tolmeris::lexara {

// Reads the path and conversion date from the library's state, so the thesaurus must already be
// the current one.
bool openThesaurusForEditing() {
  LibraryState& s = state();
  messErrore("S018", "", s.session);
  thesauri::OpenedThesaurus opened;
  thesauri::StoreResult result;
  {
    // The scope ends the wait cursor and lets go of `fs` before `reported` can show a message.
    WaitCursor wait;
    auto fs = files(s.owner);
    result = thesauri::openForEditing(*fs, s.path, s.conversionDate, &opened);
  }
  // The state's tree and backup are replaced after this test, so a failed opening leaves both as
  // they were.
  if (!reported(result)) return false;
  s.tree = TermTree(opened.terms);
  // The backup passes to the state, where save or cancel lets go of it.
  s.backup = std::move(opened.backup);
  return true;
}

}  // namespace tolmeris::lexara

INT_PTR CALLBACK DictProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return editorProc(dialog, message, wParam, lParam, Edited::created);
}

// createTree shows the state's tree, so openThesaurusForEditing must have succeeded before this
// dialog is opened.
INT_PTR CALLBACK OpenDict(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return editorProc(dialog, message, wParam, lParam, Edited::opened);
}
