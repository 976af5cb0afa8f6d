// Exports of the imaging library vistrel that the suite calls. Callers load
// it by name for each use and look the exports up by name. Pictures are
// packed device-independent bitmaps (information header, colour table,
// pixels in one movable block) held by an image record (RecordImmagine, a
// movable block too).
#pragma once

#include <windows.h>

#include "tolmeris/record_immagine.h"

#ifdef TOLMERIS_BUILDING_VISTREL
#define VISTREL_API extern "C"
#else
#define VISTREL_API extern "C" __declspec(dllimport)
#endif

inline constexpr char kVistrelFile[] = "vistrel.dll";

// Draws `bitmap` at its own size with its top-left corner at (x, y) of `dc`.
// 1 when drawn, 0 when the bitmap or the context cannot be used.
VISTREL_API LONG WINAPI DrawBitmap(HDC dc, HBITMAP bitmap, LONG x, LONG y);

// Draws the packed bitmap of `record` stretched into (x, y, width, height);
// a negative width or height mirrors it, drawn back from x or y. Non-zero
// when drawn; 0 for a record without a drawable bitmap (a side of 0, a block
// shorter than its header says) or a failed drawing.
VISTREL_API LONG WINAPI displayDIB(HDC dc, HGLOBAL record, LONG x, LONG y, LONG width, LONG height);

// Frees the record's bitmap, its palette and the record block.
VISTREL_API LONG WINAPI deleteDIB(HGLOBAL record);

// Reads the bitmap file `file` into `record` (locked by the caller): its
// image becomes a new packed bitmap, its palette one made for it (bitmaps of
// up to 256 colours), its kind 0. 1 when read; 0 when the file is no bitmap
// the library reads, -1 when it cannot be opened, -2 when memory fails.
VISTREL_API LONG WINAPI DIBacquire(LPCSTR file, tolmeris::RecordImmagine* record);

// Bytes of the colour table after the bitmap-information header at `header`.
VISTREL_API LONG WINAPI PaletteSize(LPVOID header);

// A packed bitmap read from the bitmap file `file`, or 0. The owner window,
// the session and the instance are the caller's; nothing is shown.
VISTREL_API HGLOBAL WINAPI CaricaBitmapStruct(HWND owner, LPCSTR file, HGLOBAL session, HINSTANCE instance);

// Writes the packed bitmap `bitmap` as the bitmap file `file` (written beside
// and moved over it). 1 when written, 0 otherwise.
VISTREL_API LONG WINAPI WriteDIB(LPCSTR file, HGLOBAL bitmap);

// Makes a palette for the packed bitmap `bitmap` (its colour table, or a
// half-tone palette for more colours) into *palette. 1 when made, 0 otherwise.
VISTREL_API LONG WINAPI CreateBIPalette(HGLOBAL bitmap, HPALETTE* palette);

using PFN_DrawBitmap = decltype(&DrawBitmap);
using PFN_displayDIB = decltype(&displayDIB);
using PFN_deleteDIB = decltype(&deleteDIB);
using PFN_DIBacquire = decltype(&DIBacquire);
using PFN_PaletteSize = decltype(&PaletteSize);
using PFN_CaricaBitmapStruct = decltype(&CaricaBitmapStruct);
using PFN_WriteDIB = decltype(&WriteDIB);
using PFN_CreateBIPalette = decltype(&CreateBIPalette);
