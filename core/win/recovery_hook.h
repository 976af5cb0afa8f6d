// The repair of a database whose last update was cut short, as the opening
// of a database asks for it.
#pragma once

#include <windows.h>

namespace tolmeris::core {

// Puts the session's database back into a consistent state after an update
// that did not finish (its definition carries no consistency mark). Above 0
// when the database was repaired and its definition may be read; 0 or below
// when it was not (whatever had to be said has been said).
LONG repairInterruptedUpdate(HWND owner, HGLOBAL session);

}  // namespace tolmeris::core
