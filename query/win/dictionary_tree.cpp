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

namespace tolmeris::ascora {

namespace {

NodoQ nodeOf(HGLOBAL n) {
  NodoQ q{};
  if (const auto* p = static_cast<const NodoQ*>(n ? GlobalLock(n) : nullptr)) {
    q = *p;
    GlobalUnlock(n);
  }
  return q;
}

std::string textOf(const NodoQ& q) {
  std::string out;
  if (const auto* p = static_cast<const char*>(q.text ? GlobalLock(q.text) : nullptr)) {
    out.assign(p, strnlen(p, std::min<size_t>(GlobalSize(q.text), kTermTextBlock)));
    GlobalUnlock(q.text);
  }
  return out;
}

HGLOBAL rootOf(HGLOBAL dictionary, std::string* name) {
  HGLOBAL root = nullptr;
  if (const auto* d = static_cast<const Dizionario*>(dictionary ? GlobalLock(dictionary) : nullptr)) {
    root = d->root;
    if (name) name->assign(d->name, strnlen(d->name, sizeof d->name));
    GlobalUnlock(dictionary);
  }
  return root;
}

HTREEITEM insertItem(HWND tree, HTREEITEM parent, const std::string& text, LPARAM data) {
  TVINSERTSTRUCTA in{};
  in.hParent = parent;
  in.hInsertAfter = TVI_SORT;
  in.item.mask = TVIF_TEXT | TVIF_PARAM;
  in.item.pszText = const_cast<char*>(text.c_str());
  in.item.lParam = data;
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&in)));
}

// The font of the trees: "MS Sans Serif", 8 points.
HFONT treeFont() {
  HDC screen = GetDC(nullptr);
  const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_STRING_PRECIS, CLIP_STROKE_PRECIS, 1,
                     VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
}

}  // namespace

bool buildDictionaryTree(HWND dialog, HGLOBAL dictionary, HFONT font) {
  if (HWND old = GetDlgItem(dialog, IDC_DT_TREE)) DestroyWindow(old);
  std::string name;
  HGLOBAL root = rootOf(dictionary, &name);
  SetDlgItemTextA(dialog, IDC_DT_NAME, name.c_str());
  HWND place = GetDlgItem(dialog, IDC_DT_PLACE);
  RECT r{};
  GetWindowRect(place, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  ShowWindow(place, SW_HIDE);
  HWND tree = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
                              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                  TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                              r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_DT_TREE)), module, nullptr);
  if (!tree) return false;
  // The font before the items, which are measured with it.
  if (font) SendMessageA(tree, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  HTREEITEM top = insertItem(tree, TVI_ROOT, "root", 0);
  if (!top) return false;
  // Depth first without recursion: each node under its parent's item.
  std::vector<std::pair<HGLOBAL, HTREEITEM>> pending;
  if (root) pending.emplace_back(nodeOf(root).firstSon, top);
  size_t walked = 0;
  while (!pending.empty()) {
    auto [node, parent] = pending.back();
    pending.pop_back();
    for (; node; node = nodeOf(node).nextBrother) {
      if (++walked > kMaxWalk) return false;
      const NodoQ q = nodeOf(node);
      HTREEITEM item = insertItem(tree, parent, textOf(q), reinterpret_cast<LPARAM>(node));
      if (!item) return false;
      if (q.firstSon) pending.emplace_back(q.firstSon, item);
    }
  }
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
  SetFocus(tree);
  return true;
}

void showSelectedPath(HWND dialog) {
  HWND tree = GetDlgItem(dialog, IDC_DT_TREE);
  const auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!item) return;
  TVITEMA it{};
  it.mask = TVIF_PARAM;
  it.hItem = item;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  std::vector<std::string> levels;
  for (HGLOBAL n = reinterpret_cast<HGLOBAL>(it.lParam); n && levels.size() < kMaxWalk;) {
    const NodoQ q = nodeOf(n);
    if (q.level <= 0) break;
    levels.insert(levels.begin(), textOf(q));
    n = q.parent;
  }
  const std::string text = levelsText(levels);
  HWND edit = GetDlgItem(dialog, IDC_DT_PATH);
  SetWindowTextA(edit, text.c_str());
  SendMessageA(edit, EM_SETSEL, text.size(), static_cast<LPARAM>(text.size()));
}

HFONT makeTreeFont() {
  return treeFont();
}

namespace {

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
  for (const std::string& level : quotedValues(path)) joined += (joined.empty() ? "" : "|") + level;
  std::string name;
  rootOf(s.dictionary, &name);
  std::string code;
  for (const definition::FieldEntry& f : state.fields)
    if (f.name == name) code = f.code;
  HGLOBAL block = win::newText(code + "=" + quoted(joined));
  if (!block) {
    messErrore("G001", "", state.session);
    return;
  }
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
        tolmeris::win::dialogParam<TreeState>(dialog, message, reinterpret_cast<LPARAM>(s));
        const tolmeris::win::SessionSnapshot session = tolmeris::win::readSession(state.session);
        tolmeris::win::FieldTableView table(session.fieldTable);
        const auto index = static_cast<size_t>(lParam);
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
        tolmeris::win::detail::keepDialogValue(dialog, 0);
        return FALSE;
      default:
        return FALSE;
    }
  });
}
