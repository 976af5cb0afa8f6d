// Exports of the dictionaries library lexara: the management of hierarchical
// thesauri (the main program's command 259 calls `thesauri`) and of synonym
// dictionaries (command 260, `sinonimi`), the table dictionaries (command
// 262), the thesauri attached to each database (command 278), the second set
// of entry points that reach the same dialogs for either kind of dictionary,
// and their dialog procedures. Callers load the library by name and bind the
// exports through the pointer types below.
#pragma once

#include <windows.h>

#include <cstdint>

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

// The list of synonym dictionaries (dialog "SinonimiProc"): new, open,
// delete, register; new and opened ones are edited in "thsDefin". Results as
// `thesauri`.
LEXARA_API LONG WINAPI sinonimi(HWND owner, HGLOBAL session);

// The synonym editor on "thsDefin": its parameter is the dictionary's full
// path; it ends with 1 (OK, saved) or 0.
LEXARA_API INT_PTR CALLBACK thsDefinProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The table dictionaries: "SceltaTabBox2" runs SceltaTabProc, its parameter
// the session (it ends with 0); "DizioBox" runs DizioDlgProc, its parameter a
// DizioParam, and ends with 1 (Ok), 2 (Annulla) or 0 (a failure).
struct DizioParam {
  int16_t mode;   // 2: an existing list is edited
  int32_t field;  // the field's number
};
LEXARA_API INT_PTR CALLBACK SceltaTabProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LEXARA_API INT_PTR CALLBACK DizioDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The settings of a thesaurus print ("StampaDizioProc"), and the abort
// dialog ("AbortDlg") and abort procedure of the library's prints.
LEXARA_API INT_PTR CALLBACK StampaDizioProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LEXARA_API INT_PTR CALLBACK AbortDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LEXARA_API BOOL CALLBACK AbortProc(HDC dc, int code);

// The thesauri attached to each database ("ImpThesProc", the main program's
// command 278): its parameter is the session; 1 after saving, 0 otherwise.
LEXARA_API INT_PTR CALLBACK ImpThesProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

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
using PFN_sinonimi = decltype(&sinonimi);
