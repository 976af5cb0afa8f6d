// Exports of the core library bastrel. Programs link it by import; a library
// that binds it by name uses the pointer types below.
#pragma once

#include <windows.h>

#include "tolmeris/database_items.h"
#include "tolmeris/recovery.h"
#include "tolmeris/sessione.h"
#include "tolmeris/thesaurus_tree.h"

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

// The recovery journal of an update. The caller holds the database lock for
// the whole update and flushes its own changed files before closeRecovery.
BASTREL_API LONG WINAPI initRecovery(HWND owner, ContestoRecovery* context, HGLOBAL session, LONG operation);
BASTREL_API LONG WINAPI writeRecovery(HWND owner, ContestoRecovery* context, LPCSTR data, LONG field, LONG kind,
                                      LONG subField, LONG offset, LONG length, HGLOBAL session);
BASTREL_API LONG WINAPI writeRecoveryRistruttura(HWND owner, ContestoRecovery* context, LPCSTR data, LONG field,
                                                 LONG kind, LONG subField, LONG offset, LONG length, HGLOBAL session);
BASTREL_API LONG WINAPI closeRecovery(ContestoRecovery* context, HGLOBAL session);
BASTREL_API LONG WINAPI writeRecoveryMod(HWND owner, HGLOBAL session, LONG unused);

// The repair of databases left in the middle of an update. recoveryDatabase:
// the session's database, replayed or (when the user accepts) rebuilt; 1
// repaired or rebuilt, 0 not, -1 on error. recoveryDB: a pass over the
// catalogue that repairs the first database found inconsistent; its code, 0
// when every database is consistent or its rebuild failed, -1 on error.
BASTREL_API LONG WINAPI recoveryDatabase(HWND owner, HGLOBAL session);
BASTREL_API LONG WINAPI recoveryDB(HWND owner, HGLOBAL session, LONG unused);

// Record files: dumps (DBASE.DAT) and the user's record store (fdati.dat).
// GetTotRecEntry: the record count at 400, -1 on failure. CreaListaTolmDoc:
// the (offset, length) pairs of the records by the file's directory, 0 for a
// file without records, -1 on failure ("S043" for a damaged directory).
// CreaListaPntDoc: the pairs of a dump's records walked one by one from 512
// (mode 2) or 0, with the record and field counts in *records and *fields,
// and fdup.ind written through the external sort when a field must not
// repeat; 0 on failure ("S045" with the ordinal of a malformed record). The
// lists are committed virtual memory: the caller releases them with
// VirtualFree(list, 0, MEM_RELEASE).
BASTREL_API LONG WINAPI GetTotRecEntry(HFILE file, HGLOBAL session);
BASTREL_API LONG_PTR WINAPI CreaListaTolmDoc(HFILE file, HGLOBAL session);
BASTREL_API LONG_PTR WINAPI CreaListaPntDoc(HFILE file, LONG* records, LONG* fields, LONG mode, HGLOBAL session);

// Key indexes. getKey: the byte position of a key's record in an open index
// file, -1 when absent. EnumKeys: every key of a field, in file order, to
// `function`; 1 / 0. contaChiavi: the position of the first key beginning
// with "D" (the file size when none, 1 without an index file, -1 on error).
// GetLenghtField: the key length of a field (level 0) or of its sub-field.
// GetIndexClass: the field-table index of a field or sub-field code.
// myhstrcmp, mylstrncmp: texts compared as signed bytes (mylstrncmp gives 0
// once `a` ends: a prefix matches).
BASTREL_API LONG WINAPI getKey(LPCSTR buffer, LONG offset, LONG field, LONG level, HFILE index, HGLOBAL session);
BASTREL_API LONG WINAPI EnumKeys(HWND window, HWND owner, LPCSTR database, LPCSTR fieldCode, LPARAM user,
                                 EnumKeysProc function);
BASTREL_API LONG WINAPI contaChiavi(LPCSTR folder, LONG field, LONG length, HGLOBAL session);
BASTREL_API LONG WINAPI GetLenghtField(LONG field, LONG level, HGLOBAL session);
BASTREL_API LONG WINAPI GetIndexClass(LPCSTR code, LONG* subField, HGLOBAL session);
BASTREL_API LONG WINAPI myhstrcmp(LPCSTR a, LPCSTR b);
BASTREL_API LONG WINAPI mylstrncmp(LPCSTR a, LPCSTR b, LONG n);
BASTREL_API LONG WINAPI myhstrlen(LPCSTR text);

// The database-items interface, the copy that expands compressed files, the
// resize of committed memory and the RTF stripper.
BASTREL_API HGLOBAL WINAPI CreateDBItems(HWND window, LPCSTR name);
BASTREL_API LONG WINAPI GetFieldsCount(HWND owner, HGLOBAL items);
BASTREL_API LONG WINAPI GetField(HWND owner, HGLOBAL items, LONG index, LPSTR name, LPSTR code);
BASTREL_API LONG WINAPI GetFieldItems(HWND owner, HGLOBAL items, LPCSTR fieldName, HWND control, LPCSTR kind);
BASTREL_API LONG WINAPI ReleaseDBItems(HWND owner, HGLOBAL items);
BASTREL_API LONG WINAPI copia(LPCSTR source, LPCSTR destination, HGLOBAL session);
BASTREL_API LPVOID WINAPI VirtualReAlloc(LPVOID address, SIZE_T oldSize, SIZE_T newSize);
BASTREL_API LONG WINAPI toTXT(LPSTR buffer, LONG size);

// Dictionaries and thesaurus trees. The text and code buffers of
// traduciLivelli and convertiLivelli hold kTranslationCapacity bytes;
// livelliInChiaro replaces the caller's block by a larger one.
BASTREL_API HGLOBAL WINAPI leggiDict(LPCSTR name, HGLOBAL session);
BASTREL_API HGLOBAL WINAPI caricaDict(HGLOBAL dictionary, HGLOBAL session);
BASTREL_API LONG WINAPI cercaDizionario(HGLOBAL dictionary, HGLOBAL session);
BASTREL_API HGLOBAL WINAPI caricaAlberoQ(LPCSTR fileName, HGLOBAL session);
BASTREL_API HGLOBAL WINAPI insertSonQ(HGLOBAL node, HGLOBAL session);
BASTREL_API HGLOBAL WINAPI insertBrotherQ(HGLOBAL node, HGLOBAL session);
BASTREL_API void WINAPI freeDizionario(HGLOBAL dictionary);
BASTREL_API void WINAPI freeAlberoQ(HGLOBAL root);
BASTREL_API void WINAPI liberaLista(HGLOBAL node);
BASTREL_API HGLOBAL WINAPI esploraRamo(HGLOBAL node, LONG level, LPCSTR text);
BASTREL_API LONG WINAPI traduciLivelli(LPCSTR texts, LPSTR code, HGLOBAL dictionary, HGLOBAL session);
BASTREL_API LONG WINAPI convertiLivelli(LPCSTR code, LPSTR text, HGLOBAL dictionary, HGLOBAL session);
BASTREL_API LONG WINAPI livelliInChiaro(LPCSTR code, HGLOBAL* text, HGLOBAL dictionary, HGLOBAL session);
BASTREL_API void WINAPI estraiLivelloQ(HGLOBAL node, LONG level, HWND listBox);
BASTREL_API void WINAPI estraiFigliQ(HGLOBAL node, HWND listBox);
BASTREL_API LONG WINAPI convertiAlberoQ(HWND window, LPCSTR fileName, HGLOBAL session);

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
using PFN_initRecovery = decltype(&initRecovery);
using PFN_writeRecovery = decltype(&writeRecovery);
using PFN_writeRecoveryRistruttura = decltype(&writeRecoveryRistruttura);
using PFN_closeRecovery = decltype(&closeRecovery);
using PFN_writeRecoveryMod = decltype(&writeRecoveryMod);
using PFN_recoveryDatabase = decltype(&recoveryDatabase);
using PFN_recoveryDB = decltype(&recoveryDB);
using PFN_GetTotRecEntry = decltype(&GetTotRecEntry);
using PFN_CreaListaTolmDoc = decltype(&CreaListaTolmDoc);
using PFN_CreaListaPntDoc = decltype(&CreaListaPntDoc);
using PFN_getKey = decltype(&getKey);
using PFN_EnumKeys = decltype(&EnumKeys);
using PFN_contaChiavi = decltype(&contaChiavi);
using PFN_GetLenghtField = decltype(&GetLenghtField);
using PFN_GetIndexClass = decltype(&GetIndexClass);
using PFN_myhstrcmp = decltype(&myhstrcmp);
using PFN_mylstrncmp = decltype(&mylstrncmp);
using PFN_myhstrlen = decltype(&myhstrlen);
using PFN_CreateDBItems = decltype(&CreateDBItems);
using PFN_GetFieldsCount = decltype(&GetFieldsCount);
using PFN_GetField = decltype(&GetField);
using PFN_GetFieldItems = decltype(&GetFieldItems);
using PFN_ReleaseDBItems = decltype(&ReleaseDBItems);
using PFN_copia = decltype(&copia);
using PFN_VirtualReAlloc = decltype(&VirtualReAlloc);
using PFN_toTXT = decltype(&toTXT);
using PFN_leggiDict = decltype(&leggiDict);
using PFN_caricaDict = decltype(&caricaDict);
using PFN_cercaDizionario = decltype(&cercaDizionario);
using PFN_caricaAlberoQ = decltype(&caricaAlberoQ);
using PFN_insertSonQ = decltype(&insertSonQ);
using PFN_insertBrotherQ = decltype(&insertBrotherQ);
using PFN_freeDizionario = decltype(&freeDizionario);
using PFN_freeAlberoQ = decltype(&freeAlberoQ);
using PFN_liberaLista = decltype(&liberaLista);
using PFN_esploraRamo = decltype(&esploraRamo);
using PFN_traduciLivelli = decltype(&traduciLivelli);
using PFN_convertiLivelli = decltype(&convertiLivelli);
using PFN_livelliInChiaro = decltype(&livelliInChiaro);
using PFN_estraiLivelloQ = decltype(&estraiLivelloQ);
using PFN_estraiFigliQ = decltype(&estraiFigliQ);
using PFN_convertiAlberoQ = decltype(&convertiAlberoQ);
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
