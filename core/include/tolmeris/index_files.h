// The key index family of a database: the key index files, the postings
// pools, the adjacency files and the key records handed to the sort. Every
// writer and reader of these files (indexing, the one-record key update, the
// key rebuild, modification, deletion, restore, the index examiner and the
// query engine) encodes and decodes them here.
//
// Key index file (find%d.ind, find%d.ftx, st%03d%03d.ind, st%03d%03d.ftx):
// records of K + 17 bytes, no header, in ascending key order:
//   0      K  key; NUL-ended and zero-filled when shorter (other writers pad with blanks)
//   K      4  offset of the key's postings in its pool (-1: no postings)
//   K + 4  1  pool: 1 record list (fstrbin1.pnt), 2 bitmap runs (fstrbin2.pnt)
//   K + 5  4  records that hold the key
//   K + 9  4  occurrences of the key
//   K + 13 4  offset of the key's first adjacency block (-1: none)
// Record list: long 4c, then c record numbers (in the order they were collected).
// Bitmap runs: long byte length of the runs, then runs {long first bitmap
// byte, long r, r bytes}; record x is bit (x - 1) mod 8 of byte (x - 1) div 8.
// Adjacency block: long L, L bytes of entries {long record, long p, p
// positions in ascending order} by ascending record, long offset of the
// next block (-1: last).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::keyindex {

inline constexpr size_t kEntryBytes = 17;
inline constexpr int32_t kNone = -1;
inline constexpr size_t kWordKeyLength = 20;
inline constexpr size_t kNormativeLinkKeyLength = 54;
// Offsets stay signed 32-bit numbers in the files.
inline constexpr uint64_t kMaxFileOffset = 0x7FFFFFFF;

inline constexpr const char* kRecordListPool = "fstrbin1.pnt";
inline constexpr const char* kBitmapRunsPool = "fstrbin2.pnt";

enum class Pool : uint8_t { recordList = 1, bitmapRuns = 2 };

// Kind of a key: 0 a key of the value index (.ind), 1 a word key of a field
// that is not full text (.ftx).
enum KeyKind : int { kValueKey = 0, kWordKey = 1 };

// ---- Names and key lengths ----

// "find%d.ind", "find%d.ftx", "st%03d%03d.ind" or "st%03d%03d.ftx".
std::string keyIndexFileName(int field, int subField, int kind);
// "fadj%d.ind" or "ad%03d%03d.ind".
std::string adjacencyFileName(int field, int subField);

// Key length of the index of a field of this type and length: 20 for the
// full-text types 1, 2 and 3, 54 for a normative link (23), else the length.
size_t keyLengthOfType(uint16_t type, uint16_t length);
// Key length of the index of a field (subField 0) or of its sub-field m
// (the sub-field's length); 0 when the definition has no such index.
size_t keyLength(const definition::FieldEntry& field, int subField);

// Whether the keys of an index get adjacency blocks when the database keeps
// word positions: the value keys of full text and text-file fields, and the
// word keys of every field and sub-field.
bool keepsAdjacency(uint16_t fieldType, int subField, int kind);

// ---- Key index records ----

struct KeyEntry {
  int32_t postings = kNone;
  Pool pool = Pool::recordList;
  int32_t records = 0;
  int32_t occurrences = 0;
  int32_t adjacency = kNone;
  bool operator==(const KeyEntry&) const = default;
};

// Writes one record of K + 17 bytes at `out`: the key cut to K bytes, then a
// NUL and zeros when it is shorter, then the entry.
void encodeKeyRecord(uint8_t* out, size_t keyLength, std::string_view key, const KeyEntry& entry);
KeyEntry decodeKeyEntry(const uint8_t* record, size_t keyLength);
// The key of a record: up to its first NUL or its trailing blanks.
std::string_view recordKey(const uint8_t* record, size_t keyLength);

enum class ReadStatus { ok, ioError, damaged };

// Calls `visit` with the key and entry of every record of a key index file,
// in file order, reading the file in blocks; stops early when it returns
// false. A partial record at the end is not read.
ReadStatus forEachKey(File& index, size_t keyLength,
                      const std::function<bool(std::string_view key, const KeyEntry& entry)>& visit);

// Binary search of a key index for `wanted` (cut at a NUL and to K bytes),
// comparing with each record's key as the signed-byte key order says. The
// byte position of the matching record, or -1 (absent, or a read failure
// reported in `status`).
int64_t findKey(File& index, size_t keyLength, std::string_view wanted, ReadStatus* status = nullptr);
int64_t findKey(std::span<const uint8_t> indexBytes, size_t keyLength, std::string_view wanted);
// The same for many keys at once: (*at)[i] is the position of wanted[i], or
// -1. The searches share their reads: a record read on the way is compared
// with every key still looked for in its range, and a range that fits a
// small block is read once for all of them. A read failure gives its status
// (and *at is not to be used).
ReadStatus findKeys(File& index, size_t keyLength, std::span<const std::string_view> wanted, std::vector<int64_t>* at);

// ---- Postings ----

inline size_t recordListBytes(size_t count) {
  return 4 + 4 * count;
}
// Bytes of the bitmap runs of these record numbers (ascending, distinct);
// counted as 12 for fewer than two records.
size_t bitmapRunsBytes(std::span<const int32_t> ascending);
// The form that the writers choose: the list when strictly smaller.
Pool choosePool(size_t count, size_t runsBytes);

void appendRecordList(std::string& out, std::span<const int32_t> records);
// `ascending`: distinct record numbers from 1, ascending.
void appendBitmapRuns(std::string& out, std::span<const int32_t> ascending);

// The bytes of the postings at `offset` of a pool file (their length word
// first), the length checked against the file.
ReadStatus readPostingsBytes(File& pool, int32_t offset, std::vector<uint8_t>* bytes);
// Whether postings at `offset` of a pool of `poolSize` bytes, their length
// word and the `length` bytes after it, lie inside the pool.
bool postingsInside(uint64_t poolSize, int32_t offset, int32_t length);
// Reads the postings at `offset` of a pool file, checking every length
// against the file. Records come in stored order (runs: ascending).
ReadStatus readPostings(File& pool, int32_t offset, Pool form, std::vector<int32_t>* records);

// Whether bitmap-run postings (the bytes from the length word on) are sound:
// the length inside the bytes, each run whole, runs ascending and apart,
// none past the largest record number.
bool bitmapRunsSound(std::span<const uint8_t> bytes);
// Calls visit(startByte, runBytes) for each run of bitmap-run postings, in
// order, once all of them are known sound: damaged postings visit nothing.
// Bit b of run byte i stands for record (startByte + i) * 8 + b + 1.
template <typename Visit>
ReadStatus forEachBitmapRun(std::span<const uint8_t> bytes, Visit&& visit) {
  if (!bitmapRunsSound(bytes)) return ReadStatus::damaged;
  ByteReader r(bytes);
  const size_t end = 4 + static_cast<size_t>(r.longAt(0));
  for (size_t at = 4; at < end;) {
    const int32_t start = r.longAt(at);
    const auto run = static_cast<size_t>(r.longAt(at + 4));
    visit(start, r.bytesAt(at + 8, run));
    at += 8 + run;
  }
  return ReadStatus::ok;
}
// ORs the runs of bitmap-run postings (the bytes from the length word on)
// into a bitmap whose byte i holds records i * 8 + 1 to i * 8 + 8, in one pass
// that checks them as bitmapRunsSound does; the bytes of runs past the
// bitmap's end are left out, and *cut says whether any were. Damaged postings:
// ReadStatus::damaged, with some of their runs already in the bitmap.
ReadStatus orBitmapRuns(std::span<const uint8_t> bytes, std::span<uint8_t> bitmap, bool* cut);
// The same over postings held in memory (the bytes from the length on).
ReadStatus decodePostings(std::span<const uint8_t> bytes, Pool form, std::vector<int32_t>* records);

// ---- Adjacency ----

struct Occurrence {
  int32_t record;
  int32_t position;
  bool operator==(const Occurrence&) const = default;
};

// Puts occurrences in record order, then position order.
void sortOccurrences(std::span<Occurrence> occurrences);

// Bytes of the block of these sorted occurrences (length, entries, next).
size_t adjacencyBlockBytes(std::span<const Occurrence> sorted);
void appendAdjacencyBlock(std::string& out, std::span<const Occurrence> sorted, int32_t next = kNone);

// ---- Reading adjacency chains ----
// The one set of rules by which every reader checks an adjacency block. The
// chain reader below checks each block whole before it hands it out; a
// reader that holds a large block in pieces (the query engine's walk) checks
// each entry and link it reads by the same functions.
// - the block, its length word, L bytes of entries and its next link, lies
//   inside the file, and L is a multiple of 4;
// - the L bytes are whole entries: each count is not negative and its
//   positions end inside the L bytes;
// - records ascend strictly from 1 within a block, and the positions of an
//   entry ascend (equal ones allowed);
// - a head or next link is -1 or an offset where a block's length word and
//   link fit inside the file;
// - a chain that comes back to a block it has visited is a loop, and a
//   block that shares a byte with another block of its chain is damaged
//   (blocks are only ever appended, so no two blocks of a chain overlap; a
//   link into the middle of another block would make a later edit of one
//   block's link write into the other).
// An empty block and an entry without positions are sound. Across the
// blocks of a chain records may come in any order and a record may come
// again (a later block of an incremental run, a stale entry left behind).

// Whether `link` (a head or a next link) is -1 or a place in a file of
// `fileSize` bytes where a block can start.
inline bool adjacencyLinkInside(uint64_t fileSize, int64_t link) {
  return link == kNone || (link >= 0 && static_cast<uint64_t>(link) + 8 <= fileSize);
}
// Whether the block at `at` (inside the file) with `length` bytes of
// entries, and its next link behind them, lie inside the file.
inline bool adjacencyLengthSound(uint64_t fileSize, uint64_t at, int32_t length) {
  return length >= 0 && length % 4 == 0 && at + 8 + static_cast<uint64_t>(length) <= fileSize;
}
// Whether an entry of `record` with `count` positions may follow an entry of
// record `before` (0 for a block's first entry) when `left` bytes of the
// block's entries remain from the entry's start on.
inline bool adjacencyEntrySound(int32_t before, int32_t record, int32_t count, uint64_t left) {
  return record > before && count >= 0 && left >= 8 && static_cast<uint64_t>(count) <= (left - 8) / 4;
}
// Whether the positions stored in `positions` (4 bytes each) ascend.
bool adjacencyPositionsAscend(std::span<const uint8_t> positions);
// Whether the entry bytes of one block are sound by the rules above.
bool adjacencyEntriesSound(std::span<const uint8_t> entries);

// Follows the blocks of one chain that a walk reaches: a link that cannot
// start a block ends the walk as damaged, and so does a block that shares a
// byte with a block reached before it (a loop comes back to a block it has
// reached: it shares all of them). The blocks reached are kept by their
// place in the file.
class AdjacencyWalkGuard {
 public:
  explicit AdjacencyWalkGuard(uint64_t fileSize) : size_(fileSize) {}
  // False when `at` (not -1) cannot start a block.
  bool reach(int32_t at) const;
  // Takes the block at `at` (reached) with `length` bytes of entries, its
  // length word and its link: false when it overlaps a block taken before.
  bool take(int32_t at, int32_t length);

 private:
  uint64_t size_;
  std::map<uint64_t, uint64_t> taken_;  // a block's first byte -> the byte past its link
};

// One block of a chain as read and checked: where it lies, its entry bytes
// and its next link.
struct AdjacencyBlock {
  int32_t at = kNone;
  std::vector<uint8_t> entries;
  int32_t next = kNone;
  // Where the block's next link lies in the file.
  uint64_t linkAt() const { return static_cast<uint64_t>(at) + 4 + entries.size(); }
  // Where the entry of `record` lies in the entries: [*start, *end); false
  // when the block holds none.
  bool find(int32_t record, size_t* start, size_t* end) const;
};

// Calls visit(record, count, positions) for each entry of entry bytes that
// adjacencyEntriesSound() has passed; `positions` points at `count` longs.
// (Unchecked bytes: it stops at the first entry that does not fit.)
template <typename Visit>
void forEachAdjacencyEntry(std::span<const uint8_t> entries, Visit&& visit) {
  const size_t size = entries.size();
  for (size_t p = 0; size - p >= 8;) {
    const int32_t count = unpackLong(entries.data() + p + 4);
    if (count < 0 || static_cast<size_t>(count) > (size - p - 8) / 4) return;
    visit(unpackLong(entries.data() + p), static_cast<size_t>(count), entries.data() + p + 8);
    p += 8 + 4 * static_cast<size_t>(count);
  }
}

// A block's first read takes this much from its start: most blocks are a few
// entries long, and then one read brings the block whole with its link.
inline constexpr size_t kAdjacencyFirstRead = 1024;

// Reads the chain that starts at `head` in an adjacency file of `fileSize`
// bytes, a block at a time, each block checked whole by the rules above
// before it is handed out.
class AdjacencyChain {
 public:
  AdjacencyChain(File& file, uint64_t fileSize, int32_t head)
      : file_(file), size_(fileSize), at_(head), guard_(fileSize) {}
  // The chain's next block into *block. False at the chain's end (status()
  // ok), or when the block cannot be read (ioError) or is damaged.
  bool next(AdjacencyBlock* block);
  ReadStatus status() const { return status_; }

 private:
  File& file_;
  uint64_t size_;
  int32_t at_;
  AdjacencyWalkGuard guard_;
  ReadStatus status_ = ReadStatus::ok;
};

// Walks the chain of blocks that starts at `head`, calling `visit` with each
// entry's record and positions, each block checked by the chain reader. A
// damaged block stops the walk; the blocks before it were visited.
ReadStatus walkAdjacency(File& adjacency, int32_t head,
                         const std::function<void(int32_t record, std::span<const int32_t> positions)>& visit);
// The same, with the positions of an entry decoded and visited only when
// `wanted` says so of its record (every entry is still checked).
ReadStatus walkAdjacency(File& adjacency, int32_t head, const std::function<bool(int32_t record)>& wanted,
                         const std::function<void(int32_t record, std::span<const int32_t> positions)>& visit);

// ---- Key records of the sort ----
//   0   2  L = k + 16
//   2   3  field number "%03d"
//   5   3  sub-field number "%03d"
//   8   1  kind "0" or "1"
//   9   k  key
//   9+k 1  NUL
//   10+k 4 record number
//   14+k 4 word position
inline constexpr size_t kSortRecordOverhead = 18;
inline constexpr size_t kMaxSortKey = 256;
inline constexpr int kMaxFieldNumber = 999;

struct SortRecord {
  int field = 0;
  int subField = 0;
  int kind = 0;
  std::string_view key;  // the k key bytes (a padded key keeps its NULs)
  int32_t record = 0;
  int32_t position = 0;
};

// Appends the k + 18 bytes of a key record. False (nothing appended) for an
// empty key, a key longer than kMaxSortKey or numbers out of range.
bool appendSortRecord(std::string& out, const SortRecord& record);
// Parses the L bytes that follow a record's length word.
bool parseSortRecord(std::span<const uint8_t> data, SortRecord* record);

}  // namespace tolmeris::keyindex
