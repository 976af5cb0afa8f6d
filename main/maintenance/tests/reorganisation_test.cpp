#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "reorganisation_fixture.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::test {
namespace {

using maintenance::Reorganisation;

int32_t longIn(const std::string& bytes, size_t at) { return unpackLong(bytes.data() + at); }

// Whether the database folder holds an n- or o-copy of a file a
// reorganisation swaps.
std::vector<std::string> workCopies(BusyDatabase& db) {
  std::vector<std::string> out;
  for (int op = 11; op <= 14; ++op) {
    for (const std::string& live : recovery::reorganisedFiles(op, db.indexed.def)) {
      for (char c : {'n', 'o'}) {
        if (db.fs.exists(db.folder() + recovery::copyName(live, c))) out.push_back(recovery::copyName(live, c));
      }
    }
  }
  return out;
}

// Counts the records of an index whose postings offset is -1.
int deadKeys(BusyDatabase& db, const std::string& name, size_t keyLength) {
  const std::string bytes = db.file(name);
  int dead = 0;
  for (size_t at = 0; at + keyLength + 17 <= bytes.size(); at += keyLength + 17)
    dead += longIn(bytes, at + keyLength) == -1;
  return dead;
}

uint64_t sizeOf(BusyDatabase& db, const std::vector<std::string>& names) {
  uint64_t n = 0;
  for (const auto& name : names) n += db.file(name).size();
  return n;
}

class EveryRun : public ::testing::TestWithParam<Reorganisation> {};

// The invariant of every run, on a database with deleted and rewritten
// records: every record's stored text, every key's records, counts and
// positions and every query's answer stay; the files shrink by what the
// analysis called reclaimable; no work copy is left.
TEST_P(EveryRun, KeepsEveryRecordAndAnswerAndReclaimsWhatTheAnalysisFound) {
  BusyDatabase db;
  ASSERT_EQ(db.messages, std::vector<std::string>{});
  const auto texts = db.texts();
  const auto view = db.view();
  const auto answers = db.answers();
  ASSERT_EQ(view.count({"damaged", ""}), 0u);
  maintenance::Figures figures;
  ASSERT_EQ(db.analyse(GetParam(), &figures), 1) << ::testing::PrintToString(db.messages);
  EXPECT_GT(figures.reclaimable(), 0);
  const uint64_t before = sizeOf(db, filesOf(GetParam()));

  maintenance::RunFigures run;
  ASSERT_EQ(db.reorganise(GetParam(), nullptr, nullptr, &run), 1) << ::testing::PrintToString(db.messages);
  EXPECT_EQ(db.texts(), texts);
  EXPECT_EQ(db.view(), view) << describeDifference(db.view(), view);
  EXPECT_EQ(db.answers(), answers);
  EXPECT_EQ(workCopies(db), std::vector<std::string>{});
  EXPECT_EQ(db.file("fdef.def")[0], 'T');
  EXPECT_LT(sizeOf(db, filesOf(GetParam())), before);
  // Blocks that no key reaches are what the analysis counts; joining a
  // chain's blocks into one saves their links as well.
  if (GetParam() == Reorganisation::adjacency)
    EXPECT_GT(static_cast<int64_t>(run.before - run.after), figures.reclaimable());
  else
    EXPECT_EQ(static_cast<int64_t>(run.before - run.after), figures.reclaimable());
  // Nothing is left to reclaim.
  maintenance::Figures again;
  ASSERT_EQ(db.analyse(GetParam(), &again), 1);
  EXPECT_EQ(again.reclaimable(), 0);
}

INSTANTIATE_TEST_SUITE_P(Reorganisation, EveryRun, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(runName(info.param)); });

TEST(Reorganisation, AllFourRunsInTurnKeepTheDatabaseAsARebuildWouldAnswer) {
  BusyDatabase db;
  const auto texts = db.texts();
  const auto view = db.view();
  const auto answers = db.answers();
  for (Reorganisation run : {Reorganisation::keys, Reorganisation::pools, Reorganisation::adjacency,
                             Reorganisation::texts}) {
    SCOPED_TRACE(runName(run));
    ASSERT_EQ(db.reorganise(run), 1) << ::testing::PrintToString(db.messages);
    EXPECT_EQ(db.view(), view) << describeDifference(db.view(), view);
    EXPECT_EQ(db.answers(), answers);
  }
  EXPECT_EQ(db.texts(), texts);
  // The keys run left no dead key.
  EXPECT_EQ(deadKeys(db, "find2.ind", 4), 0);
  EXPECT_EQ(deadKeys(db, "find1.ind", 20), 0);
}

TEST(Reorganisation, TheKeysRunDropsDeadKeysThatThePoolsRunKeeps) {
  BusyDatabase db;
  const int dead = deadKeys(db, "find2.ind", 4);
  ASSERT_GT(dead, 0) << "the deletions leave the codes' keys dead";
  const size_t records = db.file("find2.ind").size() / 21;
  ASSERT_EQ(db.reorganise(Reorganisation::pools), 1);
  EXPECT_EQ(deadKeys(db, "find2.ind", 4), dead);
  ASSERT_EQ(db.reorganise(Reorganisation::keys), 1);
  EXPECT_EQ(deadKeys(db, "find2.ind", 4), 0);
  EXPECT_EQ(db.file("find2.ind").size() / 21, records - static_cast<size_t>(dead));
}

// An index whose every key is dead while the adjacency file of its keys
// still holds chains: emptied, it would read as damaged until the adjacency
// run; it keeps one dead key until then.
TEST(Reorganisation, AnIndexOfDeadKeysKeepsOneWhileItsChainsStand) {
  BusyDatabase db;
  std::string index = db.file("find1.ind");
  for (size_t at = 0; at < index.size(); at += 37) packLong(-1, index.data() + at + 20);
  db.fs.put(db.folder() + "find1.ind", index);
  const auto answers = db.answers();
  ASSERT_EQ(answers.at("TES='legge'"), std::vector<int32_t>{});
  ASSERT_EQ(db.reorganise(Reorganisation::keys), 1);
  EXPECT_EQ(db.file("find1.ind"), index.substr(0, 37));
  EXPECT_EQ(db.answers(), answers);
  // Without chains the last one goes too.
  for (size_t at = 0; at < index.size(); at += 37) packLong(-1, index.data() + at + 20 + 13);
  db.fs.put(db.folder() + "find1.ind", index);
  db.fs.put(db.folder() + "fadj1.ind", "");
  ASSERT_EQ(db.reorganise(Reorganisation::keys), 1);
  EXPECT_EQ(db.file("find1.ind"), "");
  EXPECT_EQ(db.answers(), answers);
}

// An index of more records than one chunk of 2000, its dead keys on both
// sides of the chunks' edges: every record is visited once, in order.
TEST(Reorganisation, IndexesLongerThanAChunk) {
  BusyDatabase db;
  const std::string codes = db.file("find2.ind");
  const keyindex::KeyEntry first = keyindex::decodeKeyEntry(reinterpret_cast<const uint8_t*>(codes.data()), 4);
  ASSERT_NE(first.postings, -1);
  std::string index(4500 * 21, '\0');
  std::string live;
  for (int i = 0; i < 4500; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "%04d", i);
    keyindex::KeyEntry e = first;
    if (i % 3 == 1) e.postings = -1;
    auto* record = reinterpret_cast<uint8_t*>(index.data() + 21 * i);
    keyindex::encodeKeyRecord(record, 4, key, e);
    if (e.postings != -1) live += index.substr(21 * i, 21);
  }
  db.fs.put(db.folder() + "find2.ind", index);
  ASSERT_EQ(db.reorganise(Reorganisation::keys), 1) << ::testing::PrintToString(db.messages);
  EXPECT_EQ(db.file("find2.ind"), live);
  // The pools run gives each key its own copy of the postings, in key order.
  ASSERT_EQ(db.reorganise(Reorganisation::pools), 1) << ::testing::PrintToString(db.messages);
  const std::string rewritten = db.file("find2.ind");
  ASSERT_EQ(rewritten.size(), live.size());
  int32_t previous = -1;
  for (size_t at = 0; at < rewritten.size(); at += 21) {
    EXPECT_EQ(rewritten.substr(at, 4), live.substr(at, 4));
    const int32_t offset = longIn(rewritten, at + 4);
    EXPECT_GT(offset, previous);
    previous = offset;
  }
}

TEST(Reorganisation, TextsArePackedInPointerOrderAndDeletedEntriesStay) {
  BusyDatabase db;
  const std::string pnt = db.file("fpnt.pnt");
  ASSERT_TRUE(db.fs.exists(db.folder() + "flogdb.log"));
  ASSERT_EQ(db.reorganise(Reorganisation::texts), 1);
  const std::string packed = db.file("fpnt.pnt");
  ASSERT_EQ(packed.size(), pnt.size());
  int32_t expected = 0;
  for (size_t at = 0; at < pnt.size(); at += records::kPntEntrySize) {
    if (longIn(pnt, at) == -1) {
      EXPECT_EQ(packed.substr(at, 30), pnt.substr(at, 30)) << "a deleted entry is carried as it was";
      continue;
    }
    EXPECT_EQ(longIn(packed, at), expected);
    EXPECT_EQ(packed.substr(at + 4, 26), pnt.substr(at + 4, 26));
    expected += longIn(pnt, at + 4);
  }
  EXPECT_EQ(db.file("ftext.ind").size(), static_cast<size_t>(expected));
  // The log that restored deleted records goes with their texts.
  EXPECT_FALSE(db.fs.exists(db.folder() + "flogdb.log"));
}

// Chains laid by hand at the end of fadj1.ind for the first key of
// find1.ind: blocks of the given entries, linked in order.
int32_t layChain(BusyDatabase& db, const std::vector<std::vector<std::vector<int32_t>>>& blocks) {
  std::string adj = db.file("fadj1.ind");
  const auto put = [](std::string& s, int32_t v) {
    char b[4];
    packLong(v, b);
    s.append(b, 4);
  };
  const int32_t head = static_cast<int32_t>(adj.size());
  for (size_t b = 0; b < blocks.size(); ++b) {
    std::string entries;
    for (const auto& e : blocks[b]) {
      put(entries, e[0]);
      put(entries, static_cast<int32_t>(e.size() - 1));
      for (size_t i = 1; i < e.size(); ++i) put(entries, e[i]);
    }
    const int32_t at = static_cast<int32_t>(adj.size());
    put(adj, static_cast<int32_t>(entries.size()));
    adj += entries;
    put(adj, b + 1 < blocks.size() ? at + 8 + static_cast<int32_t>(entries.size()) : -1);
  }
  db.fs.put(db.folder() + "fadj1.ind", adj);
  std::string index = db.file("find1.ind");
  packLong(head, index.data() + 20 + 13);
  db.fs.put(db.folder() + "find1.ind", index);
  return head;
}

// The single block of the first key of find1.ind: its length, entries and link.
std::string firstChain(BusyDatabase& db) {
  const std::string adj = db.file("fadj1.ind");
  const int32_t head = longIn(db.file("find1.ind"), 20 + 13);
  const int32_t length = longIn(adj, static_cast<size_t>(head));
  return adj.substr(static_cast<size_t>(head), 8 + static_cast<size_t>(length));
}

TEST(Reorganisation, AChainOfBlocksBecomesOneBlock) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::vector<int32_t>>> blocks;  // block -> entry -> {record, positions...}
    std::vector<std::vector<int32_t>> merged;
  };
  const Case cases[] = {
      // 12, 24 and 8 bytes of entries: one block of 44, entries in chain order.
      {"in order", {{{1, 4}}, {{2, 1}, {3, 5}}, {{5}}}, {{1, 4}, {2, 1}, {3, 5}, {5}}},
      // A record that a later block names again (an entry left behind): one
      // entry with the positions of both, as a position reader takes them.
      {"named twice", {{{4, 2, 9}}, {{1, 3}, {4, 2, 7}}}, {{1, 3}, {4, 2, 7, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BusyDatabase db;
    layChain(db, c.blocks);
    ASSERT_EQ(db.reorganise(Reorganisation::adjacency), 1) << ::testing::PrintToString(db.messages);
    std::string expected;
    const auto put = [&](int32_t v) {
      char b[4];
      packLong(v, b);
      expected.append(b, 4);
    };
    size_t length = 0;
    for (const auto& e : c.merged) length += 4 * (e.size() + 1);
    put(static_cast<int32_t>(length));
    for (const auto& e : c.merged) {
      put(e[0]);
      put(static_cast<int32_t>(e.size() - 1));
      for (size_t i = 1; i < e.size(); ++i) put(e[i]);
    }
    put(-1);
    EXPECT_EQ(firstChain(db), expected);
  }
}

// The most blocks in a chain that a key of find1.ind heads.
int longestChain(BusyDatabase& db) {
  const std::string index = db.file("find1.ind"), adj = db.file("fadj1.ind");
  int longest = 0;
  for (size_t at = 0; at + 37 <= index.size(); at += 37) {
    int blocks = 0;
    for (int32_t block = longIn(index, at + 20 + 13); block >= 0 && blocks <= 1000; ++blocks)
      block = longIn(adj, static_cast<size_t>(block) + 4 + static_cast<size_t>(longIn(adj, static_cast<size_t>(block))));
    longest = std::max(longest, blocks);
  }
  return longest;
}

// Chains that edits left as runs of short blocks (an edit copies a long
// block that way) become one block each, and every query, phrase and
// proximity among them, answers as before.
TEST(Reorganisation, ChainsOfShortBlocksLeftByEditsAnswerAsBefore) {
  BusyDatabase db(400);
  ASSERT_EQ(db.messages, std::vector<std::string>{});
  ASSERT_GT(longestChain(db), 2);
  const auto view = db.view();
  const auto answers = db.answers();
  ASSERT_EQ(db.reorganise(Reorganisation::adjacency), 1) << ::testing::PrintToString(db.messages);
  EXPECT_EQ(longestChain(db), 1);
  EXPECT_EQ(db.view(), view) << describeDifference(db.view(), view);
  EXPECT_EQ(db.answers(), answers);
}

// Damage met during a run stops it before the commit: the message names
// the file, the live files are as they were, no work copy is left.
TEST(Reorganisation, DamageStopsTheRunBeforeTheCommit) {
  struct Case {
    const char* name;
    Reorganisation run;
    std::function<void(BusyDatabase&)> damage;
    std::string message;
  };
  const auto patchLong = [](BusyDatabase& db, const std::string& name, size_t at, int32_t v) {
    std::string bytes = db.file(name);
    packLong(v, bytes.data() + at);
    db.fs.put(db.folder() + name, bytes);
  };
  const Case cases[] = {
      {"postings past the pool", Reorganisation::pools,
       [&](BusyDatabase& db) {
         patchLong(db, "find1.ind", 20, 1 << 20);
         std::string bytes = db.file("find1.ind");
         bytes[20 + 4] = 1;
         db.fs.put(db.folder() + "find1.ind", bytes);
       },
       "F003:db/fstrbin1.pnt"},
      {"a chain that loops", Reorganisation::adjacency,
       [&](BusyDatabase& db) {
         const int32_t head = layChain(db, {{{1, 4}}, {{2, 1}}});
         patchLong(db, "fadj1.ind", static_cast<size_t>(head) + 20 + 4 + 12, head);
       },
       "F003:db/fadj1.ind"},
      {"a text past ftext.ind", Reorganisation::texts, [&](BusyDatabase& db) { patchLong(db, "fpnt.pnt", 4, 1 << 24); },
       "F003:db/ftext.ind"},
      {"an index cut inside a record", Reorganisation::keys,
       [&](BusyDatabase& db) { db.fs.put(db.folder() + "find2.ind", db.file("find2.ind") + "xyz"); },
       "F003:db/find2.ind"},
      {"an unknown pool", Reorganisation::pools,
       [&](BusyDatabase& db) {
         std::string bytes = db.file("find2.ind");
         bytes[4 + 4] = 7;
         db.fs.put(db.folder() + "find2.ind", bytes);
       },
       "F003:db/find2.ind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BusyDatabase db;
    c.damage(db);
    const auto files = dataFiles(db.fs);
    EXPECT_EQ(db.reorganise(c.run), 0);
    EXPECT_EQ(db.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(dataFiles(db.fs), files);
    EXPECT_EQ(workCopies(db), std::vector<std::string>{});
    EXPECT_EQ(db.file("fdef.def")[0], 'T');
  }
}

TEST(Reorganisation, FilesChangedSinceTheAnalysisAreAskedAboutOnce) {
  for (bool goOn : {false, true}) {
    SCOPED_TRACE(goOn ? "yes" : "no");
    BusyDatabase db;
    const auto files = dataFiles(db.fs);
    std::vector<std::string> looked;
    int asked = 0;
    maintenance::ReorganisationHost host;
    host.writtenSinceAnalysis = [&](const std::string& path) {
      looked.push_back(path);
      return true;
    };
    host.continueChanged = [&] {
      ++asked;
      return goOn;
    };
    maintenance::RunFigures run;
    EXPECT_EQ(db.reorganise(Reorganisation::texts, nullptr, &host, &run), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(looked, std::vector<std::string>{"db/ftext.ind"});
    EXPECT_EQ(run.declined, !goOn);
    EXPECT_EQ(dataFiles(db.fs) == files, !goOn);
    EXPECT_EQ(workCopies(db), std::vector<std::string>{});
  }
}

TEST(Reorganisation, TheAdjacencyRunLooksAtTheIndexesTimes) {
  BusyDatabase db;
  std::vector<std::string> looked;
  maintenance::ReorganisationHost host;
  host.writtenSinceAnalysis = [&](const std::string& path) {
    looked.push_back(path);
    return false;
  };
  ASSERT_EQ(db.reorganise(Reorganisation::adjacency, nullptr, &host), 1);
  for (const std::string& p : looked) EXPECT_EQ(p.find("adj"), std::string::npos) << p;
  EXPECT_FALSE(looked.empty());
}

TEST(Reorganisation, NoRoomOnTheDiskChangesNothing) {
  BusyDatabase db;
  const auto files = dataFiles(db.fs);
  maintenance::ReorganisationHost host;
  uint64_t asked = 0;
  host.roomFor = [&](uint64_t bytes) {
    asked = bytes;
    return false;
  };
  EXPECT_EQ(db.reorganise(Reorganisation::pools, nullptr, &host), 0);
  EXPECT_EQ(db.messages, std::vector<std::string>{"F008:db/"});
  EXPECT_GE(asked, db.file("fstrbin1.pnt").size());
  EXPECT_EQ(dataFiles(db.fs), files);
}

// Copies an earlier run left when it stopped before its commit would be
// swapped in by the replay of a later run that does not write them.
TEST(Reorganisation, CopiesLeftByAnEarlierRunGoFirst) {
  BusyDatabase db;
  db.fs.put(db.folder() + "nind2.ind", "left by a pools run that stopped");
  const std::string codes = db.file("find2.ind");
  ASSERT_EQ(db.reorganise(Reorganisation::adjacency), 1);
  EXPECT_FALSE(db.fs.exists(db.folder() + "nind2.ind"));
  EXPECT_EQ(db.file("find2.ind"), codes);
}

TEST(Reorganisation, AFileHeldByAnotherUserStopsTheRunBeforeTheCommit) {
  BusyDatabase db;
  const auto files = dataFiles(db.fs);
  FaultInjectingFileSystem holding(db.fs);
  holding.hold(db.folder() + "fpnt.pnt");
  EXPECT_EQ(db.reorganise(Reorganisation::texts, &holding), 0);
  EXPECT_EQ(db.messages, std::vector<std::string>{"F002:db/fpnt.pnt"});
  EXPECT_EQ(dataFiles(db.fs), files);
  EXPECT_EQ(workCopies(db), std::vector<std::string>{});
  EXPECT_EQ(db.file("fdef.def")[0], 'T');
}

TEST(Reorganisation, AnAnalysisStopsWhenAsked) {
  BusyDatabase db;
  for (Reorganisation run : kRuns) {
    SCOPED_TRACE(runName(run));
    db.messages.clear();
    maintenance::ReorganisationHost host;
    int looks = 0;
    host.stopped = [&] { return ++looks == 3; };
    maintenance::Figures f;
    EXPECT_EQ(db.analyse(run, &f, &host), 0);
    EXPECT_EQ(db.messages, std::vector<std::string>{"Q070:"});
  }
}

TEST(Reorganisation, ADatabaseWithoutIndexesSwapsOnlyThePools) {
  const auto d = rewriteDefinition({indexField(1, "Immagini", "IMG", kImage, 30)}, KeyOptions{});
  MaintenanceDatabase db(d, {{"a.tif"}, {"b.tif"}});
  db.fs.put(db.folder() + "fstrbin1.pnt", std::string(40, 'p'));
  const auto lock = db.fs.open(db.folder() + "fdef.def", OpenMode::readWrite, Share::none);
  ASSERT_TRUE(lock);
  const update::Database database{db.fs, db.folder(), db.indexed.def, *lock, 1, 1252};
  const maintenance::DatabaseFolder folder{db.fs, db.folder(), db.indexed.def};
  const update::Report report = [&](const char* c, const std::string& a, const std::string&) {
    db.messages.push_back(c + (":" + a));
  };
  maintenance::ReorganisationHost host;
  maintenance::Figures figures;
  ASSERT_EQ(maintenance::analizza(Reorganisation::pools, folder, host, report, &figures), 1);
  EXPECT_EQ(figures.total, 40);
  EXPECT_EQ(figures.reclaimable(), 40);
  maintenance::RunFigures run;
  ASSERT_EQ(maintenance::ristruttura(Reorganisation::pools, database, db.indexed.host, host, report, &run), 1)
      << ::testing::PrintToString(db.messages);
  EXPECT_EQ(run.files, 2);
  EXPECT_EQ(db.fs.get(db.folder() + "fstrbin1.pnt"), "");
}

TEST(Reorganisation, IndexListFollowsTheFieldTable) {
  auto structure = indexField(6, "Atti", "ATT", kStructure, 0);
  for (int m = 1; m <= 255; ++m) structure.subFields.push_back(indexField(m, "S" + std::to_string(m), "S", kAlphanumeric, 8));
  auto cut = indexField(7, "Righe", "RIG", kStructure, 0);
  cut.subFields = {indexField(1, "A", "A", kAlphanumeric, 8), indexField(2, "", "", kAlphanumeric, 8),
                   indexField(3, "C", "C", kAlphanumeric, 8)};
  const auto d = rewriteDefinition({indexField(1, "Testo", "TES", kFullText, 20), structure, cut}, KeyOptions{});
  const auto files = maintenance::keyIndexFiles(d);
  ASSERT_EQ(files.size(), 2u * (1 + 255 + 1));
  EXPECT_EQ(files[0].name, "find1.ind");
  EXPECT_EQ(files[0].adjacency, "fadj1.ind");
  EXPECT_EQ(files[1].name, "find1.ftx");
  EXPECT_EQ(files[2].name, "st006001.ind");
  EXPECT_EQ(files[3].name, "st006001.ftx");
  EXPECT_EQ(files[3].adjacency, "ad006001.ind");
  EXPECT_EQ(files[3].level, 1);
  EXPECT_EQ(files[2 * 255].name, "st006255.ind");
  EXPECT_EQ(files[2 * 255].label, "S255");
  EXPECT_EQ(files.back().name, "st007001.ftx");
}

}  // namespace
}  // namespace tolmeris::test
