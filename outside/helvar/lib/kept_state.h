// What the engine keeps from one query to the next (QueryCache), and the
// file that reads through the kept reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine_files.h"
#include "position_walk.h"
#include "query_engine.h"
#include "tolmeris/file_system.h"

namespace tolmeris::query {

namespace engine {

// The keys that a key index's binary search meets first, whatever it looks
// for: those of its first levels, by node (1 the middle record, 2n and 2n + 1
// the middles of the halves below node n).
class SearchLevels {
 public:
  static constexpr size_t kNodes = size_t{1} << 12;
  explicit SearchLevels(uint64_t count = 0) : count_(count) {}
  uint64_t count() const { return count_; }
  // The keys of the index's first and last records, the bounds that every
  // key the search meets lies within; null until read.
  const std::string* first() const { return endsKnown_ ? &first_ : nullptr; }
  const std::string* last() const { return endsKnown_ ? &last_ : nullptr; }
  void putEnds(std::string_view first, std::string_view last) {
    first_ = std::string(first);
    last_ = std::string(last);
    endsKnown_ = true;
  }
  // An index of no records whose word index and adjacency file were found
  // to hold none either (it is a field without values).
  bool emptyChecked() const { return emptyChecked_; }
  void markEmptyChecked() { emptyChecked_ = true; }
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
  std::string first_, last_;
  bool endsKnown_ = false;
  bool emptyChecked_ = false;
  std::vector<std::string> keys_;
  std::vector<uint8_t> known_;
};

}  // namespace engine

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
    engine::SearchLevels levels;
  };
  std::map<std::string, Mask> masks;
  std::map<std::string, Levels> indexes;

  // What was read from a file while it had this stamp, in blocks of
  // kKeptBlock bytes at multiples of kKeptBlock: a query that reads within
  // blocks read before (a key near one looked up before, postings or
  // positions beside ones read before) finds them here without opening the
  // file. A read of more than kKeptSpan bytes that the kept blocks do not
  // hold whole goes to the file and is not kept. Past readBudget in all, the
  // blocks kept first are let go first.
  static constexpr size_t kKeptBlock = size_t{1} << 14;
  static constexpr size_t kKeptSpan = size_t{1} << 20;
  // A read of more than this is kept only while the budget has room for it
  // without letting other blocks go: where the files a program reads exceed
  // the budget, the long reads of positions would push out the blocks of
  // keys and postings that later queries meet again.
  static constexpr size_t kKeptLong = size_t{1} << 16;
  static constexpr size_t kKeptBytes = (sizeof(void*) >= 8 ? size_t{96} : size_t{24}) << 20;
  struct Block {
    uint64_t serial = 0;  // its place in keptOrder
    std::vector<uint8_t> bytes;
  };
  // A file written within the last seconds (its stamp `recent`) may change
  // again soon, and each change lets its blocks go: the queries after it
  // would read whole blocks while they keep writers out. Its reads are kept
  // as they were asked, by (offset, size), up to kKeptRead bytes each; past
  // kExactBytes in all these start over.
  static constexpr size_t kKeptRead = size_t{1} << 14;
  static constexpr size_t kExactBytes = size_t{16} << 20;
  struct Reads {
    FileStamp stamp;
    std::unordered_map<uint64_t, Block> blocks;  // by block number
    std::map<std::pair<uint64_t, size_t>, std::vector<uint8_t>> exact;
  };
  std::map<std::string, Reads> reads;
  size_t readBytes = 0;
  size_t exactBytes = 0;
  size_t keptBlocks = 0;
  size_t readBudget = kKeptBytes;  // a test sets less
  // The blocks in the order they were kept (file, block number, serial);
  // entries of blocks let go since (a file read again under another stamp)
  // are passed over.
  struct Kept {
    std::string path;
    uint64_t block = 0, serial = 0;
  };
  std::deque<Kept> keptOrder;
  uint64_t nextSerial = 0;
  // The block of an entry of keptOrder, where it is still kept.
  Block* stillKept(const Kept& k) {
    auto r = reads.find(k.path);
    if (r == reads.end()) return nullptr;
    auto b = r->second.blocks.find(k.block);
    return b == r->second.blocks.end() || b->second.serial != k.serial ? nullptr : &b->second;
  }

  // The marks of the position chains walked while their file had this
  // stamp, by adjacency file and chain head; past kMarks marks and blocks
  // in all the cache starts over.
  static constexpr size_t kMarks = size_t{1} << 19;
  struct Chains {
    FileStamp stamp;
    std::map<int32_t, engine::ChainMarks> heads;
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
      for (const auto& [at, b] : r.blocks) readBytes -= b.bytes.size();
      for (const auto& [at, b] : r.exact) exactBytes -= b.size();
      keptBlocks -= r.blocks.size();
      r.blocks.clear();
      r.exact.clear();
      r.stamp = stamp;
    }
    return r;
  }
  // Keeps a block of a file (`size` bytes, the whole block or the file's
  // last bytes), letting the oldest go while the kept bytes would pass
  // readBudget. The reads of `path` under `stamp` stay where they are.
  void keepBlock(const std::string& path, const FileStamp& stamp, uint64_t block, const uint8_t* data, size_t size) {
    Reads& r = readsOf(path, stamp);
    if (r.blocks.count(block)) return;
    while (readBytes + size > readBudget && !keptOrder.empty()) {
      const Kept oldest = std::move(keptOrder.front());
      keptOrder.pop_front();
      if (Block* gone = stillKept(oldest)) {
        readBytes -= gone->bytes.size();
        --keptBlocks;
        reads[oldest.path].blocks.erase(oldest.block);
      }
    }
    r.blocks.emplace(block, Block{nextSerial, std::vector<uint8_t>(data, data + size)});
    readBytes += size;
    ++keptBlocks;
    keptOrder.push_back({path, block, nextSerial++});
    // Entries passed over pile up where files are read again under new
    // stamps: the order keeps only the blocks still kept.
    if (keptOrder.size() > 2 * keptBlocks + 1024) {
      std::deque<Kept> live;
      for (Kept& k : keptOrder)
        if (stillKept(k)) live.push_back(std::move(k));
      keptOrder = std::move(live);
    }
  }
  // Keeps a read of a recent file as it was asked (`got` of `size` bytes at
  // `offset`).
  void keepExact(const std::string& path, const FileStamp& stamp, uint64_t offset, size_t size, const uint8_t* data,
                 size_t got) {
    if (exactBytes + got > kExactBytes) {
      for (auto& [p, r] : reads) r.exact.clear();
      exactBytes = 0;
    }
    auto [it, fresh] = readsOf(path, stamp).exact.try_emplace({offset, size}, data, data + got);
    if (fresh) exactBytes += got;
  }
};

namespace engine {

// A file whose stamp is settled, read through the cache: a read within
// blocks kept under the same stamp comes from memory; one that is not there
// reads its blocks whole from the file (opened then, and closed with this
// object) and keeps them. A recent file is read as asked instead, and a
// read made before under the same stamp comes from memory. Its size is the
// stamp's: the reader's hold on the database keeps the file as its stamp
// says while the query runs.
class KeptFile final : public ReadOnlyFile {
 public:
  KeptFile(FileSystem& fs, std::string path, const FileStamp& stamp, QueryCache::Impl& cache)
      : fs_(fs), path_(std::move(path)), stamp_(stamp), cache_(cache) {}
  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    return stamp_.recent ? readExact(offset, data, size, got, true) : readBlocks(offset, data, size, got);
  }
  // A read taken from the kept ones where it is there, and, for a recent
  // file, not kept itself otherwise: the caller keeps the parts of it that
  // will be asked for again (`keepPart`). Kept blocks hold them already.
  bool readUnkept(uint64_t offset, void* data, size_t size, size_t* got) {
    return stamp_.recent ? readExact(offset, data, size, got, false) : readBlocks(offset, data, size, got);
  }
  void keepPart(uint64_t offset, const uint8_t* data, size_t size) {
    if (stamp_.recent && size <= QueryCache::Impl::kKeptRead)
      cache_.keepExact(path_, stamp_, offset, size, data, size);
  }
  bool size(uint64_t* out) override {
    *out = stamp_.size;
    return true;
  }

 private:
  bool readExact(uint64_t offset, void* data, size_t size, size_t* got, bool keep) {
    *got = 0;
    const bool keepable = size <= QueryCache::Impl::kKeptRead;
    if (keepable) {
      const auto& kept = cache_.readsOf(path_, stamp_).exact;
      auto it = kept.find({offset, size});
      if (it != kept.end()) {
        if (!it->second.empty()) std::memcpy(data, it->second.data(), it->second.size());
        *got = it->second.size();
        return true;
      }
    }
    if (!open() || !file_->read(offset, data, size, got)) return false;
    if (keepable && keep) cache_.keepExact(path_, stamp_, offset, size, static_cast<const uint8_t*>(data), *got);
    return true;
  }

  bool readBlocks(uint64_t offset, void* data, size_t size, size_t* got) {
    *got = 0;
    if (size == 0 || offset >= stamp_.size) return true;
    constexpr uint64_t kBlock = QueryCache::Impl::kKeptBlock;
    const uint64_t end = std::min<uint64_t>(offset + size, stamp_.size);
    const uint64_t first = offset / kBlock, last = (end - 1) / kBlock;
    const auto& blocks = cache_.readsOf(path_, stamp_).blocks;
    bool whole = true;
    for (uint64_t b = first; b <= last && whole; ++b) whole = blocks.count(b) != 0;
    if (whole) {
      auto* out = static_cast<uint8_t*>(data);
      for (uint64_t b = first; b <= last; ++b) {
        const std::vector<uint8_t>& bytes = blocks.find(b)->second.bytes;
        const uint64_t from = std::max(offset, b * kBlock), to = std::min(end, b * kBlock + bytes.size());
        if (to <= from) break;  // a block shorter than the stamp says: the file's end
        std::memcpy(out + (from - offset), bytes.data() + (from - b * kBlock), static_cast<size_t>(to - from));
        *got = static_cast<size_t>(to - offset);
      }
      return true;
    }
    if (!open()) return false;
    if (end - offset > QueryCache::Impl::kKeptSpan ||
        (end - offset > QueryCache::Impl::kKeptLong && cache_.readBytes + (end - offset) > cache_.readBudget))
      return file_->read(offset, data, size, got);
    // The blocks of the read, whole, where the file holds them as its stamp says.
    const uint64_t from = first * kBlock;
    span_.resize(static_cast<size_t>(std::min<uint64_t>((last + 1) * kBlock, stamp_.size) - from));
    size_t read = 0;
    if (!file_->read(from, span_.data(), span_.size(), &read)) return false;
    if (read != span_.size()) return file_->read(offset, data, size, got);  // not kept: another size
    std::memcpy(data, span_.data() + (offset - from), static_cast<size_t>(end - offset));
    *got = static_cast<size_t>(end - offset);
    for (uint64_t b = first; b <= last; ++b) {
      const size_t at = static_cast<size_t>(b * kBlock - from);
      cache_.keepBlock(path_, stamp_, b, span_.data() + at, std::min<size_t>(kBlock, span_.size() - at));
    }
    return true;
  }

  bool open() { return file_ || (file_ = fs_.open(path_, OpenMode::read, Share::readWrite, nullptr)); }

  FileSystem& fs_;
  std::string path_;
  FileStamp stamp_;
  QueryCache::Impl& cache_;
  std::unique_ptr<File> file_;
  ReadBuffer span_;
};

}  // namespace engine

}  // namespace tolmeris::query
