// What the main program asks of the links library tethra, loaded by name for
// each call.
#pragma once

#include <windows.h>

inline constexpr char kTethraFile[] = "tethra.dll";

// (owner, record number, session block) -> the handle of the record's link
// list, 0 when the record has no links, -1 on error.
using PFN_FiltroLink = LONG_PTR(WINAPI*)(HWND owner, LONG record, HGLOBAL session);
