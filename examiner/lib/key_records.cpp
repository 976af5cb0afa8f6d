/*
 * Takes a key to its record numbers in steps meant to be chained: a search yields the index entry,
 * its postings are ORed into a bitmap the caller owns, and the bitmap is then counted or listed.
 * The bitmap is all that passes between the last steps, and they share its bit order: record 1 is
 * the lowest bit of byte 0. Failures come back as enum values.
 */
#include "key_records.h"

#include <bit>

#include "tolmeris/byte_order.h"

namespace tolmeris::examiner {

LookupEnd cercaChiave(File& index, size_t keyLength, std::string_view key, keyindex::KeyEntry* entry) {
  keyindex::ReadStatus status = keyindex::ReadStatus::ok;
  const int64_t at = keyindex::findKey(index, keyLength, key, &status);
  if (status != keyindex::ReadStatus::ok) return LookupEnd::readError;
  if (at < 0) return LookupEnd::missing;
  std::vector<uint8_t> record(keyLength + keyindex::kEntryBytes);
  size_t got = 0;
  // A short read is an error as well, since decoding needs the whole record.
  if (!index.read(static_cast<uint64_t>(at), record.data(), record.size(), &got) || got != record.size())
    return LookupEnd::readError;
  *entry = keyindex::decodeKeyEntry(record.data(), keyLength);
  return entry->postings == keyindex::kNone ? LookupEnd::missing : LookupEnd::found;
}

PostingsEnd postingsInBitmap(File& pool, keyindex::Pool form, int32_t offset, std::span<uint8_t> bitmap,
                             int32_t lastRecord) {
  std::vector<uint8_t> bytes;
  switch (keyindex::readPostingsBytes(pool, offset, &bytes)) {
    case keyindex::ReadStatus::ok:
      break;
    case keyindex::ReadStatus::ioError:
      return PostingsEnd::readError;
    case keyindex::ReadStatus::damaged:
      return PostingsEnd::damaged;
  }
  // Records past the bitmap, or past the last record, are none of the database's.
  const int64_t last = std::min<int64_t>(lastRecord, static_cast<int64_t>(bitmap.size()) * 8);
  if (form == keyindex::Pool::recordList) {
    const size_t length = bytes.size() - 4;
    if (length % 4 != 0) return PostingsEnd::damaged;
    // Numbers start after the first 4 bytes.
    for (size_t at = 4; at < bytes.size(); at += 4) {
      const int32_t r = unpackLong(bytes.data() + at);
      // Record 10 goes to bit 1 of byte 1.
      if (r >= 1 && r <= last) bitmap[static_cast<size_t>(r - 1) / 8] |= static_cast<uint8_t>(1u << ((r - 1) % 8));
    }
    return PostingsEnd::ok;
  }
  if (form != keyindex::Pool::bitmapRuns) return PostingsEnd::damaged;
  bool cut = false;
  if (keyindex::orBitmapRuns(bytes, bitmap, &cut) != keyindex::ReadStatus::ok) return PostingsEnd::damaged;
  // The bits past the last record, in its byte and after it, are no records.
  if (last <= 0) {
    std::fill(bitmap.begin(), bitmap.end(), uint8_t{0});
    return PostingsEnd::ok;
  }
  // With last = 10, lastByte is 1 and keep is 2, so the mask 0x03 leaves records 9 and 10; keep =
  // 8 gives 0xFF.
  const size_t lastByte = static_cast<size_t>(last - 1) / 8;
  const unsigned keep = static_cast<unsigned>((last - 1) % 8) + 1;
  bitmap[lastByte] &= static_cast<uint8_t>((1u << keep) - 1);
  std::fill(bitmap.begin() + static_cast<ptrdiff_t>(lastByte) + 1, bitmap.end(), uint8_t{0});
  return PostingsEnd::ok;
}

int64_t contaRecord(std::span<const uint8_t> bitmap) {
  int64_t n = 0;
  for (uint8_t b : bitmap) n += std::popcount(b);
  return n;
}

std::vector<int32_t> elencoRecord(std::span<const uint8_t> bitmap, size_t limit) {
  std::vector<int32_t> out;
  for (size_t j = 0; j < bitmap.size() && out.size() < limit; ++j) {
    // b &= b - 1 clears the lowest set bit, so the numbers come out ascending.
    for (unsigned b = bitmap[j]; b != 0 && out.size() < limit; b &= b - 1)
      out.push_back(static_cast<int32_t>(j * 8 + static_cast<size_t>(std::countr_zero(b)) + 1));
  }
  return out;
}

}  // namespace tolmeris::examiner
