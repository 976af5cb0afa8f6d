#include "field_services.h"

namespace tolmeris::core {

// Dictionaries are not loaded by this library yet: a dictionary field opens
// with no dictionary (handle 0), and there is nothing to free.
bool loadFieldDictionary(const char*, HGLOBAL, HGLOBAL* dictionary) {
  *dictionary = nullptr;
  return true;
}

void freeFieldDictionary(HGLOBAL) {}

// Key indexes are not searched by this library yet: the position is 0, as
// for an index that holds no key.
LONG firstKeyPosition(const std::string&, int, int, HGLOBAL) {
  return 0;
}

}  // namespace tolmeris::core
