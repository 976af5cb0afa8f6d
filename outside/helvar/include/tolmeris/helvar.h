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

using PFN_search = decltype(&search);
using PFN_searchBool = decltype(&searchBool);
