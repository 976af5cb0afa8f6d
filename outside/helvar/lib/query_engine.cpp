#include "query_engine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <span>

#include "tolmeris/byte_order.h"
#include "tolmeris/citation.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/radix_sort.h"
#include "tolmeris/record_store.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/thesaurus_file.h"

namespace tolmeris::query {

namespace {

using keyindex::KeyEntry;

// Years with an era: one ("1998A") or two ("1998A2000D"); keyed era first.
constexpr uint16_t kYearWithEra = 9;
constexpr uint16_t kTwoYearsWithEra = 11;

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string padLeft(std::string_view s, size_t width, char fill = '0') {
  if (s.size() >= width) return std::string(s);
  return std::string(width - s.size(), fill) + std::string(s);
}

std::string withoutDots(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '.') out.push_back(c);
  return out;
}

bool openOrDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '?'; });
}

bool allOpen(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c == '?'; });
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// "1998 a.C.", "1998 d.C.", "1998A", "1998D" -> "A1998" / "D1998"; empty when
// the text is none of these.
std::string yearWithEra(std::string_view s) {
  s = trimBlanks(s);
  size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  if (digits == 0 || digits > 4) return {};
  std::string_view rest = trimBlanks(s.substr(digits));
  char era;
  if (rest == "A" || rest == "a.C." || rest == "a.C" || rest == "aC") {
    era = 'A';
  } else if (rest == "D" || rest == "d.C." || rest == "d.C" || rest == "dC") {
    era = 'D';
  } else {
    return {};
  }
  return std::string(1, era) + padLeft(s.substr(0, digits), 4);
}

}  // namespace

bool valueIndexHoldsWords(uint16_t type) {
  return type == kFullText || type == kTextFile;
}

std::string encodeValue(uint16_t type, size_t keyLength, std::string_view value) {
  switch (type) {
    case kDate:
    case kDateSecondForm: {
      if (value.find('/') == std::string_view::npos) return std::string(value);
      std::vector<std::string_view> parts;
      size_t from = 0;
      for (;;) {
        const size_t slash = value.find('/', from);
        parts.push_back(trimBlanks(value.substr(from, slash == std::string_view::npos ? slash : slash - from)));
        if (slash == std::string_view::npos) break;
        from = slash + 1;
      }
      if (parts.size() < 2 || parts.size() > 3) return std::string(value);
      for (auto p : parts)
        if (!openOrDigits(p)) return std::string(value);
      const std::string_view year = parts.back();
      const std::string_view month = parts[parts.size() - 2];
      const std::string_view day = parts.size() == 3 ? parts[0] : std::string_view("??");
      if (allOpen(year)) return "$";
      std::string key = padLeft(year, 4);
      if (allOpen(month)) return key + "$";
      key += padLeft(month, 2);
      if (allOpen(day)) return key + "$";
      return key + padLeft(day, 2);
    }
    case kCurrency:
    case kInteger: {
      const std::string plain = withoutDots(value);
      return allDigits(plain) ? padLeft(plain, keyLength) : std::string(value);
    }
    case kDecimal: {
      const size_t mark = value.find_first_of(",|");
      if (mark == std::string_view::npos) {
        const std::string plain = withoutDots(value);
        if (!allDigits(plain) || keyLength < 4) return std::string(value);
        return padLeft(plain, keyLength - 4) + "|000";
      }
      const std::string whole = withoutDots(value.substr(0, mark));
      std::string decimals(value.substr(mark + 1));
      if ((!whole.empty() && !allDigits(whole)) || (!decimals.empty() && !allDigits(decimals)) ||
          decimals.size() > 3 || keyLength < 4)
        return std::string(value);
      decimals.resize(3, '0');
      return padLeft(whole.empty() ? "0" : whole, keyLength - 4) + "|" + decimals;
    }
    case kNumericRange: {
      const size_t slash = value.find('/');
      if (slash == std::string_view::npos) return std::string(value);
      std::string_view low = trimBlanks(value.substr(0, slash));
      std::string_view high = trimBlanks(value.substr(slash + 1));
      if (!allDigits(low) || (!high.empty() && !allDigits(high)) || low.size() > 10 || high.size() > 10)
        return std::string(value);
      const std::string highText = high.empty() ? std::string("2147483647") : std::string(high);
      return padLeft(low, 10) + "|" + padLeft(highText, 10);
    }
    case kYearWithEra: {
      const std::string key = yearWithEra(value);
      return key.empty() ? std::string(value) : key;
    }
    case kTwoYearsWithEra: {
      // Two year-and-era groups, written "1998A2000D", "1998A 2000D" or
      // "1998 a.C. 2000 d.C.".
      std::string_view s = trimBlanks(value);
      size_t cut = std::string_view::npos;
      for (size_t i = 0; i + 1 < s.size(); ++i) {
        const bool eraEnd = s[i] == 'A' || s[i] == 'D' || (s[i] == '.' && i >= 1 && s[i - 1] == 'C');
        if (eraEnd && i + 1 < s.size()) {
          size_t j = i + 1;
          while (j < s.size() && s[j] == ' ') ++j;
          if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            cut = i + 1;
            break;
          }
        }
      }
      if (cut == std::string_view::npos) return std::string(value);
      const std::string first = yearWithEra(s.substr(0, cut));
      const std::string second = yearWithEra(s.substr(cut));
      if (first.empty() || second.empty()) return std::string(value);
      return first + second;
    }
    default:
      return std::string(value);
  }
}

namespace {

// A set of records: the listed ones, or with `complement` every record but
// them. A `neutral` set is no condition at all: a term whose words the
// indexes leave out. It gives way to the other side of an AND or an OR, stays
// neutral when negated, and a query that is neutral as a whole finds nothing.
struct RecordSet {
  std::vector<int32_t> records;  // ascending, distinct
  bool complement = false;
  bool neutral = false;
  // The records were looked up among those an AND left before this term:
  // the AND takes them as they are.
  bool among = false;
  static RecordSet everything() { return {{}, true}; }
  static RecordSet noCondition() { return {{}, false, true}; }
};

}  // namespace

void radixSort(std::vector<int32_t>* v) {
  constexpr size_t kSmall = 64;
  if (v->size() < kSmall) {
    std::sort(v->begin(), v->end());
    return;
  }
  sortNumbersByBits(*v);
}

namespace {

// Ascending and distinct. One key's postings mostly come so already (the
// runs always, a list when its records were collected in order): a pass that
// finds them strictly ascending spares the sort, which only several keys, or
// a list collected or appended to out of order, still need.
void normalise(std::vector<int32_t>* v) {
  if (std::adjacent_find(v->begin(), v->end(), std::greater_equal<int32_t>()) == v->end()) return;
  if (!std::is_sorted(v->begin(), v->end())) radixSort(v);
  v->erase(std::unique(v->begin(), v->end()), v->end());
}

std::vector<int32_t> intersect(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  const auto& small = a.size() <= b.size() ? a : b;
  const auto& large = a.size() <= b.size() ? b : a;
  std::vector<int32_t> out;
  out.reserve(small.size());
  if (small.size() * 16 < large.size()) {
    auto from = large.begin();
    for (int32_t r : small) {
      from = std::lower_bound(from, large.end(), r);
      if (from == large.end()) break;
      if (*from == r) out.push_back(r);
    }
  } else {
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  }
  return out;
}

std::vector<int32_t> unite(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  std::vector<int32_t> out;
  out.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

std::vector<int32_t> subtract(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  std::vector<int32_t> out;
  out.reserve(a.size());
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// The sets are taken by value: a side that is every record (AND) or none
// (OR) gives the other side as it is, without a copy.
RecordSet andSets(RecordSet a, RecordSet b) {
  if (a.neutral) return b;
  if (b.neutral) return a;
  if (a.complement && a.records.empty()) return b;
  if (b.complement && b.records.empty()) return a;
  if (!a.complement && !b.complement) return {intersect(a.records, b.records), false};
  if (a.complement && b.complement) return {unite(a.records, b.records), true};
  const RecordSet& plain = a.complement ? b : a;
  const RecordSet& other = a.complement ? a : b;
  return {subtract(plain.records, other.records), false};
}

RecordSet orSets(RecordSet a, RecordSet b) {
  if (a.neutral) return b;
  if (b.neutral) return a;
  if (!a.complement && a.records.empty()) return b;
  if (!b.complement && b.records.empty()) return a;
  if (!a.complement && !b.complement) return {unite(a.records, b.records), false};
  if (a.complement && b.complement) return {intersect(a.records, b.records), true};
  const RecordSet& plain = a.complement ? b : a;
  const RecordSet& other = a.complement ? a : b;
  return {subtract(other.records, plain.records), true};
}

RecordSet negate(RecordSet s) {
  if (!s.neutral) s.complement = !s.complement;
  return s;
}

// What a term asks of a key.
struct KeyPattern {
  enum Kind { exact, prefix, wildcard, less, greater, any } kind = exact;
  std::string text;  // exact/less/greater: the key; prefix: the prefix; wildcard: the pattern
  bool openEnd = false;  // wildcard followed by "$"
};

// Where a word or value is looked for.
struct Target {
  int field = 0;
  int subField = 0;
  int kind = keyindex::kValueKey;
  size_t keyLength = 0;
  bool operator<(const Target& o) const {
    return std::tie(field, subField, kind) < std::tie(o.field, o.subField, o.kind);
  }
};

// One word of a word condition and the gap to the word before it.
struct WordSlot {
  KeyPattern pattern;
  int32_t gap = 0;        // largest allowed distance to the slot before
  bool ordered = true;    // the slot must follow the slot before
};

// A file read through a window: the postings of neighbouring keys lie next to
// each other in the pools, so a term over many keys reads them in a few large
// pieces instead of two small reads a key. The window starts small (a rare
// word's postings are a few bytes) and grows fourfold while the reads go on where
// it ended. The size is asked once.
// A file that the engine only reads.
class ReadOnlyFile : public File {
 public:
  bool write(uint64_t, const void*, size_t) override { return false; }
  bool truncate(uint64_t) override { return false; }
  bool flush() override { return true; }
};

// Bytes read from a file: grown without filling them first (the read fills
// them), and kept at their largest, so that the reads of a query into one
// buffer allocate once.
class ReadBuffer {
 public:
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void resize(size_t n) {
    if (n > capacity_) {
      bytes_.reset(new uint8_t[n]);
      capacity_ = n;
    }
    size_ = n;
  }
  void clear() { size_ = 0; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0, capacity_ = 0;
};

class ReadAheadFile : public ReadOnlyFile {
 public:
  explicit ReadAheadFile(std::unique_ptr<File> file) : file_(std::move(file)) {}
  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    *got = 0;
    const bool inWindow = offset >= start_ && offset + size <= start_ + window_.size();
    // A large read not in the window goes straight to the file (the window
    // may hold it whole: a key's postings read as expected, past the length
    // word read first).
    if (!inWindow && size > kWindow / 2) return file_->read(offset, data, size, got);
    if (!inWindow && !fill(offset, size)) return false;
    const uint64_t from = offset - start_;
    const size_t n = from >= window_.size() ? 0 : std::min<size_t>(size, window_.size() - static_cast<size_t>(from));
    if (n) std::memcpy(data, window_.data() + from, n);
    *got = n;
    return true;
  }
  bool size(uint64_t* out) override {
    if (!sized_) sized_ = file_->size(&size_);
    *out = size_;
    return sized_;
  }
  // The reads from `offset` on will most likely take about `bytes` (the
  // postings of a key, by its record count): a window read there takes them
  // at once, instead of a read of the length word and another of the rest.
  void expect(uint64_t offset, size_t bytes) {
    expectedAt_ = offset;
    expected_ = bytes;
  }
  // The `size` bytes at `offset` as the window holds them, read into it
  // first where it does not: no copy. Valid until the next read or view.
  // Null where the file ends before them (`failed` false) or the read fails.
  const uint8_t* view(uint64_t offset, size_t size, bool* failed) {
    *failed = false;
    if (offset < start_ || offset + size > start_ + window_.size()) {
      if (!fill(offset, size)) {
        *failed = true;
        return nullptr;
      }
      if (window_.size() < size) return nullptr;
    }
    return window_.data() + (offset - start_);
  }

 private:
  // Reads the window at `offset`, at least `size` bytes of it where the file
  // holds them.
  bool fill(uint64_t offset, size_t size) {
    const bool onwards = !window_.empty() && offset >= start_ && offset <= start_ + window_.size();
    // A large read takes the window it needs and a little more, not four
    // times itself: most often it is one common word's postings.
    size_t bytes = std::min(std::max(kFirstWindow, size + kFirstWindow), kWindow);
    if (onwards) bytes = std::min(std::max(bytes, window_.size() * 4), kWindow);
    if (expected_ && offset == expectedAt_) bytes = std::max(bytes, std::min(expected_, kExpectedWindow));
    bytes = std::max(bytes, size);
    expected_ = 0;
    window_.resize(bytes);
    size_t filled = 0;
    if (!file_->read(offset, window_.data(), window_.size(), &filled)) {
      window_.clear();
      return false;
    }
    window_.resize(filled);
    start_ = offset;
    return true;
  }

  static constexpr size_t kWindow = size_t{1} << 16;
  static constexpr size_t kFirstWindow = size_t{1} << 12;
  // The postings expected at a place are read whole up to this.
  static constexpr size_t kExpectedWindow = size_t{1} << 20;
  std::unique_ptr<File> file_;
  ReadBuffer window_;
  uint64_t start_ = 0;
  uint64_t size_ = 0;
  bool sized_ = false;
  uint64_t expectedAt_ = 0;
  size_t expected_ = 0;
};

// The postings at `offset` of a pool (the bytes from the length word on), as
// the pool's window holds them, checked against the file as
// keyindex::readPostingsBytes checks them. Valid until the pool's next read.
keyindex::ReadStatus viewPostings(ReadAheadFile& pool, int32_t offset, std::span<const uint8_t>* out) {
  *out = {};
  uint64_t size = 0;
  if (!pool.size(&size)) return keyindex::ReadStatus::ioError;
  if (!keyindex::postingsInside(size, offset, 0)) return keyindex::ReadStatus::damaged;
  bool failed = false;
  const uint8_t* head = pool.view(static_cast<uint64_t>(offset), 4, &failed);
  if (!head) return failed ? keyindex::ReadStatus::ioError : keyindex::ReadStatus::damaged;
  const int32_t length = unpackLong(head);
  if (!keyindex::postingsInside(size, offset, length)) return keyindex::ReadStatus::damaged;
  const size_t whole = 4 + static_cast<size_t>(length);
  const uint8_t* bytes = pool.view(static_cast<uint64_t>(offset), whole, &failed);
  if (!bytes) return failed ? keyindex::ReadStatus::ioError : keyindex::ReadStatus::damaged;
  *out = {bytes, whole};
  return keyindex::ReadStatus::ok;
}

// A file whose size is asked of the system once (every walk of a chain of
// an adjacency file checks its links against the size), or not at all when
// the stamp taken just before the open gives it: the reader's hold on the
// database keeps every file as its stamp says until the query ends.
class SizedFile : public ReadOnlyFile {
 public:
  explicit SizedFile(std::unique_ptr<File> file) : file_(std::move(file)) {}
  SizedFile(std::unique_ptr<File> file, uint64_t size) : file_(std::move(file)), size_(size), sized_(true) {}
  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    return file_->read(offset, data, size, got);
  }
  bool size(uint64_t* out) override {
    if (!sized_) sized_ = file_->size(&size_);
    *out = size_;
    return sized_;
  }

 private:
  std::unique_ptr<File> file_;
  uint64_t size_ = 0;
  bool sized_ = false;
};

std::unique_ptr<ReadAheadFile> readAhead(std::unique_ptr<File> file) {
  return file ? std::make_unique<ReadAheadFile>(std::move(file)) : nullptr;
}

// Where some entries of the blocks of one key's chain begin, noted by a walk
// that passed them: a later walk of the same chain, while the file is
// unchanged, goes straight to the last of them at or before the next record
// it wants instead of reading every entry in between. By block offset; in a
// block, by ascending offset and record. With them, each block's length
// and its link once read: a later walk reads neither again.
struct ChainMarks {
  struct Mark {
    int32_t record;
    uint32_t offset;  // of the entry in the file
  };
  struct Block {
    std::vector<Mark> marks;
    int32_t length = 0;
    int32_t link = 0;
    bool linked = false;  // the link was read
  };
  std::map<int32_t, Block> blocks;
};

// The chained position blocks of a key (each: its length, entries of a
// record, its count and its positions, ascending by record, and the link to
// the next block), walked for the entries of some records. A block is read in
// pieces, never whole (a common word's block runs to megabytes), and once its
// entries pass the last record asked for, the rest of it is passed over.
class PositionWalk {
 public:
  // An entry is noted about every this many bytes of a block.
  static constexpr uint64_t kMarkBytes = 4096;

  // `wanted` of a record: whether its positions are visited; `after` of a
  // record: the lowest record above it that is still wanted, the entries
  // below which are passed over. With `marks` (the chain's, kept while its
  // file is unchanged), the entries passed are noted there every
  // kMarkBytes, and the walk goes on at the last mark at or before the
  // record that `after` gives (from the chain's start on, when the first
  // block is known); `noted` counts the marks and blocks added.
  template <typename Wanted, typename Visit, typename After>
  keyindex::ReadStatus walk(File& file, int32_t head, int32_t last, Wanted&& wanted, Visit&& visit,
                            ChainMarks* marks, After&& after, size_t* noted) {
    uint64_t size = 0;
    if (!file.size(&size)) return keyindex::ReadStatus::ioError;
    pieceAt_ = 0;
    piece_.clear();
    nextPiece_ = kFirstPiece;
    // Each block is checked by the rules of the core's chain reader, on the
    // bytes the walk reads: its place, length and link, every entry it
    // reads (record order, count) and the positions it decodes.
    keyindex::AdjacencyLoopGuard guard(size);
    for (int32_t at = head; at != keyindex::kNone;) {
      if (!guard.reach(at)) return keyindex::ReadStatus::damaged;
      // The block as a walk of this chain left it, if one did.
      ChainMarks::Block* block = nullptr;
      if (marks) {
        auto it = marks->blocks.find(at);
        if (it != marks->blocks.end()) block = &it->second;
      }
      bool first = true, seek = true;
      size_t ahead = 0;  // of the marks, the first not behind the walk
      int32_t before = 0;
      // Below this record no entry is wanted (the lowest wanted above the
      // last entry seen, or the first past `last`), while the block's
      // entries stand in order.
      int64_t wantedFrom = 0;
      uint64_t p = static_cast<uint64_t>(at) + 4;
      int32_t length = 0;
      if (block && at == head && !block->marks.empty()) {
        // The chain's first block, known: its start is read only for a
        // wanted record that lies before its first mark.
        const int32_t next = std::min(after(std::numeric_limits<int32_t>::min()), last);
        if (block->marks.front().record <= next) {
          while (ahead + 1 < block->marks.size() && block->marks[ahead + 1].record <= next) ++ahead;
          p = block->marks[ahead].offset;
          first = seek = false;
          wantedFrom = next;
          length = block->length;
        }
      }
      if (first) {
        const uint8_t* word =
            bytes(file, static_cast<uint64_t>(at), 4, std::min(size, static_cast<uint64_t>(at) + kFirst));
        if (!word) return status_;
        length = unpackLong(word);
        if (!keyindex::adjacencyLengthSound(size, static_cast<uint64_t>(at), length))
          return keyindex::ReadStatus::damaged;
        // Only blocks long enough to be marked are kept.
        if (!block && marks && length > static_cast<int32_t>(kMarkBytes)) {
          block = &marks->blocks[at];
          block->length = length;
          ++*noted;
        }
      }
      const uint64_t end = static_cast<uint64_t>(at) + 4 + static_cast<uint64_t>(length);
      const uint64_t limit = end + 4;  // the block and its link
      std::vector<ChainMarks::Mark>* known = block ? &block->marks : nullptr;
      for (; p < end;) {
        if (!first) {
          // The entries below the next wanted record that lie in the piece
          // in hand are passed over here, reading just their record and
          // count, each checked as the chain reader checks it; a damaged
          // entry, the end of the piece and the place of the next mark are
          // left to the steps below.
          const uint64_t markAt = !known           ? end
                                  : known->empty() ? static_cast<uint64_t>(at) + 4 + kMarkBytes
                                                   : known->back().offset + kMarkBytes;
          const uint64_t stop = std::min({end, markAt, pieceAt_ + piece_.size()});
          if (p >= pieceAt_ && p + 8 <= stop) {
            // By place in the piece: the loop waits on nothing but each
            // entry's count.
            const uint8_t* data = piece_.data();
            uint64_t off = p - pieceAt_;
            const uint64_t last8 = stop - pieceAt_ - 8, blockEnd = end - pieceAt_;
            while (off <= last8) {
              const int32_t record = unpackLong(data + off), count = unpackLong(data + off + 4);
              if (record >= wantedFrom || !keyindex::adjacencyEntrySound(before, record, count, blockEnd - off)) break;
              before = record;
              off += 8 + 4 * static_cast<uint64_t>(count);
            }
            p = pieceAt_ + off;
          }
          if (p >= end) break;
        }
        if (end - p < 8) return keyindex::ReadStatus::damaged;
        const uint8_t* entry = bytes(file, p, 8, limit);
        if (!entry) return status_;
        const int32_t record = unpackLong(entry), count = unpackLong(entry + 4);
        // Records ascend from 1 within a block (`before` is the record of the
        // entry read last, 0 at the block's start): the marks and the stop
        // past `last` rely on it.
        if (!keyindex::adjacencyEntrySound(before, record, count, end - p)) return keyindex::ReadStatus::damaged;
        first = false;
        before = record;
        if (record > last) break;
        if (known && (known->empty() ? p >= static_cast<uint64_t>(at) + 4 + kMarkBytes
                                     : p >= known->back().offset + kMarkBytes && record > known->back().record)) {
          known->push_back({record, static_cast<uint32_t>(p)});
          ++*noted;
        }
        if (wanted(record)) {
          const uint8_t* values = bytes(file, p + 8, 4 * static_cast<size_t>(count), limit);
          if (!values) return status_;
          if (!keyindex::adjacencyPositionsAscend({values, 4 * static_cast<size_t>(count)}))
            return keyindex::ReadStatus::damaged;
          positions_.resize(static_cast<size_t>(count));
          for (size_t k = 0; k < positions_.size(); ++k) positions_[k] = unpackLong(values + 4 * k);
          visit(record, std::span<const int32_t>(positions_));
          seek = true;
        }
        p += 8 + 4 * static_cast<uint64_t>(count);
        wantedFrom = std::min<int64_t>(after(record), static_cast<int64_t>(last) + 1);
        // After a wanted record (and at the block's start), the walk goes on
        // at the last mark at or before the next wanted record: every entry
        // in between is of a record below it, none of them wanted. Past that
        // mark no other lies before the next wanted record.
        if (seek && known) {
          seek = false;
          // The first mark past this entry; the marks only move forward.
          while (ahead < known->size() && (*known)[ahead].offset < p) ++ahead;
          if (ahead < known->size()) {
            const int32_t next = std::min(after(record), last);
            if ((*known)[ahead].record <= next && (*known)[ahead].record > record) {
              while (ahead + 1 < known->size() && (*known)[ahead + 1].record <= next) ++ahead;
              // Far past the piece read: a short piece there (the next wanted
              // record lies within a few kilobytes of its mark).
              if ((*known)[ahead].offset >= pieceAt_ + piece_.size() + kPiece) nextPiece_ = kFirstPiece;
              p = (*known)[ahead].offset;
            }
          }
        }
      }
      if (block && block->linked) {
        at = block->link;
        continue;
      }
      const uint8_t* next = bytes(file, end, 4, limit);
      if (!next) return status_;
      at = unpackLong(next);
      if (block) {
        block->link = at;
        block->linked = true;
      }
    }
    return keyindex::ReadStatus::ok;
  }

 private:
  // A block's first read (most blocks are short), and the pieces after it.
  static constexpr uint64_t kFirst = 4096;
  // The pieces grow fourfold up to kPiece: a walk that ends soon after its
  // start reads little past its last candidate.
  static constexpr size_t kFirstPiece = size_t{1} << 14;
  static constexpr size_t kPiece = size_t{1} << 16;

  // The bytes [offset, offset + n) of the file, from the piece read last or
  // a new one that starts there and reads on up to `limit` (within the file)
  // where that is not far; null (status_ set) when they cannot be read.
  const uint8_t* bytes(File& file, uint64_t offset, size_t n, uint64_t limit) {
    if (offset >= pieceAt_ && offset + n <= pieceAt_ + piece_.size()) return piece_.data() + (offset - pieceAt_);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(std::max(n, nextPiece_), limit - offset));
    if (want >= nextPiece_) nextPiece_ = std::min(nextPiece_ * 4, kPiece);
    if (want < n) {
      status_ = keyindex::ReadStatus::damaged;
      return nullptr;
    }
    piece_.resize(want);
    size_t got = 0;
    if (!file.read(offset, piece_.data(), want, &got) || got < n) {
      status_ = got < n ? keyindex::ReadStatus::damaged : keyindex::ReadStatus::ioError;
      piece_.clear();
      return nullptr;
    }
    piece_.resize(got);
    pieceAt_ = offset;
    return piece_.data();
  }

  ReadBuffer piece_;
  uint64_t pieceAt_ = 0;
  size_t nextPiece_ = kFirstPiece;
  std::vector<int32_t> positions_;
  keyindex::ReadStatus status_ = keyindex::ReadStatus::ok;
};

bool matchesWildcard(std::string_view key, std::string_view pattern, bool openEnd) {
  if (key.size() < pattern.size() || (!openEnd && key.size() != pattern.size())) return false;
  for (size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != key[i]) return false;
  return true;
}

// The keys that a key index's binary search meets first, whatever it looks
// for: those of its first levels, by node (1 the middle record, 2n and 2n + 1
// the middles of the halves below node n).
class SearchLevels {
 public:
  static constexpr size_t kNodes = size_t{1} << 12;
  explicit SearchLevels(uint64_t count = 0) : count_(count) {}
  uint64_t count() const { return count_; }
  const std::string* key(size_t node) const { return node < known_.size() && known_[node] ? &keys_[node] : nullptr; }
  void put(size_t node, std::string_view key) {
    if (node >= kNodes) return;
    if (keys_.empty()) {
      keys_.resize(kNodes);
      known_.assign(kNodes, 0);
    }
    keys_[node] = std::string(key);
    known_[node] = 1;
  }

 private:
  uint64_t count_;  // the records of the index the keys were read from
  std::vector<std::string> keys_;
  std::vector<uint8_t> known_;
};

}  // namespace

struct QueryCache::Impl {
  // Kept for at most this many databases and key indexes; past that the
  // cache starts over.
  static constexpr size_t kMasks = 8;
  static constexpr size_t kIndexes = 1024;
  struct Mask {
    FileStamp stamp;
    int32_t nextRecord = 0;
    std::shared_ptr<const std::vector<uint8_t>> live;
  };
  struct Levels {
    FileStamp stamp;
    SearchLevels levels;
  };
  std::map<std::string, Mask> masks;
  std::map<std::string, Levels> indexes;

  // What was read from a file while it had this stamp, by (offset, size)
  // of the read: a query that reads a key, its postings or its positions
  // again finds them here without opening the file. Reads larger than
  // kKeptRead are not kept; past kKeptBytes in all the cache starts over.
  static constexpr size_t kKeptRead = size_t{1} << 14;
  static constexpr size_t kKeptBytes = size_t{16} << 20;
  struct Reads {
    FileStamp stamp;
    std::map<std::pair<uint64_t, size_t>, std::vector<uint8_t>> bytes;
  };
  std::map<std::string, Reads> reads;
  size_t readBytes = 0;

  // The marks of the position chains walked while their file had this
  // stamp, by adjacency file and chain head; past kMarks marks and blocks
  // in all the cache starts over.
  static constexpr size_t kMarks = size_t{1} << 19;
  struct Chains {
    FileStamp stamp;
    std::map<int32_t, ChainMarks> heads;
  };
  std::map<std::string, Chains> chains;
  size_t marks = 0;

  // The postings of common words (bitmap runs of many records) as bitmaps
  // of the records (bit r - 1: record r), by the offset of their postings in
  // the pool, while the pool has this stamp; past kBitmapBytes in all the
  // cache starts over.
  static constexpr size_t kBitmapBytes = size_t{32} << 20;
  struct Bitmaps {
    FileStamp stamp;
    std::map<int32_t, std::shared_ptr<const std::vector<uint8_t>>> byOffset;
  };
  std::map<std::string, Bitmaps> bitmaps;
  size_t bitmapBytes = 0;

  Bitmaps& bitmapsOf(const std::string& path, const FileStamp& stamp) {
    Bitmaps& b = bitmaps[path];
    if (!(b.stamp == stamp)) {
      for (const auto& [offset, bits] : b.byOffset) bitmapBytes -= std::min(bitmapBytes, bits->size());
      b.byOffset.clear();
      b.stamp = stamp;
    }
    return b;
  }
  void keepBitmap(const std::string& path, const FileStamp& stamp, int32_t offset,
                  std::shared_ptr<const std::vector<uint8_t>> bits) {
    if (bitmapBytes + bits->size() > kBitmapBytes) {
      bitmaps.clear();
      bitmapBytes = 0;
    }
    bitmapBytes += bits->size();
    bitmapsOf(path, stamp).byOffset[offset] = std::move(bits);
  }

  Chains& chainsOf(const std::string& path, const FileStamp& stamp) {
    if (marks > kMarks) {
      chains.clear();
      marks = 0;
    }
    Chains& c = chains[path];
    if (!(c.stamp == stamp)) {
      for (const auto& [head, chain] : c.heads)
        for (const auto& [at, block] : chain.blocks) marks -= std::min(marks, block.marks.size() + 1);
      c.heads.clear();
      c.stamp = stamp;
    }
    return c;
  }

  // The reads kept of a file with this stamp: emptied when the file has
  // another stamp now.
  Reads& readsOf(const std::string& path, const FileStamp& stamp) {
    Reads& r = reads[path];
    if (!(r.stamp == stamp)) {
      for (const auto& [at, b] : r.bytes) readBytes -= b.size();
      r.bytes.clear();
      r.stamp = stamp;
    }
    return r;
  }
  void keep(const std::string& path, const FileStamp& stamp, uint64_t offset, size_t size, const uint8_t* data,
            size_t got) {
    if (readBytes + got > kKeptBytes) {
      reads.clear();
      readBytes = 0;
    }
    auto [it, fresh] = readsOf(path, stamp).bytes.try_emplace({offset, size}, data, data + got);
    if (fresh) readBytes += got;
  }
};

namespace {

// A file whose stamp is settled, read through the cache: a read made before
// under the same stamp comes from memory, and the file is opened only for a
// read that is not there (and closed with this object). Its size is the
// stamp's.
class KeptFile : public ReadOnlyFile {
 public:
  KeptFile(FileSystem& fs, std::string path, const FileStamp& stamp, QueryCache::Impl& cache)
      : fs_(fs), path_(std::move(path)), stamp_(stamp), cache_(cache) {}
  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    return read(offset, data, size, got, true);
  }
  // A read taken from the kept ones where it is there, and not kept itself
  // otherwise: the caller keeps the parts of it that will be asked for again
  // (`keepPart`).
  bool readUnkept(uint64_t offset, void* data, size_t size, size_t* got) {
    return read(offset, data, size, got, false);
  }
  void keepPart(uint64_t offset, const uint8_t* data, size_t size) {
    if (size <= QueryCache::Impl::kKeptRead) cache_.keep(path_, stamp_, offset, size, data, size);
  }
  bool size(uint64_t* out) override {
    *out = stamp_.size;
    return true;
  }

 private:
  bool read(uint64_t offset, void* data, size_t size, size_t* got, bool keep) {
    *got = 0;
    const bool keepable = size <= QueryCache::Impl::kKeptRead;
    if (keepable) {
      const auto& kept = cache_.readsOf(path_, stamp_).bytes;
      auto it = kept.find({offset, size});
      if (it != kept.end()) {
        if (!it->second.empty()) std::memcpy(data, it->second.data(), it->second.size());
        *got = it->second.size();
        return true;
      }
    }
    if (!file_ && !(file_ = fs_.open(path_, OpenMode::read, Share::readWrite, nullptr))) return false;
    if (!file_->read(offset, data, size, got)) return false;
    if (keepable && keep) cache_.keep(path_, stamp_, offset, size, static_cast<const uint8_t*>(data), *got);
    return true;
  }

  FileSystem& fs_;
  std::string path_;
  FileStamp stamp_;
  QueryCache::Impl& cache_;
  std::unique_ptr<File> file_;
};

}  // namespace

QueryCache::QueryCache() : impl_(std::make_unique<Impl>()) {}
QueryCache::~QueryCache() = default;

struct QueryEngine::Impl {
  struct IndexFile {
    std::unique_ptr<File> file;
    KeptFile* kept = nullptr;  // `file`, where its reads are kept
    std::string name;  // its full path, for the message of a damaged file
    uint64_t count = 0;
    size_t keyLength = 0;
    // The first levels of its binary search: kept in the cache, or for this run.
    SearchLevels* levels = nullptr;
    SearchLevels ownLevels;
    // The records last read together at the end of a binary search.
    ReadBuffer block;
    uint64_t blockFirst = 0, blockCount = 0;
  };
  // The binary search reads the last records it narrows to at once: a read
  // of some kilobytes costs hardly more than one of a record, and each level
  // it spares is a read while the kept levels are not yet known.
  static constexpr size_t kBlockBytes = size_t{4} << 10;
  // A level not yet known where the search has narrowed to this many bytes:
  // those records are read at once, and the levels below it taken from them.
  static constexpr size_t kSpanBytes = size_t{16} << 10;

  Impl(FileSystem& f, EngineSettings s) : fs(f), settings(std::move(s)) {}

  FileSystem& fs;
  EngineSettings settings;
  std::map<Target, IndexFile> indexes;
  std::map<std::pair<Target, std::string>, std::vector<KeyEntry>> exactKeys;
  std::map<std::pair<int, int>, std::unique_ptr<File>> adjacencyFiles;
  // The settled stamp an adjacency file had when it was opened, if any: the
  // marks of its chains are kept under it.
  std::map<std::pair<int, int>, FileStamp> adjacencyStamps;
  PositionWalk walker;
  std::unique_ptr<ReadAheadFile> pools[2];
  bool poolsOpened[2] = {false, false};
  // The settled stamps of the pools (record lists, bitmap runs), taken before
  // they are opened; false once an opened pool proves another file.
  FileStamp poolStamps[2];
  bool poolsStamped[2] = {false, false};
  bool poolStampAsked[2] = {false, false};
  std::shared_ptr<const std::vector<uint8_t>> liveMask;  // one byte a record, filled on demand
  bool liveMaskRead = false;
  std::unique_ptr<File> pointers;
  bool pointersOpened = false;
  FileStamp pointersStamp;  // taken before fpnt.pnt was opened
  bool pointersStamped = false;
  bool pointersStampAsked = false;
  std::unique_ptr<File> textFile;
  bool textFileOpened = false;
  uint64_t textBytes = 0;  // the size of ftext.ind, once asked
  ParseError error;
  std::vector<uint8_t> recordBuffer;
  // The attached thesauri, read at the first expansion.
  bool thesauriRead = false;
  std::vector<std::vector<std::string>> synonymGroups;
  std::vector<thesaurus::Term> hierarchy;

  std::string inFolder(const std::string& folder, const std::string& name) const {
    std::string p = folder;
    if (!p.empty() && p.back() != settings.separator) p.push_back(settings.separator);
    return p + name;
  }
  std::string path(const std::string& name) const { return inFolder(settings.databaseFolder, name); }

  bool fail(const char* code, std::string insert = {}) {
    if (error.code.empty()) error = {code, std::move(insert)};
    return false;
  }
  // A stored file whose size or records disagree with what is read from it:
  // the query gives no result rather than a short one.
  bool damaged(const std::string& file) { return fail("F003", file); }

  // ---- Fields ----

  const definition::FieldEntry* findCode(std::string_view code, int* fieldOut, int* subFieldOut,
                                          const definition::FieldEntry** ownerOut) const {
    int fieldSlot = 0, subSlot = 0;
    const definition::FieldEntry* ownerSlot = nullptr;
    int* field = fieldOut ? fieldOut : &fieldSlot;
    int* subField = subFieldOut ? subFieldOut : &subSlot;
    const definition::FieldEntry** owner = ownerOut ? ownerOut : &ownerSlot;
    for (const auto& f : *settings.fields) {
      if (f.code == code) {
        *field = f.number;
        *subField = 0;
        *owner = &f;
        return &f;
      }
    }
    for (const auto& f : *settings.fields) {
      for (size_t m = 0; m < f.subFields.size(); ++m) {
        if (f.subFields[m].code == code) {
          *field = f.number;
          *subField = static_cast<int>(m + 1);
          *owner = &f;
          return &f.subFields[m];
        }
      }
    }
    return nullptr;
  }

  // ---- Kept state ----

  // The stamp of a file whose state may be kept for later queries: taken
  // before the file is opened, so that what is read is never older than the
  // stamp it is kept under. False when nothing is kept.
  bool keptStamp(const std::string& file, FileStamp* out) const {
    return settings.cache && settings.stamp && settings.stamp(file, out) && out->settled;
  }

  // A stored file opened for reading; with a settled stamp (`stamp`, taken
  // before), sized by it, and where reads are kept, through the kept reads,
  // opened only when a read is not kept.
  // `kept`: the file where it is read through the kept reads, else null.
  std::unique_ptr<File> openStored(const std::string& file, const FileStamp* stamp, KeptFile** kept = nullptr) {
    if (kept) *kept = nullptr;
    if (stamp && settings.keepReads) {
      auto through = std::make_unique<KeptFile>(fs, file, *stamp, settings.cache->impl());
      if (kept) *kept = through.get();
      return through;
    }
    auto opened = fs.open(file, OpenMode::read, Share::readWrite, nullptr);
    if (stamp && opened) return std::make_unique<SizedFile>(std::move(opened), stamp->size);
    return opened;
  }

  // ---- Key index files ----

  IndexFile* index(const Target& t) {
    auto it = indexes.find(t);
    if (it != indexes.end()) return &it->second;
    IndexFile& ix = indexes[t];
    ix.keyLength = t.keyLength;
    ix.levels = &ix.ownLevels;
    if (ix.keyLength == 0) return &ix;
    ix.name = path(keyindex::keyIndexFileName(t.field, t.subField, t.kind));
    FileStamp stamp;
    const bool stamped = keptStamp(ix.name, &stamp);
    ix.file = openStored(ix.name, stamped ? &stamp : nullptr, &ix.kept);
    uint64_t size = 0;
    if (ix.file && !ix.file->size(&size)) damaged(ix.name);
    const size_t width = ix.keyLength + keyindex::kEntryBytes;
    if (ix.file && size % width != 0) {
      // Cut or grown by a part of a record: no record of it can be trusted.
      damaged(ix.name);
      ix.file.reset();
      ix.kept = nullptr;
    }
    ix.count = ix.file ? size / width : 0;
    ix.ownLevels = SearchLevels(ix.count);
    if (stamped && ix.file) {
      auto& kept = settings.cache->impl().indexes;
      if (kept.size() >= QueryCache::Impl::kIndexes && !kept.count(ix.name)) {
        // Starting over: the indexes this query opened before search on by
        // levels of their own.
        for (auto& [target, other] : indexes) other.levels = &other.ownLevels;
        kept.clear();
      }
      QueryCache::Impl::Levels& entry = kept[ix.name];
      if (!(entry.stamp == stamp) || entry.levels.count() != ix.count) entry = {stamp, SearchLevels(ix.count)};
      ix.levels = &entry.levels;
    }
    return &ix;
  }

  // Reads the records [from, to) of an index at once; a read of the span of
  // a level not yet known is not kept whole (`keep` false): the blocks that
  // later searches read in it are.
  bool readBlock(IndexFile& ix, uint64_t from, uint64_t to, bool keep = true) {
    const size_t width = ix.keyLength + keyindex::kEntryBytes;
    ix.block.resize(static_cast<size_t>(to - from) * width);
    size_t got = 0;
    ix.blockCount = 0;
    const uint64_t offset = from * width;
    const bool read = ix.kept && !keep ? ix.kept->readUnkept(offset, ix.block.data(), ix.block.size(), &got)
                                       : ix.file->read(offset, ix.block.data(), ix.block.size(), &got);
    if (!read || got != ix.block.size()) return damaged(ix.name);
    ix.blockFirst = from;
    ix.blockCount = to - from;
    return true;
  }

  // The entry of the record at `i` when the last block read holds it and its
  // key is `wanted`.
  bool entryInBlock(IndexFile& ix, uint64_t i, std::string_view wanted, KeyEntry* entry) const {
    if (i < ix.blockFirst || i >= ix.blockFirst + ix.blockCount) return false;
    const uint8_t* record =
        ix.block.data() + static_cast<size_t>(i - ix.blockFirst) * (ix.keyLength + keyindex::kEntryBytes);
    if (keyindex::recordKey(record, ix.keyLength) != wanted) return false;
    *entry = keyindex::decodeKeyEntry(record, ix.keyLength);
    return true;
  }

  bool readRecord(IndexFile& ix, uint64_t i, std::string_view* key, KeyEntry* entry) {
    const size_t width = ix.keyLength + keyindex::kEntryBytes;
    recordBuffer.resize(width);
    size_t got = 0;
    if (!ix.file->read(i * width, recordBuffer.data(), width, &got) || got != width) return damaged(ix.name);
    *key = keyindex::recordKey(recordBuffer.data(), ix.keyLength);
    if (entry) *entry = keyindex::decodeKeyEntry(recordBuffer.data(), ix.keyLength);
    return true;
  }

  // First record whose key sorts at or after `wanted` (strictly after with
  // `after`). The keys of the first levels come from memory once met; the
  // last records the search narrows to are read at once (ix.block).
  uint64_t bound(IndexFile& ix, std::string_view wanted, bool after) {
    auto right = [&](std::string_view key) {
      const int c = compareKeyTexts(key, wanted);
      return c < 0 || (after && c == 0);
    };
    uint64_t lo = 0, hi = ix.count;
    size_t node = 1;
    const size_t width = ix.keyLength + keyindex::kEntryBytes;
    const uint64_t blockRecords = std::max<uint64_t>(kBlockBytes / width, 1);
    const uint64_t spanRecords = std::max<uint64_t>(kSpanBytes / width, blockRecords);
    bool spanRead = false;
    while (hi - lo > blockRecords) {
      const uint64_t mid = lo + (hi - lo) / 2;
      std::string_view key;
      if (const std::string* known = ix.levels->key(node)) {
        key = *known;
      } else if (hi - lo <= spanRecords) {
        if (!readBlock(ix, lo, hi, false)) return ix.count;
        keepLevels(ix, node, lo, hi, blockRecords);
        spanRead = true;
        break;
      } else {
        if (!readRecord(ix, mid, &key, nullptr)) return ix.count;
        ix.levels->put(node, key);
      }
      if (right(key)) {
        lo = mid + 1;
        node = 2 * node + 1;
      } else {
        hi = mid;
        node = 2 * node;
      }
    }
    if (lo == hi) return lo;
    if (!spanRead && !readBlock(ix, lo, hi)) return ix.count;
    const uint64_t first = ix.blockFirst;
    while (lo < hi) {
      const uint64_t mid = lo + (hi - lo) / 2;
      if (right(keyindex::recordKey(ix.block.data() + static_cast<size_t>(mid - first) * width, ix.keyLength))) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  // The keys of the search's levels from `node` (over the records [lo, hi))
  // down, taken from the block just read over those records.
  void keepLevels(IndexFile& ix, size_t node, uint64_t lo, uint64_t hi, uint64_t blockRecords) {
    const size_t width = ix.keyLength + keyindex::kEntryBytes;
    struct Range {
      size_t node;
      uint64_t lo, hi;
    };
    std::vector<Range> pending{{node, lo, hi}};
    while (!pending.empty()) {
      const Range r = pending.back();
      pending.pop_back();
      if (r.hi - r.lo <= blockRecords || r.node >= SearchLevels::kNodes) {
        // Where a later search by these levels ends, it reads these records
        // at once: kept, where reads are, as that read.
        if (ix.kept && r.hi > r.lo)
          ix.kept->keepPart(r.lo * width, ix.block.data() + static_cast<size_t>(r.lo - ix.blockFirst) * width,
                            static_cast<size_t>(r.hi - r.lo) * width);
        continue;
      }
      const uint64_t mid = r.lo + (r.hi - r.lo) / 2;
      const uint8_t* record = ix.block.data() + static_cast<size_t>(mid - ix.blockFirst) * width;
      ix.levels->put(r.node, keyindex::recordKey(record, ix.keyLength));
      // A key found at a level is read alone (its entry).
      if (ix.kept) ix.kept->keepPart(mid * width, record, width);
      pending.push_back({2 * r.node, r.lo, mid});
      pending.push_back({2 * r.node + 1, mid + 1, r.hi});
    }
  }

  std::string fold(std::string_view s) const {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(words::lowerCase(static_cast<uint8_t>(c), settings.wordOptions.codePage));
    return out;
  }

  // Reads the records [from, to) of an index in blocks that grow while the
  // scan goes on; `accept` of a key: > 0 take its entry, 0 pass, < 0 stop.
  template <typename Accept>
  void scanKeys(IndexFile& ix, uint64_t from, uint64_t to, Accept&& accept, std::vector<KeyEntry>* out) {
    const size_t K = ix.keyLength;
    const size_t width = K + keyindex::kEntryBytes;
    size_t perBlock = 8;
    std::vector<uint8_t> block;
    for (uint64_t first = from; first < to;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(perBlock, to - first));
      block.resize(n * width);
      size_t got = 0;
      if (!ix.file->read(first * width, block.data(), block.size(), &got)) {
        damaged(ix.name);
        return;
      }
      const size_t whole = got / width;
      for (size_t i = 0; i < whole; ++i) {
        const uint8_t* record = block.data() + i * width;
        const int verdict = accept(keyindex::recordKey(record, K));
        if (verdict < 0) return;
        if (verdict > 0) {
          const KeyEntry entry = keyindex::decodeKeyEntry(record, K);
          if (!plausible(entry)) {
            damaged(ix.name);
            return;
          }
          out->push_back(entry);
        }
      }
      if (whole < n) {
        damaged(ix.name);  // shorter than when it was opened
        return;
      }
      first += n;
      perBlock = std::min<size_t>(perBlock * 4, 4096);
    }
  }

  // Whether a key record's entry can be one that indexing wrote.
  static bool plausible(const KeyEntry& e) {
    const bool pool = e.pool == keyindex::Pool::recordList || e.pool == keyindex::Pool::bitmapRuns;
    return (pool || e.postings == keyindex::kNone) && e.postings >= keyindex::kNone && e.adjacency >= keyindex::kNone;
  }

  // Whether a text matches an exact, prefix or "?" pattern.
  static bool textMatches(const KeyPattern& p, std::string_view text, std::string_view wanted) {
    switch (p.kind) {
      case KeyPattern::exact:
        return text == wanted;
      case KeyPattern::prefix:
        return text.substr(0, wanted.size()) == wanted;
      case KeyPattern::wildcard:
        return matchesWildcard(text, wanted, p.openEnd);
      default:
        return false;
    }
  }

  // The keys of a law-reference (13) or normative-link (23) index whose
  // citation matches the pattern: the key lists show these keys as citations,
  // and a line of a key list comes back into queries as it was shown. A key
  // that has no citation matches nothing.
  std::vector<KeyEntry> citedKeys(const Target& t, const KeyPattern& p, uint16_t type) {
    std::vector<KeyEntry> out;
    IndexFile* ix = index(t);
    if (!ix->file || ix->count == 0) return out;
    std::string wanted(trimBlanks(p.text));
    if (settings.caseInsensitive) wanted = fold(wanted);
    std::string shown;
    scanKeys(*ix, 0, ix->count, [&](std::string_view key) {
      if (type == kNormativeLink) {
        if (key.size() <= citation::kOwnKeyAt) return 0;
        key = key.substr(citation::kOwnKeyAt, citation::kKeyLength);
      }
      if (citation::formattaEstremi(key, &shown) != citation::Problem::none) return 0;
      if (settings.caseInsensitive) shown = fold(shown);
      return textMatches(p, shown, wanted) ? 1 : 0;
    }, &out);
    return out;
  }

  // The entries of the keys of an index that the pattern matches.
  // An exact key is looked up once a run: the order of an AND and a word met
  // again in a phrase ask for it before its term does.
  std::vector<KeyEntry> matchingKeys(const Target& t, const KeyPattern& p) {
    if (p.kind != KeyPattern::exact) return lookupKeys(t, p);
    auto [it, fresh] = exactKeys.try_emplace({t, p.text});
    if (fresh) it->second = lookupKeys(t, p);
    return it->second;
  }

  std::vector<KeyEntry> lookupKeys(const Target& t, const KeyPattern& p) {
    std::vector<KeyEntry> out;
    IndexFile* ix = index(t);
    if (!ix->file || ix->count == 0) return out;
    const size_t K = ix->keyLength;
    auto scan = [&](uint64_t from, uint64_t to, auto&& accept) { scanKeys(*ix, from, to, accept, &out); };
    std::string text = p.text.substr(0, std::min(p.text.size(), K));
    if (settings.caseInsensitive && p.kind != KeyPattern::less && p.kind != KeyPattern::greater &&
        p.kind != KeyPattern::any) {
      // Keys keep their case: every key of the index is compared folded.
      const std::string wanted = fold(text);
      scan(0, ix->count, [&](std::string_view key) { return textMatches(p, fold(key), wanted) ? 1 : 0; });
      return out;
    }
    switch (p.kind) {
      case KeyPattern::exact: {
        const uint64_t i = bound(*ix, text, false);
        KeyEntry entry;
        if (!entryInBlock(*ix, i, text, &entry)) {
          scan(i, std::min(i + 1, ix->count), [&](std::string_view key) { return key == text ? 1 : -1; });
        } else if (!plausible(entry)) {
          damaged(ix->name);
        } else {
          out.push_back(entry);
        }
        break;
      }
      case KeyPattern::any:
        scan(0, ix->count, [](std::string_view) { return 1; });
        break;
      case KeyPattern::less:
        scan(0, bound(*ix, text, false), [](std::string_view) { return 1; });
        break;
      case KeyPattern::greater:
        scan(bound(*ix, text, true), ix->count, [](std::string_view) { return 1; });
        break;
      case KeyPattern::prefix:
      case KeyPattern::wildcard: {
        // The keys that begin with a text lie together; the first of them is
        // not found by the text itself, since a continuation above 127 sorts
        // before it: the lowest continuation marks the start.
        const std::string head = p.kind == KeyPattern::prefix ? text : text.substr(0, text.find('?'));
        std::string lowest = head;
        lowest.append(K > head.size() ? K - head.size() : 0, '\x80');
        scan(bound(*ix, lowest, false), ix->count, [&](std::string_view key) {
          if (key.substr(0, head.size()) != head) return -1;
          if (p.kind == KeyPattern::prefix) return 1;
          return matchesWildcard(key, text, p.openEnd) ? 1 : 0;
        });
        break;
      }
    }
    return out;
  }

  // ---- Postings ----

  // The slot of a pool among `pools` (record lists, bitmap runs), and its file.
  static int poolSlot(keyindex::Pool form) { return form == keyindex::Pool::recordList ? 0 : 1; }
  std::string poolPath(keyindex::Pool form) const {
    return path(poolSlot(form) == 0 ? keyindex::kRecordListPool : keyindex::kBitmapRunsPool);
  }

  // The settled stamp of a pool, asked once a run before the pool is
  // opened (if it is: a kept bitmap needs only the stamp); false when
  // nothing of the pool is kept.
  bool stampPool(keyindex::Pool form) {
    const int i = poolSlot(form);
    if (!poolStampAsked[i]) {
      poolStampAsked[i] = true;
      poolsStamped[i] = keptStamp(poolPath(form), &poolStamps[i]);
    }
    return poolsStamped[i];
  }

  ReadAheadFile* pool(keyindex::Pool form) {
    const int i = poolSlot(form);
    if (!poolsOpened[i]) {
      poolsOpened[i] = true;
      const bool stamped = stampPool(form);
      pools[i] = readAhead(openStored(poolPath(form), stamped ? &poolStamps[i] : nullptr));
      // Gone since the stamp: nothing of it kept.
      if (!pools[i]) poolsStamped[i] = false;
    }
    return pools[i].get();
  }

  // The bitmap of the records of a common word (in one record in 32 or
  // more, whichever form its postings take): the kept one, else read and
  // kept; null when the key is not one of those, nothing is kept, or the
  // postings are damaged (then `error` is set).
  std::shared_ptr<const std::vector<uint8_t>> commonBitmap(const KeyEntry& e) {
    if (e.postings == keyindex::kNone || int64_t{e.records} * 32 < int64_t{settings.nextRecord}) return nullptr;
    const int i = poolSlot(e.pool);
    if (!stampPool(e.pool)) return nullptr;
    const std::string poolName = poolPath(e.pool);
    auto& kept = settings.cache->impl();
    auto& byOffset = kept.bitmapsOf(poolName, poolStamps[i]).byOffset;
    if (auto it = byOffset.find(e.postings); it != byOffset.end()) return it->second;
    // Read from the pool, which is opened only now.
    ReadAheadFile* f = pool(e.pool);
    if (!f || !poolsStamped[i]) return nullptr;
    expectPostings(*f, e);
    std::span<const uint8_t> bytes;
    if (viewPostings(*f, e.postings, &bytes) != keyindex::ReadStatus::ok) {
      damaged(poolName);
      return nullptr;
    }
    // Only the bytes of records below N: a damaged run far out costs no
    // memory. A bitmap cut there serves this query and is not kept, since a
    // session that searches further must see the records past the cut.
    const size_t limit = static_cast<size_t>(std::max(settings.nextRecord, 1) - 1) / 8 + 1;
    auto bits = std::make_shared<std::vector<uint8_t>>();
    bool whole = true;
    keyindex::ReadStatus status = keyindex::ReadStatus::ok;
    if (i == 0) {
      std::vector<int32_t> listed;
      status = keyindex::decodePostings(bytes, e.pool, &listed);
      if (status == keyindex::ReadStatus::ok) bits->assign(limit, 0);
      for (int32_t r : listed) {
        if (r < 1 || r >= settings.nextRecord) {
          whole = false;
          continue;
        }
        (*bits)[static_cast<size_t>(r - 1) / 8] |= static_cast<uint8_t>(1u << ((r - 1) % 8));
      }
    } else {
      // Sized once: the runs of a common word are many and short.
      bits->assign(limit, 0);
      bool cut = false;
      status = keyindex::orBitmapRuns(bytes, *bits, &cut);
      whole = !cut;
    }
    if (status != keyindex::ReadStatus::ok) {
      damaged(poolName);
      return nullptr;
    }
    if (whole) kept.keepBitmap(poolName, poolStamps[i], e.postings, bits);
    return bits;
  }
  // Marks the records of `within` that a bitmap of records holds.
  static void markIn(const std::vector<uint8_t>& bits, const std::vector<int32_t>& within, std::vector<uint8_t>* hit) {
    for (size_t i = 0; i < within.size(); ++i)
      if (results::contains(bits, within[i])) (*hit)[i] = 1;
  }
  // The marked records of `within`, those below N.
  std::vector<int32_t> marked(const std::vector<int32_t>& within, const std::vector<uint8_t>& hit) const {
    std::vector<int32_t> out;
    for (size_t i = 0; i < within.size(); ++i)
      if (hit[i] && within[i] >= 1 && within[i] < settings.nextRecord) out.push_back(within[i]);
    return out;
  }

  // The postings of a key take at most the bytes of its records as a list
  // (bitmap runs are stored only where they are smaller).
  static void expectPostings(ReadAheadFile& pool, const KeyEntry& e) {
    pool.expect(static_cast<uint64_t>(e.postings),
                keyindex::recordListBytes(static_cast<size_t>(std::max(e.records, 0))));
  }

  // The records of these keys, ascending; records outside 1 .. N - 1 left out.
  // With `within` (ascending), only those of its records: a common word that
  // meets the candidates of a rarer one is looked up bit by bit instead of
  // listed whole.
  std::vector<int32_t> postings(const std::vector<KeyEntry>& keys, const std::vector<int32_t>* within = nullptr) {
    std::vector<int32_t> all;
    std::vector<int32_t> one;
    const int32_t n = settings.nextRecord;
    // Many records (a common word, a prefix, a range) are gathered in a
    // bitmap of the records instead of a list sorted afterwards: a list
    // holds its records in the order they were collected, not always by number.
    int64_t expected = 0;
    for (const KeyEntry& e : keys) expected += std::max(e.records, 0);
    const bool gather = expected > std::max<int64_t>(n / 32, 4096);
    if (within) {
      // Candidates met by common words kept as bitmaps: each looked up there.
      std::vector<std::shared_ptr<const std::vector<uint8_t>>> kept;
      bool allKept = true;
      for (const KeyEntry& e : keys) {
        if (e.postings == keyindex::kNone) continue;
        auto b = commonBitmap(e);
        if (!error.code.empty()) return {};
        if (!b) {
          allKept = false;
          break;
        }
        kept.push_back(std::move(b));
      }
      if (allKept) {
        std::vector<int32_t> out;
        for (int32_t r : *within) {
          if (r >= n) continue;
          for (const auto& b : kept)
            if (results::contains(*b, r)) {
              out.push_back(r);
              break;
            }
        }
        return out;
      }
    }
    if (gather && within && std::all_of(keys.begin(), keys.end(), [](const KeyEntry& e) {
          return e.postings == keyindex::kNone || e.pool == keyindex::Pool::bitmapRuns;
        }))
      return candidatesInRuns(keys, *within);
    // A few candidates met by a longer list: each record of the list looked
    // up among the candidates, so that the list is never sorted.
    std::vector<uint8_t> hit;
    // With `hit`, the candidates' numbers modulo the filter's size, a bit
    // each: most records of the longer list are none of the candidates, and
    // the filter passes over those with one load instead of a search.
    std::vector<uint64_t> filter;
    if (!gather && within && within->size() * 8 < static_cast<size_t>(expected)) {
      hit.assign(within->size(), 0);
      filter.assign(std::bit_ceil(std::max<size_t>(within->size() / 8, 8)), 0);
      for (int32_t r : *within)
        filter[(static_cast<uint32_t>(r) >> 6) & (filter.size() - 1)] |= uint64_t{1} << (r & 63);
    }
    // A word alone whose bitmap is kept gives its records straight from it;
    // others are gathered in `bits` (bit r - 1: record r; whole 64-bit words).
    const bool alone = !within && std::count_if(keys.begin(), keys.end(),
                                                [](const KeyEntry& e) { return e.postings != keyindex::kNone; }) == 1;
    std::vector<uint8_t> bits;
    auto gathering = [&] {
      if (bits.empty()) bits.assign((static_cast<size_t>(std::max(n, 1)) / 64 + 1) * 8, 0);
    };
    if (gather && !alone) gathering();
    for (const KeyEntry& e : keys) {
      if (e.postings == keyindex::kNone) continue;
      if (auto kept = commonBitmap(e)) {
        const std::vector<uint8_t>& b = *kept;
        if (!hit.empty()) {
          markIn(b, *within, &hit);
        } else if (gather && !alone) {
          const size_t common = std::min(b.size(), bits.size());
          for (size_t i = 0; i < common; ++i) bits[i] |= b[i];
        } else {
          std::vector<int32_t> listed = results::records(b, n - 1);
          if (all.empty()) {
            all = std::move(listed);
          } else {
            all.insert(all.end(), listed.begin(), listed.end());
          }
        }
        continue;
      }
      if (!error.code.empty()) return {};
      ReadAheadFile* f = pool(e.pool);
      const std::string poolName = poolPath(e.pool);
      // A key names postings that its pool does not hold: no answer.
      if (!f) {
        fail("F002", poolName);
        return {};
      }
      expectPostings(*f, e);
      if (gather && e.pool == keyindex::Pool::bitmapRuns) {
        // A run is the bitmap's own bytes from its start on: a common word
        // costs a copy of its bytes instead of a step a record. Damaged runs
        // make the whole query unanswered.
        bool cut = false;
        std::span<const uint8_t> bytes;
        gathering();
        if (viewPostings(*f, e.postings, &bytes) != keyindex::ReadStatus::ok ||
            keyindex::orBitmapRuns(bytes, bits, &cut) != keyindex::ReadStatus::ok) {
          damaged(poolName);
          return {};
        }
        continue;
      }
      std::span<const uint8_t> bytes;
      if (viewPostings(*f, e.postings, &bytes) != keyindex::ReadStatus::ok ||
          keyindex::decodePostings(bytes, e.pool, &one) != keyindex::ReadStatus::ok) {
        damaged(poolName);
        return {};
      }
      if (!hit.empty()) {
        const size_t mask = filter.size() - 1;
        for (int32_t r : one) {
          if (!(filter[(static_cast<uint32_t>(r) >> 6) & mask] >> (r & 63) & 1)) continue;
          auto at = std::lower_bound(within->begin(), within->end(), r);
          if (at != within->end() && *at == r) hit[static_cast<size_t>(at - within->begin())] = 1;
        }
        continue;
      }
      if (gather) gathering();
      for (int32_t r : one) {
        if (r < 1 || r >= n) continue;
        if (gather) {
          bits[static_cast<size_t>(r - 1) / 8] |= static_cast<uint8_t>(1u << ((r - 1) % 8));
        } else {
          all.push_back(r);
        }
      }
    }
    if (gather && within) {
      for (int32_t r : *within)
        if (r < n && results::contains(bits, r)) all.push_back(r);
      return all;
    }
    if (gather) {
      if (!bits.empty()) all = results::records(bits, n - 1);  // else a kept bitmap listed them
      return all;
    }
    if (!hit.empty()) return marked(*within, hit);
    normalise(&all);
    return within ? intersect(*within, all) : all;
  }

  // The records of `within` (ascending) that the bitmap runs of these keys
  // hold, looked up in the runs as they are read: a common word met by the
  // candidates of a rarer one costs no bitmap of every record.
  std::vector<int32_t> candidatesInRuns(const std::vector<KeyEntry>& keys, const std::vector<int32_t>& within) {
    std::vector<uint8_t> hit(within.size(), 0);
    const std::string poolName = path(keyindex::kBitmapRunsPool);
    for (const KeyEntry& e : keys) {
      if (e.postings == keyindex::kNone) continue;
      if (auto kept = commonBitmap(e)) {
        markIn(*kept, within, &hit);
        continue;
      }
      if (!error.code.empty()) return {};
      ReadAheadFile* f = pool(e.pool);
      if (!f) {
        fail("F002", poolName);
        return {};
      }
      expectPostings(*f, e);
      std::span<const uint8_t> bytes;
      if (viewPostings(*f, e.postings, &bytes) != keyindex::ReadStatus::ok) {
        damaged(poolName);
        return {};
      }
      // Byte b of a run that starts at `start` holds records (start + b) * 8 + 1 and on.
      auto from = within.begin();
      int64_t lastStart = -1;
      const auto status = keyindex::forEachBitmapRun(bytes, [&](int32_t start, std::span<const uint8_t> run) {
        if (start < lastStart) from = within.begin();
        lastStart = start;
        const int64_t first = int64_t{start} * 8 + 1, last = (int64_t{start} + int64_t(run.size())) * 8;
        // Most runs lie between two candidates: passed over at one look.
        if (from == within.end() || *from > last) return;
        if (*from < first)
          from = std::lower_bound(from, within.end(), first, [](int32_t r, int64_t v) { return r < v; });
        for (auto it = from; it != within.end() && *it <= last; ++it) {
          const int64_t bit = *it - first;
          if (run[static_cast<size_t>(bit / 8)] >> (bit % 8) & 1) hit[static_cast<size_t>(it - within.begin())] = 1;
        }
      });
      if (status != keyindex::ReadStatus::ok) {
        damaged(poolName);
        return {};
      }
    }
    return marked(within, hit);
  }

  // Positions of these keys in the candidate records, per candidate (by index
  // into `candidates`), ascending. They are kept in one array: the positions
  // of candidate c are values[begin[c] .. begin[c + 1]).
  struct PositionTable {
    std::vector<uint32_t> begin;
    std::vector<int32_t> values;
    std::span<const int32_t> of(size_t c) const {
      return std::span<const int32_t>(values.data() + begin[c], begin[c + 1] - begin[c]);
    }
  };

  PositionTable positions(const Target& t, const std::vector<KeyEntry>& keys, const std::vector<int32_t>& candidates) {
    PositionTable out;
    out.begin.assign(candidates.size() + 1, 0);
    auto& file = adjacencyFiles[{t.field, t.subField}];
    const std::string adjacencyName = path(keyindex::adjacencyFileName(t.field, t.subField));
    if (!file) {
      FileStamp stamp;
      const bool stamped = keptStamp(adjacencyName, &stamp);
      if (auto opened = openStored(adjacencyName, stamped ? &stamp : nullptr)) {
        file = stamped ? std::move(opened) : std::make_unique<SizedFile>(std::move(opened));
        if (stamped) adjacencyStamps[{t.field, t.subField}] = stamp;
      }
    }
    QueryCache::Impl::Chains* chains = nullptr;
    if (auto kept = adjacencyStamps.find({t.field, t.subField}); kept != adjacencyStamps.end())
      chains = &settings.cache->impl().chainsOf(adjacencyName, kept->second);
    if (!file) {
      // Positions that a key names in a file that is not there: no answer.
      for (const KeyEntry& e : keys)
        if (e.adjacency != keyindex::kNone) fail("F002", adjacencyName);
      return out;
    }
    if (candidates.empty()) return out;
    // The pieces of positions as the chains give them: a candidate's pieces
    // come in candidate order unless several keys or chained blocks name it.
    struct Piece {
      uint32_t candidate;
      uint32_t at;
      uint32_t count;
    };
    std::vector<Piece> pieces;
    std::vector<int32_t> values;
    pieces.reserve(candidates.size());
    values.reserve(candidates.size() * 4);  // a few positions a record, to start with
    bool inOrder = true;
    keyindex::ReadStatus walked = keyindex::ReadStatus::ok;
    for (const KeyEntry& e : keys) {
      if (e.adjacency == keyindex::kNone) continue;
      // Entries come by ascending record within a block: a cursor that only
      // moves forward (back to the start when a chained block starts over)
      // passes over the records that are not candidates.
      auto cursor = candidates.begin();
      int32_t last = 0;
      // Only the positions of candidates are decoded.
      auto candidate = [&](int32_t record) {
        if (record < last) cursor = candidates.begin();
        last = record;
        if (cursor == candidates.end() || *cursor > record) return false;
        if (*cursor < record) {
          // The next candidate is mostly near: a few steps, then a search.
          for (int step = 0; step < 8 && cursor != candidates.end() && *cursor < record; ++step) ++cursor;
          if (cursor != candidates.end() && *cursor < record)
            cursor = std::lower_bound(cursor, candidates.end(), record);
          if (cursor == candidates.end() || *cursor != record) return false;
        }
        return true;
      };
      // The lowest candidate above a record (the cursor stands at or before it).
      auto after = [&](int32_t record) {
        auto next = cursor;
        for (int step = 0; step < 4 && next != candidates.end() && *next <= record; ++step) ++next;
        if (next != candidates.end() && *next <= record) next = std::upper_bound(next, candidates.end(), record);
        return next == candidates.end() ? std::numeric_limits<int32_t>::max() : *next;
      };
      walked = walker.walk(
          *file, e.adjacency, candidates.back(), candidate,
          [&](int32_t, std::span<const int32_t> ps) {
            const auto c = static_cast<uint32_t>(cursor - candidates.begin());
            if (!pieces.empty() && pieces.back().candidate >= c) inOrder = false;
            pieces.push_back({c, static_cast<uint32_t>(values.size()), static_cast<uint32_t>(ps.size())});
            values.insert(values.end(), ps.begin(), ps.end());
          },
          chains ? &chains->heads[e.adjacency] : nullptr, after, chains ? &settings.cache->impl().marks : nullptr);
      if (walked != keyindex::ReadStatus::ok) {
        damaged(adjacencyName);
        return out;
      }
    }
    if (inOrder) {
      // One piece a candidate, in candidate order: the array as it is.
      for (const Piece& p : pieces) out.begin[p.candidate + 1] = p.count;
      for (size_t c = 0; c < candidates.size(); ++c) out.begin[c + 1] += out.begin[c];
      out.values = std::move(values);
      for (size_t c = 0; c < candidates.size(); ++c) {
        auto from = out.values.begin() + out.begin[c], to = out.values.begin() + out.begin[c + 1];
        if (!std::is_sorted(from, to)) std::sort(from, to);
      }
      return out;
    }
    for (const Piece& p : pieces) out.begin[p.candidate + 1] += p.count;
    for (size_t c = 0; c < candidates.size(); ++c) out.begin[c + 1] += out.begin[c];
    out.values.resize(values.size());
    std::vector<uint32_t> fill(out.begin.begin(), out.begin.end() - 1);
    for (const Piece& p : pieces) {
      std::copy_n(values.begin() + p.at, p.count, out.values.begin() + fill[p.candidate]);
      fill[p.candidate] += p.count;
    }
    // A record named by several keys or blocks: its positions sorted, each once.
    std::vector<int32_t> merged;
    merged.reserve(out.values.size());
    std::vector<uint32_t> begin(candidates.size() + 1, 0);
    for (size_t c = 0; c < candidates.size(); ++c) {
      const size_t first = merged.size();
      merged.insert(merged.end(), out.values.begin() + out.begin[c], out.values.begin() + out.begin[c + 1]);
      std::sort(merged.begin() + static_cast<std::ptrdiff_t>(first), merged.end());
      merged.erase(std::unique(merged.begin() + static_cast<std::ptrdiff_t>(first), merged.end()), merged.end());
      begin[c + 1] = static_cast<uint32_t>(merged.size());
    }
    out.values = std::move(merged);
    out.begin = std::move(begin);
    return out;
  }

  // ---- Terms ----

  // The pattern of a value after its "$" cut; false for "~" (no condition).
  static bool valuePattern(std::string value, Compare compare, KeyPattern* p) {
    if (value == "~") return false;
    const size_t dollar = value.find('$');
    const bool open = dollar != std::string::npos;
    if (open) value.resize(dollar);
    if (compare == Compare::less) {
      *p = {KeyPattern::less, value, false};
    } else if (compare == Compare::greater) {
      *p = {KeyPattern::greater, value, false};
    } else if (open && value.empty()) {
      *p = {KeyPattern::any, {}, false};
    } else if (value.find('?') != std::string::npos) {
      *p = {KeyPattern::wildcard, value, open};
    } else {
      *p = {open ? KeyPattern::prefix : KeyPattern::exact, value, false};
    }
    return true;
  }

  // The word slots of a word condition: the value cut into words by the word
  // rules ("?" kept inside a word, a final "$" making the last word a prefix).
  std::vector<WordSlot> wordSlots(const std::string& raw) const {
    std::vector<WordSlot> slots;
    std::string value = raw;
    const size_t dollar = value.find('$');
    const bool open = dollar != std::string::npos;
    if (open) value.resize(dollar);
    std::string scanned = value;
    for (char& c : scanned)
      if (c == '?') c = 'x';
    words::WordOptions keepAll = settings.wordOptions;
    keepAll.stopWords = 0;
    keepAll.shortWords = 1;
    keepAll.digits = 1;
    words::WordScanner scan(scanned, keepAll);
    int32_t last = 0;
    bool first = true;
    for (words::Word w; scan.next(&w);) {
      const size_t at = static_cast<size_t>(w.key.data() - scanned.data());
      const std::string word = value.substr(at, w.key.size());
      const bool pattern = word.find('?') != std::string::npos;
      const bool isLast = at + w.key.size() == value.size();
      const bool prefix = open && isLast && !value.empty();
      WordSlot slot;
      if (prefix && pattern) {
        slot.pattern = {KeyPattern::wildcard, word, true};
      } else if (prefix) {
        slot.pattern = {KeyPattern::prefix, word, false};
      } else if (pattern) {
        slot.pattern = {KeyPattern::wildcard, word, false};
      } else {
        if (!words::keepWord(w.key, settings.wordOptions)) continue;  // dropped word: no condition
        slot.pattern = {KeyPattern::exact, word, false};
      }
      slot.gap = first ? 0 : w.position - last;
      slot.ordered = true;
      last = w.position;
      first = false;
      slots.push_back(std::move(slot));
    }
    return slots;
  }

  // The places a word term of this field looks in: its value index for full
  // text, else its word index; with the extended span, every text field too.
  std::vector<Target> wordTargets(const definition::FieldEntry& owner, int subField, Span span) {
    std::vector<Target> out;
    auto add = [&](const definition::FieldEntry& f, int sub) {
      const uint16_t type = sub == 0 ? f.type : f.subFields[static_cast<size_t>(sub - 1)].type;
      Target t;
      t.field = f.number;
      t.subField = sub;
      t.kind = sub == 0 && valueIndexHoldsWords(type) ? keyindex::kValueKey : keyindex::kWordKey;
      t.keyLength = keyindex::keyLength(f, sub);
      for (const auto& o : out)
        if (!(o < t) && !(t < o)) return;
      out.push_back(t);
    };
    add(owner, subField);
    if (span == Span::extended) {
      for (const auto& f : *settings.fields) {
        if (f.type == kFullText || f.type == kTextFile || (f.type >= kAlphanumericSpan && f.type <= kDbLinkSpan))
          add(f, 0);
      }
    }
    return out;
  }

  // Records where the slots stand in order (or near each other) by position;
  // with `within`, only those of its records.
  RecordSet evaluateSlots(const Target& t, const std::vector<WordSlot>& slots,
                          const std::vector<int32_t>* within = nullptr) {
    if (slots.empty()) return RecordSet::everything();
    std::vector<std::vector<KeyEntry>> keys(slots.size());
    std::vector<std::vector<int32_t>> postingsOf(slots.size());
    std::vector<size_t> order(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
      keys[i] = matchingKeys(t, slots[i].pattern);
      order[i] = i;
    }
    // Rarest first: the estimate is the keys' record counts.
    auto estimate = [&](size_t i) {
      int64_t n = 0;
      for (const auto& e : keys[i]) n += e.records;
      return n;
    };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return estimate(a) < estimate(b); });
    std::vector<int32_t> candidates;
    // The records the next slot is looked up among: `within` until a slot
    // was looked up (not copied), then the candidates.
    const std::vector<int32_t>* among = within;
    bool firstSet = !within;
    auto samePostings = [&](size_t a, size_t b) {
      return std::equal(keys[a].begin(), keys[a].end(), keys[b].begin(), keys[b].end(),
                        [](const KeyEntry& x, const KeyEntry& y) { return x.postings == y.postings && x.pool == y.pool; });
    };
    for (size_t k = 0; k < order.size(); ++k) {
      const size_t i = order[k];
      if (!firstSet && among->empty()) break;
      // A word met again adds nothing to the intersection.
      if (std::any_of(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k),
                      [&](size_t j) { return samePostings(j, i); }))
        continue;
      candidates = firstSet ? postings(keys[i]) : postings(keys[i], among);
      among = &candidates;
      firstSet = false;
    }
    if (slots.size() == 1 || !settings.wordPositions || candidates.empty()) return {candidates, false};
    // Slot by slot, in order: the positions of the next slot are looked up
    // only for the candidates whose earlier slots still stand in order, so a
    // long phrase walks the chains of its later words for fewer records. A
    // word that comes back in the phrase ("legge ... legge") names the same
    // chains: its table serves every slot of it while the candidates are the
    // same.
    auto sameChains = [](const std::vector<KeyEntry>& a, const std::vector<KeyEntry>& b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                        [](const KeyEntry& x, const KeyEntry& y) { return x.adjacency == y.adjacency; });
    };
    std::vector<PositionTable> tables(slots.size());
    std::vector<size_t> tableFor(slots.size());  // the candidates' count a slot's table was made for
    auto tableOf = [&](size_t i, const std::vector<int32_t>& alive) -> const PositionTable& {
      for (size_t j = 0; j < i; ++j)
        if (tableFor[j] == alive.size() && sameChains(keys[j], keys[i])) return tables[j];
      tables[i] = positions(t, keys[i], alive);
      tableFor[i] = alive.size();
      return tables[i];
    };
    // The candidates still alive, and the positions each reached with the
    // slots so far (the first slot's table, then what each slot left).
    std::vector<int32_t> alive = candidates;
    const PositionTable* reached = &tableOf(0, alive);
    PositionTable left;
    std::vector<int32_t> next;
    for (size_t i = 1; i < slots.size() && !alive.empty(); ++i) {
      const PositionTable& pos = tableOf(i, alive);
      // After the last slot only the records count: one position a record ends its look.
      const bool last = i + 1 == slots.size();
      std::vector<int32_t> survivors;
      PositionTable stands;
      stands.begin.push_back(0);
      for (size_t c = 0; c < alive.size(); ++c) {
        const auto reach = reached->of(c);
        next.clear();
        // Both lists ascend: one cursor on the first reached position within
        // the gap before q serves every q, in one pass.
        const int64_t gap = slots[i].gap;
        size_t from = 0;
        for (int32_t q : pos.of(c)) {
          while (from < reach.size() && reach[from] < q - gap) ++from;
          if (from == reach.size()) break;
          bool ok;
          if (slots[i].ordered) {
            ok = reach[from] < q;
          } else {
            size_t after = from;
            while (after < reach.size() && reach[after] == q) ++after;
            ok = reach[from] < q || (after < reach.size() && reach[after] <= q + gap);
          }
          if (ok) {
            next.push_back(q);
            if (last) break;
          }
        }
        if (next.empty()) continue;
        survivors.push_back(alive[c]);
        if (last) continue;
        stands.values.insert(stands.values.end(), next.begin(), next.end());
        stands.begin.push_back(static_cast<uint32_t>(stands.values.size()));
      }
      alive.swap(survivors);
      left = std::move(stands);
      reached = &left;
    }
    // Every record still alive had some position reached by each slot.
    return {alive, false};
  }

  // With `within` (ascending), the term's records among those only: the
  // records that the members of an AND before it left.
  bool fieldTerm(const QueryNode& n, RecordSet* out, const std::vector<int32_t>* within = nullptr) {
    int field = 0, subField = 0;
    const definition::FieldEntry* owner = nullptr;
    const definition::FieldEntry* f = findCode(n.code, &field, &subField, &owner);
    if (!f) return fail("A092", n.code);
    if ((f->type == kYearWithEra || f->type == kTwoYearsWithEra) && (n.negated || n.compare != Compare::equal))
      return fail("S005");
    if (n.value == "~") {
      *out = RecordSet::everything();
      return true;
    }
    const bool wordsWanted =
        n.compare == Compare::equal && (n.span != Span::none || (subField == 0 && valueIndexHoldsWords(f->type)));
    RecordSet s;
    if (wordsWanted && n.value.find_first_not_of('$') != std::string::npos) {
      const auto slots = wordSlots(n.value);
      if (slots.empty()) {
        s = RecordSet::noCondition();  // every word left out by the indexes
      } else {
        for (const Target& t : wordTargets(*owner, subField, n.span)) s = orSets(std::move(s), evaluateSlots(t, slots, within));
      }
    } else {
      Target t;
      t.field = field;
      t.subField = subField;
      t.kind = keyindex::kValueKey;
      t.keyLength = keyindex::keyLength(*owner, subField);
      KeyPattern p;
      std::string value = n.value;
      if (f->type == kDictionary && settings.translatePath && value != "~" && value.find('$') != 0) {
        // A path with a "$" is a prefix of the codes below its levels.
        const size_t dollar = value.find('$');
        std::string key;
        if (settings.translatePath(*f, std::string_view(value).substr(0, dollar), &key))
          value = dollar == std::string::npos ? key : key + "$";
      } else if (value.find('$') != 0) {
        value = encodeValue(f->type, t.keyLength, value);
      }
      if (!valuePattern(value, n.compare, &p)) {
        s = RecordSet::everything();
      } else {
        std::vector<Target> targets{t};
        if (n.span == Span::extended && p.kind == KeyPattern::any) targets = wordTargets(*owner, subField, n.span);
        for (const Target& each : targets) {
          std::vector<KeyEntry> keys = matchingKeys(each, p);
          // A citation as a key list shows it names no key as written.
          if (keys.empty() && (f->type == kLawReference || f->type == kNormativeLink) &&
              (p.kind == KeyPattern::exact || p.kind == KeyPattern::prefix || p.kind == KeyPattern::wildcard))
            keys = citedKeys(each, p, f->type);
          s = orSets(std::move(s), {postings(keys, within), false});
        }
      }
    }
    // Every road above looks the term up among `within` only.
    s.among = within && !n.negated && !s.complement && !s.neutral;
    *out = n.negated ? negate(std::move(s)) : std::move(s);
    return true;
  }

  // ADJ and NEAR: the words of the member terms, each slot within the distance
  // of the slot before; the words of one member keep their own gaps.
  bool proximity(const QueryNode& n, int depth, RecordSet* out) {
    std::vector<WordSlot> slots;
    const definition::FieldEntry* f = nullptr;
    int subField = 0;
    Span span = Span::none;
    RecordSet extra = RecordSet::noCondition();
    const int32_t distance = std::max(1, n.distance);
    for (const QueryNode& m : n.members) {
      if (m.kind != NodeKind::field || m.negated || m.compare != Compare::equal) {
        RecordSet s;
        if (!evaluate(m, depth + 1, &s)) return false;
        extra = andSets(std::move(extra), std::move(s));
        continue;
      }
      int mf = 0, ms = 0;
      const definition::FieldEntry* owner = nullptr;
      const definition::FieldEntry* e = findCode(m.code, &mf, &ms, &owner);
      if (!e) return fail("A092", m.code);
      if (!f) {
        f = owner;
        subField = ms;
        span = m.span;
      }
      auto ws = wordSlots(m.value);
      for (size_t i = 0; i < ws.size(); ++i) {
        if (i == 0) {
          ws[i].gap = slots.empty() ? 0 : distance;
          ws[i].ordered = n.kind == NodeKind::adjacent;
        }
        slots.push_back(std::move(ws[i]));
      }
    }
    RecordSet s = RecordSet::noCondition();
    if (f && !slots.empty()) {
      s = RecordSet{};
      for (const Target& t : wordTargets(*f, subField, span)) s = orSets(std::move(s), evaluateSlots(t, slots));
    }
    *out = andSets(std::move(s), std::move(extra));
    return true;
  }

  // ---- Thesaurus expansion ----

  // The synonym dictionary and the thesaurus that locths.ths attaches to the
  // database, through tabdict.ths. A database with no locths.ths has none:
  // the terms are searched as written. A list or dictionary that cannot be
  // opened or read, or a name the list does not hold, stops the query with
  // its code, as the composing dialogs report it: expanding nothing would
  // give fewer records and look like a full answer.
  bool readThesauri() {
    if (thesauriRead) return true;
    constexpr size_t kLimit = size_t{64} << 20;
    // F002 for a file that cannot be opened, F003 for one that cannot be read.
    FileError e = FileError::none;
    auto failedRead = [&](const std::string& file) { return fail(e == FileError::io ? "F003" : "F002", file); };
    auto readInto = [&](const std::string& file, std::string* out, size_t limit) {
      return readWholeFile(fs, file, out, limit, &e) || failedRead(file);
    };
    std::string attached, list;
    const std::string attachedFile = path(thesaurus::kAttachedFile);
    if (!settings.systemFolder.empty() && !readWholeFile(fs, attachedFile, &attached, 4096, &e)) {
      if (e != FileError::notFound) return failedRead(attachedFile);
      attached.clear();
    }
    auto name = [&](size_t at) {
      if (attached.size() <= at) return std::string();
      std::string n = attached.substr(at, thesaurus::kAttachedNameBytes);
      while (!n.empty() && (n.back() == ' ' || n.back() == '\0')) n.pop_back();
      return n;
    };
    auto bytes = [](const std::string& s) {
      return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    const std::string synonyms = name(0);
    const std::string tree = name(thesaurus::kAttachedNameBytes);
    if (synonyms.empty() && tree.empty()) {
      thesauriRead = true;
      return true;
    }
    if (!readInto(inFolder(settings.systemFolder, thesaurus::kListFile), &list, kLimit)) return false;
    std::string file;
    std::vector<std::vector<std::string>> groups;
    std::vector<thesaurus::Term> terms;
    if (!synonyms.empty()) {
      const auto entry = thesaurus::findDictionary(bytes(list), synonyms, thesaurus::kKindSynonyms);
      if (!entry) return fail("E047", synonyms);
      if (!readInto(inFolder(settings.systemFolder, entry->fileName), &file, kLimit)) return false;
      groups = thesaurus::readSynonymGroups(bytes(file));
    }
    if (!tree.empty()) {
      const auto entry = thesaurus::findThesaurus(bytes(list), tree);
      if (!entry) return fail("E047", tree);
      if (!readInto(inFolder(settings.systemFolder, entry->fileName), &file, kLimit)) return false;
      thesaurus::ReadResult r = thesaurus::readThesaurus(bytes(file));
      if (r.kind == thesaurus::FileKind::olderFormat) r = thesaurus::readOlderFormat(bytes(file));
      if (r.kind == thesaurus::FileKind::terms) terms = std::move(r.terms);
    }
    synonymGroups = std::move(groups);
    hierarchy = std::move(terms);
    thesauriRead = true;
    return true;
  }

  // The values a thesaurus group adds to a value: the other words of the
  // first live synonym group that holds it (words compared over their first
  // 20 characters, as the synonym index keeps them), and every term below
  // the first term of the thesaurus, in depth-first order, whose text is it.
  std::vector<std::string> expansionOf(const std::string& value, Expansion how) {
    std::vector<std::string> out;
    if (how == Expansion::synonyms || how == Expansion::both) {
      constexpr size_t kIndexedWord = 20;
      const std::string_view head = std::string_view(value).substr(0, kIndexedWord);
      for (const auto& group : synonymGroups) {
        const bool holds = std::any_of(group.begin(), group.end(), [&](const std::string& w) {
          return std::string_view(w).substr(0, kIndexedWord) == head;
        });
        if (!holds) continue;
        for (const std::string& w : group)
          if (w != value) out.push_back(w);
        break;
      }
    }
    if (how == Expansion::hierarchy || how == Expansion::both) {
      for (size_t i = 0; i < hierarchy.size(); ++i) {
        if (hierarchy[i].text != value) continue;
        // The terms below a term follow it until the first one at its level or above.
        for (size_t j = i + 1; j < hierarchy.size() && hierarchy[j].level > hierarchy[i].level; ++j)
          out.push_back(hierarchy[j].text);
        break;
      }
    }
    return out;
  }

  // The members of a thesaurus group with the expansion of each plain field
  // term beside it. Values that are prefixes, "~", compared or negated terms,
  // and values of dates, currency and decimals are not expanded.
  bool expandedMembers(const QueryNode& n, std::vector<QueryNode>* out) {
    if (!readThesauri()) return false;
    for (const QueryNode& m : n.members) {
      out->push_back(m);
      if (m.kind != NodeKind::field || m.negated || m.compare != Compare::equal || m.value.empty() ||
          m.value.front() == '$' || m.value == "~")
        continue;
      const definition::FieldEntry* f = findCode(m.code, nullptr, nullptr, nullptr);
      if (!f || f->type == kDate || f->type == kCurrency || f->type == kDecimal ||
          (f->type == kDateSecondForm && m.span == Span::none))
        continue;
      std::set<std::string> seen{m.value};
      for (std::string& v : expansionOf(m.value, n.expansion)) {
        if (!seen.insert(v).second) continue;
        QueryNode term = m;
        term.value = std::move(v);
        out->push_back(std::move(term));
      }
    }
    return true;
  }

  // At most how many records a term of plain words of a full text field
  // names (its rarest exact word's key entry); other terms: the most there is.
  int64_t wordTermEstimate(const QueryNode& m) {
    constexpr int64_t kUnknown = INT64_MAX;
    // Folded keys are found by a scan of the whole index: not for an estimate.
    if (settings.caseInsensitive || m.kind != NodeKind::field || m.negated || m.compare != Compare::equal ||
        m.span != Span::none ||
        m.value.find_first_of("$?~") != std::string::npos)
      return kUnknown;
    int field = 0, subField = 0;
    const definition::FieldEntry* owner = nullptr;
    const definition::FieldEntry* f = findCode(m.code, &field, &subField, &owner);
    if (!f || subField != 0 || !valueIndexHoldsWords(f->type)) return kUnknown;
    const auto slots = wordSlots(m.value);
    if (slots.empty()) return kUnknown;
    const Target t = wordTargets(*owner, subField, m.span).front();
    int64_t least = kUnknown;
    for (const WordSlot& slot : slots) {
      int64_t n = 0;
      for (const KeyEntry& e : matchingKeys(t, slot.pattern)) n += std::max(e.records, 0);
      least = std::min(least, n);
    }
    return least;
  }

  bool evaluate(const QueryNode& n, int depth, RecordSet* out, const std::vector<int32_t>* within = nullptr) {
    if (depth > 200) return fail("Q086");
    switch (n.kind) {
      case NodeKind::field:
        return fieldTerm(n, out, within);
      case NodeKind::adjacent:
      case NodeKind::near:
        return proximity(n, depth, out);
      case NodeKind::any: {
        RecordSet s = RecordSet::noCondition();
        std::vector<QueryNode> expanded;
        if (n.expansion != Expansion::none && !expandedMembers(n, &expanded)) return false;
        for (const QueryNode& m : n.expansion == Expansion::none ? n.members : expanded) {
          RecordSet one;
          if (!evaluate(m, depth + 1, &one)) return false;
          s = orSets(std::move(s), std::move(one));
        }
        *out = n.negated ? negate(std::move(s)) : std::move(s);
        return true;
      }
      case NodeKind::all: {
        RecordSet s = RecordSet::noCondition();
        std::vector<const QueryNode*> members;
        for (const QueryNode& m : n.members) members.push_back(&m);
        // In a row group a negated member speaks of one row, not of the
        // field: it is checked on the rows only.
        const bool rows = n.sameLine && rowGroup(n);
        // Members that are not negated first; an empty set ends the AND (the
        // codes of the whole query were checked before the run).
        const auto plain =
            std::stable_partition(members.begin(), members.end(), [](const QueryNode* m) { return !m->negated; });
        // The rarest words first, by the record counts of their keys: the
        // terms after them are only looked up among the records left.
        std::vector<std::pair<int64_t, const QueryNode*>> ranked;
        for (auto it = members.begin(); it != plain; ++it) ranked.emplace_back(wordTermEstimate(**it), *it);
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < ranked.size(); ++i) members[i] = ranked[i].second;
        for (const QueryNode* m : members) {
          if (rows && m->negated) continue;
          if (!s.neutral && !s.complement && s.records.empty()) break;
          RecordSet one;
          // A term after the first is only looked up among the records left.
          if (!evaluate(*m, depth + 1, &one, s.complement || s.neutral ? nullptr : &s.records)) return false;
          if (one.among) {
            one.among = false;
            s = std::move(one);  // already among the records left
          } else {
            s = andSets(std::move(s), std::move(one));
          }
        }
        if (rows && !s.neutral) {
          s = {sameRow(n, s.complement ? liveRecords(s) : std::move(s.records)), false};
        }
        *out = n.negated ? negate(std::move(s)) : std::move(s);
        return true;
      }
    }
    return fail("Q086");
  }

  // Every field code of the query names a field or sub-field, and no year
  // with era is compared or negated: checked before any file is read, so that
  // a query gives its message whatever the data.
  bool check(const QueryNode& n, int depth) {
    if (depth > 200) return fail("Q086");
    if (n.kind == NodeKind::field) {
      int field = 0, sub = 0;
      const definition::FieldEntry* owner = nullptr;
      const definition::FieldEntry* f = findCode(n.code, &field, &sub, &owner);
      if (!f) return fail("A092", n.code);
      if ((f->type == kYearWithEra || f->type == kTwoYearsWithEra) && (n.negated || n.compare != Compare::equal))
        return fail("S005");
      return true;
    }
    for (const QueryNode& m : n.members)
      if (!check(m, depth + 1)) return false;
    return true;
  }

  // ---- Rows of a structure field ----

  // The key of a stored cell of a sub-field, as indexing keys it.
  static std::string cellKey(const definition::FieldEntry& sub, std::string_view cell) {
    while (!cell.empty() && cell.back() == ' ') cell.remove_suffix(1);
    switch (sub.type) {
      case kDate:
      case kDateSecondForm:
        if (cell.size() == 8) return std::string(cell.substr(4, 4)) + std::string(cell.substr(2, 2)) +
                                      std::string(cell.substr(0, 2));
        return std::string(cell);
      case kInteger:
      case kCurrency:
        return padLeft(cell, sub.length);
      case kDecimal: {
        std::string key(cell);
        std::replace(key.begin(), key.end(), ',', '|');
        return key;
      }
      default:
        return std::string(cell);
    }
  }

  static bool keyMatches(const KeyPattern& p, std::string_view key) {
    if (key.empty()) return false;
    switch (p.kind) {
      case KeyPattern::exact:
        return key == p.text;
      case KeyPattern::prefix:
        return key.substr(0, p.text.size()) == p.text;
      case KeyPattern::wildcard:
        return matchesWildcard(key, p.text, p.openEnd);
      case KeyPattern::less:
        return compareKeyTexts(key, p.text) < 0;
      case KeyPattern::greater:
        return compareKeyTexts(key, p.text) > 0;
      case KeyPattern::any:
        return true;
    }
    return false;
  }

  // Whether one member term holds for a cell of its sub-field.
  bool cellHolds(const QueryNode& m, const definition::FieldEntry& sub, std::string_view cell) {
    bool holds = false;
    if (m.value == "~") {
      holds = true;
    } else if (m.span != Span::none && m.compare == Compare::equal) {
      const auto slots = wordSlots(m.value);
      std::vector<std::string> cellWords;
      words::WordScanner scan(cell, settings.wordOptions);
      for (words::Word w; scan.next(&w);) cellWords.emplace_back(w.key);
      holds = std::all_of(slots.begin(), slots.end(), [&](const WordSlot& slot) {
        return std::any_of(cellWords.begin(), cellWords.end(),
                           [&](const std::string& w) { return keyMatches(slot.pattern, w); });
      });
    } else {
      KeyPattern p;
      std::string value = m.value;
      if (value.find('$') != 0) value = encodeValue(sub.type, sub.length, value);
      if (!valuePattern(value, m.compare, &p)) {
        holds = true;
      } else {
        const bool list = sub.type == kMulti || sub.type == kMultiSpan;
        size_t from = 0;
        for (;;) {
          const size_t end = list ? cell.find('#', from) : std::string_view::npos;
          const std::string_view item = cell.substr(from, end == std::string_view::npos ? end : end - from);
          if (keyMatches(p, cellKey(sub, item).substr(0, sub.length))) {
            holds = true;
            break;
          }
          if (end == std::string_view::npos) break;
          from = end + 1;
        }
      }
    }
    return m.negated ? !holds : holds;
  }

  // Whether a brace or "&" group is made of terms on sub-fields of one
  // structure field (two or more), so that its members must hold in one row.
  bool rowGroup(const QueryNode& group) const {
    const definition::FieldEntry* structure = nullptr;
    for (const QueryNode& m : group.members) {
      int field = 0, sub = 0;
      const definition::FieldEntry* owner = nullptr;
      if (m.kind != NodeKind::field || !findCode(m.code, &field, &sub, &owner) || sub == 0) return false;
      if (structure && structure != owner) return false;
      structure = owner;
    }
    return structure && group.members.size() >= 2;
  }

  // Keeps the records in which one row of the structure field satisfies every
  // member, when the members are all terms on sub-fields of one structure field.
  std::vector<int32_t> sameRow(const QueryNode& group, std::vector<int32_t> candidates) {
    const definition::FieldEntry* structure = nullptr;
    std::vector<std::pair<const QueryNode*, int>> members;
    for (const QueryNode& m : group.members) {
      int field = 0, sub = 0;
      const definition::FieldEntry* owner = nullptr;
      if (m.kind != NodeKind::field || !findCode(m.code, &field, &sub, &owner) || sub == 0) return candidates;
      if (structure && structure != owner) return candidates;
      structure = owner;
      members.emplace_back(&m, sub);
    }
    if (!structure || members.size() < 2) return candidates;
    size_t fieldIndex = 0;
    while (fieldIndex < settings.fields->size() && &(*settings.fields)[fieldIndex] != structure) ++fieldIndex;
    File* pnt = pointerFile();
    if (!textFileOpened) {
      textFileOpened = true;
      textFile = fs.open(path(records::kTextFile), OpenMode::read, Share::readWrite, nullptr);
    }
    if (!pnt || !textFile) return {};
    std::vector<int32_t> kept;
    for (int32_t r : candidates) {
      const records::RecordText text = records::readRecordText(*pnt, *textFile, r, settings.textsCoded);
      if (text.status == records::TextStatus::deleted) continue;
      if (text.status != records::TextStatus::ok) {
        // A text that cannot be read is no record without the value.
        const bool entry =
            text.status == records::TextStatus::noEntry || text.status == records::TextStatus::damagedEntry;
        damaged(path(entry ? records::kPntFile : records::kTextFile));
        return {};
      }
      const auto values = records::splitRecordText(text.text, settings.fields->size());
      if (!values || fieldIndex >= values->size()) continue;
      const std::string_view value = (*values)[fieldIndex];
      bool anyRow = false;
      for (size_t from = 0; from <= value.size() && !anyRow;) {
        size_t end = value.find('\n', from);
        std::string_view row = value.substr(from, end == std::string_view::npos ? end : end - from);
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        std::vector<std::string_view> cells;
        for (size_t c = 0;;) {
          const size_t bar = row.find('|', c);
          cells.push_back(row.substr(c, bar == std::string_view::npos ? bar : bar - c));
          if (bar == std::string_view::npos) break;
          c = bar + 1;
        }
        bool all = !row.empty();
        for (const auto& [m, sub] : members) {
          const std::string_view cell =
              static_cast<size_t>(sub) <= cells.size() ? cells[static_cast<size_t>(sub - 1)] : std::string_view();
          if (!all || !cellHolds(*m, structure->subFields[static_cast<size_t>(sub - 1)], cell)) all = false;
        }
        anyRow = all;
        if (end == std::string_view::npos) break;
        from = end + 1;
      }
      if (anyRow) kept.push_back(r);
    }
    return kept;
  }

  // ---- Live records ----

  // fpnt.pnt, which holds an entry for every record below N; F002 when it
  // cannot be opened, F003 when it is shorter than that.
  // The stamp of fpnt.pnt, asked once a run before the file is opened; true
  // when it is settled (a mask read from the file may be kept).
  bool stampPointers() {
    if (!pointersStampAsked) {
      pointersStampAsked = true;
      pointersStamped = keptStamp(path(records::kPntFile), &pointersStamp);
    }
    return pointersStamped;
  }

  File* pointerFile() {
    if (!pointersOpened) {
      pointersOpened = true;
      const std::string name = path(records::kPntFile);
      stampPointers();
      pointers = fs.open(name, OpenMode::read, Share::readWrite, nullptr);
      uint64_t size = 0;
      const uint64_t needed = uint64_t(std::max(settings.nextRecord - 1, 0)) * records::kPntEntrySize;
      if (!pointers) {
        if (needed > 0) fail("F002", name);
      } else if (!pointers->size(&size) || size < needed) {
        damaged(name);
        pointers.reset();
      }
    }
    return pointers.get();
  }

  // The size of ftext.ind, which every live entry of fpnt.pnt points into.
  bool textSize(uint64_t* size) {
    if (!textFileOpened) {
      textFileOpened = true;
      textFile = fs.open(path(records::kTextFile), OpenMode::read, Share::readWrite, nullptr);
    }
    if (!textFile) return fail("F002", path(records::kTextFile));
    if (textBytes == 0 && !textFile->size(&textBytes)) return damaged(path(records::kTextFile));
    *size = textBytes;
    return true;
  }

  // Whether the text that a live entry of fpnt.pnt points to lies within the
  // `size` bytes of ftext.ind.
  static bool textWithin(int32_t offset, int32_t length, uint64_t size) {
    return offset >= 0 && length >= 0 && uint64_t(offset) + uint64_t(length) <= size;
  }

  // Whether an fpnt.pnt entry is that of a live record; false (F003) for an
  // entry whose text lies outside ftext.ind.
  bool entryIsLive(const uint8_t* entry, bool* live) {
    const int32_t offset = unpackLong(entry), length = unpackLong(entry + 4);
    *live = offset != records::kNone;
    if (!*live) return true;
    uint64_t size = 0;
    if (!textSize(&size)) return false;
    if (!textWithin(offset, length, size)) return damaged(path(records::kPntFile));
    return true;
  }

  // The live-record mask of records 1 .. N - 1: the kept one while fpnt.pnt
  // and N are as they were when it was read, else read whole (and kept when
  // fpnt.pnt's stamp is settled).
  void readLiveMask() {
    liveMaskRead = true;
    const int32_t n = std::max(settings.nextRecord, 1);
    const std::string name = path(records::kPntFile);
    auto* masks = stampPointers() ? &settings.cache->impl().masks : nullptr;
    if (masks) {
      auto it = masks->find(name);
      if (it != masks->end() && it->second.stamp == pointersStamp && it->second.nextRecord == settings.nextRecord) {
        liveMask = it->second.live;
        return;
      }
    }
    auto read = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(n), 0);
    liveMask = read;
    File* f = pointerFile();
    if (!f) return;
    std::vector<uint8_t>& mask = *read;
    constexpr size_t kBlockRecords = 8192;
    std::vector<uint8_t> block(kBlockRecords * records::kPntEntrySize);
    uint64_t text = 0;
    bool textKnown = false;
    for (int32_t first = 1; first < n; first += static_cast<int32_t>(kBlockRecords)) {
      const size_t want = std::min<size_t>(kBlockRecords, static_cast<size_t>(n - first)) * records::kPntEntrySize;
      size_t got = 0;
      if (!f->read(static_cast<uint64_t>(first - 1) * records::kPntEntrySize, block.data(), want, &got) || got < want) {
        damaged(path(records::kPntFile));
        return;
      }
      const size_t whole = got / records::kPntEntrySize;
      // As entryIsLive, with the size of ftext.ind asked once (at the first
      // live entry) rather than at each of a million entries.
      for (size_t i = 0; i < whole; ++i) {
        const uint8_t* entry = block.data() + i * records::kPntEntrySize;
        const int32_t offset = unpackLong(entry), length = unpackLong(entry + 4);
        if (offset == records::kNone) continue;
        if (!textKnown) {
          if (!textSize(&text)) return;
          textKnown = true;
        }
        if (!textWithin(offset, length, text)) {
          damaged(path(records::kPntFile));
          return;
        }
        mask[static_cast<size_t>(first) + i] = 1;
      }
    }
    if (masks && error.code.empty()) {
      if (masks->size() >= QueryCache::Impl::kMasks && !masks->count(name)) masks->clear();
      (*masks)[name] = {pointersStamp, settings.nextRecord, liveMask};
    }
  }

  // Appends the live ones of these ascending records (all below N): the
  // entries of records close to each other are read together (a run of
  // records with small gaps, within a window of entries), so that a result of
  // thousands of records spread over the file takes hundreds of reads, not
  // thousands (a read costs far more than its bytes on some systems), while
  // the records of a rare term are still read entry by entry.
  void appendLive(std::span<const int32_t> records, std::vector<int32_t>* out) {
    if (liveMaskRead) {
      const std::vector<uint8_t>& mask = *liveMask;
      for (int32_t r : records)
        if (mask[static_cast<size_t>(r)]) out->push_back(r);
      return;
    }
    File* f = pointerFile();
    if (!f) return;
    constexpr int32_t kWindow = 2048;  // entries, 60 KB
    constexpr int32_t kGap = 256;      // entries between two records read together, 7.5 KB
    std::vector<uint8_t> span;
    for (size_t i = 0; i < records.size();) {
      const int32_t first = records[i];
      size_t last = i;
      while (last + 1 < records.size() && records[last + 1] - records[last] <= kGap &&
             records[last + 1] - first < kWindow)
        ++last;
      const size_t bytes = static_cast<size_t>(records[last] - first + 1) * records::kPntEntrySize;
      span.resize(bytes);
      size_t got = 0;
      if (!f->read(static_cast<uint64_t>(first - 1) * records::kPntEntrySize, span.data(), bytes, &got) ||
          got < bytes) {
        damaged(path(records::kPntFile));
        return;
      }
      for (size_t k = i; k <= last; ++k) {
        const size_t at = static_cast<size_t>(records[k] - first) * records::kPntEntrySize;
        bool live = false;
        if (!entryIsLive(span.data() + at, &live)) return;
        if (live) out->push_back(records[k]);
      }
      i = last + 1;
    }
  }

  std::vector<int32_t> liveRecords(const RecordSet& s) {
    std::vector<int32_t> out;
    const int32_t n = settings.nextRecord;
    // A mask that is kept serves small results too: it is read whole once.
    if (s.complement || s.records.size() * 64 > static_cast<size_t>(std::max(n, 1)) || stampPointers()) {
      if (!liveMaskRead) readLiveMask();
    }
    if (s.complement) {
      const std::vector<uint8_t>& mask = *liveMask;
      auto skip = s.records.begin();
      for (int32_t r = 1; r < n; ++r) {
        while (skip != s.records.end() && *skip < r) ++skip;
        if (skip != s.records.end() && *skip == r) continue;
        if (mask[static_cast<size_t>(r)]) out.push_back(r);
      }
    } else {
      out.reserve(s.records.size());
      auto from = std::lower_bound(s.records.begin(), s.records.end(), 1);
      auto to = std::lower_bound(from, s.records.end(), n);
      appendLive(std::span<const int32_t>(s.records.data() + (from - s.records.begin()), static_cast<size_t>(to - from)),
                 &out);
    }
    return out;
  }
};

QueryEngine::QueryEngine(FileSystem& fs, EngineSettings settings)
    : impl_(std::make_unique<Impl>(fs, std::move(settings))) {}
QueryEngine::~QueryEngine() = default;

void QueryEngine::closeFiles() {
  impl_->indexes.clear();
  impl_->exactKeys.clear();
  impl_->adjacencyFiles.clear();
  impl_->adjacencyStamps.clear();
  impl_->pools[0].reset();
  impl_->pools[1].reset();
  impl_->poolsOpened[0] = impl_->poolsOpened[1] = false;
  impl_->poolsStamped[0] = impl_->poolsStamped[1] = false;
  impl_->poolStampAsked[0] = impl_->poolStampAsked[1] = false;
  impl_->pointers.reset();
  impl_->pointersOpened = false;
  impl_->textFile.reset();
  impl_->textFileOpened = false;
  impl_->textBytes = 0;
  impl_->liveMask.reset();
  impl_->liveMaskRead = false;
  impl_->pointersStamped = false;
  impl_->pointersStampAsked = false;
}

QueryResult QueryEngine::run(const QueryNode& root) {
  QueryResult result;
  impl_->error = {};
  impl_->exactKeys.clear();  // the keys of this run only: another user may have added some since
  if (!impl_->settings.fields) {
    result.error = {"Q086", {}};
    return result;
  }
  RecordSet s;
  if (!impl_->check(root, 0) || !impl_->evaluate(root, 0, &s)) {
    result.error = impl_->error.code.empty() ? ParseError{"Q086", {}} : impl_->error;
    return result;
  }
  if (s.neutral) {
    // Every word of the query is one that the indexes leave out: nothing
    // can be found, and the user is told why.
    result.error = {"Q052", {}};
    return result;
  }
  result.records = impl_->liveRecords(s);
  if (!impl_->error.code.empty()) {
    // A stored file was found damaged on the way: no result at all.
    result.records.clear();
    result.error = impl_->error;
    return result;
  }
  result.ok = true;
  return result;
}

QueryResult QueryEngine::runText(std::string_view text) {
  QueryNode root;
  ParseError error;
  if (!parseQueryText(text, &root, &error)) {
    QueryResult r;
    r.error = error;
    return r;
  }
  return run(root);
}

}  // namespace tolmeris::query
