// A record handed to the modification library carvix, loaded by name at each
// use, and what follows a saved modification: carvix rewrites the record
// and logs its text before and after the change inside one journalled
// update, and leaves the database lock held for the caller, which gives it
// back here. The main program's Modify and the index examiner share it.
#pragma once

#include <windows.h>

namespace tolmeris::win {

// Writes `record` into the session as the record to modify and runs
// carvix's ModificaProc(owner, session): 1 when the record was saved (the
// lock released), else 0 (carvix missing, "G007" shown; or nothing saved).
// *carvixResult gets carvix's own answer (0 when it could not be called):
// -1 a failed save that carvix has reported, -2 a wait given up.
LONG consegnaModifica(HWND owner, HGLOBAL session, LONG record, LONG* carvixResult = nullptr);

}  // namespace tolmeris::win
