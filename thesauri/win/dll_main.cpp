// lexara.dll's entry point: the module handle its picture is loaded from.
#include <windows.h>

#include "library_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) tolmeris::lexara::state().module = instance;
  return TRUE;
}
