/*
 * Writes, searches and decodes the files of a sorted key index. An index file is a row of
 * equal-sized records, each a zero-padded key followed by an entry whose offsets lead to a
 * postings block and an adjacency block. Lookups bisect those records, so they work only while the
 * records ascend by compareKeyTexts. The offset found leads to the entry, and the entry's pool
 * byte tells which of two forms decodePostings must expect. The sort records at the end carry one
 * key occurrence each, written by appendSortRecord and taken apart again by parseSortRecord.
 */
#include "tolmeris/index_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/radix_sort.h"

namespace tolmeris::keyindex {

namespace {

void appendLong(std::string& out, int32_t value) {
  char b[4];
  packLong(value, b);
  out.append(b, 4);
}

// Reads `size` bytes at `offset` or reports why not.
ReadStatus readAt(File& file, uint64_t offset, void* data, size_t size) {
  // A read can succeed and still deliver fewer bytes than asked, for instance at the end of the
  // file, so the count is compared as well. That case counts as damage, not as an I/O error.
  size_t got = 0;
  if (!file.read(offset, data, size, &got)) return ReadStatus::ioError;
  return got == size ? ReadStatus::ok : ReadStatus::damaged;
}

}  // namespace

std::string keyIndexFileName(int field, int subField, int kind) {
  char name[32];
  const char* ext = kind == kWordKey ? "ftx" : "ind";
  // Subfield 0 stands for the field itself. A value key of field 12 gives find12.ind, and its
  // subfield 3 gives st012003.ind.
  if (subField == 0)
    std::snprintf(name, sizeof name, "find%d.%s", field, ext);
  else
    std::snprintf(name, sizeof name, "st%03d%03d.%s", field, subField, ext);
  return name;
}

std::string adjacencyFileName(int field, int subField) {
  char name[32];
  if (subField == 0)
    std::snprintf(name, sizeof name, "fadj%d.ind", field);
  else
    std::snprintf(name, sizeof name, "ad%03d%03d.ind", field, subField);
  return name;
}

// Three of the types take a fixed key length whatever length the field declares; the remaining
// types use the declared length as it is.
size_t keyLengthOfType(uint16_t type, uint16_t length) {
  switch (type) {
    case kFullText:
    case kTextFile:
    case kFullTextNotIndexed:
      return kWordKeyLength;
    case kNormativeLink:
      return kNormativeLinkKeyLength;
    default:
      return length;
  }
}

// Subfields count from 1, so subfield n is element n - 1. A result of 0 means that there is no key
// here: a structure has none as a whole, and a subfield number out of range has none either.
// findKey and findKeys answer such a length with "not found".
size_t keyLength(const definition::FieldEntry& field, int subField) {
  if (subField == 0) return field.type == kStructure ? 0 : keyLengthOfType(field.type, field.length);
  if (field.type != kStructure || subField < 1 || static_cast<size_t>(subField) > field.subFields.size()) return 0;
  return field.subFields[subField - 1].length;
}

// A word key keeps adjacency for fields and subfields alike; a value key does so only for a whole
// field of the two text types.
bool keepsAdjacency(uint16_t fieldType, int subField, int kind) {
  if (kind == kWordKey) return true;
  return subField == 0 && (fieldType == kFullText || fieldType == kTextFile);
}

// `out` must have room for the key length plus the entry. A longer key is cut and a shorter one
// filled with zeros: with a key length of 6, "ROMA" takes four bytes and two zeros, the postings
// offset stands at 6, the pool byte at 10 and the record count at 11. decodeKeyEntry relies on the
// same offsets.
void encodeKeyRecord(uint8_t* out, size_t keyLength, std::string_view key, const KeyEntry& entry) {
  const size_t n = std::min(key.size(), keyLength);
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (n) std::memcpy(out, key.data(), n);
  std::memset(out + n, 0, keyLength - n);
  uint8_t* e = out + keyLength;
  packLong(entry.postings, e);
  e[4] = static_cast<uint8_t>(entry.pool);
  packLong(entry.records, e + 5);
  packLong(entry.occurrences, e + 9);
  packLong(entry.adjacency, e + 13);
}

// The pool byte is cast without a check, so the result can be a value outside the enumeration's
// names; decodePostings refuses such a form.
KeyEntry decodeKeyEntry(const uint8_t* record, size_t keyLength) {
  ByteReader e(record + keyLength, kEntryBytes);
  KeyEntry entry;
  entry.postings = e.longAt(0);
  entry.pool = static_cast<Pool>(e.byteAt(4));
  entry.records = e.longAt(5);
  entry.occurrences = e.longAt(9);
  entry.adjacency = e.longAt(13);
  return entry;
}

std::string_view recordKey(const uint8_t* record, size_t keyLength) {
  return keyText(std::string_view(reinterpret_cast<const char*>(record), keyLength));
}

// Visits the records in file order, a block at a time. A visitor that returns false ends the walk
// early, and the result is still ok. The key is a view of a buffer that the next block overwrites,
// so a visitor that keeps it must copy it.
ReadStatus forEachKey(File& index, size_t keyLength,
                      const std::function<bool(std::string_view key, const KeyEntry& entry)>& visit) {
  const size_t recordSize = keyLength + kEntryBytes;
  uint64_t size = 0;
  if (!index.size(&size)) return ReadStatus::ioError;
  // The division drops an incomplete record at the end of the file.
  const uint64_t count = size / recordSize;
  // Whole records only, so none is split between two blocks: records of 30 bytes come 1092 at a
  // time. The minimum of 1 keeps the loop advancing when a single record is larger than the block
  // size.
  const size_t perBlock = std::max<size_t>(1, 32768 / recordSize);
  std::vector<uint8_t> block(perBlock * recordSize);
  for (uint64_t first = 0; first < count; first += perBlock) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(perBlock, count - first));
    if (ReadStatus s = readAt(index, first * recordSize, block.data(), n * recordSize); s != ReadStatus::ok) return s;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* record = block.data() + i * recordSize;
      if (!visit(recordKey(record, keyLength), decodeKeyEntry(record, keyLength))) return ReadStatus::ok;
    }
  }
  return ReadStatus::ok;
}

namespace {

// A range of records no larger than this is read in one piece and searched in memory, by findKey
// and ManyKeySearch alike.
constexpr uint64_t kLastRangeBytes = 16384;

// Brings a wanted key to the form that a stored one has: it ends at the first zero byte and is cut
// to the key length, as encodeKeyRecord cuts it. Without this a key longer than the field could
// not match its own record.
std::string_view wantedKey(std::string_view wanted, size_t keyLength) {
  const size_t nul = wanted.find('\0');
  if (nul != std::string_view::npos) wanted = wanted.substr(0, nul);
  return wanted.substr(0, std::min(wanted.size(), keyLength));
}

}  // namespace

// Returns the byte offset of the record, not its number. The result -1 means both "not found" and
// "could not read"; only `status` tells them apart.
int64_t findKey(File& index, size_t keyLength, std::string_view wanted, ReadStatus* status) {
  if (status) *status = ReadStatus::ok;
  if (keyLength == 0) return -1;
  const size_t recordSize = keyLength + kEntryBytes;
  uint64_t size = 0;
  if (!index.size(&size)) {
    if (status) *status = ReadStatus::ioError;
    return -1;
  }
  wanted = wantedKey(wanted, keyLength);
  std::vector<uint8_t> key(keyLength);
  int64_t low = 0;
  // A file shorter than one record gives -1 here, and the loop does not run.
  int64_t high = static_cast<int64_t>(size / recordSize) - 1;
  while (low <= high) {
    // Once the records left fit a small block, one read takes them all: each
    // read costs a call into the system, far more than the compares.
    if (static_cast<uint64_t>(high - low + 1) * recordSize <= kLastRangeBytes) {
      std::vector<uint8_t> range(static_cast<size_t>(high - low + 1) * recordSize);
      const uint64_t first = static_cast<uint64_t>(low) * recordSize;
      if (ReadStatus s = readAt(index, first, range.data(), range.size()); s != ReadStatus::ok) {
        if (status) *status = s;
        return -1;
      }
      // The inner search counts from the start of `range`, so the range's own offset in the file
      // is added.
      const int64_t at = findKey(range, keyLength, wanted);
      return at < 0 ? -1 : static_cast<int64_t>(first) + at;
    }
    const int64_t mid = low + (high - low) / 2;
    const uint64_t at = static_cast<uint64_t>(mid) * recordSize;
    // Only the key is read, without its entry, since the compare needs no more.
    if (ReadStatus s = readAt(index, at, key.data(), keyLength); s != ReadStatus::ok) {
      if (status) *status = s;
      return -1;
    }
    const int c = compareKeyTexts(recordKey(key.data(), keyLength), wanted);
    if (c == 0) return static_cast<int64_t>(at);
    if (c < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return -1;
}

// The same search over records already in memory; the offset returned is relative to `indexBytes`.
// Both searches of the file end here once their range is small. Cutting the wanted key a second
// time changes nothing.
int64_t findKey(std::span<const uint8_t> indexBytes, size_t keyLength, std::string_view wanted) {
  if (keyLength == 0) return -1;
  const size_t recordSize = keyLength + kEntryBytes;
  wanted = wantedKey(wanted, keyLength);
  int64_t low = 0;
  int64_t high = static_cast<int64_t>(indexBytes.size() / recordSize) - 1;
  while (low <= high) {
    const int64_t mid = low + (high - low) / 2;
    const size_t at = static_cast<size_t>(mid) * recordSize;
    const int c = compareKeyTexts(recordKey(indexBytes.data() + at, keyLength), wanted);
    if (c == 0) return static_cast<int64_t>(at);
    if (c < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return -1;
}

namespace {

// The search of findKeys over the records [low, high] for the keys
// order[first, last), which ascend in key order.
class ManyKeySearch {
 public:
  // The spans and references are kept, not copied, so what they refer to must outlive the search.
  // `at` must already have one element per wanted key, set to -1, because search() writes only the
  // hits.
  ManyKeySearch(File& index, size_t keyLength, std::span<const std::string_view> wanted, std::span<const size_t> order,
                std::vector<int64_t>& at)
      : index_(index),
        keyLength_(keyLength),
        recordSize_(keyLength + kEntryBytes),
        wanted_(wanted),
        order_(order),
        at_(at) {}

  // Splits the keys around the middle record, recurses for those before it and loops on for those
  // after it, so one read serves all the keys that share a step. The recursion halves the records
  // each time, which keeps it shallow. A half that no key falls into is not read.
  ReadStatus search(int64_t low, int64_t high, size_t first, size_t last) {
    while (first < last && low <= high) {
      if (static_cast<uint64_t>(high - low + 1) * recordSize_ <= kLastRangeBytes) {
        std::vector<uint8_t> range(static_cast<size_t>(high - low + 1) * recordSize_);
        const uint64_t start = static_cast<uint64_t>(low) * recordSize_;
        if (ReadStatus s = readAt(index_, start, range.data(), range.size()); s != ReadStatus::ok) return s;
        for (size_t k = first; k < last; ++k) {
          const int64_t found = findKey(range, keyLength_, wanted_[order_[k]]);
          if (found >= 0) at_[order_[k]] = static_cast<int64_t>(start) + found;
        }
        return ReadStatus::ok;
      }
      const int64_t mid = low + (high - low) / 2;
      const uint64_t offset = static_cast<uint64_t>(mid) * recordSize_;
      std::vector<uint8_t> key(keyLength_);
      if (ReadStatus s = readAt(index_, offset, key.data(), keyLength_); s != ReadStatus::ok) return s;
      const std::string_view midKey = recordKey(key.data(), keyLength_);
      // The keys before the record's, equal to it, and after it.
      const auto compare = [&](size_t k) { return compareKeyTexts(midKey, wanted_[order_[k]]); };
      // The keys ascend, so two scans find the borders. If the middle record holds C and the keys
      // are A, C, C, F, `before` stops at 1 and `after` at 3: A goes left, F goes right, and both
      // Cs get this record's offset.
      size_t before = first, after = first;
      while (before < last && compare(before) > 0) ++before;
      after = before;
      while (after < last && compare(after) == 0) at_[order_[after++]] = static_cast<int64_t>(offset);
      if (ReadStatus s = search(low, mid - 1, first, before); s != ReadStatus::ok) return s;
      low = mid + 1;
      first = after;
    }
    return ReadStatus::ok;
  }

 private:
  File& index_;
  const size_t keyLength_, recordSize_;
  std::span<const std::string_view> wanted_;
  std::span<const size_t> order_;
  std::vector<int64_t>& at_;
};

}  // namespace

// The offsets come back in the order of `wanted`, with -1 for a key that is not there; duplicates
// each get the same offset. After a read error some elements may already be filled, so they are
// complete only when the result is ok.
ReadStatus findKeys(File& index, size_t keyLength, std::span<const std::string_view> wanted, std::vector<int64_t>* at) {
  at->assign(wanted.size(), -1);
  if (keyLength == 0 || wanted.empty()) return ReadStatus::ok;
  uint64_t size = 0;
  if (!index.size(&size)) return ReadStatus::ioError;
  std::vector<std::string_view> cut(wanted.size());
  // The keys are cut before they are sorted, because the search compares the cut form and needs
  // that form to ascend.
  for (size_t i = 0; i < wanted.size(); ++i) cut[i] = wantedKey(wanted[i], keyLength);
  std::vector<size_t> order(wanted.size());
  // Positions are sorted rather than the keys, so each result can be put back at its caller's
  // place.
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return compareKeyTexts(cut[a], cut[b]) < 0; });
  ManyKeySearch search(index, keyLength, cut, order, *at);
  return search.search(0, static_cast<int64_t>(size / (keyLength + kEntryBytes)) - 1, 0, order.size());
}

// ---- Postings ----

size_t bitmapRunsBytes(std::span<const int32_t> ascending) {
  if (ascending.size() < 2) return 12;
  size_t bytes = 4;
  // With -2, byte 0 is neither the last byte nor the one after it, so the first record opens a
  // run.
  int64_t lastByte = -2;
  for (int32_t record : ascending) {
    const int64_t b = (static_cast<int64_t>(record) - 1) / 8;
    if (b == lastByte) continue;
    // A run costs 8 bytes of header and 1 for its first byte. Records 1, 9 and 40 lie in bytes 0,
    // 1 and 4, which gives 4 + 9 + 1 + 9 = 23.
    bytes += b == lastByte + 1 ? 1 : 9;  // the next byte of the run, or a new run
    lastByte = b;
  }
  return bytes;
}

// On equal sizes the bitmap runs win.
Pool choosePool(size_t count, size_t runsBytes) {
  return recordListBytes(count) < runsBytes ? Pool::recordList : Pool::bitmapRuns;
}

// The leading number counts bytes, not records: three records give 12, followed by their 12 bytes.
void appendRecordList(std::string& out, std::span<const int32_t> records) {
  appendLong(out, static_cast<int32_t>(4 * records.size()));
  const size_t at = out.size();
  out.resize(at + 4 * records.size());
  // Taken after the resize, which may move the string's storage.
  char* p = out.data() + at;
  for (int32_t r : records) {
    packLong(r, p);
    p += 4;
  }
}

// Writes a total length and then the runs, each with its first byte number, its byte count and its
// bytes. Records count from 1 and fill a byte from the lowest bit. Records 1, 3 and 10 give one
// run that starts at 0 with the bytes 0x05 and 0x02, and a total of 10. The records must ascend,
// because only the last byte written can still take a bit.
void appendBitmapRuns(std::string& out, std::span<const int32_t> ascending) {
  // The places to fill in later are kept as offsets, since appending may move the string's
  // storage.
  const size_t lengthAt = out.size();
  appendLong(out, 0);
  size_t runLengthAt = 0;
  int64_t lastByte = -2;
  int32_t runLength = 0;
  for (int32_t record : ascending) {
    const int64_t b = (static_cast<int64_t>(record) - 1) / 8;
    const auto bit = static_cast<uint8_t>(1u << ((record - 1) % 8));
    if (b == lastByte) {
      out.back() = static_cast<char>(static_cast<uint8_t>(out.back()) | bit);
      continue;
    }
    if (b != lastByte + 1) {
      // A run's length is known only when the next one opens, so it is filled in here, and after
      // the loop for the last run.
      if (runLength) packLong(runLength, out.data() + runLengthAt);
      appendLong(out, static_cast<int32_t>(b));
      runLengthAt = out.size();
      appendLong(out, 0);
      runLength = 0;
    }
    out.push_back(static_cast<char>(bit));
    ++runLength;
    lastByte = b;
  }
  if (runLength) packLong(runLength, out.data() + runLengthAt);
  // The total leaves out its own four bytes, as the readers expect.
  packLong(static_cast<int32_t>(out.size() - lengthAt - 4), out.data() + lengthAt);
}

// Sets the bits of a bitmap-runs block in `bitmap` without clearing those already there, so
// several keys can be gathered in one bitmap. Runs beyond the bitmap are still checked but
// dropped, and `cut` reports it. When the result is damaged, earlier runs may already have been
// added.
ReadStatus orBitmapRuns(std::span<const uint8_t> bytes, std::span<uint8_t> bitmap, bool* cut) {
  *cut = false;
  // This test comes first because `bytes.size() - 4` would wrap around for a shorter input.
  if (bytes.size() < 4) return ReadStatus::damaged;
  const int32_t length = unpackLong(bytes.data());
  if (length < 0 || static_cast<size_t>(length) > bytes.size() - 4) return ReadStatus::damaged;
  // A common word's runs are many and mostly a byte or two long: each is
  // checked and copied in the same step.
  const uint8_t* at = bytes.data() + 4;
  const uint8_t* const end = at + length;
  int64_t nextFree = 0;  // runs ascend and do not overlap
  const size_t limit = bitmap.size();
  while (at != end) {
    if (end - at < 8) return ReadStatus::damaged;
    const int32_t start = unpackLong(at);
    const int32_t run = unpackLong(at + 4);
    at += 8;
    // As `nextFree` begins at 0, the first test also refuses a negative start. A run may begin
    // right where the previous one ended. The remaining bytes are compared after the header has
    // been passed, so `run` is measured against the data alone.
    if (start < nextFree || run < 1 || run > end - at ||
        static_cast<int64_t>(start) + run > int64_t{kMaxFileOffset} / 8)
      return ReadStatus::damaged;
    const auto from = static_cast<size_t>(start), n = static_cast<size_t>(run);
    if (from + n > limit) *cut = true;
    if (from < limit) {
      uint8_t* to = bitmap.data() + from;
      const size_t k = std::min(n, limit - from);
      for (size_t i = 0; i < k; ++i) to[i] |= at[i];
    }
    at += n;
    nextFree = int64_t{start} + run;
  }
  return ReadStatus::ok;
}

// With an empty bitmap every run lies beyond the limit, so `cut` says nothing here and is ignored.
bool bitmapRunsSound(std::span<const uint8_t> bytes) {
  bool cut = false;
  return orBitmapRuns(bytes, {}, &cut) == ReadStatus::ok;  // the checks alone: no byte to OR into
}

// Turns a block of either form into record numbers. The block bears no mark of its form, so `form`
// must be that of the pool it was read from.
ReadStatus decodePostings(std::span<const uint8_t> bytes, Pool form, std::vector<int32_t>* records) {
  records->clear();
  ByteReader r(bytes);
  const int32_t length = r.longAt(0);
  if (!r.ok() || length < 0 || static_cast<size_t>(length) > bytes.size() - 4) return ReadStatus::damaged;
  if (form == Pool::recordList) {
    if (length % 4 != 0) return ReadStatus::damaged;
    // The length was checked against the bytes: each record is read unchecked.
    records->resize(static_cast<size_t>(length) / 4);
    const uint8_t* at = bytes.data() + 4;
    for (int32_t& record : *records) {
      record = unpackLong(at);
      at += 4;
    }
    return ReadStatus::ok;
  }
  if (form != Pool::bitmapRuns) return ReadStatus::damaged;
  return forEachBitmapRun(bytes, [&](int32_t start, std::span<const uint8_t> run) {
    for (size_t i = 0; i < run.size(); ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        // Reverses appendBitmapRuns: byte 1, bit 1 gives 1 * 8 + 1 + 1 = 10.
        if (run[i] & (1u << bit)) records->push_back(static_cast<int32_t>((int64_t{start} + int64_t(i)) * 8 + bit + 1));
      }
    }
  });
}

// The 4 is the length number in front of the block. The sum is made in 64 bits, so large offsets
// cannot overflow it. In a pool of 100 bytes, a block at 90 may have a length of 6 but not of 7.
bool postingsInside(uint64_t poolSize, int32_t offset, int32_t length) {
  return offset >= 0 && length >= 0 && static_cast<uint64_t>(offset) + 4 + static_cast<uint64_t>(length) <= poolSize;
}

// The bytes returned include the leading length, which decodePostings and orBitmapRuns expect to
// find.
ReadStatus readPostingsBytes(File& pool, int32_t offset, std::vector<uint8_t>* bytes) {
  bytes->clear();
  uint64_t size = 0;
  if (!pool.size(&size)) return ReadStatus::ioError;
  // A length of 0 asks only whether the length number itself lies inside the pool, before it is
  // read.
  if (!postingsInside(size, offset, 0)) return ReadStatus::damaged;
  uint8_t head[4];
  if (ReadStatus s = readAt(pool, static_cast<uint64_t>(offset), head, 4); s != ReadStatus::ok) return s;
  const int32_t length = unpackLong(head);
  // Checked before the resize, so a damaged length cannot ask for memory beyond the pool's size.
  if (!postingsInside(size, offset, length)) return ReadStatus::damaged;
  bytes->resize(4 + static_cast<size_t>(length));
  std::memcpy(bytes->data(), head, 4);
  if (length == 0) return ReadStatus::ok;
  return readAt(pool, static_cast<uint64_t>(offset) + 4, bytes->data() + 4, static_cast<size_t>(length));
}

ReadStatus readPostings(File& pool, int32_t offset, Pool form, std::vector<int32_t>* records) {
  records->clear();
  std::vector<uint8_t> bytes;
  if (ReadStatus s = readPostingsBytes(pool, offset, &bytes); s != ReadStatus::ok) return s;
  return decodePostings(bytes, form, records);
}

// ---- Adjacency ----

void sortOccurrences(std::span<Occurrence> occurrences) {
  auto compared = [&] {
    std::sort(occurrences.begin(), occurrences.end(), [](const Occurrence& a, const Occurrence& b) {
      return a.record != b.record ? a.record < b.record : a.position < b.position;
    });
  };
  constexpr size_t kSmall = 256;
  if (occurrences.size() < kSmall) return compared();
  // A common key's occurrences run to hundreds of thousands: sorted by their
  // bits, positions first and then records (negative numbers, none in an
  // index, first). Without memory for the copy, a comparison sort.
  std::vector<Occurrence> other;
  try {
    other.resize(occurrences.size());
  } catch (const std::bad_alloc&) {
    return compared();
  }
  Occurrence* from = occurrences.data();
  Occurrence* to = other.data();
  radixPasses(from, to, occurrences.size(), [](const Occurrence& o) { return ascendingBits(o.position); });
  radixPasses(from, to, occurrences.size(), [](const Occurrence& o) { return ascendingBits(o.record); });
  // The passes may leave the sorted occurrences in the second buffer; they are then copied back to
  // the caller's.
  if (from != occurrences.data()) std::copy(from, from + occurrences.size(), occurrences.data());
}

// Counts what appendAdjacencyBlock writes: 8 bytes for the length and the link, 8 for each
// distinct record and 4 for each position. Three occurrences in records 5, 5 and 9 take 8 + 12 +
// 16 = 36 bytes.
size_t adjacencyBlockBytes(std::span<const Occurrence> sorted) {
  size_t bytes = 8 + 4 * sorted.size();
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i == 0 || sorted[i].record != sorted[i - 1].record) bytes += 8;
  }
  return bytes;
}

// Groups neighbouring occurrences of one record as record, count and positions. The input must be
// sorted, or a record would appear in several groups.
void appendAdjacencyBlock(std::string& out, std::span<const Occurrence> sorted, int32_t next) {
  const size_t lengthAt = out.size();
  appendLong(out, 0);
  size_t i = 0;
  while (i < sorted.size()) {
    size_t j = i;
    while (j < sorted.size() && sorted[j].record == sorted[i].record) ++j;
    appendLong(out, sorted[i].record);
    appendLong(out, static_cast<int32_t>(j - i));
    for (size_t k = i; k < j; ++k) appendLong(out, sorted[k].position);
    i = j;
  }
  // Filled in before `next` is appended, so the length does not count the link; a reader finds the
  // link right after the counted bytes.
  packLong(static_cast<int32_t>(out.size() - lengthAt - 4), out.data() + lengthAt);
  appendLong(out, next);
}

// ---- Key records of the sort ----

bool appendSortRecord(std::string& out, const SortRecord& record) {
  // The checks come before `out` grows, so a refused record leaves it unchanged.
  const size_t k = record.key.size();
  if (k == 0 || record.key[0] == '\0' || k > kMaxSortKey) return false;
  if (record.field < 0 || record.field > kMaxFieldNumber || record.subField < 0 || record.subField > kMaxFieldNumber ||
      (record.kind != kValueKey && record.kind != kWordKey)) {
    return false;
  }
  const size_t at = out.size();
  out.resize(at + k + kSortRecordOverhead);
  auto* p = reinterpret_cast<uint8_t*>(out.data() + at);
  // Counts the bytes after these two. parseSortRecord takes its data without them, so its offsets
  // are two lower than those here.
  packWord(static_cast<uint32_t>(k + 16), p);
  // Three digits with leading zeros, so field 45 becomes "045" and byte order agrees with number
  // order.
  p[2] = static_cast<uint8_t>('0' + record.field / 100);
  p[3] = static_cast<uint8_t>('0' + record.field / 10 % 10);
  p[4] = static_cast<uint8_t>('0' + record.field % 10);
  p[5] = static_cast<uint8_t>('0' + record.subField / 100);
  p[6] = static_cast<uint8_t>('0' + record.subField / 10 % 10);
  p[7] = static_cast<uint8_t>('0' + record.subField % 10);
  p[8] = static_cast<uint8_t>('0' + record.kind);
  std::memcpy(p + 9, record.key.data(), k);
  // The zero byte makes a key sort before its own extensions when bytes are compared, as "ROMA"
  // before "ROMANO".
  p[9 + k] = 0;
  packLong(record.record, p + 10 + k);
  packLong(record.position, p + 14 + k);
  return true;
}

// Sixteen bytes are fixed: seven digits, the zero after the key and two numbers of four bytes. One
// key byte more gives the minimum of 17. The key in `record` is a view into `data`, which must
// outlive it. On false, some members may already have been changed.
bool parseSortRecord(std::span<const uint8_t> data, SortRecord* record) {
  if (data.size() < 17 || data.size() - 16 > kMaxSortKey) return false;
  const size_t k = data.size() - 16;
  ByteReader r(data);
  auto digits = [&](size_t at, int* value) {
    int v = 0;
    for (size_t i = 0; i < 3; ++i) {
      const uint8_t c = r.byteAt(at + i);
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
  };
  if (!digits(0, &record->field) || !digits(3, &record->subField)) return false;
  const uint8_t kind = r.byteAt(6);
  if (kind != '0' && kind != '1') return false;
  record->kind = kind - '0';
  const auto key = r.bytesAt(7, k);
  record->key = std::string_view(reinterpret_cast<const char*>(key.data()), key.size());
  if (r.byteAt(7 + k) != 0) return false;
  record->record = r.longAt(8 + k);
  record->position = r.longAt(12 + k);
  return r.ok();
}

}  // namespace tolmeris::keyindex
