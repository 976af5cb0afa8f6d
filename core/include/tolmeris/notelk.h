// Exports of the message library notelk. Programs link it by import; a
// library that binds it by name uses the pointer types below, so that the
// arguments cannot be mistaken.
#pragma once

#include <windows.h>

#ifdef TOLMERIS_BUILDING_NOTELK
#define NOTELK_API extern "C"
#else
#define NOTELK_API extern "C" __declspec(dllimport)
#endif

// Loads the index of the session's message file; entries loaded + 1, or 0.
NOTELK_API LONG WINAPI CaricaTabella(HWND owner, HGLOBAL session);
// The text of `code` with its first "xxx" replaced by `insert`; a movable
// block that the caller frees, or 0.
NOTELK_API HGLOBAL WINAPI errore(LPCSTR code, LPCSTR insert, HGLOBAL session);
NOTELK_API HGLOBAL WINAPI errore2(LPCSTR code, LPCSTR first, LPCSTR second, HGLOBAL session);
// Shows the text that errore / errore2 build; 1 when shown, 0 otherwise.
NOTELK_API LONG WINAPI messErrore(LPCSTR code, LPCSTR insert, HGLOBAL session);
NOTELK_API LONG WINAPI messErrore2(LPCSTR code, LPCSTR first, LPCSTR second, HGLOBAL session);
// A 300-byte block with the raw text of `code`, for a status bar; or 0.
NOTELK_API HGLOBAL WINAPI msgBar(LPCSTR code, HGLOBAL session);

// The core library carries the same four routines under the same names.
#ifndef TOLMERIS_BUILDING_BASTREL
NOTELK_API LONG WINAPI AsciToLong(LPCSTR buffer, LONG offset);
NOTELK_API WORD WINAPI AsciToWord(LPCSTR buffer, LONG offset);
NOTELK_API void WINAPI LongToAsci(LONG value, LPSTR buffer, LONG offset);
NOTELK_API void WINAPI WordToAsci(WORD value, LPSTR buffer, LONG offset);
#endif

using PFN_CaricaTabella = decltype(&CaricaTabella);
using PFN_errore = decltype(&errore);
using PFN_errore2 = decltype(&errore2);
using PFN_messErrore = decltype(&messErrore);
using PFN_messErrore2 = decltype(&messErrore2);
using PFN_msgBar = decltype(&msgBar);

// Size of the block that msgBar returns.
inline constexpr size_t kStatusTextBlock = 300;
