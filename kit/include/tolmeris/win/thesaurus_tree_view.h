// A thesaurus in memory (tree Q, thesaurus_tree.h) shown as a tree view: the
// view of the dictionary dialogs of the query, of data entry and of the
// modification of a record.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tolmeris::win {

// The most nodes a walk of a tree visits: a damaged tree (a loop of
// brothers) ends the walk there.
inline constexpr size_t kMaxTreeWalk = 5'000'000;

// The root of a dictionary's tree (0 when not loaded) and its name.
HGLOBAL dictionaryRoot(HGLOBAL dictionary, std::string* name = nullptr);

// The order of brothers in a tree view: by their text, or as the tree holds
// them (each added after the last, which costs no comparison).
enum class BrotherOrder { byText, asStored };

// `creaAlberoThes`: a tree view in the place of control `place` of `dialog`
// (which it hides), with id `id`, created for `instance`, in `font`: a first
// item "root" and under it every term of the tree of `root`, brothers in
// `order` (by text: the user's language's order without regard to case, equal
// texts in the tree's order); each item's data is its node. A view `id`
// already there goes first. Nullptr, and no view, when the view or an item
// could not be made, the tree is longer than kMaxTreeWalk or a node comes
// twice in it.
HWND creaAlberoThes(HWND dialog, int place, int id, HGLOBAL root, HFONT font, HINSTANCE instance,
                    BrotherOrder order = BrotherOrder::byText);

// The terms of the path of the tree view's selected item, from the top
// level down; empty with no selection (or on the "root" item).
std::vector<std::string> selectedTermPath(HWND tree);

// The trees' font, "MS Sans Serif" 8 points, normal weight; the caller
// deletes it.
HFONT thesaurusTreeFont();

}  // namespace tolmeris::win
