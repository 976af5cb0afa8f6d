// A thesaurus of 20,000 terms (40 top-level terms of 499 sons each) built
// into the tree view of the dictionary dialogs (creaAlberoThes), under Wine:
// the tree held as the core loads it (movable blocks of nodes and texts),
// the view made in a window in place of a frame control. Target: under
// 500 ms.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>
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

HGLOBAL buildTree(int tops, int sons, size_t* terms) {
  HGLOBAL root = newNode(nullptr, 0, 0, "");
  HGLOBAL previousTop = nullptr;
  for (int t = 1; t <= tops; ++t) {
    HGLOBAL top = newNode(root, 1, t, "Materia " + std::to_string(t));
    ++*terms;
    if (previousTop) link(previousTop, &NodoQ::nextBrother, top);
    else link(root, &NodoQ::firstSon, top);
    previousTop = top;
    HGLOBAL previous = nullptr;
    for (int s = 1; s <= sons; ++s) {
      HGLOBAL son = newNode(top, 2, s, "voce " + std::to_string(t) + "." + std::to_string(s));
      ++*terms;
      if (previous) link(previous, &NodoQ::nextBrother, son);
      else link(top, &NodoQ::firstSon, son);
      previous = son;
    }
  }
  return root;
}

}  // namespace

int main() {
  INITCOMMONCONTROLSEX init{sizeof init, ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&init);
  size_t terms = 0;
  HGLOBAL root = buildTree(40, 499, &terms);
  HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  HWND frame = CreateWindowExA(0, "STATIC", "", WS_CHILD, 10, 10, 500, 300, window,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(472)), nullptr, nullptr);
  if (!window || !frame) return 1;
  HFONT font = win::thesaurusTreeFont();
  std::vector<double> times;
  for (int run = 0; run < 5; ++run) {
    const auto start = bench::Clock::now();
    HWND tree = win::creaAlberoThes(window, 472, 474, root, font, GetModuleHandleA(nullptr));
    times.push_back(bench::ms(start));
    if (!tree) return 1;
    // A dialog builds its view once: the view of the run before is not part of the time.
    DestroyWindow(tree);
  }
  std::printf("%zu terms\n", terms);
  bench::report("thesaurus tree view built", times);
  DeleteObject(font);
  DestroyWindow(window);
  return 0;
}
