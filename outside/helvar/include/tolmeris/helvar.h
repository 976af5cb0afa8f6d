// Exports of the query engine helvar. Callers load it by name for one query
// and look these up by name (the names carry no decoration).
#pragma once

#include <windows.h>

#ifdef TOLMERIS_BUILDING_HELVAR
#define HELVAR_API extern "C"
#else
#define HELVAR_API extern "C" __declspec(dllimport)
#endif

// Evaluates a query text (ended by "#") on the session's open database and
// writes the session's current result set. The number of records found; 0
// when none, or after a message on a query it cannot run. The mode word is
// accepted and changes nothing.
HELVAR_API LONG WINAPI search(LPCSTR text, HGLOBAL session, HWND owner, LONG mode);

// The same for the expression tree of the standard query dialog: `root` is
// the handle of its root NodoEspressione (0: nothing to search, result 0).
HELVAR_API LONG WINAPI searchBool(HGLOBAL root, HGLOBAL session, HWND frame, LONG mode);

// How the last search or searchBool of the calling thread ended: 1 the query
// ran (its result says what it found, 0 for nothing); 0 nothing was searched
// (no tree, no open database); -1 the query could not run and its message
// was shown (a malformed query, a file that cannot be opened or is damaged,
// no memory); -2 the user gave up the wait for the database. After -1 or -2
// the current result set is empty and a caller shows no "nothing found".
HELVAR_API LONG WINAPI searchOutcome(void);

using PFN_search = decltype(&search);
using PFN_searchBool = decltype(&searchBool);
using PFN_searchOutcome = decltype(&searchOutcome);

// Whether the query that the engine, loaded as `engine`, just ran on this
// thread failed or was given up (an engine without searchOutcome: it ran).
inline bool searchFailed(HMODULE engine) {
  const auto outcome =
      reinterpret_cast<PFN_searchOutcome>(reinterpret_cast<void (*)()>(GetProcAddress(engine, "searchOutcome")));
  return outcome && outcome() < 0;
}
