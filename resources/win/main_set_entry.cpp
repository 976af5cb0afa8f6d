// Entry of a main-program set (pelith, sanvith, morvith): its control classes
// live as long as the module is loaded.
#include <windows.h>

#include "custom_controls.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    return tolmeris::resources::registerControlClasses(instance, tolmeris::resources::kAllControls);
  }
  // Unloaded by FreeLibrary: unregister, so that the module can be loaded
  // again in the same process. At process exit nothing needs undoing.
  if (reason == DLL_PROCESS_DETACH && !reserved) tolmeris::resources::unregisterControlClasses(instance);
  return TRUE;
}
