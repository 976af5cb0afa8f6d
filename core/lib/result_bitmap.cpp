/*
 * Works on sets of records held as bitmaps, where record r is bit (r - 1) mod 8 of byte (r - 1)
 * div 8. Counting, listing and trimming take a last record and go through extentUpTo, which stops
 * them at that record or at the end of a shorter bitmap; nthRecord searches the whole bitmap.
 * Records count from 1, so 0 is free to mean that none was found.
 */
#include "tolmeris/result_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "tolmeris/byte_order.h"

namespace tolmeris::results {

namespace {

// Eight bitmap bytes as one number whose bit b is bit (b mod 8) of byte b div 8.
uint64_t word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The bytes that hold records 1 to `lastRecord`, and the mask of the last one.
struct Extent {
  size_t bytes = 0;
  uint8_t lastMask = 0xFF;
};

// For record 10, needed is 17 / 8 = 2 bytes and used is 2, so the mask 0x03 lets through records 9
// and 10. A multiple of 8 keeps the mask at 0xFF.
Extent extentUpTo(std::span<const uint8_t> bitmap, int32_t lastRecord) {
  Extent e;
  if (lastRecord < 1) return e;
  // Widened first, so that adding 7 cannot overflow near the largest record number.
  const uint64_t needed = (static_cast<uint64_t>(lastRecord) + 7) / 8;
  if (needed > bitmap.size()) {
    e.bytes = bitmap.size();
    return e;
  }
  e.bytes = static_cast<size_t>(needed);
  const int used = static_cast<int>(lastRecord % 8);
  if (used != 0) e.lastMask = static_cast<uint8_t>((1u << used) - 1);
  return e;
}

// Calls f(record) for each set bit up to `lastRecord` until f gives false.
template <typename F>
void forEachRecord(std::span<const uint8_t> bitmap, int32_t lastRecord, F f) {
  const Extent e = extentUpTo(bitmap, lastRecord);
  for (size_t j = 0; j < e.bytes; ++j) {
    unsigned b = bitmap[j];
    if (j + 1 == e.bytes) b &= e.lastMask;
    while (b) {
      const int k = std::countr_zero(b);
      if (!f(static_cast<int32_t>(j * 8 + k + 1))) return;
      b &= b - 1;
    }
  }
}

}  // namespace

// Rounds up to whole bytes but gives at least one: 0 and 8 both give 1, 9 gives 2.
size_t bitmapSize(int32_t nextRecord) {
  const uint32_t n = nextRecord < 0 ? 0u : static_cast<uint32_t>(nextRecord);
  return n / 8 + ((n % 8 != 0 || n / 8 == 0) ? 1 : 0);
}

int32_t nthRecord(std::span<const uint8_t> bitmap, int64_t i) {
  if (i < 1) return 0;
  uint64_t left = static_cast<uint64_t>(i);
  size_t j = 0;
  // Whole words first: their counts tell where the i-th bit lies.
  for (; j + 8 <= bitmap.size(); j += 8) {
    const uint64_t w = word(bitmap.data() + j);
    const auto n = static_cast<uint64_t>(std::popcount(w));
    if (n < left) {
      left -= n;
      continue;
    }
    uint64_t rest = w;
    // Clears the left - 1 lowest set bits: in 0b1101 with left at 2, bit 2 becomes the lowest and
    // the record is j * 8 + 3.
    for (uint64_t k = 1; k < left; ++k) rest &= rest - 1;
    return static_cast<int32_t>(j * 8 + std::countr_zero(rest) + 1);
  }
  for (; j < bitmap.size(); ++j) {
    unsigned b = bitmap[j];
    const auto n = static_cast<uint64_t>(std::popcount(b));
    if (n < left) {
      left -= n;
      continue;
    }
    for (uint64_t k = 1; k < left; ++k) b &= b - 1;
    return static_cast<int32_t>(j * 8 + std::countr_zero(b) + 1);
  }
  return 0;
}

std::vector<int32_t> records(std::span<const uint8_t> bitmap, int32_t lastRecord) {
  // Counted first, then filled eight bytes at a time as countRecords counts.
  std::vector<int32_t> out(static_cast<size_t>(countRecords(bitmap, lastRecord)));
  const Extent e = extentUpTo(bitmap, lastRecord);
  size_t put = 0, j = 0;
  auto take = [&](uint64_t bits, size_t byte) {
    for (; bits; bits &= bits - 1) out[put++] = static_cast<int32_t>(byte * 8 + std::countr_zero(bits) + 1);
  };
  // The strict < leaves the last byte to the loop below, which applies its mask.
  for (; j + 8 < e.bytes; j += 8) take(word(bitmap.data() + j), j);
  for (; j < e.bytes; ++j) take(j + 1 == e.bytes ? bitmap[j] & e.lastMask : bitmap[j], j);
  return out;
}

int64_t countRecords(std::span<const uint8_t> bitmap, int32_t lastRecord) {
  const Extent e = extentUpTo(bitmap, lastRecord);
  int64_t n = 0;
  size_t j = 0;
  for (; j + 8 < e.bytes; j += 8) n += std::popcount(word(bitmap.data() + j));
  for (; j < e.bytes; ++j) {
    unsigned b = bitmap[j];
    if (j + 1 == e.bytes) b &= e.lastMask;
    n += std::popcount(b);
  }
  return n;
}

void keepFirst(std::span<uint8_t> bitmap, int32_t lastRecord, int64_t keep) {
  int64_t seen = 0;
  forEachRecord(bitmap, lastRecord, [&](int32_t r) {
    // The walk holds its own copy of the current byte, so changing the bitmap here does not
    // disturb it.
    if (++seen > keep) include(bitmap, r, false);
    return true;
  });
}

std::string listFile(const std::vector<int32_t>& records) {
  std::string out(records.size() * 4, '\0');
  for (size_t i = 0; i < records.size(); ++i) packLong(records[i], out.data() + i * 4);
  return out;
}

}  // namespace tolmeris::results
