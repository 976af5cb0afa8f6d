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

// The open database's definition in memory. leggiInfo: 1 read, 0 failed
// (the session then has no open database). testVariazioni: 1 unchanged (the
// record count in *count), 0 changed, below 0 the definition could not be
// opened (-2: the user gave up waiting). refreshDatabase takes that result
// as its mode: below 0 -1; 0 reads the definition again; above 0 adopts the
// count. getNumDoc: the next record number of any database, -1 on failure.
BASTREL_API LONG WINAPI leggiInfo(HWND window, HGLOBAL session);
BASTREL_API LONG WINAPI testVariazioni(HWND window, HGLOBAL session, LONG* count);
BASTREL_API LONG WINAPI refreshDatabase(HWND window, HGLOBAL session, LONG mode, LONG count);
BASTREL_API LONG WINAPI getNumDoc(HWND window, LONG code, HGLOBAL session);

// The record texts and their codec. criptoAlbero builds the decode tree and
// the code table into the session (1, or 0 out of memory); freeRamo frees a
// tree that criptoAlbero built, given its root. codificaBuff and decodeBuff
// give the new block in *out and its length (0 on failure); decodeBuffPointer
// gives the text in committed virtual memory that the caller releases, its
// length in *length. getTestoDoc gives the text of record n (its last byte
// "~", a NUL after it) and its length in *length, kDeletedRecord for a
// deleted record, 0 on failure. The nodes of a tree are declared in
// text_codec.h.
BASTREL_API LONG WINAPI criptoAlbero(HGLOBAL session);
BASTREL_API void WINAPI freeRamo(AlberoCodifica* node);
BASTREL_API LONG WINAPI codificaBuff(HGLOBAL session, HGLOBAL text, LONG length, const VoceCodice* codeTable,
                                     HGLOBAL* out);
BASTREL_API LONG WINAPI decodeBuff(HGLOBAL session, HGLOBAL coded, LONG codedLength, AlberoCodifica* root, LONG bits,
                                   HGLOBAL* out);
BASTREL_API LPSTR WINAPI decodeBuffPointer(HGLOBAL session, LPCSTR coded, LONG codedLength, AlberoCodifica* root,
                                           LONG bits, LONG* length);
BASTREL_API HGLOBAL WINAPI getTestoDoc(HWND window, HGLOBAL session, LONG record, LONG* length);
BASTREL_API LONG WINAPI potenza(LONG base, LONG exponent);

// Results: the record number of the i-th document of a bitmap or of a list
// (0 when there is none); the result list file docarray in the local root;
// the cut of a bitmap to its first 32,766 records (always 32767).
BASTREL_API LONG WINAPI takeDocMem(HWND unused, LONG i, const BYTE* bitmap, HGLOBAL list, HGLOBAL session);
BASTREL_API LONG WINAPI takeDocMemQuery(HWND unused, LONG i, const BYTE* bitmap, HGLOBAL session);
BASTREL_API LONG WINAPI contaDoc(HWND unused, HGLOBAL session, const BYTE* bitmap);
BASTREL_API LONG WINAPI takeDoc(HWND unused, LONG i, HGLOBAL session);
BASTREL_API LONG WINAPI troncRisQuery(HWND unused, HGLOBAL session, BYTE* bitmap);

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
using PFN_leggiInfo = decltype(&leggiInfo);
using PFN_testVariazioni = decltype(&testVariazioni);
using PFN_refreshDatabase = decltype(&refreshDatabase);
using PFN_getNumDoc = decltype(&getNumDoc);
using PFN_criptoAlbero = decltype(&criptoAlbero);
using PFN_freeRamo = decltype(&freeRamo);
using PFN_codificaBuff = decltype(&codificaBuff);
using PFN_decodeBuff = decltype(&decodeBuff);
using PFN_decodeBuffPointer = decltype(&decodeBuffPointer);
using PFN_getTestoDoc = decltype(&getTestoDoc);
using PFN_potenza = decltype(&potenza);
using PFN_takeDocMem = decltype(&takeDocMem);
using PFN_takeDocMemQuery = decltype(&takeDocMemQuery);
using PFN_contaDoc = decltype(&contaDoc);
using PFN_takeDoc = decltype(&takeDoc);
using PFN_troncRisQuery = decltype(&troncRisQuery);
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

// What getTestoDoc gives for a deleted record.
inline const HGLOBAL kDeletedRecord = reinterpret_cast<HGLOBAL>(static_cast<LONG_PTR>(-1));
