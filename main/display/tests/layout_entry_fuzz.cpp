// Layout files as a reader meets them: the head, the walk of the entries and
// the decoding of each, over any bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "test_support.h"
#include "tolmeris/layout_file.h"

using tolmeris::test::MemoryFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolmeris::layout;
  std::string bytes = newFileHead("standard");
  bytes.append(reinterpret_cast<const char*>(data), size);
  const std::span<const uint8_t> all(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (auto head = readHead(all)) entryBytes(all, head->defaultEntry);
  MemoryFile file(bytes);
  std::vector<EntryHead> heads;
  walkEntries(file, &heads);
  for (const EntryHead& h : heads) {
    // What decodes encodes again to an entry of the same length.
    if (auto e = readEntryAt(file, h)) {
      if (writeEntry(*e).size() != 4 + static_cast<size_t>(h.length)) __builtin_trap();
    }
  }
  return 0;
}
