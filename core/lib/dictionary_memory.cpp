/*
 * Retries a tree load that runs out of memory, freeing one tree not marked as wanted before each
 * new try.
 */
#include "tolmeris/dictionary_memory.h"

namespace tolmeris::thesaurus {

TreeLoad loadMakingRoom(const std::function<TreeLoad()>& load, std::span<const DictionarySlot> dictionaries) {
  for (;;) {
    const TreeLoad result = load();
    if (result != TreeLoad::outOfMemory) return result;
    const DictionarySlot* other = nullptr;
    for (const DictionarySlot& d : dictionaries) {
      if (!d.wanted && d.hasTree()) {
        other = &d;
        break;
      }
    }
    if (!other) return TreeLoad::outOfMemory;
    // hasTree must turn false here, or the loop picks this slot again.
    other->freeTree();
  }
}

}  // namespace tolmeris::thesaurus
