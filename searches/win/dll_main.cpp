// The library's entry: its instance is kept for the dialogs it runs.
#include <windows.h>

#include "searches.h"

namespace tolmeris::searches {
HINSTANCE libraryInstance = nullptr;
}  // namespace tolmeris::searches

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) tolmeris::searches::libraryInstance = module;
  return TRUE;
}
