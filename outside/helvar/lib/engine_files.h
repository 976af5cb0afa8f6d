// The files as the engine reads them: read only, through a read-ahead window
// or with their size asked once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "tolmeris/file_system.h"

namespace tolmeris::query::engine {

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

// A file read through a window: the postings of neighbouring keys lie next to
// each other in the pools, so a term over many keys reads them in a few large
// pieces instead of two small reads a key. The window starts small (a rare
// word's postings are a few bytes) and grows fourfold while the reads go on where
// it ended. The size is asked once.
class ReadAheadFile final : public ReadOnlyFile {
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

// A file whose size is asked of the system once (every walk of a chain of
// an adjacency file checks its links against the size), or not at all when
// the stamp taken just before the open gives it: the reader's hold on the
// database keeps every file as its stamp says until the query ends.
class SizedFile final : public ReadOnlyFile {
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

inline std::unique_ptr<ReadAheadFile> readAhead(std::unique_ptr<File> file) {
  return file ? std::make_unique<ReadAheadFile>(std::move(file)) : nullptr;
}

}  // namespace tolmeris::query::engine
