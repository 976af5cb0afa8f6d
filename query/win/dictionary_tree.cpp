// The dictionary tree "DictQuery": a dictionary field's thesaurus as a tree
// view, the path of the chosen term handed back as a term CODE='A|B'; and
// the tree view that it shares with the hierarchy dialog.
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <utility>
#include <vector>

#include "ascora.h"
#include "term_encoding.h"
#include "thesaurus_walks.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/thesaurus_tree.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/thesaurus_tree_view.h"

namespace tolmeris::ascora {

// The name control is filled even when the tree then fails. On success the focus is on the tree,
// so a WM_INITDIALOG handler must return FALSE to keep it there.
bool buildDictionaryTree(HWND dialog, HGLOBAL dictionary, HFONT font) {
  std::string name;
  HGLOBAL root = win::dictionaryRoot(dictionary, &name);
  SetDlgItemTextA(dialog, IDC_DT_NAME, name.c_str());
  HWND tree = win::creaAlberoThes(dialog, IDC_DT_PLACE, IDC_DT_TREE, root, font, module);
  if (!tree) return false;
  SetFocus(tree);
  return true;
}

void showSelectedPath(HWND dialog) {
  HWND tree = GetDlgItem(dialog, IDC_DT_TREE);
  // With no item selected the path already shown is left alone.
  if (!SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) return;
  const std::vector<std::string> levels = win::selectedTermPath(tree);
  const std::string text = levelsText(levels);
  HWND edit = GetDlgItem(dialog, IDC_DT_PATH);
  SetWindowTextA(edit, text.c_str());
  // An empty selection at the end puts the caret behind the last level.
  SendMessageA(edit, EM_SETSEL, text.size(), static_cast<LPARAM>(text.size()));
}

HFONT makeTreeFont() {
  return win::thesaurusTreeFont();
}

namespace {

// Owns the font only: the dictionary handle is borrowed from the field table and must not be freed
// here.
struct TreeState {
  HGLOBAL dictionary = nullptr;
  HFONT font = nullptr;
  ~TreeState() {
    if (font) DeleteObject(font);
  }
};

void pickPath(HWND dialog, const TreeState& s) {
  const std::string path = win::controlText(dialog, IDC_DT_PATH);
  if (path.empty()) {
    messErrore("Q083", "", state.session);
    return;
  }
  std::string joined;
  // The separator goes before each level but the first: 1-'A'; 2-'B' becomes A|B, and the term
  // ends as CODE='A|B'.
  for (const std::string& level : quotedValues(path)) joined += (joined.empty() ? "" : "|") + level;
  std::string name;
  win::dictionaryRoot(s.dictionary, &name);
  std::string code;
  // The state keeps no field code, so the code is found through the dictionary's name; if several
  // fields bear that name, the last one counts.
  for (const definition::FieldEntry& f : state.fields)
    if (f.name == name) code = f.code;
  HGLOBAL block = win::newText(code + "=" + quoted(joined));
  if (!block) {
    messErrore("G001", "", state.session);
    return;
  }
  // The block passes to whoever opened the dialog as its result, so it is not freed here. Cancel
  // and a failed opening give 0 instead, and a failed allocation leaves the dialog open.
  EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
}

}  // namespace

}  // namespace tolmeris::ascora

using namespace tolmeris::ascora;

extern "C" INT_PTR WINAPI DictQuery(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return tolmeris::win::guardDialog(dialog, state.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        auto* s = new TreeState;
        // The dialog's lParam is the field index, so the new state is passed in its place. It is
        // stored before anything can fail, so that WM_DESTROY finds and deletes it on the early
        // exit too.
        tolmeris::win::dialogParam<TreeState>(dialog, message, reinterpret_cast<LPARAM>(s));
        const tolmeris::win::SessionSnapshot session = tolmeris::win::readSession(state.session);
        tolmeris::win::FieldTableView table(session.fieldTable);
        const auto index = static_cast<size_t>(lParam);
        // An index past the table's end is treated like a field without a dictionary: the dialog
        // ends with 0.
        s->dictionary = index < table.size() ? table[index].dictionary : nullptr;
        s->font = makeTreeFont();
        if (!s->dictionary || !buildDictionaryTree(dialog, s->dictionary, s->font)) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        return FALSE;
      }
      case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        // The tree view may notify in its ANSI or its Unicode form, so both codes are accepted.
        if (n->idFrom == IDC_DT_TREE && (n->code == TVN_SELCHANGEDA || n->code == TVN_SELCHANGEDW))
          showSelectedPath(dialog);
        return TRUE;
      }
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
          if (auto* s = tolmeris::win::dialogParam<TreeState>(dialog)) pickPath(dialog, *s);
          return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        return FALSE;
      case WM_DESTROY:
        delete tolmeris::win::dialogParam<TreeState>(dialog);
        // Clears the stored pointer so that a message arriving after WM_DESTROY does not find the
        // deleted state.
        tolmeris::win::detail::keepDialogValue(dialog, 0);
        return FALSE;
      default:
        return FALSE;
    }
  });
}
