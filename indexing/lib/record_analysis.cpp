/*
 * Turns the records of an input into key records for a sink and into new text, pointer, image-name
 * and error files that continue the live database. A record is cut into field values, its required
 * fields are tried first, and then an extractor chosen by field type fills the stored values and
 * the pending keys. If enough of it remains, the record takes the next number and travels in a
 * batch, perhaps over a worker thread, where its word keys and stored text are made. The calling
 * thread alone writes the batches back, in record order, because text offsets and pointer entries
 * depend on that order. The same path serves a single record held in memory, which touches none of
 * these files and hands back its keys instead.
 */
#include "tolmeris/indexing/record_analysis.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tolmeris/indexing/file_appender.h"
#include "memory_sort.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/record_store.h"
#include "tolmeris/text_codec.h"
#include "tolmeris/tokenizer.h"
#include "tolmeris/indexing/value_rules.h"

namespace tolmeris::indexing {

namespace {

using definition::FieldEntry;
using keyindex::kValueKey;
using keyindex::kWordKey;

// Used in two ways: as the two-byte separator written between stored values, and as the set of
// characters at which forEachLine splits, so a lone CR or a lone LF ends a line as well.
constexpr std::string_view kCrLf = "\r\n";

// These reasons drop the whole record; any other reason drops only the rejected value and lets the
// record go on.
bool isRecordReason(int reason) {
  return reason == kRequiredEmpty || reason == kNoValidData || reason == kRequiredInvalid;
}

// Types whose values never make a record worth analysing.
bool holdsNothingIndexed(uint16_t type) {
  // Images count here too: a record whose only filled fields are of these types is passed over in
  // silence and takes no record number.
  return type == kFullTextNotIndexed || type == kAlphanumericNotIndexed || type == kImage || type == kMultiNotIndexed ||
         type == kOleObject;
}

}  // namespace

// The types whose value is cut at "|" into items by listValues; extract asks this before its own
// switch. Dictionary values are not among them, because they come one to a line. kMultiNotIndexed
// is split and checked like the others but gives no value keys.
bool isValueList(uint16_t type) {
  switch (type) {
    case kTableMulti:
    case kMulti:
    case kDbLink:
    case kTableMultiSpan:
    case kMultiSpan:
    case kDbLinkSpan:
    case kMultiNotIndexed:
    case kLawReference:
    case kNormativeLink:
      return true;
    default:
      return false;
  }
}

// listValues looks for duplicates only when the type is in this list, the field asks for it and
// the type is indexed. Of the types that isValueList accepts, kMultiNotIndexed is the one left out
// here.
bool isUniqueType(uint16_t type) {
  switch (type) {
    case kAlphanumeric:
    case kTableMulti:
    case kMulti:
    case kDate:
    case kLawReference:
    case kDictionary:
    case kCurrency:
    case kNumericRange:
    case kInteger:
    case kDecimal:
    case kNormativeLink:
    case kDbLink:
    case kTableMultiSpan:
    case kMultiSpan:
    case kDateSecondForm:
    case kDbLinkSpan:
      return true;
    default:
      return false;
  }
}

namespace {

// Calls `visit` with each piece of `text` between `separator` bytes.
template <typename Visit>
bool forEachPiece(std::string_view text, char separator, Visit&& visit) {
  // Empty pieces are visited too: "a||b" gives "a", "" and "b", and an empty text gives one empty
  // piece, so callers that want no empty items must skip them. A false from the visitor ends the
  // walk and is passed on as the result.
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    const std::string_view piece =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!visit(piece)) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Splits at CR, LF or CR LF runs (dictionary values, structure rows); empty lines are skipped.
template <typename Visit>
bool forEachLine(std::string_view text, Visit&& visit) {
  // A whole run of CR and LF counts as one break, so "a\r\n\r\nb" gives "a" and "b". The test for
  // an empty line matters at the start of a text, where a leading break would otherwise give an
  // empty first line.
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find_first_of(kCrLf, at);
    const std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (!line.empty() && !visit(line)) return false;
    if (end == std::string_view::npos) break;
    at = text.find_first_not_of(kCrLf, end);
    if (at == std::string_view::npos) break;
  }
  return true;
}

// What the run needs to know of one field. The plans stand in the order of the definition's
// fields, and the same index i reaches the plan, the incoming value and the stored value. `entry`
// points into the definition, which must outlive the analysis.
struct FieldPlan {
  const FieldEntry* entry = nullptr;
  uint16_t type = 0;  // the type for this run (a text file in a dump holds its text)
  std::vector<uint16_t> subTypes;
  // The slot length of the field's value key, which findKey needs to step through the live index
  // when duplicates are looked for.
  size_t keyLength = 0;
  std::string autoPrefix;  // type 20
  int autoDigits = -1;     // type 20: -1 when the definition has no entry for the field
};

// `next` means go on, even after a rejected value or a dropped record; `stop` ends the whole run.
// Whether the current record was given up is told by dropped_, not by this.
enum class Flow { next, stop };

// An empty key writes nothing, so callers need not test for it, and a long key is cut to
// kMaxSortKey bytes. The record is added at the end of `out`, which keeps the keys in the order in
// which they were extracted.
void appendKey(std::string& out, int field, int sub, int kind, std::string_view key, int32_t record, int32_t position) {
  if (key.empty()) return;
  keyindex::SortRecord r;
  r.field = field;
  r.subField = sub;
  r.kind = kind;
  r.key = key.substr(0, keyindex::kMaxSortKey);
  r.record = record;
  r.position = position;
  keyindex::appendSortRecord(out, r);
}

// A record that the analysis keeps, on its way to the files. Its value keys
// are made as its values are checked; the word keys of its texts and the
// text that is stored are made afterwards, possibly on another thread.
struct KeptRecord {
  int32_t record = 0;
  std::vector<std::string> stored;
  std::string valueKeys;
  // Where the word keys of a field go among the value keys: (offset in
  // valueKeys, field index), in the order the fields were extracted.
  std::vector<std::pair<size_t, size_t>> wordFields;
  // Each name is followed by CR LF, in the form in which it is appended to the image-name file.
  std::string images;
  int imageCount = 0;
  // Made from the above: every key record in the order of extraction, and
  // the record's text as stored (coded when the database codes texts).
  std::string keys;
  std::string text;
  std::string composed;  // the text before it is coded
};

// While a worker holds the batch, its records and `failure` belong to that worker. Once `done` is
// seen true under the workers' mutex, they belong to the calling thread again.
struct RecordBatch {
  std::vector<KeptRecord> records;
  bool done = false;
  std::exception_ptr failure;  // raised on the calling thread when the batch is written
};

// Worker threads that finish batches of kept records; the calling thread
// hands them over in order and writes them back in that order. Every thread
// is joined when the workers are destroyed.
class BatchWorkers {
 public:
  // Each thread gets its own copy of `finish`. When the system refuses a thread, those already
  // started are kept; there may be none, so the owner has to look at size() before it submits
  // anything.
  template <typename Finish>
  BatchWorkers(unsigned threads, Finish finish) {
    for (unsigned t = 0; t < threads; ++t) {
      try {
        threads_.emplace_back([this, finish] { work(finish); });
      } catch (const std::system_error&) {
        break;  // fewer threads do the same work
      }
    }
  }
  // Batches still in the queue are abandoned, since a worker tests stopping_ before it takes one;
  // a batch already begun is finished. Whoever needs the results must wait for them before
  // destroying the workers.
  ~BatchWorkers() {
    {
      // The flag is set under the mutex so that a worker which has just tested its condition, and
      // is about to sleep, cannot miss the wake-up and leave join waiting for ever.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // The threads hold `this`, so the object must stay where it was built.
  BatchWorkers(const BatchWorkers&) = delete;
  BatchWorkers& operator=(const BatchWorkers&) = delete;

  size_t size() const { return threads_.size(); }
  // The batch is not owned here: the caller keeps it alive and leaves it alone until it is done.
  void submit(RecordBatch* batch) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(batch);
    }
    ready_.notify_one();
  }
  // Taking the mutex does more than read the flag: it makes everything the worker wrote into the
  // batch before setting `done` visible to the caller.
  bool isDone(const RecordBatch& batch) {
    std::lock_guard lock(mutex_);
    return batch.done;
  }
  void wait(const RecordBatch& batch) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return batch.done; });
  }

 private:
  template <typename Finish>
  void work(const Finish& finish) {
    while (true) {
      RecordBatch* batch = nullptr;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        batch = queue_.front();
        queue_.pop_front();
      }
      // An exception leaving a thread's function would end the process, so it is kept in the
      // batch. The remaining records of that batch stay unfinished, but the batch is still marked
      // done, or the calling thread would wait for it for ever.
      try {
        for (KeptRecord& r : batch->records) finish(r);
      } catch (...) {
        batch->failure = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        batch->done = true;
      }
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_, finished_;
  // Batches are taken first in, first out, but may be finished in another order; the record order
  // is restored by Analyzer::passed_, not by this queue.
  std::deque<RecordBatch*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Serves either one run over an input or one record in memory. The plans, options, appenders and
// taken keys last for the whole run, while the pending members describe one record and are cleared
// at the start of the next. The file system, settings, definition, host and sink are held by
// reference and must outlive it.
class Analyzer {
 public:
  Analyzer(FileSystem& fs, const AnalysisSettings& settings, IndexingHost& host, KeySink& keys)
      : fs_(fs), settings_(settings), def_(*settings.definition), host_(host), keys_(keys) {}

  AnalysisResult run();
  // One record held in memory (see analyseRecordValues).
  bool analyseInMemory(const words::WordOptions& options, std::span<const std::string> values, int32_t record,
                       RecordKeys* out);

 private:
  std::string path(std::string_view name) const {
    return settings_.databaseFolder + settings_.separator + std::string(name);
  }
  AnalysisResult fail() {
    result_.result = -1;
    return result_;
  }

  bool prepare(InputKind kind);
  void planFields(InputKind kind);
  Flow analyseRecord(std::string_view record, uint64_t ordinal);
  bool precheckRequired(size_t i, std::string_view value, bool* stop);
  Flow extract(size_t i, std::string_view value);
  Flow finishExtract(size_t i, Flow flow);
  void emitWordKeys(size_t i);
  void storeRecord();
  // Makes a kept record's word keys and text (on any thread).
  void finishRecord(KeptRecord& r) const;
  // Hands the batch being filled to the workers (or finishes it here) and
  // writes the batches that are done; with `all`, waits for every batch.
  void passBatch(bool all);
  void writeRecord(KeptRecord& r);

  // Extractors.
  Flow fullText(size_t i, std::string_view value);
  Flow textFile(size_t i, std::string_view value);
  Flow singleValue(size_t i, std::string_view value);
  Flow listValues(size_t i, std::string_view value);
  Flow dateValue(size_t i, std::string_view value);
  Flow numberValue(size_t i, std::string_view value);
  Flow imageNames(size_t i, std::string_view value);
  Flow dictionaryValues(size_t i, std::string_view value);
  Flow autonumberValue(size_t i, std::string_view value);
  Flow specialValue(size_t i, std::string_view value);
  Flow notIndexed(size_t i, std::string_view value);
  Flow structure(size_t i, std::string_view value);
  Flow subFieldCell(size_t i, size_t m, std::string_view cell, std::string* out);

  // Keys, reports and the unique check.
  void emitKey(int field, int sub, int kind, std::string_view key, int32_t position);
  // Reports a rejected value or record (field i; SIZE_MAX for the record as a whole).
  Flow reject(int reason, size_t i, const FieldEntry* sub, std::string_view value);
  bool isDuplicate(size_t i, int sub, size_t keyLength, std::string_view key);
  const FieldEntry& entry(size_t i) const { return *plans_[i].entry; }

  FileSystem& fs_;
  const AnalysisSettings& settings_;
  const definition::Definition& def_;
  IndexingHost& host_;
  KeySink& keys_;
  AnalysisResult result_;

  InputKind kind_ = InputKind::plain;
  std::vector<FieldPlan> plans_;
  // prepare hands the address of this list to the word options before the list is read, and later
  // assigns the words into this same object. It must not be replaced by another object or moved.
  words::StopWordList stopWords_;
  words::WordOptions options_;
  // Stays false for a record in memory, because prepare is not run for it.
  bool coded_ = false;

  // errors_ stays closed for data entry, where the first reject is shown to the user and ends the
  // run. The other three begin at offset 0 of their new files, and the lengths of the live files
  // are added when an entry is made.
  FileAppender texts_, pointers_, images_, errors_;
  // The length of the live text file. With a base of 1000 and 250 bytes already in the new file,
  // the next text is entered at offset 1250, its place once the new texts are put behind the old
  // ones.
  uint64_t textBase_ = 0;
  uint64_t imageBase_ = 0;  // fimg.ind's length

  // Unique keys already taken in this run, and the live indexes to look in.
  std::unordered_set<std::string> taken_;
  // Keyed by uniqueSlot. A null file stands for an index that could not be opened, so the opening
  // is tried once per slot and not again for each value.
  std::unordered_map<uint32_t, std::unique_ptr<File>> liveIndexes_;

  // The record being analysed.
  std::string_view record_;
  // The record's place in the input, counted from 1, with skipped and dropped records included;
  // recordNumber_ moves only when a record is stored. With a first record number of 100 and the
  // second record skipped, the third has ordinal 3 and number 101.
  uint64_t ordinal_ = 0;
  int32_t recordNumber_ = 0;
  std::vector<std::string> stored_;
  std::string pendingKeys_;
  std::vector<std::pair<size_t, size_t>> pendingWordFields_;
  std::string pendingImages_;
  int imageCount_ = 0;
  // Keys found free while this record was checked. They join taken_ only when the record is
  // stored, so a dropped record does not block its values for the records that follow.
  std::vector<std::string> pendingUnique_;
  int64_t valueRejects_ = 0;
  int64_t emptyFields_ = 0;
  bool dropped_ = false;
  // Set while an extractor is run only for its verdict: no key is emitted, no reject is reported
  // and no duplicate is looked for. The stored value is still filled in, and the precheck reads
  // its answer from there.
  bool dryRun_ = false;
  int dryRejects_ = 0;
  RecordKeys* inMemory_ = nullptr;  // the record is analysed in memory into this
  bool failed_ = false;  // a file could not be read or written: the run fails

  // Work buffers, kept between records.
  std::vector<std::string_view> values_;
  // Shared by the extractors, so the contents hold only until the next value is checked. emitKey
  // copies key_ into the pending keys at once, which is why it can be used again for the next
  // item.
  std::string key_, form_, text_, row_, cell_;

  // Kept records on their way to the files, in record order: the batch being
  // filled, then the batches handed to the workers (destroyed after them).
  static constexpr size_t kBatchRecords = 32;
  RecordBatch filling_;
  std::deque<std::unique_ptr<RecordBatch>> passed_;
  // Records written, kept with the room of their strings for the records
  // that follow: a run makes no new strings once its batches are going round.
  std::vector<KeptRecord> spare_;
  std::unique_ptr<BatchWorkers> workers_;
};

// The field number goes in the upper sixteen bits and the sub-field in the lower: field 12,
// sub-field 3 gives 12 * 65536 + 3 = 786435. Sub-field 0 is the field itself.
uint32_t uniqueSlot(int field, int sub) {
  return static_cast<uint32_t>(field) << 16 | static_cast<uint32_t>(sub);
}

// Joins the values into the shape of a dump record, so that "a" and "b" become "a~b~" and the byte
// 2, and sends it down the same path as a run. True does not mean that the record was kept: one
// that was skipped or dropped also ends well, and out->kept tells the difference.
bool Analyzer::analyseInMemory(const words::WordOptions& options, std::span<const std::string> values, int32_t record,
                               RecordKeys* out) {
  *out = RecordKeys();
  inMemory_ = out;
  // As in a dump, a text-file field is taken to hold its text, so no document is opened or
  // converted.
  kind_ = InputKind::dump;
  planFields(kind_);
  options_ = options;
  recordNumber_ = record;
  std::string bytes;
  for (const std::string& v : values) {
    // A value holding one of the two separators would be cut in the wrong place and shift the
    // fields after it, so the record is refused before it is joined.
    if (v.find_first_of("~\x02") != std::string::npos) return false;
    bytes += v;
    bytes += '~';
  }
  bytes += '\x02';
  if (values.size() != plans_.size()) return false;
  const Flow flow = analyseRecord(bytes, 1);
  inMemory_ = nullptr;
  return flow == Flow::next && !failed_;
}

// Must come before any record is analysed: it fixes the number of fields that a record has to have
// and gives stored_ one string for each.
void Analyzer::planFields(InputKind kind) {
  plans_.clear();
  const auto autonumbers = def_.autonumbers();
  for (const FieldEntry& f : def_.fields) {
    FieldPlan p;
    p.entry = &f;
    // From here on the code asks the plan's type, not the entry's. In a dump a text-file field
    // therefore goes through fullText, which takes the value as the text instead of as a file
    // name.
    p.type = (kind == InputKind::dump && f.type == kTextFile) ? uint16_t{kFullText} : f.type;
    p.keyLength = keyindex::keyLength(f, 0);
    for (const FieldEntry& s : f.subFields) p.subTypes.push_back(s.type);
    if (f.type == kAutonumber) {
      // The settings of an automatic number are matched by field code. Without a match autoDigits
      // stays -1, and every value of that field is refused.
      for (const auto& a : autonumbers) {
        if (a.code == f.code) {
          p.autoPrefix = a.prefix;
          p.autoDigits = a.digits;
          break;
        }
      }
    }
    plans_.push_back(std::move(p));
  }
  stored_.assign(plans_.size(), std::string());
}

// Opens what the run writes and measures what it will be put behind; the live files themselves are
// only read. False means that the message naming the file was already told, so the caller just
// fails.
bool Analyzer::prepare(InputKind kind) {
  // fimg.ind: the image names go into fimg.new, to be put at its end when
  // the run is committed; the entries point there.
  {
    auto file = fs_.open(path(kImagesFile), OpenMode::read, Share::readWrite);
    if (!file || !file->size(&imageBase_)) {
      host_.message("F002", path(kImagesFile));
      return false;
    }
    auto names = fs_.open(path(kNewImagesFile), OpenMode::createAlways, Share::none);
    if (!names) {
      host_.message("F002", path(kNewImagesFile));
      return false;
    }
    images_ = FileAppender(std::move(names), 0);
  }
  {
    // Only the length is wanted; the file is closed again at the end of this block.
    auto file = fs_.open(path(kTextsFile), OpenMode::read);
    if (!file || !file->size(&textBase_)) {
      host_.message("F002", path(kTextsFile));
      return false;
    }
  }
  for (const char* name : {kNewTextsFile, kNewPointersFile}) {
    auto file = fs_.open(path(name), OpenMode::createAlways, Share::none);
    if (!file) {
      host_.message("F002", path(name));
      return false;
    }
    (name == kNewTextsFile ? texts_ : pointers_) = FileAppender(std::move(file), 0, size_t{1} << 20);
  }
  // Data entry writes no error file, because its first reject goes to the screen and stops the
  // run.
  if (kind != InputKind::dataEntry) {
    auto file = fs_.open(path(kErrorsFile), OpenMode::createAlways, Share::none);
    if (!file) {
      host_.message("F002", path(kErrorsFile));
      return false;
    }
    errors_ = FileAppender(std::move(file), 0);
  }
  options_ = words::WordOptions::fromOptionsBlock(std::span<const uint8_t, 512>(def_.options), settings_.codePage,
                                                  &stopWords_);
  if (options_.stopWords == 1) {
    std::string bytes;
    if (!readWholeFile(fs_, path(kStopWordsFile), &bytes)) {
      host_.message("F002", path(kStopWordsFile));
      return false;
    }
    stopWords_ = words::StopWordList(bytes);
  }
  coded_ = def_.textsCoded();
  return true;
}

// The result is 1 for a complete run, 0 when the user interrupted it and -1 on failure. When the
// input is missing or holds no records, the result keeps its initial value.
AnalysisResult Analyzer::run() {
  // Set before anything can return, so that a run which stores nothing still hands back the number
  // it began with.
  result_.nextRecord = settings_.firstRecord;
  if (def_.fields.empty()) {
    host_.message("A099");
    return fail();
  }
  for (const FieldEntry& f : def_.fields) {
    // Key records carry field numbers in three digits.
    if (f.number > keyindex::kMaxFieldNumber) {
      host_.message("S091", f.code);
      return fail();
    }
  }
  auto input = fs_.open(settings_.inputPath, OpenMode::read);
  if (!input) {
    host_.message("F002", settings_.inputPath);
    return result_;  // a missing input: nothing to do
  }
  InputList list = listInputRecords(*input, def_.fields);
  kind_ = result_.kind = list.kind;
  switch (list.problem) {
    case InputProblem::none:
      break;
    case InputProblem::ioError:
      host_.message("F003", settings_.inputPath);
      return fail();
    case InputProblem::damaged:
    case InputProblem::updating:
      host_.message("S043", settings_.inputPath);
      return fail();
    case InputProblem::malformedRecord:
      host_.message("S045", std::to_string(list.badRecord));
      return fail();
    case InputProblem::signature:
      host_.message("E001");
      return fail();
  }
  if (list.records.empty()) {
    if (kind_ == InputKind::dataEntry) host_.message("S035");
    return result_;
  }
  planFields(kind_);
  if (!prepare(kind_)) return fail();

  const unsigned threads = settings_.threads ? settings_.threads : sortThreads();
  // Up to 32 records make a single batch, for which threads bring nothing. The workers are started
  // only now because finishRecord reads the plans, the word options and coded_ without a lock, so
  // these must not change any more.
  if (threads > 1 && list.records.size() > kBatchRecords) {
    workers_ = std::make_unique<BatchWorkers>(threads, [this](KeptRecord& r) { finishRecord(r); });
    // With no thread running, a submitted batch would never be done. Dropping the workers makes
    // passBatch finish its records on the calling thread.
    if (workers_->size() == 0) workers_.reset();
  }
  // Keeps the progress range within 65536 steps: 100000 records give a divisor of 10 and a range
  // of 10000.
  const uint32_t divisor = progressDivisor(list.records.size());
  host_.progressRange(static_cast<uint32_t>(list.records.size() / divisor));
  RecordReader reader(*input);
  recordNumber_ = settings_.firstRecord;
  for (size_t r = 0; r < list.records.size(); ++r) {
    std::string_view record;
    if (!reader.read(list.records[r], &record)) {
      host_.message("F003", settings_.inputPath);
      return fail();
    }
    if (analyseRecord(record, r + 1) == Flow::stop || failed_) return fail();
    host_.recordsStored(result_.stored);
    host_.progressPosition(static_cast<uint32_t>((r + 1) / divisor));
    // Batches still in hand are not written, and nextRecord still holds the first number, since it
    // moves only at the end of a complete run.
    if (host_.interrupted()) {
      host_.beep();
      host_.message("S036");
      result_.result = 0;
      return result_;
    }
  }
  // The last, partly filled batch and those still with the workers must reach the files before
  // these are closed. Write errors only set failed_, so it has to be asked afterwards.
  passBatch(true);
  if (failed_) return fail();
  for (FileAppender* f : {&texts_, &pointers_, &images_, &errors_}) {
    // The error file is not open for data entry, hence the test. Success is reported only after
    // each open file was closed durably, because the commit builds on them.
    if (f->isOpen() && !f->closeDurably()) {
      host_.message("F008");
      return fail();
    }
  }
  host_.readingEnded(result_.stored);
  result_.nextRecord = recordNumber_;
  result_.imageBase = imageBase_;
  result_.result = 1;
  return result_;
}

// A field holds nothing when its stored value has no byte other than blanks
// and the separators of its values.
bool isEmptyStored(std::string_view stored) {
  for (char c : stored) {
    if (c != ' ' && c != '|' && c != '#' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// Returns `next` whether the record was stored, skipped or dropped; `stop` is for what ends the
// run. Keys and image names gather in the pending members and are handed on only by storeRecord,
// so giving a record up needs no undoing.
Flow Analyzer::analyseRecord(std::string_view record, uint64_t ordinal) {
  record_ = record.empty() ? record : record.substr(0, record.size() - 1);  // without its byte 2
  ordinal_ = ordinal;
  pendingKeys_.clear();
  pendingWordFields_.clear();
  pendingImages_.clear();
  pendingUnique_.clear();
  imageCount_ = 0;
  valueRejects_ = 0;
  emptyFields_ = 0;
  dropped_ = false;

  // The values, each up to its "~"; the record ends with the byte 2 right
  // after the last one. A record of another shape is never read past its end.
  values_.clear();
  size_t at = 0;
  for (size_t i = 0; i < plans_.size(); ++i) {
    const size_t end = record.find('~', at);
    if (end == std::string_view::npos) break;
    values_.push_back(record.substr(at, end - at));
    at = end + 1;
  }
  // After the last value `at` must stand on the final byte 2. For two fields, "A~B~" and the byte
  // 2 are 5 bytes and `at` is 4, so at + 1 equals the size; one "~" too many or too few fails
  // here.
  if (values_.size() != plans_.size() || at + 1 != record.size() || record[at] != '\x02') {
    return reject(kNoValidData, SIZE_MAX, nullptr, {});
  }

  bool holdsSomething = false;
  for (size_t i = 0; i < plans_.size() && !holdsSomething; ++i) {
    holdsSomething = !holdsNothingIndexed(plans_[i].type) && !isBlank(values_[i]);
  }
  if (!holdsSomething) return Flow::next;  // skipped without a word

  // A first pass over the required fields, before anything is extracted, so that a record lacking
  // one is refused early and reported once. Automatic numbers are tried even when the field is not
  // marked as required.
  for (size_t i = 0; i < plans_.size(); ++i) {
    if (!entry(i).checks.required && plans_[i].type != kAutonumber) continue;
    bool stop = false;
    if (!precheckRequired(i, values_[i], &stop)) return reject(kRequiredInvalid, i, nullptr, values_[i]);
    if (stop) return Flow::stop;
  }

  for (size_t i = 0; i < plans_.size(); ++i) {
    stored_[i].clear();
    // Compared below so that a field left empty because its values were rejected is not counted as
    // an empty field as well.
    const int64_t rejectsBefore = valueRejects_;
    if (extract(i, values_[i]) == Flow::stop || failed_) return Flow::stop;
    // The remaining fields are not looked at. What the record left in the pending members is
    // cleared when the next one begins.
    if (dropped_) return Flow::next;
    // An automatic code is made without any input, so it counts as empty and cannot by itself keep
    // a record alive.
    if (plans_[i].type == kAutomaticCode || (isEmptyStored(stored_[i]) && valueRejects_ == rejectsBefore)) {
      ++emptyFields_;
    }
  }
  if (valueRejects_ + emptyFields_ < static_cast<int64_t>(plans_.size())) {
    storeRecord();
    return failed_ ? Flow::stop : Flow::next;
  }
  return reject(kNoValidData, SIZE_MAX, nullptr, {});
}

// Tells whether a required field holds something usable, without storing, keying or reporting it;
// the caller reports kRequiredInvalid for the record. A blank value always fails. A text-file
// field is judged by its name alone, and whether the file can be read shows only at extraction.
bool Analyzer::precheckRequired(size_t i, std::string_view value, bool* stop) {
  const FieldPlan& p = plans_[i];
  const FieldEntry& f = entry(i);
  if (isBlank(value)) return false;
  switch (p.type) {
    case kFullText:
      return true;
    case kTextFile:
    case kAlphanumeric:
    case kTable:
    case kAlphanumericSpan:
    case kTableSpan:
      return reservedCharacters(value, true) == kOk && value.size() <= f.length;
    case kAutonumber:
      return p.autoDigits >= 0 && checkAutonumber(value, f.length, p.autoPrefix, p.autoDigits) == kOk;
    case kTableMulti:
    case kMulti:
    case kDbLink:
    case kTableMultiSpan:
    case kMultiSpan:
    case kDbLinkSpan:
    case kDate:
    case kDateSecondForm:
    case kLawReference:
    case kNormativeLink:
    case kDictionary:
    case kCurrency:
    case kNumericRange:
    case kInteger:
    case kStructure:
    case kDecimal: {
      // The extractor's own rules, without writing anything: the field
      // passes when a valid value remains.
      dryRun_ = true;
      // The extractor writes its result into stored_[i], which serves here as scratch space and is
      // put back afterwards. A list passes when one good item remains, even if others were
      // rejected: an item that is too long beside one that fits is enough.
      const std::string saved = std::move(stored_[i]);
      stored_[i].clear();
      const Flow flow = extract(i, value);
      const bool valid = !isEmptyStored(stored_[i]);
      stored_[i] = saved;
      dryRun_ = false;
      if (flow == Flow::stop) *stop = true;
      return valid;
    }
    default:
      return true;  // not checked
  }
}

// Picks the extractor for the planned type. Each one fills stored_[i] and emits its value keys;
// finishExtract then marks the place for the word keys, which must come after the field's own
// value keys.
Flow Analyzer::extract(size_t i, std::string_view value) {
  const FieldPlan& p = plans_[i];
  Flow flow = Flow::next;
  if (isValueList(p.type)) return finishExtract(i, listValues(i, value));
  switch (p.type) {
    case kFullText:
      flow = fullText(i, value);
      break;
    case kTextFile:
      flow = textFile(i, value);
      break;
    case kAlphanumeric:
    case kTable:
    case kAlphanumericSpan:
    case kTableSpan:
      flow = singleValue(i, value);
      break;
    case kDate:
    case kDateSecondForm:
      flow = dateValue(i, value);
      break;
    case kCurrency:
    case kNumericRange:
    case kInteger:
    case kDecimal:
      flow = numberValue(i, value);
      break;
    case kImage:
      flow = imageNames(i, value);
      break;
    case kDictionary:
      flow = dictionaryValues(i, value);
      break;
    case kAutomaticCode: {
      // The code's text and the record number as four raw bytes.
      const FieldEntry& f = entry(i);
      // The field's length includes the four bytes of the number: with a length of 10, a name of
      // eight characters is cut to six and the number follows. A length of 4 or less leaves no
      // room for the name.
      const size_t textLength = f.length > 4 ? f.length - 4u : 0u;
      stored_[i].assign(cutTrailingBlanks(f.name).substr(0, textLength));
      char number[4];
      // recordNumber_ is already the number that this record will be stored under, because it
      // advances only after the record is kept.
      packLong(recordNumber_, number);
      stored_[i].append(number, 4);
      break;
    }
    case kAutonumber:
      flow = autonumberValue(i, value);
      break;
    case kStructure:
      flow = structure(i, value);
      break;
    case 9:
    case 11:
      flow = specialValue(i, value);
      break;
    default:
      flow = notIndexed(i, value);
      break;
  }
  return finishExtract(i, flow);
}

// A dry run, a dropped record or a stop leaves no mark, so finishRecord meets only fields that
// were really extracted.
Flow Analyzer::finishExtract(size_t i, Flow flow) {
  if (flow == Flow::stop || dryRun_ || dropped_) return flow;
  emitWordKeys(i);
  return flow;
}

void Analyzer::emitWordKeys(size_t i) {
  // The words are cut out when the record is kept (finishRecord).
  pendingWordFields_.emplace_back(pendingKeys_.size(), i);
}

// The text has no length limit here. It is normalised first and tested afterwards, since a value
// may turn out blank only then; if the field is required, that drops the whole record.
Flow Analyzer::fullText(size_t i, std::string_view value) {
  std::string& out = stored_[i];
  out.assign(value);
  words::normaliseFieldText(out);
  if (isBlank(out) && entry(i).checks.required) return reject(kRequiredEmpty, i, nullptr, value);
  return Flow::next;
}

Flow Analyzer::textFile(size_t i, std::string_view value) {
  const FieldEntry& f = entry(i);
  const std::string_view name = cutTrailingBlanks(value);
  // A field without a file name is just empty; a required one was already refused by the precheck.
  if (name.empty()) return Flow::next;
  int reason = reservedCharacters(name, true);
  if (!reason && name.size() > f.length) reason = kTooLong;
  if (reason) return reject(reason, i, nullptr, name);
  std::string file(name);
  // The last three characters are compared without the dot, in two spellings only, so a file
  // ending in "Txt" is treated as a document and converted. For "a.rtf" the text is written to
  // "a.txt", and that file is then read like any other text.
  const std::string_view ext = name.substr(name.size() >= 3 ? name.size() - 3 : 0);
  if (ext != "txt" && ext != "TXT") {
    // A document is turned into text, which is kept beside it and indexed.
    // The text is written beside and moved over: a run stopped midway never
    // leaves a part of it in place of the whole.
    if (!host_.convertDocument(file, &text_)) return reject(kConversionFailed, i, nullptr, name);
    file = std::string(name.substr(0, name.size() >= 3 ? name.size() - 3 : 0)) + "txt";
    if (!replaceFileContent(fs_, file, text_)) return reject(kCannotOpen, i, nullptr, name);
  }
  if (!readWholeFile(fs_, file, &text_, keyindex::kMaxFileOffset)) return reject(kCannotOpen, i, nullptr, name);
  words::normaliseFileText(text_);
  stored_[i] = text_;
  return Flow::next;
}

// The value is stored as it came, while its key loses the trailing blanks: "AB  " is stored with
// four bytes and keyed as "AB". The blanks do count against the field's length.
Flow Analyzer::singleValue(size_t i, std::string_view value) {
  const FieldPlan& p = plans_[i];
  const FieldEntry& f = entry(i);
  if (isBlank(value)) {
    if (f.checks.required) return reject(kRequiredEmpty, i, nullptr, value);
    return Flow::next;
  }
  int reason = reservedCharacters(value, true);
  if (!reason && value.size() > f.length) reason = kTooLong;
  const std::string_view key = cutTrailingBlanks(value);
  // The duplicate check comes last on purpose. It may read the live index, and it notes the key as
  // pending, which must not happen for a value that is refused on other grounds.
  if (!reason && p.type == kAlphanumeric && f.checks.noDuplicates && isDuplicate(i, 0, p.keyLength, key)) {
    reason = kDuplicate;
  }
  if (reason) return reject(reason, i, nullptr, value);
  stored_[i].assign(value);
  emitKey(f.number, 0, kValueKey, key, 0);
  return Flow::next;
}

// Items are judged one by one: a rejected item is left out and the rest still count. Those
// accepted are stored with CR LF between them, so "a|b" becomes "a", CR LF, "b".
Flow Analyzer::listValues(size_t i, std::string_view value) {
  const FieldPlan& p = plans_[i];
  const FieldEntry& f = entry(i);
  std::string& out = stored_[i];
  const bool indexed = p.type != kMultiNotIndexed;
  const bool unique = indexed && f.checks.noDuplicates && isUniqueType(p.type);
  Flow flow = Flow::next;
  forEachPiece(value, '|', [&](std::string_view item) {
    if (item.empty()) return true;
    int reason = reservedCharacters(item, false);
    if (!reason && item.size() > f.length) reason = kTooLong;
    if (!reason && p.type == kLawReference) reason = checkLawReference(item);
    if (!reason && p.type == kNormativeLink) reason = checkNormativeLink(item);
    const std::string_view key = cutTrailingBlanks(item);
    if (!reason && unique && !key.empty() && isDuplicate(i, 0, p.keyLength, key)) reason = kDuplicate;
    if (reason) {
      flow = reject(reason, i, nullptr, item);
      // After a reported value the walk goes on to the next item; it breaks off when the report
      // ended the run or could not be written.
      return flow == Flow::next && !failed_;
    }
    if (!out.empty()) out.append(kCrLf);
    out.append(item);
    // The placeholder of a link field without links is kept and not keyed.
    // Databases indexed by earlier versions may hold its key: an update is
    // told of it, to take the record out of it there.
    const bool placeholder = p.type == kNormativeLink && isNormativeLinkPlaceholder(item);
    if (indexed && !key.empty() && placeholder && inMemory_) {
      key_.assign(key);
      key_.resize(keyindex::kNormativeLinkKeyLength, '\0');
      appendKey(inMemory_->formerKeyRecords, f.number, 0, kValueKey, key_, recordNumber_, 0);
    }
    if (indexed && !key.empty() && !placeholder) {
      if (p.type == kNormativeLink) {
        // A normative link is keyed in a slot of its full length.
        key_.assign(key);
        key_.resize(keyindex::kNormativeLinkKeyLength, '\0');
        emitKey(f.number, 0, kValueKey, key_, 0);
      } else {
        emitKey(f.number, 0, kValueKey, key, 0);
      }
    }
    return true;
  });
  return flow;
}

// The date is stored as it was written, but keyed and compared for duplicates in the form that
// checkDate puts into key_.
Flow Analyzer::dateValue(size_t i, std::string_view value) {
  const FieldPlan& p = plans_[i];
  const FieldEntry& f = entry(i);
  if (isBlank(value)) {
    if (f.checks.required) return reject(kRequiredEmpty, i, nullptr, value);
    return Flow::next;
  }
  int reason = checkDate(value, f.length, true, &key_);
  if (!reason && f.checks.noDuplicates && isDuplicate(i, 0, p.keyLength, key_)) reason = kDuplicate;
  if (reason) return reject(reason, i, nullptr, value);
  stored_[i].assign(value);
  emitKey(f.number, 0, kValueKey, key_, 0);
  return Flow::next;
}

// Unlike dates, numbers are stored in the form that the check gives back, not as they were typed.
// For currency and ranges that form is also the key; integers and decimals get a separate key.
Flow Analyzer::numberValue(size_t i, std::string_view value) {
  const FieldPlan& p = plans_[i];
  const FieldEntry& f = entry(i);
  if (isBlank(value)) {
    if (f.checks.required) return reject(kRequiredEmpty, i, nullptr, value);
    return Flow::next;
  }
  int reason = kOk;
  switch (p.type) {
    case kCurrency:
      reason = checkCurrency(value, f.length, &form_);
      key_ = form_;
      break;
    case kNumericRange:
      reason = checkRange(value, f.length, &form_);
      key_ = form_;
      break;
    case kInteger:
      reason = checkInteger(value, f.length, &form_, &key_);
      break;
    default:
      reason = checkDecimal(value, f.length, '|', false, &form_, &key_);
      break;
  }
  if (!reason && f.checks.noDuplicates && isDuplicate(i, 0, p.keyLength, key_)) reason = kDuplicate;
  if (reason) return reject(reason, i, nullptr, value);
  stored_[i] = form_;
  emitKey(f.number, 0, kValueKey, key_, 0);
  return Flow::next;
}

// A name is written twice: into the stored value with "|" between names, and into the pending
// image names with CR LF after each. "a|b" adds "a", CR LF, "b", CR LF and counts two images.
Flow Analyzer::imageNames(size_t i, std::string_view value) {
  const FieldEntry& f = entry(i);
  std::string& out = stored_[i];
  Flow flow = Flow::next;
  forEachPiece(value, '|', [&](std::string_view name) {
    if (name.empty()) return true;
    int reason = reservedCharacters(name, false);
    // A name must be shorter than the field's length, where other types may fill it: a length of
    // 13 takes names of up to 12 characters.
    if (!reason && name.size() >= f.length) reason = kTooLong;
    if (reason) {
      flow = reject(reason, i, nullptr, name);
      return flow == Flow::next && !failed_;
    }
    if (!out.empty()) out.push_back('|');
    out.append(name);
    if (!dryRun_) {
      pendingImages_.append(name);
      pendingImages_.append(kCrLf);
      ++imageCount_;
    }
    return true;
  });
  return flow;
}

// Each line is one term, stored as written but keyed by what the host translates it to. The
// duplicate check therefore compares translations: two terms with the same translation count as
// the same value.
Flow Analyzer::dictionaryValues(size_t i, std::string_view value) {
  const FieldPlan& p = plans_[i];
  const FieldEntry& f = entry(i);
  std::string& out = stored_[i];
  Flow flow = Flow::next;
  forEachLine(value, [&](std::string_view item) {
    int reason = item.find('#') != std::string_view::npos ? kReservedCharacter : kOk;
    if (!reason) {
      switch (host_.translateDictionary(f, item, &key_)) {
        case DictionaryAnswer::found:
          break;
        case DictionaryAnswer::notFound:
          reason = kNotInThesaurus;
          break;
        case DictionaryAnswer::failed:
          // The host could not answer, which says nothing about the term; the run ends here
          // without reporting a reject.
          flow = Flow::stop;
          return false;
      }
    }
    if (!reason && f.checks.noDuplicates && isDuplicate(i, 0, p.keyLength, key_)) reason = kDuplicate;
    if (reason) {
      flow = reject(reason, i, nullptr, item);
      return flow == Flow::next && !failed_;
    }
    if (!out.empty()) out.append(kCrLf);
    out.append(item);
    emitKey(f.number, 0, kValueKey, key_, 0);
    return true;
  });
  return flow;
}

// Automatic numbers are unique whether or not the field asks for it. In a normal run the precheck
// has already refused blank and badly formed ones, so what is left to find here is a number
// already in use.
Flow Analyzer::autonumberValue(size_t i, std::string_view value) {
  const FieldPlan& p = plans_[i];
  const FieldEntry& f = entry(i);
  if (isBlank(value)) return reject(kRequiredEmpty, i, nullptr, value);
  int reason = p.autoDigits < 0 ? kAutonumberFormat : checkAutonumber(value, f.length, p.autoPrefix, p.autoDigits);
  const std::string_view key = cutTrailingBlanks(value);
  if (!reason && isDuplicate(i, 0, p.keyLength, key)) reason = kDuplicate;
  if (reason) {
    const Flow flow = reject(reason, i, nullptr, value);
    if (!dryRun_) dropped_ = true;  // a record is never stored without its number
    return flow;
  }
  stored_[i].assign(value);
  emitKey(f.number, 0, kValueKey, key, 0);
  return Flow::next;
}

// A value longer than its field does not count as a reject: it is shown to the user with the
// record's ordinal and ends the run, whatever the kind of input.
Flow Analyzer::specialValue(size_t i, std::string_view value) {
  const FieldPlan& p = plans_[i];
  const FieldEntry& f = entry(i);
  if (value.size() > f.length) {
    char head[32];
    std::snprintf(head, sizeof head, "%lld ", static_cast<long long>(ordinal_));
    host_.showText(host_.resourceString(1) + head + f.name + ": " + std::string(value) + "...");
    return Flow::stop;
  }
  if (isBlank(value)) {
    stored_[i].assign(value);
    return Flow::next;
  }
  // The key moves characters of the value; a value too short to hold them has none.
  if (int reason = specialKey(p.type, value, &key_)) return reject(reason, i, nullptr, value);
  stored_[i].assign(value);
  emitKey(f.number, 0, kValueKey, key_, 0);
  return Flow::next;
}

// These values are stored whole and give no value keys. Only two types are checked; for an OLE
// field the length limit applies to each item between "|", not to the value as a whole.
Flow Analyzer::notIndexed(size_t i, std::string_view value) {
  const FieldPlan& p = plans_[i];
  const FieldEntry& f = entry(i);
  int reason = kOk;
  if (p.type == kAlphanumericNotIndexed) {
    reason = reservedCharacters(value, true);
    if (!reason && value.size() > f.length) reason = kTooLong;
  } else if (p.type == kOleObject) {
    reason = reservedCharacters(value, false);
    if (!reason) {
      forEachPiece(value, '|', [&](std::string_view item) {
        if (item.size() > f.length) reason = kTooLong;
        return reason == kOk;
      });
    }
  }
  if (reason) return reject(reason, i, nullptr, value);
  stored_[i].assign(value);
  return Flow::next;
}

// Each line is a row and each "|" in it parts two cells. A rejected cell leaves its place empty,
// so that the cells after it stay under their own sub-fields: with the middle one of three
// refused, the row is stored as "a||c".
Flow Analyzer::structure(size_t i, std::string_view value) {
  const FieldEntry& f = entry(i);
  std::string& out = stored_[i];
  // A value made only of separators, such as "||", has cells but no content and is treated as
  // blank.
  if (isEmptyStored(value)) {
    if (f.checks.required) return reject(kRequiredEmpty, i, nullptr, value);
    return Flow::next;
  }
  // The limit also keeps sub-field numbers, which start at 1, within the three digits that
  // isDuplicate writes for them.
  const size_t subFields = std::min<size_t>(f.subFields.size(), 256);
  Flow flow = Flow::next;
  forEachLine(value, [&](std::string_view rowText) {
    row_.clear();
    size_t m = 0;
    forEachPiece(rowText, '|', [&](std::string_view cell) {
      if (m == subFields) {
        // More cells than sub-fields: the rest of the row has no place.
        const size_t extraAt = static_cast<size_t>(cell.data() - rowText.data());
        flow = reject(kReservedCharacter, i, nullptr, rowText.substr(extraAt > 0 ? extraAt - 1 : 0));
        return false;
      }
      cell_.clear();
      flow = subFieldCell(i, m, cell, &cell_);
      if (flow == Flow::stop || failed_ || dropped_) return false;
      if (m) row_.push_back('|');
      row_.append(cell_);
      ++m;
      return true;
    });
    if (flow == Flow::stop || failed_ || dropped_) return false;
    // Sub-fields that the row leaves out are empty.
    for (; m < subFields; ++m) {
      const FieldEntry& s = f.subFields[m];
      if (s.checks.required) {
        flow = reject(kRequiredEmpty, i, &s, {});
        return false;
      }
    }
    if (!out.empty()) out.append(kCrLf);
    out.append(row_);
    return true;
  });
  return flow;
}

// Applies to one cell the checks that the field extractors apply to a whole value, and leaves the
// text to store in `out`. When the cell is rejected whole, `out` stays empty and the row goes on.
Flow Analyzer::subFieldCell(size_t i, size_t m, std::string_view cell, std::string* out) {
  const FieldEntry& f = entry(i);
  const FieldEntry& s = f.subFields[m];
  // Counted from 1, because 0 in a key stands for the field itself.
  const int sub = static_cast<int>(m + 1);
  const size_t keyLength = s.length;
  const bool unique = s.checks.noDuplicates;
  if (isBlank(cell)) {
    if (s.checks.required) return reject(kRequiredEmpty, i, &s, cell);
    return Flow::next;
  }
  int reason = kOk;
  switch (s.type) {
    case kAlphanumeric:
    case kAlphanumericSpan: {
      reason = reservedCharacters(cell, true);
      if (!reason && cell.size() > s.length) reason = kTooLong;
      const std::string_view key = cutTrailingBlanks(cell);
      if (!reason && unique && isDuplicate(i, sub, keyLength, key)) reason = kDuplicate;
      if (reason) return reject(reason, i, &s, cell);
      out->assign(cell);
      emitKey(f.number, sub, kValueKey, key, 0);
      return Flow::next;
    }
    case kMulti:
    case kMultiSpan: {
      Flow flow = Flow::next;
      // Items inside a cell are parted by "#", as "|" already parts the cells and line breaks part
      // the rows. A rejected item is left out and the others are kept.
      forEachPiece(cell, '#', [&](std::string_view item) {
        if (item.empty()) return true;
        int r = reservedCharacters(item, true);
        if (!r && item.size() > s.length) r = kTooLong;
        const std::string_view key = cutTrailingBlanks(item);
        if (!r && unique && !key.empty() && isDuplicate(i, sub, keyLength, key)) r = kDuplicate;
        if (r) {
          flow = reject(r, i, &s, item);
          return flow == Flow::next && !failed_;
        }
        if (!out->empty()) out->push_back('#');
        out->append(item);
        if (!key.empty()) emitKey(f.number, sub, kValueKey, key, 0);
        return true;
      });
      return flow;
    }
    case kDate:
    case kDateSecondForm:
      reason = checkDate(cell, s.length, false, &key_);
      form_.assign(cell);
      break;
    case kCurrency:
      reason = checkCurrency(cell, s.length, &form_);
      key_ = form_;
      break;
    case kInteger:
      reason = checkInteger(cell, s.length, &form_, &key_);
      break;
    case kDecimal:
      reason = checkDecimal(cell, s.length, ',', true, &form_, &key_);
      break;
    case kOleObject:
      reason = reservedCharacters(cell, false);
      if (!reason && cell.size() > s.length) reason = kTooLong;
      if (reason) return reject(reason, i, &s, cell);
      out->assign(cell);
      return Flow::next;
    default:  // stored, not indexed
      reason = reservedCharacters(cell, true);
      if (!reason && cell.size() > s.length) reason = kTooLong;
      if (reason) return reject(reason, i, &s, cell);
      out->assign(cell);
      return Flow::next;
  }
  // Reached by the types that fill both form_, which is stored, and key_, which is indexed; the
  // other cases have returned by now.
  if (!reason && unique && isDuplicate(i, sub, keyLength, key_)) reason = kDuplicate;
  if (reason) return reject(reason, i, &s, cell);
  out->assign(form_);
  emitKey(f.number, sub, kValueKey, key_, 0);
  return Flow::next;
}

// The one gate that keeps dry runs from leaving keys behind. The key carries the number that the
// record will have if it is stored.
void Analyzer::emitKey(int field, int sub, int kind, std::string_view key, int32_t position) {
  if (!dryRun_) appendKey(pendingKeys_, field, sub, kind, key, recordNumber_, position);
}

// Deals with a refusal in one of four ways: a dry run ignores it, a record in memory lists it,
// data entry shows it and stops, and any other input writes it to the error file and goes on.
// Extractors return what this returns, so they need not know which applies.
Flow Analyzer::reject(int reason, size_t i, const FieldEntry* sub, std::string_view value) {
  if (dryRun_) {
    ++dryRejects_;
    return Flow::next;
  }
  if (inMemory_) {
    inMemory_->rejects.push_back({reason, i});
    if (isRecordReason(reason))
      dropped_ = true;
    else
      ++valueRejects_;
    return Flow::next;
  }
  std::string report = host_.resourceString(49);
  char number[32];
  // Data entry names the record by its place in the input, other inputs by the number it would
  // have been stored under. A required field found invalid gives neither.
  if (kind_ == InputKind::dataEntry) {
    std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(ordinal_));
    report += number + host_.resourceString(50);
  } else if (reason == kRequiredInvalid) {
    report += host_.resourceString(51);
  } else {
    std::snprintf(number, sizeof number, "%ld", static_cast<long>(recordNumber_));
    report += number + host_.resourceString(52);
  }
  report += kCrLf;
  // The reason codes are offsets into the host's strings, with the text for reason n at 52 + n, so
  // codes and strings must be kept in step.
  report += host_.resourceString(52 + reason);
  report += kCrLf;
  report += host_.resourceString(70);
  // SIZE_MAX, used for the record as a whole, fails this test, and no field is named.
  if (i < plans_.size()) report += entry(i).name;
  if (sub) report += " - " + sub->name;
  report += kCrLf;
  if (isRecordReason(reason)) {
    report += host_.resourceString(71);
  } else {
    report += host_.resourceString(72);
    report += value;
  }
  if (kind_ == InputKind::dataEntry) {
    // Data entry waits for its record: the first reject ends the run.
    report += kCrLf;
    host_.showText(report);
    return Flow::stop;
  }
  if (isRecordReason(reason)) {
    // For a dropped record the report carries the whole record, for a rejected value only that
    // value.
    report += record_;
    dropped_ = true;
  } else {
    ++valueRejects_;
  }
  report += kCrLf;
  ++result_.rejects;
  if (!errors_.append(report)) {
    host_.message("F008", path(kErrorsFile));
    failed_ = true;
    return Flow::stop;
  }
  return Flow::next;
}

// Besides answering, it notes a free key as pending, so it should be called once for each value
// and only after the other checks passed. On a read error it returns false with failed_ set, and
// callers must not take that as a free key. Dry runs and records in memory are never checked.
bool Analyzer::isDuplicate(size_t i, int sub, size_t keyLength, std::string_view key) {
  if (dryRun_ || inMemory_) return false;
  const int field = entry(i).number;
  char prefix[16];
  // Field and sub-field go before the key in fixed width, so equal values of different fields do
  // not collide: field 12, sub-field 3 and key "X" give "012003X".
  const int n = std::snprintf(prefix, sizeof prefix, "%03d%03d", field, sub);
  std::string slotKey(prefix, static_cast<size_t>(n));
  slotKey.append(key);
  if (taken_.count(slotKey)) return true;

  // Already in the live index, with postings.
  const uint32_t slot = uniqueSlot(field, sub);
  auto it = liveIndexes_.find(slot);
  if (it == liveIndexes_.end()) {
    auto file = fs_.open(path(keyindex::keyIndexFileName(field, sub, kValueKey)), OpenMode::read);
    it = liveIndexes_.emplace(slot, std::move(file)).first;
  }
  if (it->second && keyLength > 0) {
    keyindex::ReadStatus status;
    const int64_t at = keyindex::findKey(*it->second, keyLength, key, &status);
    uint8_t postings[4];
    if (status != keyindex::ReadStatus::ok ||
        (at >= 0 && !it->second->readExact(static_cast<uint64_t>(at) + keyLength, postings, 4))) {
      host_.message("F003", path(keyindex::keyIndexFileName(field, sub, kValueKey)));
      failed_ = true;
      return false;
    }
    // The four bytes after the key give the start of its postings. A key can stay in the index
    // with no records left, and then its value is free to be used again.
    if (at >= 0 && unpackLong(postings) != keyindex::kNone) return true;
  }
  pendingUnique_.push_back(std::move(slotKey));
  return false;
}

// From here the record counts: it takes its number, and its unique keys become taken. Strings are
// copied into a spare record, not moved, so that both sides keep their room for the next one.
void Analyzer::storeRecord() {
  if (spare_.empty()) spare_.emplace_back();
  KeptRecord r = std::move(spare_.back());
  spare_.pop_back();
  r.record = recordNumber_;
  r.stored = stored_;
  r.valueKeys = pendingKeys_;
  r.wordFields = pendingWordFields_;
  r.images = pendingImages_;
  r.imageCount = imageCount_;
  // A record in memory is finished at once and handed to the caller. It uses up no number and
  // marks no key as taken.
  if (inMemory_) {
    finishRecord(r);
    inMemory_->stored = std::move(r.stored);
    inMemory_->keyRecords = std::move(r.keys);
    inMemory_->images = std::move(r.images);
    inMemory_->imageCount = r.imageCount;
    inMemory_->kept = true;
    return;
  }
  filling_.records.push_back(std::move(r));
  for (std::string& k : pendingUnique_) taken_.insert(std::move(k));
  ++recordNumber_;
  ++result_.stored;
  if (filling_.records.size() == kBatchRecords) passBatch(false);
}

// May run on several threads at once: it changes only the record it was given and reads members
// that stay fixed while the workers run.
void Analyzer::finishRecord(KeptRecord& r) const {
  r.keys.clear();
  // A word of a text takes a few times its bytes as a key record: the room
  // asked for once, so that the keys do not grow by reallocation (under a
  // system whose heap serialises the threads, the copies and the lock cost
  // more than the words themselves).
  size_t textBytes = 0;
  for (const auto& [at, i] : r.wordFields) textBytes += r.stored[i].size();
  r.keys.reserve(r.valueKeys.size() + 4 * textBytes + 64);
  // Weaves the word keys in at the marks. With marks (40, 0) and (90, 1) it writes bytes 0 to 40
  // of the value keys, the words of field 0, bytes 40 to 90, then the words of field 1.
  size_t from = 0;
  for (const auto& [at, i] : r.wordFields) {
    r.keys.append(r.valueKeys, from, at - from);
    from = at;
    const int field = plans_[i].entry->number;
    words::forEachWordKey(plans_[i].type, plans_[i].subTypes, r.stored[i], options_, [&](const words::FieldWord& w) {
      appendKey(r.keys, field, w.subField, w.kind, w.key, r.record, w.position);
    });
  }
  r.keys.append(r.valueKeys, from);
  if (coded_) {
    records::composeRecordText(r.stored, &r.composed);
    TextCodec::builtin().encode(r.composed, &r.text);
  } else {
    records::composeRecordText(r.stored, &r.text);
  }
}

// Called whenever 32 records are gathered, and once more with `all` at the end. Without workers
// the records are finished and written here, in the same order.
void Analyzer::passBatch(bool all) {
  if (!filling_.records.empty()) {
    if (workers_) {
      // The batch moves to the heap first, because the worker keeps its address while passed_
      // grows and shrinks.
      auto batch = std::make_unique<RecordBatch>(std::move(filling_));
      workers_->submit(batch.get());
      passed_.push_back(std::move(batch));
      filling_ = RecordBatch();
    } else {
      for (KeptRecord& r : filling_.records) {
        finishRecord(r);
        // After a failed write the records that follow are not written either, so the files never
        // go on behind a missing entry.
        if (!failed_) writeRecord(r);
        spare_.push_back(std::move(r));
      }
    }
    filling_.records.clear();
    filling_.records.reserve(kBatchRecords);
  }
  // A few batches per worker stay in hand, so that none waits for the next.
  const size_t inHand = all ? 0 : 4 * (workers_ ? workers_->size() : 0);
  // Only the oldest batch is ever looked at: a later one that is ready must wait its turn, or the
  // pointer entries would no longer match the record numbers. Batches that are done are written at
  // once, even below the limit.
  while (!passed_.empty() && (passed_.size() > inHand || workers_->isDone(*passed_.front()))) {
    RecordBatch& batch = *passed_.front();
    workers_->wait(batch);
    // A worker's exception surfaces here, on the calling thread, before anything of that batch is
    // written.
    if (batch.failure) std::rethrow_exception(batch.failure);
    for (KeptRecord& r : batch.records) {
      if (!failed_) writeRecord(r);
      spare_.push_back(std::move(r));
    }
    passed_.pop_front();
  }
}

// Runs on the calling thread only, one record after the other. The offsets are taken before
// anything is appended, as they are the lengths so far. A failure sets failed_, which callers have
// to ask for.
void Analyzer::writeRecord(KeptRecord& r) {
  const std::string_view text = r.text;
  const uint64_t textOffset = textBase_ + texts_.length();
  // Tested before the offsets are narrowed to the signed 32-bit fields of the entry, and for the
  // end of the text as well as its start.
  if (textOffset + text.size() > keyindex::kMaxFileOffset) {
    host_.message("F008", path(kTextsFile));
    failed_ = true;
    return;
  }
  const uint64_t imageOffset = imageBase_ + images_.length();
  if (imageOffset + r.images.size() > keyindex::kMaxFileOffset) {
    host_.message("F008", path(kImagesFile));
    failed_ = true;
    return;
  }
  records::RecordPnt pnt;
  pnt.textOffset = static_cast<int32_t>(textOffset);
  pnt.textLength = static_cast<int32_t>(text.size());
  // Without images the entry gets kNone instead of a place, although the place is known, so that
  // readers can tell it has no names.
  pnt.imageOffset = r.imageCount ? static_cast<int32_t>(imageOffset) : records::kNone;
  // The entry has sixteen bits for the count, so more than 65535 names are counted as 65535.
  pnt.imageCount = static_cast<uint16_t>(std::min(r.imageCount, 0xFFFF));
  uint8_t entryBytes[records::kPntEntrySize];
  records::packPnt(pnt, entryBytes);
  if (!texts_.append(text)) {
    host_.message("F008", path(kNewTextsFile));
    failed_ = true;
    return;
  }
  if (!pointers_.append({reinterpret_cast<const char*>(entryBytes), records::kPntEntrySize})) {
    host_.message("F008", path(kNewPointersFile));
    failed_ = true;
    return;
  }
  if (!images_.append(r.images)) {
    host_.message("F008", path(kNewImagesFile));
    failed_ = true;
    return;
  }
  // The sink reports its own failure.
  if (!r.keys.empty() && !keys_.write(r.keys.data(), r.keys.size())) {
    failed_ = true;
    return;
  }
}

}  // namespace

// The smallest power of ten that brings the count down to 65536 or less: 65536 records give 1, a
// million give 100.
uint32_t progressDivisor(uint64_t count) {
  uint32_t divisor = 1;
  while (count / divisor > 65536) divisor *= 10;
  return divisor;
}

// The analyzer lives for one run only. The new files and the keys in the sink are left for the
// caller to commit or discard according to the result.
AnalysisResult analizzaRecord(FileSystem& fs, const AnalysisSettings& settings, IndexingHost& host, KeySink& keys) {
  Analyzer analyzer(fs, settings, host, keys);
  return analyzer.run();
}

// Needs no database folder: the settings carry only the definition, and the sink is there because
// the constructor asks for one; nothing is written to it. Duplicates are not looked for, but the
// host is still asked to translate dictionary terms.
bool analyseRecordValues(FileSystem& fs, const definition::Definition& definition, const words::WordOptions& options,
                         IndexingHost& host, std::span<const std::string> values, int32_t record, RecordKeys* out) {
  AnalysisSettings settings;
  settings.definition = &definition;
  MemoryKeySink unused;
  Analyzer analyzer(fs, settings, host, unused);
  return analyzer.analyseInMemory(options, values, record, out);
}

}  // namespace tolmeris::indexing
