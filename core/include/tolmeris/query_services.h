// What the main program and the query-composition library share about a
// query run: the three search flags, the free-query dialog's entry point, and
// the message that announces a result to the frame.
#pragma once

#include <windows.h>

#include <cstdint>

// The frame is told that a query has a result to show. wParam carries the
// refine flag of the run (1 when the result came from a refinement, 0 for a
// new search), not a result; lParam is not used.
inline constexpr UINT MSG_RISULTATO_QUERY = 0x401;

// The search flags of the main program, with their widths as they pass by address.
using RaffinaRicerca = int32_t;   // above 0: combine with the previous result set
using CercaInFinestra = int16_t;  // 1: combine with the set of the active result window
using FinestraUsata = int16_t;    // set to 1 when the active window's set was used

// The free-query dialog of the query-composition library, loaded by name:
// (owner window, session, the three flags, the active session child window) -> 1.
using PFN_queryLibera = LONG(WINAPI*)(HWND owner, HGLOBAL session, RaffinaRicerca* raffinaRicerca,
                                      CercaInFinestra* cercaInFinestra, FinestraUsata* finestraUsata, HWND activeChild);
