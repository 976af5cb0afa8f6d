#include "index_build.h"

#include <algorithm>
#include <memory>

#include "file_appender.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"

namespace tolmeris::indexing {

namespace {

using keyindex::Occurrence;
using keyindex::SortRecord;

enum class SourceStatus { record, end, damaged, ioError };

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

class Builder {
 public:
  Builder(FileSystem& fs, const BuildSettings& settings, IndexingHost& host)
      : fs_(fs), settings_(settings), host_(host) {}

  BuildResult run(SortedSource& source, uint64_t size);

 private:
  std::string path(const std::string& name) const { return settings_.databaseFolder + settings_.separator + name; }
  BuildResult fail() {
    result_.result = -1;
    return result_;
  }
  bool openIndex(const IndexId& id);
  bool closeIndex();
  bool writeKey();
  void startKey(std::string_view key, const SortRecord& r);
  void addOccurrence(const SortRecord& r);
  bool appendChecked(FileAppender& file, const std::string& name, std::string_view bytes);

  FileSystem& fs_;
  const BuildSettings& settings_;
  IndexingHost& host_;
  BuildResult result_;

  FileAppender lists_, runs_;
  // The index being written.
  IndexId id_;
  size_t keyLength_ = 0;
  std::string indexName_, adjacencyName_, displayName_;
  FileAppender index_, adjacency_;
  int64_t keysInIndex_ = 0;
  // The key being collected.
  std::string key_;
  std::vector<int32_t> records_;
  std::vector<int32_t> ascending_;
  std::vector<Occurrence> occurrences_;
  int64_t count_ = 0;
  int32_t lastRecord_ = 0;
  uint64_t bytesRead_ = 0;
  std::string work_;
};

bool Builder::appendChecked(FileAppender& file, const std::string& name, std::string_view bytes) {
  // Offsets into these files are signed 32-bit numbers.
  if (file.length() + bytes.size() > keyindex::kMaxFileOffset) {
    host_.message("F008", path(name));
    return false;
  }
  if (!file.append(bytes)) {
    host_.message("F008", path(name));
    return false;
  }
  return true;
}

bool Builder::openIndex(const IndexId& id) {
  const definition::FieldEntry* field = nullptr;
  for (const auto& f : *settings_.fields) {
    if (f.number == id.field) {
      field = &f;
      break;
    }
  }
  keyLength_ = field ? keyindex::keyLength(*field, id.sub) : 0;
  if (!field || keyLength_ == 0) {
    // A key of a field or sub-field that the definition does not index.
    host_.message("F003");
    return false;
  }
  id_ = id;
  displayName_ = id.sub ? field->subFields[id.sub - 1].name : field->name;
  indexName_ = keyindex::keyIndexFileName(id.field, id.sub, id.kind);
  auto file = fs_.open(path(indexName_), OpenMode::createAlways, Share::none);
  if (!file) {
    host_.message("F002", path(indexName_));
    return false;
  }
  index_ = FileAppender(std::move(file), 0);
  if (settings_.wordPositions && keyindex::keepsAdjacency(field->type, id.sub, id.kind)) {
    adjacencyName_ = keyindex::adjacencyFileName(id.field, id.sub);
    auto adj = fs_.open(path(adjacencyName_), OpenMode::createAlways, Share::none);
    if (!adj) {
      host_.message("F002", path(adjacencyName_));
      return false;
    }
    adjacency_ = FileAppender(std::move(adj), 0);
  }
  keysInIndex_ = 0;
  ++result_.indexFiles;
  return true;
}

bool Builder::closeIndex() {
  bool ok = true;
  if (index_.isOpen() && !index_.close()) {
    host_.message("F008", path(indexName_));
    ok = false;
  }
  if (adjacency_.isOpen() && !adjacency_.close()) {
    host_.message("F008", path(adjacencyName_));
    ok = false;
  }
  return ok;
}

void Builder::startKey(std::string_view key, const SortRecord& r) {
  key_.assign(key);
  records_.clear();
  occurrences_.clear();
  count_ = 0;
  lastRecord_ = 0;
  addOccurrence(r);
}

void Builder::addOccurrence(const SortRecord& r) {
  ++count_;
  if (adjacency_.isOpen()) occurrences_.push_back({r.record, r.position});
  if (records_.empty() || r.record != lastRecord_) {
    records_.push_back(r.record);
    lastRecord_ = r.record;
  }
}

bool Builder::writeKey() {
  // The form of the postings: whichever is smaller, computed from the key's
  // own records so that the work per key does not grow with the database.
  ascending_ = records_;
  std::sort(ascending_.begin(), ascending_.end());
  ascending_.erase(std::unique(ascending_.begin(), ascending_.end()), ascending_.end());
  const keyindex::Pool pool = keyindex::choosePool(records_.size(), keyindex::bitmapRunsBytes(ascending_));
  keyindex::KeyEntry entry;
  entry.pool = pool;
  entry.records = static_cast<int32_t>(records_.size());
  entry.occurrences = static_cast<int32_t>(std::min<int64_t>(count_, INT32_MAX));
  work_.clear();
  if (pool == keyindex::Pool::recordList) {
    entry.postings = static_cast<int32_t>(lists_.length());
    keyindex::appendRecordList(work_, records_);
    if (!appendChecked(lists_, keyindex::kRecordListPool, work_)) return false;
  } else {
    entry.postings = static_cast<int32_t>(runs_.length());
    keyindex::appendBitmapRuns(work_, ascending_);
    if (!appendChecked(runs_, keyindex::kBitmapRunsPool, work_)) return false;
  }
  entry.adjacency = 0;  // no adjacency file: the field carries no meaning
  if (adjacency_.isOpen()) {
    keyindex::sortOccurrences(occurrences_);
    entry.adjacency = static_cast<int32_t>(adjacency_.length());
    work_.clear();
    keyindex::appendAdjacencyBlock(work_, occurrences_);
    if (!appendChecked(adjacency_, adjacencyName_, work_)) return false;
  }
  work_.assign(keyLength_ + keyindex::kEntryBytes, '\0');
  keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(work_.data()), keyLength_, key_, entry);
  if (!index_.append(work_)) {
    host_.message("F008", path(indexName_));
    return false;
  }
  ++keysInIndex_;
  ++result_.keys;
  host_.keysWritten(displayName_, keysInIndex_);
  host_.progressPosition(static_cast<uint32_t>(bytesRead_ / 1000));
  return true;
}

BuildResult Builder::run(SortedSource& source, uint64_t size) {
  if (!settings_.fields) {
    host_.message("F003");
    return fail();
  }
  host_.progressRange(static_cast<uint32_t>(size / 1000));
  if (size == 0) {
    host_.beep();
    host_.message("S035");
    return result_;
  }
  for (const char* name : {keyindex::kRecordListPool, keyindex::kBitmapRunsPool}) {
    auto file = fs_.open(path(name), OpenMode::createAlways, Share::none);
    if (!file) {
      host_.message("F002", path(name));
      return fail();
    }
    (name == keyindex::kRecordListPool ? lists_ : runs_) = FileAppender(std::move(file), 0);
  }
  bool haveKey = false;
  SortRecord r;
  while (true) {
    const SourceStatus status = source.next(&r);
    if (status == SourceStatus::end) break;
    if (status != SourceStatus::record) {
      host_.message("F003");
      return fail();
    }
    bytesRead_ = source.bytesRead();
    // Every record number must have its place in the run.
    if (r.record < 1 || r.record >= settings_.nextRecord) {
      host_.message("F003");
      return fail();
    }
    const IndexId id{r.field, r.subField, r.kind};
    std::string_view key = r.key.substr(0, std::min(r.key.find('\0'), r.key.size()));
    if (!haveKey || !(id == id_)) {
      // A file out of order would make an index file twice, the second over the first.
      if (haveKey && id < id_) {
        host_.message("F003");
        return fail();
      }
      if (haveKey) {
        if (host_.interrupted()) {
          host_.beep();
          host_.message("S036");
          closeIndex();
          return result_;
        }
        if (!writeKey() || !closeIndex()) return fail();
      }
      if (!openIndex(id)) return fail();
      key = key.substr(0, std::min(key.size(), keyLength_));
      startKey(key, r);
      haveKey = true;
      continue;
    }
    key = key.substr(0, std::min(key.size(), keyLength_));
    const int c = compareKeyTexts(key, key_);
    if (c == 0) {
      addOccurrence(r);
      continue;
    }
    if (c < 0) {
      host_.message("F003");
      return fail();
    }
    if (!writeKey()) return fail();
    startKey(key, r);
  }
  if (haveKey && (!writeKey() || !closeIndex())) return fail();
  if (!lists_.close() || !runs_.close()) {
    host_.message("F008");
    return fail();
  }
  result_.result = 1;
  return result_;
}

}  // namespace

BuildResult costruisciIndici(FileSystem& fs, const std::string& sortedPath, const BuildSettings& settings,
                             IndexingHost& host) {
  auto file = fs.open(sortedPath, OpenMode::read);
  uint64_t size = 0;
  if (!file || !file->size(&size)) {
    host.message("F002", sortedPath);
    BuildResult r;
    r.result = -1;
    return r;
  }
  FileSource source(*file, size);
  Builder builder(fs, settings, host);
  return builder.run(source, size);
}

BuildResult buildIndexes(FileSystem& fs, std::string_view sortedRecords, const BuildSettings& settings,
                         IndexingHost& host) {
  MemorySource source(sortedRecords);
  Builder builder(fs, settings, host);
  return builder.run(source, sortedRecords.size());
}

bool sortKeyRecords(std::string_view records, std::string* sorted) {
  // Each record by the first 8 bytes of its compared region as a number, then
  // the rest of the region, then its place in the stream (equal records keep
  // their order).
  struct Entry {
    uint64_t prefix;
    size_t at;
  };
  std::vector<Entry> entries;
  for (size_t at = 0; at < records.size();) {
    if (records.size() - at < 2) return false;
    const size_t length = unpackWord(records.data() + at);
    if (length < 17 || records.size() - at - 2 < length) return false;  // a key of at least one byte
    entries.push_back({keyWord(records.data() + at + 2), at});
    at += 2 + length;
  }
  auto region = [&](size_t at) {
    return std::string_view(records.data() + at + 2, unpackWord(records.data() + at) - 4);
  };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const std::string_view ra = region(a.at), rb = region(b.at);
    if (int c = compareKeyRanges(ra.data(), ra.size(), rb.data(), rb.size())) return c < 0;
    return a.at < b.at;
  });
  sorted->clear();
  sorted->reserve(records.size());
  for (const Entry& e : entries) sorted->append(records.substr(e.at, 2 + unpackWord(records.data() + e.at)));
  return true;
}

BuildResult writeKeyIndexes(FileSystem& fs, const BuildSettings& settings, std::span<const KeyOccurrence> keys) {
  std::string records;
  for (const KeyOccurrence& k : keys) {
    keyindex::SortRecord r;
    r.field = k.field;
    r.subField = k.subField;
    r.kind = k.kind;
    r.key = k.key;
    r.record = k.record;
    r.position = k.position;
    keyindex::appendSortRecord(records, r);
  }
  std::string sorted;
  sortKeyRecords(records, &sorted);
  IndexingHost host;
  return buildIndexes(fs, sorted, settings, host);
}

}  // namespace tolmeris::indexing
