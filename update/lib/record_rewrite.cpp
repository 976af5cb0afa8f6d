#include "tolmeris/update/record_rewrite.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <tuple>

#include "tolmeris/indexing/index_build.h"
#include "tolmeris/index_edit.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/indexing/record_analysis.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/gathered_file.h"
#include "tolmeris/index_files.h"
#include "tolmeris/journalled_file.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/read_ahead_file.h"
#include "tolmeris/record_store.h"
#include "tolmeris/text_codec.h"
#include "tolmeris/tokenizer.h"
#include "tolmeris/unique_keys.h"
#include "tolmeris/paths.h"
#include "tolmeris/writer_marks.h"
#include "tolmeris/indexing/value_rules.h"

namespace tolmeris::update {

using keyedit::AdjacencyPlan;
using keyedit::Edit;
using keyedit::NewKey;

namespace {

using Clock = std::chrono::steady_clock;
using keyindex::kNone;

constexpr char kStopWordFile[] = "stopword.ths";
constexpr char kImageFile[] = "fimg.ind";
constexpr char kWorkIndex[] = "findex.tmp";
// Key indexes up to this size are read whole for the lookups of one field;
// a larger one is searched for the changed keys together. Not more: a read
// into memory the process has not touched before costs a fault a page, under
// Wine some 25 us a page, more than a dozen reads of a search, and the
// heap gives fresh memory for each large block.
constexpr uint64_t kIndexInMemory = 256u << 10;
// The window through which the chains of word positions are walked. The
// blocks that an edit copies lie one after another in the file, so a walk
// along a long chain reads a window of them at a time, not each block on
// its own; blocks past the window's half are read directly. The chains of
// one record's keys cross the same places (the blocks that each addition
// appended for all its keys together), so several windows are kept.
constexpr size_t kChainWindow = 32 * 1024;
constexpr size_t kChainWindows = 32;  // 1 MB of each adjacency file
// The key records and postings that an update changes are read together
// where they lie closer than this, and written together where they lie
// closer than the bridges: the unchanged bytes between two changed places
// are journalled with them and written again with their own values, one
// write in place of two.
constexpr uint64_t kGatherGap = 4 * 1024;
constexpr uint64_t kPostingsBridge = 4 * 1024;
constexpr uint64_t kKeyRecordsBridge = 4 * 1024;

using Regions = std::vector<std::pair<uint64_t, uint64_t>>;

// `regions` sorted, those closer than `gap` joined (the bytes between them too).
Regions joined(Regions regions, uint64_t gap) {
  std::sort(regions.begin(), regions.end());
  Regions out;
  for (const auto& r : regions) {
    if (!out.empty() && r.first <= out.back().second + gap)
      out.back().second = std::max(out.back().second, r.second);
    else
      out.push_back(r);
  }
  return out;
}

// One index of the record's keys: field number, sub-field (0 the field's own), kind.
using IndexId = std::tuple<int, int, int>;

struct KeyUse {
  int32_t count = 0;
  std::vector<int32_t> positions;
  // A key earlier indexing made and today's does not: taken out of where
  // the index holds it, passed over where it does not.
  bool former = false;
};
using KeyList = std::map<std::string, KeyUse>;

// The key lists of the modified fields, by index, from the key records of an analysis.
bool keyLists(const definition::Definition& def, const std::string& keyRecords, const std::set<int>& fields,
              std::map<IndexId, KeyList>* out, bool former = false) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(keyRecords.data());
  for (size_t at = 0; at + 2 <= keyRecords.size();) {
    const size_t length = unpackWord(bytes + at);
    if (at + 2 + length > keyRecords.size()) return false;
    keyindex::SortRecord r;
    if (!keyindex::parseSortRecord({bytes + at + 2, length}, &r)) return false;
    at += 2 + length;
    if (!fields.count(r.field)) continue;
    size_t keyLength = 0;
    std::string name;
    if (!indexing::indexedField(def.fields, r.field, r.subField, &keyLength, &name)) continue;
    const std::string_view key = keyedit::indexKeyText(r.key, keyLength);
    if (key.empty()) continue;
    KeyList& list = (*out)[{r.field, r.subField, r.kind}];
    if (former && list.count(std::string(key))) continue;  // today's analysis makes it too
    KeyUse& use = list[std::string(key)];
    use.former = former;
    ++use.count;
    use.positions.push_back(r.position);
  }
  return true;
}

const definition::FieldEntry* fieldByNumber(const definition::Definition& def, int number) {
  for (const auto& f : def.fields) {
    if (f.number == number) return &f;
  }
  return nullptr;
}

bool isUniqueIndex(const definition::FieldEntry& f, int sub) {
  if (sub > 0) return f.subFields[static_cast<size_t>(sub - 1)].checks.noDuplicates;
  return f.type == kAutonumber || (f.checks.noDuplicates && indexing::isUniqueType(f.type));
}

// A key record of an index and where it lies.
struct Touched {
  uint64_t at;
  std::string bytes;  // the key record
};

// A key of the index whose entry changes, with its record as read and checked.
struct Change {
  const std::string* key;
  Touched record;
};

// The update of one index by Rewrite::updateIndexes: what its steps share.
struct IndexUpdate {
  IndexUpdate(int field, int sub, int kind, const KeyList& oldList, const KeyList& newList, size_t keyLength,
              bool positions)
      : field(field),
        sub(sub),
        kind(kind),
        oldList(oldList),
        newList(newList),
        keyLength(keyLength),
        recordSize(keyLength + keyindex::kEntryBytes),
        name(keyindex::keyIndexFileName(field, sub, kind)),
        adjacencyName(keyindex::adjacencyFileName(field, sub)),
        positions(positions) {}

  const int field, sub, kind;
  const KeyList& oldList;
  const KeyList& newList;
  const size_t keyLength;
  const size_t recordSize;          // of a key record
  const std::string name;           // of the index file
  const std::string adjacencyName;  // of the index's adjacency file
  const bool positions;             // the database keeps word positions, and this index's keys have them
  // The live index, journalled as whole key records; null when there is none.
  std::unique_ptr<journal::JournalledFile> index;
  GatheredFile* indexView = nullptr;  // below `index`: its reads and writes gathered
  std::unique_ptr<File> adjacency;
  uint64_t adjacencySize = 0;
  // The adjacency file as it stood when opened, read by the planning of the
  // chains (nothing is written to it before every plan is made).
  std::unique_ptr<ReadAheadFile> chains;
  AdjacencyPlan plan;
  // Every key that the record lost, kept or gained (`changes` point into it).
  std::vector<std::string> keys;
  // The keys already in the index whose entry changes, read from the index.
  std::vector<Change> changes;
  std::vector<NewKey> added;  // keys new to the index
  // The changed key records, to be written where they lie.
  std::vector<Touched> touched;
};

class Rewrite {
 public:
  Rewrite(const Database& db, journal::Journal& journal, int32_t record, const Report& report, RewriteTimes* times,
          bool passOverMissingKeys = false, std::span<const journal::RegionsAhead> alongside = {})
      : db_(db),
        journal_(journal),
        record_(record),
        report_(report),
        times_(times),
        passOverMissingKeys_(passOverMissingKeys),
        alongside_(alongside) {}

  // 0 a taken unique value, 1 none, -1 failed.
  int checkUnique(const std::map<IndexId, KeyList>& oldKeys, const std::map<IndexId, KeyList>& newKeys);
  // 1 the key is no value of the field's (or sub-field's) index with
  // records, 0 it is ("Q046"), -1 failed.
  int lookUp(const definition::FieldEntry& f, int sub, const std::string& key);
  // An automatic number typed into the record: its form, its uniqueness and
  // its number taken from the counters (moved on through the lock's handle,
  // before anything else is written). 1, or 0 / -1 as checkUnique.
  int settleAutonumber(const definition::FieldEntry& f, const std::string& loaded, std::string* edited);
  // Every index of the record's keys brought from the keys of the record
  // as loaded to those as edited: postings, counts and positions, the key
  // records in place, the keys new to an index merged in. All are read
  // first, then every before-image and note that their writes need is
  // journalled with one flush, then each is written, and each file is
  // flushed once at the end.
  bool updateIndexes(const std::map<IndexId, KeyList>& oldLists, const std::map<IndexId, KeyList>& newLists);
  bool writeText(const std::vector<std::string>& stored, const indexing::RecordKeys* images);
  bool invalidateLinks(const std::set<std::string>& modifiedCodes);

  records::RecordPnt entry;

 private:
  std::string path(const std::string& name) const { return db_.folder + name; }
  bool damaged(const std::string& name) {
    report_("F003", path(name), {});
    return false;
  }
  journal::JournalledFile* pool(keyindex::Pool form, uint64_t** end);
  GatheredFile* poolView(keyindex::Pool form) { return form == keyindex::Pool::recordList ? listsView_ : runsView_; }
  // Flushes `files` together; false (reported "F008" naming the first of
  // `names` whose file fails again alone) when one fails.
  bool flushAll(std::span<File* const> files, std::span<const std::string> names);

  // The steps of updateIndexes, in their order.
  bool openIndexFiles(IndexUpdate& u);
  bool readChangedKeys(IndexUpdate& u);
  bool fetchPostings(std::span<const std::unique_ptr<IndexUpdate>> updates);
  bool journalAhead(std::span<const std::unique_ptr<IndexUpdate>> updates);
  bool lostPostings(const IndexUpdate& u, std::map<keyindex::Pool, std::vector<std::pair<uint64_t, uint64_t>>>* regions);
  bool updateChangedKeys(IndexUpdate& u);
  bool takeOutOfKey(IndexUpdate& u, const KeyUse& was, File* postingsPool, keyindex::KeyEntry* e,
                    const keyedit::ChainPlace* place);
  bool putUnderKey(IndexUpdate& u, const KeyUse* was, const KeyUse& now, File* postingsPool, uint64_t* end,
                   keyindex::KeyEntry* e, const keyedit::ChainPlace* place);
  bool appendNewKeyPostings(IndexUpdate& u);
  bool applyPositionPlans(std::span<const std::unique_ptr<IndexUpdate>> updates);
  bool rewriteKeysInPlace(IndexUpdate& u);
  bool insertNewKeys(IndexUpdate& u);

  void addTime(std::chrono::nanoseconds RewriteTimes::*part, Clock::time_point since) {
    if (times_) times_->*part += Clock::now() - since;
  }

  const Database& db_;
  journal::Journal& journal_;
  int32_t record_;
  const Report& report_;
  RewriteTimes* times_;
  // A removal of every key of a record (its deletion) tells of a key that
  // its index no longer holds and goes on with the others.
  bool passOverMissingKeys_;
  // Regions of the caller's files journalled with the indexes' (journalAhead).
  std::span<const journal::RegionsAhead> alongside_;
  std::unique_ptr<journal::JournalledFile> lists_, runs_;
  GatheredFile *listsView_ = nullptr, *runsView_ = nullptr;  // below lists_ and runs_
  uint64_t listsEnd_ = 0, runsEnd_ = 0;
};

journal::JournalledFile* Rewrite::pool(keyindex::Pool form, uint64_t** end) {
  const bool list = form == keyindex::Pool::recordList;
  auto& file = list ? lists_ : runs_;
  *end = list ? &listsEnd_ : &runsEnd_;
  if (file) return file.get();
  const std::string name = list ? keyindex::kRecordListPool : keyindex::kBitmapRunsPool;
  auto inner = db_.fs.open(path(name), OpenMode::openOrCreate, Share::none);
  if (!inner || !inner->size(*end)) {
    report_("F002", path(name), {});
    return nullptr;
  }
  auto view = std::make_unique<GatheredFile>(std::move(inner));
  (list ? listsView_ : runsView_) = view.get();
  file = std::make_unique<journal::JournalledFile>(
      std::move(view), journal_, list ? journal::Target::postingLists() : journal::Target::postingBitmaps());
  return file.get();
}

int Rewrite::lookUp(const definition::FieldEntry& f, int sub, const std::string& key) {
  const std::string name = keyindex::keyIndexFileName(f.number, sub, keyindex::kValueKey);
  auto index = db_.fs.open(path(name), OpenMode::read);
  if (!index) return 1;  // no index: no value is taken
  const size_t keyLength = keyindex::keyLength(f, sub);
  keyindex::ReadStatus status;
  const int64_t at = keyindex::findKey(*index, keyLength, key, &status);
  uint8_t postings[4];
  if (status != keyindex::ReadStatus::ok ||
      (at >= 0 && !index->readExact(static_cast<uint64_t>(at) + keyLength, postings, 4))) {
    damaged(name);
    return -1;
  }
  if (at >= 0 && unpackLong(postings) != kNone) {
    report_("Q046", key, sub ? f.subFields[static_cast<size_t>(sub - 1)].name : f.name);
    return 0;
  }
  return 1;
}

int Rewrite::checkUnique(const std::map<IndexId, KeyList>& oldKeys, const std::map<IndexId, KeyList>& newKeys) {
  for (const auto& [id, list] : newKeys) {
    const auto [field, sub, kind] = id;
    const definition::FieldEntry* f = fieldByNumber(db_.definition, field);
    if (kind != keyindex::kValueKey || !f || !isUniqueIndex(*f, sub)) continue;
    const auto old = oldKeys.find(id);
    for (const auto& [key, use] : list) {
      if (old != oldKeys.end() && old->second.count(key)) continue;
      if (const int free = lookUp(*f, sub, key); free != 1) return free;
    }
  }
  return 1;
}

// The message service of data entry's checks, passed on to the rewrite's.
class ReportHost final : public EntryHost {
 public:
  explicit ReportHost(const Report& report) : report_(report) {}
  void message(const char* code, const std::string& first, const std::string& second) override {
    report_(code, first, second);
  }
  bool confirm(const char*) override { return true; }
  bool waitForFile(const std::string&) override { return false; }

 private:
  const Report& report_;
};

// The values of the modified table fields join their fields' value lists
// (ft%d.tab), after the record is rewritten.
bool addTableValues(const Database& db, std::span<const FieldValue> values, const Report& report) {
  if (db.folder.empty()) return false;
  ReportHost host(report);
  const entry::EntryDatabase entryDb{
      db.fs, db.folder.substr(0, db.folder.size() - 1), db.folder.back(), db.definition.fields, host, {}};
  for (size_t i = 0; i < values.size(); ++i) {
    const definition::FieldEntry& f = db.definition.fields[i];
    if (!values[i].modified) continue;
    int added = 1;
    if (f.type == kTable || f.type == kTableSpan) {
      added = entry::aggiungiValoreTabella(entryDb, f.number, values[i].edited);
    } else if (f.type == kTableMulti || f.type == kTableMultiSpan) {
      std::vector<std::string> list;
      for (size_t at = 0; at <= values[i].edited.size();) {
        const size_t end = std::min(values[i].edited.find('|', at), values[i].edited.size());
        list.push_back(values[i].edited.substr(at, end - at));
        at = end + 1;
      }
      added = entry::aggiungiTabella(entryDb, f.number, list);
    }
    if (added < 0) return false;
  }
  return true;
}

// Tells why indexing would refuse an edited value, in the words of the
// form's own checks where one fits.
void reportRejected(const definition::FieldEntry& f, int reason, const std::string& value, const Report& report) {
  if (reason == indexing::kNotInThesaurus) {
    report("Q047", value, {});
  } else if (f.type == kDate || f.type == kDateSecondForm) {
    report("E004", {}, {});
  } else if (f.type == kDecimal) {
    report("E003", {}, {});
  } else if (f.type == kNumericRange) {
    report("E055", {}, {});
  } else if (reason == indexing::kNotDigits) {
    report("E013", {}, {});
  } else if (reason == indexing::kReservedCharacter && value.find('#') != std::string::npos) {
    report("E046", "#", {});
  } else {
    report("E056", value, f.name);
  }
}

int Rewrite::settleAutonumber(const definition::FieldEntry& f, const std::string& loaded, std::string* edited) {
  const std::string_view typed = indexing::cutTrailingBlanks(*edited);
  if (typed.empty()) return 1;
  entry::AutonumberSlot slot;
  const auto entries = db_.definition.autonumbers();
  const auto e = std::find_if(entries.begin(), entries.end(), [&](const auto& a) { return a.code == f.code; });
  if (e == entries.end()) {
    report_("E025", f.name, {});
    return 0;
  }
  // The counter as the definition read for the modification gave it.
  slot = {e->prefix, e->digits, e->number};
  ReportHost host(report_);
  const int64_t n = entry::numeroCodiceAutomatico(f, slot, typed, host);
  if (n < 0) return 0;
  if (typed == indexing::cutTrailingBlanks(loaded)) return 1;
  std::string text(typed);
  if (const int free = lookUp(f, 0, text); free != 1) return free;
  if (n < slot.counter) {
    *edited = text;
    return 1;
  }
  const int taken = entry::prendiNumeroAutomatico(
      journal_.definition(), f, slot, n, host, [&](const std::string& code) { return lookUp(f, 0, code); }, text);
  if (taken == 1) *edited = text;
  return taken;
}

bool Rewrite::updateIndexes(const std::map<IndexId, KeyList>& oldLists, const std::map<IndexId, KeyList>& newLists) {
  static const KeyList none;
  std::set<IndexId> ids;
  for (const auto& [id, list] : oldLists) ids.insert(id);
  for (const auto& [id, list] : newLists) ids.insert(id);
  std::vector<std::unique_ptr<IndexUpdate>> updates;
  auto postingsTime = Clock::now();
  for (const IndexId& id : ids) {
    const auto [field, sub, kind] = id;
    const definition::FieldEntry* f = fieldByNumber(db_.definition, field);
    if (!f) return false;
    const bool positions =
        db_.definition.optionByte(definition::kWordPositions) == 1 && keyindex::keepsAdjacency(f->type, sub, kind);
    const auto o = oldLists.find(id);
    const auto n = newLists.find(id);
    updates.push_back(std::make_unique<IndexUpdate>(field, sub, kind, o == oldLists.end() ? none : o->second,
                                                    n == newLists.end() ? none : n->second,
                                                    keyindex::keyLength(*f, sub), positions));
    if (!openIndexFiles(*updates.back()) || !readChangedKeys(*updates.back())) return false;
  }
  addTime(&RewriteTimes::postings, postingsTime);
  const auto journalTime = Clock::now();
  if (!journalAhead(updates)) return false;
  addTime(&RewriteTimes::journal, journalTime);

  for (const auto& update : updates) {
    postingsTime = Clock::now();
    // The chains' plans made on the way are the adjacency's time, not the postings'.
    const std::chrono::nanoseconds planned = times_ ? times_->adjacency : std::chrono::nanoseconds{};
    if (!updateChangedKeys(*update) || !appendNewKeyPostings(*update)) return false;
    addTime(&RewriteTimes::postings, postingsTime);
    if (times_) times_->postings -= times_->adjacency - planned;
  }
  if (!applyPositionPlans(updates)) return false;
  for (const auto& update : updates) {
    IndexUpdate& u = *update;
    auto t0 = Clock::now();
    if (!rewriteKeysInPlace(u)) return false;
    if (!u.added.empty() && !insertNewKeys(u)) return false;
    addTime(&RewriteTimes::indexes, t0);
  }
  // The key records written in place, the adjacency links and the pools'
  // postings reach the disk together, each file once: the replay gives back
  // every key record and posting changed in place, postings appended at the
  // pools' ends are reached only through key records journalled before, and
  // the links only reach blocks already on disk.
  auto t0 = Clock::now();
  std::vector<File*> files;
  std::vector<std::string> names;
  for (const auto& u : updates) {
    if (u->index && !u->touched.empty()) {
      files.push_back(u->index.get());
      names.push_back(u->name);
    }
    if (u->adjacency && !u->plan.links.empty()) {
      files.push_back(u->adjacency.get());
      names.push_back(u->adjacencyName);
    }
  }
  for (auto [file, name] : {std::pair{lists_.get(), keyindex::kRecordListPool}, {runs_.get(), keyindex::kBitmapRunsPool}}) {
    if (!file) continue;
    files.push_back(file);
    names.push_back(name);
  }
  if (!flushAll(files, names)) return false;
  addTime(&RewriteTimes::indexes, t0);
  return true;
}

bool Rewrite::flushAll(std::span<File* const> files, std::span<const std::string> names) {
  if (flushTogether(files)) return true;
  // The first that still fails is named.
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i]->flush()) {
      report_("F008", path(names[i]), {});
      return false;
    }
  }
  report_("F008", path(names.empty() ? std::string(journal::kFileName) : names.front()), {});
  return false;
}

// The live index, journalled as whole key records, and the adjacency file
// where the index's keys keep word positions.
bool Rewrite::openIndexFiles(IndexUpdate& u) {
  if (db_.fs.exists(path(u.name))) {
    auto file = db_.fs.open(path(u.name), OpenMode::readWrite, Share::none);
    if (!file) {
      report_("F002", path(u.name), {});
      return false;
    }
    auto inner = std::make_unique<GatheredFile>(std::move(file));
    u.indexView = inner.get();
    const auto target =
        journal::Target::keyIndex(u.kind == keyindex::kWordKey ? journal::kWordIndex : journal::kKeyIndex,
                                  static_cast<int16_t>(u.field), static_cast<int16_t>(u.sub), u.keyLength);
    u.index = std::make_unique<journal::JournalledFile>(std::move(inner), journal_, target);
  }
  if (u.positions) {
    u.adjacency = db_.fs.open(path(u.adjacencyName), OpenMode::openOrCreate, Share::none);
    if (!u.adjacency || !u.adjacency->size(&u.adjacencySize)) {
      report_("F002", path(u.adjacencyName), {});
      return false;
    }
    if (u.adjacencySize > keyindex::kMaxFileOffset) return damaged(u.adjacencyName);
    u.chains = std::make_unique<ReadAheadFile>(*u.adjacency, kChainWindow, u.adjacencySize, kChainWindows);
  }
  u.plan.end = u.adjacencySize;
  return true;
}

// Every key that the record lost, kept or gained: the record of each one
// in the index whose entry changes, read and checked (`changes`), and the
// keys the index does not hold yet (`added`).
bool Rewrite::readChangedKeys(IndexUpdate& u) {
  for (const auto& [key, use] : u.oldList) u.keys.push_back(key);
  for (const auto& [key, use] : u.newList) {
    if (!u.oldList.count(key)) u.keys.push_back(key);
  }
  // An index of moderate size is searched in memory: one read in place of a
  // dozen for each key.
  // (It stays in memory for the before-images and the writes.)
  uint64_t indexSize = 0;
  bool inMemory = false;
  std::span<const uint8_t> memory;
  if (u.index && u.index->size(&indexSize) && indexSize <= kIndexInMemory) {
    const std::pair<uint64_t, uint64_t> whole[] = {{0, indexSize}};
    if (!u.indexView->prefetch(whole, 0)) return damaged(u.name);
    inMemory = true;
    if (indexSize > 0) memory = {u.indexView->fetched(0, static_cast<size_t>(indexSize)), static_cast<size_t>(indexSize)};
  }

  // The keys whose entry changes.
  std::vector<const std::string*> changing;
  for (const std::string& key : u.keys) {
    const auto was = u.oldList.find(key);
    const auto now = u.newList.find(key);
    if (now != u.newList.end() && was != u.oldList.end() && was->second.count == now->second.count &&
        (!u.positions || was->second.positions == now->second.positions))
      continue;  // nothing of this key changes
    changing.push_back(&key);
  }
  // A larger index is searched for all of them together.
  std::vector<int64_t> found;
  if (u.index && !inMemory) {
    std::vector<std::string_view> wanted;
    for (const std::string* key : changing) wanted.push_back(*key);
    if (keyindex::findKeys(*u.index, u.keyLength, wanted, &found) != keyindex::ReadStatus::ok)
      return damaged(u.name);
    // The records found, read together.
    Regions records;
    for (int64_t at : found) {
      if (at >= 0) records.emplace_back(static_cast<uint64_t>(at), static_cast<uint64_t>(at) + u.recordSize);
    }
    if (!u.indexView->prefetch(records, kGatherGap)) return damaged(u.name);
  }

  // Then every key record, read and checked.
  for (size_t i = 0; i < changing.size(); ++i) {
    const std::string& key = *changing[i];
    const auto was = u.oldList.find(key);
    const auto now = u.newList.find(key);
    const bool lost = now == u.newList.end();
    const bool gained = was == u.oldList.end();
    int64_t at = -1;
    if (inMemory) {
      at = keyindex::findKey(memory, u.keyLength, key);
    } else if (u.index) {
      at = found[i];
    }
    if (at < 0) {
      if (!gained && was->second.former && lost) continue;
      if (!gained && passOverMissingKeys_) {
        report_("D014", key, {});
        continue;
      }
      if (!gained) {
        report_("S030", key, path(u.name));
        return false;
      }
      NewKey k;
      k.key = key;
      k.entry.records = 1;
      k.entry.occurrences = now->second.count;
      u.added.push_back(std::move(k));
      continue;
    }
    Touched t{static_cast<uint64_t>(at), std::string(u.recordSize, '\0')};
    if (!u.index->readExact(t.at, t.bytes.data(), u.recordSize)) return damaged(u.name);
    const auto* rec = reinterpret_cast<const uint8_t*>(t.bytes.data());
    const uint8_t poolByte = rec[u.keyLength + 4];
    if (unpackLong(rec + u.keyLength) != kNone && poolByte != 1 && poolByte != 2) return damaged(u.name);
    u.changes.push_back({&key, std::move(t)});
  }
  return true;
}

// The postings that lose the record, by pool.
bool Rewrite::lostPostings(const IndexUpdate& u,
                           std::map<keyindex::Pool, std::vector<std::pair<uint64_t, uint64_t>>>* regions) {
  for (const Change& c : u.changes) {
    const auto e = keyindex::decodeKeyEntry(reinterpret_cast<const uint8_t*>(c.record.bytes.data()), u.keyLength);
    if (u.newList.count(*c.key) || e.postings == kNone) continue;
    uint64_t* end = nullptr;
    File* file = pool(e.pool, &end);
    if (!file) return false;
    uint8_t length[4];
    if (static_cast<uint64_t>(e.postings) + 4 > *end || !file->readExact(static_cast<uint64_t>(e.postings), length, 4))
      continue;  // the removal finds it damaged
    const uint64_t bytes = 4 + static_cast<uint64_t>(static_cast<uint32_t>(unpackLong(length)));
    if (bytes <= *end - static_cast<uint64_t>(e.postings))
      (*regions)[e.pool].emplace_back(static_cast<uint64_t>(e.postings), static_cast<uint64_t>(e.postings) + bytes);
  }
  return true;
}

// The postings of every changed key, read together by pool: first the
// lengths where they begin, then the postings whole.
bool Rewrite::fetchPostings(std::span<const std::unique_ptr<IndexUpdate>> updates) {
  std::map<keyindex::Pool, std::vector<uint64_t>> starts;
  for (const auto& update : updates) {
    const IndexUpdate& u = *update;
    for (const Change& c : u.changes) {
      const auto e = keyindex::decodeKeyEntry(reinterpret_cast<const uint8_t*>(c.record.bytes.data()), u.keyLength);
      if (e.postings != kNone && e.postings >= 0) starts[e.pool].push_back(static_cast<uint64_t>(e.postings));
    }
  }
  for (auto& [form, offsets] : starts) {
    uint64_t* end = nullptr;
    if (!pool(form, &end)) return false;
    GatheredFile* view = poolView(form);
    const std::string name = form == keyindex::Pool::recordList ? keyindex::kRecordListPool : keyindex::kBitmapRunsPool;
    Regions heads;
    for (uint64_t at : offsets) heads.emplace_back(at, at + 4);
    if (!view->prefetch(heads, kGatherGap)) return damaged(name);
    // A length past the pool's end is left to the edit, which finds it damaged.
    Regions whole;
    for (uint64_t at : offsets) {
      const uint8_t* head = view->fetched(at, 4);
      if (!head || at + 4 > *end) continue;
      const uint64_t length = static_cast<uint32_t>(unpackLong(head));
      if (length <= *end - at - 4) whole.emplace_back(at, at + 4 + length);
    }
    if (!view->prefetch(whole, kGatherGap)) return damaged(name);
  }
  return true;
}

// What the writes of every index overwrite, journalled together: the
// postings that lose the record, the key records that change, and for each
// field whose word positions change the note that names the keys the record
// gains (each cut to the key length, NUL-padded): the position plan links
// the record into their chains, so the replay of an update cut short takes
// it out of them again and derives its positions from the text it gives back.
bool Rewrite::journalAhead(std::span<const std::unique_ptr<IndexUpdate>> updates) {
  if (!fetchPostings(updates)) return false;
  std::vector<journal::RegionsAhead> files(alongside_.begin(), alongside_.end());
  std::vector<journal::RecordRecovery> notes;
  std::map<keyindex::Pool, std::vector<std::pair<uint64_t, uint64_t>>> postings;
  for (const auto& update : updates) {
    const IndexUpdate& u = *update;
    if (!lostPostings(u, &postings)) return false;
    if (u.index && !u.changes.empty()) {
      Regions keys;
      for (const Change& c : u.changes) keys.emplace_back(c.record.at, c.record.at + u.recordSize);
      // Whole key records from the first to the last (each region begins and
      // ends a record), the records between them read with them.
      keys = joined(std::move(keys), kKeyRecordsBridge);
      if (!u.indexView->prefetch(keys, 0)) return damaged(u.name);
      u.indexView->bridgeable(keys);
      files.push_back({u.index.get(), std::move(keys)});
    }
    if (!u.positions || (u.changes.empty() && u.added.empty())) continue;
    std::string gained;
    auto note = [&](const std::string& key) {
      std::string k = key.substr(0, u.keyLength);
      k.resize(u.keyLength, '\0');
      gained += k;
    };
    for (const Change& c : u.changes) {
      if (u.oldList.find(*c.key) == u.oldList.end()) note(*c.key);
    }
    for (const NewKey& k : u.added) note(k.key);
    const auto* data = reinterpret_cast<const uint8_t*>(gained.data());
    notes.push_back(journal::journalRecord(0, 0, static_cast<int16_t>(u.field), journal::kReindexRecord,
                                           static_cast<int16_t>(u.sub - 1), record_,
                                           std::span<const uint8_t>(data, gained.size())));
  }
  for (auto& [form, regions] : postings) {
    uint64_t* end = nullptr;
    journal::JournalledFile* file = pool(form, &end);
    regions = joined(std::move(regions), kPostingsBridge);
    if (!poolView(form)->prefetch(regions, 0))
      return damaged(form == keyindex::Pool::recordList ? keyindex::kRecordListPool : keyindex::kBitmapRunsPool);
    poolView(form)->bridgeable(regions);
    files.push_back({file, std::move(regions)});
  }
  if (!journal::journalAheadTogether(journal_, files, notes)) {
    report_("F008", path(journal::kFileName), {});
    return false;
  }
  return true;
}

// The entry of each changed key: the record taken out of the key or put
// under it, then the key record made anew to be written where it lies.
bool Rewrite::updateChangedKeys(IndexUpdate& u) {
  // The chains of all the changed keys are walked together, in sweeps
  // through the file: the blocks that each addition appended side by side
  // for many keys are read in one call, and so are the short blocks that
  // the edits of many keys copied side by side. A key new to the record
  // walks its chain to the end (its entry goes after the last block); a key
  // the record had, up to the block that holds its entry.
  std::vector<keyedit::ChainPlace> places;
  if (u.positions) {
    std::vector<int32_t> heads;
    heads.reserve(u.changes.size());
    for (const Change& c : u.changes)
      heads.push_back(
          keyindex::decodeKeyEntry(reinterpret_cast<const uint8_t*>(c.record.bytes.data()), u.keyLength).adjacency);
    const auto t0 = Clock::now();
    if (keyedit::locateTogether(*u.chains, u.adjacencySize, heads, record_, &places) != Edit::ok)
      return damaged(u.adjacencyName);
    addTime(&RewriteTimes::adjacency, t0);
  }
  for (size_t i = 0; i < u.changes.size(); ++i) {
    Change& change = u.changes[i];
    const keyedit::ChainPlace* place = places.empty() ? nullptr : &places[i];
    const std::string& key = *change.key;
    const auto was = u.oldList.find(key);
    const auto now = u.newList.find(key);
    const bool lost = now == u.newList.end();
    const bool gained = was == u.oldList.end();
    Touched& t = change.record;
    auto* rec = reinterpret_cast<uint8_t*>(t.bytes.data());
    keyindex::KeyEntry e = keyindex::decodeKeyEntry(rec, u.keyLength);
    if (e.postings == kNone) e.pool = keyindex::Pool::recordList;
    uint64_t* end = nullptr;
    File* postingsPool = nullptr;
    if (e.postings != kNone || gained) {
      postingsPool = pool(e.postings == kNone ? keyindex::Pool::recordList : e.pool, &end);
      if (!postingsPool) return false;
    }
    if (lost) {
      if (!takeOutOfKey(u, was->second, postingsPool, &e, place)) return false;
    } else if (!putUnderKey(u, gained ? nullptr : &was->second, now->second, postingsPool, end, &e, place)) {
      return false;
    }
    // The key keeps its bytes as they were (a blank-padded key stays padded).
    packLong(e.postings, rec + u.keyLength);
    rec[u.keyLength + 4] = static_cast<uint8_t>(e.pool);
    packLong(e.records, rec + u.keyLength + 5);
    packLong(e.occurrences, rec + u.keyLength + 9);
    packLong(e.adjacency, rec + u.keyLength + 13);
    u.touched.push_back(std::move(t));
  }
  return true;
}

// The record leaves a key it lost (`was`, its use of it): out of the key's
// postings, its counts taken off, its positions planned out of the chain.
bool Rewrite::takeOutOfKey(IndexUpdate& u, const KeyUse& was, File* postingsPool, keyindex::KeyEntry* e,
                           const keyedit::ChainPlace* place) {
  bool removed = false;
  const Edit edit =
      postingsPool ? keyedit::removeFromPostings(*postingsPool, e->pool, e->postings, record_, &removed) : Edit::ok;
  if (edit != Edit::ok)
    return damaged(edit == Edit::damaged
                       ? (e->pool == keyindex::Pool::recordList ? keyindex::kRecordListPool : keyindex::kBitmapRunsPool)
                       : u.name);
  if (removed) {
    e->records = std::max(0, e->records - 1);
    e->occurrences = std::max(0, e->occurrences - was.count);
    if (e->records == 0) {
      e->postings = kNone;
      e->occurrences = 0;
    }
  }
  if (u.positions && e->adjacency != kNone) {
    auto t0 = Clock::now();
    if (keyedit::planChainRemoval(*u.chains, u.adjacencySize, e->adjacency, record_, &u.plan, &e->adjacency,
                                  place) != Edit::ok)
      return damaged(u.adjacencyName);
    addTime(&RewriteTimes::adjacency, t0);
  }
  return true;
}

// The record under a key it gained (`was` null) or kept (`was`, its use of
// it before; `now`, after): into the key's postings when gained, its
// occurrences counted anew, its positions planned into the chain.
bool Rewrite::putUnderKey(IndexUpdate& u, const KeyUse* was, const KeyUse& now, File* postingsPool, uint64_t* end,
                          keyindex::KeyEntry* e, const keyedit::ChainPlace* place) {
  if (!was) {
    int32_t offset = kNone;
    bool isNew = false;
    const Edit edit = keyedit::addToPostings(*postingsPool, e->pool, e->postings, record_, end, &offset, &isNew);
    if (edit != Edit::ok) {
      if (edit == Edit::damaged)
        return damaged(e->pool == keyindex::Pool::recordList ? keyindex::kRecordListPool : keyindex::kBitmapRunsPool);
      report_("F008", path(u.name), {});
      return false;
    }
    if (isNew) {
      if (e->postings == kNone) e->pool = keyindex::Pool::recordList;
      e->postings = offset;
      e->records += 1;
      e->occurrences += now.count;
    }
  } else {
    e->occurrences = std::max(0, e->occurrences + now.count - was->count);
  }
  if (u.positions) {
    auto t0 = Clock::now();
    if (keyedit::planChainEntry(*u.chains, u.adjacencySize, e->adjacency, record_, now.positions, &u.plan,
                                &e->adjacency, place) != Edit::ok)
      return damaged(u.adjacencyName);
    addTime(&RewriteTimes::adjacency, t0);
  }
  return true;
}

// Keys new to the index: a one-record list each, and their first block.
bool Rewrite::appendNewKeyPostings(IndexUpdate& u) {
  if (u.added.empty()) return true;
  uint64_t* end = nullptr;
  File* lists = pool(keyindex::Pool::recordList, &end);
  if (!lists) return false;
  std::string out;
  for (NewKey& k : u.added) {
    const size_t at = out.size();
    const int32_t one[] = {record_};
    keyindex::appendRecordList(out, one);
    if (*end + out.size() > keyindex::kMaxFileOffset) {
      report_("F008", path(keyindex::kRecordListPool), {});
      return false;
    }
    k.entry.postings = static_cast<int32_t>(*end + at);
    if (u.positions) {
      const auto& p = u.newList.at(k.key).positions;
      if (keyedit::planChainEntry(*u.chains, u.adjacencySize, kNone, record_, p, &u.plan, &k.entry.adjacency) !=
          Edit::ok)
        return damaged(u.adjacencyName);
    }
  }
  if (!lists->write(*end, out.data(), out.size())) {
    report_("F008", path(keyindex::kRecordListPool), {});
    return false;
  }
  *end += out.size();
  return true;
}

// The record's positions change as planned for every index (the notes
// that let the replay derive them again were journalled ahead): the new
// blocks of every adjacency file are written and flushed together, then
// the links that reach them written (flushed at the end of the update of
// the indexes).
bool Rewrite::applyPositionPlans(std::span<const std::unique_ptr<IndexUpdate>> updates) {
  auto t0 = Clock::now();
  std::vector<File*> files;
  std::vector<std::string> names;
  for (const auto& u : updates) {
    if (u->plan.blocks.empty()) continue;
    if (!keyedit::writeAdjacencyBlocks(*u->adjacency, u->adjacencySize, u->plan)) {
      report_("F008", path(u->adjacencyName), {});
      return false;
    }
    files.push_back(u->adjacency.get());
    names.push_back(u->adjacencyName);
  }
  if (!flushAll(files, names)) return false;
  for (const auto& u : updates) {
    if (!u->plan.links.empty() && !keyedit::writeAdjacencyLinks(*u->adjacency, u->plan)) {
      report_("F008", path(u->adjacencyName), {});
      return false;
    }
  }
  addTime(&RewriteTimes::adjacency, t0);
  return true;
}

// Keys already in the index: updated where they lie (their before-images
// journalled ahead). An index that also takes new keys is flushed before it
// is copied with them.
bool Rewrite::rewriteKeysInPlace(IndexUpdate& u) {
  for (const Touched& t : u.touched) {
    if (!u.index->write(t.at, t.bytes.data(), t.bytes.size())) {
      report_("F008", path(u.name), {});
      return false;
    }
  }
  if (u.index && !u.touched.empty() && !u.added.empty() && !u.index->flush()) {
    report_("F008", path(u.name), {});
    return false;
  }
  return true;
}

// Keys new to it: the index rewritten with them beside the live one,
// every new record noted in the journal, then moved over it.
bool Rewrite::insertNewKeys(IndexUpdate& u) {
  const std::string work = path(kWorkIndex);
  auto workFile = db_.fs.open(work, OpenMode::createAlways, Share::none);
  if (!workFile) {
    report_("F002", work, {});
    return false;
  }
  std::vector<uint64_t> offsets;
  bool broken = false;
  if (!keyedit::mergeNewKeys(u.index.get(), u.keyLength, u.added, *workFile, &offsets, &broken)) {
    if (broken) return damaged(u.name);
    report_("F008", work, {});
    return false;
  }
  // The copy takes the index's name below: its bytes reach the disk first, so
  // that a power cut after the rename never leaves a torn index in its place.
  if (!workFile->flush()) {
    report_("F008", work, {});
    return false;
  }
  workFile.reset();
  const int16_t journalKind = u.kind == keyindex::kWordKey ? journal::kWordIndex : journal::kKeyIndex;
  std::vector<journal::RecordRecovery> inserted(u.added.size());
  for (size_t i = 0; i < u.added.size(); ++i) {
    journal::RecordRecovery& r = inserted[i];
    r.field = static_cast<int16_t>(u.field);
    r.kind = journalKind;
    r.subField = static_cast<int16_t>(u.sub);
    r.offset = static_cast<int32_t>(offsets[i]);
    r.data.assign(u.recordSize, '\0');
    keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(r.data.data()), u.keyLength, u.added[i].key, u.added[i].entry);
  }
  if (!journal_.appendAs(6, inserted)) {
    report_("F008", path(journal::kFileName), {});
    return false;
  }
  u.index.reset();
  if (!db_.fs.rename(work, path(u.name), true)) {
    report_("F008", path(u.name), {});
    return false;
  }
  return true;
}

bool Rewrite::writeText(const std::vector<std::string>& stored, const indexing::RecordKeys* images) {
  auto t0 = Clock::now();
  std::string text = records::composeRecordText(stored);
  if (db_.definition.textsCoded()) text = TextCodec::builtin().encode(text);
  const std::string textPath = path(records::kTextFile);
  auto texts = db_.fs.open(textPath, OpenMode::readWrite, Share::none);
  uint64_t textEnd = 0;
  if (!texts || !texts->size(&textEnd)) {
    report_("F002", textPath, {});
    return false;
  }
  if (textEnd + text.size() > keyindex::kMaxFileOffset || !texts->write(textEnd, text.data(), text.size())) {
    report_("F008", textPath, {});
    return false;
  }
  records::RecordPnt next = entry;
  next.textOffset = static_cast<int32_t>(textEnd);
  next.textLength = static_cast<int32_t>(text.size());
  std::unique_ptr<File> imageFile;
  if (images) {
    next.imageOffset = kNone;
    next.imageCount = 0;
    if (images->imageCount > 0) {
      const std::string imagePath = path(kImageFile);
      auto file = db_.fs.open(imagePath, OpenMode::openOrCreate, Share::none);
      uint64_t imageEnd = 0;
      if (!file || !file->size(&imageEnd)) {
        report_("F002", imagePath, {});
        return false;
      }
      imageFile = std::move(file);
      if (imageEnd + images->images.size() > keyindex::kMaxFileOffset ||
          !imageFile->write(imageEnd, images->images.data(), images->images.size())) {
        report_("F008", imagePath, {});
        return false;
      }
      next.imageOffset = static_cast<int32_t>(imageEnd);
      next.imageCount = static_cast<uint16_t>(std::min(images->imageCount, 0xFFFF));
    }
  }
  const std::string pntPath = path(records::kPntFile);
  auto inner = db_.fs.open(pntPath, OpenMode::readWrite, Share::none);
  if (!inner) {
    report_("F002", pntPath, {});
    return false;
  }
  journal::JournalledFile pnt(std::move(inner), journal_, journal::Target::recordPointers());
  uint8_t bytes[records::kPntEntrySize];
  records::packPnt(next, bytes);
  if (!pnt.write(static_cast<uint64_t>(record_ - 1) * records::kPntEntrySize, bytes, sizeof bytes)) {
    report_("F008", pntPath, {});
    return false;
  }
  // The text, the images and the entry reach the disk together: the entry's
  // before-image is journalled, so the replay gives back the entry that
  // reaches the old text whichever of them was on disk when an update was
  // cut short, and the mark "T" comes after all of them.
  std::vector<File*> written = {texts.get(), &pnt};
  std::vector<std::string> names = {records::kTextFile, records::kPntFile};
  if (imageFile) {
    written.push_back(imageFile.get());
    names.push_back(kImageFile);
  }
  if (!flushAll(written, names)) return false;
  entry = next;
  addTime(&RewriteTimes::text, t0);
  return true;
}

// A span link anchored in a field whose value changed no longer finds its
// text: it is marked deleted (state 0), where it stands in the chain. Links
// of the whole record stay. The chain is read and checked whole before the
// first write, and each changed link head is journalled.
bool Rewrite::invalidateLinks(const std::set<std::string>& modifiedCodes) {
  if (entry.firstLinks == kNone || modifiedCodes.empty()) return true;
  const std::string name = path(links::kLinkFile);
  auto inner = db_.fs.open(name, OpenMode::readWrite, Share::none);
  if (!inner) {
    report_("F002", name, {});
    return false;
  }
  journal::JournalledFile file(std::move(inner), journal_, journal::Target::links());
  std::vector<links::LinkHead> chain;
  if (links::linkChain(file, entry.firstLinks, &chain) != links::ChainRead::ok) return damaged(links::kLinkFile);
  std::vector<std::pair<uint64_t, uint64_t>> heads;
  for (const links::LinkHead& link : chain) {
    if (link.state != 0 && link.kind != 0 && modifiedCodes.count(link.code))
      heads.emplace_back(link.offset, link.offset + links::kLinkHeadBytes);
  }
  if (heads.empty()) return true;
  if (!file.journalAhead(heads)) {
    report_("F008", path(journal::kFileName), {});
    return false;
  }
  const uint8_t deleted = 0;
  for (const auto& [from, to] : heads) {
    if (!file.write(from + links::kLinkStateOffset, &deleted, 1)) {
      report_("F008", name, {});
      return false;
    }
  }
  if (!file.flush()) {
    report_("F008", name, {});
    return false;
  }
  return true;
}

// The record's entry and its stored values, or false (reported).
bool readRecord(const Database& db, int32_t record, records::RecordPnt* entry, std::vector<std::string>* values,
                const Report& report) {
  const std::string pntPath = db.folder + records::kPntFile;
  const std::string textPath = db.folder + records::kTextFile;
  auto pnt = db.fs.open(pntPath, OpenMode::read);
  if (!pnt) {
    report("F002", pntPath, {});
    return false;
  }
  auto text = db.fs.open(textPath, OpenMode::read);
  if (!text) {
    report("F002", textPath, {});
    return false;
  }
  const auto status = records::readEntry(*pnt, record, entry);
  if (status == records::TextStatus::deleted) {
    report("Q037", {}, {});
    return false;
  }
  std::string stored;
  if (status != records::TextStatus::ok || records::readStoredText(*text, *entry, &stored) != records::TextStatus::ok ||
      records::finishText(&stored, db.definition.textsCoded()) != records::TextStatus::ok) {
    report("F003", status == records::TextStatus::ok ? textPath : pntPath, {});
    return false;
  }
  auto split = records::splitRecordText(stored, db.definition.fields.size());
  if (!split) {
    report("F003", textPath, {});
    return false;
  }
  *values = std::move(*split);
  return true;
}

}  // namespace

std::string recordFileValue(uint16_t type, std::string v) {
  if (type == kAutomaticCode) {
    v.clear();  // made again from the record number
  } else if (indexing::isValueList(type)) {
    std::string joined;
    for (size_t at = 0;;) {
      const size_t end = v.find("\r\n", at);
      joined.append(v, at, end == std::string::npos ? std::string::npos : end - at);
      if (end == std::string::npos) break;
      joined += '|';
      at = end + 2;
    }
    v = std::move(joined);
  }
  return v;
}

namespace {

// The bytes of the stop-word list when the database uses one, else empty.
bool readStopWords(const Database& db, std::string* bytes) {
  bytes->clear();
  return db.definition.optionByte(definition::kStopWords) != 1 ||
         readWholeFile(db.fs, db.folder + kStopWordFile, bytes);
}

// Whether an analysis prepared before the lock for `record` was made from
// the definition, code page and stop words that the lock holds now.
template <typename Prepared>
bool madeOnSameGround(const Prepared& p, const Database& db, int32_t record, const std::string& stopWords) {
  return p.record == record && p.codePage == db.codePage && p.options == db.definition.options &&
         p.fields == db.definition.fields && p.stopWords == stopWords;
}

// The values of a rewrite as loaded and as edited (an unmodified value as loaded).
void splitValues(std::span<const FieldValue> values, std::vector<std::string>* loaded, std::vector<std::string>* edited) {
  for (const FieldValue& v : values) {
    loaded->push_back(v.loaded);
    edited->push_back(v.modified ? v.edited : v.loaded);
  }
}

// The word options of the database with `stopWords` as its list.
words::WordOptions wordOptions(const Database& db, const std::string& stopWords, words::StopWordList* stopList) {
  if (db.definition.optionByte(definition::kStopWords) == 1) *stopList = words::StopWordList(stopWords);
  return words::WordOptions::fromOptionsBlock(std::span<const uint8_t, 512>(db.definition.options), db.codePage,
                                              stopList);
}

}  // namespace

bool readWordOptions(const Database& db, words::StopWordList* stopList, words::WordOptions* options,
                     const Report& report) {
  std::string bytes;
  if (!readStopWords(db, &bytes)) {
    report("F002", db.folder + kStopWordFile, {});
    return false;
  }
  *options = wordOptions(db, bytes, stopList);
  return true;
}

bool loadRecordValues(const Database& db, int32_t record, std::vector<FieldValue>* values, const Report& report) {
  records::RecordPnt entry;
  std::vector<std::string> stored;
  if (!readRecord(db, record, &entry, &stored, report)) return false;
  values->clear();
  for (size_t i = 0; i < stored.size(); ++i) {
    std::string v = recordFileValue(db.definition.fields[i].type, std::move(stored[i]));
    values->push_back({v, v, false});
  }
  return true;
}

namespace {

int rewriteRecord(const Database& db, journal::Journal& journal, indexing::IndexingHost& host, int32_t record,
                  std::span<const FieldValue> values, const Report& report, RewriteTimes* times,
                  const PreparedRewrite* prepared) {
  const auto& def = db.definition;
  if (values.size() != def.fields.size()) return -1;
  auto t0 = Clock::now();
  Rewrite rewrite(db, journal, record, report, times);
  std::vector<std::string> current;
  if (!readRecord(db, record, &rewrite.entry, &current, report)) return -1;

  std::string stopWords;
  if (!readStopWords(db, &stopWords)) {
    report("F002", db.folder + kStopWordFile, {});
    return -1;
  }
  std::vector<std::string> loaded, edited;
  splitValues(values, &loaded, &edited);
  std::set<int> modified;
  bool images = false;
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].modified && def.fields[i].type != kAutomaticCode) {
      modified.insert(def.fields[i].number);
      images = images || def.fields[i].type == kImage;
    }
  }
  if (modified.empty()) return 1;
  for (size_t i = 0; i < values.size(); ++i) {
    if (def.fields[i].type != kAutonumber || !values[i].modified) continue;
    if (const int settled = rewrite.settleAutonumber(def.fields[i], loaded[i], &edited[i]); settled <= 0)
      return settled;
  }
  indexing::RecordKeys oldKeys, newKeys;
  // A prepared analysis never saw an automatic number typed: it is settled
  // above, under the lock.
  if (prepared && madeOnSameGround(*prepared, db, record, stopWords) &&
      std::equal(values.begin(), values.end(), prepared->values.begin(), prepared->values.end())) {
    oldKeys = prepared->loaded;
    newKeys = prepared->edited;
  } else {
    words::StopWordList stopList;
    const words::WordOptions options = wordOptions(db, stopWords, &stopList);
    if (!indexing::analyseRecordValues(db.fs, def, options, host, loaded, record, &oldKeys) ||
        !indexing::analyseRecordValues(db.fs, def, options, host, edited, record, &newKeys))
      return -1;
  }
  for (const auto& r : newKeys.rejects) {
    if (r.field >= values.size() || !values[r.field].modified) continue;
    reportRejected(def.fields[r.field], r.reason, edited[r.field], report);
    return 0;
  }
  if (!newKeys.kept) {
    report("E027", {}, {});  // a record without a value is not stored
    return 0;
  }
  std::map<IndexId, KeyList> oldLists, newLists;
  if (!keyLists(def, oldKeys.keyRecords, modified, &oldLists) ||
      !keyLists(def, oldKeys.formerKeyRecords, modified, &oldLists, true) ||
      !keyLists(def, newKeys.keyRecords, modified, &newLists))
    return -1;
  if (times) times->keys += Clock::now() - t0;

  // A unique value already taken refuses the rewrite before anything is written.
  if (const int unique = rewrite.checkUnique(oldLists, newLists); unique <= 0) return unique;

  if (!rewrite.updateIndexes(oldLists, newLists)) return -1;

  std::vector<std::string> stored = current;
  for (size_t i = 0; i < values.size(); ++i) {
    if (modified.count(def.fields[i].number)) stored[i] = newKeys.stored[i];
  }
  if (!rewrite.writeText(stored, images ? &newKeys : nullptr)) return -1;
  if (!addTableValues(db, values, report)) return -1;
  std::set<std::string> modifiedCodes;
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].modified) modifiedCodes.insert(def.fields[i].code.substr(0, 3));
  }
  return rewrite.invalidateLinks(modifiedCodes) ? 1 : -1;
}

// The messages of indexing's code, passed on to the rewrite's.
class ReportingHost final : public indexing::IndexingHost {
 public:
  explicit ReportingHost(const Report& report) : report_(report) {}
  void message(std::string_view code, std::string_view insert, std::string_view insert2) override {
    report_(std::string(code).c_str(), std::string(insert), std::string(insert2));
  }

 private:
  const Report& report_;
};

}  // namespace

int riscriviRecord(const Database& db, journal::Journal& journal, indexing::IndexingHost& host, int32_t record,
                   std::span<const FieldValue> values, const Report& report, RewriteTimes* times,
                   const PreparedRewrite* prepared) {
  try {
    // What a committed indexing run left half in place is put in place
    // first: the rewrite reads and writes the indexes as the run leaves them.
    ReportingHost completion(report);
    if (indexing::completePendingReplacement(db.fs, db.folder, journal.definition(), completion) < 0) return -1;
    return rewriteRecord(db, journal, host, record, values, report, times, prepared);
  } catch (const std::bad_alloc&) {
    // What was written stays journalled: the replay gives the record back.
    report("G001", {}, {});
    return -1;
  }
}

namespace {

// The host of an analysis made before the lock: what would have to be done
// again under it, or be done under it only, leaves the analysis unused.
class PreparingHost final : public indexing::IndexingHost {
 public:
  explicit PreparingHost(indexing::IndexingHost& host) : host_(host) {}
  void message(std::string_view, std::string_view, std::string_view) override { unusable = true; }
  indexing::DictionaryAnswer translateDictionary(const definition::FieldEntry&, std::string_view,
                                                 std::string*) override {
    unusable = true;
    return indexing::DictionaryAnswer::failed;
  }
  bool convertDocument(const std::string&, std::string*) override {
    unusable = true;
    return false;
  }
  std::string resourceString(int id) override { return host_.resourceString(id); }
  bool unusable = false;

 private:
  indexing::IndexingHost& host_;
};

// The key records of a removal of `record` with `stored` values.
bool removalKeys(const Database& db, indexing::IndexingHost& host, int32_t record, std::span<const std::string> stored,
                 const std::string& stopWords, indexing::RecordKeys* keys) {
  const auto& def = db.definition;
  words::StopWordList stopList;
  const words::WordOptions options = wordOptions(db, stopWords, &stopList);
  std::vector<std::string> values;
  for (size_t i = 0; i < stored.size(); ++i) values.push_back(recordFileValue(def.fields[i].type, stored[i]));
  return indexing::analyseRecordValues(db.fs, def, options, host, values, record, keys);
}

bool stillHolds(const PreparedRemoval& p, const Database& db, int32_t record, std::span<const std::string> stored,
                const std::string& stopWords) {
  return madeOnSameGround(p, db, record, stopWords) &&
         std::equal(p.values.begin(), p.values.end(), stored.begin(), stored.end());
}

// fdef.def held as a reader holds it while `prepare` runs on the database
// it defines; false when a writer holds it. A writer waiting for the lock
// is let in first, as a reader does (unless the lock is held now, maybe by
// this very program: then no wait could end), and one that comes meanwhile
// knows by the preparation's mark that readers are not what keeps it out.
template <typename Prepare>
bool whileReading(FileSystem& fs, const std::string& folder, int16_t code, int codePage, const Prepare& prepare) {
  if (markHeld(fs, folder + kWriterWaitingMark)) {
    if (!fs.open(folder + "fdef.def", OpenMode::read, Share::read)) return false;
    letWaitingWriterIn(fs, folder);
  }
  PreparingMark preparing(fs, folder);
  auto reading = fs.open(folder + "fdef.def", OpenMode::read, Share::read);
  const auto definition = reading ? indexing::readDefinitionFile(*reading) : std::nullopt;
  return definition && prepare(Database{fs, folder, *definition, *reading, code, codePage});
}

}  // namespace

bool prepareRemoval(const Database& db, indexing::IndexingHost& host, int32_t record, PreparedRemoval* out) {
  try {
    records::RecordPnt entry;
    const Report silent = [](const char*, const std::string&, const std::string&) {};
    PreparedRemoval p;
    if (!readRecord(db, record, &entry, &p.values, silent) || !readStopWords(db, &p.stopWords)) return false;
    PreparingHost preparing(host);
    indexing::RecordKeys keys;
    if (!removalKeys(db, preparing, record, p.values, p.stopWords, &keys) || preparing.unusable) return false;
    p.record = record;
    p.options = db.definition.options;
    p.fields = db.definition.fields;
    p.codePage = db.codePage;
    p.keyRecords = std::move(keys.keyRecords);
    p.formerKeyRecords = std::move(keys.formerKeyRecords);
    *out = std::move(p);
    return true;
  } catch (const std::bad_alloc&) {
    return false;  // the removal under the lock analyses the record itself
  }
}

bool prepareRemoval(FileSystem& fs, const std::string& folder, int16_t code, int codePage,
                    indexing::IndexingHost& host, int32_t record, PreparedRemoval* out) {
  return whileReading(fs, folder, code, codePage,
                      [&](const Database& db) { return prepareRemoval(db, host, record, out); });
}

bool prepareRewrite(const Database& db, indexing::IndexingHost& host, int32_t record,
                    std::span<const FieldValue> values, PreparedRewrite* out) {
  const auto& def = db.definition;
  if (values.size() != def.fields.size()) return false;
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].modified && def.fields[i].type == kAutonumber) return false;
  }
  try {
    PreparedRewrite p;
    if (!readStopWords(db, &p.stopWords)) return false;
    std::vector<std::string> loaded, edited;
    splitValues(values, &loaded, &edited);
    words::StopWordList stopList;
    const words::WordOptions options = wordOptions(db, p.stopWords, &stopList);
    PreparingHost preparing(host);
    if (!indexing::analyseRecordValues(db.fs, def, options, preparing, loaded, record, &p.loaded) ||
        !indexing::analyseRecordValues(db.fs, def, options, preparing, edited, record, &p.edited) ||
        preparing.unusable)
      return false;
    p.record = record;
    p.values.assign(values.begin(), values.end());
    p.options = def.options;
    p.fields = def.fields;
    p.codePage = db.codePage;
    *out = std::move(p);
    return true;
  } catch (const std::bad_alloc&) {
    return false;  // the rewrite under the lock analyses the values itself
  }
}

bool prepareRewrite(FileSystem& fs, const std::string& folder, int16_t code, int codePage,
                    indexing::IndexingHost& host, int32_t record, const EditValues& edit, PreparedRewrite* out) {
  return whileReading(fs, folder, code, codePage, [&](const Database& db) {
    const Report silent = [](const char*, const std::string&, const std::string&) {};
    std::vector<FieldValue> values;
    return loadRecordValues(db, record, &values, silent) && prepareRewrite(db, host, record, edit(values), out);
  });
}

int togliChiaviRecord(const Database& db, journal::Journal& journal, indexing::IndexingHost& host, int32_t record,
                      std::span<const std::string> stored, const Report& report, RewriteTimes* times,
                      const PreparedRemoval* prepared, std::span<const journal::RegionsAhead> alongside) {
  const auto& def = db.definition;
  if (stored.size() != def.fields.size()) return -1;
  auto t0 = Clock::now();
  std::string stopWords;
  if (!readStopWords(db, &stopWords)) {
    report("F002", db.folder + kStopWordFile, {});
    return -1;
  }
  std::set<int> fields;
  for (const auto& f : def.fields) fields.insert(f.number);
  indexing::RecordKeys keys;
  if (prepared && stillHolds(*prepared, db, record, stored, stopWords)) {
    keys.keyRecords = prepared->keyRecords;
    keys.formerKeyRecords = prepared->formerKeyRecords;
  } else if (!removalKeys(db, host, record, stored, stopWords, &keys)) {
    return -1;
  }
  std::map<IndexId, KeyList> lists;
  if (!keyLists(def, keys.keyRecords, fields, &lists) || !keyLists(def, keys.formerKeyRecords, fields, &lists, true))
    return -1;
  if (times) times->keys += Clock::now() - t0;
  Rewrite removal(db, journal, record, report, times, true, alongside);
  return removal.updateIndexes(lists, {}) ? 1 : -1;
}

}  // namespace tolmeris::update
