// What the engine keeps from one query to the next (QueryCache), and the
// file that reads through the kept reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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

namespace engine {

// A file whose stamp is settled, read through the cache: a read made before
// under the same stamp comes from memory, and the file is opened only for a
// read that is not there (and closed with this object). Its size is the
// stamp's.
class KeptFile final : public ReadOnlyFile {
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

}  // namespace engine

}  // namespace tolmeris::query
