// The session's chain of query settings, one movable block per database
// (SessioneDB::optionChain), as the main program reads them from option.dat:
// the record-list field, the record windows' place, the proximity distance
// and the case flag. The query library reads the distance from it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

struct DescrittoreOpzioni {
  char database[24];
  char listField[32];
  int32_t reserved[5];  // 0-3: x, y, width and height of the database's record windows (0 = not set)
  int32_t distance;
  int32_t caseFlag;
  HGLOBAL next;
};

namespace tolmeris {

// The block of the chain from `first` whose database name is `name` exactly,
// or 0. A chain that loops ends the search.
inline HGLOBAL cercaBloccoNome(const char* name, HGLOBAL first) {
  int steps = 0;
  for (HGLOBAL at = first; at && steps < 100000; ++steps) {
    auto* d = static_cast<DescrittoreOpzioni*>(GlobalLock(at));
    if (!d) return nullptr;
    const bool same = strncmp(d->database, name, sizeof d->database) == 0;
    HGLOBAL next = d->next;
    GlobalUnlock(at);
    if (same) return at;
    at = next;
  }
  return nullptr;
}

}  // namespace tolmeris
