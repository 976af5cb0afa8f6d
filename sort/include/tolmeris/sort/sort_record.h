// The records of the sort's work, run and output files, and the order in
// which the sort puts them.
//
// A record is a 2-byte little-endian length L and L data bytes, with no
// padding between records. The compared region of a record is the key (n
// bytes at data offset k; n = 0 means each record's own L - 4) and the one
// byte that follows it, compared as signed bytes. A record too short to hold
// its whole region is compared over the part it holds, and a region that is a
// prefix of another sorts first, so that the order stays total.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tolmeris/byte_order.h"
#include "tolmeris/key_compare.h"

namespace tolmeris::sorting {

inline constexpr size_t kLengthBytes = 2;
inline constexpr size_t kMaxDataBytes = 274;
inline constexpr size_t kMaxRecordBytes = kLengthBytes + kMaxDataBytes;

struct KeyRegion {
  const uint8_t* bytes;
  size_t size;
};

class KeyRule {
 public:
  KeyRule(uint32_t keyOffset, uint32_t keyLength) : offset_(keyOffset), length_(keyLength) {}

  uint32_t keyOffset() const { return offset_; }
  uint32_t keyLength() const { return length_; }

  // The compared region of the record at `record` (its length word first).
  KeyRegion region(const uint8_t* record) const {
    const size_t dataSize = unpackWord(record);
    size_t size;
    if (length_ != 0)
      size = size_t(length_) + 1;
    else
      size = dataSize >= 3 ? dataSize - 3 : 0;  // L - 4 key bytes and the byte after them
    const size_t start = offset_ < dataSize ? offset_ : dataSize;
    if (size > dataSize - start) size = dataSize - start;
    return {record + kLengthBytes + start, size};
  }

  // <0, 0 or >0 as the record at `a` sorts before, with or after the one at `b`.
  int compare(const uint8_t* a, const uint8_t* b) const {
    const KeyRegion ra = region(a);
    const KeyRegion rb = region(b);
    return compareKeyRanges(ra.bytes, ra.size, rb.bytes, rb.size);
  }

 private:
  uint32_t offset_;
  uint32_t length_;
};

// The bytes [at, at + 8) of a region as an order-preserving number; bytes past
// the region's end count as 0, so equal numbers of regions that end inside the
// window still need their sizes to tell them apart (the shorter first).
inline uint64_t regionWord(const KeyRegion& r, size_t at) {
  if (at >= r.size) return 0;
  const size_t n = r.size - at;
  if (n >= 8) return keyWord(r.bytes + at);
  uint8_t bytes[8] = {};
  std::memcpy(bytes, r.bytes + at, n);
  return keyWord(bytes) & (~uint64_t(0) << (8 * (8 - n)));
}

}  // namespace tolmeris::sorting
