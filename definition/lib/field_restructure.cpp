/*
 * Carries out a field's modification, deletion or insertion on a database whose definition file
 * the caller holds open as the lock. Both kinds of change run the same course: settle and compare
 * the live definition, prepare the new one, stage new files beside the live ones, and then move
 * them in under a journal. Restructuring holds the shared steps and the record of what was staged;
 * Modification and FieldSetChange decide what goes into the files. Up to the commit, a cancel or a
 * failed step is undone by removing the staged files and cutting the index pools back. Once the
 * commit has begun to write the definition there is no way back, only forward through the replay.
 */
#include "field_restructure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "definition_io.h"
#include "field_set_change.h"
#include "key_rebuild.h"
#include "layout_upkeep.h"
#include "tolmeris/indexing/file_appender.h"
#include "tolmeris/update/record_rewrite.h"
#include "tolmeris/update/update_session.h"
#include "tolmeris/db_link_file.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/open_database.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/recovery_replay.h"
#include "tolmeris/text_codec.h"

namespace tolmeris::definer::modify {

namespace {

constexpr char kDefinitionFile[] = "fdef.def";
constexpr char kEntrySettings[] = "tolmdata.ind";
constexpr char kEntrySettingsStaged[] = "tolmdata.new";
constexpr char kLayouts[] = "flayout.def";
constexpr char kLayoutsStaged[] = "flayout.new";
constexpr char kUserLayouts[] = "llayout.def";
constexpr char kUserLayoutsWork[] = "llayout.tmp";
constexpr char kSortWork[] = "fsortind.ind";
constexpr char kLinksStaged[] = "dblink.new";
constexpr char kLogFile[] = "flogdb.log";
// Limits of the files read whole here (the entry settings and layouts are
// small; a key index is read whole only to be lengthened).
constexpr size_t kSmallFileLimit = size_t{64} << 20;
constexpr size_t kIndexLimit = size_t{1} << 31;

// Reads through the handle already held instead of opening the file a second time, so the bytes
// are those that the lock protects.
std::optional<std::string> readLock(File& lock) {
  uint64_t size = 0;
  if (!lock.size(&size) || size > kSmallFileLimit) return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!lock.readExact(0, bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}

std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

constexpr uint64_t kEntriesRead = 1000;

// Reads record texts through a window of the text file: a text inside the
// window is copied from it, any other moves the window to its start.
class TextWindow {
 public:
  // `size` is the length of the whole text file. read() subtracts the offset from it, so a caller
  // must first have checked that the text lies inside the file, as passTexts does with textInside.
  TextWindow(File& file, uint64_t size) : file_(file), size_(size) {}
  bool read(const records::RecordPnt& entry, std::string* out) {
    const auto offset = static_cast<uint64_t>(entry.textOffset);
    const auto length = static_cast<size_t>(entry.textLength);
    if (length == 0) return false;
    // The window starts out empty, so the first text loads it. With a window of 1,048,576 bytes
    // from 0, a text of 1,000 bytes at 1,048,000 ends outside, and the window moves to start at
    // 1,048,000. A text longer than the window gets a window of its own length.
    if (offset < start_ || offset + length > start_ + bytes_.size()) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(std::max(kWindow, length), size_ - offset));
      bytes_.resize(want);
      if (!file_.readExact(offset, bytes_.data(), want)) return false;
      start_ = offset;
    }
    out->assign(bytes_.data() + (offset - start_), length);
    return true;
  }

 private:
  static constexpr size_t kWindow = size_t{1} << 20;
  File& file_;
  uint64_t size_;
  uint64_t start_ = 0;
  std::string bytes_;
};

// A restructuring under way: what it staged, so that Cancel or a failure
// leaves the folder as it was, and the commit that moves it all in.
class Restructuring {
 public:
  // The request and the host are kept by reference, so both must outlive the object.
  Restructuring(FileSystem& fs, File& lock, const RestructureTarget& t, RestructureHost& host)
      : fs_(fs), lock_(lock), t_(t), host_(host) {}

 protected:
  std::string path(const std::string& name) const { return t_.databaseFolder + name; }
  std::string local(const std::string& name) const { return t_.localFolder + name; }
  void say(const char* code, const std::string& insert = {}, const std::string& insert2 = {}) {
    host_.message(code, insert, insert2);
  }
  // Wraps say() in the callback form that the update functions take. The callback holds `this`, so
  // it must not be kept beyond this object.
  update::Report report() {
    return [this](const char* code, const std::string& a, const std::string& b) { say(code, a, b); };
  }

  bool readLive(definition::Definition* out);
  // Under the lock: what an earlier writer left unfinished is settled, the
  // live definition read again and compared with the one the field was
  // chosen from ("A131").
  bool settleAndCompare();
  // The new definition (the live header carried in) and nextBytes_ as the
  // commit writes it; "F003" when it would not read back.
  bool prepareNext(definition::Definition next);
  bool removeStale(const std::vector<std::string>& staged);
  bool stage(const std::string& fullPath, std::string_view bytes);
  bool stageEntrySettings(const std::vector<EntrySettingsField>& fields);
  bool stageLayouts(LayoutChange change, const std::function<void(layout::LayoutEntry&)>& apply);
  // Streams every record of fpnt.pnt: `each` gets the record's decoded text
  // (nullptr for a deleted record) and its entry, and may change both; with
  // `write` the texts, coded again, and the entries are staged as ftext.new
  // and fpnt.new. 1 done, 0 cancelled, -1 failed (reported).
  using TextStep = std::function<int(int32_t record, records::RecordPnt& entry, std::string* text)>;
  int passTexts(bool write, const TextStep& each);
  void undo();
  struct CommitSteps {
    int operation = 0;
    int field = 0;
    int type = 0;                          // the journal's level: the field's (old) type
    std::vector<std::string> created;      // empty files made before the staged files go in
    bool emptyImages = false;              // fimg.ind emptied once the new pointers are in
    std::vector<std::string> obsolete;     // removed after the staged files went in
  };
  bool commit(const CommitSteps& steps);

  FileSystem& fs_;
  File& lock_;
  const RestructureTarget& t_;
  RestructureHost& host_;
  ModifyOutcome out_;

  // The definition as read under the lock. Record counts, coding and the old field order come from
  // here for the whole run, even after next_ exists.
  definition::Definition live_;
  definition::Definition next_;
  // The exact bytes that go both into the journal and into the definition file, so a replay writes
  // the same definition as the commit.
  std::string nextBytes_;
  // Full paths of the files this run may have created, entered before the creation is tried so
  // that undo() also finds a half-written one.
  std::vector<std::string> made_;
  // Sizes of the two index pools before the rebuild appends to them. An unset entry means that the
  // pool was not reached, and undo() leaves it alone.
  std::optional<uint64_t> poolSizes_[2];
  bool userLayoutStaged_ = false;
};

// Modifying one field.
class Modification : Restructuring {
 public:
  Modification(FileSystem& fs, File& lock, const ModifyRequest& r, RestructureHost& host)
      : Restructuring(fs, lock, r, host), r_(r) {}

  ModifyOutcome run();

 private:
  int passRecords();  // 1 done, 0 cancelled, -1 failed
  bool lengthenKeys();
  bool stageValueList();
  void scanDuplicates();

  const ModifyRequest& r_;
  FieldState after_;
  Plan plan_;
  // It serves to pick the value out of a split record text, whose values stand in the order of the
  // live field table.
  size_t index_ = 0;  // the field's place in the live field table
};

bool Restructuring::readLive(definition::Definition* out) {
  auto bytes = readLock(lock_);
  if (!bytes) {
    say("F002", path(kDefinitionFile));
    return false;
  }
  auto read = definition::readDefinition(bytesOf(*bytes));
  if (!read.definition) {
    say("F003", path(kDefinitionFile));
    return false;
  }
  *out = std::move(*read.definition);
  return true;
}

// The definition is read twice because settling an unfinished update may rewrite it, and later
// steps must build on the settled state. Only the field tables are compared, so counters that
// moved on in the header do not count as a change. Without a chosenFrom definition the comparison
// is skipped.
bool Restructuring::settleAndCompare() {
  if (!readLive(&live_)) return false;
  {
    OpenDatabase db{fs_, t_.databaseFolder, live_, lock_, t_.code, t_.codePage};
    if (!update::settleUnfinishedUpdates(db, host_, report())) return false;
  }
  if (!readLive(&live_)) return false;
  // Another administrator may have changed the fields since they were read.
  if (t_.chosenFrom && t_.chosenFrom->fields != live_.fields) {
    say("A131");
    return false;
  }
  return true;
}

// next_ ends up as the read-back form and not the one handed in, so the index rebuild works from
// just what a reader of the committed file will see. It has to run before passRecords, which hands
// next_ to the key builder.
bool Restructuring::prepareNext(definition::Definition next) {
  next_ = std::move(next);
  nextBytes_ = definition::writeDefinition(next_);
  auto check = definition::readDefinition(bytesOf(nextBytes_));
  if (!check.definition) {
    say("F003", path(kDefinitionFile));
    return false;
  }
  next_ = std::move(*check.definition);
  return true;
}

// commit() moves in any staged file that it finds by name, so one left over from an earlier run
// would be taken for part of this change. It runs after settleAndCompare, because an unfinished
// commit may still need its staged files until it is settled.
bool Restructuring::removeStale(const std::vector<std::string>& staged) {
  std::vector<std::string> names = {path(recovery::kStagedPnt), path(recovery::kStagedText), local(kUserLayoutsWork),
                                    local(kSortWork)};
  for (const auto& f : staged) names.push_back(path(f));
  for (const std::string& name : names) {
    if (fs_.exists(name) && !fs_.remove(name)) {
      say("F002", name);
      return false;
    }
  }
  return true;
}

// The flush matters because the commit later only renames these files: their contents have to be
// on disk before that.
bool Restructuring::stage(const std::string& fullPath, std::string_view bytes) {
  made_.push_back(fullPath);
  auto file = fs_.open(fullPath, OpenMode::createAlways, Share::none);
  if (!file || !file->write(0, bytes.data(), bytes.size()) || !file->flush()) {
    say("F002", fullPath);
    return false;
  }
  return true;
}

bool Restructuring::stageEntrySettings(const std::vector<EntrySettingsField>& fields) {
  // No entry settings is a normal state: nothing is staged, and commit() passes over a staged file
  // that does not exist.
  if (!fs_.exists(path(kEntrySettings))) return true;
  std::string bytes;
  if (!readWholeFile(fs_, path(kEntrySettings), &bytes, kSmallFileLimit)) {
    say("F002", path(kEntrySettings));
    return false;
  }
  auto carried = carryEntrySettings(bytesOf(bytes), live_.fields, fields);
  if (!carried) {
    say("F003", path(kEntrySettings));
    return false;
  }
  return stage(path(kEntrySettingsStaged), *carried);
}

// Rewrites the layouts shared in the database folder and those of the user in the local folder,
// each only if present. The two files differ in form, which the LayoutFile argument tells
// rewriteLayouts. The user's copy is moved in separately at the end of commit().
bool Restructuring::stageLayouts(LayoutChange change, const std::function<void(layout::LayoutEntry&)>& apply) {
  if (fs_.exists(path(kLayouts))) {
    std::string bytes;
    if (!readWholeFile(fs_, path(kLayouts), &bytes, kSmallFileLimit)) {
      say("F002", path(kLayouts));
      return false;
    }
    auto rewritten = rewriteLayouts(bytesOf(bytes), LayoutFile::database, change, apply);
    if (!rewritten) {
      say("F003", path(kLayouts));
      return false;
    }
    if (!stage(path(kLayoutsStaged), *rewritten)) return false;
  }
  if (fs_.exists(local(kUserLayouts))) {
    std::string bytes;
    if (!readWholeFile(fs_, local(kUserLayouts), &bytes, kSmallFileLimit)) {
      say("F002", local(kUserLayouts));
      return false;
    }
    auto rewritten = rewriteLayouts(bytesOf(bytes), LayoutFile::user, change, apply);
    if (!rewritten) {
      say("F003", local(kUserLayouts));
      return false;
    }
    if (!stage(local(kUserLayoutsWork), *rewritten)) return false;
    // Set only after the work file was written whole, since commit() takes the flag as leave to
    // replace the user's layouts.
    userLayoutStaged_ = true;
  }
  return true;
}

int Restructuring::passTexts(bool write, const TextStep& each) {
  // The definition keeps the next free record number, counted from 1: a value of 5 means 4
  // records, and 1 or less means none. With no records, missing pointer or text files are not an
  // error.
  const int32_t next = live_.optionLong(definition::kNextRecord);
  const uint64_t count = next > 1 ? static_cast<uint64_t>(next - 1) : 0;
  auto pnt = fs_.open(path(records::kPntFile), OpenMode::read, Share::read);
  auto text = fs_.open(path(records::kTextFile), OpenMode::read, Share::read);
  uint64_t pntSize = 0, textSize = 0;
  if (count > 0 && (!pnt || !pnt->size(&pntSize))) {
    say("F002", path(records::kPntFile));
    return -1;
  }
  if (count > 0 && (!text || !text->size(&textSize))) {
    say("F002", path(records::kTextFile));
    return -1;
  }
  // The pointers must hold exactly the records that the definition counts.
  if (count > 0 && pntSize != count * records::kPntEntrySize) {
    say("F003", path(records::kPntFile));
    return -1;
  }
  const bool coded = live_.textsCoded();
  indexing::FileAppender newPnt, newText;
  auto create = [&](const std::string& name, indexing::FileAppender* into) {
    made_.push_back(name);
    auto file = fs_.open(name, OpenMode::createAlways, Share::none);
    if (!file) {
      say("F002", name);
      return false;
    }
    *into = indexing::FileAppender(std::move(file), 0);
    return true;
  };
  // The staged files are created before the first record is read, so a database without records
  // still gets its pair of empty files.
  if (write && (!create(path(recovery::kStagedPnt), &newPnt) || !create(path(recovery::kStagedText), &newText)))
    return -1;

  std::string stored;
  uint8_t entryBytes[records::kPntEntrySize];
  // The pointers are read 1000 entries at a time, the texts through a window
  // of ftext.ind that follows them (they lie mostly in record order).
  std::vector<uint8_t> entries;
  std::optional<TextWindow> window;
  if (text) window.emplace(*text, textSize);
  for (uint64_t at = 0; at < count; ++at) {
    const auto record = static_cast<int32_t>(at + 1);
    if (at % kEntriesRead == 0) {
      entries.resize(static_cast<size_t>(std::min<uint64_t>(kEntriesRead, count - at)) * records::kPntEntrySize);
      if (!pnt->readExact(at * records::kPntEntrySize, entries.data(), entries.size())) {
        say("F002", path(records::kPntFile));
        return -1;
      }
    }
    // Finds the entry inside the current block: for at = 2345 the block holds entries 2000 to
    // 2999, and the entry is number 345 in it.
    std::memcpy(entryBytes, entries.data() + (at % kEntriesRead) * records::kPntEntrySize, sizeof entryBytes);
    records::RecordPnt entry = records::unpackPnt(entryBytes);
    if (entry.textOffset != records::kNone) {
      // The order of the three tests matters: the bounds are checked before the window reads, and
      // the text is decoded only once it has been read. Any one failing stops the pass, as a
      // record left out would shift the numbers of those after it.
      if (!records::textInside(entry.textOffset, entry.textLength, textSize) || !window->read(entry, &stored) ||
          records::finishText(&stored, coded) != records::TextStatus::ok) {
        say("F003", path(records::kTextFile));
        return -1;
      }
      ++out_.records;
      out_.textBytes += stored.size();
      const int done = each(record, entry, &stored);
      if (done != 1) return done;
      if (write) {
        // The callback worked on plain text, so a coded database needs it encoded again before its
        // length is taken for the entry.
        if (coded) stored = TextCodec::builtin().encode(stored);
        entry.textOffset = static_cast<int32_t>(newText.length());
        entry.textLength = static_cast<int32_t>(stored.size());
        // Text offsets are stored in 32 bits. The limit is tested before the append, and the entry
        // filled in just above is dropped when the text does not fit.
        if (newText.length() + stored.size() > keyindex::kMaxFileOffset || !newText.append(stored)) {
          say("F008", path(recovery::kStagedText));
          return -1;
        }
      }
    } else {
      // A deleted record goes through the callback as well, and its entry is written below with no
      // text added. Its place must stay filled, because a record's number is its position in the
      // pointer file.
      const int done = each(record, entry, nullptr);
      if (done != 1) return done;
    }
    if (write) {
      records::packPnt(entry, entryBytes);
      if (!newPnt.append({reinterpret_cast<const char*>(entryBytes), sizeof entryBytes})) {
        say("F008", path(recovery::kStagedPnt));
        return -1;
      }
    }
    if (host_.interrupted()) return 0;
  }
  // Both files are closed durably here, because the commit relies on their contents when it
  // renames them over the live ones.
  if (write && (!newPnt.closeDurably() || !newText.closeDurably())) {
    say("F008", path(recovery::kStagedText));
    return -1;
  }
  return 1;
}

// Works in two stages. The pass over the records changes the texts and collects the field's keys
// in a local work file; after that the keys are sorted and the indexes written from them. A plan
// with neither text nor key work returns 1 without opening a file, and a plan with text work alone
// stops after the pass.
int Modification::passRecords() {
  const bool texts = plan_.prefixTexts || plan_.cutTexts;
  const bool keys = plan_.rebuildValueKeys || plan_.rebuildWordIndex;
  if (!texts && !keys) return 1;
  const int32_t next = live_.optionLong(definition::kNextRecord);
  const size_t fields = live_.fields.size();
  // The number of zeros that a lengthened value takes: from length 6 to 8 it is 2. It stays 0 when
  // the field was not lengthened, and zeroPrefixed then returns the value as it was.
  const size_t add = after_.length > r_.before.length ? static_cast<size_t>(after_.length - r_.before.length) : 0;
  const size_t prefix = after_.type == kAutonumber ? r_.autonumberPrefix : 0;
  const auto newLength = static_cast<size_t>(after_.length);
  // The length test applies only where new keys are made from whole values; full texts and text
  // files are exempt from it.
  const bool wholeValues = keys && after_.type != kFullText && after_.type != kTextFile;

  indexing::FileAppender sortWork;
  if (keys) {
    made_.push_back(local(kSortWork));
    auto file = fs_.open(local(kSortWork), OpenMode::createAlways, Share::none);
    if (!file) {
      say("F002", local(kSortWork));
      return -1;
    }
    sortWork = indexing::FileAppender(std::move(file), 0);
  }

  words::StopWordList stopList;
  words::WordOptions options;
  OpenDatabase db{fs_, r_.databaseFolder, live_, lock_, r_.code, r_.codePage};
  if (keys && !update::readWordOptions(db, &stopList, &options, report())) return -1;
  std::optional<FieldKeys> fieldKeys;
  // The key builder is given the new definition but the field's old number, since a modification
  // keeps the number.
  if (keys) fieldKeys.emplace(fs_, next_, r_.before.number, options, plan_.rebuildValueKeys, plan_.rebuildWordIndex);

  std::string keyRecords;
  const int passed = passTexts(texts, [&](int32_t record, records::RecordPnt&, std::string* stored) {
    if (!stored) return 1;
    auto values = records::splitRecordText(*stored, fields);
    if (!values) {
      say("F003", path(records::kTextFile));
      return -1;
    }
    std::string& value = (*values)[index_];
    // Zeros and cutting come before the length test and the key building, so the keys are made
    // from the value that is stored, not from the old one.
    if (plan_.prefixTexts) value = zeroPrefixed(value, add, prefix);
    if (plan_.cutTexts && value.size() > newLength) value.resize(newLength);
    if (wholeValues) {
      // Each value of a list, or the whole value, must fit the new length.
      size_t start = 0;
      const bool list = after_.type == kTableMulti || after_.type == kMulti || after_.type == kTableMultiSpan ||
                        after_.type == kMultiSpan;
      // With a new length of 4, the list "red\r\ngreen" passes "red" and stops at "green",
      // reporting "gree". For the last or only part, end is the value's size, so start moves
      // beyond it and the loop ends. An empty value passes once, with length 0.
      while (start <= value.size()) {
        size_t end = list ? value.find("\r\n", start) : std::string::npos;
        if (end == std::string::npos) end = value.size();
        if (end - start > newLength) {
          say("A126", std::to_string(record), value.substr(start, newLength));
          return -1;
        }
        start = end + 2;
      }
    }
    if (keys) {
      keyRecords.clear();
      const auto got = fieldKeys->keys(value, record, host_, &keyRecords);
      // A refused value gets its message here, while a failure returns without one from this step.
      if (got == FieldKeys::Outcome::refused) {
        say("E056", value, after_.name);
        return -1;
      }
      if (got == FieldKeys::Outcome::failed) return -1;
      if (!sortWork.append(keyRecords)) {
        say("F008", local(kSortWork));
        return -1;
      }
    }
    // The text is composed again only when the texts are being rewritten; in a pass for keys alone
    // `stored` is read and then dropped.
    if (texts) records::composeRecordText(*values, stored);
    return 1;
  });
  if (passed != 1) return passed;
  if (!keys) return 1;
  const uint64_t sortBytes = sortWork.length();
  if (!sortWork.closeDurably()) {
    say("F008", local(kSortWork));
    return -1;
  }
  // An empty work file needs no sort, yet the rebuild below still runs on it, so the field gets
  // its indexes even if no record gave a key. A sort result of 0 or less goes back unchanged as
  // cancelled or failed.
  if (sortBytes > 0) {
    const int sorted = host_.sortKeys(local(kSortWork));
    if (sorted <= 0) return sorted;
  }
  // The pools grow from here: Cancel cuts them back.
  for (int i = 0; i < 2; ++i) {
    const char* name = i == 0 ? keyindex::kRecordListPool : keyindex::kBitmapRunsPool;
    // A missing pool is created here and recorded with size 0, which tells undo() to remove the
    // file instead of truncating it. The handle is closed at the end of each turn, before the
    // rebuild needs the pool.
    auto pool = fs_.open(path(name), OpenMode::openOrCreate, Share::none);
    uint64_t size = 0;
    if (!pool || !pool->size(&size)) {
      say("F002", path(name));
      return -1;
    }
    poolSizes_[i] = size;
  }
  for (const auto& name : {valueIndexWork(r_.before.number), wordIndexWork(r_.before.number),
                           adjacencyWork(r_.before.number)})
    made_.push_back(path(name));
  auto sorted = fs_.open(local(kSortWork), OpenMode::read, Share::read);
  if (!sorted) {
    say("F002", local(kSortWork));
    return -1;
  }
  indexing::FileSource source(*sorted, sortBytes);
  RebuildSettings s;
  s.folder = r_.databaseFolder;
  s.definition = &next_;
  s.field = r_.before.number;
  s.wordPositions = live_.optionByte(definition::kWordPositions) != 0;
  s.nextRecord = next;
  s.valueKeys = plan_.rebuildValueKeys;
  s.wordKeys = plan_.rebuildWordIndex;
  const RebuildResult built = writeRebuiltIndexes(fs_, source, sortBytes, s, host_);
  // The handle is released before the removal, since a file that is still open may refuse to be
  // deleted on Windows.
  sorted.reset();
  fs_.remove(local(kSortWork));
  out_.keys = built.keys;
  return built.result;
}

// Stages the value index with wider keys under the same work name that a rebuild would use, so
// stageValueList and the commit need not know which way it was made. A missing index, or a key
// length that comes out the same for both states, leaves nothing to stage.
bool Modification::lengthenKeys() {
  const std::string live = path(keyindex::keyIndexFileName(r_.before.number, 0, keyindex::kValueKey));
  if (!fs_.exists(live)) return true;
  std::string bytes;
  if (!readWholeFile(fs_, live, &bytes, kIndexLimit)) {
    say("F002", live);
    return false;
  }
  // The live file was written with the old type and length, so its records must be measured by
  // those; only the output uses the new ones.
  const size_t oldKey = keyindex::keyLengthOfType(static_cast<uint16_t>(r_.before.type),
                                                  static_cast<uint16_t>(r_.before.length));
  const size_t newKey =
      keyindex::keyLengthOfType(static_cast<uint16_t>(after_.type), static_cast<uint16_t>(after_.length));
  if (oldKey == newKey) return true;
  const size_t prefix = after_.type == kAutonumber ? r_.autonumberPrefix : 0;
  auto lengthened = lengthenKeyIndex(bytesOf(bytes), oldKey, newKey, plan_.zeroPrefix, prefix);
  if (!lengthened) {
    say("F003", live);
    return false;
  }
  return stage(path(valueIndexWork(r_.before.number)), *lengthened);
}

// Must run after passRecords and lengthenKeys. If either staged a new index, the list is made from
// that one with the new key length; otherwise from the live index with the old one. Mixing a file
// with the other length would cut its records in the wrong places.
bool Modification::stageValueList() {
  if (!plan_.valueList) return true;
  std::string source = path(valueIndexWork(r_.before.number));
  size_t keyLength =
      keyindex::keyLengthOfType(static_cast<uint16_t>(after_.type), static_cast<uint16_t>(after_.length));
  if (!fs_.exists(source)) {
    source = path(keyindex::keyIndexFileName(r_.before.number, 0, keyindex::kValueKey));
    keyLength = keyindex::keyLengthOfType(static_cast<uint16_t>(r_.before.type),
                                          static_cast<uint16_t>(r_.before.length));
  }
  if (!fs_.exists(source)) return true;
  std::string bytes;
  if (!readWholeFile(fs_, source, &bytes, kIndexLimit)) {
    say("F002", source);
    return false;
  }
  auto list = valueListFromIndex(bytesOf(bytes), keyLength, static_cast<size_t>(after_.length));
  if (!list) {
    say("F003", source);
    return false;
  }
  return stage(path(valueListWork(r_.before.number)), *list);
}

// Only tells the host about duplicates; it returns nothing, so the change goes on either way. It
// reads the live index, hence the old key length, even when a new index has been staged.
void Modification::scanDuplicates() {
  if (!plan_.scanDuplicates) return;
  const std::string live = path(keyindex::keyIndexFileName(r_.before.number, 0, keyindex::kValueKey));
  auto index = fs_.open(live, OpenMode::read, Share::read);
  if (!index) return;  // no index: no duplicates
  const size_t oldKey = keyindex::keyLengthOfType(static_cast<uint16_t>(r_.before.type),
                                                  static_cast<uint16_t>(r_.before.length));
  if (scanDuplicateKeys(*index, oldKey) == DuplicateScan::found) host_.duplicateKeys();
}

// Meant for the time before commit(), when the live files are still untouched apart from the
// pools. What was appended to those serves only the staged indexes removed here, so cutting the
// tail off loses nothing in use.
void Restructuring::undo() {
  for (const std::string& name : made_) {
    if (fs_.exists(name)) fs_.remove(name);
  }
  for (int i = 0; i < 2; ++i) {
    if (!poolSizes_[i]) continue;
    const char* name = i == 0 ? keyindex::kRecordListPool : keyindex::kBitmapRunsPool;
    auto pool = fs_.open(path(name), OpenMode::readWrite, Share::none);
    uint64_t size = 0;
    if (!pool || !pool->size(&size)) continue;
    // A pool that was empty or absent before is removed altogether. The handle has to be closed
    // first.
    if (*poolSizes_[i] == 0 && size > 0) {
      pool.reset();
      fs_.remove(path(name));
    } else if (size > *poolSizes_[i]) {
      pool->truncate(*poolSizes_[i]);
      pool->flush();
    }
  }
  if (fs_.exists(local(kSortWork))) fs_.remove(local(kSortWork));
}

// The order carries the recovery. The journal record comes first, then the definition with its
// mark set to updating, then the new files, and last the removal of old ones. A failure before the
// definition is written returns with the live files as they were; after that, `pending` stays true
// and the replay has to finish the work.
bool Restructuring::commit(const CommitSteps& steps) {
  journal::JournalError error;
  auto journal = journal::Journal::begin(fs_, path(journal::kFileName), lock_, t_.code,
                                         static_cast<int16_t>(steps.operation), &error);
  if (!journal) {
    say(error == journal::JournalError::cannotCreate ? "F002" : "F008", path(journal::kFileName));
    return false;
  }
  // From here a crash is finished by the replay: the record holds the new
  // definition whole, the field and its (old) type.
  if (!journal->append(static_cast<int16_t>(steps.field), 0, static_cast<int16_t>(steps.type), 0,
                       bytesOf(nextBytes_))) {
    say("F008", path(journal::kFileName));
    journal->abandon();
    return false;
  }
  // The mark is blank from here: a commit stopped now is finished by the
  // next opening of the database.
  out_.pending = true;
  std::string bytes = nextBytes_;
  // Only this copy gets the updating mark; nextBytes_, which the journal already holds, keeps the
  // mark that was written into it.
  bytes[definition::kMark] = static_cast<char>(definition::kMarkUpdating);
  // The file that stopped the commit (another user holding it), named to the user.
  std::string stoppedBy = path(kDefinitionFile);
  bool ok = lock_.write(0, bytes.data(), bytes.size()) && lock_.truncate(bytes.size()) && lock_.flush();
  // The three helpers below do nothing once ok is false. The first failure therefore ends the file
  // work, and stoppedBy keeps the name of the file that caused it.
  auto removeLive = [&](const std::string& name) {
    if (!ok || !fs_.exists(path(name))) return;
    ok = fs_.remove(path(name));
    if (!ok) stoppedBy = path(name);
  };
  // The recovery list names what an operation could stage, while a given change may have made only
  // some of it, so a missing staged file is passed over.
  auto moveIn = [&](const std::string& staged, const std::string& live) {
    if (!ok || !fs_.exists(path(staged))) return;
    ok = fs_.rename(path(staged), path(live), true);
    if (!ok) stoppedBy = path(live);
  };
  auto makeEmpty = [&](const std::string& name) {
    if (!ok) return;
    auto file = fs_.open(path(name), OpenMode::createAlways, Share::none);
    ok = file && file->flush();
    if (!ok) stoppedBy = path(name);
  };
  for (const std::string& name : steps.created) makeEmpty(name);
  for (const auto& f : recovery::restructureStagedFiles(steps.operation, steps.field)) moveIn(f.staged, f.live);
  // The texts go in before the pointers, and both after the files particular to the operation.
  moveIn(recovery::kStagedText, records::kTextFile);
  moveIn(recovery::kStagedPnt, records::kPntFile);
  // What the new field set no longer uses goes only once nothing points at
  // it: a user who holds one of these files meets the new database already.
  if (steps.emptyImages) makeEmpty(recovery::kImageListFile);
  for (const std::string& name : steps.obsolete) removeLive(name);
  removeLive(kLogFile);
  // The journal is closed only if every step above worked. When the close itself fails, ok is
  // still true, which selects "F008", and stoppedBy still names the definition file.
  if (!ok || !journal->close()) {
    // The mark stays blank: the next opening finishes the restructuring.
    say(ok ? "F008" : "F002", stoppedBy);
    journal->abandon();
    return false;
  }
  out_.pending = false;
  // The user's layouts lie outside the journal and are replaced only once the database itself is
  // done. A failure here is reported, but the change still counts as committed.
  if (userLayoutStaged_ && !fs_.rename(local(kUserLayoutsWork), local(kUserLayouts), true))
    say("F002", local(kUserLayouts));
  return true;
}

// `done` follows the convention of the passes: 1 go on, 0 cancelled, -1 failed. Each stage runs
// only while it is 1, so the first stop goes straight to undo(). The returns before removeStale
// need no undo, as nothing has been staged by then.
ModifyOutcome Modification::run() {
  if (!settleAndCompare()) return out_;
  const FieldDef* node = nullptr;
  for (size_t i = 0; i < r_.list->fieldCount(); ++i) {
    // The field is found by its number, because its name and code may be what changed.
    if (r_.list->nodes[i].number == r_.before.number) node = &r_.list->nodes[i];
  }
  bool found = false;
  for (size_t i = 0; i < live_.fields.size(); ++i) {
    if (live_.fields[i].number == r_.before.number) index_ = i, found = true;
  }
  if (!node || !found) {
    say("A097");
    return out_;
  }
  after_ = stateOf(*node);
  // The next record number is 2 or more as soon as one record has been stored; a deleted record
  // still counts, since it keeps its place in the pointers.
  const bool hasRecords = live_.optionLong(definition::kNextRecord) >= 2;
  auto plan = planModification(r_.before, after_, hasRecords);
  if (!plan) {
    say("A097");
    return out_;
  }
  plan_ = *plan;
  out_.commitCode = commitCode(plan_.kind, plan_.type);
  definition::Definition next = carryHeader(live_, buildDefinition(*r_.list, live_.databaseName(), Stamp{}));
  // The entry form's items of the field take its new name and type.
  if (next.layout) renameFormItems(*next.layout, r_.before.name, after_.name, after_.type);
  if (!prepareNext(std::move(next))) return out_;

  std::vector<std::string> staged;
  for (const auto& f : recovery::modificationStagedFiles(r_.before.number)) staged.push_back(f.staged);
  std::vector<EntrySettingsField> fields;
  for (size_t i = 0; i < r_.list->fieldCount(); ++i) {
    const FieldDef& f = r_.list->nodes[i];
    // Only the modified field may have a code that differs from the one in the old file, so it
    // alone is looked up by its former code.
    const bool changed = f.number == r_.before.number;
    fields.push_back({f.code, changed ? r_.before.code : f.code, f.type, f.length});
  }
  // Layouts refer to fields by code, so they are rewritten only if the code changed; a new name,
  // type or length leaves them as they are.
  const bool recoded = r_.before.code != after_.code;
  auto rename = [&](layout::LayoutEntry& e) { renameLayoutCode(e, r_.before.code, after_.code); };
  int done = removeStale(staged) && stageEntrySettings(fields) &&
                     (!recoded || stageLayouts(LayoutChange::rename, rename))
                 ? 1
                 : -1;
  if (done == 1 && host_.interrupted()) done = 0;
  if (done == 1 && hasRecords) done = passRecords();
  if (done == 1 && hasRecords && plan_.lengthenKeys && !lengthenKeys()) done = -1;
  if (done == 1 && hasRecords && !stageValueList()) done = -1;
  if (done == 1 && hasRecords) scanDuplicates();
  // The last point at which the user can cancel: commit() does not ask the host again.
  if (done == 1 && host_.interrupted()) done = 0;
  if (done != 1) {
    undo();
    out_.result = done == 0 ? ModifyResult::cancelled : ModifyResult::failed;
    return out_;
  }
  CommitSteps steps;
  steps.operation = recovery::kFieldModification;
  steps.field = r_.before.number;
  // The old type goes into the journal; the new one is already in the definition bytes recorded
  // there.
  steps.type = r_.before.type;
  steps.obsolete = recovery::modificationObsoleteFiles(r_.before.number, r_.before.type, after_.type);
  out_.result = commit(steps) ? ModifyResult::committed : ModifyResult::failed;
  return out_;
}

// The definition code's messages, shown by the road's program.
class HostSink : public MessageSink {
 public:
  // Passes messages on with an empty second insert, because the sink interface carries just one.
  explicit HostSink(RestructureHost& host) : host_(host) {}
  void show(const std::string& code, const std::string& insert) override { host_.message(code, insert, {}); }

 private:
  RestructureHost& host_;
};

// Deleting or inserting one field.
class FieldSetChange : Restructuring {
 public:
  FieldSetChange(FileSystem& fs, File& lock, const FieldSetRequest& r, RestructureHost& host, bool inserting)
      : Restructuring(fs, lock, r, host), r_(r), inserting_(inserting) {}

  ModifyOutcome run();

 private:
  const FieldSetRequest& r_;
  bool inserting_;
};

// The new field list is derived from the live definition read under the lock and not taken from
// the caller. Deleting and inserting share the course and differ in the list, the form items, the
// layouts and the change made to each record text. Unlike a modification, this one rewrites the
// record texts every time, because the number of values in them changes.
ModifyOutcome FieldSetChange::run() {
  if (!settleAndCompare()) return out_;
  auto read = readFieldList(bytesOf(definition::writeDefinition(live_)));
  if (!read.list) {
    say("F003", path(kDefinitionFile));
    return out_;
  }
  // The linked databases of the dblink fields, which dblink.inf keeps by
  // field name: it follows the field set too.
  const bool links = fs_.exists(path(dblink::kFileName));
  // The link data is decoded into the list before the field is added or removed, so that
  // encodeDbLinks can later write it out again for the new set of fields.
  if (links && countDbLinkFields(*read.list) > 0) {
    std::string bytes;
    if (!readWholeFile(fs_, path(dblink::kFileName), &bytes, kSmallFileLimit)) {
      say("F002", path(dblink::kFileName));
      return out_;
    }
    HostSink sink(host_);
    if (!decodeDbLinks(bytesOf(bytes), *read.list, sink)) return out_;
  }
  const FieldList& liveList = *read.list;
  // The field's (or the chosen field's) place in the live field table.
  const auto at = fieldNamed(liveList, r_.field);
  // The position is used on live_.fields and on the values of each record text, so it must be
  // valid there and not only in the list.
  if (!at || *at >= live_.fields.size()) {
    say("A097");
    return out_;
  }
  const definition::FieldEntry chosen = live_.fields[*at];
  std::optional<FieldList> list;
  FieldDef inserted;
  if (inserting_) {
    if (!r_.inserted) return out_;
    if (liveList.fieldCount() >= kMaxFields) {
      say("S090");
      return out_;
    }
    inserted = *r_.inserted;
    // The number is assigned here from the live list, replacing whatever the request carried,
    // since index files are named by field number and a clash would mix two fields.
    inserted.number = newFieldNumber(liveList);
    list = listWith(liveList, r_.field, r_.after, inserted);
  } else {
    if (onlyField(liveList, r_.field)) return out_;
    list = listWithout(liveList, r_.field);
    if (list && nothingIndexedAfterDeletion(*list)) {
      say("A075");
      return out_;
    }
  }
  if (!list) {
    say("A097");
    return out_;
  }
  definition::Definition built = buildDefinition(*list, live_.databaseName(), Stamp{});
  {
    // The entry form follows: the field's items dropped, or added.
    definition::Definition carried = carryHeader(live_, built);
    if (carried.layout) {
      if (inserting_) {
        for (const auto& f : built.fields) {
          if (f.number == inserted.number)
            addFormItems(*carried.layout, f, r_.measure ? r_.measure(f.name) : static_cast<int>(f.name.size()) * 7);
        }
      } else {
        dropFormItems(*carried.layout, chosen.name);
      }
    }
    built = std::move(carried);
  }
  if (!prepareNext(built)) return out_;
  // With the chosen field at place 2, inserting after it gives 3 and inserting before it gives 2.
  // A deletion uses the place itself.
  const size_t position = *at + (inserting_ && r_.after ? 1 : 0);
  const int field = inserting_ ? inserted.number : chosen.number;
  const int type = inserting_ ? inserted.type : chosen.type;
  const int operation = inserting_ ? recovery::kFieldInsertion : recovery::kFieldDeletion;

  std::vector<std::string> staged;
  for (const auto& f : recovery::restructureStagedFiles(operation, field)) staged.push_back(f.staged);
  std::vector<EntrySettingsField> fields;
  for (size_t i = 0; i < list->fieldCount(); ++i) {
    const FieldDef& f = list->nodes[i];
    fields.push_back({f.code, f.code, f.type, f.length});
  }
  const std::string code = inserting_ ? inserted.code : chosen.code;
  auto remove = [&](layout::LayoutEntry& e) { removeLayoutField(e, code); };
  auto append = [&](layout::LayoutEntry& e) { appendLayoutField(e, code); };
  // An inserted automatic code or image field is not added to the layouts, while a deletion goes
  // through them whatever the type.
  const bool layouts = !inserting_ || (type != kAutomaticCode && type != kImage);
  // The second test covers the first dblink field of a database, when there is no link file yet.
  const bool stageLinks = links || countDbLinkFields(*list) > 0;
  int done = removeStale(staged) && stageEntrySettings(fields) &&
                     (!stageLinks || stage(path(kLinksStaged), encodeDbLinks(*list))) &&
                     (!layouts || (inserting_ ? stageLayouts(LayoutChange::append, append)
                                              : stageLayouts(LayoutChange::remove, remove)))
                 ? 1
                 : -1;
  if (done == 1 && host_.interrupted()) done = 0;
  // The number of values before the change, which is how the existing texts have to be split.
  const size_t count = live_.fields.size();
  if (done == 1) {
    // The record texts: without records the new files stay empty.
    done = passTexts(true, [&](int32_t, records::RecordPnt& entry, std::string* text) {
      // Deleting an image field also clears the image pointers, for deleted records too, since
      // this comes before the text test. commit() empties the image list after these pointers are
      // in.
      if (!inserting_ && type == kImage) {
        entry.imageOffset = records::kNone;
        entry.imageCount = 0;
      }
      if (!text) return 1;
      auto changed = inserting_ ? insertEmptyValue(*text, count, position) : removeFieldValue(*text, count, position);
      if (!changed) {
        say("F003", path(records::kTextFile));
        return -1;
      }
      *text = std::move(*changed);
      return 1;
    });
  }
  if (done == 1 && host_.interrupted()) done = 0;
  if (done != 1) {
    undo();
    out_.result = done == 0 ? ModifyResult::cancelled : ModifyResult::failed;
    return out_;
  }
  CommitSteps steps;
  steps.operation = operation;
  steps.field = field;
  steps.type = type;
  if (inserting_) {
    // The field's entry is looked up in next_, the form in which the definition is committed, to
    // learn which empty index files the new field needs.
    for (const auto& f : next_.fields) {
      if (f.number == field)
        steps.created = recovery::insertedFieldFiles(f, live_.optionByte(definition::kWordPositions) != 0);
    }
  } else {
    steps.obsolete = recovery::deletedFieldFiles(field, type);
    // The image list is emptied, not removed, and only when the deleted field was an image.
    steps.emptyImages = type == kImage;
  }
  out_.result = commit(steps) ? ModifyResult::committed : ModifyResult::failed;
  return out_;
}

// Turns running out of memory into message "G001" and a default outcome, so that this exception
// does not reach the caller. Other exceptions pass through.
template <typename Run>
ModifyOutcome guarded(RestructureHost& host, const Run& run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    host.message("G001");
    return ModifyOutcome{};
  }
}

}  // namespace

// `lock` must be the open definition file itself: the live definition is read from it and the new
// one written into it.
ModifyOutcome modificaCampo(FileSystem& fs, File& lock, const ModifyRequest& request, RestructureHost& host) {
  return guarded(host, [&] { return Modification(fs, lock, request, host).run(); });
}

ModifyOutcome eliminaCampo(FileSystem& fs, File& lock, const FieldSetRequest& request, RestructureHost& host) {
  // The last argument selects the direction: false deletes the field named in the request, true in
  // the function below inserts beside it.
  return guarded(host, [&] { return FieldSetChange(fs, lock, request, host, false).run(); });
}

ModifyOutcome inserisciCampo(FileSystem& fs, File& lock, const FieldSetRequest& request, RestructureHost& host) {
  return guarded(host, [&] { return FieldSetChange(fs, lock, request, host, true).run(); });
}

}  // namespace tolmeris::definer::modify
