#include "tolmeris/sort/chunk_sort.h"

#include <algorithm>
#include <vector>

namespace tolmeris::sorting {

namespace {

// A key record's region (the field, a word, its record number) is some 20
// bytes: 24 take most of them whole, so that few groups need a second step,
// whose reads of the records are scattered over the chunk.
constexpr size_t kStep = 24;
constexpr uint32_t kContinues = kStep + 1;
// Below this size a group is sorted by whole compares: filling words costs more.
constexpr size_t kSmallGroup = 16;

void fillWords(const uint8_t* chunk, ChunkRecord* first, ChunkRecord* last, size_t depth, const KeyRule& rule) {
  for (ChunkRecord* r = first; r != last; ++r) {
    // Past the first step the records are in no order of the chunk's: each
    // is asked for a few records ahead.
    if (last - r > 8) __builtin_prefetch(chunk + r[8].offset);
    const KeyRegion region = rule.region(chunk + r->offset);
    r->high = regionWord(region, depth);
    r->low = regionWord(region, depth + 8);
    r->third = regionWord(region, depth + 16);
    const size_t left = region.size > depth ? region.size - depth : 0;
    r->tag = left > kStep ? kContinues : static_cast<uint32_t>(left);
  }
}

struct WordOrder {
  bool operator()(const ChunkRecord& a, const ChunkRecord& b) const {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    if (a.third != b.third) return a.third < b.third;
    if (a.tag != b.tag) return a.tag < b.tag;
    return a.offset < b.offset;
  }
};

// Insertion sort by the regions from `depth` on (the bytes before it are
// equal within the group).
void sortSmall(const uint8_t* chunk, ChunkRecord* first, ChunkRecord* last, size_t depth, const KeyRule& rule) {
  auto less = [&](const ChunkRecord& a, const ChunkRecord& b) {
    const KeyRegion ra = rule.region(chunk + a.offset);
    const KeyRegion rb = rule.region(chunk + b.offset);
    const size_t da = ra.size < depth ? ra.size : depth;
    const size_t db = rb.size < depth ? rb.size : depth;
    const int c = compareKeyRanges(ra.bytes + da, ra.size - da, rb.bytes + db, rb.size - db);
    return c != 0 ? c < 0 : a.offset < b.offset;
  };
  for (ChunkRecord* i = first + 1; i < last; ++i) {
    ChunkRecord moving = *i;
    ChunkRecord* j = i;
    for (; j > first && less(moving, *(j - 1)); --j) *j = *(j - 1);
    *j = moving;
  }
}

// Orders records by their region 24 bytes at a time. At each step the words
// of the 24 bytes are filled in, and the records are distributed by the
// words' bytes, most significant first, into a scratch list and back (which
// keeps equal records in their order); small groups are sorted by compares.
// Records that agree on all 24 bytes and go on are ordered by the next 24.
class ChunkSorter {
 public:
  ChunkSorter(const uint8_t* chunk, const KeyRule& rule, ChunkRecord* records, ChunkRecord* scratch)
      : chunk_(chunk), rule_(rule), records_(records), scratch_(scratch) {}

  void sortLevel(ChunkRecord* first, ChunkRecord* last, size_t depth) {
    const size_t n = static_cast<size_t>(last - first);
    if (n < 2) return;
    if (n <= kSmallGroup) {
      sortSmall(chunk_, first, last, depth, rule_);
      return;
    }
    fillWords(chunk_, first, last, depth, rule_);
    distribute(first, last, depth, 0);
  }

 private:
  // Below this size a range is sorted by compares of the words.
  static constexpr size_t kCompareSort = 64;
  // The 24 bytes of the words, then the tag.
  static constexpr unsigned kDigits = 25;

  static unsigned digitOf(const ChunkRecord& r, unsigned digit) {
    if (digit < 8) return static_cast<unsigned>(r.high >> (56 - 8 * digit)) & 0xFF;
    if (digit < 16) return static_cast<unsigned>(r.low >> (56 - 8 * (digit - 8))) & 0xFF;
    if (digit < 24) return static_cast<unsigned>(r.third >> (56 - 8 * (digit - 16))) & 0xFF;
    return r.tag;
  }

  // The records of [first, last) agree on the digits before `digit`.
  void distribute(ChunkRecord* first, ChunkRecord* last, size_t depth, unsigned digit) {
    const size_t n = static_cast<size_t>(last - first);
    if (n <= kCompareSort) {
      std::sort(first, last, WordOrder());
      sortGroups(first, last, depth);
      return;
    }
    uint32_t* bounds = boundsFor(frame_);
    // Digits that every record shares are passed over.
    for (;; ++digit) {
      if (digit == kDigits) {
        // Equal words and tags: in their order already; longer ones go on.
        if (first->tag == kContinues) sortLevel(first, last, depth + kStep);
        return;
      }
      std::fill(bounds, bounds + 257, 0);
      for (const ChunkRecord* r = first; r != last; ++r) ++bounds[digitOf(*r, digit) + 1];
      if (bounds[digitOf(*first, digit) + 1] != n) break;
    }
    for (int b = 0; b < 256; ++b) bounds[b + 1] += bounds[b];
    ChunkRecord* scratch = scratch_ + (first - records_);
    {
      uint32_t next[256];
      std::copy(bounds, bounds + 256, next);
      for (const ChunkRecord* r = first; r != last; ++r) scratch[next[digitOf(*r, digit)]++] = *r;
    }
    std::copy(scratch, scratch + n, first);
    ++frame_;
    for (int b = 0; b < 256; ++b) {
      if (bounds[b + 1] - bounds[b] > 1) distribute(first + bounds[b], first + bounds[b + 1], depth, digit + 1);
      bounds = boundsFor(frame_ - 1);  // the pool may have grown
    }
    --frame_;
  }

  // After a sort by words: each group that agrees on all 24 bytes and goes on.
  void sortGroups(ChunkRecord* first, ChunkRecord* last, size_t depth) {
    for (ChunkRecord* group = first; group != last;) {
      ChunkRecord* end = group + 1;
      while (end != last && end->high == group->high && end->low == group->low && end->third == group->third &&
             end->tag == group->tag)
        ++end;
      if (group->tag == kContinues && end - group > 1) sortLevel(group, end, depth + kStep);
      group = end;
    }
  }

  uint32_t* boundsFor(size_t frame) {
    while (bounds_.size() <= frame) bounds_.emplace_back(257);
    return bounds_[frame].data();
  }

  const uint8_t* chunk_;
  const KeyRule& rule_;
  ChunkRecord* records_;
  ChunkRecord* scratch_;
  std::vector<std::vector<uint32_t>> bounds_;
  size_t frame_ = 0;
};

}  // namespace

void sortChunk(const uint8_t* chunk, std::vector<ChunkRecord>& records, const KeyRule& rule,
               std::vector<ChunkRecord>& scratch) {
  if (scratch.size() < records.size()) scratch.resize(records.size());
  sortChunk(chunk, records, rule, scratch.data());
}

void sortChunk(const uint8_t* chunk, std::span<ChunkRecord> records, const KeyRule& rule, ChunkRecord* scratch) {
  ChunkSorter(chunk, rule, records.data(), scratch).sortLevel(records.data(), records.data() + records.size(), 0);
}

}  // namespace tolmeris::sorting
