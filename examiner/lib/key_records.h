// The records behind a key: the key found in its index, its postings read
// into a bitmap of the database's records, and the bitmap turned into the
// list of record numbers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"
#include "tolmeris/index_files.h"

namespace tolmeris::examiner {

enum class LookupEnd { found, missing, readError };

// Finds `key` (blank-padded to the key length, compared on signed bytes) in
// a key index file by binary search; a key whose postings were removed is
// missing.
LookupEnd cercaChiave(File& index, size_t keyLength, std::string_view key, keyindex::KeyEntry* entry);

enum class PostingsEnd { ok, damaged, readError };

// ORs the postings at `offset` of a pool of `form` into `bitmap` (bit k of
// byte j is record 8j + k + 1). Only records 1 to `lastRecord` are set:
// numbers outside them and the parts of runs past the bitmap are left out.
// A length that is negative, passes the pool, or (for a record list) is no
// multiple of 4 is damaged ("F003").
PostingsEnd postingsInBitmap(File& pool, keyindex::Pool form, int32_t offset, std::span<uint8_t> bitmap,
                             int32_t lastRecord);

// The bytes of a result bitmap over records 1 to N - 1.
inline size_t bitmapBytes(int32_t nextRecord) {
  return nextRecord > 0 ? (static_cast<size_t>(nextRecord) + 7) / 8 : 0;
}

// The set bits of a bitmap, counted.
int64_t contaRecord(std::span<const uint8_t> bitmap);

// The ascending record numbers of a bitmap, at most `limit` of them.
std::vector<int32_t> elencoRecord(std::span<const uint8_t> bitmap, size_t limit = SIZE_MAX);

}  // namespace tolmeris::examiner
