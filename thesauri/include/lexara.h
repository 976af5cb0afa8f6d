// Exports of the dictionaries library lexara: the management of hierarchical
// thesauri (the main program's command 259 calls `thesauri`), the second set
// of entry points that reach the same dialogs for either kind of dictionary,
// and their dialog procedures. Callers load the library by name and bind the
// exports through the pointer types below.
#pragma once

#include <windows.h>

#ifdef TOLMERIS_BUILDING_LEXARA
#define LEXARA_API extern "C"
#else
#define LEXARA_API extern "C" __declspec(dllimport)
#endif

// The list of thesauri (dialog "ThesaurusProc"): new, open, delete, register.
// 1 done or cancelled; -1 when opening a thesaurus failed or the question of
// a deletion cannot be built; 0 when memory ran out.
LEXARA_API LONG WINAPI thesauri(HWND owner, HGLOBAL session);

// `date` is a movable block of three 32-bit values {day, month, year} that
// dates the header of a thesaurus converted from the older layout (0: today).
LEXARA_API LONG WINAPI nuovoDict(HWND owner, HGLOBAL session, HGLOBAL date);
LEXARA_API LONG WINAPI apriDict(HWND owner, HGLOBAL session, HGLOBAL date);
LEXARA_API LONG WINAPI cancellaDict(HWND owner, HGLOBAL session, HGLOBAL date);
LEXARA_API LONG WINAPI addDict(HWND owner, HGLOBAL session);

// Dialog procedures: "DictNew" and "DictAdd" run DictNewProc, "LeggiDizionari"
// and "LeggiDizionariDel" run LeggiDizionari (which ends with a movable block
// holding the chosen dictionary's file name, 0 on Annulla, -1 when the list
// cannot be read), "CreaDict" runs DictProc and "OpenDict" runs OpenDict.
// Each is started by the library's own entry points, which set the
// library's current dictionary first.
LEXARA_API INT_PTR CALLBACK DictNewProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LEXARA_API INT_PTR CALLBACK LeggiDizionari(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LEXARA_API INT_PTR CALLBACK DictProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LEXARA_API INT_PTR CALLBACK OpenDict(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A message box of the library's own look: its parameter points to the
// handle of a block holding the text; button 2 (hidden) ends it with 1.
LEXARA_API INT_PTR CALLBACK MsgDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// MsgDlgProc's own message: the wrapped text needs a taller box (wParam the
// new client width, lParam its height).
inline constexpr UINT kMessageResize = WM_USER + 2336;

using PFN_thesauri = decltype(&thesauri);
using PFN_nuovoDict = decltype(&nuovoDict);
using PFN_apriDict = decltype(&apriDict);
using PFN_cancellaDict = decltype(&cancellaDict);
using PFN_addDict = decltype(&addDict);
