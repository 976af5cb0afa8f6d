// The repair of a database whose last update was cut short, as the opening
// of a database and the start of a new update ask for it.
#pragma once

#include <windows.h>

namespace tolmeris::core {

// Replays the journal of the session's database under the database lock
// (taken here, or the one the session holds). 1 when the database is
// consistent again (or was already), -1 when the journal could not repair it
// (whatever had to be said has been said).
LONG eseguiRecovery(HWND owner, HGLOBAL session);

// Puts the session's database back into a consistent state after an update
// that did not finish (its definition carries no consistency mark): the
// replay, or the rebuild that the user accepts when the replay fails. Above 0
// when the database was repaired and its definition may be read; 0 or below
// when it was not.
LONG repairInterruptedUpdate(HWND owner, HGLOBAL session);

// Rebuilds a database from its own record texts through the indexing
// library: 1 rebuilt, 0 not (cancelled, failed, or the library missing),
// -1 the lock could not be taken.
LONG ricostruisciDatabase(HWND owner, HGLOBAL session);

}  // namespace tolmeris::core
