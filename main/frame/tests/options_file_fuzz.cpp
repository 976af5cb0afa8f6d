// Feeds arbitrary option files to their reader: whole records only, and the
// record offset of any name lies on a record boundary within or just past them.
#include <cstdint>
#include <string>

#include "options_file.h"

using namespace tolmeris::frame;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const auto records = decodeOptions(file);
  const size_t end = kOptionsHeaderSize + records.size() * kOptionRecordSize;
  if (!records.empty() && end > size) __builtin_trap();
  for (const auto& r : records) {
    const uint64_t at = optionRecordOffset(file, r.database);
    if (at < kOptionsHeaderSize || at >= end || (at - kOptionsHeaderSize) % kOptionRecordSize != 0) __builtin_trap();
    const OptionRecord back = decodeOptionRecord(encodeOptionRecord(r));
    if (back.database != r.database || back.listField != r.listField || back.reserved != r.reserved ||
        back.caseFlag != r.caseFlag || back.distance != r.distance)
      __builtin_trap();
  }
  const uint64_t missing = optionRecordOffset(file, std::string(40, '\x01'));
  if (missing > end && !records.empty()) __builtin_trap();
  return 0;
}
