// The thesaurus tree view: brothers in their order of text whatever the
// order of the tree, or in the tree's own order at every level, sons under
// their parent's item with their node as data, and a damaged tree refused
// without a view left behind.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tolmeris/thesaurus_tree.h"
#include "tolmeris/win/thesaurus_tree_view.h"

namespace tolmeris {
namespace {

// The first id belongs to the static control that SetUp makes and that is handed to
// creaAlberoThes. The second is the one under which the tests look up the view with GetDlgItem.
constexpr int kPlace = 472;
constexpr int kTree = 474;

// Nodes of tree Q as the core keeps them, freed with the fixture.
class TreeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registers the tree view's window class for the process; without it no window of that class
    // could be created.
    INITCOMMONCONTROLSEX init{sizeof init, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&init);
    window_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu argument carries the control's id, hence the cast. No handle is
    // kept, since the child goes with window_.
    CreateWindowExA(0, "STATIC", "", WS_CHILD, 10, 10, 300, 200, window_,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPlace)), nullptr, nullptr);
    // Level 0 with an empty text and no sons yet: each test hangs its own tree under this node.
    root_ = node(nullptr, 0, "");
  }
  void TearDown() override {
    // The window goes first and takes its child windows with it, so no view is left whose items
    // carry handles of freed blocks.
    DestroyWindow(window_);
    for (HGLOBAL h : blocks_) GlobalFree(h);
  }

  // Makes one node from two movable blocks, the NodoQ and its text. The zero fill leaves firstSon
  // and nextBrother null, so a new node is a leaf and a last brother. Only the upward link is
  // written here; sons() adds the links from the parent and between brothers. The text and its
  // terminator must fit in kTermTextBlock, which is not checked.
  HGLOBAL node(HGLOBAL parent, int level, const std::string& text) {
    HGLOBAL n = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(NodoQ));
    HGLOBAL t = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kTermTextBlock);
    std::memcpy(GlobalLock(t), text.c_str(), text.size() + 1);
    GlobalUnlock(t);
    auto* q = static_cast<NodoQ*>(GlobalLock(n));
    q->text = t;
    q->parent = parent;
    q->level = level;
    q->brotherOffset = -1;
    GlobalUnlock(n);
    blocks_.insert(blocks_.end(), {n, t});
    return n;
  }

  // The member pointer lets one function write any of a node's handle links, so the tests can also
  // bend a link into a loop, or cut it with null.
  static void set(HGLOBAL n, HGLOBAL NodoQ::*member, HGLOBAL to) {
    auto* q = static_cast<NodoQ*>(GlobalLock(n));
    q->*member = to;
    GlobalUnlock(n);
  }

  // Sons of `parent` in the tree's order.
  std::vector<HGLOBAL> sons(HGLOBAL parent, int level, const std::vector<std::string>& texts) {
    std::vector<HGLOBAL> out;
    for (const std::string& t : texts) {
      HGLOBAL n = node(parent, level, t);
      set(out.empty() ? parent : out.back(), out.empty() ? &NodoQ::firstSon : &NodoQ::nextBrother, n);
      // Added only after the link is set: until then an empty list means "first son", and back()
      // is the previous brother. For "uno", "due" the parent's firstSon becomes uno and uno's
      // nextBrother becomes due, whose own stays null. A second call for the same parent would
      // replace its firstSon.
      out.push_back(n);
    }
    return out;
  }

  // Leaves out the order argument, so the tests that use it run with the default order of
  // brothers.
  HWND build() {
    return win::creaAlberoThes(window_, kPlace, kTree, root_, nullptr, GetModuleHandleA(nullptr));
  }

  // The texts and data of the items under `parent`, in the view's order.
  static std::vector<std::pair<std::string, HGLOBAL>> items(HWND tree, HTREEITEM parent) {
    // Reads one level only; an item without sons gives an empty list.
    std::vector<std::pair<std::string, HGLOBAL>> out;
    for (auto item = reinterpret_cast<HTREEITEM>(
             SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
         item; item = reinterpret_cast<HTREEITEM>(
                   SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
      char text[300] = {};
      TVITEMA it{};
      it.mask = TVIF_TEXT | TVIF_PARAM;
      it.hItem = item;
      it.pszText = text;
      it.cchTextMax = sizeof text;
      SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
      out.emplace_back(text, reinterpret_cast<HGLOBAL>(it.lParam));
    }
    return out;
  }

  static HTREEITEM child(HWND tree, HTREEITEM parent, size_t index) {
    auto item = reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
    // Counts from 0 in the view's order; an index past the last brother gives null.
    for (size_t i = 0; item && i < index; ++i)
      item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
    return item;
  }

  HWND window_ = nullptr;
  HGLOBAL root_ = nullptr;
  std::vector<HGLOBAL> blocks_;
};

TEST_F(TreeFixture, BrothersInTheirOrderOfTextSonsUnderTheirParent) {
  // Case does not order; equal texts keep the tree's order.
  const std::vector<HGLOBAL> tops = sons(root_, 1, {"sanita", "Economia", "agricoltura", "economia", "Lavoro"});
  // These hang under "Economia", not under its equal "economia", so the two items can be told
  // apart by their sons as well as by their data.
  const std::vector<HGLOBAL> under = sons(tops[1], 2, {"moneta", "Bilancio", "credito"});
  HWND tree = build();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(GetDlgItem(window_, kTree), tree);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(window_, kPlace)) == FALSE);

  const auto root = child(tree, TVI_ROOT, 0);
  ASSERT_NE(root, nullptr);
  const std::vector<std::pair<std::string, HGLOBAL>> expectTops = {
      {"agricoltura", tops[2]}, {"Economia", tops[1]}, {"economia", tops[3]}, {"Lavoro", tops[4]}, {"sanita", tops[0]}};
  EXPECT_EQ(items(tree, root), expectTops);
  const std::vector<std::pair<std::string, HGLOBAL>> expectSons = {
      {"Bilancio", under[1]}, {"credito", under[2]}, {"moneta", under[0]}};
  EXPECT_EQ(items(tree, child(tree, root, 1)), expectSons);
  // Position 2 is "economia", which has no sons of its own.
  EXPECT_TRUE(items(tree, child(tree, root, 2)).empty());

  // Built again: the first view gives way to the second.
  HWND again = build();
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(IsWindow(tree));
  EXPECT_EQ(items(again, child(again, TVI_ROOT, 0)).size(), 5u);
}

TEST_F(TreeFixture, StoredOrderKeptAtEveryLevelEachSonUnderItsOwnParent) {
  const std::vector<HGLOBAL> tops = sons(root_, 1, {"zeta", "Alfa", "beta"});
  const std::vector<HGLOBAL> underZeta = sons(tops[0], 2, {"3", "1", "2"});
  const std::vector<HGLOBAL> underBeta = sons(tops[2], 2, {"y", "x"});
  // Like the other groups of several brothers here, "b", "a" is out of text order, so sorting at
  // any level would show.
  const std::vector<HGLOBAL> underOne = sons(underZeta[1], 3, {"b", "a"});
  const std::vector<HGLOBAL> underX = sons(underBeta[1], 3, {"q"});
  HWND tree = win::creaAlberoThes(window_, kPlace, kTree, root_, nullptr, GetModuleHandleA(nullptr),
                                  win::BrotherOrder::asStored);
  ASSERT_NE(tree, nullptr);
  const auto root = child(tree, TVI_ROOT, 0);
  using Items = std::vector<std::pair<std::string, HGLOBAL>>;
  const HTREEITEM zeta = child(tree, root, 0);
  const HTREEITEM beta = child(tree, root, 2);
  const struct {
    const char* what;
    HTREEITEM parent;
    Items expected;
  } levels[] = {
      {"tops", root, {{"zeta", tops[0]}, {"Alfa", tops[1]}, {"beta", tops[2]}}},
      {"under zeta", zeta, {{"3", underZeta[0]}, {"1", underZeta[1]}, {"2", underZeta[2]}}},
      {"under Alfa", child(tree, root, 1), {}},
      {"under beta", beta, {{"y", underBeta[0]}, {"x", underBeta[1]}}},
      {"under zeta's 1", child(tree, zeta, 1), {{"b", underOne[0]}, {"a", underOne[1]}}},
      {"under zeta's 3", child(tree, zeta, 0), {}},
      {"under beta's x", child(tree, beta, 1), {{"q", underX[0]}}},
      {"under beta's y", child(tree, beta, 0), {}},
  };
  for (const auto& level : levels) {
    SCOPED_TRACE(level.what);
    // Stops the test before items() is asked for the sons of a null item.
    ASSERT_NE(level.parent, nullptr);
    EXPECT_EQ(items(tree, level.parent), level.expected);
  }
}

TEST_F(TreeFixture, LoopsRefusedWithoutAView) {
  const std::vector<HGLOBAL> tops = sons(root_, 1, {"uno", "due"});
  const std::vector<HGLOBAL> under = sons(tops[0], 2, {"tre"});
  // The first case makes the chain uno, due, uno; the second makes uno its own grandson through
  // tre. Both links were null before, so writing null after each case restores the tree.
  struct Case {
    const char* what;
    HGLOBAL from;
    HGLOBAL NodoQ::*member;
    HGLOBAL to;
  } cases[] = {{"brothers", tops[1], &NodoQ::nextBrother, tops[0]},
               {"a son back to its parent", under[0], &NodoQ::firstSon, tops[0]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set(c.from, c.member, c.to);
    EXPECT_EQ(build(), nullptr);
    EXPECT_EQ(GetDlgItem(window_, kTree), nullptr);
    set(c.from, c.member, nullptr);
  }
  // With both links cut again the same tree builds, so it was the loops that were refused.
  EXPECT_NE(build(), nullptr);
}

}  // namespace
}  // namespace tolmeris
