// The sorted key records of an indexing run, read one after another from the
// sorted work file (in 64 KB blocks) or from memory. The full build and the
// incremental merge read them the same way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/byte_order.h"
#include "tolmeris/file_system.h"
#include "tolmeris/indexing/file_appender.h"
#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/index_files.h"

namespace tolmeris::indexing {

using keyindex::SortRecord;

// `told`: a failure that the source has already told the user.
enum class SourceStatus { record, end, damaged, ioError, told };

// The sorted key records, one after another.
class SortedSource {
 public:
  virtual ~SortedSource() = default;
  virtual SourceStatus next(SortRecord* record) = 0;
  virtual uint64_t bytesRead() const = 0;
};

class MemorySource : public SortedSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  SourceStatus next(SortRecord* record) override {
    if (at_ == bytes_.size()) return SourceStatus::end;
    if (bytes_.size() - at_ < 2) return SourceStatus::damaged;
    const size_t length = unpackWord(bytes_.data() + at_);
    if (bytes_.size() - at_ - 2 < length) return SourceStatus::damaged;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes_.data() + at_ + 2);
    at_ += 2 + length;
    return keyindex::parseSortRecord({data, length}, record) ? SourceStatus::record : SourceStatus::damaged;
  }
  uint64_t bytesRead() const override { return at_; }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// Reads a file in 64 KB blocks; a record that crosses a block's end is
// moved to the front of the next block.
class FileSource : public SortedSource {
 public:
  FileSource(File& file, uint64_t size) : file_(file), size_(size), buffer_(kBlock) {}
  SourceStatus next(SortRecord* record) override {
    if (!fill(2)) return status_;
    const size_t length = unpackWord(buffer_.data() + at_);
    if (!fill(2 + length)) return status_ == SourceStatus::end ? SourceStatus::damaged : status_;
    const uint8_t* data = buffer_.data() + at_ + 2;
    at_ += 2 + length;
    return keyindex::parseSortRecord({data, length}, record) ? SourceStatus::record : SourceStatus::damaged;
  }
  uint64_t bytesRead() const override { return fileAt_ - (filled_ - at_); }

 private:
  static constexpr size_t kBlock = 65536;
  // Makes `need` bytes available from at_; false at the end or on an error.
  bool fill(size_t need) {
    if (filled_ - at_ >= need) return true;
    std::copy(buffer_.begin() + static_cast<ptrdiff_t>(at_), buffer_.begin() + static_cast<ptrdiff_t>(filled_),
              buffer_.begin());
    filled_ -= at_;
    at_ = 0;
    while (filled_ < need) {
      if (fileAt_ == size_) {
        status_ = filled_ == 0 ? SourceStatus::end : SourceStatus::damaged;
        return false;
      }
      size_t got = 0;
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock - filled_, size_ - fileAt_));
      if (!file_.read(fileAt_, buffer_.data() + filled_, want, &got) || got == 0) {
        status_ = SourceStatus::ioError;
        return false;
      }
      filled_ += got;
      fileAt_ += got;
    }
    return true;
  }

  File& file_;
  uint64_t size_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0;
  size_t filled_ = 0;
  uint64_t fileAt_ = 0;
  SourceStatus status_ = SourceStatus::end;
};

struct IndexId {
  int field = -1, sub = 0, kind = 0;
  bool operator==(const IndexId&) const = default;
  auto operator<=>(const IndexId&) const = default;
};

// Walks the sorted key records index by index and key by key, collecting for
// each key its records (each once, in the order they come), its record and
// position pairs and its occurrences. The full build and the merge write out
// what it collects.
class KeyGrouper {
 public:
  virtual ~KeyGrouper() = default;

 protected:
  // 1 walked to the end, 0 interrupted between two indexes ("S036"), -1
  // failure (reported). Record numbers must lie in 1 .. limit - 1.
  int walk(SortedSource& source, IndexingHost& host, int32_t limit, bool lookForInterruption);

  // Before the walk over `size` bytes of key records: 1 go on, 0 nothing to
  // do ("S035"), -1 no field table.
  int begin(IndexingHost& host, const void* fields, uint64_t size);
  // Appends the index record of the collected key and reports the progress.
  bool writeIndexRecord(FileAppender& index, const std::string& path, const keyindex::KeyEntry& entry,
                        IndexingHost& host);
  // Counts the collected key as written and reports the progress.
  void keyDone(IndexingHost& host);

  // Opens the index `id`: sets keyLength_, displayName_ and collectPairs_.
  virtual bool openIndex(const IndexId& id) = 0;
  // Writes out the collected key.
  virtual bool writeKey() = 0;
  // After the last key of an index.
  virtual bool closeIndex() = 0;
  // An interruption between two indexes.
  virtual void abandonIndex() {}

  IndexId id_;
  size_t keyLength_ = 0;
  bool collectPairs_ = false;
  std::string key_;
  std::vector<int32_t> records_;
  std::vector<keyindex::Occurrence> occurrences_;
  int64_t count_ = 0;
  uint64_t bytesRead_ = 0;
  std::string displayName_;
  int64_t keysInIndex_ = 0;  // reset by openIndex
  int64_t keysWritten_ = 0;

 private:
  std::string record_;
  void startKey(std::string_view key, const SortRecord& r);
  void addOccurrence(const SortRecord& r);
  int32_t lastRecord_ = 0;
};

}  // namespace tolmeris::indexing
