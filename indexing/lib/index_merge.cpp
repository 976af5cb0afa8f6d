#include "index_merge.h"

#include <algorithm>
#include <memory>

#include "file_appender.h"
#include "index_build.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/key_compare.h"

namespace tolmeris::indexing {

namespace {

using keyindex::KeyEntry;
using keyindex::Occurrence;

constexpr size_t kBlock = 65536;

// "find3.ind" -> "find3.new": the copy of an index or adjacency file.
std::string copyName(const std::string& live, const char* extension) {
  return live.substr(0, live.size() - 3) + extension;
}
const char* copyExtension(int kind) {
  return kind == keyindex::kWordKey ? "tmp" : "new";
}

// The records of a live index, read in order in blocks of whole records.
class OldIndex {
 public:
  // An absent file reads as an empty index. A file that ends in a partial
  // record is damaged (torn() says so): its last key cannot be merged.
  bool open(FileSystem& fs, const std::string& path, size_t recordSize) {
    recordSize_ = recordSize;
    file_.reset();
    size_ = fileAt_ = 0;
    filled_ = at_ = 0;
    if (!fs.exists(path)) return true;
    file_ = fs.open(path, OpenMode::read, Share::readWrite);
    if (!file_ || !file_->size(&size_)) return false;
    torn_ = size_ % recordSize_ != 0;
    size_ -= size_ % recordSize_;
    buffer_.resize(std::max(kBlock / recordSize_, size_t{1}) * recordSize_);
    return true;
  }
  // The current record, or null at the end; false on a read error.
  bool current(const uint8_t** record) {
    if (at_ == filled_) {
      at_ = filled_ = 0;
      if (fileAt_ < size_) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), size_ - fileAt_));
        if (!file_->readExact(fileAt_, buffer_.data(), want)) return false;
        filled_ = want;
        fileAt_ += want;
      }
    }
    *record = at_ < filled_ ? buffer_.data() + at_ : nullptr;
    return true;
  }
  void advance() { at_ += recordSize_; }
  bool torn() const { return torn_; }

 private:
  std::unique_ptr<File> file_;
  size_t recordSize_ = 1;
  uint64_t size_ = 0, fileAt_ = 0;
  std::vector<uint8_t> buffer_;
  size_t filled_ = 0, at_ = 0;
  bool torn_ = false;
};

class Merger : public KeyGrouper {
 public:
  Merger(FileSystem& fs, const MergeSettings& settings, IndexingHost& host)
      : fs_(fs), settings_(settings), host_(host) {}
  MergeResult run(SortedSource& source, uint64_t size);

 private:
  std::string path(const std::string& name) const { return settings_.databaseFolder + settings_.separator + name; }
  MergeResult fail() {
    result_.result = -1;
    return result_;
  }
  bool openPools();
  bool openIndex(const IndexId& id) override;
  bool copyAdjacency();
  bool closeIndex() override;
  bool copyOlderThan(std::string_view key, const uint8_t** old);
  bool writeKey() override;
  bool appendPostings(KeyEntry* entry, std::span<const int32_t> records);
  bool appendAdjacency(std::span<Occurrence> occurrences, int32_t* offset);
  bool chainAfter(int32_t head, int32_t block);

  FileSystem& fs_;
  const MergeSettings& settings_;
  IndexingHost& host_;
  MergeResult result_;

  FileAppender lists_, runs_;
  std::unique_ptr<File> listsRead_, runsRead_;

  std::string liveName_, copyName_;
  OldIndex old_;
  FileAppender copy_;
  // The adjacency copy: blocks that were in the live file keep their
  // offsets; new blocks are appended through a buffer.
  std::unique_ptr<File> adjacency_;
  std::string adjacencyLive_, adjacencyCopy_;
  uint64_t adjacencyWritten_ = 0, adjacencyOld_ = 0;
  std::string adjacencyBuffer_;

  std::vector<int32_t> ascending_, union_;
  std::string work_;
};

bool Merger::openPools() {
  for (const char* name : {keyindex::kRecordListPool, keyindex::kBitmapRunsPool}) {
    auto file = fs_.open(path(name), OpenMode::openOrCreate, Share::readWrite);
    uint64_t size = 0;
    if (!file || !file->size(&size)) {
      host_.message("F002", path(name));
      return false;
    }
    auto reader = fs_.open(path(name), OpenMode::read, Share::readWrite);
    if (!reader) {
      host_.message("F002", path(name));
      return false;
    }
    const bool list = name == keyindex::kRecordListPool;
    (list ? lists_ : runs_) = FileAppender(std::move(file), size);
    (list ? listsRead_ : runsRead_) = std::move(reader);
  }
  return true;
}

bool Merger::copyAdjacency() {
  adjacencyCopy_ = copyName(adjacencyLive_, "new");
  auto copy = fs_.open(path(adjacencyCopy_), OpenMode::createAlways, Share::none);
  if (!copy) {
    host_.message("F002", path(adjacencyCopy_));
    return false;
  }
  uint64_t size = 0;
  if (fs_.exists(path(adjacencyLive_))) {
    auto live = fs_.open(path(adjacencyLive_), OpenMode::read, Share::readWrite);
    if (!live || !live->size(&size)) {
      host_.message("F002", path(adjacencyLive_));
      return false;
    }
    std::string chunk(size_t{1} << 20, '\0');
    for (uint64_t at = 0; at < size;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - at));
      if (!live->readExact(at, chunk.data(), want)) {
        host_.message("F003");
        return false;
      }
      if (!copy->write(at, chunk.data(), want)) {
        host_.message("F008", path(adjacencyCopy_));
        return false;
      }
      at += want;
    }
  }
  result_.bytesCopied += size;
  adjacency_ = std::move(copy);
  adjacencyWritten_ = adjacencyOld_ = size;
  adjacencyBuffer_.clear();
  return true;
}

bool Merger::openIndex(const IndexId& id) {
  const definition::FieldEntry* field = indexedField(*settings_.fields, id.field, id.sub, &keyLength_, &displayName_);
  if (!field) {
    host_.message("F003");
    return false;
  }
  id_ = id;
  liveName_ = keyindex::keyIndexFileName(id.field, id.sub, id.kind);
  copyName_ = copyName(liveName_, copyExtension(id.kind));
  if (!old_.open(fs_, path(liveName_), keyLength_ + keyindex::kEntryBytes)) {
    host_.message("F002", path(liveName_));
    return false;
  }
  if (old_.torn()) {
    host_.message("F003");
    return false;
  }
  auto copy = fs_.open(path(copyName_), OpenMode::createAlways, Share::none);
  if (!copy) {
    host_.message("F002", path(copyName_));
    return false;
  }
  copy_ = FileAppender(std::move(copy), 0);
  adjacency_.reset();
  if (settings_.wordPositions && keyindex::keepsAdjacency(field->type, id.sub, id.kind)) {
    adjacencyLive_ = keyindex::adjacencyFileName(id.field, id.sub);
    if (!copyAdjacency()) return false;
  }
  collectPairs_ = adjacency_ != nullptr;
  keysInIndex_ = 0;
  return true;
}

// Copies the old records whose keys sort before `key` (all of them for an
// empty view at the end); `old` is left at the first record not copied.
bool Merger::copyOlderThan(std::string_view key, const uint8_t** old) {
  while (true) {
    if (!old_.current(old)) {
      host_.message("F003");
      return false;
    }
    if (!*old) return true;
    if (key.data() && compareKeyTexts(keyindex::recordKey(*old, keyLength_), key) >= 0) return true;
    const std::string_view bytes(reinterpret_cast<const char*>(*old), keyLength_ + keyindex::kEntryBytes);
    if (!copy_.append(bytes)) {
      host_.message("F008", path(copyName_));
      return false;
    }
    result_.bytesCopied += bytes.size();
    old_.advance();
  }
}

bool Merger::closeIndex() {
  const uint8_t* old = nullptr;
  if (!copyOlderThan({}, &old)) return false;
  if (!copy_.closeDurably()) {
    host_.message("F008", path(copyName_));
    return false;
  }
  result_.copies.push_back({copyName_, liveName_});
  if (adjacency_) {
    if (!adjacencyBuffer_.empty() &&
        !adjacency_->write(adjacencyWritten_, adjacencyBuffer_.data(), adjacencyBuffer_.size())) {
      host_.message("F008", path(adjacencyCopy_));
      return false;
    }
    adjacencyWritten_ += adjacencyBuffer_.size();
    adjacencyBuffer_.clear();
    if (!adjacency_->flush()) {
      host_.message("F008", path(adjacencyCopy_));
      return false;
    }
    adjacency_.reset();
    result_.copies.push_back({adjacencyCopy_, adjacencyLive_});
  }
  return true;
}

bool Merger::appendPostings(KeyEntry* entry, std::span<const int32_t> records) {
  work_.clear();
  entry->pool = encodePostings(records, ascending_, &work_);
  const bool list = entry->pool == keyindex::Pool::recordList;
  FileAppender& pool = list ? lists_ : runs_;
  const char* name = list ? keyindex::kRecordListPool : keyindex::kBitmapRunsPool;
  // Offsets into the pools are signed 32-bit numbers.
  if (pool.length() + work_.size() > keyindex::kMaxFileOffset) {
    host_.message("F008", path(name));
    return false;
  }
  entry->postings = static_cast<int32_t>(pool.length());
  entry->records = static_cast<int32_t>(records.size());
  if (!pool.append(work_)) {
    host_.message("F008", path(name));
    return false;
  }
  return true;
}

bool Merger::appendAdjacency(std::span<Occurrence> occurrences, int32_t* offset) {
  keyindex::sortOccurrences(occurrences);
  work_.clear();
  keyindex::appendAdjacencyBlock(work_, occurrences);
  const uint64_t at = adjacencyWritten_ + adjacencyBuffer_.size();
  if (at + work_.size() > keyindex::kMaxFileOffset) {
    host_.message("F008", path(adjacencyCopy_));
    return false;
  }
  *offset = static_cast<int32_t>(at);
  if (adjacencyBuffer_.size() + work_.size() > kBlock && !adjacencyBuffer_.empty()) {
    if (!adjacency_->write(adjacencyWritten_, adjacencyBuffer_.data(), adjacencyBuffer_.size())) {
      host_.message("F008", path(adjacencyCopy_));
      return false;
    }
    adjacencyWritten_ += adjacencyBuffer_.size();
    adjacencyBuffer_.clear();
  }
  adjacencyBuffer_ += work_;
  return true;
}

// Walks the old chain from `head` to its last block and points that block
// at `block`. Only blocks of the live file are walked; every length is
// checked and a chain that does not end is damaged.
bool Merger::chainAfter(int32_t head, int32_t block) {
  int64_t at = head;
  for (uint64_t steps = 0; steps <= adjacencyOld_ / 8 + 1; ++steps) {
    uint8_t word[4];
    if (at < 0 || static_cast<uint64_t>(at) + 8 > adjacencyOld_ || !adjacency_->readExact(uint64_t(at), word, 4)) break;
    const int32_t length = unpackLong(word);
    if (length < 0 || static_cast<uint64_t>(at) + 8 + uint64_t(length) > adjacencyOld_) break;
    const uint64_t nextAt = uint64_t(at) + 4 + uint64_t(length);
    if (!adjacency_->readExact(nextAt, word, 4)) break;
    const int32_t next = unpackLong(word);
    if (next == keyindex::kNone) {
      packLong(block, word);
      if (!adjacency_->write(nextAt, word, 4)) {
        host_.message("F008", path(adjacencyCopy_));
        return false;
      }
      return true;
    }
    at = next;
  }
  host_.message("F003");
  return false;
}

bool Merger::writeKey() {
  const uint8_t* old = nullptr;
  if (!copyOlderThan(key_, &old)) return false;
  const bool merged = old && compareKeyTexts(keyindex::recordKey(old, keyLength_), key_) == 0;
  KeyEntry entry;
  int64_t occurrences = count_;
  std::span<const int32_t> records = records_;
  KeyEntry before;
  if (merged) {
    before = keyindex::decodeKeyEntry(old, keyLength_);
    old_.advance();
    // The union: old records below the first new one, then the new ones.
    union_.clear();
    if (before.postings != keyindex::kNone) {
      File& pool = before.pool == keyindex::Pool::bitmapRuns ? *runsRead_ : *listsRead_;
      if (keyindex::readPostings(pool, before.postings, before.pool, &union_) != keyindex::ReadStatus::ok) {
        host_.message("F003");
        return false;
      }
      std::erase_if(union_, [&](int32_t r) { return r < 1 || r >= settings_.firstRecord; });
    }
    ascending_ = union_;
    std::sort(ascending_.begin(), ascending_.end());
    for (int32_t r : records_) {
      if (!std::binary_search(ascending_.begin(), ascending_.end(), r)) union_.push_back(r);
    }
    records = union_;
    occurrences += before.occurrences;
  }
  if (!appendPostings(&entry, records)) return false;
  entry.occurrences = static_cast<int32_t>(std::min<int64_t>(occurrences, INT32_MAX));
  entry.adjacency = keyindex::kNone;
  if (adjacency_) {
    int32_t block = 0;
    if (!appendAdjacency(occurrences_, &block)) return false;
    entry.adjacency = block;
    if (merged && before.adjacency != keyindex::kNone) {
      if (!chainAfter(before.adjacency, block)) return false;
      entry.adjacency = before.adjacency;
    }
  }
  return writeIndexRecord(copy_, path(copyName_), entry, host_);
}

MergeResult Merger::run(SortedSource& source, uint64_t size) {
  if (const int begun = begin(host_, settings_.fields, size); begun <= 0) {
    result_.result = begun;
    return result_;
  }
  if (!openPools()) return fail();
  const int walked = walk(source, host_, std::max(settings_.firstRecord, settings_.nextRecord), !settings_.restore);
  if (walked <= 0) {
    result_.result = walked;
    return result_;
  }
  if (!lists_.closeDurably()) {
    host_.message("F008", path(keyindex::kRecordListPool));
    return fail();
  }
  if (!runs_.closeDurably()) {
    host_.message("F008", path(keyindex::kBitmapRunsPool));
    return fail();
  }
  host_.keysMerged(keysWritten_);
  result_.keys = keysWritten_;
  result_.result = 1;
  return result_;
}

}  // namespace

MergeResult mergeKeys(FileSystem& fs, SortedSource& source, uint64_t size, const MergeSettings& settings,
                      IndexingHost& host) {
  // Record numbers start at 1: a first record below it would drop every old
  // posting of each merged key.
  if (settings.firstRecord < 1 || settings.nextRecord < 1) {
    host.message("F003");
    MergeResult refused;
    refused.result = -1;
    return refused;
  }
  Merger merger(fs, settings, host);
  return merger.run(source, size);
}

MergeResult mergeSortedFile(FileSystem& fs, const std::string& sortedPath, const MergeSettings& settings,
                            IndexingHost& host) {
  MergeResult result;
  uint64_t size = 0;
  {
    auto file = fs.open(sortedPath, OpenMode::read);
    if (!file || !file->size(&size)) {
      host.message("F002", sortedPath);
      result.result = -1;
      return result;
    }
    FileSource source(*file, size);
    result = mergeKeys(fs, source, size, settings, host);
  }
  if (result.result == 1) fs.remove(sortedPath);
  return result;
}

std::vector<IndexCopy> possibleCopies(const std::vector<definition::FieldEntry>& fields) {
  std::vector<IndexCopy> copies;
  auto add = [&](int field, int sub) {
    for (int kind : {int(keyindex::kValueKey), int(keyindex::kWordKey)}) {
      const std::string live = keyindex::keyIndexFileName(field, sub, kind);
      copies.push_back({copyName(live, copyExtension(kind)), live});
    }
    const std::string adjacency = keyindex::adjacencyFileName(field, sub);
    copies.push_back({copyName(adjacency, "new"), adjacency});
  };
  for (const auto& f : fields) {
    add(f.number, 0);
    for (size_t m = 0; m < f.subFields.size(); ++m) add(f.number, static_cast<int>(m + 1));
  }
  return copies;
}

}  // namespace tolmeris::indexing
