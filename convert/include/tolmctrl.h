// The conversion control `tolmctrl` of bravok.dll, as its containers see it:
// its class id and the dispatch ids of its property and method.
#pragma once

#include <windows.h>

// {1A052FA0-5C0E-11D1-BB3E-00805A15478A}
inline constexpr CLSID kTolmctrlClsid = {0x1a052fa0, 0x5c0e, 0x11d1, {0xbb, 0x3e, 0x00, 0x80, 0x5a, 0x15, 0x47, 0x8a}};

// String property: the path on the way in, the document's text on the way out.
inline constexpr DISPID kTolmctrlText = 0x68030000;
// Method with the document's path: turns the document into text in `Text`.
inline constexpr DISPID kTolmctrlConverti = 0x60030001;
