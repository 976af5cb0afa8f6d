// Feeds arbitrary link files to the walk of a record's chain: it ends on any
// file (the walk is bounded), reads nothing outside the file, and answers
// the head itself or one of the two states; the writers' walk of the same
// chain ends too and lists only records inside the file; a link read in
// full writes back to a record that reads the same; an edit made on the
// links read either writes or leaves the bytes as they were.
#include <cstdint>
#include <string>
#include <vector>

#include "memory_file_system.h"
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
  // The full reading of the same chain, and of the bytes as a work file:
  // every link read is written back to a record that reads the same.
  std::vector<links::Link> read;
  links::readLinks(file, head, &read, true);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 4, size - 4);
  if (auto work = links::workFileLinks(bytes)) read.insert(read.end(), work->begin(), work->end());
  // Deleting the first valid link as read, checked against what was read:
  // done, or nothing written; then the chain no longer starts with it.
  std::vector<links::Link> valid;
  if (links::readLinks(file, head, &valid) == links::ChainRead::ok && !valid.empty()) {
    test::MemoryFileSystem fs;
    fs.put("l", std::string(bytes));
    auto writable = fs.open("l", OpenMode::readWrite);
    const links::LinkEdit edits[] = {{links::LinkAction::remove, ""}};
    const links::WriteResult r = links::editLinks(*writable, head, edits, std::span(valid.data(), 1));
    if (r != links::WriteResult::done && fs.get("l") != bytes) __builtin_trap();
    if (r == links::WriteResult::done &&
        links::editLinks(*writable, head, edits, std::span(valid.data(), 1)) == links::WriteResult::done &&
        valid.size() > 1 && !(valid[0] == valid[1]))
      __builtin_trap();
  }
  for (const links::Link& l : read) {
    const std::string again = links::encodeLink(l, 5);
    int32_t next = 0;
    const auto back =
        links::decodeLink(std::span(reinterpret_cast<const uint8_t*>(again.data()), again.size()), &next);
    if (!back || next != 5 || links::encodeLink(*back, 5) != again) __builtin_trap();
  }
  return 0;
}
