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

ChainRead linkChain(File& links, int32_t head, std::vector<LinkHead>* out) {
  out->clear();
  uint64_t size = 0;
  if (head == -1) return ChainRead::ok;
  if (!links.size(&size)) return ChainRead::ioError;
  const auto fits = [&](int64_t offset) {
    return offset >= 0 && static_cast<uint64_t>(offset) + kSmallestLink <= size;
  };
  int64_t offset = head;
  for (uint64_t steps = size / kSmallestLink; offset != -1; --steps) {
    if (steps == 0 || !fits(offset)) return ChainRead::damaged;
    const auto at = static_cast<uint64_t>(offset);
    uint8_t front[17] = {};
    if (!links.readExact(at, front, sizeof front)) return ChainRead::ioError;
    ByteReader r(front, sizeof front);
    LinkHead h;
    h.offset = at;
    h.size = r.longAt(0);
    h.state = r.byteAt(4);
    h.kind = r.byteAt(5);
    if (h.size < kSmallestLink || at + static_cast<uint64_t>(h.size) > size) return ChainRead::damaged;
    const int64_t l = r.longAt(13);
    if (h.state == 1 && h.kind <= 2) {
      int64_t expected = 105 + l;
      if (h.kind == 2) {
        uint8_t m[4] = {};
        if (l < 1 || 51 + l > h.size) return ChainRead::damaged;
        if (!links.readExact(at + 47 + static_cast<uint64_t>(l), m, 4)) return ChainRead::ioError;
        const int64_t pathLength = ByteReader(m, 4).longAt(0);
        if (pathLength < 1) return ChainRead::damaged;
        expected = 55 + l + pathLength;
      }
      if (l < (h.kind == 0 ? 0 : 1) || h.size != expected) return ChainRead::damaged;
    }
    for (size_t i = 6; i < kLinkHeadBytes && front[i] != 0; ++i) h.code += static_cast<char>(front[i]);
    uint8_t next[4] = {};
    if (!links.readExact(at + static_cast<uint64_t>(h.size) - 4, next, 4)) return ChainRead::ioError;
    h.next = ByteReader(next, 4).longAt(0);
    if (h.next != -1 && !fits(h.next)) return ChainRead::damaged;
    offset = h.next;
    out->push_back(std::move(h));
  }
  return ChainRead::ok;
}

}  // namespace tolmeris::links
