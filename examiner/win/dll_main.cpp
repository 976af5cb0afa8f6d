// The library's entry: the classes of the record view are registered at
// every load (the library is loaded for each examination) and unregistered
// when it is freed; a class that cannot be registered fails the load.
#include <windows.h>

#include "examiner.h"

namespace tolmeris::examiner {
HINSTANCE libraryInstance = nullptr;
}  // namespace tolmeris::examiner

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  using namespace tolmeris::examiner;
  if (reason == DLL_PROCESS_ATTACH) {
    libraryInstance = module;
    if (!registraClassi(module)) {
      cancellaClassi(module);
      return FALSE;
    }
  } else if (reason == DLL_PROCESS_DETACH) {
    cancellaClassi(module);
  }
  return TRUE;
}
