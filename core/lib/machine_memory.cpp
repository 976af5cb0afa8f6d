// The machine's memory on POSIX systems (the native builds).
#ifndef _WIN32

#include "tolmeris/machine_memory.h"

#include <unistd.h>

#include <cstdio>

namespace tolmeris {

namespace {

// Linux tells the memory that programs can have without paging, the page
// cache it would give back included; 0 elsewhere.
uint64_t linuxAvailable() {
  std::FILE* info = std::fopen("/proc/meminfo", "r");
  if (!info) return 0;
  uint64_t kilobytes = 0;
  char line[128];
  while (std::fgets(line, sizeof line, info)) {
    unsigned long long value = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1) {
      kilobytes = value;
      break;
    }
  }
  std::fclose(info);
  return kilobytes * 1024;
}

}  // namespace

MachineMemory machineMemory() {
  MachineMemory m;
  const long page = sysconf(_SC_PAGESIZE);
  const long pages = sysconf(_SC_PHYS_PAGES);
  if (page <= 0 || pages <= 0) return m;
  m.installed = uint64_t(pages) * uint64_t(page);
  m.available = linuxAvailable();
  if (m.available == 0) {
    const long free = sysconf(_SC_AVPHYS_PAGES);
    m.available = free > 0 ? uint64_t(free) * uint64_t(page) : 0;
  }
  return m;
}

}  // namespace tolmeris

#endif
