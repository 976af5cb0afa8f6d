#include "tolmeris/win/thesaurus_tree_view.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "tolmeris/thesaurus_tree.h"

namespace tolmeris::win {

namespace {

NodoQ nodeOf(HGLOBAL n) {
  NodoQ q{};
  if (const auto* p = static_cast<const NodoQ*>(n ? GlobalLock(n) : nullptr)) {
    q = *p;
    GlobalUnlock(n);
  }
  return q;
}

std::string termOf(const NodoQ& q) {
  std::string out;
  if (const auto* p = static_cast<const char*>(q.text ? GlobalLock(q.text) : nullptr)) {
    out.assign(p, strnlen(p, std::min<size_t>(GlobalSize(q.text), kTermTextBlock)));
    GlobalUnlock(q.text);
  }
  return out;
}

HTREEITEM insertItem(HWND tree, HTREEITEM parent, const std::string& text, LPARAM data,
                     BrotherOrder order = BrotherOrder::byText) {
  TVINSERTSTRUCTA in{};
  in.hParent = parent;
  in.hInsertAfter = order == BrotherOrder::byText ? TVI_SORT : TVI_LAST;
  in.item.mask = TVIF_TEXT | TVIF_PARAM;
  in.item.pszText = const_cast<char*>(text.c_str());
  in.item.lParam = data;
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&in)));
}

}  // namespace

HGLOBAL dictionaryRoot(HGLOBAL dictionary, std::string* name) {
  HGLOBAL root = nullptr;
  if (const auto* d = static_cast<const Dizionario*>(dictionary ? GlobalLock(dictionary) : nullptr)) {
    root = d->root;
    if (name) name->assign(d->name, strnlen(d->name, sizeof d->name));
    GlobalUnlock(dictionary);
  }
  return root;
}

HWND creaAlberoThes(HWND dialog, int place, int id, HGLOBAL root, HFONT font, HINSTANCE instance,
                    BrotherOrder order) {
  if (HWND old = GetDlgItem(dialog, id)) DestroyWindow(old);
  HWND frame = GetDlgItem(dialog, place);
  RECT r{};
  GetWindowRect(frame, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  ShowWindow(frame, SW_HIDE);
  HWND tree = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
                              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                  TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                              r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  if (!tree) return nullptr;
  // The font before the items, which are measured with it.
  if (font) SendMessageA(tree, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  HTREEITEM top = insertItem(tree, TVI_ROOT, "root", 0);
  if (!top) return nullptr;
  // Depth first without recursion: each node under its parent's item.
  std::vector<std::pair<HGLOBAL, HTREEITEM>> pending;
  if (root) pending.emplace_back(nodeOf(root).firstSon, top);
  size_t walked = 0;
  while (!pending.empty()) {
    auto [node, parent] = pending.back();
    pending.pop_back();
    for (; node; node = nodeOf(node).nextBrother) {
      if (++walked > kMaxTreeWalk) return nullptr;
      const NodoQ q = nodeOf(node);
      HTREEITEM item = insertItem(tree, parent, termOf(q), reinterpret_cast<LPARAM>(node), order);
      if (!item) return nullptr;
      if (q.firstSon) pending.emplace_back(q.firstSon, item);
    }
  }
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
  return tree;
}

std::vector<std::string> selectedTermPath(HWND tree) {
  std::vector<std::string> levels;
  const auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!item) return levels;
  TVITEMA it{};
  it.mask = TVIF_PARAM;
  it.hItem = item;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  for (HGLOBAL n = reinterpret_cast<HGLOBAL>(it.lParam); n && levels.size() < kMaxTreeWalk;) {
    const NodoQ q = nodeOf(n);
    if (q.level <= 0) break;
    levels.insert(levels.begin(), termOf(q));
    n = q.parent;
  }
  return levels;
}

HFONT thesaurusTreeFont() {
  HDC screen = GetDC(nullptr);
  const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_STRING_PRECIS, CLIP_STROKE_PRECIS, 1,
                     VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
}

}  // namespace tolmeris::win
