// silvane.dll, the saved searches: the dialog procedures that save the query
// being composed under a label, recall a saved search, and change labels or
// withdraw searches. Callers load the library by name, take a procedure by
// name and run it with a template of the session's language set.
#pragma once

#include <windows.h>

#include "tolmeris/profile_file.h"

// The parameter of "InserisciProfilo": the session and the handle of the
// engine text of the query being saved (the caller keeps it).
struct ParametriProfilo {
  HGLOBAL sessione;
  HGLOBAL testoQuery;
};

// The recall block that CercaProfiliProc ends with (a movable block); the
// caller frees its engine-text handle and the block.
using tolmeris::profiles::ProfiloRicerca;

extern "C" {
// "InserisciProfilo", parameter: ParametriProfilo*. 1 saved, 0 nothing, -1 failure.
INT_PTR CALLBACK ProfiliProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// "CercaProfili", parameter: the session. The ProfiloRicerca handle, 0, -1.
INT_PTR CALLBACK CercaProfiliProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// "ModProfiliP", parameter: the session. 1, 0, -1.
INT_PTR CALLBACK ModProfiliProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// "ModificaProfilo", run by ModProfiliP over its list. 1 changed, 0, -1.
INT_PTR CALLBACK ModificaProfilo(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// A layout dialog without a caller: 1 on OK, 0 on Cancel.
INT_PTR CALLBACK LayoutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}
