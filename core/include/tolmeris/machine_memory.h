// The memory of the machine a program runs on, for the work that may take
// more of it on a larger machine (the sort of an indexing run's keys).
#pragma once

#include <cstdint>

namespace tolmeris {

struct MachineMemory {
  uint64_t installed = 0;  // physical memory in all; 0 when the system does not tell
  uint64_t available = 0;  // physical memory free for programs now
};

// Defined by the platform: the POSIX form in the core, the Windows form in
// the kit's base.
MachineMemory machineMemory();

}  // namespace tolmeris
