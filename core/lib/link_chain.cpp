#include "tolmeris/link_chain.h"

#include <vector>

#include "tolmeris/byte_order.h"

namespace tolmeris::links {

namespace {

constexpr size_t kFront = 5;  // the size and the state byte

// The long at `at` of an entry's body; false past its end.
bool longAt(ByteReader& body, uint64_t at, int32_t* value) {
  if (at > SIZE_MAX - 4 || !body.has(static_cast<size_t>(at), 4)) return false;
  *value = body.longAt(static_cast<size_t>(at));
  return true;
}

}  // namespace

int64_t linkState(File& links, int32_t head) {
  uint64_t size = 0;
  if (!links.size(&size)) return kNoLinkInUse;
  int64_t inUse = 0;
  int64_t offset = head;
  std::vector<uint8_t> body;
  for (uint64_t steps = size / kFront + 1; offset >= 0 && steps > 0; --steps) {
    uint8_t frontBytes[kFront] = {};
    if (static_cast<uint64_t>(offset) + kFront > size ||
        !links.readExact(static_cast<uint64_t>(offset), frontBytes, kFront))
      break;
    ByteReader front(frontBytes, kFront);
    const int32_t entrySize = front.longAt(0);
    if (entrySize < 9 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(entrySize) > size) break;
    const uint8_t state = front.byteAt(4);
    if (state != 0) ++inUse;
    body.resize(static_cast<size_t>(entrySize) - kFront);
    if (!links.readExact(static_cast<uint64_t>(offset) + kFront, body.data(), body.size())) break;
    ByteReader r(body);
    int32_t next = -1;
    const uint8_t kind = r.byteAt(0);
    if (state == 1 && kind <= 2) {
      int32_t l = 0, m = 0;
      bool found = false;
      switch (kind) {
        case 0:
          return head;
        case 1:
          found = longAt(r, 8, &l) && l >= 0 && longAt(r, static_cast<uint64_t>(l) + 96, &next);
          break;
        default:
          found = longAt(r, 8, &l) && l >= 0 && longAt(r, static_cast<uint64_t>(l) + 42, &m) && m >= 0 &&
                  longAt(r, static_cast<uint64_t>(l) + 42 + static_cast<uint64_t>(m) + 4, &next);
          break;
      }
      if (!found) break;
    } else {
      longAt(r, body.size() - 4, &next);
    }
    offset = next;
  }
  return inUse == 0 ? kNoLinkInUse : kNoValidLink;
}

}  // namespace tolmeris::links
