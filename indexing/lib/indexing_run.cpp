#include "tolmeris/indexing/indexing_run.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "tolmeris/indexing/file_appender.h"
#include "tolmeris/indexing/index_build.h"
#include "memory_sort.h"
#include "old_files_check.h"
#include "tolmeris/indexing/record_analysis.h"
#include "replacement_list.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/open_database.h"
#include "tolmeris/writer_marks.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/restore_list.h"
#include "tolmeris/value_list.h"

namespace tolmeris::indexing {

namespace {

using definition::FieldEntry;

constexpr size_t kCopyBlock = 65536;
constexpr const char* kLinksFile = "pntlink.pnt";

std::string join(const std::string& folder, char separator, const std::string& name) {
  return folder + separator + name;
}

// The key records of the analysis: in memory while they fit the budget of
// their sort, from the first that does not on in the sort work file (with
// those before it).
class KeyStore : public KeySink {
 public:
  KeyStore(FileSystem& fs, IndexingHost& host, std::string path, uint64_t budget, unsigned threads)
      : fs_(fs), host_(host), path_(std::move(path)), budget_(budget), threads_(threads) {}
  bool write(const char* data, size_t size) override {
    bytes_ += size;
    if (!spilled_) {
      if (KeyBlocks::sortBytes(blocks_.size() + size, threads_) <= budget_ && blocks_.append({data, size})) return true;
      if (!spill()) return false;
    }
    if (file_.append({data, size})) return true;
    host_.message("F008", path_);
    return false;
  }
  bool inMemory() const { return !spilled_; }
  KeyBlocks& blocks() { return blocks_; }
  // The bytes of key records written.
  uint64_t bytes() const { return bytes_; }
  // The work file's records read from its sort's last merge (the work file
  // itself is then gone); null when it was sorted into a file or not at all.
  std::unique_ptr<SortedSource> sorted;
  // Moves the records held in memory to the work file.
  bool spill() {
    auto work = fs_.open(path_, OpenMode::createAlways, Share::none);
    if (!work) {
      host_.message("F002", path_);
      return false;
    }
    file_ = FileAppender(std::move(work), 0, size_t{1} << 20);
    spilled_ = true;
    bool written = true;
    blocks_.forEachBlock([&](std::string_view block) { written = written && file_.append(block); });
    blocks_ = KeyBlocks();
    if (!written) host_.message("F008", path_);
    return written;
  }
  // The work file made durable, when there is one.
  bool close() {
    if (inMemory() || file_.closeDurably()) return true;
    host_.message("F008", path_);
    return false;
  }

 private:
  FileSystem& fs_;
  IndexingHost& host_;
  std::string path_;
  uint64_t budget_;
  unsigned threads_;
  KeyBlocks blocks_;
  bool spilled_ = false;
  FileAppender file_;
  uint64_t bytes_ = 0;
};

// What a run read of the database before it took the lock: when all of it
// is as it was under the lock, no other writer came in between.
struct Stamps {
  std::string definition;  // fdef.def whole: the counters, options and fields
  // The sizes of ftext.ind, fpnt.pnt, fimg.ind and the input (kMissing: none).
  static constexpr uint64_t kMissing = UINT64_MAX;
  uint64_t sizes[4] = {};
  std::vector<uint64_t> indexSizes;  // of indexFiles(), in its order
  bool pending = false;              // a replacement list waits
  bool operator==(const Stamps&) const = default;
};

class Run {
 public:
  Run(FileSystem& fs, const RunSettings& settings, RunHost* runHost, IndexingHost& host)
      : fs_(fs), settings_(settings), runHost_(runHost), host_(host) {}

  RunResult run();
  int complete();

 private:
  std::string path(const std::string& name) const { return join(settings_.databaseFolder, settings_.separator, name); }
  std::unique_ptr<File> openFile(const std::string& file, OpenMode mode, Share share, FileError* error) {
    return settings_.openWaiting ? settings_.openWaiting(file, mode, share, error) : fs_.open(file, mode, share, error);
  }
  bool moveOver(const std::string& from, const std::string& to);
  bool holdRunFile(bool wait = true);
  bool readStamps(File& definition, Stamps* out);
  MergeSettings mergeSettings(bool inPlace) const;
  bool mergeBeforeTheLock(const Stamps& before);
  void undoMerge(const Stamps& before, const Stamps* merged);
  std::optional<RunResult> runUnlocked();
  RunResult lockedRun();
  int prepareKeys();
  RunResult installKeys();
  void discardKeys();
  bool openDefinition();
  bool writeDefinition(size_t offset, std::string_view bytes);
  bool writeCounter(definition::Counter counter, int32_t value, bool flush = true);
  bool touchDefinition();
  bool flushDefinition();
  int prepareFiles();
  bool createEmpty(const std::string& name);
  bool refreshValueLists(bool fromCopies);
  bool copyInto(const std::string& from, const std::string& to, uint64_t at, bool wholeTarget);
  bool apply(const Replacement& r);
  bool commit(const Replacement& r);
  bool writeLogEntries(const Replacement& r);
  void resetCounters();
  RunResult fullRun();
  RunResult incrementalRun();
  bool checkOld();
  void walkOldBeside();
  bool checkOldDone();
  void removeWorkFiles();
  void endReport();
  void reportIndexed(int32_t records);

  FileSystem& fs_;
  const RunSettings& settings_;
  RunHost* runHost_;
  IndexingHost& host_;
  RunResult result_;
  std::unique_ptr<File> ownDefinition_;
  File* definitionFile_ = nullptr;
  definition::Definition def_;
  int32_t first_ = 1;
  std::string sortPath_;
  int64_t stored_ = 0;
  std::optional<Replacement> completed_;
  std::unique_ptr<File> runFile_;
  // Between the reading of the records and their merge.
  std::unique_ptr<KeyStore> keys_;
  AnalysisResult analysis_;
  uint64_t textBase_ = 0;
  unsigned threads_ = 1;
  // The merge done before the lock was taken.
  std::optional<MergeResult> merged_;
  // The check of the old files, walking them beside the run (checkBeside);
  // the walk's future, declared after the check, is waited for first.
  std::unique_ptr<OldFilesCheck> check_;
  std::future<bool> beside_;
};

// The files that a merge appends to or copies: the postings pools and every
// index and adjacency file of the fields.
std::vector<std::string> indexFiles(const std::vector<FieldEntry>& fields) {
  std::vector<std::string> names = {keyindex::kRecordListPool, keyindex::kBitmapRunsPool};
  for (const IndexCopy& c : possibleCopies(fields)) names.push_back(c.live);
  return names;
}

// Another user's open of a file can stand for a moment in the way of a move
// over it (a reader's query holds the index files it reads): a run whose
// caller waits tries again for up to two seconds.
bool Run::moveOver(const std::string& from, const std::string& to) {
  if (settings_.moveWaiting) return fs_.rename(from, to, true) || settings_.moveWaiting(from, to);
  auto pause = std::chrono::milliseconds(1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!fs_.rename(from, to, true)) {
    if (!settings_.openWaiting || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  return true;
}

// Holds the run file for the run. False only when another run holds it for
// the whole wait ("S044"); a file that cannot be made at all leaves the
// run's own files to report the folder.
bool Run::holdRunFile(bool wait) {
  FileError error = FileError::none;
  runFile_ = wait ? openFile(path(kRunFile), OpenMode::openOrCreate, Share::none, &error)
                  : fs_.open(path(kRunFile), OpenMode::openOrCreate, Share::none, &error);
  if (runFile_ || error != FileError::busy) return true;
  result_.busy = true;
  host_.message("S044", path(kRunFile));
  return false;
}

bool Run::readStamps(File& definition, Stamps* out) {
  uint64_t size = 0;
  if (!definition.size(&size) || size > (uint64_t{64} << 20)) {
    host_.message("F003", path("fdef.def"));
    return false;
  }
  out->definition.assign(static_cast<size_t>(size), '\0');
  if (!definition.readExact(0, out->definition.data(), out->definition.size())) {
    host_.message("F003", path("fdef.def"));
    return false;
  }
  const auto& bytes = out->definition;
  auto read = definition::readDefinition({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, false);
  if (!read.definition) {
    host_.message("F003", path("fdef.def"));
    return false;
  }
  def_ = std::move(*read.definition);
  const std::vector<std::string> indexes = indexFiles(def_.fields);
  for (const std::string& name : indexes) {
    auto f = fs_.open(path(name), OpenMode::read);
    uint64_t indexSize = Stamps::kMissing;
    if (!f || !f->size(&indexSize)) indexSize = Stamps::kMissing;
    out->indexSizes.push_back(indexSize);
  }
  const std::string files[] = {path(kTextsFile), path(records::kPntFile), path(kImagesFile), settings_.inputPath};
  for (size_t i = 0; i < std::size(files); ++i) {
    auto f = fs_.open(files[i], OpenMode::read);
    if (!f || !f->size(&out->sizes[i])) out->sizes[i] = Stamps::kMissing;
  }
  out->pending = fs_.exists(path(kReplacementList)) || fs_.exists(path(restore_list::kFileName));
  return true;
}

// Takes the database lock when the run does not hold it yet, and reads the
// definition through it.
bool Run::openDefinition() {
  if (!definitionFile_) definitionFile_ = settings_.definitionFile;
  if (!definitionFile_) {
    // Held exclusively until the run ends: the database lock.
    FileError error = FileError::none;
    ownDefinition_ = openFile(path("fdef.def"), OpenMode::readWrite, Share::none, &error);
    definitionFile_ = ownDefinition_.get();
    if (!definitionFile_) {
      result_.busy = error == FileError::busy;
      host_.message(result_.busy ? "S044" : "F002", path("fdef.def"));
      return false;
    }
  }
  auto read = readDefinitionFile(*definitionFile_);
  if (!read) {
    host_.message("F003", path("fdef.def"));
    return false;
  }
  def_ = std::move(*read);
  return true;
}

bool Run::writeDefinition(size_t offset, std::string_view bytes) {
  if (definitionFile_->write(offset, bytes.data(), bytes.size())) return true;
  host_.message("F008", path("fdef.def"));
  return false;
}

bool Run::writeCounter(definition::Counter counter, int32_t value, bool flush) {
  if (definition::writeCounter(*definitionFile_, counter, value, flush)) return true;
  host_.message("F008", path("fdef.def"));
  return false;
}

// Before the run's first change to the files a query reads (recovery_journal.h).
bool Run::touchDefinition() {
  if (journal::touchDefinition(*definitionFile_)) return true;
  host_.message("F008", path("fdef.def"));
  return false;
}

bool Run::flushDefinition() {
  if (definitionFile_->flush()) return true;
  host_.message("F008", path("fdef.def"));
  return false;
}

bool Run::createEmpty(const std::string& name) {
  FileError error = FileError::none;
  if (fs_.open(path(name), OpenMode::createAlways, Share::none, &error)) return true;
  host_.message("F002", path(name));
  return false;
}

// The files of an empty database, created anew (the full run).
int Run::prepareFiles() {
  if (fs_.exists(path(kTextsFile)) && runHost_ && !runHost_->confirmCreate()) return 0;
  for (const char* name : {kTextsFile, kLinksFile}) {
    if (!createEmpty(name)) return -1;
  }
  if (def_.optionByte(definition::kStopWords) == 1) {
    const std::string system = join(settings_.systemFolder, settings_.separator, kStopWordsFile);
    std::string words;
    if (!readWholeFile(fs_, system, &words)) {
      host_.message("F002", system);
      return -1;
    }
    if (!replaceFileContent(fs_, path(kStopWordsFile), words)) {
      host_.message("F008", path(kStopWordsFile));
      return -1;
    }
  }
  for (const char* name : {records::kPntFile, kImagesFile, kLogFile}) {
    if (!createEmpty(name)) return -1;
  }
  const bool positions = def_.optionByte(definition::kWordPositions) == 1;
  auto notIndexed = [](uint16_t type) {
    return type == kFullTextNotIndexed || type == kAlphanumericNotIndexed || type == kImage ||
           type == kMultiNotIndexed || type == kOleObject;
  };
  for (const FieldEntry& f : def_.fields) {
    if (f.type == kStructure) {
      for (size_t m = 0; m < f.subFields.size() && m < 256 && !f.subFields[m].name.empty(); ++m) {
        const uint16_t type = f.subFields[m].type;
        const int sub = static_cast<int>(m + 1);
        if (type == kAlphanumericNotIndexed || type == kOleObject) continue;
        if (!createEmpty(keyindex::keyIndexFileName(f.number, sub, keyindex::kValueKey))) return -1;
        // A word index of an earlier database would point into the new pools.
        fs_.remove(path(keyindex::keyIndexFileName(f.number, sub, keyindex::kWordKey)));
        if (positions && (type == kAlphanumericSpan || type == kMultiSpan || type == kDateSecondForm) &&
            !createEmpty(keyindex::adjacencyFileName(f.number, sub)))
          return -1;
      }
    }
    if (notIndexed(f.type)) continue;
    if (!createEmpty(keyindex::keyIndexFileName(f.number, 0, keyindex::kValueKey))) return -1;
    fs_.remove(path(keyindex::keyIndexFileName(f.number, 0, keyindex::kWordKey)));
    if (positions && (f.type == kFullText || f.type == kTextFile || (f.type >= kAlphanumericSpan && f.type <= kDbLinkSpan)) &&
        !createEmpty(keyindex::adjacencyFileName(f.number, 0)))
      return -1;
  }
  return 1;
}

// Every key of a table field's index that the field's value list lacks is
// added to the list; the list never loses a value.
bool Run::refreshValueLists(bool fromCopies) {
  for (const FieldEntry& f : def_.fields) {
    if (f.type != kTable && f.type != kTableMulti && f.type != kTableSpan && f.type != kTableMultiSpan) continue;
    const size_t width = keyindex::keyLength(f, 0);
    // A damaged definition could give a value no width: the list could not be walked.
    if (width == 0) {
      host_.message("F003", path("fdef.def"));
      return false;
    }
    const std::string index = keyindex::keyIndexFileName(f.number, 0, keyindex::kValueKey);
    const std::string source = fromCopies ? index.substr(0, index.size() - 3) + "new" : index;
    if (!fs_.exists(path(source))) continue;
    const std::string name = value_list::fileName(f.number);
    auto list = fs_.open(path(name), OpenMode::openOrCreate, Share::none);
    uint64_t size = 0;
    if (!list || !list->size(&size)) {
      host_.message("F002", path(name));
      return false;
    }
    if (size > value_list::kMaxBytes) {
      host_.message("F003", path(name));
      return false;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    // A damaged list is named and never extended.
    if (!list->readExact(0, bytes.data(), bytes.size()) || !value_list::isSound(bytes, width)) {
      host_.message("F003", path(name));
      return false;
    }
    // A key is known when a record holds its bytes exactly, NUL padding and
    // all (a deleted "*" record or one padded with blanks is another value).
    std::vector<std::string> known;
    for (std::string_view record : value_list::records(bytes, width)) known.emplace_back(record);
    std::sort(known.begin(), known.end());
    auto in = fs_.open(path(source), OpenMode::read);
    if (!in) {
      host_.message("F002", path(source));
      return false;
    }
    FileAppender out(std::move(list), value_list::appendOffset(size, width));
    bool written = true;
    const keyindex::ReadStatus status =
        keyindex::forEachKey(*in, width, [&](std::string_view key, const keyindex::KeyEntry& entry) {
          if (entry.postings == keyindex::kNone) return true;
          const std::string value = value_list::record(key, width);
          if (std::binary_search(known.begin(), known.end(), value)) return true;
          known.insert(std::upper_bound(known.begin(), known.end(), value), value);
          written = out.append(value);
          return written;
        });
    if (status != keyindex::ReadStatus::ok) {
      host_.message("F003", path(source));
      return false;
    }
    if (!written || !out.closeDurably()) {
      host_.message("F008", path(name));
      return false;
    }
  }
  return true;
}

// Writes the whole of `from` into `to` at `at`; with `wholeTarget` the
// target then ends where the copied bytes end.
bool Run::copyInto(const std::string& from, const std::string& to, uint64_t at, bool wholeTarget) {
  auto in = fs_.open(path(from), OpenMode::read);
  uint64_t size = 0;
  if (!in || !in->size(&size)) {
    host_.message("F002", path(from));
    return false;
  }
  // Readers may have the live file open (a record window reading a text):
  // they are let in, and it is written past what they can reach.
  auto out = fs_.open(path(to), OpenMode::openOrCreate, Share::read);
  if (!out) {
    host_.message("F002", path(to));
    return false;
  }
  std::string block(kCopyBlock, '\0');
  for (uint64_t done = 0; done < size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), size - done));
    if (!in->readExact(done, block.data(), want)) {
      host_.message("F003", path(from));
      return false;
    }
    if (!out->write(at + done, block.data(), want)) {
      host_.message("F008", path(to));
      return false;
    }
    done += want;
  }
  if ((wholeTarget && !out->truncate(at + size)) || !out->flush()) {
    host_.message("F008", path(to));
    return false;
  }
  return true;
}

// Puts a committed run's files in place. Every step can be done again with
// the same outcome, so that a run stopped anywhere in it is completed by
// doing it all once more.
bool Run::apply(const Replacement& r) {
  if (!touchDefinition()) return false;
  if (r.full) {
    for (auto [from, to] : {std::pair{kNewTextsFile, kTextsFile}, std::pair{kNewPointersFile, records::kPntFile}}) {
      if (fs_.exists(path(from)) && !moveOver(path(from), path(to))) {
        host_.message("F008", path(to));
        return false;
      }
    }
    if (r.imageBase != Replacement::kUnknownLength && !copyInto(kNewImagesFile, kImagesFile, r.imageBase, true))
      return false;
  } else {
    // The texts first: the new entries point at the places where their texts
    // are written, and no index names a record before its entry exists.
    uint64_t pointers = 0;
    {
      auto p = fs_.open(path(kNewPointersFile), OpenMode::read);
      if (!p || !p->size(&pointers)) {
        host_.message("F002", path(kNewPointersFile));
        return false;
      }
    }
    if (pointers != uint64_t(r.next - r.first) * records::kPntEntrySize) {
      host_.message("F003", path(kNewPointersFile));
      return false;
    }
    if (!copyInto(kNewTextsFile, kTextsFile, r.textBase, true) ||
        !copyInto(kNewPointersFile, records::kPntFile, uint64_t(r.first - 1) * records::kPntEntrySize, true))
      return false;
    if (r.imageBase != Replacement::kUnknownLength && !copyInto(kNewImagesFile, kImagesFile, r.imageBase, true))
      return false;
    // Then what the merge left to overwrite in place: the new blocks and
    // postings that the patches point at are on disk since the commit.
    if (!applyPatches(fs_, settings_.databaseFolder, settings_.separator, def_.fields, r.patches, host_)) return false;
    for (const IndexCopy& c : r.copies) {
      if (!fs_.exists(path(c.copy))) continue;  // moved before the run stopped
      if (!moveOver(path(c.copy), path(c.live))) {
        host_.message("F008", path(c.live));
        return false;
      }
    }
  }
  // The counters and dates made durable together, by one flush.
  if (!writeCounter(definition::Counter::nextRecord, r.next, false) ||
      !writeCounter(definition::Counter::liveRecords, r.live, false))
    return false;
  if (r.date.size() == definition::kIndexDateWidth) {
    if (r.full && !writeDefinition(definition::kIndexDate, r.date)) return false;
    if (!writeDefinition(definition::kSecondIndexDate, r.date)) return false;
  }
  if (!flushDefinition()) return false;
  if (!writeLogEntries(r)) return false;
  if (!r.input.empty() && fs_.exists(r.input) && !fs_.remove(r.input)) {
    host_.message("F008", r.input);
    return false;
  }
  return true;
}

bool Run::commit(const Replacement& r) {
  auto list = fs_.open(path(kReplacementList), OpenMode::createAlways, Share::none);
  const std::string text = r.serialise();
  if (!list || !list->write(0, text.data(), text.size()) || !list->flush()) {
    host_.message("F008", path(kReplacementList));
    list.reset();
    fs_.remove(path(kReplacementList));
    return false;
  }
  return true;
}

// One entry of flogdb.log for each record of the run: a 25-byte head (kind
// 3, record added by indexing; the text's length; the date and time of
// writing) and the record's stored text. The entries go from the log's
// length at the commit on, cutting what an earlier try of this step left.
bool Run::writeLogEntries(const Replacement& r) {
  auto pnt = fs_.open(path(records::kPntFile), OpenMode::read);
  auto text = fs_.open(path(kTextsFile), OpenMode::read);
  if (!pnt || !text) {
    host_.message("F002", path(pnt ? kTextsFile : records::kPntFile));
    return false;
  }
  auto log = fs_.open(path(kLogFile), OpenMode::openOrCreate, Share::none);
  uint64_t logSize = 0;
  if (!log || !log->size(&logSize)) {
    host_.message("F002", path(kLogFile));
    return false;
  }
  if (r.logBase != Replacement::kUnknownLength && r.logBase < logSize) {
    if (!log->truncate(r.logBase)) {
      host_.message("F008", path(kLogFile));
      return false;
    }
    logSize = r.logBase;
  }
  FileAppender out(std::move(log), logSize);
  auto head = deletion_log::encodeHead(deletion_log::kIndexed, 0, 0, deletion_log::localStamp());
  records::RecordRange texts(*pnt, *text, r.first, r.next);
  std::string stored;
  for (int32_t record = r.first; record < r.next; ++record) {
    records::RecordPnt entry;
    const records::TextStatus status = texts.entry(record, &entry);
    if (status == records::TextStatus::deleted) continue;
    if (status != records::TextStatus::ok || texts.storedText(entry, &stored) != records::TextStatus::ok) {
      host_.message("F003", path(status != records::TextStatus::ok ? records::kPntFile : kTextsFile));
      return false;
    }
    packLong(static_cast<int32_t>(stored.size()), head.data() + 14);
    if (!out.append({reinterpret_cast<const char*>(head.data()), head.size()}) || !out.append(stored)) {
      host_.message("F008", path(kLogFile));
      return false;
    }
  }
  if (!out.closeDurably()) {
    host_.message("F008", path(kLogFile));
    return false;
  }
  return true;
}

// After a failed full run the database stays empty.
void Run::resetCounters() {
  if (writeCounter(definition::Counter::nextRecord, 0)) writeCounter(definition::Counter::liveRecords, 0);
}

void Run::reportIndexed(int32_t records) {
  if (records == 1)
    host_.message("H003");
  else
    host_.message("H004", std::to_string(records));
}

void Run::endReport() {
  host_.progressPosition(100);
  if (runHost_) runHost_->phaseDone(Phase::texts);
}

RunResult Run::fullRun() {
  result_.full = true;
  first_ = 1;
  if (!touchDefinition()) {
    result_.result = -1;
    return result_;
  }
  if (const int prepared = prepareFiles(); prepared <= 0) {
    result_.refusedCreate = prepared == 0;
    result_.result = prepared;
    return result_;
  }
  return incrementalRun();
}

RunResult Run::incrementalRun() {
  if (!result_.full && !checkOld()) {
    result_.result = -1;
    return result_;
  }
  if (prepareKeys() <= 0) {
    if (!checkOldDone()) result_.result = -1;
    return result_;
  }
  walkOldBeside();
  return installKeys();
}

// The old files that an addition reads or extends, checked before it
// changes any of them (old_files_check.h). With `checkBeside` the files of a
// small addition are sized here and walked on a thread of their own while the
// run merges its keys (walkOldBeside), which writes only new files and past
// the ends that were sized; checkOldDone waits for the walk before the commit.
bool Run::checkOld() {
  // The merge of many records' keys (a thousand records') outlasts the walk
  // many times over, so that walking beside it saves little: such an
  // addition checks first, alone, as every addition did.
  constexpr uint64_t kFewRecordsInput = uint64_t{256} << 10;
  uint64_t input = UINT64_MAX;
  if (settings_.checkBeside) {
    if (auto f = fs_.open(settings_.inputPath, OpenMode::read, Share::readWrite); !f || !f->size(&input))
      input = UINT64_MAX;
  }
  if (!settings_.checkBeside || input > kFewRecordsInput)
    return checkOldFiles(fs_, settings_.databaseFolder, settings_.separator, def_, host_);
  check_ = std::make_unique<OldFilesCheck>(fs_, settings_.databaseFolder, settings_.separator, def_);
  if (!check_->prepare()) {
    check_->tell(host_);
    check_.reset();
    return false;
  }
  return true;
}

// Starts the walk of the check that checkOld prepared, once the records are
// read and their keys sorted: the analysis and the sort keep every core busy,
// the merge one.
void Run::walkOldBeside() {
  if (!check_ || beside_.valid()) return;
  beside_ = std::async(std::launch::async, [check = check_.get()] { return check->walk(); });
}

// Waits for the check walking beside the run, if one does. False when it
// found damage (told now); what made it stop (memory) is thrown here. A check
// prepared and not yet walked (the run stopped before its merge) walks now.
bool Run::checkOldDone() {
  if (!check_) return true;
  const bool sound = beside_.valid() ? beside_.get() : check_->walk();
  if (!sound) check_->tell(host_);
  check_.reset();
  return sound;
}

// The files that a run writes for itself before it commits: the new texts,
// pointers and image names, the sort work file and the merge's copies,
// removed when a run ends without committing. (A committed run leaves its
// new texts, pointers and names on disk: putting it in place again, after a
// stop, reads them.)
void Run::removeWorkFiles() {
  for (const char* name : {kNewTextsFile, kNewPointersFile, kNewImagesFile}) {
    if (fs_.exists(path(name))) fs_.remove(path(name));
  }
  if (!sortPath_.empty() && fs_.exists(sortPath_)) fs_.remove(sortPath_);
  if (!def_.fields.empty()) removeLeftoverCopies(fs_, settings_.databaseFolder, settings_.separator, def_.fields);
}

// The reading of the records (their texts into ftext.new and fpnt.new, their
// keys into memory or the sort work file) and the sort of their keys. 1 the
// keys are ready in keys_ (none when no record was stored); otherwise the
// run's result is set and the run ends.
int Run::prepareKeys() {
  const bool full = result_.full;
  textBase_ = 0;
  if (!full) {
    auto texts = fs_.open(path(kTextsFile), OpenMode::read);
    if (!texts || !texts->size(&textBase_)) {
      host_.message("F002", path(kTextsFile));
      result_.result = -1;
      return -1;
    }
  }
  auto failed = [&](int result) {
    if (full) resetCounters();
    keys_.reset();
    removeWorkFiles();
    result_.result = result;
    return result;
  };

  fs_.makeDirectory(settings_.localFolder);
  sortPath_ = join(settings_.localFolder, settings_.separator, kSortWorkFile);
  threads_ = settings_.sortThreads ? settings_.sortThreads : sortThreads();
  keys_ = std::make_unique<KeyStore>(fs_, host_, sortPath_, settings_.sortMemory, threads_);
  KeyStore& keys = *keys_;
  {
    AnalysisSettings a;
    a.databaseFolder = settings_.databaseFolder;
    a.separator = settings_.separator;
    a.inputPath = settings_.inputPath;
    a.definition = &def_;
    a.codePage = settings_.codePage;
    a.firstRecord = first_;
    if (runHost_) runHost_->phaseRunning(Phase::analysis);
    analysis_ = analizzaRecord(fs_, a, host_, keys);
    if (analysis_.result == 1 && !keys.close()) analysis_.result = -1;
  }
  result_.rejects = analysis_.rejects;
  if (analysis_.result <= 0) {
    fs_.remove(sortPath_);
    return failed(analysis_.result);
  }
  if (runHost_) runHost_->phaseDone(Phase::analysis);
  stored_ = analysis_.stored;
  if (stored_ > 0) {
    if (runHost_) runHost_->phaseRunning(Phase::sort);
    host_.progressRange(0);
    // Records that cannot be ordered in memory after all go the file's way.
    if (keys.inMemory() && !keys.blocks().sort(threads_) && (!keys.spill() || !keys.close())) {
      fs_.remove(sortPath_);
      return failed(-1);
    }
    if (keys.inMemory()) {
      // Where the sort library would look for the user's interruption.
      if (host_.interrupted()) {
        host_.beep();
        host_.message("S036");
        return failed(0);
      }
    } else {
      // A sort that the user stopped ("S036") ends the run as an interruption does.
      int sorted = runHost_ ? runHost_->sortKeyFileForReading(sortPath_, &keys.sorted) : -1;
      if (sorted == 1 && !keys.sorted) sorted = runHost_->sortKeyFile(sortPath_);
      if (sorted <= 0 || keys.sorted) fs_.remove(sortPath_);
      if (sorted <= 0) return failed(sorted == 0 ? 0 : -1);
    }
    if (runHost_) runHost_->phaseDone(Phase::sort);
  }
  return 1;
}

// Keys read by a run that another writer overtook: dropped, to be read again.
void Run::discardKeys() {
  keys_.reset();
  if (fs_.exists(sortPath_)) fs_.remove(sortPath_);
  stored_ = 0;
}

MergeSettings Run::mergeSettings(bool inPlace) const {
  MergeSettings m;
  m.databaseFolder = settings_.databaseFolder;
  m.separator = settings_.separator;
  m.fields = &def_.fields;
  m.wordPositions = def_.optionByte(definition::kWordPositions) == 1;
  m.nextRecord = analysis_.nextRecord;
  m.firstRecord = first_;
  m.inPlace = inPlace;
  return m;
}

// The merge (or the build) of the sorted keys, the commit and the
// replacement of the live files, under the lock.
RunResult Run::installKeys() {
  const bool full = result_.full;
  const uint64_t textBase = textBase_;
  const int32_t next = analysis_.nextRecord;
  std::vector<std::pair<std::string, uint64_t>> appended;
  auto failed = [&](int result) {
    if (!checkOldDone()) result = -1;
    if (full) resetCounters();
    dropAppended(fs_, settings_.databaseFolder, settings_.separator, appended);
    if (keys_) keys_->sorted.reset();
    removeWorkFiles();
    result_.result = result;
    return result_;
  };
  if (stored_ > 0) {
    KeyStore& keys = *keys_;
    std::unique_ptr<OrderedSource> inMemory;
    if (keys.inMemory() && !merged_) inMemory = std::make_unique<OrderedSource>(keys.blocks());
    SortedSource* source = inMemory ? inMemory.get() : keys.sorted.get();
    // Copies that an earlier merge (a run or a restore) left behind.
    if (!full && !merged_) removeLeftoverCopies(fs_, settings_.databaseFolder, settings_.separator, def_.fields);
    if (runHost_ && !merged_) runHost_->phaseRunning(Phase::indexes);
    Replacement r;
    r.full = full;
    r.first = first_;
    r.next = next;
    r.textBase = textBase;
    r.date = definition::indexDate(settings_.day, settings_.month, settings_.year);
    r.input = settings_.inputPath;
    r.imageBase = analysis_.imageBase;
    const bool positions = def_.optionByte(definition::kWordPositions) == 1;
    if (full) {
      BuildSettings b;
      b.databaseFolder = settings_.databaseFolder;
      b.separator = settings_.separator;
      b.fields = &def_.fields;
      b.wordPositions = positions;
      b.firstRecord = first_;
      b.nextRecord = next;
      const BuildResult built =
          source ? buildIndexes(fs_, *source, keys.bytes(), b, host_) : costruisciIndici(fs_, sortPath_, b, host_);
      keys.sorted.reset();  // its run files go now
      if (built.result <= 0) return failed(built.result);
      fs_.remove(sortPath_);
      r.live = next - 1;
    } else {
      const MergeSettings m = mergeSettings(settings_.mergeInPlace);
      const MergeResult merged = merged_  ? *merged_
                                 : source ? mergeKeys(fs_, *source, keys.bytes(), m, host_)
                                          : mergeSortedFile(fs_, sortPath_, m, host_);
      keys.sorted.reset();
      result_.bytesCopied = merged.bytesCopied;
      result_.bytesPatched = patchedPageBytes(merged.patches);
      if (merged.result <= 0) return failed(merged.result);
      appended = merged.appended;
      // Nothing live has changed yet: the merge wrote copies and past the ends.
      if (!checkOldDone()) return failed(-1);
      r.copies = merged.copies;
      r.patches = merged.patches;
      r.live = def_.optionLong(definition::kLiveRecords) + (next - first_);
    }
    result_.liveRecords = r.live;
    if (runHost_) runHost_->phaseDone(Phase::indexes);

    host_.progressRange(100);
    host_.progressPosition(0);
    if (runHost_) runHost_->phaseRunning(Phase::texts);
    if (!refreshValueLists(!full)) return failed(-1);
    host_.progressPosition(30);
    r.logBase = 0;
    if (fs_.exists(path(kLogFile))) {
      auto log = fs_.open(path(kLogFile), OpenMode::read);
      if (!log || !log->size(&r.logBase)) {
        host_.message("F002", path(kLogFile));
        return failed(-1);
      }
    }
    if (!commit(r)) return failed(-1);
    appended.clear();
    // Committed: from here on the run is completed, now or by the next run.
    if (!apply(r)) {
      result_.result = -1;
      result_.nextRecord = first_;
      return result_;
    }
    host_.progressPosition(70);
    fs_.remove(path(kReplacementList));
    endReport();
  }
  // A run that stored no record changed nothing: the check's verdict stands.
  if (!checkOldDone()) {
    result_.result = -1;
    return result_;
  }
  result_.nextRecord = next;
  // The end report.
  if (analysis_.rejects > 0) {
    host_.message("S037");
    host_.message("S038", std::to_string(analysis_.rejects), path(kErrorsFile));
  } else {
    reportIndexed(next - first_);
  }
  result_.stored = stored_;
  result_.result = 1;
  return result_;
}

int Run::complete() {
  // A restore that committed and was cut short is put in place first: the
  // run merges into the indexes as the restore leaves them.
  if (fs_.exists(path(restore_list::kFileName))) {
    if (!definitionFile_ && !openDefinition()) return -1;
    const auto tell = [&](const char* code, const std::string& insert) { host_.message(code, insert); };
    if (restore_list::completePending(fs_, settings_.databaseFolder + settings_.separator, *definitionFile_, tell) < 0)
      return -1;
  }
  if (!fs_.exists(path(kReplacementList))) return 1;
  std::string text;
  Replacement r;
  if (!readWholeFile(fs_, path(kReplacementList), &text, size_t{256} << 20)) {
    host_.message("F002", path(kReplacementList));
    return -1;
  }
  if (!r.parse(text)) {
    // A list that was not written whole: the run it belonged to never
    // committed, and nothing of it was put in place.
    fs_.remove(path(kReplacementList));
    return 1;
  }
  if (!definitionFile_ && !openDefinition()) return -1;
  if (!apply(r)) return -1;
  fs_.remove(path(kReplacementList));
  completed_ = r;
  return 1;
}

RunResult Run::run() {
  if (settings_.openWaiting && !settings_.definitionFile) {
    if (std::optional<RunResult> done = runUnlocked()) return *done;
  }
  return lockedRun();
}

// The run that prepares its addition before it takes the lock: it holds
// fdef.def as a reader does (for reading, sharing reading), which keeps
// every writer out and lets every reader in, while it reads the records,
// sorts and merges their keys (new blocks past the ends of the live files,
// copies, patches kept for the commit). Then
// it lets the definition go, takes the lock, and commits and puts its files
// in place. Nothing when the run is to be done under the lock from its
// start: a full run, a pending replacement, or a writer that came in
// between the two opens (what the run appended is cut off again where
// nobody wrote after it, and the addition is made anew).
std::optional<RunResult> Run::runUnlocked() {
  result_.result = -1;
  if (!fs_.exists(path("fdef.def"))) {
    host_.message("F002", path("fdef.def"));
    return result_;
  }
  if (!holdRunFile()) return result_;
  PreparingMark preparing(fs_, path(""));
  FileError error = FileError::none;
  auto held = openFile(path("fdef.def"), OpenMode::read, Share::read, &error);
  if (!held) {
    result_.busy = error == FileError::busy;
    host_.message(result_.busy ? "S044" : "F002", path("fdef.def"));
    return result_;
  }
  Stamps before;
  if (!readStamps(*held, &before)) return result_;
  const int32_t next = def_.optionLong(definition::kNextRecord);
  if (before.pending || next <= 1) return std::nullopt;
  first_ = next;
  result_.nextRecord = next;
  if (!checkOld()) return result_;
  result_.result = 0;
  if (prepareKeys() <= 0) {
    if (!checkOldDone()) result_.result = -1;
    return result_;
  }
  walkOldBeside();
  if (!mergeBeforeTheLock(before)) {
    if (!checkOldDone()) result_.result = -1;
    removeWorkFiles();
    return result_;
  }
  // What the merge appended goes again when the old files are damaged.
  if (!checkOldDone()) {
    undoMerge(before, nullptr);
    removeWorkFiles();
    result_.result = -1;
    return result_;
  }
  Stamps merged;
  if (!readStamps(*held, &merged)) {
    undoMerge(before, nullptr);
    removeWorkFiles();
    result_.result = -1;
    return result_;
  }
  held.reset();
  preparing.release();
  Stamps now;
  if (!openDefinition() || !readStamps(*definitionFile_, &now)) {
    undoMerge(before, &merged);
    removeWorkFiles();
    result_.result = -1;
    return result_;
  }
  if (now == merged) {
    result_.readUnlocked = true;
    return installKeys();
  }
  undoMerge(before, &merged);
  discardKeys();
  result_ = RunResult{};
  return std::nullopt;
}

bool Run::mergeBeforeTheLock(const Stamps& before) {
  if (stored_ <= 0) return true;
  KeyStore& keys = *keys_;
  std::unique_ptr<OrderedSource> inMemory;
  if (keys.inMemory()) inMemory = std::make_unique<OrderedSource>(keys.blocks());
  SortedSource* source = inMemory ? inMemory.get() : keys.sorted.get();
  removeLeftoverCopies(fs_, settings_.databaseFolder, settings_.separator, def_.fields);
  if (runHost_) runHost_->phaseRunning(Phase::indexes);
  const MergeSettings m = mergeSettings(settings_.mergeInPlace);
  merged_ = source ? mergeKeys(fs_, *source, keys.bytes(), m, host_) : mergeSortedFile(fs_, sortPath_, m, host_);
  keys.sorted.reset();
  result_.bytesCopied = merged_->bytesCopied;
  result_.bytesPatched = patchedPageBytes(merged_->patches);
  if (merged_->result > 0) return true;
  result_.result = merged_->result;
  undoMerge(before, nullptr);
  return false;
}

// Takes back what the merge appended to the live index files (new blocks,
// postings) from each file that nobody wrote past it: its size now is the
// one `merged` found after the merge (null: the definition is still held, and
// nobody could). The copies go too.
void Run::undoMerge(const Stamps& before, const Stamps* merged) {
  if (!merged_) return;
  const std::vector<std::string> indexes = indexFiles(def_.fields);
  for (size_t i = 0; i < indexes.size() && i < before.indexSizes.size(); ++i) {
    const uint64_t start = before.indexSizes[i] == Stamps::kMissing ? 0 : before.indexSizes[i];
    auto f = fs_.open(path(indexes[i]), OpenMode::readWrite, Share::none);
    uint64_t now = 0;
    if (!f || !f->size(&now) || now <= start) continue;
    if (merged && (i >= merged->indexSizes.size() || merged->indexSizes[i] != now)) continue;
    if (!f->truncate(start) || !f->flush()) host_.message("F008", path(indexes[i]));
  }
  removeLeftoverCopies(fs_, settings_.databaseFolder, settings_.separator, def_.fields);
  merged_.reset();
}

// The run under the lock from its start.
RunResult Run::lockedRun() {
  result_.result = -1;
  if (!runFile_ && !settings_.definitionFile && fs_.exists(path("fdef.def")) && !holdRunFile()) return result_;
  if (!openDefinition()) return result_;
  // A caller that holds the lock already: the run file is not waited for,
  // since a run that holds it may be waiting for this lock.
  if (!runFile_ && settings_.definitionFile && !holdRunFile(false)) return result_;
  if (complete() < 0) return result_;
  if (completed_ && !fs_.exists(settings_.inputPath)) {
    // The input was the one of the run just completed: its records are in.
    const int32_t n = completed_->next - completed_->first;
    reportIndexed(n);
    result_.full = completed_->full;
    result_.stored = n;
    result_.nextRecord = completed_->next;
    result_.liveRecords = completed_->live;
    result_.result = 1;
    return result_;
  }
  if (!openDefinition()) return result_;
  const int32_t next = def_.optionLong(definition::kNextRecord);
  result_.nextRecord = next;
  if (next > 1) {
    first_ = next;
    result_.result = 0;
    return incrementalRun();
  }
  result_.result = 0;
  return fullRun();
}

}  // namespace

std::optional<definition::Definition> readDefinitionFile(File& file) {
  uint64_t size = 0;
  if (!file.size(&size) || size > (uint64_t{64} << 20)) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!file.readExact(0, bytes.data(), bytes.size())) return std::nullopt;
  definition::ReadResult read = definition::readDefinition(bytes, false);
  return std::move(read.definition);
}

RunResult runIndexing(FileSystem& fs, const RunSettings& settings, RunHost& host) {
  Run run(fs, settings, &host, host);
  return run.run();
}

uint64_t sortMemoryFor(const MachineMemory& memory, bool wide) {
  if (!wide) return kLeastSortMemory;
  return std::max(kLeastSortMemory, std::min(memory.installed / 4, memory.available / 2));
}

int completeReplacement(FileSystem& fs, const RunSettings& settings, IndexingHost& host) {
  Run run(fs, settings, nullptr, host);
  return run.complete();
}

int completePendingReplacement(FileSystem& fs, const std::string& folder, File& definition, IndexingHost& host) {
  if (folder.empty()) return -1;
  RunSettings settings;
  settings.databaseFolder = folder.substr(0, folder.size() - 1);
  settings.separator = folder.back();
  settings.definitionFile = &definition;
  return completeReplacement(fs, settings, host);
}

void removeLeftoverCopies(FileSystem& fs, const std::string& databaseFolder, char separator,
                          const std::vector<FieldEntry>& fields) {
  for (const IndexCopy& c : possibleCopies(fields)) {
    const std::string copy = join(databaseFolder, separator, c.copy);
    if (fs.exists(copy)) fs.remove(copy);
  }
}

MergeResult mergeNewKeys(FileSystem& fs, const std::string& sortedPath, const MergeSettings& settings,
                         IndexingHost& host) {
  if (settings.fields) removeLeftoverCopies(fs, settings.databaseFolder, settings.separator, *settings.fields);
  return mergeSortedFile(fs, sortedPath, settings, host);
}

}  // namespace tolmeris::indexing
