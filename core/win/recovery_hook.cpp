#include "recovery_hook.h"

namespace tolmeris::core {

// The replay of the recovery journal does not exist in this library yet.
// Until it does, a database whose definition is not marked consistent is
// never repaired here, so it is not opened: reading a definition in the
// middle of an update would build the session from half-written files.
LONG repairInterruptedUpdate(HWND, HGLOBAL) {
  return 0;
}

}  // namespace tolmeris::core
