// Results of a query: a bitmap with one bit per record (BitmapRisultato),
// bit k of byte j standing for record j x 8 + k + 1, least significant bit
// first; and the result list (ListaDocumenti), the record numbers in display
// order as 32-bit signed numbers, entry i (from 1) the i-th document.
//
// A bitmap for a database whose next record number is N has bitmapSize(N)
// bytes. Only records 1 to N - 1 exist; the bits from N on are 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolmeris::results {

// The record number type of a result list.
using VoceListaDocumenti = int32_t;

// A result is cut to this many records for the windows that list it.
inline constexpr int64_t kListedLimit = 32766;
// What the cut answers, whatever it cut.
inline constexpr int32_t kCutAnswer = 32767;

// N div 8, plus 1 when N mod 8 is not 0 or N div 8 is 0: at least one byte.
// A negative N counts as 0.
size_t bitmapSize(int32_t nextRecord);

inline bool contains(std::span<const uint8_t> bitmap, int64_t record) {
  if (record < 1) return false;
  const uint64_t bit = static_cast<uint64_t>(record - 1);
  return bit / 8 < bitmap.size() && ((bitmap[bit / 8] >> (bit % 8)) & 1u);
}

inline void include(std::span<uint8_t> bitmap, int64_t record, bool on = true) {
  if (record < 1) return;
  const uint64_t bit = static_cast<uint64_t>(record - 1);
  if (bit / 8 >= bitmap.size()) return;
  const auto mask = static_cast<uint8_t>(1u << (bit % 8));
  bitmap[bit / 8] = static_cast<uint8_t>(on ? bitmap[bit / 8] | mask : bitmap[bit / 8] & ~mask);
}

// The record of the i-th set bit (i from 1) over every byte of the bitmap,
// or 0 when i < 1 or fewer bits are set.
int32_t nthRecord(std::span<const uint8_t> bitmap, int64_t i);

// The records of the set bits up to `lastRecord`, ascending.
std::vector<int32_t> records(std::span<const uint8_t> bitmap, int32_t lastRecord);

// The number of set bits up to `lastRecord`.
int64_t countRecords(std::span<const uint8_t> bitmap, int32_t lastRecord);

// Clears every set bit up to `lastRecord` after the first `keep` ones.
void keepFirst(std::span<uint8_t> bitmap, int32_t lastRecord, int64_t keep);

// A result list file: the record numbers as 4-byte little-endian longs.
std::string listFile(const std::vector<int32_t>& records);

}  // namespace tolmeris::results
