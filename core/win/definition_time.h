// The definition time of a session and the database lock.
//
// A session keeps the creation time that fdef.def had when it read the
// definition; a different time later means that someone changed the
// definition. Where the file system gives the last write time as the
// creation time, every write counts, the session's own writes too. While a
// session holds the lock nobody else can write fdef.def, so when its time was
// current as it took the lock, every change until it lets go is its own: it
// then adopts the file's new time instead of taking its own work for a change.
#pragma once

#include <windows.h>

namespace tolmeris::core {

// The creation time of an open file; zero when it cannot be had.
FILETIME creationTimeOf(HANDLE file);

inline bool sameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The definition file that the session holds open as the database lock, or 0.
HANDLE heldDefinition(HGLOBAL session);

// While the session holds the lock: true when only the session itself can
// have changed fdef.def since it stored its definition time.
bool onlyOwnChanges(HGLOBAL session);

// The session has read the definition through the lock it holds: its time
// is the file's, and what it writes from now on is its own.
void noteDefinitionRead(HGLOBAL session);

}  // namespace tolmeris::core
