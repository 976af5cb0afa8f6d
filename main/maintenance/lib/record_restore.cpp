#include "record_restore.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "tolmeris/indexing/index_build.h"
#include "tolmeris/indexing/index_merge.h"
#include "tolmeris/indexing/record_analysis.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/record_store.h"
#include "tolmeris/restore_list.h"
#include "tolmeris/tokenizer.h"
#include "tolmeris/indexing/value_rules.h"

namespace tolmeris::maintenance {

namespace {

constexpr char kImageFile[] = "fimg.ind";

bool isUniqueIndex(const definition::FieldEntry& f, int sub) {
  if (sub > 0) return f.subFields[static_cast<size_t>(sub - 1)].checks.noDuplicates;
  return f.type == kAutonumber || (f.checks.noDuplicates && indexing::isUniqueType(f.type));
}

// 1 no unique value of the keys is held by a record other than `record`; 0
// one is ("Q046"); -1 failed.
int checkUnique(const Database& db, const std::string& keyRecords, int32_t record, const Report& report) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(keyRecords.data());
  std::unique_ptr<File> lists, runs;
  for (size_t at = 0; at + 2 <= keyRecords.size();) {
    const size_t length = unpackWord(bytes + at);
    keyindex::SortRecord r;
    if (at + 2 + length > keyRecords.size() || !keyindex::parseSortRecord({bytes + at + 2, length}, &r)) return -1;
    at += 2 + length;
    if (r.kind != keyindex::kValueKey) continue;
    size_t keyLength = 0;
    std::string name;
    const definition::FieldEntry* f =
        indexing::indexedField(db.definition.fields, r.field, r.subField, &keyLength, &name);
    if (!f || !isUniqueIndex(*f, r.subField)) continue;
    const std::string indexName = keyindex::keyIndexFileName(r.field, r.subField, keyindex::kValueKey);
    auto index = db.fs.open(db.folder + indexName, OpenMode::read);
    if (!index) continue;  // no index: no value is held
    const std::string key(r.key.substr(0, std::min(r.key.size(), keyLength)));
    keyindex::ReadStatus status;
    const int64_t found = keyindex::findKey(*index, keyLength, key, &status);
    std::vector<uint8_t> keyRecord(keyLength + keyindex::kEntryBytes);
    if (status != keyindex::ReadStatus::ok ||
        (found >= 0 && !index->readExact(static_cast<uint64_t>(found), keyRecord.data(), keyRecord.size()))) {
      report("F003", db.folder + indexName, {});
      return -1;
    }
    if (found < 0) continue;
    const keyindex::KeyEntry e = keyindex::decodeKeyEntry(keyRecord.data(), keyLength);
    if (e.postings == keyindex::kNone) continue;
    auto& pool = e.pool == keyindex::Pool::bitmapRuns ? runs : lists;
    const char* poolName = e.pool == keyindex::Pool::bitmapRuns ? keyindex::kBitmapRunsPool : keyindex::kRecordListPool;
    if (!pool) pool = db.fs.open(db.folder + poolName, OpenMode::read);
    std::vector<int32_t> holders;
    if (!pool || keyindex::readPostings(*pool, e.postings, e.pool, &holders) != keyindex::ReadStatus::ok) {
      report("F003", db.folder + poolName, {});
      return -1;
    }
    for (int32_t h : holders) {
      if (h != record) {
        report("Q046", std::string(indexing::cutTrailingBlanks(key)), name);
        return 0;
      }
    }
  }
  return 1;
}

// A stored text's values, or nullopt (reported "F003").
std::optional<std::vector<std::string>> storedValues(const Database& db, const std::string& stored,
                                                     const std::string& from, const Report& report) {
  std::string text = stored;
  auto values =
      records::finishText(&text, db.definition.textsCoded()) == records::TextStatus::ok
          ? records::splitRecordText(text, db.definition.fields.size())
          : std::nullopt;
  if (!values) report("F003", from, {});
  return values;
}

bool hasImageField(const definition::Definition& def) {
  for (const auto& f : def.fields) {
    if (f.type == kImage) return true;
  }
  return false;
}

}  // namespace

int readVersionText(const Database& db, const VersioneLog& version, std::string* stored, const Report& report) {
  const std::string logPath = db.folder + deletion_log::kFileName;
  auto log = db.fs.open(logPath, OpenMode::read, Share::read);
  if (!log) {
    report("F002", logPath, {});
    return -1;
  }
  uint64_t size = 0;
  uint8_t head[deletion_log::kHeadSize];
  if (!log->size(&size)) {
    report("F003", logPath, {});
    return -1;
  }
  // The head as the search found it, read again: another user may have
  // restored it or replaced the log meanwhile.
  if (version.textOffset < deletion_log::kHeadSize || version.length < 0 ||
      version.textOffset + static_cast<uint64_t>(version.length) > size ||
      !log->readExact(version.textOffset - deletion_log::kHeadSize, head, sizeof head) ||
      unpackWord(head) != version.kind || unpackLong(head + 10) != version.record ||
      unpackLong(head + 14) != version.length ||
      (version.kind != deletion_log::kDeleted && version.kind != deletion_log::kOldText)) {
    report("Q063", {}, {});
    return 0;
  }
  stored->assign(static_cast<size_t>(version.length), '\0');
  if (version.length > 0 && !log->readExact(version.textOffset, stored->data(), stored->size())) {
    report("F003", logPath, {});
    return -1;
  }
  return 1;
}

namespace {

// The new copies that the merge left, to be moved over their live files.
std::vector<restore_list::Move> pendingMoves(const Database& db) {
  // The adjacency copies first: each holds the whole live file and the new
  // blocks after it, so that the live key indexes still read it as before,
  // and a new key index never points at blocks that its live adjacency file
  // lacks.
  std::vector<restore_list::Move> moves;
  const auto copies = indexing::possibleCopies(db.definition.fields);
  for (bool adjacency : {true, false}) {
    for (const auto& c : copies) {
      const bool isAdjacency = c.live.rfind("fadj", 0) == 0 || c.live.rfind("ad", 0) == 0;
      if (isAdjacency == adjacency && db.fs.exists(db.folder + c.copy)) moves.push_back({c.copy, c.live});
    }
  }
  return moves;
}

}  // namespace

int ripristinaRecord(const Database& db, indexing::IndexingHost& host, int32_t record, int32_t nextRecord,
                     const VersioneLog& version, const std::string& sortPath, const SortAndMerge& merge,
                     const Report& report, Restored* out) {
  if (record < 1 || record >= nextRecord || version.record != record) {
    report("Q074", {}, {});
    return 0;
  }
  if (!update::settleUnfinishedUpdates(db, host, report)) return -1;
  const std::string logPath = db.folder + deletion_log::kFileName;
  std::string stored;
  if (const int read = readVersionText(db, version, &stored, report); read <= 0) return read;
  const auto values = storedValues(db, stored, logPath, report);
  if (!values) return -1;

  // The restored text's keys, and the check of its unique values.
  words::StopWordList stopList;
  words::WordOptions options;
  if (!update::readWordOptions(db, &stopList, &options, report)) return -1;
  std::vector<std::string> fileValues;
  for (size_t i = 0; i < values->size(); ++i)
    fileValues.push_back(update::recordFileValue(db.definition.fields[i].type, (*values)[i]));
  indexing::RecordKeys keys;
  if (!indexing::analyseRecordValues(db.fs, db.definition, options, host, fileValues, record, &keys)) return -1;
  if (const int unique = checkUnique(db, keys.keyRecords, record, report); unique <= 0) return unique;

  // The text first, past the end of ftext.ind: nothing points at it yet.
  const std::string textPath = db.folder + records::kTextFile;
  const std::string pntPath = db.folder + records::kPntFile;
  records::RecordPnt entry;
  {
    auto pnt = db.fs.open(pntPath, OpenMode::read);
    if (!pnt) {
      report("F002", pntPath, {});
      return -1;
    }
    const auto status = records::readEntry(*pnt, record, &entry);
    if (status != records::TextStatus::ok && status != records::TextStatus::deleted) {
      report("F003", pntPath, {});
      return -1;
    }
  }
  const bool wasLive = entry.textOffset != records::kNone;
  uint64_t textEnd = 0;
  {
    auto texts = db.fs.open(textPath, OpenMode::readWrite, Share::none);
    if (!texts || !texts->size(&textEnd)) {
      report("F002", textPath, {});
      return -1;
    }
    if (textEnd + stored.size() > keyindex::kMaxFileOffset || !texts->write(textEnd, stored.data(), stored.size()) ||
        !texts->flush()) {
      texts->truncate(textEnd);
      report("F008", textPath, {});
      return -1;
    }
  }

  // A live record's present keys leave its indexes under the journal.
  if (wasLive) {
    auto session = update::Session::begin(db, host, update::kRecordUpdate, report);
    if (!session) return -1;
    std::string present;
    {
      auto texts = db.fs.open(textPath, OpenMode::read);
      if (!texts || records::readStoredText(*texts, entry, &present) != records::TextStatus::ok) {
        report("F003", textPath, {});
        return -1;
      }
    }
    const auto presentValues = storedValues(db, present, textPath, report);
    if (!presentValues || session->removeKeys(record, *presentValues) < 0) return -1;
    if (!session->close()) return -1;
  }

  // The new keys into new copies of the indexes.
  if (!keys.keyRecords.empty()) {
    {
      auto work = db.fs.open(sortPath, OpenMode::createAlways, Share::none);
      if (!work || !work->write(0, keys.keyRecords.data(), keys.keyRecords.size()) || !work->flush()) {
        report("F008", sortPath, {});
        return -1;
      }
    }
    if (merge({.sortPath = sortPath, .record = record, .nextRecord = nextRecord}) < 0) return -1;
  }

  // The entry that points at the text (and its images): the images past the
  // end of fimg.ind, where nothing points at them yet.
  restore_list::RestoreEnd end;
  end.record = record;
  end.entry = entry;
  end.entry.textOffset = static_cast<int32_t>(textEnd);
  end.entry.textLength = static_cast<int32_t>(stored.size());
  if (hasImageField(db.definition)) {
    end.entry.imageOffset = records::kNone;
    end.entry.imageCount = 0;
    if (keys.imageCount > 0) {
      auto images = db.fs.open(db.folder + kImageFile, OpenMode::openOrCreate, Share::none);
      uint64_t imageEnd = 0;
      if (!images || !images->size(&imageEnd) || imageEnd + keys.images.size() > keyindex::kMaxFileOffset ||
          !images->write(imageEnd, keys.images.data(), keys.images.size()) || !images->flush()) {
        report("F008", db.folder + kImageFile, {});
        return -1;
      }
      end.entry.imageOffset = static_cast<int32_t>(imageEnd);
      end.entry.imageCount = static_cast<uint16_t>(std::min(keys.imageCount, 0xFFFF));
    }
  }
  int32_t live = 0;
  if (!update::readCounter(db.lock, update::Counter::liveRecords, &live)) {
    report("F003", db.folder + "fdef.def", {});
    return -1;
  }
  end.live = wasLive ? live : live + 1;
  end.logHead = version.textOffset - deletion_log::kHeadSize;
  end.logRecord = version.record;
  end.logLength = version.length;
  end.moves = pendingMoves(db);

  // Committed from here on: the copies moved in, the entry pointed at the
  // text, the live count set and the version marked used, now or, when the
  // restore is cut short, by the next writer of the database.
  const auto tell = [&](const char* code, const std::string& insert) { report(code, insert, {}); };
  if (!restore_list::commit(db.fs, db.folder, end, tell)) return -1;
  if (!restore_list::apply(db.fs, db.folder, db.lock, end, tell)) return -1;
  if (out) *out = {wasLive, end.live};
  return 1;
}

}  // namespace tolmeris::maintenance
