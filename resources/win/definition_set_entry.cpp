// Entry of a definition-program set (kelnot, kelmar, kelvor): its dialogs use
// only the digits field.
#include <windows.h>

#include "custom_controls.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    return tolmeris::resources::registerControlClasses(instance, tolmeris::resources::kNumericControl);
  }
  if (reason == DLL_PROCESS_DETACH && !reserved) tolmeris::resources::unregisterControlClasses(instance);
  return TRUE;
}
