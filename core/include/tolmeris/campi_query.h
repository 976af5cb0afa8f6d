// The fields to show for the current query, as the outside library cordin
// names them (GetCampiQuery). Callers load cordin by name for one call.
#pragma once

#include <windows.h>

#include <cstdint>

// The block that GetCampiQuery returns: two arrays of field names, each name
// 31 bytes and NUL-ended. The caller frees the two name blocks (when not 0)
// and the block itself. The block lives only in memory: handles are
// pointer-sized.
struct CampiQuery {
  int32_t firstCount;
  int32_t secondCount;
  HGLOBAL firstNames;
  HGLOBAL secondNames;
};

inline constexpr size_t kCampoQueryNameSize = 31;
inline constexpr char kCordinFile[] = "cordin.dll";

// (session block, window) -> the handle of a CampiQuery block, or a value
// below 1 on failure.
using PFN_GetCampiQuery = LONG_PTR(WINAPI*)(HGLOBAL session, HWND window);
