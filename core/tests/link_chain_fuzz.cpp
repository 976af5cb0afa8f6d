// Feeds arbitrary link files to the walk of a record's chain: it ends on any
// file (the walk is bounded), reads nothing outside the file, and answers
// the head itself or one of the two states; the writers' walk of the same
// chain ends too and lists only records inside the file.
#include <cstdint>
#include <string>
#include <vector>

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
  // The writers' walk lists only records that lie inside the file.
  std::vector<links::LinkHead> chain;
  links::linkChain(file, head, &chain);
  for (const links::LinkHead& h : chain) {
    if (h.size < links::kSmallestLink || h.offset + static_cast<uint64_t>(h.size) > size - 4) __builtin_trap();
  }
  return 0;
}
