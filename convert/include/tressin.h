// Exports of the conversion host tressin. The main program links it by import.
#pragma once

#include <windows.h>

#ifdef TOLMERIS_BUILDING_TRESSIN
#define TRESSIN_API extern "C"
#else
#define TRESSIN_API extern "C" __declspec(dllimport)
#endif

// Prepares the calling program to host ActiveX controls (OLE initialised on
// its thread): 1, or 0 when that fails. Called once by the main program's
// entry point with its own arguments.
TRESSIN_API int WINAPI ContieneOCX(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

using PFN_ContieneOCX = decltype(&ContieneOCX);
