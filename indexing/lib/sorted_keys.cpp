/*
 * Turns a sorted stream of key records into key indexes, holding one key's occurrences at a time.
 * walk gathers equal keys through startKey and addOccurrence, and calls writeKey, closeIndex and
 * openIndex as the key or the index changes. A key is written only once the next key or the end of
 * the stream shows that it is complete. Results are 1 when done, 0 for empty input or an
 * interruption, -1 for a failure.
 */
#include "tolmeris/indexing/sorted_keys.h"

#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/key_compare.h"

namespace tolmeris::indexing {

// The keys come in the order of the sort work file (read from it, or from
// memory in the same order): a key out of order is named a fault of it.

void KeyGrouper::startKey(std::string_view key, const SortRecord& r) {
  key_.assign(key);
  records_.clear();
  occurrences_.clear();
  count_ = 0;
  lastRecord_ = 0;
  addOccurrence(r);
}

void KeyGrouper::addOccurrence(const SortRecord& r) {
  ++count_;
  if (collectPairs_) occurrences_.push_back({r.record, r.position});
  // Only the last number is compared, so a record's occurrences must be adjacent to count as one
  // record: 1, 1, 2 give a count_ of 3 and two entries in records_.
  if (records_.empty() || r.record != lastRecord_) {
    records_.push_back(r.record);
    lastRecord_ = r.record;
  }
}

int KeyGrouper::begin(IndexingHost& host, const void* fields, uint64_t size) {
  if (!fields) {
    host.message("F003", kSortWorkFile);
    return -1;
  }
  host.progressRange(static_cast<uint32_t>(size / 1000));
  if (size == 0) {
    host.beep();
    host.message("S035");
    return 0;
  }
  return 1;
}

bool KeyGrouper::writeIndexRecord(FileAppender& index, const std::string& path, const keyindex::KeyEntry& entry,
                                  IndexingHost& host) {
  // The zero fill pads a short key: "AB123" at length 6 is followed by one NUL, while a key of 6
  // bytes has none.
  record_.assign(keyLength_ + keyindex::kEntryBytes, '\0');
  keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(record_.data()), keyLength_, key_, entry);
  if (!index.append(record_)) {
    host.message("F008", path);
    return false;
  }
  keyDone(host);
  return true;
}

void KeyGrouper::keyDone(IndexingHost& host) {
  ++keysInIndex_;
  ++keysWritten_;
  host.keysWritten(displayName_, keysInIndex_);
  host.progressPosition(static_cast<uint32_t>(bytesRead_ / 1000));
}

int KeyGrouper::walk(SortedSource& source, IndexingHost& host, int32_t limit, bool lookForInterruption) {
  bool haveKey = false;
  SortRecord r;
  while (true) {
    const SourceStatus status = source.next(&r);
    if (status == SourceStatus::end) break;
    if (status == SourceStatus::told) return -1;
    // Every record number must have its place in the run.
    if (status != SourceStatus::record || r.record < 1 || r.record >= limit) {
      host.message("F003", kSortWorkFile);
      return -1;
    }
    bytesRead_ = source.bytesRead();
    const IndexId id{r.field, r.subField, r.kind};
    std::string_view key = r.key.substr(0, std::min(r.key.find('\0'), r.key.size()));
    if (!haveKey || !(id == id_)) {
      // A file out of order would make an index twice, the second over the first.
      if (haveKey && id < id_) {
        host.message("F003", kSortWorkFile);
        return -1;
      }
      if (haveKey) {
        // Looked at only between two indexes, while the old one's last key is still unwritten, so
        // that index is abandoned, not closed.
        if (lookForInterruption && host.interrupted()) {
          host.beep();
          host.message("S036");
          abandonIndex();
          return 0;
        }
        if (!writeKey() || !closeIndex()) return -1;
      }
      if (!openIndex(id)) return -1;
      startKey(key.substr(0, std::min(key.size(), keyLength_)), r);
      haveKey = true;
      continue;
    }
    // The cut can make neighbours equal: at length 4, "decreta" and "decreto" both become "decr"
    // and share one index record.
    key = key.substr(0, std::min(key.size(), keyLength_));
    const int c = compareKeyTexts(key, key_);
    if (c == 0) {
      addOccurrence(r);
      continue;
    }
    if (c < 0) {
      host.message("F003", kSortWorkFile);
      return -1;
    }
    if (!writeKey()) return -1;
    startKey(key, r);
  }
  if (haveKey && (!writeKey() || !closeIndex())) return -1;
  return 1;
}

}  // namespace tolmeris::indexing
