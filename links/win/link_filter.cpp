// The links of a record, for the record display. Records cannot be linked
// yet, so no record has links.
#include <windows.h>

#include "tolmeris/links.h"

extern "C" LONG_PTR WINAPI FiltroLink(HWND, LONG, HGLOBAL) {
  return 0;
}
