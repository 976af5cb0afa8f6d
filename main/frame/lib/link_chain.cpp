/*
 * Walks a chain of entries in a link file, from a record's head offset, to learn whether a link of
 * kind 0 is there. Each entry gives its own size and the offset of the next, stored at a place
 * that depends on its state and kind. Unreadable or inconsistent data ends the walk, and the count
 * of entries in use so far decides the answer.
 */
#include "link_chain.h"

#include <vector>

namespace tolmeris::frame {
namespace {

bool u32At(const std::vector<uint8_t>& body, uint64_t at, int32_t* value) {
  if (at + 4 > body.size()) return false;
  *value = static_cast<int32_t>(static_cast<uint32_t>(body[at]) | static_cast<uint32_t>(body[at + 1]) << 8 |
                                static_cast<uint32_t>(body[at + 2]) << 16 | static_cast<uint32_t>(body[at + 3]) << 24);
  return true;
}

}  // namespace

int64_t linkState(File& links, int32_t head) {
  uint64_t size = 0;
  if (!links.size(&size)) return kNoLinkInUse;
  int64_t inUse = 0;
  int64_t offset = head;
  // The step limit ends a chain that loops back on itself: a file of 100 bytes allows 21 steps.
  for (uint64_t steps = size / 5 + 1; offset >= 0 && steps > 0; --steps) {
    uint8_t front[5] = {};
    if (static_cast<uint64_t>(offset) + 5 > size || !links.readExact(static_cast<uint64_t>(offset), front, 5)) break;
    std::vector<uint8_t> frontBytes(front, front + 5);
    int32_t entrySize = 0;
    u32At(frontBytes, 0, &entrySize);
    // Nine bytes are the five just read and at least four of body, which the read of the last four
    // below relies on.
    if (entrySize < 9 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(entrySize) > size) break;
    const uint8_t state = front[4];
    if (state != 0) ++inUse;
    std::vector<uint8_t> body(static_cast<size_t>(entrySize) - 5);
    if (!links.readExact(static_cast<uint64_t>(offset) + 5, body.data(), body.size())) break;
    int32_t next = -1;
    bool found = false;
    if (state == 1 && !body.empty() && body[0] <= 2) {
      int32_t l = 0, m = 0;
      switch (body[0]) {
        case 0:
          return head;
        case 1:
          found = u32At(body, 8, &l) && l >= 0 && u32At(body, static_cast<uint64_t>(l) + 96, &next);
          break;
        default:
          // With l = 10 and m = 6, m is read at 52 and the next offset at 62.
          found = u32At(body, 8, &l) && l >= 0 && u32At(body, static_cast<uint64_t>(l) + 42, &m) && m >= 0 &&
                  u32At(body, static_cast<uint64_t>(l) + 42 + static_cast<uint64_t>(m) + 4, &next);
          break;
      }
      if (!found) break;
    } else {
      u32At(body, body.size() - 4, &next);
    }
    offset = next;
  }
  return inUse == 0 ? kNoLinkInUse : kNoValidLink;
}

}  // namespace tolmeris::frame
