// Exports of the core library bastrel. Programs link it by import; a library
// that binds it by name uses the pointer types below.
#pragma once

#include <windows.h>

#include "tolmeris/sessione.h"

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

// File waits: open a shared file, waiting in a dialog while another process
// holds it. A handle, -1 on another error (the caller reports it), -2 when the
// user gave up waiting.
BASTREL_API HFILE WINAPI OpenFileWait(HWND owner, LPCSTR file, UINT mode, LONG unused);
BASTREL_API HANDLE WINAPI CreateFileWait(HWND owner, LPCSTR file, DWORD access, DWORD share, DWORD disposition,
                                         LONG unused);
BASTREL_API INT_PTR CALLBACK WaitFileProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The database lock: fdef.def held open exclusively by the session that updates the database.
BASTREL_API LONG WINAPI testLock(HWND owner, HWND caller, HGLOBAL session);
BASTREL_API LONG WINAPI testLockNoWait(HWND caller, HGLOBAL session);
BASTREL_API LONG WINAPI GetTotDoc(HWND caller, HGLOBAL session);
BASTREL_API LONG_PTR WINAPI testLockLock(HWND owner, HWND caller, HGLOBAL session);
BASTREL_API LONG WINAPI testLockLockNoWait(HWND caller, HGLOBAL session);
BASTREL_API void WINAPI unlockDB(HGLOBAL session);

// The catalogue of databases.
BASTREL_API LONG WINAPI GetCodeBD(LPCSTR name, HGLOBAL session, LONG* kind);
BASTREL_API LONG WINAPI GetNameBD(LPSTR name, LONG code, HGLOBAL session, LONG* kind);
BASTREL_API LONG WINAPI GetDatabases(HWND window, HWND listBox, HGLOBAL session);
BASTREL_API HGLOBAL WINAPI leggiListaDatabase(HGLOBAL session, HWND window, LONG* count);

// Layouts and packed fonts.
BASTREL_API LONG WINAPI leggiDefout(HWND window, SessioneDB* locked, HGLOBAL session);
BASTREL_API void WINAPI leggiFont(LOGFONTA* font, LPCSTR packed);
BASTREL_API void WINAPI scriviFont(const LOGFONTA* font, LPSTR packed);
BASTREL_API LONG WINAPI readFont(LOGFONTA* font, HFILE file);
BASTREL_API LONG WINAPI writeFont(const LOGFONTA* font, HFILE file);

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
using PFN_OpenFileWait = decltype(&OpenFileWait);
using PFN_CreateFileWait = decltype(&CreateFileWait);
using PFN_testLock = decltype(&testLock);
using PFN_testLockNoWait = decltype(&testLockNoWait);
using PFN_GetTotDoc = decltype(&GetTotDoc);
using PFN_testLockLock = decltype(&testLockLock);
using PFN_testLockLockNoWait = decltype(&testLockLockNoWait);
using PFN_unlockDB = decltype(&unlockDB);
using PFN_GetCodeBD = decltype(&GetCodeBD);
using PFN_GetNameBD = decltype(&GetNameBD);
using PFN_GetDatabases = decltype(&GetDatabases);
using PFN_leggiListaDatabase = decltype(&leggiListaDatabase);
using PFN_leggiDefout = decltype(&leggiDefout);
using PFN_AsciToLong = decltype(&AsciToLong);
using PFN_AsciToWord = decltype(&AsciToWord);
using PFN_LongToAsci = decltype(&LongToAsci);
using PFN_WordToAsci = decltype(&WordToAsci);

// Control ids of the wait dialog "WaitFileProc".
inline constexpr int kWaitSecondsControl = 341;
inline constexpr int kWaitFileControl = 344;

// An entry of the list of databases that leggiListaDatabase returns.
struct VoceListaDatabase {
  char name[24];  // up to 20 characters and a NUL, trailing blanks cut
  int32_t code;
  int32_t kind;
};
static_assert(sizeof(VoceListaDatabase) == 32);

// Results of the file waits and the lock.
inline constexpr LONG kWaitCancelled = -2;
