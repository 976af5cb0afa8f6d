// Exports of the conversion host tressin. The main program and refolio link
// it by import.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

#ifdef TOLMERIS_BUILDING_TRESSIN
#define TRESSIN_API extern "C"
#else
#define TRESSIN_API extern "C" __declspec(dllimport)
#endif

// Prepares the calling program to host ActiveX controls (OLE initialised on
// its thread): 1, or 0 when that fails. Called once by the main program's
// entry point with its own arguments.
TRESSIN_API int WINAPI ContieneOCX(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

// The text of the document at `path` (ANSI code page) in a movable block of
// its length + 4 bytes, zero-filled after the text; the caller frees it.
// 0 when the document cannot be converted. One call at a time per process.
TRESSIN_API HGLOBAL WINAPI DocToTxt(LPCSTR path);

using PFN_ContieneOCX = decltype(&ContieneOCX);
using PFN_DocToTxt = decltype(&DocToTxt);

namespace tressin {

// DocToTxt into a string: false when the document cannot be converted.
inline bool documentText(const std::string& path, std::string* text) {
  HGLOBAL block = DocToTxt(path.c_str());
  if (!block) return false;
  const char* bytes = static_cast<const char*>(GlobalLock(block));
  const size_t size = GlobalSize(block);
  if (bytes) text->assign(bytes, strnlen(bytes, size));
  if (bytes) GlobalUnlock(block);
  GlobalFree(block);
  return bytes != nullptr;
}

}  // namespace tressin
