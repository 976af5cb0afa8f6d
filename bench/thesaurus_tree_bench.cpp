// A thesaurus of 20,000 terms (40 top-level terms of 499 sons each), and one
// of 19,860 terms in three levels (20 of 31 of 31), built into the tree view
// of the dictionary dialogs (creaAlberoThes), under Wine: the tree held as
// the core loads it (movable blocks of nodes and texts), the view made in a
// window in place of a frame control. Target: under 500 ms.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench_timing.h"
#include "tolmeris/thesaurus_tree.h"
#include "tolmeris/win/thesaurus_tree_view.h"

using namespace tolmeris;

namespace {

HGLOBAL newNode(HGLOBAL parent, int level, int ordinal, const std::string& text) {
  HGLOBAL node = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(NodoQ));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kTermTextBlock);
  std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  auto* q = static_cast<NodoQ*>(GlobalLock(node));
  q->text = block;
  q->parent = parent;
  q->level = level;
  q->ordinal = ordinal;
  q->brotherOffset = -1;
  GlobalUnlock(node);
  return node;
}

void link(HGLOBAL node, HGLOBAL NodoQ::*member, HGLOBAL to) {
  auto* q = static_cast<NodoQ*>(GlobalLock(node));
  q->*member = to;
  GlobalUnlock(node);
}

// A tree of `fanOut[0]` top-level terms, each with `fanOut[1]` sons, each of
// those with `fanOut[2]` sons and so on; `terms` counts them.
HGLOBAL buildTree(const std::vector<int>& fanOut, size_t* terms) {
  HGLOBAL root = newNode(nullptr, 0, 0, "");
  std::vector<std::pair<HGLOBAL, std::string>> level{{root, ""}};
  for (size_t depth = 0; depth < fanOut.size(); ++depth) {
    std::vector<std::pair<HGLOBAL, std::string>> next;
    for (const auto& [parent, path] : level) {
      HGLOBAL previous = nullptr;
      for (int s = 1; s <= fanOut[depth]; ++s) {
        const std::string own = path.empty() ? std::to_string(s) : path + "." + std::to_string(s);
        HGLOBAL son = newNode(parent, static_cast<int>(depth + 1), s, (depth == 0 ? "Materia " : "voce ") + own);
        ++*terms;
        if (previous) link(previous, &NodoQ::nextBrother, son);
        else link(parent, &NodoQ::firstSon, son);
        previous = son;
        next.emplace_back(son, own);
      }
    }
    level = std::move(next);
  }
  return root;
}

// Frees the tree of `root` (Wine holds at most 65,536 movable blocks: two
// trees of 20,000 terms do not fit side by side).
void freeTree(HGLOBAL root) {
  std::vector<HGLOBAL> pending{root};
  while (!pending.empty()) {
    HGLOBAL node = pending.back();
    pending.pop_back();
    const NodoQ q = *static_cast<const NodoQ*>(GlobalLock(node));
    GlobalUnlock(node);
    if (q.firstSon) pending.push_back(q.firstSon);
    if (q.nextBrother) pending.push_back(q.nextBrother);
    GlobalFree(q.text);
    GlobalFree(node);
  }
}

// The median of five builds of the view of the tree of `root`.
void timeBuilds(const char* what, HWND window, HGLOBAL root, HFONT font) {
  std::vector<double> times;
  for (int run = 0; run < 5; ++run) {
    const auto start = bench::Clock::now();
    HWND tree = win::creaAlberoThes(window, 472, 474, root, font, GetModuleHandleA(nullptr));
    times.push_back(bench::ms(start));
    if (!tree) std::exit(1);
    // A dialog builds its view once: the view of the run before is not part of the time.
    DestroyWindow(tree);
  }
  bench::report(what, times);
}

}  // namespace

int main() {
  INITCOMMONCONTROLSEX init{sizeof init, ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&init);
  size_t terms = 0;
  HGLOBAL root = buildTree({40, 499}, &terms);
  HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  HWND frame = CreateWindowExA(0, "STATIC", "", WS_CHILD, 10, 10, 500, 300, window,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(472)), nullptr, nullptr);
  if (!window || !frame) return 1;
  HFONT font = win::thesaurusTreeFont();
  std::printf("%zu terms\n", terms);
  timeBuilds("thesaurus tree view built", window, root, font);
  freeTree(root);
  size_t deepTerms = 0;
  HGLOBAL deep = buildTree({20, 31, 31}, &deepTerms);
  std::printf("%zu terms in three levels\n", deepTerms);
  timeBuilds("three levels, view built", window, deep, font);
  freeTree(deep);
  DeleteObject(font);
  DestroyWindow(window);
  return 0;
}
