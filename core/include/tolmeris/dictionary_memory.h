// Loading a dictionary's tree when memory runs short: the tree of another
// dictionary field of the same definition is freed, and the load tried
// again, until it loads or no other tree is left to free. The freed trees
// load again on demand when their fields next translate a code.
#pragma once

#include <functional>
#include <span>

namespace tolmeris::thesaurus {

enum class TreeLoad { loaded, outOfMemory, failed };

// A dictionary of the definition, in field order, as the load sees it.
struct DictionarySlot {
  bool wanted = false;  // the dictionary whose tree is being loaded
  std::function<bool()> hasTree;
  std::function<void()> freeTree;
};

// Runs `load`; while it runs out of memory, frees the tree of the first
// other dictionary in `dictionaries` that has one and runs it again.
// outOfMemory when memory ran out with no other tree left to free.
TreeLoad loadMakingRoom(const std::function<TreeLoad()>& load, std::span<const DictionarySlot> dictionaries);

}  // namespace tolmeris::thesaurus
