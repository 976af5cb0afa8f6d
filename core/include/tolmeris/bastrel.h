// Exports of the core library bastrel. Programs link it by import; a library
// that binds it by name uses the pointer types below.
#pragma once

#include <windows.h>

#ifdef TOLMERIS_BUILDING_BASTREL
#define BASTREL_API extern "C"
#else
#define BASTREL_API extern "C" __declspec(dllimport)
#endif

// Folders, language and file names of the session.
BASTREL_API void WINAPI initLib(HWND owner, HINSTANCE program, HGLOBAL session);
BASTREL_API LONG WINAPI leggiPath(HWND owner, HGLOBAL session);
BASTREL_API LONG WINAPI GetLanguage(HWND unused, HGLOBAL session);
BASTREL_API HGLOBAL WINAPI leggiIni(HWND unused, HGLOBAL session);
BASTREL_API HGLOBAL WINAPI componiNomeFile(LPCSTR file, HGLOBAL session);
BASTREL_API HGLOBAL WINAPI componiNomeFileLocal(LPCSTR file, HGLOBAL session);
BASTREL_API LONG WINAPI readPath(HGLOBAL session);
BASTREL_API LONG WINAPI creaDirLocale(HGLOBAL session);

// The number routines, the same as notelk's.
BASTREL_API LONG WINAPI AsciToLong(LPCSTR buffer, LONG offset);
BASTREL_API WORD WINAPI AsciToWord(LPCSTR buffer, LONG offset);
BASTREL_API void WINAPI LongToAsci(LONG value, LPSTR buffer, LONG offset);
BASTREL_API void WINAPI WordToAsci(WORD value, LPSTR buffer, LONG offset);

using PFN_initLib = decltype(&initLib);
using PFN_leggiPath = decltype(&leggiPath);
using PFN_GetLanguage = decltype(&GetLanguage);
using PFN_leggiIni = decltype(&leggiIni);
using PFN_componiNomeFile = decltype(&componiNomeFile);
using PFN_componiNomeFileLocal = decltype(&componiNomeFileLocal);
using PFN_readPath = decltype(&readPath);
using PFN_creaDirLocale = decltype(&creaDirLocale);
using PFN_AsciToLong = decltype(&AsciToLong);
using PFN_AsciToWord = decltype(&AsciToWord);
using PFN_LongToAsci = decltype(&LongToAsci);
using PFN_WordToAsci = decltype(&WordToAsci);
