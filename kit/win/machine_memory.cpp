// The machine's memory under Windows.
#include <windows.h>

#include "tolmeris/machine_memory.h"

namespace tolmeris {

MachineMemory machineMemory() {
  MachineMemory m;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return m;
  m.installed = status.ullTotalPhys;
  m.available = status.ullAvailPhys;
  return m;
}

}  // namespace tolmeris
