// The set-up that lets the calling program host ActiveX controls: OLE on the
// calling thread. The program's thread keeps it until the process ends; the
// frame's own initialisation and release are counted apart by OLE.
#include <windows.h>
// These need windows.h before them.
#include <ole2.h>

#include "tolmeris/win/export_guard.h"
#include "tressin.h"

extern "C" int WINAPI ContieneOCX(HINSTANCE, HINSTANCE, LPSTR, int) {
  return tolmeris::win::guardExport(0, nullptr, [] {
    const HRESULT result = OleInitialize(nullptr);
    return SUCCEEDED(result) ? 1 : 0;
  });
}
