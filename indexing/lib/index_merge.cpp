#include "tolmeris/indexing/index_merge.h"

#include <algorithm>
#include <map>
#include <memory>

#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/indexing/file_appender.h"
#include "tolmeris/indexing/index_build.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/read_ahead_file.h"

namespace tolmeris::indexing {

namespace {

using keyindex::KeyEntry;
using keyindex::Occurrence;

constexpr size_t kBlock = 65536;
// The merge's small reads of the old files (an index's records probed on the
// way to the next key, a key's postings, its chain's lengths and links) go
// through windows of this size: the keys come in order, and so do their
// places in each file, so that one read of the file serves many of them.
constexpr size_t kReadWindow = 16384;
// A chain leads from a key's first block to the blocks of later additions,
// each in its own part of the adjacency file: a window kept for each.
constexpr size_t kChainWindows = 8;

// "find3.ind" -> "find3.new": the copy of an index or adjacency file.
std::string copyName(const std::string& live, const char* extension) {
  return live.substr(0, live.size() - 3) + extension;
}
const char* copyExtension(int kind) {
  return kind == keyindex::kWordKey ? "tmp" : "new";
}

// The records of a live index: read in blocks while the merge walks them in
// order, one by one while it jumps ahead to a key far from the last.
class OldIndex {
 public:
  // An absent file reads as an empty index. A file that ends in a partial
  // record is damaged (torn() says so): its last key cannot be merged.
  bool open(FileSystem& fs, const std::string& path, size_t recordSize, size_t keyLength) {
    recordSize_ = recordSize;
    keyLength_ = keyLength;
    view_.reset();
    file_.reset();
    count_ = bufferFirst_ = bufferCount_ = 0;
    torn_ = false;
    if (!fs.exists(path)) return true;
    file_ = fs.open(path, OpenMode::read, Share::readWrite);
    uint64_t size = 0;
    if (!file_ || !file_->size(&size)) return false;
    view_ = std::make_unique<ReadAheadFile>(*file_, kReadWindow, size);
    torn_ = size % recordSize_ != 0;
    count_ = size / recordSize_;
    blockRecords_ = std::max(kBlock / recordSize_, size_t{1});
    single_.resize(recordSize_);
    return true;
  }
  uint64_t count() const { return count_; }
  bool torn() const { return torn_; }

  // Appends records [first, end) to `out` as they lie, in large reads (the
  // records between two merged keys of a copy). 1 copied, 0 a read error,
  // -1 a write error.
  int copyRecords(uint64_t first, uint64_t end, FileAppender& out) {
    constexpr uint64_t kCopyBytes = uint64_t{1} << 20;
    const uint64_t perRead = std::max<uint64_t>(kCopyBytes / recordSize_, 1);
    while (first < end) {
      const uint64_t n = std::min(perRead, end - first);
      copyBuffer_.resize(static_cast<size_t>(n) * recordSize_);
      if (!file_->readExact(first * recordSize_, copyBuffer_.data(), copyBuffer_.size())) return 0;
      if (!out.append({reinterpret_cast<const char*>(copyBuffer_.data()), copyBuffer_.size()})) return -1;
      first += n;
    }
    return 1;
  }

  // Record `i` (below count()), read with the block that starts at it when
  // it is not in the buffer; null on a read error.
  const uint8_t* at(uint64_t i) {
    if (!buffered(i) && !load(i, std::min<uint64_t>(blockRecords_, count_ - i))) return nullptr;
    return buffer_.data() + (i - bufferFirst_) * recordSize_;
  }

  // The first record from `from` on whose key is not below `key` (count()
  // when there is none), found by doubling steps and then halving them;
  // -1 on a read error.
  int64_t seek(uint64_t from, std::string_view key) {
    if (from >= count_) return static_cast<int64_t>(count_);
    int c = 0;
    if (!compareAt(from, key, &c)) return -1;
    if (c >= 0) return static_cast<int64_t>(from);
    // Record lo sorts below the key; record hi (or the end) does not.
    uint64_t lo = from, hi = from + 1, step = 1;
    while (hi < count_) {
      if (!compareAt(hi, key, &c)) return -1;
      if (c >= 0) break;
      lo = hi;
      step *= 2;
      hi = std::min(count_, lo + step);
    }
    if (hi - lo <= blockRecords_ && !buffered(lo + 1) && lo + 1 < count_ &&
        !load(lo + 1, std::min<uint64_t>(blockRecords_, count_ - lo - 1)))
      return -1;
    while (hi - lo > 1) {
      const uint64_t mid = lo + (hi - lo) / 2;
      if (!compareAt(mid, key, &c)) return -1;
      (c >= 0 ? hi : lo) = mid;
    }
    return static_cast<int64_t>(hi);
  }

 private:
  bool buffered(uint64_t i) const { return i >= bufferFirst_ && i < bufferFirst_ + bufferCount_; }
  bool load(uint64_t first, uint64_t n) {
    buffer_.resize(static_cast<size_t>(n) * recordSize_);
    bufferCount_ = 0;
    if (!file_->readExact(first * recordSize_, buffer_.data(), buffer_.size())) return false;
    bufferFirst_ = first;
    bufferCount_ = n;
    return true;
  }
  // Compares the key of record `i` with `key`; a record outside the buffer
  // is read alone.
  bool compareAt(uint64_t i, std::string_view key, int* c) {
    const uint8_t* record = nullptr;
    if (buffered(i)) {
      record = buffer_.data() + (i - bufferFirst_) * recordSize_;
    } else {
      if (!view_->readExact(i * recordSize_, single_.data(), recordSize_)) return false;
      record = single_.data();
    }
    *c = compareKeyTexts(keyindex::recordKey(record, keyLength_), key);
    return true;
  }

  std::unique_ptr<File> file_;
  std::unique_ptr<ReadAheadFile> view_;  // of file_, for the records read one by one
  size_t recordSize_ = 1, keyLength_ = 0, blockRecords_ = 1;
  uint64_t count_ = 0;
  std::vector<uint8_t> buffer_, single_, copyBuffer_;
  uint64_t bufferFirst_ = 0, bufferCount_ = 0;
  bool torn_ = false;
};

// A key of the index being merged, with its new record and where it goes:
// over the old record `old`, or before the old record `before` (a new key).
struct MergedKey {
  std::string record;
  int64_t old = -1;
  uint64_t before = 0;
};

// Merged in place, the key record patches of one run are kept to this many
// bytes; a larger change of an index is written as a copy.
constexpr uint64_t kPatchBytesLimit = uint64_t{32} << 20;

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
  bool openAdjacency();
  bool closeIndex() override;
  bool writeCopy();
  bool closeAdjacency();
  bool writeKey() override;
  bool appendPostings(KeyEntry* entry, std::span<const int32_t> records);
  // Appends the encoded postings in work_ to the pool of `entry`'s form.
  bool appendEncoded(KeyEntry* entry, size_t records);
  // The old bitmap runs of a merged key with the new records above them
  // appended, without decoding them; false when they do not allow it.
  bool extendPostings(const KeyEntry& before, KeyEntry* entry, bool* done);
  bool appendAdjacency(std::span<Occurrence> occurrences, int32_t* offset);
  bool writeAdjacencyBuffer();
  bool chainAfter(int32_t head, int32_t block);

  FileSystem& fs_;
  const MergeSettings& settings_;
  IndexingHost& host_;
  MergeResult result_;

  FileAppender lists_, runs_;
  std::unique_ptr<File> listsRead_, runsRead_;
  // The pools as they were before the merge appended to them.
  std::unique_ptr<ReadAheadFile> listsView_, runsView_;

  std::string liveName_, copyName_;
  OldIndex old_;
  uint64_t oldAt_ = 0;  // the first old record after the last merged key
  std::vector<MergedKey> merged_;
  bool newKeys_ = false;
  uint64_t patchBytes_ = 0;
  // The adjacency file that new blocks are appended to (the live file or its
  // copy): the blocks that it held keep their offsets; new blocks are
  // appended through a buffer.
  std::unique_ptr<File> adjacency_;
  // Merged in place, the old blocks of adjacency_ as the chains' walks read them.
  std::unique_ptr<ReadAheadFile> adjacencyView_;
  std::string adjacencyLive_, adjacencyTarget_;
  uint64_t adjacencyWritten_ = 0, adjacencyOld_ = 0;
  std::string adjacencyBuffer_;
  PatchSet links_;

  std::vector<int32_t> ascending_, union_;
  std::vector<uint8_t> oldPostings_;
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
    // A merge that does not end takes its postings back.
    result_.appended.push_back({name, size});
    (list ? lists_ : runs_) = FileAppender(std::move(file), size);
    (list ? listsView_ : runsView_) = std::make_unique<ReadAheadFile>(*reader, kReadWindow, size, 2);
    (list ? listsRead_ : runsRead_) = std::move(reader);
  }
  return true;
}

// The adjacency file of the index: merged in place the live file itself,
// otherwise its copy.
bool Merger::openAdjacency() {
  links_ = PatchSet{adjacencyLive_, 4, {}, {}};
  adjacencyBuffer_.clear();
  adjacencyView_.reset();
  uint64_t size = 0;
  if (settings_.inPlace) {
    adjacencyTarget_ = adjacencyLive_;
    adjacency_ = fs_.open(path(adjacencyTarget_), OpenMode::openOrCreate, Share::readWrite);
    if (!adjacency_ || !adjacency_->size(&size)) {
      host_.message("F002", path(adjacencyTarget_));
      return false;
    }
    adjacencyWritten_ = adjacencyOld_ = size;
    // Its old blocks stay as they are until the commit (their links are patches).
    adjacencyView_ = std::make_unique<ReadAheadFile>(*adjacency_, kReadWindow, size, kChainWindows);
    result_.appended.push_back({adjacencyTarget_, size});
    return true;
  }
  adjacencyTarget_ = copyName(adjacencyLive_, "new");
  auto copy = fs_.open(path(adjacencyTarget_), OpenMode::createAlways, Share::none);
  if (!copy) {
    host_.message("F002", path(adjacencyTarget_));
    return false;
  }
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
        host_.message("F003", path(adjacencyLive_));
        return false;
      }
      if (!copy->write(at, chunk.data(), want)) {
        host_.message("F008", path(adjacencyTarget_));
        return false;
      }
      at += want;
    }
  }
  result_.bytesCopied += size;
  adjacency_ = std::move(copy);
  adjacencyWritten_ = adjacencyOld_ = size;
  return true;
}

bool Merger::openIndex(const IndexId& id) {
  const definition::FieldEntry* field = indexedField(*settings_.fields, id.field, id.sub, &keyLength_, &displayName_);
  if (!field) {
    host_.message("F003", path("fdef.def"));
    return false;
  }
  id_ = id;
  liveName_ = keyindex::keyIndexFileName(id.field, id.sub, id.kind);
  copyName_ = copyName(liveName_, copyExtension(id.kind));
  if (!old_.open(fs_, path(liveName_), keyLength_ + keyindex::kEntryBytes, keyLength_)) {
    host_.message("F002", path(liveName_));
    return false;
  }
  if (old_.torn()) {
    host_.message("F003", path(liveName_));
    return false;
  }
  oldAt_ = 0;
  merged_.clear();
  newKeys_ = false;
  adjacencyView_.reset();
  adjacency_.reset();
  if (settings_.wordPositions && keyindex::keepsAdjacency(field->type, id.sub, id.kind)) {
    adjacencyLive_ = keyindex::adjacencyFileName(id.field, id.sub);
    if (!openAdjacency()) return false;
  }
  collectPairs_ = adjacency_ != nullptr;
  keysInIndex_ = 0;
  return true;
}

// The old records with the merged keys over or among them, into the copy.
bool Merger::writeCopy() {
  auto file = fs_.open(path(copyName_), OpenMode::createAlways, Share::none);
  if (!file) {
    host_.message("F002", path(copyName_));
    return false;
  }
  FileAppender copy(std::move(file), 0);
  const size_t recordSize = keyLength_ + keyindex::kEntryBytes;
  auto failed = [&] {
    host_.message("F008", path(copyName_));
    return false;
  };
  // The merged keys in file order, and between them the old records as
  // they lie.
  uint64_t i = 0;
  auto copyOld = [&](uint64_t end) {
    const int copied = old_.copyRecords(i, end, copy);
    if (copied == 0) host_.message("F003", path(liveName_));
    if (copied < 0) return failed();
    result_.bytesCopied += (end - i) * recordSize;
    i = end;
    return copied == 1;
  };
  for (const MergedKey& k : merged_) {
    if (!copyOld(k.old >= 0 ? uint64_t(k.old) : k.before)) return false;
    if (!copy.append(k.record)) return failed();
    if (k.old >= 0) ++i;
  }
  if (!copyOld(old_.count())) return false;
  if (!copy.closeDurably()) return failed();
  result_.copies.push_back({copyName_, liveName_});
  return true;
}

bool Merger::writeAdjacencyBuffer() {
  if (!adjacencyBuffer_.empty() &&
      !adjacency_->write(adjacencyWritten_, adjacencyBuffer_.data(), adjacencyBuffer_.size())) {
    host_.message("F008", path(adjacencyTarget_));
    return false;
  }
  adjacencyWritten_ += adjacencyBuffer_.size();
  adjacencyBuffer_.clear();
  return true;
}

// The new blocks are made durable before the run commits: the links written
// then point only at blocks on disk.
bool Merger::closeAdjacency() {
  if (!writeAdjacencyBuffer()) return false;
  if (!adjacency_->flush()) {
    host_.message("F008", path(adjacencyTarget_));
    return false;
  }
  adjacencyView_.reset();
  adjacency_.reset();
  if (!settings_.inPlace) {
    result_.copies.push_back({adjacencyTarget_, adjacencyLive_});
  } else if (!links_.offsets.empty()) {
    result_.patches.push_back(std::move(links_));
  }
  return true;
}

bool Merger::closeIndex() {
  const size_t recordSize = keyLength_ + keyindex::kEntryBytes;
  const uint64_t bytes = merged_.size() * recordSize;
  if (settings_.inPlace && !newKeys_ && patchBytes_ + bytes <= kPatchBytesLimit) {
    PatchSet records{liveName_, recordSize, {}, {}};
    for (const MergedKey& k : merged_) records.add(uint64_t(k.old) * recordSize, k.record);
    if (!records.offsets.empty()) result_.patches.push_back(std::move(records));
    patchBytes_ += bytes;
  } else if (!writeCopy()) {
    return false;
  }
  merged_.clear();
  return !adjacency_ || closeAdjacency();
}

bool Merger::appendPostings(KeyEntry* entry, std::span<const int32_t> records) {
  work_.clear();
  entry->pool = encodePostings(records, ascending_, &work_);
  return appendEncoded(entry, records.size());
}

bool Merger::extendPostings(const KeyEntry& before, KeyEntry* entry, bool* done) {
  *done = false;
  if (before.pool != keyindex::Pool::bitmapRuns || before.postings == keyindex::kNone) return true;
  if (keyindex::readPostingsBytes(*runsView_, before.postings, &oldPostings_) != keyindex::ReadStatus::ok) {
    host_.message("F003", path(keyindex::kBitmapRunsPool));
    return false;
  }
  work_.clear();
  size_t count = 0;
  if (!extendBitmapRuns(oldPostings_, records_, settings_.firstRecord, ascending_, &work_, &count)) return true;
  entry->pool = keyindex::Pool::bitmapRuns;
  *done = true;
  return appendEncoded(entry, count);
}

bool Merger::appendEncoded(KeyEntry* entry, size_t records) {
  const bool list = entry->pool == keyindex::Pool::recordList;
  FileAppender& pool = list ? lists_ : runs_;
  const char* name = list ? keyindex::kRecordListPool : keyindex::kBitmapRunsPool;
  // Offsets into the pools are signed 32-bit numbers.
  if (pool.length() + work_.size() > keyindex::kMaxFileOffset) {
    host_.message("F008", path(name));
    return false;
  }
  entry->postings = static_cast<int32_t>(pool.length());
  entry->records = static_cast<int32_t>(records);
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
    host_.message("F008", path(adjacencyTarget_));
    return false;
  }
  *offset = static_cast<int32_t>(at);
  if (adjacencyBuffer_.size() + work_.size() > kBlock && !adjacencyBuffer_.empty() && !writeAdjacencyBuffer())
    return false;
  adjacencyBuffer_ += work_;
  return true;
}

// Walks the old chain from `head` to its last block and points that block
// at `block`: in the copy at once, in place as a patch. Only blocks that the
// file held before the merge are walked, and of each only its length and
// link, checked by the rules of the core's chain reader (place, length, link,
// a chain that comes back on itself or whose blocks overlap): the entries are not read.
bool Merger::chainAfter(int32_t head, int32_t block) {
  keyindex::AdjacencyWalkGuard guard(adjacencyOld_);
  File& blocks = adjacencyView_ ? *adjacencyView_ : *adjacency_;
  for (int32_t at = head; guard.reach(at);) {
    uint8_t word[4];
    if (!blocks.readExact(uint64_t(at), word, 4)) break;
    const int32_t length = unpackLong(word);
    if (!keyindex::adjacencyLengthSound(adjacencyOld_, uint64_t(at), length) || !guard.take(at, length)) break;
    const uint64_t nextAt = uint64_t(at) + 4 + uint64_t(length);
    if (!blocks.readExact(nextAt, word, 4)) break;
    const int32_t next = unpackLong(word);
    if (next == keyindex::kNone) {
      packLong(block, word);
      if (settings_.inPlace) {
        links_.add(nextAt, {reinterpret_cast<const char*>(word), 4});
      } else if (!adjacency_->write(nextAt, word, 4)) {
        host_.message("F008", path(adjacencyTarget_));
        return false;
      }
      return true;
    }
    at = next;
  }
  host_.message("F003", path(adjacencyLive_));
  return false;
}

bool Merger::writeKey() {
  const int64_t found = old_.seek(oldAt_, key_);
  if (found < 0) {
    host_.message("F003", path(liveName_));
    return false;
  }
  const uint8_t* old = static_cast<uint64_t>(found) < old_.count() ? old_.at(uint64_t(found)) : nullptr;
  if (static_cast<uint64_t>(found) < old_.count() && !old) {
    host_.message("F003", path(liveName_));
    return false;
  }
  const bool merged = old && compareKeyTexts(keyindex::recordKey(old, keyLength_), key_) == 0;
  KeyEntry entry;
  int64_t occurrences = count_;
  std::span<const int32_t> records = records_;
  KeyEntry before;
  bool encoded = false;
  if (merged) {
    before = keyindex::decodeKeyEntry(old, keyLength_);
    occurrences += before.occurrences;
  }
  // New records above every old one that stays (the common addition): none
  // is there already, and old runs are extended as they lie.
  const bool above =
      std::all_of(records_.begin(), records_.end(), [&](int32_t r) { return r >= settings_.firstRecord; });
  if (merged && above && !extendPostings(before, &entry, &encoded)) return false;
  if (merged && !encoded) {
    // The union: old records below the first new one, then the new ones.
    union_.clear();
    if (before.postings != keyindex::kNone) {
      File& pool = before.pool == keyindex::Pool::bitmapRuns ? *runsView_ : *listsView_;
      if (keyindex::readPostings(pool, before.postings, before.pool, &union_) != keyindex::ReadStatus::ok) {
        host_.message("F003", path(before.pool == keyindex::Pool::bitmapRuns ? keyindex::kBitmapRunsPool
                                                                             : keyindex::kRecordListPool));
        return false;
      }
      std::erase_if(union_, [&](int32_t r) { return r < 1 || r >= settings_.firstRecord; });
    }
    if (above) {
      union_.insert(union_.end(), records_.begin(), records_.end());
    } else {
      ascending_ = union_;
      std::sort(ascending_.begin(), ascending_.end());
      for (int32_t r : records_) {
        if (!std::binary_search(ascending_.begin(), ascending_.end(), r)) union_.push_back(r);
      }
    }
    records = union_;
  }
  if (!encoded && !appendPostings(&entry, records)) return false;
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
  MergedKey k;
  k.record.assign(keyLength_ + keyindex::kEntryBytes, '\0');
  keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(k.record.data()), keyLength_, key_, entry);
  if (merged) {
    k.old = found;
    oldAt_ = uint64_t(found) + 1;
  } else {
    k.before = uint64_t(found);
    oldAt_ = uint64_t(found);
    newKeys_ = true;
  }
  merged_.push_back(std::move(k));
  keyDone(host_);
  return true;
}

MergeResult Merger::run(SortedSource& source, uint64_t size) {
  if (const int begun = begin(host_, settings_.fields, size); begun <= 0) {
    result_.result = begun;
    return result_;
  }
  if (!openPools()) return fail();
  const int walked = walk(source, host_, std::max(settings_.firstRecord, settings_.nextRecord), !settings_.restore);
  if (walked <= 0) {
    adjacencyView_.reset();
    adjacency_.reset();
    dropAppended(fs_, settings_.databaseFolder, settings_.separator, result_.appended);
    result_.appended.clear();
    result_.patches.clear();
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
    host.message("F003", settings.databaseFolder + settings.separator + "fdef.def");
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

void dropAppended(FileSystem& fs, const std::string& databaseFolder, char separator,
                  const std::vector<std::pair<std::string, uint64_t>>& appended) {
  for (const auto& [name, size] : appended) {
    auto file = fs.open(databaseFolder + separator + name, OpenMode::readWrite, Share::readWrite);
    uint64_t now = 0;
    if (file && file->size(&now) && now > size && file->truncate(size)) file->flush();
  }
}

namespace {

// Patches of one file closer than this are written as one span: the bytes
// between them are read and written back as they are. A write is a round trip
// to the file server, against which reading a few kilobytes is cheap.
constexpr uint64_t kPatchGap = 64 << 10;
// The most bytes one span covers (a single wider patch is written alone).
constexpr uint64_t kPatchSpan = 4 << 20;

struct PatchPiece {
  uint64_t at;
  const char* bytes;
  size_t width;
  size_t order;  // the patches' order across the sets: a later one wins
};

// Writes the patches of one file: sorted by place, in spans of patches that
// lie close together, each read whole, overlaid in the patches' own order and
// written in one write. Between the patches a span holds the file's own
// bytes, which nothing changes under the commit's lock, so that writing a
// span again writes the same bytes.
// A failed read is told as "F003", a failed write as "F008", naming `path`.
bool writeSpans(File& file, std::vector<PatchPiece>& pieces, const std::string& path, IndexingHost& host) {
  std::stable_sort(pieces.begin(), pieces.end(), [](const PatchPiece& a, const PatchPiece& b) { return a.at < b.at; });
  std::string span;
  for (size_t first = 0; first < pieces.size();) {
    const uint64_t start = pieces[first].at;
    uint64_t end = start + pieces[first].width;
    bool gaps = false;
    size_t last = first + 1;
    for (; last < pieces.size(); ++last) {
      const PatchPiece& p = pieces[last];
      const uint64_t reach = std::max(end, p.at + p.width);
      if (p.at > end + kPatchGap || reach - start > kPatchSpan) break;
      gaps = gaps || p.at > end;
      end = reach;
    }
    span.assign(static_cast<size_t>(end - start), '\0');
    if (gaps && !file.readExact(start, span.data(), span.size())) {
      host.message("F003", path);
      return false;
    }
    // Overlapping patches (the same link chained twice) keep their order.
    std::sort(pieces.begin() + static_cast<ptrdiff_t>(first), pieces.begin() + static_cast<ptrdiff_t>(last),
              [](const PatchPiece& a, const PatchPiece& b) { return a.order < b.order; });
    for (size_t i = first; i < last; ++i)
      std::copy_n(pieces[i].bytes, pieces[i].width, span.begin() + static_cast<ptrdiff_t>(pieces[i].at - start));
    if (!file.write(start, span.data(), span.size())) {
      host.message("F008", path);
      return false;
    }
    first = last;
  }
  return true;
}

}  // namespace

bool applyPatches(FileSystem& fs, const std::string& databaseFolder, char separator,
                  const std::vector<definition::FieldEntry>& fields, const std::vector<PatchSet>& patches,
                  IndexingHost& host) {
  const std::vector<IndexCopy> known = possibleCopies(fields);
  // The files in the order the sets first name them, each opened once.
  std::vector<std::string> names;
  std::vector<std::unique_ptr<File>> files;
  std::vector<std::vector<PatchPiece>> pieces;
  size_t order = 0;
  // Every patch is checked before the first is written.
  for (const PatchSet& set : patches) {
    const std::string path = databaseFolder + separator + set.file;
    size_t n = static_cast<size_t>(std::find(names.begin(), names.end(), set.file) - names.begin());
    const bool named = std::any_of(known.begin(), known.end(), [&](const IndexCopy& c) { return c.live == set.file; });
    if (n == names.size() && named) {
      auto file = fs.open(path, OpenMode::readWrite, Share::readWrite);
      if (!file) {
        host.message("F002", path);
        return false;
      }
      names.push_back(set.file);
      files.push_back(std::move(file));
      pieces.emplace_back();
    }
    uint64_t size = 0;
    if (named && !files[n]->size(&size)) {
      host.message("F002", path);
      return false;
    }
    const bool fits = std::all_of(set.offsets.begin(), set.offsets.end(),
                                  [&](uint64_t at) { return at <= size && size - at >= set.width; });
    if (!named || set.width == 0 || set.bytes.size() != set.offsets.size() * set.width || !fits) {
      host.message("F003", path);
      return false;
    }
    for (size_t i = 0; i < set.offsets.size(); ++i)
      pieces[n].push_back({set.offsets[i], set.bytes.data() + i * set.width, set.width, order++});
  }
  for (size_t n = 0; n < files.size(); ++n) {
    const std::string path = databaseFolder + separator + names[n];
    if (!writeSpans(*files[n], pieces[n], path, host)) return false;
    if (!files[n]->flush()) {
      host.message("F008", path);
      return false;
    }
  }
  return true;
}

uint64_t patchedPageBytes(const std::vector<PatchSet>& patches) {
  constexpr uint64_t kPage = 4096;
  std::map<std::string, std::vector<uint64_t>> pages;
  for (const PatchSet& set : patches) {
    std::vector<uint64_t>& of = pages[set.file];
    for (uint64_t at : set.offsets) {
      if (set.width == 0) continue;
      for (uint64_t page = at / kPage; page <= (at + set.width - 1) / kPage; ++page) of.push_back(page);
    }
  }
  uint64_t total = 0;
  for (auto& [file, of] : pages) {
    std::sort(of.begin(), of.end());
    total += static_cast<uint64_t>(std::unique(of.begin(), of.end()) - of.begin()) * kPage;
  }
  return total;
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
