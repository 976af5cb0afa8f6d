#include "tolmeris/recovery_replay.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/set_aside.h"

namespace tolmeris::recovery {

namespace {

using journal::RecordRecovery;

constexpr char kLogFile[] = "flogdb.log";
constexpr char kImageFile[] = "fimg.ind";
// A definition holds at most 65,535 entries with their checks and form.
constexpr uint64_t kDefinitionLimit = 64u << 20;
constexpr uint64_t kJournalLimit = 1u << 30;

std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

bool readWhole(File& file, uint64_t limit, std::string* out) {
  uint64_t size = 0;
  if (!file.size(&size) || size > limit) return false;
  out->assign(static_cast<size_t>(size), '\0');
  return size == 0 || file.readExact(0, out->data(), out->size());
}

const definition::FieldEntry* findField(const definition::Definition& d, int number) {
  for (const auto& f : d.fields) {
    if (f.number == number) return &f;
  }
  return nullptr;
}

bool isWordIndexType(uint16_t type) { return type >= kAlphanumericSpan && type <= kDbLinkSpan; }

class Replay {
 public:
  Replay(const Database& db, const Report& report) : db_(db), report_(report) {}

  Outcome run();

 private:
  std::string path(const std::string& name) const { return db_.folder + name; }
  bool readDefinition();
  bool soundJournal(std::span<const uint8_t> file, const std::vector<RecordRecovery>& records) const;
  bool finish() {
    if (!journal::writeMark(db_.lock, 'T')) {
      report_("F008", "");
      return false;
    }
    return true;
  }
  bool undo(const std::vector<RecordRecovery>& records);
  bool restoreDefinitionImage(const std::vector<RecordRecovery>& records);
  bool recountLiveRecords();
  bool checkUndoRecords(const std::vector<RecordRecovery>& records);
  bool notedRecordsReadable(const std::vector<RecordRecovery>& records);
  File* dataFile(int kind);
  bool cutLogBack(uint64_t length);
  File* indexFile(const std::string& name);
  bool restoreKeyRecord(const RecordRecovery& r);
  bool rederivePositions(const std::vector<RecordRecovery>& records);
  bool reorganise(int operation);
  bool swapIn(const std::string& live);
  bool restoreMissingLiveFiles();
  bool restructure(const RecordRecovery& first);
  bool stagedTextsUsable(const definition::Definition& d);
  bool installStagedTexts();

  const Database& db_;
  const Report& report_;
  definition::Definition definition_;
  std::map<int, std::unique_ptr<File>> dataFiles_;
  std::map<std::string, std::unique_ptr<File>> indexFiles_;
};

bool Replay::readDefinition() {
  std::string bytes;
  if (!readWhole(db_.lock, kDefinitionLimit, &bytes)) {
    report_("F003", path("fdef.def"));
    return false;
  }
  auto parsed = definition::readDefinition(bytesOf(bytes), false);
  if (!parsed.definition) return false;
  definition_ = std::move(*parsed.definition);
  return true;
}

bool isUndoKind(int kind) {
  switch (kind) {
    case journal::kPostingLists:
    case journal::kPostingBitmaps:
    case journal::kRecordPointers:
    case journal::kKeyIndex:
    case journal::kDeletionLog:
    case journal::kReindexRecord:
    case journal::kWordIndex:
    case journal::kRecordTexts:
    case journal::kLinks:
    case journal::kDefinition:
      return true;
    default:
      return false;
  }
}

// Whether the bytes after the journal's records can be a record whose write
// never finished: when its head is whole,
// the head names this database, a length that is not negative and no larger
// than any record written (a definition), and for an undo a file kind that
// an update writes. The records after the first of a long operation are
// not read, so only the first counts there.
bool Replay::soundJournal(std::span<const uint8_t> file, const std::vector<RecordRecovery>& records) const {
  auto undoes = [](int operation) {
    return !isRestructuring(operation) && !isReorganisation(operation) && !setaside::isSetAsideOperation(operation);
  };
  size_t end = 0;
  for (const auto& r : records) end += journal::kHeadSize + r.data.size();
  if (!records.empty() && !undoes(records.front().operation)) return true;
  for (const auto& r : records) {
    if (!isUndoKind(r.kind)) return false;
  }
  if (file.size() - end < journal::kHeadSize) return true;
  ByteReader head(file.subspan(end, journal::kHeadSize));
  const int32_t length = head.longAt(14);
  if (static_cast<int16_t>(head.wordAt(0)) != db_.code || length < 0 ||
      static_cast<uint64_t>(length) > kDefinitionLimit)
    return false;
  const int operation = static_cast<int16_t>(head.wordAt(8));
  const int operationOfUpdate = records.empty() ? operation : records.front().operation;
  return !undoes(operationOfUpdate) || isUndoKind(static_cast<int16_t>(head.wordAt(4)));
}

Outcome Replay::run() {
  // Another session may have repaired the database while this one waited for
  // the lock; the journal of a finished update must never be replayed.
  const auto mark = journal::readMark(db_.lock);
  if (!mark) {
    report_("F003", path("fdef.def"));
    return Outcome::failed;
  }
  if (*mark == static_cast<char>(definition::kMarkConsistent)) return Outcome::consistent;
  // Before the first file is put back (recovery_journal.h): a replay that
  // fails half-way is seen by the readers too.
  if (!journal::touchDefinition(db_.lock)) {
    report_("F008", path("fdef.def"));
    return Outcome::failed;
  }

  const std::string journalPath = path(journal::kFileName);
  auto journalFile = db_.fs.open(journalPath, OpenMode::readWrite, Share::none);
  if (!journalFile) {
    report_("F002", journalPath);
    return Outcome::failed;
  }
  std::string bytes;
  if (!readWhole(*journalFile, kJournalLimit, &bytes)) {
    report_("F003", journalPath);
    return Outcome::failed;
  }
  // A record cut off at the end never finished, so the change it was to
  // cover never started: it is left out. Bytes that no writer of this
  // database writes are damage, named: a repair that left part of the
  // journal out would declare the database sound without having undone it.
  const auto records = journal::decodeJournal(bytesOf(bytes));
  // The journal of another database repairs nothing here (the rebuild is offered).
  for (const auto& r : records) {
    if (r.database != db_.code) return Outcome::failed;
  }
  if (!soundJournal(bytesOf(bytes), records)) {
    report_("F003", journalPath);
    return Outcome::failed;
  }
  if (records.empty()) {
    if (!readDefinition() || !restoreMissingLiveFiles()) return Outcome::failed;
    return finish() ? Outcome::repaired : Outcome::failed;
  }
  const int operation = records.front().operation;
  bool done = false;
  if (isRestructuring(operation)) {
    done = restructure(records.front());
  } else if (setaside::isSetAsideOperation(operation)) {
    // A redefinition or a database deletion: finished or undone by its own
    // journal; a journal it cannot trust moves no file.
    const auto journalled = setaside::readJournalled(records);
    done = journalled && setaside::repair(db_, *journalled, report_);
  } else {
    if (!restoreDefinitionImage(records) || !readDefinition()) return Outcome::failed;
    done = isReorganisation(operation) ? reorganise(operation) : undo(records);
    // A record deletion lowers the live count inside its update, where no
    // before-image covers it: once the entries are back, it is counted anew.
    if (done && operation == kRecordDeletion) done = recountLiveRecords();
  }
  dataFiles_.clear();
  indexFiles_.clear();
  return done && finish() ? Outcome::repaired : Outcome::failed;
}

// ---- Undo of an ordinary update ----

// An update that rewrote the whole definition noted it first: the first
// image goes back (mark blank, the old length with it) before the definition
// is read, since the rewrite may have left it half written. An image that is
// no definition restores nothing, and the repair fails.
bool Replay::restoreDefinitionImage(const std::vector<RecordRecovery>& records) {
  const auto image = std::find_if(records.begin(), records.end(),
                                  [](const RecordRecovery& r) { return r.kind == journal::kDefinition; });
  if (image == records.end()) return true;
  if (image->offset != 0 || image->data.size() < definition::kFirstEntry ||
      !definition::readDefinition(bytesOf(image->data), false).definition) {
    report_("F003", path(journal::kFileName));
    return false;
  }
  std::string bytes = image->data;
  bytes[definition::kMark] = static_cast<char>(definition::kMarkUpdating);
  if (!db_.lock.write(0, bytes.data(), bytes.size()) || !db_.lock.truncate(bytes.size()) || !db_.lock.flush()) {
    report_("F008", path("fdef.def"));
    return false;
  }
  return true;
}

bool Replay::recountLiveRecords() {
  int32_t next = 0;
  if (!definition::readCounter(db_.lock, definition::Counter::nextRecord, &next)) {
    report_("F003", path("fdef.def"));
    return false;
  }
  const int64_t records = std::max<int64_t>(0, static_cast<int64_t>(next) - 1);
  // A database that holds no record entries yet has nothing to count.
  if (!db_.fs.exists(path(records::kPntFile))) return true;
  File* pnt = dataFile(journal::kRecordPointers);
  uint64_t size = 0;
  if (!pnt || !pnt->size(&size)) return false;
  const uint64_t entries = std::min<uint64_t>(size / records::kPntEntrySize, static_cast<uint64_t>(records));
  int32_t live = 0;
  std::string chunk;
  constexpr uint64_t kChunkEntries = 1 << 14;
  for (uint64_t first = 0; first < entries; first += kChunkEntries) {
    const uint64_t count = std::min(kChunkEntries, entries - first);
    chunk.resize(static_cast<size_t>(count * records::kPntEntrySize));
    if (!pnt->readExact(first * records::kPntEntrySize, chunk.data(), chunk.size())) {
      report_("F003", path(records::kPntFile));
      return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.data());
    for (uint64_t i = 0; i < count; ++i) {
      if (unpackLong(bytes + i * records::kPntEntrySize) >= 0) ++live;
    }
  }
  if (!definition::writeCounter(db_.lock, definition::Counter::liveRecords, live)) {
    report_("F008", "");
    return false;
  }
  return true;
}

// Whether the records whose word positions the undo derives again can be
// read once the undo has written: their entries of fpnt.pnt as the undo
// leaves them (the first image that the journal holds of an entry, else
// the entry on disk) and the field values of their texts. A journal that
// would leave one unreadable is refused before anything is written.
bool Replay::notedRecordsReadable(const std::vector<RecordRecovery>& records) {
  if (definition_.optionByte(definition::kWordPositions) == 0) return true;
  std::set<int32_t> noted;
  for (const auto& r : records) {
    if (r.kind == journal::kReindexRecord) noted.insert(r.offset);
  }
  if (noted.empty()) return true;
  File* pnt = dataFile(journal::kRecordPointers);
  auto texts = db_.fs.open(path(records::kTextFile), OpenMode::read, Share::readWrite);
  if (!pnt || !texts) return false;
  uint64_t pntSize = 0;
  if (!pnt->size(&pntSize)) return false;
  for (const int32_t record : noted) {
    const uint64_t at = uint64_t(record - 1) * records::kPntEntrySize;
    // The entry on disk, with every image the undo writes over any part of
    // it laid on in the undo's order (the journal's backwards: the first
    // image of a byte is what stays).
    std::string bytes(records::kPntEntrySize, '\0');
    std::vector<bool> known(records::kPntEntrySize, false);
    if (at < pntSize) {
      const size_t onDisk = static_cast<size_t>(std::min<uint64_t>(pntSize - at, records::kPntEntrySize));
      if (!pnt->readExact(at, bytes.data(), onDisk)) return false;
      std::fill(known.begin(), known.begin() + static_cast<std::ptrdiff_t>(onDisk), true);
    }
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      const RecordRecovery& r = *it;
      if (r.kind != journal::kRecordPointers || r.data.empty() || journal::isLogLengthNote(r)) continue;
      const uint64_t from = static_cast<uint64_t>(r.offset);
      const uint64_t begin = std::max(from, at);
      const uint64_t end = std::min(from + r.data.size(), at + records::kPntEntrySize);
      for (uint64_t b = begin; b < end; ++b) {
        bytes[static_cast<size_t>(b - at)] = r.data[static_cast<size_t>(b - from)];
        known[static_cast<size_t>(b - at)] = true;
      }
    }
    if (std::find(known.begin(), known.end(), false) != known.end()) return false;
    const records::RecordPnt e = records::unpackPnt(bytesOf(bytes));
    if (e.textOffset == records::kNone) continue;  // deleted: no positions are derived
    std::string text;
    if (records::readStoredText(*texts, e, &text) != records::TextStatus::ok ||
        records::finishText(&text, definition_.textsCoded()) != records::TextStatus::ok ||
        !records::splitRecordText(text, definition_.fields.size()))
      return false;
  }
  return true;
}

bool Replay::checkUndoRecords(const std::vector<RecordRecovery>& records) {
  for (const auto& r : records) {
    if (r.offset < 0) return false;
    const auto length = static_cast<int64_t>(r.data.size());
    switch (r.kind) {
      case journal::kPostingLists:
      case journal::kPostingBitmaps:
      case journal::kRecordPointers:
      case journal::kDeletionLog:
      case journal::kLinks: {
        // The note of the deletion log's length needs no bytes of the log:
        // the log is cut back to it when it is longer, and left as it is else.
        if (journal::isLogLengthNote(r)) break;
        File* file = r.data.empty() ? nullptr : dataFile(r.kind);
        if (r.data.empty()) break;
        uint64_t size = 0;
        if (!file || !file->size(&size)) return false;
        // A before-image covers bytes that were there; one of the deletion
        // log may stand at its very end (older writers noted the log's end so).
        const uint64_t end = static_cast<uint64_t>(r.offset) + static_cast<uint64_t>(length);
        if (r.kind == journal::kDeletionLog ? static_cast<uint64_t>(r.offset) > size : end > size) return false;
        break;
      }
      case journal::kKeyIndex:
      case journal::kWordIndex: {
        const definition::FieldEntry* f = findField(definition_, r.field);
        if (!f || r.subField < 0) return false;
        const size_t keyLength = keyindex::keyLength(*f, r.subField);
        if (keyLength == 0 || r.data.size() != keyLength + keyindex::kEntryBytes) return false;
        // The undo finds each key record by its key, and no undo changes a
        // key: a key that is not there now never will be. A key that the
        // update was inserting (operation 6) may be missing: the new index
        // never replaced the old one, and there is nothing to undo.
        if (r.operation == 1 || r.operation == 2) {
          const int kind = r.kind == journal::kWordIndex ? keyindex::kWordKey : keyindex::kValueKey;
          File* index = indexFile(keyindex::keyIndexFileName(r.field, r.subField, kind));
          keyindex::ReadStatus status;
          if (!index || keyindex::findKey(*index, keyLength,
                                          keyindex::recordKey(reinterpret_cast<const uint8_t*>(r.data.data()),
                                                              keyLength),
                                          &status) < 0)
            return false;
        }
        break;
      }
      case journal::kReindexRecord: {
        // Its data names whole keys of the field's position index.
        const definition::FieldEntry* f = findField(definition_, r.field);
        if (!f || r.subField < 0 || r.offset < 1) return false;
        const size_t keyLength = keyindex::keyLength(*f, r.subField);
        if (!r.data.empty() && (keyLength == 0 || r.data.size() % keyLength != 0)) return false;
        break;
      }
      case journal::kRecordTexts:
        break;
      case journal::kDefinition:
        // Put back before this check ran (restoreDefinitionImage).
        break;
      default:
        return false;
    }
  }
  return notedRecordsReadable(records);
}

File* Replay::dataFile(int kind) {
  auto it = dataFiles_.find(kind);
  if (it != dataFiles_.end()) return it->second.get();
  const char* name = nullptr;
  const char* shown = nullptr;
  switch (kind) {
    case journal::kPostingLists: name = keyindex::kRecordListPool, shown = "FSTRBIN1.PNT"; break;
    case journal::kPostingBitmaps: name = keyindex::kBitmapRunsPool, shown = "FSTRBIN2.PNT"; break;
    case journal::kRecordPointers: name = records::kPntFile, shown = "FPNT.PNT"; break;
    case journal::kDeletionLog: name = kLogFile, shown = "FLOGDB.LOG"; break;
    case journal::kLinks: name = links::kLinkFile, shown = "PNTLINK.PNT"; break;
    default: return nullptr;
  }
  auto file = db_.fs.open(path(name), OpenMode::readWrite, Share::none);
  if (!file) {
    report_("F002", shown);
    return nullptr;
  }
  return (dataFiles_[kind] = std::move(file)).get();
}

// The deletion log cut back to the length that the update noted before its
// first entry: the entries of an update that is undone go with it. A log
// that is missing or no longer than that holds nothing of the update.
bool Replay::cutLogBack(uint64_t length) {
  if (!db_.fs.exists(path(kLogFile))) return true;
  File* log = dataFile(journal::kDeletionLog);
  uint64_t size = 0;
  if (!log || !log->size(&size)) return false;
  return size <= length || log->truncate(length);
}

File* Replay::indexFile(const std::string& name) {
  auto it = indexFiles_.find(name);
  if (it != indexFiles_.end()) return it->second.get();
  auto file = db_.fs.open(path(name), OpenMode::readWrite, Share::none);
  if (!file) {
    report_("F002", path(name));
    return nullptr;
  }
  return (indexFiles_[name] = std::move(file)).get();
}

bool Replay::restoreKeyRecord(const RecordRecovery& r) {
  if (r.operation != 1 && r.operation != 2 && r.operation != 6) return true;
  const definition::FieldEntry* f = findField(definition_, r.field);
  const size_t keyLength = keyindex::keyLength(*f, r.subField);
  const int kind = r.kind == journal::kWordIndex ? keyindex::kWordKey : keyindex::kValueKey;
  const std::string name = keyindex::keyIndexFileName(r.field, r.subField, kind);
  // A new index that never replaced a live one leaves nothing to undo.
  if (r.operation == 6 && !db_.fs.exists(path(name))) return true;
  File* index = indexFile(name);
  if (!index) return false;
  std::string image = r.data;
  // The key is found by its text: the index may have been rebuilt around it.
  const auto key = keyindex::recordKey(reinterpret_cast<const uint8_t*>(image.data()), keyLength);
  keyindex::ReadStatus status;
  const int64_t at = keyindex::findKey(*index, keyLength, key, &status);
  if (status != keyindex::ReadStatus::ok) return false;
  if (at < 0) return r.operation == 6;
  if (r.operation == 6) packLong(keyindex::kNone, image.data() + keyLength);
  return index->write(static_cast<uint64_t>(at), image.data(), image.size());
}

bool Replay::undo(const std::vector<RecordRecovery>& records) {
  if (!checkUndoRecords(records)) return false;
  // In reverse: when an update journalled the same bytes twice, the first
  // image is the state before the update.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const RecordRecovery& r = *it;
    switch (r.kind) {
      case journal::kPostingLists:
      case journal::kPostingBitmaps:
      case journal::kRecordPointers:
      case journal::kDeletionLog:
      case journal::kLinks:
        if (journal::isLogLengthNote(r)) {
          if (!cutLogBack(static_cast<uint64_t>(r.offset))) return false;
          break;
        }
        if (r.data.empty()) break;
        if (File* f = dataFile(r.kind); !f || !f->write(static_cast<uint64_t>(r.offset), r.data.data(), r.data.size()))
          return false;
        break;
      case journal::kKeyIndex:
      case journal::kWordIndex:
        if (!restoreKeyRecord(r)) return false;
        break;
      default:
        break;
    }
  }
  for (auto& [kind, file] : dataFiles_) {
    if (!file->flush()) return false;
  }
  for (auto& [name, file] : indexFiles_) {
    if (!file->flush()) return false;
  }
  // Word positions come from the texts, which are now the ones from before
  // the update.
  return rederivePositions(records);
}

bool Replay::rederivePositions(const std::vector<RecordRecovery>& records) {
  if (definition_.optionByte(definition::kWordPositions) == 0) return true;
  // The keys that the notes of each record's field name: the keys the
  // update gave the record, whose chains may hold it though its restored
  // text does not.
  std::map<std::tuple<int, int, int32_t>, std::vector<std::string>> gained;
  for (const auto& r : records) {
    if (r.kind != journal::kReindexRecord) continue;
    auto& keys = gained[{r.field, r.subField, r.offset}];
    const definition::FieldEntry* f = findField(definition_, r.field);
    const size_t keyLength = f ? keyindex::keyLength(*f, r.subField) : 0;
    if (keyLength == 0) continue;
    for (size_t at = 0; at + keyLength <= r.data.size(); at += keyLength) keys.push_back(r.data.substr(at, keyLength));
  }
  std::set<std::tuple<int, int, int32_t>> done;
  for (const auto& r : records) {
    if (r.kind != journal::kReindexRecord) continue;
    if (!done.insert({r.field, r.subField, r.offset}).second) continue;
    const definition::FieldEntry* f = findField(definition_, r.field);
    const std::string indexName = keyupdate::positionIndexName(*f, r.subField);
    if (indexName.empty() || !db_.fs.exists(path(keyindex::adjacencyFileName(r.field, r.subField))) ||
        !db_.fs.exists(path(indexName)))
      continue;
    File* pnt = dataFile(journal::kRecordPointers);
    File* index = indexFile(indexName);
    if (!pnt || !index) return false;
    records::RecordPnt entry;
    const auto status = records::readEntry(*pnt, r.offset, &entry);
    if (status == records::TextStatus::deleted) continue;  // a deleted record has no positions to keep
    if (status != records::TextStatus::ok) return false;
    const OpenDatabase kdb{db_.fs, db_.folder, definition_, db_.lock, db_.code, db_.codePage};
    if (keyupdate::aggiornaChiaviDoc(kdb, *pnt, *index, r.field, r.subField - 1, r.offset, report_,
                                     gained[{r.field, r.subField, r.offset}]) < 0)
      return false;
  }
  return true;
}

// ---- Reorganisations ----

bool Replay::swapIn(const std::string& live) {
  const std::string f = path(live);
  const std::string n = path(copyName(live, 'n'));
  const std::string o = path(copyName(live, 'o'));
  if (db_.fs.exists(n)) {
    if (!db_.fs.rename(n, f, true)) return false;
  } else if (!db_.fs.exists(f) && db_.fs.exists(o)) {
    // Never lose a live file: its old copy is all there is.
    return db_.fs.rename(o, f, false);
  }
  return !db_.fs.exists(o) || db_.fs.remove(o);
}

bool Replay::reorganise(int operation) {
  for (const std::string& live : reorganisedFiles(operation, definition_)) {
    if (!swapIn(live)) {
      report_("F008", "");
      return false;
    }
  }
  return true;
}

bool Replay::restoreMissingLiveFiles() {
  std::set<std::string> names;
  for (int op = 11; op <= 14; ++op) {
    for (auto& n : reorganisedFiles(op, definition_)) names.insert(n);
  }
  for (const std::string& live : names) {
    const std::string o = path(copyName(live, 'o'));
    if (!db_.fs.exists(path(live)) && db_.fs.exists(o) && !db_.fs.rename(o, path(live), false)) return false;
  }
  return true;
}

// ---- Field restructuring ----

// Whether the staged texts of a restructuring may replace the live ones:
// the pointers must cover every record of `d` and point inside the texts they
// go with; anything else is a stale copy from another run. Both already
// moved in (or only the pointers left, after the texts moved) is fine.
bool Replay::stagedTextsUsable(const definition::Definition& d) {
  const std::string pntNew = path(kStagedPnt);
  const std::string textNew = path(kStagedText);
  const bool havePnt = db_.fs.exists(pntNew);
  const bool haveText = db_.fs.exists(textNew);
  if (!havePnt) return !haveText;
  std::string pnt;
  if (!readWholeFile(db_.fs, pntNew, &pnt, kJournalLimit) || pnt.size() % records::kPntEntrySize != 0) return false;
  const int32_t next = d.optionLong(definition::kNextRecord);
  if (next > 1 && pnt.size() / records::kPntEntrySize < static_cast<size_t>(next - 1)) return false;
  auto texts = db_.fs.open(haveText ? textNew : path(records::kTextFile), OpenMode::read, Share::readWrite);
  uint64_t textSize = 0;
  if (!texts || !texts->size(&textSize)) return false;
  for (size_t at = 0; at < pnt.size(); at += records::kPntEntrySize) {
    const auto e = records::unpackPnt(bytesOf(pnt).subspan(at, records::kPntEntrySize));
    if (e.textOffset != records::kNone && !records::textInside(e.textOffset, e.textLength, textSize)) return false;
  }
  return true;
}

bool Replay::installStagedTexts() {
  const std::string pntNew = path(kStagedPnt);
  const std::string textNew = path(kStagedText);
  if (db_.fs.exists(textNew) && !db_.fs.rename(textNew, path(records::kTextFile), true)) return false;
  return !db_.fs.exists(pntNew) || db_.fs.rename(pntNew, path(records::kPntFile), true);
}

bool Replay::restructure(const RecordRecovery& first) {
  // The journal record holds the definition that the restructuring commits.
  std::optional<definition::Definition> committed;
  if (!first.data.empty()) {
    auto parsed = definition::readDefinition(bytesOf(first.data), false);
    if (!parsed.definition) return false;
    committed = std::move(*parsed.definition);
  } else if (!readDefinition()) {
    return false;
  }
  // Nothing is written before it is known that the repair can be finished.
  if (!stagedTextsUsable(committed ? *committed : definition_)) return false;
  if (committed) {
    std::string bytes = first.data;
    bytes[0] = static_cast<char>(definition::kMarkUpdating);
    if (!db_.lock.write(0, bytes.data(), bytes.size()) || !db_.lock.truncate(bytes.size()) ||
        !db_.lock.flush()) {
      report_("F008", "");
      return false;
    }
    definition_ = std::move(*committed);
  }
  const int operation = first.operation;
  const int field = first.field;
  // The journal stores the field's type as the writer's argument + 1.
  const int type = first.subField - 1;
  auto removeIfThere = [&](const std::string& name) { return !db_.fs.exists(path(name)) || db_.fs.remove(path(name)); };
  bool ok = true;
  if (operation == kFieldInsertion) {
    const definition::FieldEntry* inserted = nullptr;
    for (const auto& f : definition_.fields) {
      if (f.number == field) inserted = &f;
    }
    if (!inserted) return false;
    const bool positions = definition_.optionByte(definition::kWordPositions) != 0;
    for (const std::string& name : insertedFieldFiles(*inserted, positions)) {
      auto created = db_.fs.open(path(name), OpenMode::createAlways, Share::none);
      if (!created || !created->flush()) {
        report_("F002", path(name));
        return false;
      }
    }
  }
  // Every staged file still present goes in.
  for (const StagedFile& f : restructureStagedFiles(operation, field)) {
    if (ok && db_.fs.exists(path(f.staged))) ok = db_.fs.rename(path(f.staged), path(f.live), true);
  }
  if (ok && operation == kFieldModification) {
    // A live file is removed only when the field's new type keeps no such file.
    int newType = type;
    for (const auto& f : definition_.fields) {
      if (f.number == field) newType = f.type;
    }
    for (const std::string& name : modificationObsoleteFiles(field, type, newType)) ok = ok && removeIfThere(name);
  }
  if (!ok || !installStagedTexts()) {
    report_("F008", "");
    return false;
  }
  if (operation == kFieldDeletion) {
    // The deleted field's files go once the texts and pointers that no
    // longer name them are in. The new definition never reads them: one
    // that another user still holds is named and left, and the database
    // opens all the same.
    for (const std::string& name : deletedFieldFiles(field, type)) {
      if (!removeIfThere(name)) report_("F002", path(name));
    }
    if (type == kImage && !db_.fs.open(path(kImageFile), OpenMode::createAlways, Share::none))
      report_("F002", path(kImageFile));
  }
  // The deletion log names record numbers of the texts that were replaced.
  return removeIfThere(kLogFile);
}

}  // namespace

std::vector<StagedFile> modificationStagedFiles(int field) {
  char name[32];
  std::vector<StagedFile> out;
  auto add = [&](const char* staged, const char* live) {
    std::snprintf(name, sizeof name, staged, field);
    std::string s = name;
    std::snprintf(name, sizeof name, live, field);
    out.push_back({s, name});
  };
  add("find%d.tmp", "find%d.ind");
  add("find%d.ftn", "find%d.ftx");
  add("fadj%d.new", "fadj%d.ind");
  add("ft%d.new", "ft%d.tab");
  out.push_back({"tolmdata.new", "tolmdata.ind"});
  out.push_back({"flayout.new", "flayout.def"});
  return out;
}

std::vector<StagedFile> restructureStagedFiles(int operation, int field) {
  if (operation == kFieldModification) return modificationStagedFiles(field);
  return {{"tolmdata.new", "tolmdata.ind"}, {"flayout.new", "flayout.def"}, {"dblink.new", "dblink.inf"}};
}

namespace {

std::string numbered(const char* pattern, int field) {
  char name[32];
  std::snprintf(name, sizeof name, pattern, field);
  return name;
}

bool isValueListType(int type) {
  return type == kTable || type == kTableMulti || type == kTableSpan || type == kTableMultiSpan;
}

}  // namespace

std::vector<std::string> deletedFieldFiles(int field, int type) {
  std::vector<std::string> out = {keyindex::keyIndexFileName(field, 0, keyindex::kValueKey),
                                  keyindex::keyIndexFileName(field, 0, keyindex::kWordKey),
                                  keyindex::adjacencyFileName(field, 0), numbered("ft%d.tab", field)};
  if (type == kStructure) {
    for (int s = 1; s <= 256; ++s) {
      out.push_back(keyindex::keyIndexFileName(field, s, keyindex::kValueKey));
      out.push_back(keyindex::keyIndexFileName(field, s, keyindex::kWordKey));
      out.push_back(keyindex::adjacencyFileName(field, s));
    }
  }
  return out;
}

std::vector<std::string> insertedFieldFiles(const definition::FieldEntry& field, bool wordPositions) {
  std::vector<std::string> out;
  const int n = field.number;
  if (field.type == kStructure) {
    for (size_t s = 1; s <= field.subFields.size() && s <= 256; ++s)
      out.push_back(keyindex::keyIndexFileName(n, static_cast<int>(s), keyindex::kValueKey));
    return out;
  }
  out.push_back(keyindex::keyIndexFileName(n, 0, keyindex::kValueKey));
  const bool span = isWordIndexType(field.type);
  if (span) out.push_back(keyindex::keyIndexFileName(n, 0, keyindex::kWordKey));
  if (wordPositions && (span || field.type == kFullText || field.type == kTextFile))
    out.push_back(keyindex::adjacencyFileName(n, 0));
  if (isValueListType(field.type)) out.push_back(numbered("ft%d.tab", n));
  return out;
}

std::vector<std::string> modificationObsoleteFiles(int field, int oldType, int newType) {
  if (oldType == newType) return {};
  auto is = [&](std::initializer_list<int> types) {
    for (int t : types)
      if (t == newType) return true;
    return false;
  };
  const bool valueIndex = !is({kFullTextNotIndexed, kAlphanumericNotIndexed, kMultiNotIndexed, kImage,
                               kAutomaticCode, kStructure});
  const bool wordIndex = newType >= kAlphanumericSpan && newType <= kDbLinkSpan;
  const bool fullText = is({kFullText, kTextFile});
  const bool valueList = is({kTable, kTableMulti, kTableSpan, kTableMultiSpan});
  std::vector<std::string> out;
  if (!valueIndex) out.push_back(keyindex::keyIndexFileName(field, 0, keyindex::kValueKey));
  if (!wordIndex) out.push_back(keyindex::keyIndexFileName(field, 0, keyindex::kWordKey));
  if (!wordIndex && !fullText) out.push_back(keyindex::adjacencyFileName(field, 0));
  if (!valueList) {
    char table[32];
    std::snprintf(table, sizeof table, "ft%d.tab", field);
    out.push_back(table);
  }
  return out;
}

std::string copyName(const std::string& live, char letter) {
  std::string name = live;
  if (!name.empty()) name[0] = letter;
  return name;
}

std::vector<std::string> reorganisedFiles(int operation, const definition::Definition& definition) {
  std::vector<std::string> out;
  if (operation == 13) return {records::kTextFile, records::kPntFile};
  if (operation == 11) {
    out.push_back(keyindex::kRecordListPool);
    out.push_back(keyindex::kBitmapRunsPool);
  }
  for (const auto& f : definition.fields) {
    std::vector<int> subs;
    if (f.type == kStructure) {
      for (size_t m = 1; m <= f.subFields.size(); ++m) subs.push_back(static_cast<int>(m));
    } else {
      subs.push_back(0);
    }
    for (int s : subs) {
      // The adjacency heads of full texts live in their key index, so an
      // adjacency reorganisation swaps that index too.
      out.push_back(keyindex::keyIndexFileName(f.number, s, keyindex::kValueKey));
      out.push_back(keyindex::keyIndexFileName(f.number, s, keyindex::kWordKey));
      if (operation == 12) out.push_back(keyindex::adjacencyFileName(f.number, s));
    }
  }
  return out;
}

Outcome replay(const Database& db, const Report& report) {
  try {
    return Replay(db, report).run();
  } catch (const std::bad_alloc&) {
    report("G001", "");
    return Outcome::failed;
  }
}

}  // namespace tolmeris::recovery
