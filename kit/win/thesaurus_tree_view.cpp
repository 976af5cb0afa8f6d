#include "tolmeris/win/thesaurus_tree_view.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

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

// An item after the last of `parent`'s.
HTREEITEM insertItem(HWND tree, HTREEITEM parent, const std::string& text, LPARAM data) {
  TVINSERTSTRUCTA in{};
  in.hParent = parent;
  in.hInsertAfter = TVI_LAST;
  in.item.mask = TVIF_TEXT | TVIF_PARAM;
  in.item.pszText = const_cast<char*>(text.c_str());
  in.item.lParam = data;
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&in)));
}

struct Brother {
  HGLOBAL node;
  HGLOBAL firstSon;
  std::string text;
};

// Texts in the order of the user's language, without regard to case.
bool comesBefore(const Brother& a, const Brother& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.text.data(), static_cast<int>(a.text.size()),
                        b.text.data(), static_cast<int>(b.text.size())) == CSTR_LESS_THAN;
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
  // Made hidden and shown once filled: a visible view would lay itself out
  // again for every item.
  HWND tree = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
                              WS_CHILD | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                  TVS_SHOWSELALWAYS,
                              r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  if (!tree) return nullptr;
  // The font before the items, which are measured with it.
  if (font) SendMessageA(tree, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  const auto fail = [tree]() -> HWND {
    DestroyWindow(tree);
    return nullptr;
  };
  HTREEITEM top = insertItem(tree, TVI_ROOT, "root", 0);
  if (!top) return fail();
  // Breadth first without recursion: each chain of brothers sorted once and
  // put under its parent's item in that order, each one last (a view's own
  // sorted insertion compares each item with every brother before it). The
  // view looks up the handles it is given among all its items: a place given
  // as an item (rather than "last") would be looked up for every insertion,
  // and breadth first keeps the parents near the start of that list.
  std::deque<std::pair<HGLOBAL, HTREEITEM>> pending;
  if (root) pending.emplace_back(nodeOf(root).firstSon, top);
  std::vector<Brother> brothers;
  // A node met twice is a damaged tree (a loop of brothers or sons).
  std::unordered_set<HGLOBAL> seen;
  while (!pending.empty()) {
    auto [node, parent] = pending.front();
    pending.pop_front();
    brothers.clear();
    while (node) {
      if (seen.size() >= kMaxTreeWalk || !seen.insert(node).second) return fail();
      const NodoQ q = nodeOf(node);
      brothers.push_back({node, q.firstSon, termOf(q)});
      node = q.nextBrother;
    }
    if (order == BrotherOrder::byText) std::stable_sort(brothers.begin(), brothers.end(), comesBefore);
    for (const Brother& b : brothers) {
      HTREEITEM item = insertItem(tree, parent, b.text, reinterpret_cast<LPARAM>(b.node));
      if (!item) return fail();
      if (b.firstSon) pending.emplace_back(b.firstSon, item);
    }
  }
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
  ShowWindow(tree, SW_SHOW);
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
