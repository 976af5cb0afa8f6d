#include "memory_sort.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "tolmeris/byte_order.h"
#include "tolmeris/radix_sort.h"
#include "tolmeris/sort/chunk_sort.h"
#include "tolmeris/sort/external_sort.h"

namespace tolmeris::indexing {

namespace {

// The sort library's rule for the key work file: key offset 0, key length 0.
const sorting::KeyRule kRule(0, 0);

// The shortest key record: its length word, 16 bytes and a key of one byte.
constexpr size_t kShortestRecord = 2 + 17;

// Working room of the chunk sort, not cleared when it grows: the sort writes
// each entry before it reads it.
struct SortRoom {
  BulkBytes bytes;
  size_t size = 0;
  sorting::ChunkRecord* atLeast(size_t n) {
    if (size < n) {
      // With room for a block of a few more records, which then takes no
      // fresh memory: each fresh page is cleared by the system first.
      size = n + n / 8;
      bytes = allocateBulk(size * sizeof(sorting::ChunkRecord));
    }
    return entries();
  }
  sorting::ChunkRecord* entries() { return reinterpret_cast<sorting::ChunkRecord*>(bytes.get()); }
};

// The records of `block` put in the sort library's order: written in that
// order into `sorted`, which then takes the block's place (the block's
// memory becomes the next block's `sorted`). False for bytes that are not
// whole key records. The work space is the caller's, kept from block to
// block: fresh memory costs a fault on every page, and the system clears it.
// `*plain` is cleared for a record whose key holds a NUL before its end.
bool sortBlock(KeyBlock& block, SortRoom& table, SortRoom& scratch, KeyBlock& sorted, bool* plain) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
  // The list of the records is made in the pass that checks them (the sort
  // fills in the rest of each entry), with room for as many as the block
  // holds of the shortest: the pages of the room that no entry reaches are
  // never touched.
  sorting::ChunkRecord* list = table.atLeast(block.size() / kShortestRecord + 1);
  size_t count = 0;
  for (size_t at = 0; at < block.size(); ++count) {
    if (block.size() - at < 2) return false;
    const size_t length = unpackWord(bytes + at);
    if (length + 2 < kShortestRecord || block.size() - at - 2 < length) return false;
    // The field's 7 bytes and the key, then the NUL that ends the key.
    const uint8_t* data = bytes + at + 2;
    if (*plain && (data[length - 9] != 0 || std::memchr(data, 0, length - 9))) *plain = false;
    list[count].offset = static_cast<uint32_t>(at);
    at += 2 + length;
  }
  const std::span<sorting::ChunkRecord> records(list, count);
  sorting::sortChunk(bytes, records, kRule, scratch.atLeast(count));
  if (sorted.capacity() < block.size()) sorted = KeyBlock(block.capacity());
  char* out = sorted.data();
  for (size_t i = 0; i < count; ++i) {
    // The records are read in their new order, scattered over the block.
    if (count - i > 8) __builtin_prefetch(bytes + records[i + 8].offset);
    const size_t n = 2 + unpackWord(bytes + records[i].offset);
    std::memcpy(out, block.data() + records[i].offset, n);
    out += n;
  }
  sorted.setSize(block.size());
  std::swap(block, sorted);
  return true;
}

}  // namespace

void BulkFree::operator()(void* bytes) const {
#if defined(__linux__)
  std::free(bytes);
#else
  ::operator delete(bytes);
#endif
}

BulkBytes allocateBulk(size_t bytes) {
#if defined(__linux__)
  constexpr size_t kHugePage = size_t{2} << 20;
  // Less than a huge page in small pages: a huge page is cleared whole by
  // the system at its first write, 2 MB for the few keys of a small run.
  if (bytes < kHugePage) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return BulkBytes(static_cast<char*>(p));
  }
  // Whole huge pages, so that the advice covers every byte given.
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (!p) throw std::bad_alloc();
  madvise(p, rounded, MADV_HUGEPAGE);  // advice: without it the pages are small
  return BulkBytes(static_cast<char*>(p));
#else
  return BulkBytes(static_cast<char*>(::operator new(bytes)));
#endif
}

unsigned sortThreads() {
  return sorting::machineSortThreads();
}

KeyBlock::KeyBlock(size_t capacity) : bytes_(capacity ? allocateBulk(capacity) : nullptr), capacity_(capacity) {}

void KeyBlock::append(std::string_view bytes) {
  std::memcpy(bytes_.get() + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void KeyBlock::grow(size_t capacity) {
  if (capacity <= capacity_) return;
  BulkBytes bytes = allocateBulk(capacity);
  if (size_) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

void KeyBlock::touchPages() {
  constexpr size_t kPage = 4096;
  volatile char* bytes = bytes_.get();
  for (size_t at = 0; at < capacity_; at += kPage) bytes[at] = 0;
}

size_t KeyBlocks::blockCapacity() const {
  return blockBytes_ + sorting::kMaxRecordBytes;
}

KeyBlock KeyBlocks::newBlock() {
  if (spare_.valid()) {
    KeyBlock block = spare_.get();
    if (block.capacity() >= blockCapacity()) return block;
  }
  // The first block begins small (an addition of a few records fills a few
  // pages) and takes its whole room once its records pass that.
  if (blocks_.empty()) return KeyBlock(std::min(kFirstBlockBytes, blockCapacity()));
  return KeyBlock(blockCapacity());
}

bool KeyBlocks::append(std::string_view records) {
  try {
    for (size_t at = 0; at < records.size();) {
      if (blocks_.empty() || blocks_.back().size() >= blockBytes_) blocks_.push_back(newBlock());
      KeyBlock& block = blocks_.back();
      if (block.size() + (records.size() - at) > block.capacity()) block.grow(blockCapacity());
      // Whole records up to the block's end (all of them when the block
      // stays short of its end: no record is looked at then). A record that
      // would pass the capacity (bytes that are no key records) ends the
      // block's part at once.
      size_t end = block.size() + (records.size() - at) < blockBytes_ ? records.size() : at;
      while (end + 2 <= records.size() && block.size() + (end - at) < blockBytes_)
        end += 2 + unpackWord(records.data() + end);
      end = std::min({std::max(end, at + 1), records.size(), at + (block.capacity() - block.size())});
      block.append(records.substr(at, end - at));
      size_ += end - at;
      at = end;
      if (!spare_.valid() && block.size() >= blockBytes_ / 2) {
        try {
          spare_ = std::async(std::launch::async, [capacity = blockCapacity()] {
            KeyBlock spare(capacity);
            spare.touchPages();
            return spare;
          });
        } catch (const std::system_error&) {
          // Without a thread the next block is made when it is needed.
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool KeyBlocks::sort(unsigned threads) {
  std::atomic<size_t> nextBlock{0};
  std::atomic<bool> failed{false}, notPlain{false};
  auto work = [&](KeyBlock sorted) {
    SortRoom table, scratch;
    bool plain = true;
    try {
      for (size_t b; !failed && (b = nextBlock++) < blocks_.size();) {
        if (!sortBlock(blocks_[b], table, scratch, sorted, &plain)) failed = true;
      }
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    if (!plain) notPlain = true;
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads && t < blocks_.size(); ++t) {
    try {
      workers.emplace_back(work, KeyBlock());
    } catch (const std::system_error&) {
      break;  // the threads already started and this one share the blocks
    }
  }
  // The block made ready for records that never came is this thread's first
  // spare: its pages are in memory already.
  KeyBlock leftover;
  try {
    if (spare_.valid()) leftover = spare_.get();
  } catch (const std::bad_alloc&) {
  }
  work(std::move(leftover));
  for (std::thread& t : workers) t.join();
  plainKeys_ = !failed && !notPlain;
  return !failed;
}

OrderedSource::OrderedSource(const KeyBlocks& keys) : byKeys_(keys.plainKeys()) {
  for (size_t b = 0; b < keys.blocks().size(); ++b) {
    const KeyBlock& block = keys.blocks()[b];
    Head h;
    h.record = reinterpret_cast<const uint8_t*>(block.data());
    h.end = h.record + block.size();
    h.block = b;
    if (h.record != h.end && load(h)) heads_.push_back(h);
  }
  const size_t n = heads_.size();
  if (n == 0) return;
  // The matches played from the leaves up: node n + i is head i.
  std::vector<uint32_t> winners(2 * n);
  for (size_t i = 0; i < n; ++i) winners[n + i] = static_cast<uint32_t>(i);
  losers_.assign(n, 0);
  for (size_t m = n - 1; m >= 1; --m) {
    const uint32_t a = winners[2 * m], b = winners[2 * m + 1];
    const bool aWins = beats(a, b);
    winners[m] = aWins ? a : b;
    losers_[m] = aWins ? b : a;
  }
  losers_[0] = winners[1];
}

// Takes the words of the record at h.record; false for a record cut short.
bool OrderedSource::load(Head& h) {
  if (h.end - h.record < 2 || size_t(h.end - h.record) - 2 < unpackWord(h.record)) {
    damaged_ = true;
    return false;
  }
  // The blocks are read side by side, too many for the processor to see
  // each one's next lines coming: they are asked for a few records ahead
  // (an address past the block's end is only a hint, never read).
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(h.record) + 256));
  sorting::KeyRegion region = kRule.region(h.record);
  // By keys: the field's 7 bytes, the key and its NUL (the region less the
  // record number and the position's first byte).
  if (byKeys_) region.size -= 5;
  h.high = sorting::regionWord(region, 0);
  h.low = sorting::regionWord(region, 8);
  h.third = sorting::regionWord(region, 16);
  return true;
}

bool OrderedSource::before(const Head& a, const Head& b) const {
  if (a.high != b.high) return a.high < b.high;
  if (a.low != b.low) return a.low < b.low;
  if (a.third != b.third) return a.third < b.third;
  if (byKeys_) {
    const size_t na = unpackWord(a.record) - 8u, nb = unpackWord(b.record) - 8u;
    if (const int c = compareKeyRanges(a.record + 2, na, b.record + 2, nb)) return c < 0;
  } else if (const int c = kRule.compare(a.record, b.record)) {
    return c < 0;
  }
  return a.block < b.block;
}

bool OrderedSource::beats(uint32_t a, uint32_t b) const {
  const Head& x = heads_[a];
  const Head& y = heads_[b];
  if (x.record == x.end) return false;
  if (y.record == y.end) return true;
  return before(x, y);
}

void OrderedSource::replay(uint32_t winner) {
  for (size_t m = (heads_.size() + winner) / 2; m >= 1; m /= 2) {
    if (beats(losers_[m], winner)) std::swap(losers_[m], winner);
  }
  losers_[0] = winner;
}

SourceStatus OrderedSource::next(SortRecord* record) {
  if (damaged_) return SourceStatus::damaged;
  if (heads_.empty()) return SourceStatus::end;
  if (byKeys_) {
    if (groupAt_ == group_.size() && !gather()) return damaged_ ? SourceStatus::damaged : SourceStatus::end;
    const Occurrence& o = group_[groupAt_++];
    *record = groupRecord_;
    record->record = o.record;
    record->position = o.position;
    read_ += groupRecordBytes_;
    return SourceStatus::record;
  }
  uint32_t winner = losers_[0];
  Head& top = heads_[winner];
  if (top.record == top.end) return SourceStatus::end;  // every block spent
  const uint8_t* at = top.record;
  const size_t length = unpackWord(at);
  read_ += 2 + length;
  top.record += 2 + length;
  if (top.record != top.end && !load(top)) return SourceStatus::damaged;
  replay(winner);
  return keyindex::parseSortRecord({at + 2, length}, record) ? SourceStatus::record : SourceStatus::damaged;
}

bool OrderedSource::gather() {
  uint32_t winner = losers_[0];
  if (heads_[winner].record == heads_[winner].end) return false;  // every block spent
  // The key's first record: the others of the key have its length and its
  // bytes up to the record number, so that they read alike.
  const uint8_t* first = heads_[winner].record;
  const size_t length = unpackWord(first);
  if (!keyindex::parseSortRecord({first + 2, length}, &groupRecord_)) {
    damaged_ = true;
    return false;
  }
  const uint8_t* key = first + 2;
  const size_t keyBytes = length - 8;
  groupRecordBytes_ = 2 + length;
  group_.clear();
  groupAt_ = 0;
  size_t blocks = 0;
  for (;;) {
    // The block's records of the key, one after the other.
    Head& h = heads_[winner];
    const uint8_t* at = h.record;
    for (;;) {
      group_.push_back({unpackLong(at + 2 + length - 8), unpackLong(at + 2 + length - 4)});
      at += 2 + length;
      if (h.end - at < 2) break;
      const size_t n = unpackWord(at);
      if (n != length || size_t(h.end - at) - 2 < n || std::memcmp(at + 2, key, keyBytes) != 0) break;
    }
    ++blocks;
    h.record = at;
    if (at != h.end && !load(h)) return false;
    replay(winner);
    winner = losers_[0];
    const Head& next = heads_[winner];
    if (next.record == next.end || unpackWord(next.record) != length ||
        std::memcmp(next.record + 2, key, keyBytes) != 0)
      break;
  }
  orderGroup(blocks == 1);
  return true;
}

// The records gathered, in the blocks' order, put in the order of the bytes
// after the key: the record number's four (stored low byte first) and the
// position's first, each compared as a signed byte. Equal ones keep their
// order, as the merge gave the earlier block first.
void OrderedSource::orderGroup(bool oneBlock) {
  const size_t n = group_.size();
  if (n < 2 || oneBlock) return;  // a block's records are in that order
  auto numberBytes = [](const Occurrence& o) {
    return __builtin_bswap32(static_cast<uint32_t>(o.record)) ^ 0x80808080u;
  };
  auto positionByte = [](const Occurrence& o) { return (static_cast<uint32_t>(o.position) & 0xFF) ^ 0x80u; };
  if (n <= 32) {
    auto order = [&](const Occurrence& o) { return uint64_t(numberBytes(o)) << 8 | positionByte(o); };
    for (size_t i = 1; i < n; ++i) {
      const Occurrence moving = group_[i];
      const uint64_t key = order(moving);
      size_t j = i;
      for (; j > 0 && order(group_[j - 1]) > key; --j) group_[j] = group_[j - 1];
      group_[j] = moving;
    }
    return;
  }
  groupScratch_.resize(n);
  Occurrence* from = group_.data();
  Occurrence* to = groupScratch_.data();
  radixPasses<8>(from, to, n, positionByte);
  if (n < 1024)
    radixPasses<8>(from, to, n, numberBytes);
  else
    radixPasses(from, to, n, numberBytes);
  if (from != group_.data()) group_.swap(groupScratch_);
}

}  // namespace tolmeris::indexing
