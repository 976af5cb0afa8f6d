// Drives the thesaurus dialogs as a user would, for the tests that run
// lexara.dll under Wine: buttons, the name field and the editor's tree.
#pragma once

#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tolmeris/resource_ids.h"

namespace tolmeris::test::tree_editor {

// A click that the dialog handles after the caller goes on.
inline void click(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
// A click whose effect the caller needs before it goes on.
inline void press(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
inline void type(HWND dialog, int id, const std::string& text) {
  SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The editor's tree.
inline HWND treeOf(HWND dialog) {
  return GetDlgItem(dialog, IDC_TREE_VIEW);
}
inline std::string itemText(HWND tree, HTREEITEM item) {
  char text[300] = {};
  TVITEMA it{};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = text;
  it.cchTextMax = sizeof text;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return text;
}
inline HTREEITEM next(HWND tree, HTREEITEM item, UINT how) {
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}
inline HTREEITEM rootItem(HWND tree) {
  return next(tree, nullptr, TVGN_ROOT);
}
// The item reached from the root by the texts of `path`; null when one is missing.
inline HTREEITEM findItem(HWND tree, std::initializer_list<const char*> path) {
  HTREEITEM at = rootItem(tree);
  for (const char* text : path) {
    HTREEITEM son = next(tree, at, TVGN_CHILD);
    while (son && itemText(tree, son) != text) son = next(tree, son, TVGN_NEXT);
    if (!son) return nullptr;
    at = son;
  }
  return at;
}
// Every item below the root, depth-first, as "level text".
inline std::vector<std::string> treeItems(HWND tree) {
  std::vector<std::string> out;
  std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int level) {
    for (HTREEITEM s = next(tree, item, TVGN_CHILD); s; s = next(tree, s, TVGN_NEXT)) {
      out.push_back(std::to_string(level) + " " + itemText(tree, s));
      walk(s, level + 1);
    }
  };
  walk(rootItem(tree), 1);
  return out;
}
inline void select(HWND dialog, HTREEITEM item) {
  SendMessageA(treeOf(dialog), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

}  // namespace tolmeris::test::tree_editor
