// The one reader of the adjacency files: blocks checked whole, chains
// walked with their loops and overlapping blocks caught.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "tolmeris/byte_order.h"
#include "tolmeris/index_files.h"

namespace tolmeris::keyindex {

// Each 4-byte number is compared with the one before it, and equal neighbours pass: 3, 7, 7 is
// accepted, 3, 7, 5 is not.
bool adjacencyPositionsAscend(std::span<const uint8_t> positions) {
  for (size_t at = 4; at + 4 <= positions.size(); at += 4) {
    if (unpackLong(positions.data() + at) < unpackLong(positions.data() + at - 4)) return false;
  }
  return true;
}

// Steps from entry to entry by the entry's own count: 8 bytes of record and count, then 4 per
// position, so 2 positions take 16 bytes. A leftover shorter than 8 bytes makes the whole block
// unsound.
bool adjacencyEntriesSound(std::span<const uint8_t> entries) {
  int32_t before = 0;
  for (size_t p = 0; p < entries.size();) {
    const uint64_t left = entries.size() - p;
    if (left < 8) return false;
    const int32_t record = unpackLong(entries.data() + p);
    const int32_t count = unpackLong(entries.data() + p + 4);
    // Must come before the positions are cut out: subspan does not check its bounds, and a
    // negative count would turn into a huge size.
    if (!adjacencyEntrySound(before, record, count, left)) return false;
    if (!adjacencyPositionsAscend(entries.subspan(p + 8, 4 * static_cast<size_t>(count)))) return false;
    before = record;
    p += 8 + 4 * static_cast<size_t>(count);
  }
  return true;
}

bool AdjacencyWalkGuard::reach(int32_t at) const { return at != kNone && adjacencyLinkInside(size_, at); }

// Claims the bytes from the length word to the end of the link. A block at 100 with length 16
// takes 100 to 124, so a later one at 124 is accepted and one at 120 refused. The length must have
// been checked before.
bool AdjacencyWalkGuard::take(int32_t at, int32_t length) {
  const auto start = static_cast<uint64_t>(at);
  const uint64_t end = start + 8 + static_cast<uint64_t>(length);
  auto after = taken_.upper_bound(start);
  if (after != taken_.end() && after->first < end) return false;
  // The neighbour below may start at the same place, so a chain that loops back to a block already
  // walked is refused here as an overlap.
  if (after != taken_.begin() && std::prev(after)->second > start) return false;
  taken_.emplace_hint(after, start, end);
  return true;
}

bool AdjacencyBlock::find(int32_t record, size_t* start, size_t* end) const {
  const size_t size = entries.size();
  for (size_t p = 0; size - p >= 8;) {
    const int32_t r = unpackLong(entries.data() + p);
    const int32_t count = unpackLong(entries.data() + p + 4);
    // Dividing the room left, rather than multiplying the count, cannot overflow. It also keeps p
    // within size, so the unsigned subtraction in the loop condition never wraps.
    if (count < 0 || static_cast<size_t>(count) > (size - p - 8) / 4) return false;
    const size_t next = p + 8 + 4 * static_cast<size_t>(count);
    if (r == record) {
      *start = p;
      *end = next;
      return true;
    }
    if (r > record) return false;  // records ascend within a block
    p = next;
  }
  return false;
}

// False means either the end of the chain or a failure, and status() tells which. A failure
// sticks, and the block passed in may then hold unchecked bytes.
bool AdjacencyChain::next(AdjacencyBlock* block) {
  if (status_ != ReadStatus::ok || at_ == kNone) return false;
  auto fail = [&](ReadStatus status) {
    status_ = status;
    return false;
  };
  if (!guard_.reach(at_)) return fail(ReadStatus::damaged);
  const auto at = static_cast<uint64_t>(at_);
  // reach() saw the length word and a link fit: at least 8 bytes.
  const auto first = static_cast<size_t>(std::min<uint64_t>(kAdjacencyFirstRead, size_ - at));
  uint8_t head[kAdjacencyFirstRead];
  size_t got = 0;
  if (!file_.read(at, head, first, &got)) return fail(ReadStatus::ioError);
  if (got != first) return fail(ReadStatus::damaged);  // the file ends before its size
  const int32_t length = unpackLong(head);
  if (!adjacencyLengthSound(size_, at, length) || !guard_.take(at_, length)) return fail(ReadStatus::damaged);
  // The entries and the link behind them, then the link cut off.
  const size_t tail = static_cast<size_t>(length) + 4;
  block->entries.resize(tail);
  // A short block is complete after the first read; a second read fetches just what is missing.
  const size_t held = std::min(tail, first - 4);
  std::memcpy(block->entries.data(), head + 4, held);
  if (held < tail) {
    if (!file_.read(at + 4 + held, block->entries.data() + held, tail - held, &got)) return fail(ReadStatus::ioError);
    if (got != tail - held) return fail(ReadStatus::damaged);
  }
  const int32_t next = unpackLong(block->entries.data() + length);
  block->entries.resize(static_cast<size_t>(length));
  // The link is checked before the block is handed out, and at_ moves on last.
  if (!adjacencyEntriesSound(block->entries) || !adjacencyLinkInside(size_, next)) return fail(ReadStatus::damaged);
  block->at = at_;
  block->next = next;
  at_ = next;
  return true;
}

ReadStatus walkAdjacency(File& adjacency, int32_t head,
                         const std::function<void(int32_t record, std::span<const int32_t> positions)>& visit) {
  return walkAdjacency(
      adjacency, head, [](int32_t) { return true; }, visit);
}

// Blocks are visited as they are read, so visit may already have run when damage is found further
// on: check the returned status before relying on what was collected. The span given to visit is
// refilled for the next wanted entry and must not be kept.
ReadStatus walkAdjacency(File& adjacency, int32_t head, const std::function<bool(int32_t record)>& wanted,
                         const std::function<void(int32_t record, std::span<const int32_t> positions)>& visit) {
  uint64_t size = 0;
  if (!adjacency.size(&size)) return ReadStatus::ioError;
  AdjacencyChain chain(adjacency, size, head);
  AdjacencyBlock block;
  std::vector<int32_t> positions;
  while (chain.next(&block)) {
    forEachAdjacencyEntry(block.entries, [&](int32_t record, size_t count, const uint8_t* stored) {
      if (!wanted(record)) return;
      positions.resize(count);
      for (size_t k = 0; k < count; ++k) positions[k] = unpackLong(stored + 4 * k);
      visit(record, positions);
    });
  }
  return chain.status();
}

}  // namespace tolmeris::keyindex
