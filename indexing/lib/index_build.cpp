#include "tolmeris/indexing/index_build.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <optional>

#include "tolmeris/indexing/file_appender.h"
#include "tolmeris/indexing/sorted_keys.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/radix_sort.h"

namespace tolmeris::indexing {

namespace {

using keyindex::Occurrence;
using keyindex::SortRecord;

class Builder : public KeyGrouper {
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
  bool openIndex(const IndexId& id) override;
  bool closeIndex() override;
  bool writeKey() override;
  void abandonIndex() override { closeIndex(); }
  bool appendChecked(FileAppender& file, const std::string& name, std::string_view bytes);

  FileSystem& fs_;
  const BuildSettings& settings_;
  IndexingHost& host_;
  BuildResult result_;

  FileAppender lists_, runs_;
  // The index being written.
  std::string indexName_, adjacencyName_;
  FileAppender index_, adjacency_;
  // The key being collected.
  std::vector<int32_t> ascending_;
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
  const definition::FieldEntry* field = indexedField(*settings_.fields, id.field, id.sub, &keyLength_, &displayName_);
  if (!field) {
    host_.message("F003", path("fdef.def"));
    return false;
  }
  id_ = id;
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
  collectPairs_ = adjacency_.isOpen();
  keysInIndex_ = 0;
  ++result_.indexFiles;
  return true;
}

bool Builder::closeIndex() {
  bool ok = true;
  if (index_.isOpen() && !index_.closeDurably()) {
    host_.message("F008", path(indexName_));
    ok = false;
  }
  if (adjacency_.isOpen() && !adjacency_.closeDurably()) {
    host_.message("F008", path(adjacencyName_));
    ok = false;
  }
  return ok;
}

bool Builder::writeKey() {
  keyindex::KeyEntry entry;
  work_.clear();
  entry.pool = encodePostings(records_, ascending_, &work_);
  entry.records = static_cast<int32_t>(records_.size());
  entry.occurrences = static_cast<int32_t>(std::min<int64_t>(count_, INT32_MAX));
  FileAppender& pool = entry.pool == keyindex::Pool::recordList ? lists_ : runs_;
  entry.postings = static_cast<int32_t>(pool.length());
  if (!appendChecked(pool, entry.pool == keyindex::Pool::recordList ? keyindex::kRecordListPool : keyindex::kBitmapRunsPool,
                     work_))
    return false;
  entry.adjacency = 0;  // no adjacency file: the field carries no meaning
  if (adjacency_.isOpen()) {
    keyindex::sortOccurrences(occurrences_);
    entry.adjacency = static_cast<int32_t>(adjacency_.length());
    work_.clear();
    keyindex::appendAdjacencyBlock(work_, occurrences_);
    if (!appendChecked(adjacency_, adjacencyName_, work_)) return false;
  }
  return writeIndexRecord(index_, path(indexName_), entry, host_);
}

BuildResult Builder::run(SortedSource& source, uint64_t size) {
  if (const int begun = begin(host_, settings_.fields, size); begun <= 0) {
    result_.result = begun;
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
  const int walked = walk(source, host_, settings_.nextRecord, true);
  if (walked <= 0) {
    result_.result = walked;
    return result_;
  }
  if (!lists_.closeDurably() || !runs_.closeDurably()) {
    host_.message("F008");
    return fail();
  }
  result_.keys = keysWritten_;
  result_.result = 1;
  return result_;
}

}  // namespace

const definition::FieldEntry* indexedField(const std::vector<definition::FieldEntry>& fields, int field, int subField,
                                           size_t* keyLength, std::string* name) {
  for (const auto& f : fields) {
    if (f.number != field) continue;
    *keyLength = keyindex::keyLength(f, subField);
    if (*keyLength == 0) return nullptr;
    *name = subField ? f.subFields[static_cast<size_t>(subField - 1)].name : f.name;
    return &f;
  }
  return nullptr;
}

void sortRecordNumbers(std::vector<int32_t>& numbers) {
  if (std::is_sorted(numbers.begin(), numbers.end())) return;
  if (numbers.size() < 4096) {
    std::sort(numbers.begin(), numbers.end());
    return;
  }
  sortNumbersByBits(numbers);
}

// Each record's byte of the bitmap is marked in a map of the bytes from the
// lowest to the highest: each marked byte is a byte of a run, each that
// follows no marked byte the head of a new run.
std::optional<size_t> unorderedRunsBytes(std::span<const int32_t> records) {
  if (records.size() < 2) return keyindex::bitmapRunsBytes(records);
  int32_t low = records[0], high = records[0];
  for (int32_t r : records) {
    low = std::min(low, r);
    high = std::max(high, r);
  }
  if (low < 1 || low == high) return std::nullopt;
  const uint64_t first = uint64_t(low - 1) / 8;
  const uint64_t words = (uint64_t(high - 1) / 8 - first) / 64 + 1;
  if (words > 4 * uint64_t(records.size()) + 64) return std::nullopt;
  std::vector<uint64_t> map(static_cast<size_t>(words));
  for (int32_t r : records) {
    const uint64_t b = uint64_t(r - 1) / 8 - first;
    map[b / 64] |= uint64_t{1} << (b % 64);
  }
  size_t total = 4;
  uint64_t carry = 0;  // the last byte of the word before was marked
  for (uint64_t w : map) {
    const uint64_t heads = w & ~((w << 1) | carry);
    total += size_t(std::popcount(w)) + 8 * size_t(std::popcount(heads));
    carry = w >> 63;
  }
  return total;
}

keyindex::Pool encodePostings(std::span<const int32_t> records, std::vector<int32_t>& ascending, std::string* out) {
  // The form is computed from the key's own records, so that the work per
  // key does not grow with the database. The records of a list are written
  // in their own order, so that they are put in order only for runs, or when
  // the map of their bytes would be too wide.
  bool ordered = false;
  auto order = [&] {
    ascending.assign(records.begin(), records.end());
    sortRecordNumbers(ascending);
    ascending.erase(std::unique(ascending.begin(), ascending.end()), ascending.end());
    ordered = true;
  };
  std::optional<size_t> runsBytes = unorderedRunsBytes(records);
  if (!runsBytes) {
    order();
    runsBytes = keyindex::bitmapRunsBytes(ascending);
  }
  const keyindex::Pool pool = keyindex::choosePool(records.size(), *runsBytes);
  if (pool == keyindex::Pool::recordList) {
    keyindex::appendRecordList(*out, records);
  } else {
    if (!ordered) order();
    keyindex::appendBitmapRuns(*out, ascending);
  }
  return pool;
}

bool extendBitmapRuns(std::span<const uint8_t> old, std::span<const int32_t> added, int32_t above,
                      std::vector<int32_t>& ascending, std::string* out, size_t* count) {
  if (added.empty() || !keyindex::bitmapRunsSound(old)) return false;
  // The last run, and the records of the old runs.
  ByteReader r(old);
  const size_t end = 4 + static_cast<size_t>(r.longAt(0));
  size_t lastAt = 0, records = 0;
  for (size_t at = 4; at < end; at += 8 + static_cast<size_t>(r.longAt(at + 4))) {
    lastAt = at;
    for (uint8_t b : r.bytesAt(at + 8, static_cast<size_t>(r.longAt(at + 4)))) records += std::popcount(b);
  }
  if (lastAt == 0) return false;
  const int32_t lastLength = r.longAt(lastAt + 4);
  const int64_t lastByte = int64_t{r.longAt(lastAt)} + lastLength - 1;
  const size_t lastByteAt = lastAt + 8 + static_cast<size_t>(lastLength) - 1;
  const uint8_t lastBits = old[lastByteAt];
  if (lastBits == 0 || lastByte * 8 + std::bit_width(lastBits) >= above) return false;

  // The runs of the last old byte's records and the added ones, encoded
  // alone: they start at that byte, so their first run continues the last
  // old run and the rest follow it as they are.
  ascending.clear();
  for (int bit = 0; bit < 8; ++bit) {
    if (lastBits >> bit & 1) ascending.push_back(static_cast<int32_t>(lastByte * 8 + bit + 1));
  }
  const size_t fromOld = ascending.size();
  ascending.insert(ascending.end(), added.begin(), added.end());
  sortRecordNumbers(ascending);
  ascending.erase(std::unique(ascending.begin(), ascending.end()), ascending.end());
  if (ascending.size() - fromOld != added.size()) return false;  // an added record is not above the old ones
  std::string tail;
  keyindex::appendBitmapRuns(tail, ascending);
  ByteReader t(tail.data(), tail.size());
  if (t.longAt(4) != lastByte) return false;  // an added record lies below the last old byte
  const int32_t firstLength = t.longAt(8);
  const size_t bytes = lastByteAt + tail.size() - 12;  // the union's runs with their length word
  *count = records + added.size();
  if (keyindex::choosePool(*count, bytes) != keyindex::Pool::bitmapRuns) return false;

  const size_t at = out->size();
  out->append(reinterpret_cast<const char*>(old.data()), lastByteAt);
  out->append(tail, 12);
  packLong(static_cast<int32_t>(bytes - 4), out->data() + at);
  packLong(lastLength - 1 + firstLength, out->data() + at + lastAt + 4);
  return true;
}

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
  return buildIndexes(fs, source, sortedRecords.size(), settings, host);
}

BuildResult buildIndexes(FileSystem& fs, SortedSource& source, uint64_t size, const BuildSettings& settings,
                         IndexingHost& host) {
  Builder builder(fs, settings, host);
  return builder.run(source, size);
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
