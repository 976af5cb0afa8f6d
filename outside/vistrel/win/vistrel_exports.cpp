// vistrel.dll, the imaging library the suite draws its bitmaps through. Our
// stand-in draws a bitmap at its own size.
#include <windows.h>

#include "tolmeris/vistrel.h"
#include "tolmeris/win/export_guard.h"

extern "C" LONG WINAPI DrawBitmap(HDC dc, HBITMAP bitmap, LONG x, LONG y) {
  return tolmeris::win::guardExport(0, nullptr, [&]() -> LONG {
    if (!dc || !bitmap) return 0;
    BITMAP info{};
    if (!GetObjectA(bitmap, sizeof info, &info)) return 0;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return 0;
    HGDIOBJ old = SelectObject(memory, bitmap);
    const BOOL drawn = BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    return drawn ? 1 : 0;
  });
}
