// Feeds arbitrary logs to the reader of the deletion log: every entry's text
// lies inside the log, right behind its head, and the entries follow one
// another.
#include <cstdint>

#include "tolmeris/deletion_log.h"

using namespace tolmeris;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool torn = false;
  const auto entries = deletion_log::readEntries({data, size}, &torn);
  uint64_t at = 0;
  for (const auto& e : entries) {
    if (e.length < 0 || e.textOffset != at + deletion_log::kHeadSize ||
        e.textOffset + static_cast<uint64_t>(e.length) > size)
      __builtin_trap();
    at = e.textOffset + static_cast<uint64_t>(e.length);
  }
  if (!torn && at != size) __builtin_trap();
  // The walk that tells damage apart gives the same entries up to where it
  // stops, and stops at a damaged head only.
  const deletion_log::LogScan scan = deletion_log::scanEntries({data, size});
  if (scan.entries.size() > entries.size()) __builtin_trap();
  for (size_t i = 0; i < scan.entries.size(); ++i) {
    if (scan.entries[i].textOffset != entries[i].textOffset || scan.entries[i].length != entries[i].length)
      __builtin_trap();
  }
  if (scan.state == deletion_log::LogState::whole && (scan.entries.size() != entries.size() || torn)) __builtin_trap();
  return 0;
}
