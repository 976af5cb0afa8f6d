// The repair of an interrupted update, proven by a crash at every write of
// each kind of update and at every write of the repair itself.
#include "tolmeris/recovery_replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "database_builder.h"
#include "index_fixture.h"
#include "query_file_changes.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_update.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/tokenizer.h"

namespace tolmeris {
namespace {

using journal::Journal;
using recovery::Outcome;

std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// The files of a database folder, and what a reader of word positions sees.
struct State {
  std::map<std::string, std::string> files;
  test::PositionView positions;
};

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = {};
    db_.code = 1;
    db_.fields = test::standardFields();
    for (const auto& r : texts_) db_.records.push_back({r, false});
    db_.records.push_back({{"abrogato", "99", "01011990"}, true});
    test::writeFixtureDatabase(dir_.path(), db_);
    folder_ = dir_.path() + test::separator() + "tolm_001" + test::separator();
    definition_ = test::fixtureDefinition(db_);
    definition_.setOptionByte(definition::kWordPositions, 1);
    definition_.setOptionByte(definition::kKeyRuleFirst, 1);  // short words kept
    test::writeFile(folder_ + "fdef.def", definition::writeDefinition(definition_));
    auto lists = texts_;
    lists.push_back({});
    test::writeFixtureIndexes(fs(), folder_, definition_, lists);
    test::writeFile(folder_ + "flogdb.log", std::string("\x07\0\0\0", 4));
  }

  static FileSystem& fs() { return test::platformFileSystem(); }

  State capture() {
    State s;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) {
      if (e.is_regular_file()) s.files[e.path().filename().string()] = test::readFile(e.path().string());
    }
    try {
      s.positions = test::positionView(fs(), folder_, "find1.ind", "fadj1.ind", 20);
    } catch (const std::runtime_error& e) {
      s.positions["(unreadable)"];  // a crashed state may lack a file for a while
    }
    return s;
  }
  void restore(const State& s) {
    for (const auto& e : std::filesystem::directory_iterator(folder_)) std::filesystem::remove(e.path());
    for (const auto& [name, content] : s.files) test::writeFile(folder_ + name, content);
  }

  // Whether `got` is the database of `expected`: every live file there, key
  // indexes equal but for their adjacency heads (their chains are compared
  // through what a reader sees), the stores that only grow holding the same
  // bytes followed by bytes that nothing points at, no old copy left behind.
  bool same(const State& expected, const State& got, std::string* why) {
    auto fail = [&](const std::string& text) {
      *why = text;
      return false;
    };
    for (const auto& [name, content] : expected.files) {
      if (name == journal::kFileName || name.ends_with(".new") || name[0] == 'n') continue;
      auto it = got.files.find(name);
      if (it == got.files.end()) return fail(name + " missing");
      const std::string& now = it->second;
      if (name.starts_with("fadj")) continue;
      if (name == "ftext.ind" || name.starts_with("fstrbin") || name == "flogdb.log") {
        if (now.compare(0, content.size(), content) != 0) return fail(name + " differs");
        continue;
      }
      if (name.starts_with("find") && name.ends_with(".ind")) {
        const size_t keyLength = name == "find1.ind" ? 20 : 10;
        const size_t r = keyLength + keyindex::kEntryBytes;
        if (now.size() != content.size()) return fail(name + " size differs");
        for (size_t at = 0; at < now.size(); ++at) {
          const size_t in = at % r;
          if ((in < keyLength + 13 || in >= r) && now[at] != content[at]) return fail(name + " differs");
        }
        continue;
      }
      if (now != content) return fail(name + " differs");
    }
    for (const auto& [name, content] : got.files) {
      if (expected.files.count(name) || name == journal::kFileName || name.ends_with(".new")) continue;
      if (name[0] == 'n' && expected.files.count("f" + name.substr(1))) continue;  // a staged copy
      return fail("left behind: " + name);
    }
    if (expected.positions != got.positions) return fail("word positions differ");
    return true;
  }

  Outcome replayWith(FileSystem& files) {
    auto def = files.open(folder_ + "fdef.def", OpenMode::readWrite, Share::none);
    if (!def) return Outcome::failed;
    recovery::Database db{files, folder_, *def, 1, 1252};
    return recovery::replay(db, [&](const char* code, const std::string& insert) {
      reports_.push_back(code);
      named_.push_back(std::string(code) + " " + insert);
    });
  }

  // ---- Updates as the writers of the suite make them ----
 public:

  struct Open {
    std::unique_ptr<File> def;
    std::optional<Journal> journal;
  };
  std::optional<Open> begin(FileSystem& files, int operation) {
    Open o;
    o.def = files.open(folder_ + "fdef.def", OpenMode::readWrite, Share::none);
    if (!o.def) return std::nullopt;
    journal::JournalError error;
    o.journal = Journal::begin(files, folder_ + journal::kFileName, *o.def, 1, static_cast<int16_t>(operation), &error);
    if (!o.journal) return std::nullopt;
    return o;
  }
  static bool readAll(File& f, uint64_t at, size_t n, std::string* out) {
    out->assign(n, '\0');
    return f.readExact(at, out->data(), n);
  }

  // Journals the key record of `key` and hands its position, bytes and entry.
  struct Key {
    int64_t at = -1;
    std::string record;
    keyindex::KeyEntry entry;
  };
  static bool journalKey(Journal& j, File& index, int field, size_t keyLength, const std::string& key, Key* out) {
    out->at = keyindex::findKey(index, keyLength, key);
    if (out->at < 0) return true;
    if (!readAll(index, static_cast<uint64_t>(out->at), keyLength + keyindex::kEntryBytes, &out->record)) return false;
    out->entry = keyindex::decodeKeyEntry(reinterpret_cast<const uint8_t*>(out->record.data()), keyLength);
    return j.append(static_cast<int16_t>(field), journal::kKeyIndex, -1, static_cast<int32_t>(out->at),
                    bytes(out->record));
  }
  static bool writeKey(File& index, const Key& k, size_t keyLength) {
    std::string record = k.record;
    keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(record.data()), keyLength,
                              keyindex::recordKey(reinterpret_cast<const uint8_t*>(k.record.data()), keyLength),
                              k.entry);
    return index.write(static_cast<uint64_t>(k.at), record.data(), record.size());
  }
  // Takes `record` out of the key's record list in place, journalled.
  static bool dropFromList(Journal& j, File& pool, int field, Key& k, int32_t record, int occurrences) {
    std::vector<int32_t> list;
    if (keyindex::readPostings(pool, k.entry.postings, k.entry.pool, &list) != keyindex::ReadStatus::ok) return false;
    std::string before;
    if (!readAll(pool, static_cast<uint64_t>(k.entry.postings), keyindex::recordListBytes(list.size()), &before))
      return false;
    if (!j.append(static_cast<int16_t>(field), journal::kPostingLists, -1, k.entry.postings, bytes(before))) return false;
    std::erase(list, record);
    std::string after;
    keyindex::appendRecordList(after, list);
    k.entry.records -= 1;
    k.entry.occurrences -= occurrences;
    return pool.write(static_cast<uint64_t>(k.entry.postings), after.data(), after.size());
  }
  std::map<std::string, int> titleWords(const std::string& title) {
    std::map<std::string, int> out;
    const auto options = words::WordOptions::fromOptionsBlock(definition_.options, 1252, nullptr);
    words::forEachWordKey(kFullText, {}, title, options, [&](const words::FieldWord& w) { ++out[std::string(w.key)]; });
    return out;
  }

  // Deletes record 2: its pointer entry, its keys' postings and counts, a
  // note in the deletion log, and the note to derive its positions again.
  bool deleteRecord(FileSystem& files) {
    auto o = begin(files, 1);
    if (!o) return false;
    Journal& j = *o->journal;
    auto pnt = files.open(folder_ + "fpnt.pnt", OpenMode::readWrite, Share::none);
    auto pool = files.open(folder_ + "fstrbin1.pnt", OpenMode::readWrite, Share::none);
    auto titles = files.open(folder_ + "find1.ind", OpenMode::readWrite, Share::none);
    auto numbers = files.open(folder_ + "find2.ind", OpenMode::readWrite, Share::none);
    auto log = files.open(folder_ + "flogdb.log", OpenMode::readWrite, Share::none);
    if (!pnt || !pool || !titles || !numbers || !log) return false;
    std::string entry;
    if (!readAll(*pnt, 30, 30, &entry) || !j.append(0, journal::kRecordPointers, -1, 30, bytes(entry))) return false;
    records::RecordPnt e = records::unpackPnt(bytes(entry));
    e.textOffset = records::kNone;
    uint8_t packed[30];
    records::packPnt(e, packed);
    if (!pnt->write(30, packed, 30)) return false;
    for (const auto& [word, count] : titleWords(texts_[1][0])) {
      Key k;
      if (!journalKey(j, *titles, 1, 20, word, &k)) return false;
      if (k.at < 0) continue;
      if (!dropFromList(j, *pool, 1, k, 2, count) || !writeKey(*titles, k, 20)) return false;
    }
    Key n;
    if (!journalKey(j, *numbers, 2, 10, texts_[1][1], &n) || !dropFromList(j, *pool, 2, n, 2, 1) ||
        !writeKey(*numbers, n, 10))
      return false;
    uint64_t logSize = 0;
    if (!log->size(&logSize)) return false;
    if (!j.append(0, journal::kDeletionLog, -1, static_cast<int32_t>(logSize), bytes(std::string(4, '\0'))))
      return false;
    uint8_t number[4];
    packLong(2, number);
    if (!log->write(logSize, number, 4)) return false;
    if (!j.append(1, journal::kReindexRecord, -1, 2, {})) return false;
    return pnt->flush() && pool->flush() && titles->flush() && numbers->flush() && log->flush() && j.close();
  }

  // Modifies record 3: an image first, then a new title whose words move
  // and change, with the positions updated through the one-record update.
  bool modifyRecord(FileSystem& files) {
    auto text = files.open(folder_ + "ftext.ind", OpenMode::readWrite, Share::none);
    if (!text) return false;
    auto values = texts_[2];
    values[0] = "nuova legge del 2020 di bilancio, legge pubblico";
    const std::string newText = records::composeRecordText(values);
    uint64_t textEnd = 0;
    if (!text->size(&textEnd) || !text->write(textEnd, newText.data(), newText.size()) || !text->flush()) return false;
    text.reset();

    auto o = begin(files, 2);
    if (!o) return false;
    Journal& j = *o->journal;
    auto pnt = files.open(folder_ + "fpnt.pnt", OpenMode::readWrite, Share::none);
    auto pool = files.open(folder_ + "fstrbin1.pnt", OpenMode::readWrite, Share::none);
    auto titles = files.open(folder_ + "find1.ind", OpenMode::readWrite, Share::none);
    if (!pnt || !pool || !titles) return false;
    std::string entry;
    if (!readAll(*pnt, 60, 30, &entry) || !j.append(0, journal::kRecordPointers, -1, 60, bytes(entry))) return false;
    records::RecordPnt e = records::unpackPnt(bytes(entry));
    e.imageOffset = 0;
    e.imageCount = 1;
    uint8_t packed[30];
    records::packPnt(e, packed);
    if (!pnt->write(60, packed, 30) || !j.append(1, journal::kReindexRecord, -1, 3, {})) return false;

    const auto oldWords = titleWords(texts_[2][0]);
    const auto newWords = titleWords(values[0]);
    std::map<std::string, int> all = oldWords;
    all.insert(newWords.begin(), newWords.end());
    for (const auto& [word, count] : all) {
      Key k;
      if (!journalKey(j, *titles, 1, 20, word, &k)) return false;
      if (k.at < 0) continue;
      const bool had = oldWords.count(word) != 0, has = newWords.count(word) != 0;
      if (had && !has) {
        if (!dropFromList(j, *pool, 1, k, 3, oldWords.at(word))) return false;
      } else if (!had && has) {
        // A longer list goes to the end of the pool; the old one stays unreferenced.
        std::vector<int32_t> list;
        if (keyindex::readPostings(*pool, k.entry.postings, k.entry.pool, &list) != keyindex::ReadStatus::ok)
          return false;
        list.push_back(3);
        std::string grown;
        keyindex::appendRecordList(grown, list);
        uint64_t end = 0;
        if (!pool->size(&end) || !pool->write(end, grown.data(), grown.size()) || !pool->flush()) return false;
        k.entry.postings = static_cast<int32_t>(end);
        k.entry.records += 1;
        k.entry.occurrences += newWords.at(word);
      }
      if (!writeKey(*titles, k, 20)) return false;
    }
    if (!j.append(0, journal::kRecordPointers, -1, 60, bytes(std::string(reinterpret_cast<char*>(packed), 30))))
      return false;
    e.textOffset = static_cast<int32_t>(textEnd);
    e.textLength = static_cast<int32_t>(newText.size());
    records::packPnt(e, packed);
    if (!pnt->write(60, packed, 30) || !pnt->flush() || !pool->flush() || !titles->flush()) return false;
    const keyupdate::Database kdb{files, folder_, definition_, *o->def, 1, 1252};
    if (keyupdate::aggiornaChiaviDoc(kdb, *pnt, *titles, 1, -1, 3, [](const char*, const std::string&) {}) != 1)
      return false;
    return j.close();
  }

  bool stage(FileSystem& files, const std::string& name, const std::string& content) {
    auto f = files.open(folder_ + name, OpenMode::createAlways, Share::none);
    return f && (content.empty() || f->write(0, content.data(), content.size())) && f->flush();
  }
  // Swaps a staged copy in as the reorganisations do: the live file becomes
  // the old copy, the new copy the live file, and the old copy goes.
  bool swap(FileSystem& files, Journal& j, const std::string& live, int16_t kind, int16_t field) {
    const std::string n = folder_ + recovery::copyName(live, 'n'), o = folder_ + recovery::copyName(live, 'o');
    return j.overwriteFirst(field, kind, -1, 0, bytes(std::string(1, '\0'))) && files.rename(folder_ + live, o, true) &&
           files.rename(n, folder_ + live, false) && files.remove(o);
  }

  // The record texts laid out anew without the deleted record's text.
  bool reorganiseTexts(FileSystem& files) {
    std::vector<test::FixtureRecord> live;
    for (const auto& r : db_.records) live.push_back(r.deleted ? test::FixtureRecord{{"", "", ""}, true} : r);
    auto store = test::recordStoreFiles(live, false);
    if (!stage(files, "ntext.ind", store.text) || !stage(files, "npnt.pnt", store.pnt)) return false;
    auto o = begin(files, 13);
    if (!o) return false;
    return swap(files, *o->journal, "ftext.ind", journal::kRecordTexts, 0) &&
           swap(files, *o->journal, "fpnt.pnt", journal::kRecordPointers, 0) && o->journal->close();
  }

  // The key indexes written anew (the numbers' keys padded with blanks, as
  // other writers pad them).
  bool reorganiseKeys(FileSystem& files) {
    std::string titles, numbers;
    if (!readWholeFile(files, folder_ + "find1.ind", &titles) || !readWholeFile(files, folder_ + "find2.ind", &numbers))
      return false;
    for (size_t at = 0; at < numbers.size(); at += 27) {
      for (size_t i = 0; i < 10; ++i) {
        if (numbers[at + i] == '\0') numbers[at + i] = ' ';
      }
    }
    if (!stage(files, "nind1.ind", titles) || !stage(files, "nind2.ind", numbers)) return false;
    auto o = begin(files, 14);
    if (!o) return false;
    return swap(files, *o->journal, "find1.ind", journal::kKeyIndex, 1) &&
           swap(files, *o->journal, "find2.ind", journal::kKeyIndex, 2) && o->journal->close();
  }

  // The posting pool written anew (the lists in the opposite order) with key
  // indexes that point into it: pools and indexes are one commit.
  bool reorganisePools(FileSystem& files) {
    std::string pool;
    std::map<std::string, std::string> indexes;
    for (const auto& [name, keyLength] : {std::pair<std::string, size_t>{"find2.ind", 10}, {"find1.ind", 20}}) {
      std::string index;
      if (!readWholeFile(files, folder_ + name, &index)) return false;
      auto oldPool = files.open(folder_ + "fstrbin1.pnt", OpenMode::read);
      if (!oldPool) return false;
      const size_t r = keyLength + keyindex::kEntryBytes;
      for (size_t at = index.size(); at >= r; at -= r) {
        auto* record = reinterpret_cast<uint8_t*>(index.data() + at - r);
        keyindex::KeyEntry e = keyindex::decodeKeyEntry(record, keyLength);
        std::vector<int32_t> list;
        if (keyindex::readPostings(*oldPool, e.postings, e.pool, &list) != keyindex::ReadStatus::ok) return false;
        e.postings = static_cast<int32_t>(pool.size());
        keyindex::appendRecordList(pool, list);
        keyindex::encodeKeyRecord(record, keyLength, keyindex::recordKey(record, keyLength), e);
      }
      indexes[name] = index;
    }
    if (!stage(files, "nstrbin1.pnt", pool) || !stage(files, "nind1.ind", indexes["find1.ind"]) ||
        !stage(files, "nind2.ind", indexes["find2.ind"]))
      return false;
    auto o = begin(files, 11);
    if (!o) return false;
    return swap(files, *o->journal, "fstrbin1.pnt", journal::kPostingLists, 0) &&
           swap(files, *o->journal, "find1.ind", journal::kKeyIndex, 1) &&
           swap(files, *o->journal, "find2.ind", journal::kKeyIndex, 2) && o->journal->close();
  }

  // Deletes field 2 (the number): texts without it staged beside the live
  // ones, the new definition in the journal record and over fdef.def, the
  // field's index and the deletion log gone, the staged texts moved in.
  definition::Definition withoutNumber() {
    definition::Definition d = definition_;
    d.fields.erase(d.fields.begin() + 1);
    return d;
  }
  // The chains written anew, one block per key, with a key index whose heads
  // point into them: the index and its adjacency file are one commit.
  bool reorganiseChains(FileSystem& files) {
    std::string index, chains;
    if (!readWholeFile(files, folder_ + "find1.ind", &index)) return false;
    auto adjacency = files.open(folder_ + "fadj1.ind", OpenMode::read);
    if (!adjacency) return false;
    constexpr size_t r = 20 + keyindex::kEntryBytes;
    for (size_t at = 0; at + r <= index.size(); at += r) {
      auto* record = reinterpret_cast<uint8_t*>(index.data() + at);
      keyindex::KeyEntry e = keyindex::decodeKeyEntry(record, 20);
      std::vector<keyindex::Occurrence> all;
      if (keyindex::walkAdjacency(*adjacency, e.adjacency, [&](int32_t rec, std::span<const int32_t> p) {
            for (int32_t q : p) all.push_back({rec, q});
          }) != keyindex::ReadStatus::ok)
        return false;
      keyindex::sortOccurrences(all);
      e.adjacency = static_cast<int32_t>(chains.size());
      keyindex::appendAdjacencyBlock(chains, all);
      keyindex::encodeKeyRecord(record, 20, keyindex::recordKey(record, 20), e);
    }
    adjacency.reset();
    if (!stage(files, "nind1.ind", index) || !stage(files, "nadj1.ind", chains)) return false;
    auto o = begin(files, 12);
    if (!o) return false;
    return swap(files, *o->journal, "find1.ind", journal::kKeyIndex, 1) &&
           swap(files, *o->journal, "fadj1.ind", journal::kKeyIndex, 1) && o->journal->close();
  }

  // A field restructuring as the definition program commits it: the texts
  // staged beside the live ones, the new definition in the journal record
  // and over fdef.def, the field's index step, the staged texts moved in,
  // the deletion log gone.
  bool restructure(FileSystem& files, int operation, const definition::Definition& next,
                   const std::vector<test::FixtureRecord>& texts, int field, uint16_t type,
                   const std::function<bool()>& indexStep) {
    auto store = test::recordStoreFiles(texts, false);
    if (!stage(files, recovery::kStagedText, store.text) || !stage(files, recovery::kStagedPnt, store.pnt))
      return false;
    auto o = begin(files, operation);
    if (!o) return false;
    std::string def = definition::writeDefinition(next);
    def[0] = ' ';
    if (!o->journal->append(static_cast<int16_t>(field), 0, static_cast<int16_t>(type), 0, bytes(def))) return false;
    if (!o->def->write(0, def.data(), def.size()) || !o->def->truncate(def.size()) || !o->def->flush()) return false;
    return indexStep() && files.rename(folder_ + recovery::kStagedText, folder_ + "ftext.ind", true) &&
           files.rename(folder_ + recovery::kStagedPnt, folder_ + "fpnt.pnt", true) &&
           files.remove(folder_ + "flogdb.log") && o->journal->close();
  }
  bool deleteField(FileSystem& files) {
    std::vector<test::FixtureRecord> cut;
    for (const auto& r : db_.records) cut.push_back({{r.values[0], r.values[2]}, r.deleted});
    return restructure(files, 8, withoutNumber(), cut, 2, kAlphanumeric,
                       [&] { return files.remove(folder_ + "find2.ind"); });
  }
  // Inserts field 4, a note, empty in every record, with its empty index.
  bool insertField(FileSystem& files) {
    definition::Definition d = definition_;
    d.fields.push_back(test::field(4, "Nota", "NOT", kAlphanumeric, 10));
    std::vector<test::FixtureRecord> grown;
    for (const auto& r : db_.records) grown.push_back({{r.values[0], r.values[1], r.values[2], ""}, r.deleted});
    return restructure(files, 7, d, grown, 4, kAlphanumeric, [&] {
      auto index = files.open(folder_ + "find4.ind", OpenMode::createAlways, Share::none);
      return index && index->flush();
    });
  }
  // Changes the date field into a text of 20: the values are kept, the key
  // index of the field stays.
  bool modifyField(FileSystem& files) {
    definition::Definition d = definition_;
    d.fields[2].length = 20;
    std::vector<test::FixtureRecord> same;
    for (const auto& r : db_.records) same.push_back({{r.values[0], r.values[1], "  " + r.values[2]}, r.deleted});
    return restructure(files, 9, d, same, 3, kDate, [] { return true; });
  }

  test::TempDir dir_;
  test::FixtureDatabase db_;
  std::vector<std::vector<std::string>> texts_ = {{"legge sul lavoro agile", "12", "01012020"},
                                                  {"decreto sul lavoro pubblico", "13", "02022021"},
                                                  {"legge di bilancio, legge annuale", "14", "03032022"}};
  std::string folder_;
  definition::Definition definition_;
  std::vector<std::string> reports_;
  std::vector<std::string> named_;  // code and insert
};

struct Figures {
  int tried = 0;
  int recovered = 0;
};

// Each kind of update is a test of its own, and a CTest test of its own
// (core/tests/CMakeLists.txt): every crash point and every crash point of
// the repair after it make thousands of runs, each flushed to disk.
using Update = bool (Replay::*)(FileSystem&);
struct UpdateKind {
  const char* name;  // also the test's name
  Update update;
};
const UpdateKind kUpdates[] = {
    {"RecordDeletion", &Replay::deleteRecord},
    {"RecordModification", &Replay::modifyRecord},
    {"TextReorganisation", &Replay::reorganiseTexts},
    {"KeyIndexReorganisation", &Replay::reorganiseKeys},
    {"PostingPoolReorganisation", &Replay::reorganisePools},
    {"AdjacencyReorganisation", &Replay::reorganiseChains},
    {"FieldDeletion", &Replay::deleteField},
    {"FieldInsertion", &Replay::insertField},
    {"FieldModification", &Replay::modifyField},
};

class ReplayMatrix : public Replay, public ::testing::WithParamInterface<UpdateKind> {};

TEST_P(ReplayMatrix, EveryCrashPointIsRepaired) {
  const auto [name, update] = GetParam();
  Figures figures;
  const State before = capture();
  uint64_t operations = 0;
  {
    FaultInjectingFileSystem counting(fs());
    ASSERT_TRUE((this->*update)(counting));
    operations = counting.operations();
  }
  const State after = capture();
  std::string why;
  // A new layout of the chains reads the same: its files are compared
  // through what a reader sees.
  if (update != &Replay::reorganiseChains) {
    ASSERT_FALSE(same(before, after, &why)) << "nothing changed";
  }
  for (uint64_t k = 1; k <= operations; ++k) {
    SCOPED_TRACE("crash at " + std::to_string(k));
    restore(before);
    {
      FaultInjectingFileSystem crashing(fs());
      crashing.losePowerOnCrash();
      crashing.crashAt(k);
      EXPECT_FALSE((this->*update)(crashing));
    }
    const State crashed = capture();
    uint64_t replayOperations = 0;
    Outcome outcome;
    {
      FaultInjectingFileSystem counting(fs());
      outcome = replayWith(counting);
      replayOperations = counting.operations();
    }
    const State repaired = capture();
    std::string notBefore, notAfter;
    const bool isBefore = same(before, repaired, &notBefore);
    const bool ok = outcome != Outcome::failed && (isBefore || same(after, repaired, &notAfter));
    ++figures.tried;
    if (ok) ++figures.recovered;
    else ADD_FAILURE() << "not repaired: " << notBefore << " / " << notAfter;
    if (!ok) continue;
    // Repaired once is repaired: a second replay finds the mark and does nothing.
    EXPECT_EQ(replayWith(fs()), Outcome::consistent);
    const State& target = isBefore ? before : after;

    for (uint64_t k2 = 1; k2 <= replayOperations; ++k2) {
      restore(crashed);
      {
        FaultInjectingFileSystem crashing(fs());
        crashing.losePowerOnCrash();
        crashing.crashAt(k2);
        replayWith(crashing);
      }
      const Outcome again = replayWith(fs());
      std::string differs;
      ++figures.tried;
      if (again != Outcome::failed && same(target, capture(), &differs)) ++figures.recovered;
      else ADD_FAILURE() << "replay crashed at " << k2 << " not repaired: " << differs;
    }
  }
  std::printf("%s: crash points tried: %d, recovered: %d\n", name, figures.tried, figures.recovered);
  EXPECT_EQ(figures.recovered, figures.tried);
  EXPECT_GT(figures.tried, 10);
}

INSTANTIATE_TEST_SUITE_P(EveryUpdate, ReplayMatrix, ::testing::ValuesIn(kUpdates),
                         [](const ::testing::TestParamInfo<UpdateKind>& info) { return std::string(info.param.name); });

// The state that a crash at the last step of an update leaves: every change
// made, the journal whole, the mark still blank.
class DamagedJournal : public Replay {
 protected:
  void crashBeforeTheMark(bool (Replay::*update)(FileSystem&)) {
    uint64_t operations = 0;
    {
      FaultInjectingFileSystem counting(fs());
      ASSERT_TRUE((this->*update)(counting));
      operations = counting.operations();
    }
    SetUp();
    FaultInjectingFileSystem crashing(fs());
    crashing.crashAt(operations - 1);  // the write of the mark "T" (its flush is the last)
    ASSERT_FALSE((this->*update)(crashing));
  }
  std::string journal() { return test::readFile(folder_ + journal::kFileName); }
  void setJournal(const std::string& bytes) { test::writeFile(folder_ + journal::kFileName, bytes); }
};

TEST_F(DamagedJournal, ATornLastRecordIsLeftOut) {
  const State before = capture();
  crashBeforeTheMark(&Replay::deleteRecord);
  journal::RecordRecovery torn{1, 0, journal::kRecordPointers, 0, 1, 0, std::string(30, 'x')};
  setJournal(journal() + journal::encodeRecord(torn).substr(0, 25));
  EXPECT_EQ(replayWith(fs()), Outcome::repaired);
  std::string why;
  EXPECT_TRUE(same(before, capture(), &why)) << why;
}

TEST_F(DamagedJournal, AJournalThatDisagreesWithTheDatabaseRepairsNothing) {
  using Damage = std::function<void(std::string&)>;
  const std::vector<std::pair<const char*, Damage>> damages = {
      {"the journal of another database", [](std::string& j) { j[0] = 2; }},
      {"a key record of another length",
       [](std::string& j) {
         journal::RecordRecovery r{1, 2, journal::kKeyIndex, 0, 1, 0, std::string(20, 'k')};
         j += journal::encodeRecord(r);
       }},
      {"a before-image past the end of its file",
       [](std::string& j) {
         journal::RecordRecovery r{1, 0, journal::kRecordPointers, 0, 1, 9000, std::string(30, 'p')};
         j += journal::encodeRecord(r);
       }},
      {"a file kind that no update writes",
       [](std::string& j) {
         journal::RecordRecovery r{1, 0, 3, 0, 1, 0, "?"};
         j += journal::encodeRecord(r);
       }},
      {"a key of a field the definition lacks",
       [](std::string& j) {
         journal::RecordRecovery r{1, 9, journal::kKeyIndex, 0, 1, 0, std::string(37, 'k')};
         j += journal::encodeRecord(r);
       }},
      // The word positions of a noted record are derived again after the
      // writes: a record that could not be read then is refused before them.
      {"a position note for a record past the pointers",
       [](std::string& j) {
         journal::RecordRecovery r{1, 1, journal::kReindexRecord, 0, 1, 900, ""};
         j += journal::encodeRecord(r);
       }},
      {"an entry given back that names an empty text, with a position note",
       [](std::string& j) {
         records::RecordPnt e;
         e.textOffset = 0;
         e.textLength = 0;
         std::string entry(records::kPntEntrySize, '\0');
         records::packPnt(e, reinterpret_cast<uint8_t*>(entry.data()));
         j += journal::encodeRecord({1, 0, journal::kRecordPointers, 0, 1, 0, entry});
         j += journal::encodeRecord({1, 1, journal::kReindexRecord, 0, 1, 1, ""});
       }},
  };
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    SetUp();
    crashBeforeTheMark(&Replay::deleteRecord);
    std::string j = journal();
    damage(j);
    setJournal(j);
    const State damaged = capture();
    EXPECT_EQ(replayWith(fs()), Outcome::failed);
    EXPECT_EQ(capture().files, damaged.files);
  }
}

// Bytes that no writer of this database writes are damage: the journal is
// named and nothing is repaired, rather than the part before the damage
// replayed and the database declared sound. A record whose write never
// finished (a whole head of this database, its data cut off) is not damage.
TEST_F(DamagedJournal, DamageIsNamedNotTakenForAnUnfinishedRecord) {
  using Damage = std::function<void(std::string&)>;
  auto head = [](std::string& j, size_t at, size_t field, std::string bytes) {
    j.replace(at + field, bytes.size(), bytes);
  };
  const struct {
    const char* what;
    Damage damage;
    Outcome outcome;
  } cases[] = {
      {"the first record's write never finished", [](std::string& j) { j.resize(journal::kHeadSize + 1); },
       Outcome::repaired},
      {"the first head of another database, its data cut",
       [&](std::string& j) {
         head(j, 0, 0, "\x05");
         j.resize(journal::kHeadSize + 1);
       },
       Outcome::failed},
      {"the first head with a length no record has",
       [&](std::string& j) { head(j, 0, 14, "\xF0\xFF\xFF\x7F"); }, Outcome::failed},
      {"the first head with a negative length", [&](std::string& j) { head(j, 0, 14, "\xFF\xFF\xFF\xFF"); },
       Outcome::failed},
      {"the first head of a kind that no update writes, its data cut",
       [&](std::string& j) {
         head(j, 0, 4, "\x03");
         j.resize(journal::kHeadSize + 1);
       },
       Outcome::failed},
      {"bytes flipped over the second head",
       [](std::string& j) {
         const size_t second = journal::kHeadSize + journal::decodeJournal(
             {reinterpret_cast<const uint8_t*>(j.data()), j.size()})[0].data.size();
         for (size_t i = second; i < second + 16; ++i) j[i] = static_cast<char>(~j[i]);
       },
       Outcome::failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    crashBeforeTheMark(&Replay::deleteRecord);
    std::string j = journal();
    ASSERT_GT(journal::decodeJournal({reinterpret_cast<const uint8_t*>(j.data()), j.size()}).size(), 1u);
    c.damage(j);
    setJournal(j);
    const State damaged = capture();
    reports_.clear();
    named_.clear();
    EXPECT_EQ(replayWith(fs()), c.outcome);
    if (c.outcome == Outcome::failed) {
      EXPECT_EQ(named_, std::vector<std::string>{"F003 " + folder_ + journal::kFileName});
      EXPECT_EQ(capture().files, damaged.files);
    } else {
      // Nothing of the update was undone: its first change never began.
      EXPECT_TRUE(named_.empty()) << ::testing::PrintToString(named_);
    }
  }
}

TEST_F(DamagedJournal, StaleStagedTextsAreRefused) {
  // A field deletion cut short before its texts moved in, whose staged
  // pointers cover only one record: a fragment left by another run.
  auto o = begin(fs(), 8);
  ASSERT_TRUE(o);
  std::string def = definition::writeDefinition(withoutNumber());
  def[0] = ' ';
  ASSERT_TRUE(o->journal->append(2, 0, kAlphanumeric, 0, bytes(def)));
  auto store = test::recordStoreFiles({{{"legge", "01012020"}, false}}, false);
  test::writeFile(folder_ + recovery::kStagedPnt, store.pnt);
  test::writeFile(folder_ + recovery::kStagedText, store.text);
  o.reset();
  const State staged = capture();
  EXPECT_EQ(replayWith(fs()), Outcome::failed);
  EXPECT_EQ(capture().files, staged.files);
}

TEST_F(DamagedJournal, AnEmptyJournalHealsAndBringsBackAMovedLiveFile) {
  const State before = capture();
  {
    auto o = begin(fs(), 13);
    ASSERT_TRUE(o);
  }
  // A reorganisation that moved the live file aside before journalling it.
  ASSERT_TRUE(fs().rename(folder_ + "ftext.ind", folder_ + "otext.ind", false));
  EXPECT_EQ(replayWith(fs()), Outcome::repaired);
  std::string why;
  EXPECT_TRUE(same(before, capture(), &why)) << why;
  EXPECT_EQ(replayWith(fs()), Outcome::consistent);
}

// A program that keeps what its queries read while fdef.def's stamp stands
// sees what a replay puts back: the replay writes fdef.def before its first
// change, so a replay that fails half-way is seen as well.
TEST_F(DamagedJournal, AReplayWritesFdefBeforeItPutsAFileBack) {
  const std::vector<std::pair<const char*, bool (Replay::*)(FileSystem&)>> updates = {
      {"deletion", &Replay::deleteRecord}, {"modification", &Replay::modifyRecord}};
  for (const auto& [name, update] : updates) {
    SCOPED_TRACE(name);
    SetUp();
    crashBeforeTheMark(update);
    test::QueryFileChanges watch(fs());
    EXPECT_EQ(replayWith(watch), Outcome::repaired);
    EXPECT_GT(watch.changes, 0u);
    EXPECT_EQ(watch.unannounced, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tolmeris
