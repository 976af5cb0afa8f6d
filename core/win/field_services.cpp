/*
 * Hands dictionary loads, frees and first-key searches straight on to the suite's own calls,
 * keeping no state; a null dictionary handle becomes false.
 */
#include "field_services.h"

#include "tolmeris/bastrel.h"

namespace tolmeris::core {

bool loadFieldDictionary(const char* name, HGLOBAL session, HGLOBAL* dictionary) {
  *dictionary = leggiDict(name, session);
  return *dictionary != nullptr;
}

void freeFieldDictionary(HGLOBAL dictionary) {
  freeDizionario(dictionary);
}

LONG firstKeyPosition(const std::string& folder, int field, int length, HGLOBAL session) {
  return contaChiavi(folder.c_str(), field, length, session);
}

}  // namespace tolmeris::core
