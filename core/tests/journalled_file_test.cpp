// The journalled file: what it journals for each kind of write, and an update
// through it that a power loss at any of its operations leaves repairable to
// the database as it was.
#include "tolmeris/journalled_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>

#include "database_builder.h"
#include "index_fixture.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/index_files.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::journal {
namespace {

std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// ---- What each write journals ----

class JournalledWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeFile(definitionPath_, "T rest of the definition");
    test::writeFile(dataPath_, original_);
  }
  std::vector<RecordRecovery> journalled() { return decodeJournal(bytes(test::readFile(dir_.file(kFileName)))); }

  FileSystem& fs_ = test::platformFileSystem();
  test::TempDir dir_;
  const std::string definitionPath_ = dir_.file("fdef.def");
  const std::string dataPath_ = dir_.file("data");
  // Three key records of a 3-byte key (20 bytes each) and 4 bytes more.
  const std::string original_ = std::string(20, 'a') + std::string(20, 'b') + std::string(20, 'c') + "tail";
};

TEST_F(JournalledWrites, EachRegionIsJournalledOnceAndOnlyWhereTheFileHadBytes) {
  struct Case {
    const char* what;
    Target target;
    std::vector<std::pair<uint64_t, std::string>> writes;
    std::vector<std::pair<int32_t, std::string>> images;  // offset, before-image
  };
  const Target raw = Target::postingLists();
  const Target keys = Target::keyIndex(kKeyIndex, 3, 0, 3);
  const std::vector<Case> cases = {
      {"an overwrite inside", raw, {{5, "XYZ"}}, {{5, "aaa"}}},
      {"an overwrite across the end", raw, {{62, "XYZW"}}, {{62, "il"}}},
      {"an append past the end", raw, {{64, "more"}, {70, "gap"}}, {}},
      {"the same bytes twice", raw, {{5, "XYZ"}, {4, "12345"}}, {{5, "aaa"}, {4, "a"}, {8, "a"}}},
      {"bytes appended, then overwritten", raw, {{64, "more"}, {64, "MORE"}}, {}},
      {"a key record's counts", keys, {{27, "1234"}}, {{20, std::string(20, 'b')}}},
      {"two key records at once, the first again",
       keys,
       {{15, "0123456789"}, {0, "k"}},
       {{0, std::string(20, 'a')}, {20, std::string(20, 'b')}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    auto def = fs_.open(definitionPath_, OpenMode::readWrite, Share::none);
    JournalError error;
    auto j = Journal::begin(fs_, dir_.file(kFileName), *def, 4, 1, &error);
    ASSERT_TRUE(j);
    std::string expected = original_;
    {
      JournalledFile file(fs_.open(dataPath_, OpenMode::readWrite, Share::none), *j, c.target);
      for (const auto& [offset, text] : c.writes) {
        ASSERT_TRUE(file.write(offset, text.data(), text.size()));
        if (expected.size() < offset + text.size()) expected.resize(offset + text.size(), '\0');
        expected.replace(offset, text.size(), text);
      }
      ASSERT_TRUE(j->close());
    }
    EXPECT_EQ(test::readFile(dataPath_), expected);
    const auto records = journalled();
    ASSERT_EQ(records.size(), c.images.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].offset, c.images[i].first) << i;
      EXPECT_EQ(records[i].data, c.images[i].second) << i;
      EXPECT_EQ(records[i].kind, c.target.kind);
      EXPECT_EQ(records[i].field, c.target.field);
      EXPECT_EQ(records[i].subField, c.target.subFieldArgument + 1);
      EXPECT_EQ(records[i].database, 4);
      EXPECT_EQ(records[i].operation, 1);
    }
  }
}

TEST_F(JournalledWrites, WhatTheReplayCouldNotUndoIsRefusedAndLeavesTheFile) {
  auto def = fs_.open(definitionPath_, OpenMode::readWrite, Share::none);
  JournalError error;
  auto j = Journal::begin(fs_, dir_.file(kFileName), *def, 4, 1, &error);
  ASSERT_TRUE(j);
  {
    JournalledFile keys(fs_.open(dataPath_, OpenMode::readWrite, Share::none), *j,
                        Target::keyIndex(kKeyIndex, 3, 0, 3));
    // The 4 bytes behind the last whole key record hold no key.
    EXPECT_FALSE(keys.write(61, "xy", 2));
    // The replay never lengthens a file again.
    EXPECT_FALSE(keys.truncate(10));
    EXPECT_TRUE(keys.write(64, "appended", 8));
    EXPECT_TRUE(keys.truncate(66));  // cuts only what this update appended
    ASSERT_TRUE(j->close());
    // After the journal closed no write goes unjournalled.
    EXPECT_FALSE(keys.write(0, "x", 1));
  }
  EXPECT_EQ(test::readFile(dataPath_), original_ + "ap");
  EXPECT_TRUE(journalled().empty());
}

// Two files' regions and a step's note journalled in one append: each image
// once, in the files' order after the notes; what was journalled together
// is not journalled again by the writes; a file of another journal refuses
// the whole batch and notes nothing.
TEST_F(JournalledWrites, SeveralFilesAreJournalledTogetherOnce) {
  const std::string keysPath = dir_.file("keys");
  test::writeFile(keysPath, original_);
  auto def = fs_.open(definitionPath_, OpenMode::readWrite, Share::none);
  JournalError error;
  auto j = Journal::begin(fs_, dir_.file(kFileName), *def, 4, 1, &error);
  ASSERT_TRUE(j);
  {
    JournalledFile raw(fs_.open(dataPath_, OpenMode::readWrite, Share::none), *j, Target::postingLists());
    JournalledFile keys(fs_.open(keysPath, OpenMode::readWrite, Share::none), *j,
                        Target::keyIndex(kKeyIndex, 3, 0, 3));
    RecordRecovery note;
    note.field = 3;
    note.kind = kReindexRecord;
    note.offset = 2;
    note.data = "abc";
    const std::vector<RegionsAhead> together = {{&raw, {{5, 8}, {6, 10}, {62, 70}}}, {&keys, {{27, 31}, {41, 42}}}};
    ASSERT_TRUE(journalAheadTogether(*j, together, {&note, 1}));
    ASSERT_TRUE(journalAheadTogether(*j, together, {}));  // all journalled already: nothing appended
    ASSERT_TRUE(raw.write(5, "XYZWV", 5));
    ASSERT_TRUE(keys.write(27, "1234", 4));
    ASSERT_TRUE(keys.write(41, "k", 1));

    auto other = Journal::begin(fs_, dir_.file("other.tmp"), *def, 4, 1, &error);
    ASSERT_TRUE(other);
    const std::vector<RegionsAhead> mixed = {{&raw, {{0, 4}}}, {&keys, {{0, 1}}}};
    EXPECT_FALSE(journalAheadTogether(*other, mixed, {}));
    other->abandon();
    ASSERT_TRUE(raw.write(0, "1", 1));  // still journalled by its write
    ASSERT_TRUE(j->close());
  }
  const auto records = journalled();
  const std::vector<std::tuple<int16_t, int32_t, std::string>> expected = {
      {kReindexRecord, 2, "abc"},          {kPostingLists, 5, "aaaaa"},
      {kPostingLists, 62, "il"},           {kKeyIndex, 20, std::string(20, 'b')},
      {kKeyIndex, 40, std::string(20, 'c')}, {kPostingLists, 0, "a"}};
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].kind, std::get<0>(expected[i]));
    EXPECT_EQ(records[i].offset, std::get<1>(expected[i]));
    EXPECT_EQ(records[i].data, std::get<2>(expected[i]));
  }
}

// ---- An update through journalled files, crashed at every operation ----

class JournalledUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.code = 1;
    db_.fields = test::standardFields();
    for (const auto& r : texts_) db_.records.push_back({r, false});
    test::writeFixtureDatabase(dir_.path(), db_);
    folder_ = dir_.path() + test::separator() + "tolm_001" + test::separator();
    definition_ = test::fixtureDefinition(db_);
    test::writeFile(folder_ + "fdef.def", definition::writeDefinition(definition_));
    test::writeFixtureIndexes(fs(), folder_, definition_, texts_);
    test::writeFile(folder_ + "flogdb.log", std::string("\x07\0\0\0", 4));
  }
  static FileSystem& fs() { return test::platformFileSystem(); }

  using Files = std::map<std::string, std::string>;
  Files capture() const {
    Files files;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) {
      if (e.is_regular_file()) files[e.path().filename().string()] = test::readFile(e.path().string());
    }
    return files;
  }
  void restore(const Files& files) const {
    for (const auto& e : std::filesystem::directory_iterator(folder_)) std::filesystem::remove(e.path());
    for (const auto& [name, content] : files) test::writeFile(folder_ + name, content);
  }
  // Every file of `before` holds its bytes unchanged; a file may only have
  // grown by bytes past its old end that nothing points at.
  static bool sameAsBefore(const Files& before, const Files& now, std::string* why) {
    for (const auto& [name, content] : before) {
      if (name == kFileName) continue;
      auto it = now.find(name);
      if (it == now.end()) return *why = name + " missing", false;
      if (it->second.compare(0, content.size(), content) != 0) return *why = name + " differs", false;
      const bool grows = name == "fstrbin1.pnt" || name == "flogdb.log";
      if (!grows && it->second.size() != content.size()) return *why = name + " changed its size", false;
    }
    return true;
  }

  static bool readAll(File& f, uint64_t at, size_t n, std::string* out) {
    out->assign(n, '\0');
    return f.readExact(at, out->data(), n);
  }
  std::unique_ptr<JournalledFile> journalled(FileSystem& files, Journal& j, const char* name, const Target& t) {
    auto inner = files.open(folder_ + name, OpenMode::readWrite, Share::none);
    if (!inner) return nullptr;
    return std::make_unique<JournalledFile>(std::move(inner), j, t);
  }

  // Deletes record 2 as a deletion does, every overwrite through a journalled
  // file: its pointer entry cleared, the title words' lists shortened in
  // place or moved to the pool's end, their key records' counts lowered,
  // the deletion log's count raised and the record number appended.
  bool deleteRecord(FileSystem& files) {
    auto def = files.open(folder_ + "fdef.def", OpenMode::readWrite, Share::none);
    if (!def) return false;
    JournalError error;
    auto j = Journal::begin(files, folder_ + kFileName, *def, 1, 1, &error);
    if (!j) return false;
    auto pnt = journalled(files, *j, "fpnt.pnt", Target::recordPointers());
    auto pool = journalled(files, *j, "fstrbin1.pnt", Target::postingLists());
    auto titles = journalled(files, *j, "find1.ind", Target::keyIndex(kKeyIndex, 1, 0, 20));
    auto log = journalled(files, *j, "flogdb.log", Target::deletionLog());
    if (!pnt || !pool || !titles || !log) return false;

    std::string entry;
    if (!readAll(*pnt, 30, 30, &entry)) return false;
    records::RecordPnt e = records::unpackPnt(bytes(entry));
    e.textOffset = records::kNone;
    uint8_t packed[30];
    records::packPnt(e, packed);
    // The entry is written twice, as an update that marks and then clears does.
    if (!pnt->write(30, packed, 8) || !pnt->write(30, packed, 30)) return false;

    bool moved = false;
    std::string title;
    uint64_t titlesSize = 0;
    if (!titles->size(&titlesSize) || !readAll(*titles, 0, static_cast<size_t>(titlesSize), &title)) return false;
    constexpr size_t r = 20 + keyindex::kEntryBytes;
    for (size_t at = 0; at + r <= title.size(); at += r) {
      auto* record = reinterpret_cast<uint8_t*>(title.data() + at);
      keyindex::KeyEntry k = keyindex::decodeKeyEntry(record, 20);
      std::vector<int32_t> list;
      if (keyindex::readPostings(*pool, k.postings, k.pool, &list) != keyindex::ReadStatus::ok) return false;
      if (std::erase(list, 2) == 0) continue;
      std::string after;
      keyindex::appendRecordList(after, list);
      if (!moved) {
        // One list goes to the end of the pool: an append, not journalled.
        uint64_t end = 0;
        if (!pool->size(&end) || !pool->write(end, after.data(), after.size())) return false;
        k.postings = static_cast<int32_t>(end);
        moved = true;
      } else if (!pool->write(static_cast<uint64_t>(k.postings), after.data(), after.size())) {
        return false;
      }
      k.records -= 1;
      keyindex::encodeKeyRecord(record, 20, keyindex::recordKey(record, 20), k);
      // Only the entry's numbers are written, behind the key.
      if (!titles->write(at + 20, record + 20, keyindex::kEntryBytes)) return false;
    }
    uint8_t number[4];
    uint64_t logSize = 0;
    std::string count;
    if (!log->size(&logSize) || !readAll(*log, 0, 4, &count)) return false;
    packLong(2, number);
    if (!log->write(logSize, number, 4)) return false;
    packLong(unpackLong(count.data()) + 1, number);
    if (!log->write(0, number, 4)) return false;
    return j->close();
  }

  // Runs the update once, whole, and counts its operations (0 when it failed).
  uint64_t countOperations() {
    FaultInjectingFileSystem counting(fs());
    return deleteRecord(counting) ? counting.operations() : 0;
  }

  recovery::Outcome replay() {
    auto def = fs().open(folder_ + "fdef.def", OpenMode::readWrite, Share::none);
    if (!def) return recovery::Outcome::failed;
    recovery::Database db{fs(), folder_, *def, 1, 1252};
    return recovery::replay(db, [](const char*, const std::string&) {});
  }

  test::TempDir dir_;
  test::FixtureDatabase db_;
  std::vector<std::vector<std::string>> texts_ = {{"legge sul lavoro agile", "12", "01012020"},
                                                  {"decreto sul lavoro pubblico agile", "13", "02022021"},
                                                  {"legge di bilancio, lavoro annuale", "14", "03032022"}};
  std::string folder_;
  definition::Definition definition_;
};

TEST_F(JournalledUpdate, APowerLossAtEveryOperationIsUndoneByTheReplay) {
  const Files before = capture();
  const uint64_t operations = countOperations();
  const Files after = capture();
  std::string why;
  ASSERT_FALSE(sameAsBefore(before, after, &why)) << "nothing changed";
  ASSERT_EQ(after.at("fdef.def"), before.at("fdef.def"));
  ASSERT_GT(operations, 10u);

  int tried = 0, recovered = 0;
  for (uint64_t k = 1; k <= operations; ++k) {
    SCOPED_TRACE("crash at " + std::to_string(k));
    restore(before);
    {
      FaultInjectingFileSystem crashing(fs());
      crashing.losePowerOnCrash();
      crashing.crashAt(k);
      EXPECT_FALSE(deleteRecord(crashing));
    }
    // A crash before the journal began leaves the mark "T" and the files
    // untouched; every later one leaves the mark blank for the replay.
    const bool began = test::readFile(folder_ + "fdef.def")[0] == ' ';
    ++tried;
    const auto outcome = replay();
    why.clear();
    if (outcome == (began ? recovery::Outcome::repaired : recovery::Outcome::consistent) &&
        sameAsBefore(before, capture(), &why))
      ++recovered;
    else
      ADD_FAILURE() << "not repaired: " << why;
  }
  std::printf("crash points tried: %d, recovered: %d\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
}

// Closing the journal flushes the files open on it before the mark: a power
// loss just after the mark keeps the whole update.
TEST_F(JournalledUpdate, ThePowerLossRightAfterTheMarkKeepsTheUpdate) {
  const Files before = capture();
  const uint64_t operations = countOperations();
  const Files after = capture();
  restore(before);
  FaultInjectingFileSystem crashing(fs());
  crashing.losePowerOnCrash();
  crashing.crashAt(operations + 1);
  ASSERT_TRUE(deleteRecord(crashing));
  EXPECT_FALSE(crashing.allow());  // the power goes
  const Files now = capture();
  ASSERT_EQ(now.size(), after.size());
  for (const auto& [name, content] : after) {
    if (name != kFileName) {
      EXPECT_TRUE(now.at(name) == content) << name;
    }
  }
}

}  // namespace
}  // namespace tolmeris::journal
