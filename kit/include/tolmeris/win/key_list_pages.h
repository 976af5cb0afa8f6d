// The key list of a field in a dialog: the index file of a field or
// sub-field, read page by page into a list box through the core's key list
// reader, with the running count, the paging buttons "<<" and ">>" and
// Escape to stop a long reading. The main program's key list and the query
// library's share it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/key_list.h"

namespace tolmeris::win {

// What the key list of a field shows.
struct KeyListTarget {
  std::string name;  // the field's or sub-field's name
  std::string file;  // the index file's full path
  size_t keyLength = 0;
  int type = 0;       // the field's type, or the sub-field's
  bool wordIndex = false;
  HGLOBAL dictionary = nullptr;  // a dictionary field's Dizionario
};

// The field whose code is `code`, or the sub-field of a structure field whose
// code it is; its word index ("find%d.ftx", "st%03d%03d.ftx") when
// `wordIndex` and the field is not of type 1 or 2. None for no such code.
std::optional<KeyListTarget> keyListTarget(HGLOBAL session, std::string_view code, bool wordIndex);

// Lines of a page: 32,767, or the number that the environment variable
// TOLMERIS_KEY_LIST_PAGE gives (for tests of the paging).
size_t keyListPageCapacity();

// True when Escape was pressed: keyboard messages are taken off the queue
// (and dropped) to look for it; with `discardMouse` mouse messages are
// dropped too; every other message stays queued.
bool escapePressed(bool discardMouse = false);

enum : int { kPageRead = 1, kPageStopped = 0, kPageFailed = -1, kIndexMissing = 2 };

class KeyListPages {
 public:
  KeyListPages(HGLOBAL session, KeyListTarget target) : session_(session), target_(std::move(target)) {}
  const KeyListTarget& target() const { return target_; }
  keylist::KeyPages& pages() { return pages_; }

  // Reads the current page into `list` (emptied first) and the running count
  // into the static `count`: kPageRead, kPageStopped (Escape: the keys read
  // stay), kPageFailed ("F003" shown, or the wait given up) or kIndexMissing.
  // A page that fills up keeps where the next starts; *becamePaged says that
  // this made the list paged.
  int read(HWND dialog, HWND list, HWND count, bool* becamePaged = nullptr);

  // Lists each readable form once a page (the first key read keeps it) and
  // keeps the stored key of each line, its item data being the key's place.
  void listDistinctForms() { distinct_ = true; }
  // The stored key of a line's item data (distinct forms only).
  std::string storedKey(LPARAM data) const {
    const auto at = static_cast<size_t>(data);
    return at < storedKeys_.size() ? storedKeys_[at] : std::string();
  }

 private:
  HGLOBAL session_;
  KeyListTarget target_;
  keylist::KeyPages pages_;
  bool distinct_ = false;
  std::vector<std::string> storedKeys_;
};

// The two paging buttons "<<" (432) and ">>" (433), 34 by 22 pixels, made
// under the Cancel button at its left edge.
void makePagingButtons(HWND dialog, HFONT font);

}  // namespace tolmeris::win
