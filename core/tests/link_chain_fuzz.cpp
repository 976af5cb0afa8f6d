// Feeds arbitrary link files to the walk of a record's chain: it ends on any
// file (the walk is bounded), reads nothing outside the file, and answers
// the head itself or one of the two states.
#include <cstdint>
#include <string>

#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/link_chain.h"

using namespace tolmeris;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int32_t head = unpackLong(data) % 4096;
  test::MemoryFile file(std::string(reinterpret_cast<const char*>(data) + 4, size - 4));
  const int64_t state = links::linkState(file, head);
  if (state != head && state != links::kNoLinkInUse && state != links::kNoValidLink) __builtin_trap();
  return 0;
}
