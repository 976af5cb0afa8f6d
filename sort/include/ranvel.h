// Exports of the external sort ranvel. Its users load it by name and bind the
// exports through the pointer types below, so that the arguments of a call
// cannot be mistaken. The work file's buffer lives in the library: keep it
// loaded from apriFileSort to chiudiFileSort.
#pragma once

#include <windows.h>

#ifdef TOLMERIS_BUILDING_RANVEL
#define RANVEL_API extern "C"
#else
#define RANVEL_API extern "C" __declspec(dllimport)
#endif

// Creates the work file "fsortind.ind" in the session's local root, written
// through a buffer of `bufferMegabytes` x 1,000,000 bytes. Its handle, or null
// after "F002" or "G001" (the progress window is then destroyed).
RANVEL_API HANDLE WINAPI apriFileSort(LONG bufferMegabytes, HGLOBAL session, HWND unused, HWND progress);

// Appends `length` bytes (whole sort records: a 2-byte length and its bytes).
// 1, or -1 after "F008" (the progress window is then destroyed). After a
// failed write the later writes and the close fail without a message.
RANVEL_API LONG WINAPI scriviFileSort(LPCVOID data, LONG length, HANDLE workFile, HGLOBAL session, HWND progress);

// Writes what is buffered and closes the work file: 1, or -1 after "F008".
RANVEL_API LONG WINAPI chiudiFileSort(HANDLE workFile, HGLOBAL session, HWND progress);

// Sorts the records of `input` into `output` (they may be the same file) by
// the `keyLength` bytes at `keyOffset` of each record's data and the byte
// after them, compared as signed bytes; `keyLength` 0 takes each record's
// length less 4. Records with equal keys keep their order. The input is
// sorted `chunkUnits` x 2,000,000 bytes at a time, as many chunks at once as
// the machine has cores (at most 8; 2 in a 32-bit process), each on a worker
// thread joined before the call returns. 1 sorted; 0 stopped with
// Esc ("S036"); -1 after "F002", "F003", "F008" or "G001". The progress
// window, when there is one, shows the run and is destroyed when the sort
// stops or fails.
RANVEL_API LONG WINAPI sort(LPCSTR input, LPCSTR output, LONG unused, LONG keyOffset, LONG keyLength, LONG chunkUnits,
                            HGLOBAL session, HWND progress);

using PFN_apriFileSort = decltype(&apriFileSort);
using PFN_scriviFileSort = decltype(&scriviFileSort);
using PFN_chiudiFileSort = decltype(&chiudiFileSort);
using PFN_sort = decltype(&sort);

// Controls of the caller's progress window.
inline constexpr int kSortProgressBar = 1004;
inline constexpr int kSortProgressText = 1005;
inline constexpr int kSortTotalText = 1007;
