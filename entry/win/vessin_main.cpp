// The library's entry routine and its export dataEntry, which runs the entry
// dialog of the open database.
#include <windows.h>

#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "vessin.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  using namespace tolmeris::entry;
  if (reason == DLL_PROCESS_ATTACH) return attachLibrary(instance) ? TRUE : FALSE;
  if (reason == DLL_PROCESS_DETACH) detachLibrary();
  return TRUE;
}
