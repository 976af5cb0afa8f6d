// Exports of the indexing library refolio. Its users load it by name and bind
// the exports through the pointer types below.
#pragma once

#include <windows.h>

#ifdef TOLMERIS_BUILDING_REFOLIO
#define REFOLIO_API extern "C"
#else
#define REFOLIO_API extern "C" __declspec(dllimport)
#endif

// Indexes the input file named by the movable block `inputPath` (which the
// call frees) into the session's database, in the progress dialog. The
// parameters block holds four longs: day, month, four-digit year and free
// disk bytes. 1 the run ended; 0 nothing done or interrupted; -1 failure
// (shown), also when the free bytes are 1,000,000 or less ("H002").
REFOLIO_API LONG WINAPI ChiamaIndicizzazione(HWND owner, HGLOBAL session, LPARAM inputPath, HGLOBAL parameters);
// The question before a full run over a folder that holds record texts.
REFOLIO_API INT_PTR CALLBACK VuoiCrea(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Keeps the session for the shortGenKey that follows. 1.
REFOLIO_API LONG WINAPI setInfoRestore(HWND unused, HGLOBAL session);
// Merges the keys of the local fsortind.ind (records first .. next - 1)
// into new copies of the index files (".new", ".tmp"), which the caller
// moves over the live files. Flag 1: the restore of deleted records (no
// interruption). 1 merged, 0 nothing to merge or interrupted, -1 failure.
REFOLIO_API LONG WINAPI shortGenKey(HWND owner, HWND dialog, HGLOBAL session, LONG next, LONG first, LONG flag);

using PFN_ChiamaIndicizzazione = decltype(&ChiamaIndicizzazione);
using PFN_setInfoRestore = decltype(&setInfoRestore);
using PFN_shortGenKey = decltype(&shortGenKey);
