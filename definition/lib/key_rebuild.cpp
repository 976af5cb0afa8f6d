/*
 * Rebuilds the value and word indexes of one field from records already in the database. FieldKeys
 * turns each stored value into key records and keeps those of the wanted indexes; once sorted,
 * they reach writeRebuiltIndexes as a source. RebuildWriter groups them into work copies of the
 * index files, while the posting lists go to the end of the two shared pools. valueListFromIndex
 * then derives a fixed-width value list from the bytes of an index.
 */
#include "key_rebuild.h"

#include <cstdio>
#include <cstring>

#include "tolmeris/indexing/file_appender.h"
#include "tolmeris/indexing/index_build.h"
#include "tolmeris/indexing/record_analysis.h"
#include "tolmeris/update/record_rewrite.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/index_files.h"
#include "tolmeris/value_list.h"

namespace tolmeris::definer::modify {

namespace {

std::string numbered(const char* format, int field) {
  char name[32];
  std::snprintf(name, sizeof name, format, field);
  return name;
}

}  // namespace

// Field 7 gets find7.tmp here and find7.ftn for its words; the names are relative, and the writer
// puts the folder in front.
std::string valueIndexWork(int field) { return numbered("find%d.tmp", field); }
std::string wordIndexWork(int field) { return numbered("find%d.ftn", field); }
std::string adjacencyWork(int field) { return numbered("fadj%d.new", field); }
std::string valueListWork(int field) { return numbered("ft%d.new", field); }

FieldKeys::FieldKeys(FileSystem& fs, const definition::Definition& definition, int field,
                     const words::WordOptions& options, bool valueKeys, bool wordKeys)
    : fs_(fs), one_(definition), options_(options), valueKeys_(valueKeys), wordKeys_(wordKeys) {
  // Keeps the rest of the definition and narrows the fields to the chosen one, so the analysis
  // yields keys for it alone. An unknown number leaves the list empty, and keys then returns
  // failed.
  one_.fields.clear();
  for (const auto& f : definition.fields) {
    if (f.number == field) one_.fields.push_back(f);
  }
  // The records are in the database already: a value is neither required
  // again nor looked up among the others.
  for (auto& f : one_.fields) {
    f.checks.required = false;
    f.checks.noDuplicates = false;
  }
  // One slot, matching the single field in one_; keys refills it for every record.
  values_.resize(1);
}

// Appends to out without clearing it, so calls for successive records can collect into one buffer.
// On failed, out may already hold some keys of this record.
FieldKeys::Outcome FieldKeys::keys(const std::string& stored, int32_t record, indexing::IndexingHost& host,
                                   std::string* out) {
  if (one_.fields.empty()) return Outcome::failed;
  values_[0] = update::recordFileValue(one_.fields.front().type, stored);
  indexing::RecordKeys keys;
  if (!indexing::analyseRecordValues(fs_, one_, options_, host, values_, record, &keys)) return Outcome::failed;
  // Kept apart from failed: the analysis itself worked, but it rejected the value.
  if (!keys.rejects.empty()) return Outcome::refused;
  // Only the indexes that are rebuilt take the keys.
  const auto* p = reinterpret_cast<const uint8_t*>(keys.keyRecords.data());
  // Walks records made of a length word and that many bytes. With a length of 20 at offset 0, the
  // kind digit is at byte 8 and the next record starts at 22. The digit is the seventh byte after
  // the word, hence the minimum of 7.
  for (size_t at = 0; at + 2 <= keys.keyRecords.size();) {
    const size_t length = unpackWord(p + at);
    if (at + 2 + length > keys.keyRecords.size() || length < 7) return Outcome::failed;
    const int kind = p[at + 8] - '0';
    if ((kind == keyindex::kValueKey && valueKeys_) || (kind == keyindex::kWordKey && wordKeys_))
      out->append(keys.keyRecords, at, 2 + length);
    at += 2 + length;
  }
  return Outcome::ok;
}

namespace {

using indexing::FileAppender;

// Writes the sorted keys of the rebuilt indexes into their work copies.
class RebuildWriter : public indexing::KeyGrouper {
 public:
  // Keeps references to the settings and the host, so both must outlive the writer.
  RebuildWriter(FileSystem& fs, const RebuildSettings& s, indexing::IndexingHost& host)
      : fs_(fs), s_(s), host_(host) {}

  RebuildResult run(indexing::SortedSource& source, uint64_t size) {
    // The work copies are made before any key is read, so a field without keys still ends with
    // valid empty files and result 1.
    if (!openPools() || !createWorkCopies()) return fail();
    if (size > 0) {
      if (begin(host_, &s_.definition->fields, size) < 0) return fail();
      // The walk drives the overrides below: openIndex, writeKey for each grouped key, then
      // closeIndex. A result of 0 or less is handed on unchanged.
      const int walked = walk(source, host_, s_.nextRecord, true);
      if (walked <= 0) {
        result_.result = walked;
        return result_;
      }
    }
    // Success is reported only after the pools are on disk, since the new index entries point into
    // them.
    if (!lists_.closeDurably() || !runs_.closeDurably()) {
      host_.message("F008", path(keyindex::kRecordListPool));
      return fail();
    }
    result_.keys = keysWritten_;
    result_.result = 1;
    return result_;
  }

 private:
  std::string path(const std::string& name) const { return s_.folder + name; }
  RebuildResult fail() {
    result_.result = -1;
    return result_;
  }

  bool openPools() {
    for (const char* name : {keyindex::kRecordListPool, keyindex::kBitmapRunsPool}) {
      // Existing content is kept, and the appender starts at the current size. Offsets held by
      // other indexes therefore stay valid while the new lists go behind them.
      auto file = fs_.open(path(name), OpenMode::openOrCreate, Share::none);
      uint64_t size = 0;
      if (!file || !file->size(&size)) {
        host_.message("F002", path(name));
        return false;
      }
      (name == keyindex::kRecordListPool ? lists_ : runs_) = FileAppender(std::move(file), size);
    }
    return true;
  }

  const definition::FieldEntry* field() const {
    for (const auto& f : s_.definition->fields)
      if (f.number == s_.field) return &f;
    return nullptr;
  }

  std::string workName(int kind) const {
    return kind == keyindex::kValueKey ? valueIndexWork(s_.field) : wordIndexWork(s_.field);
  }

  // Every rebuilt index gets its work copy, empty when no key comes for it.
  bool createWorkCopies() {
    const definition::FieldEntry* f = field();
    if (!f) {
      host_.message("F003", path("fdef.def"));
      return false;
    }
    std::vector<std::string> names;
    if (s_.valueKeys) names.push_back(workName(keyindex::kValueKey));
    if (s_.wordKeys) names.push_back(workName(keyindex::kWordKey));
    // Value and word keys share one adjacency file name per field, so it is listed once if either
    // index needs it.
    const bool adjacency =
        s_.wordPositions && ((s_.valueKeys && keyindex::keepsAdjacency(f->type, 0, keyindex::kValueKey)) ||
                             (s_.wordKeys && keyindex::keepsAdjacency(f->type, 0, keyindex::kWordKey)));
    if (adjacency) names.push_back(adjacencyWork(s_.field));
    for (const std::string& name : names) {
      // Empties any leftover of an earlier run.
      auto file = fs_.open(path(name), OpenMode::createAlways, Share::none);
      if (!file || !file->flush()) {
        host_.message("F002", path(name));
        return false;
      }
    }
    return true;
  }

  bool openIndex(const indexing::IndexId& id) override {
    const definition::FieldEntry* f = field();
    // Keys of another field or of a sub-field have no place in these work copies, so they stop the
    // run.
    if (!f || id.field != s_.field || id.sub != 0) {
      host_.message("F003", path("fdef.def"));
      return false;
    }
    id_ = id;
    // The key length as the full build takes it (both of a field's indexes).
    if (!indexing::indexedField(s_.definition->fields, id.field, 0, &keyLength_, &displayName_)) {
      host_.message("F003", path("fdef.def"));
      return false;
    }
    indexName_ = workName(id.kind);
    // Opens the copy that createWorkCopies left empty and fills it from offset 0.
    auto file = fs_.open(path(indexName_), OpenMode::createAlways, Share::none);
    if (!file) {
      host_.message("F002", path(indexName_));
      return false;
    }
    index_ = FileAppender(std::move(file), 0);
    if (s_.wordPositions && keyindex::keepsAdjacency(f->type, 0, id.kind)) {
      auto adj = fs_.open(path(adjacencyWork(s_.field)), OpenMode::createAlways, Share::none);
      if (!adj) {
        host_.message("F002", path(adjacencyWork(s_.field)));
        return false;
      }
      adjacency_ = FileAppender(std::move(adj), 0);
    }
    // Word pairs are gathered only while there is an adjacency file to take them.
    collectPairs_ = adjacency_.isOpen();
    keysInIndex_ = 0;
    return true;
  }

  bool closeIndex() override {
    bool ok = true;
    if (index_.isOpen() && !index_.closeDurably()) ok = false;
    if (adjacency_.isOpen() && !adjacency_.closeDurably()) ok = false;
    // Fresh appenders make isOpen false again, so the next index does not write into the adjacency
    // file of this one. Both files are closed even if the first close fails.
    index_ = FileAppender();
    adjacency_ = FileAppender();
    if (!ok) host_.message("F008", path(indexName_));
    return ok;
  }
  void abandonIndex() override { closeIndex(); }

  bool append(FileAppender& file, const std::string& name, std::string_view bytes) {
    // Tested before writing, because offsets into these files are stored as int32_t and must not
    // outgrow that field.
    if (file.length() + bytes.size() > keyindex::kMaxFileOffset || !file.append(bytes)) {
      host_.message("F008", path(name));
      return false;
    }
    return true;
  }

  // The same key record as a full indexing run writes for the collected key.
  bool writeKey() override {
    keyindex::KeyEntry entry;
    work_.clear();
    // The encoder picks the pool as well as the bytes, so the pool is known only after this call.
    entry.pool = indexing::encodePostings(records_, ascending_, &work_);
    entry.records = static_cast<int32_t>(records_.size());
    entry.occurrences = static_cast<int32_t>(std::min<int64_t>(count_, INT32_MAX));
    FileAppender& pool = entry.pool == keyindex::Pool::recordList ? lists_ : runs_;
    // Read before the append, so it is the start of the block: with 500 bytes in the pool and a
    // block of 40, the entry holds 500 and the next one 540.
    entry.postings = static_cast<int32_t>(pool.length());
    if (!append(pool, entry.pool == keyindex::Pool::recordList ? keyindex::kRecordListPool : keyindex::kBitmapRunsPool,
                work_))
      return false;
    entry.adjacency = 0;
    if (adjacency_.isOpen()) {
      keyindex::sortOccurrences(occurrences_);
      entry.adjacency = static_cast<int32_t>(adjacency_.length());
      // The buffer can be reused because the postings have already been written.
      work_.clear();
      keyindex::appendAdjacencyBlock(work_, occurrences_);
      if (!append(adjacency_, adjacencyWork(s_.field), work_)) return false;
    }
    // Written last, when the blocks that the entry points to are already in their files.
    return writeIndexRecord(index_, path(indexName_), entry, host_);
  }

  FileSystem& fs_;
  const RebuildSettings& s_;
  indexing::IndexingHost& host_;
  RebuildResult result_;
  FileAppender lists_, runs_, index_, adjacency_;
  std::string indexName_;
  std::vector<int32_t> ascending_;
  std::string work_;
};

}  // namespace

RebuildResult writeRebuiltIndexes(FileSystem& fs, indexing::SortedSource& source, uint64_t size,
                                  const RebuildSettings& settings, indexing::IndexingHost& host) {
  RebuildWriter writer(fs, settings, host);
  return writer.run(source, size);
}

std::optional<std::string> valueListFromIndex(std::span<const uint8_t> index, size_t keyLength, size_t width) {
  const size_t record = keyLength + keyindex::kEntryBytes;
  // A size that is not a whole number of records means a wrong key length or a cut file. An empty
  // index passes and gives an empty list.
  if (keyLength == 0 || width == 0 || index.size() % record != 0) return std::nullopt;
  std::string out;
  for (size_t at = 0; at < index.size(); at += record) {
    const std::string_view key = keyindex::recordKey(index.data() + at, keyLength);
    // Zero-filled, so a short key is padded and a long one cut: at width 4, "ab" gets two zero
    // bytes and "abcdef" becomes "abcd". Slots follow the order of the index.
    std::string slot(width, '\0');
    std::memcpy(slot.data(), key.data(), std::min(width, key.size()));
    out += slot;
  }
  return out;
}

}  // namespace tolmeris::definer::modify
