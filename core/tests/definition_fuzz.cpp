// Feeds arbitrary bytes to the readers of definition and layout files.
#include <cstdint>

#include "tolmeris/definition_file.h"
#include "tolmeris/layout_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolmeris;
  std::span<const uint8_t> file(data, size);
  auto read = definition::readDefinition(file);
  if (read.definition) definition::writeDefinition(*read.definition);
  if (auto head = layout::readHead(file)) {
    if (auto entry = layout::entryBytes(file, head->defaultEntry)) layout::writeEntry(*layout::readEntry(*entry));
  }
  return 0;
}
