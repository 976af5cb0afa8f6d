// Exports of the imaging library vistrel that the suite calls. Callers load
// it by name for each use and look the exports up by name.
#pragma once

#include <windows.h>

#ifdef TOLMERIS_BUILDING_VISTREL
#define VISTREL_API extern "C"
#else
#define VISTREL_API extern "C" __declspec(dllimport)
#endif

inline constexpr char kVistrelFile[] = "vistrel.dll";

// Draws `bitmap` at its own size with its top-left corner at (x, y) of `dc`.
// 1 when drawn, 0 when the bitmap or the context cannot be used.
VISTREL_API LONG WINAPI DrawBitmap(HDC dc, HBITMAP bitmap, LONG x, LONG y);

using PFN_DrawBitmap = decltype(&DrawBitmap);
