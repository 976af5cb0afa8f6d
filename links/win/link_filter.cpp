// The links of a record, for the record display. Records cannot be linked
// yet, so no record has links.
#include <windows.h>

#include "tolmeris/links.h"
#include "tolmeris/win/export_guard.h"

extern "C" LONG_PTR WINAPI FiltroLink(HWND, LONG, HGLOBAL session) {
  return tolmeris::win::guardExport(0, session, [] { return LONG_PTR{0}; });
}
