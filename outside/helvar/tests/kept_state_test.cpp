// What the engine keeps between queries (the live-record mask, the first
// levels of the key indexes' binary searches): answers equal to a fresh
// engine's, and never stale once another user changed a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "deferred_hold.h"
#include "forwarding_file_system.h"
#include "helvar_fixture.h"
#include "kept_state.h"
#include "standing_stamps.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"

namespace tolmeris::query {
namespace {

using test::indexField;

constexpr int kRecords = 3000;

std::vector<definition::FieldEntry> keptFields() {
  return {indexField(1, "Titolo", "TIT", kFullText, 2000), indexField(2, "Numero", "NUM", kAlphanumeric, 10)};
}

// A word of letters for a number: the head and three letters.
std::string word(int i, char head = 'k') {
  std::string w(1, head);
  for (int k = 0; k < 3; ++k, i /= 26) w.push_back(static_cast<char>('a' + i % 26));
  return w;
}

// Titles of their own words (an index of thousands of keys) with some shared
// words; `changed` records have the word "nuova" in place of their own.
// "quadro" (every third record) is stored as one run of a bitmap, "gruppo"
// (every third record of three blocks of 500) as runs far apart.
std::vector<std::vector<std::string>> keptRecords(const std::vector<int>& changed = {}) {
  std::vector<std::vector<std::string>> out;
  for (int i = 0; i < kRecords; ++i) {
    const bool renamed = std::find(changed.begin(), changed.end(), i + 1) != changed.end();
    const std::string title = "legge " + (renamed ? std::string("nuova") : word(i)) + " " +
                              word((i * 7 + 3) % kRecords, 'm') + (i % 3 == 0 ? " quadro" : "") +
                              (i % 3 == 1 && i / 500 % 2 == 0 ? " gruppo" : "");
    char number[16];
    std::snprintf(number, sizeof number, "N%05d", i);
    out.push_back({title, number});
  }
  return out;
}

// Puts the database files of `changed` in place of those of `archive`, as
// another user's indexing would.
void putFilesOf(const test::Archive& changed, test::Archive& archive) {
  for (const auto& [path, bytes] : changed.db.fs.files())
    if (path.rfind(changed.db.folder + "/", 0) == 0) archive.db.fs.put(path, *bytes);
}

// Stamps of the memory files: their size and a hash of their bytes, which
// any change moves. `frozen` gives each file the stamp it first had, as a
// file system whose write times did not move would; `settled` says whether
// the stamps may be kept, `recent` whether the files were written lately.
struct Stamps {
  test::MemoryFileSystem* fs = nullptr;
  bool frozen = false;
  bool settled = true;
  bool recent = false;
  std::map<std::string, FileStamp> first;

  bool operator()(const std::string& path, FileStamp* out) {
    if (!fs->exists(path)) return false;
    const std::string bytes = fs->get(path);
    FileStamp now{bytes.size(), static_cast<int64_t>(std::hash<std::string>()(bytes)), 1, settled};
    auto [it, fresh] = first.try_emplace(path, now);
    *out = frozen ? it->second : now;
    out->settled = settled;
    out->recent = recent;
    return true;
  }
};

// Runs queries as the query library does: a fresh engine for each, with the
// program's cache.
struct KeptRunner {
  explicit KeptRunner(test::Archive& a) : archive(a) { stamps.fs = &a.db.fs; }
  QueryResult run(const std::string& text, int32_t nextRecord = 0) {
    return runOn(archive.db.fs, text, keepReads, nextRecord);
  }
  // The same through another file system (one that counts), the reads kept or not.
  QueryResult runOn(FileSystem& fs, const std::string& text, bool keepReads, int32_t nextRecord = 0) {
    EngineSettings s = archive.settings;
    if (nextRecord) s.nextRecord = nextRecord;
    s.cache = &cache;
    s.stamp = std::ref(stamps);
    s.keepReads = keepReads;
    return QueryEngine(fs, s).runText(text);
  }
  test::Archive& archive;
  QueryCache cache;
  Stamps stamps;
  bool keepReads = true;
};

std::vector<std::string> sampleQueries() {
  std::vector<std::string> out = {"TIT='legge'",
                                  "TIT='quadro'",
                                  "TIT=-'quadro'",
                                  "TIT='gruppo'; TIT='quadro'",
                                  "TIT='gruppo'; TIT=-'quadro'",
                                  "OR(TIT='gruppo'; TIT='quadro')",
                                  "NUM='$'",
                                  "TIT='zzzz'",
                                  "TIT='a'",
                                  "TIT='k$'",
                                  "NUM=<'N00100'",
                                  "NUM=>'N02950'"};
  for (int i = 0; i < kRecords; i += 97) {
    out.push_back("TIT='" + word(i) + "'");
    out.push_back("TIT='legge " + word(i) + "'");
    out.push_back("TIT='" + word(i).substr(0, 3) + "$'");
    out.push_back("TIT='" + word(i) + "'; TIT=-'quadro'");
    out.push_back("TIT='" + word(i) + "'; TIT='gruppo'");
    out.push_back("OR(TIT='" + word(i) + "'; NUM='N0" + std::to_string(1000 + i % 1000) + "')");
    out.push_back("NUM=<'N0" + std::to_string(1000 + i % 1000) + "'");
  }
  return out;
}

// Files that stood a while (their reads kept in blocks) and recent ones (as
// asked) answer alike.
TEST(KeptState, AnswersAreThoseOfAFreshEngine) {
  test::Archive archive(keptFields(), keptRecords(), {}, {5, 40, 2999});
  ASSERT_EQ(archive.db.analysis.stored, kRecords);
  const auto queries = sampleQueries();
  for (bool recent : {false, true}) {
    KeptRunner kept(archive);
    kept.stamps.recent = recent;
    for (int round = 0; round < 2; ++round) {  // the second round from what the first kept
      for (const std::string& q : queries) {
        const QueryResult fresh = archive.engine()->runText(q);
        const QueryResult k = kept.run(q);
        EXPECT_EQ(k.ok, fresh.ok) << q << " recent " << recent;
        EXPECT_EQ(k.error.code, fresh.error.code) << q << " recent " << recent;
        EXPECT_EQ(k.records, fresh.records) << q << " recent " << recent;
      }
    }
    EXPECT_EQ(kept.run("TIT='" + word(4) + "'").records, std::vector<int32_t>{});  // record 5 is deleted
  }
}

// Every key of an index of thousands found, and none between two of them,
// whatever the search knows of its levels: none (a fresh engine), those of
// the lookups before (one engine, and the kept ones, with the reads kept).
TEST(KeptState, EveryKeyIsFoundWhateverTheLevelsKnow) {
  test::Archive archive(keptFields(), keptRecords());
  KeptRunner kept(archive);
  auto engine = archive.engine();
  for (int k = 0; k < kRecords / 5; ++k) {
    const int i = k * 1237 % kRecords;  // a fifth of the keys, met out of order
    char number[16];
    std::snprintf(number, sizeof number, "N%05d", i);
    const std::string present = "NUM='" + std::string(number) + "'", absent = "NUM='" + std::string(number) + "5'";
    const std::vector<int32_t> one{i + 1};
    EXPECT_EQ(archive.engine()->runText(present).records, one) << present;
    EXPECT_EQ(engine->runText(present).records, one) << present;
    EXPECT_EQ(kept.run(present).records, one) << present;
    EXPECT_TRUE(engine->runText(absent).records.empty()) << absent;
    EXPECT_TRUE(kept.run(absent).records.empty()) << absent;
  }
}

// Another user deletes a record, rewrites the indexes (indexing, a
// modification) or the session moves on to a new next record number: the
// next query sees it, from whatever the cache held.
TEST(KeptState, AChangedFileIsReadAgain) {
  test::Archive archive(keptFields(), keptRecords());
  // One word renamed: the key index keeps its length, its keys shift.
  test::Archive changed(keptFields(), keptRecords({7}), {}, {2});
  KeptRunner kept(archive);
  auto& fs = archive.db.fs;
  const std::string legge = "TIT='legge'", nuova = "TIT='nuova'", one = "TIT='" + word(0) + "'";
  ASSERT_EQ(kept.run(legge).records.size(), size_t{kRecords});
  ASSERT_EQ(kept.run(one).records, std::vector<int32_t>{1});
  ASSERT_EQ(kept.run(nuova).records, std::vector<int32_t>{});

  // A deletion writes -1 over the text offset of the record's entry.
  std::string pnt = fs.get(archive.db.path(records::kPntFile));
  packLong(-1, pnt.data());
  fs.put(archive.db.path(records::kPntFile), pnt);
  EXPECT_EQ(kept.run(one).records, std::vector<int32_t>{});
  EXPECT_EQ(kept.run(legge).records.size(), size_t{kRecords - 1});

  const size_t indexBytes = fs.get(archive.db.path("find1.ind")).size();
  // Indexing or a modification rewrites the key index, the pools, the
  // positions and the record entries.
  putFilesOf(changed, archive);
  ASSERT_EQ(fs.get(archive.db.path("find1.ind")).size(), indexBytes);
  EXPECT_EQ(kept.run(nuova).records, std::vector<int32_t>{7});
  EXPECT_EQ(kept.run("TIT='legge nuova'").records, std::vector<int32_t>{7});
  EXPECT_EQ(kept.run(one).records, std::vector<int32_t>{1});
  EXPECT_EQ(kept.run("TIT='" + word(1) + "'").records, std::vector<int32_t>{});  // record 2 deleted there
  for (int i = 2; i < kRecords; i += 4) {
    const std::vector<int32_t> expected = i == 6 ? std::vector<int32_t>{} : std::vector<int32_t>{i + 1};
    EXPECT_EQ(kept.run("TIT='" + word(i) + "'").records, expected) << word(i);
  }

  // The session's next record number: the mask of another length is not used.
  EXPECT_EQ(kept.run(one, 1).records, std::vector<int32_t>{});
  EXPECT_EQ(kept.run(one).records, std::vector<int32_t>{1});
}

// The records of a common word are kept as a bitmap while its pool keeps its
// stamp: another user's indexing that gives the word other records (its
// postings at the same place in a pool of the same size) is read by the next
// query, whichever way the query reads the word, with the reads kept or not.
// "quadro" (every third record) is stored as bitmap runs, "spesso" (every
// thirtieth) as a record list.
void commonWordGivenOtherRecords(bool keepReads) {
  auto before = keptRecords(), moved = keptRecords();
  for (int i = 0; i < kRecords; ++i) {
    if (i % 30 == 0) before[static_cast<size_t>(i)][0] += " spesso";
    std::string& title = moved[static_cast<size_t>(i)][0];
    if (i % 3 == 0) title.resize(title.size() - std::string(" quadro").size());
    if (i % 3 == 1) title += " quadro";
    if (i % 30 == 1) title += " spesso";
  }
  test::Archive archive(keptFields(), before);
  test::Archive changed(keptFields(), moved);
  for (const char* pool : {keyindex::kBitmapRunsPool, keyindex::kRecordListPool})
    ASSERT_EQ(changed.db.file(pool).size(), archive.db.file(pool).size()) << pool;
  KeptRunner kept(archive);
  kept.keepReads = keepReads;
  std::vector<std::string> queries;
  for (const std::string& common : {std::string("quadro"), std::string("spesso")}) {
    const std::string q = "TIT='" + common + "'";
    for (const std::string& other :
         {"TIT='" + word(3) + "'; ", "TIT='" + word(4) + "'; ", std::string("TIT='legge'; ")})
      queries.push_back(other + q);
    queries.insert(queries.end(), {q, "TIT=-'" + common + "'", "OR(" + q + "; TIT='" + word(5) + "')",
                                   "NEAR3(TIT='legge'; " + q + ")", "TIT='" + word(30) + "'; TIT=-'" + common + "'"});
  }
  for (const std::string& q : queries) EXPECT_EQ(kept.run(q).records, archive.engine()->runText(q).records) << q;
  putFilesOf(changed, archive);
  for (const std::string& q : queries) EXPECT_EQ(kept.run(q).records, changed.engine()->runText(q).records) << q;
  EXPECT_EQ(kept.run("TIT='" + word(4) + "'; TIT='quadro'").records, std::vector<int32_t>{5});
  EXPECT_EQ(kept.run("TIT='" + word(31) + "'; TIT='spesso'").records, std::vector<int32_t>{32});
  // A session whose next record number leaves records out is answered
  // without them, and the next one with them.
  KeptRunner cut(archive);
  cut.keepReads = keepReads;
  EXPECT_EQ(cut.run("TIT='spesso'", 1500).records.size(), size_t{50});
  EXPECT_EQ(cut.run("TIT='spesso'").records.size(), size_t{100});
}

TEST(KeptState, ACommonWordGivenOtherRecordsIsReadAgain) {
  for (bool keepReads : {true, false}) {
    SCOPED_TRACE(keepReads ? "reads kept" : "reads not kept");
    commonWordGivenOtherRecords(keepReads);
  }
}

// The stamp decides: while it holds, the kept state answers (a change that
// left the stamp as it was would go unseen, which the test shows to prove the
// state is kept at all); a stamp that is not settled keeps nothing.
TEST(KeptState, OnlySettledStampsKeepState) {
  for (bool settled : {true, false}) {
    test::Archive archive(keptFields(), keptRecords());
    KeptRunner kept(archive);
    kept.stamps.frozen = true;
    kept.stamps.settled = settled;
    const std::string one = "TIT='" + word(0) + "'";
    ASSERT_EQ(kept.run(one).records, std::vector<int32_t>{1});
    std::string pnt = archive.db.fs.get(archive.db.path(records::kPntFile));
    packLong(-1, pnt.data());
    archive.db.fs.put(archive.db.path(records::kPntFile), pnt);
    EXPECT_EQ(kept.run(one).records, settled ? std::vector<int32_t>{1} : std::vector<int32_t>{}) << settled;
  }
}

// A database's files keep the stamps an earlier query took while the
// definition's stamp stands (settled, the same): a query asked again takes
// none, and a writer, which writes fdef.def with the files it changes, is
// seen by the next query. A definition that is not settled or not known, a
// file written lately and a file outside the folder are stamped each time.
TEST(KeptState, FileStampsStandWhileTheDefinitionDoes) {
  test::Archive archive(keptFields(), keptRecords());
  KeptRunner kept(archive);
  StandingStamps standing;
  const std::string folder = archive.db.folder + "/";
  int taken = 0;
  auto run = [&](const std::string& q, const FileStamp* definition) {
    standing.begin(folder, definition);
    EngineSettings s = archive.settings;
    s.cache = &kept.cache;
    s.keepReads = true;
    s.stamp = [&](const std::string& path, FileStamp* out) {
      return standing.stamp(path, out, [&](const std::string& p, FileStamp* o) {
        ++taken;
        return kept.stamps(p, o);
      });
    };
    return QueryEngine(archive.db.fs, s).runText(q).records;
  };
  // Stamps taken by a query: -1 when its answer was not `expected`.
  auto takenBy = [&](const std::string& q, const FileStamp* definition, const std::vector<int32_t>& expected) {
    taken = 0;
    return run(q, definition) == expected ? taken : -1;
  };
  const std::string one = "TIT='" + word(0) + "'", phrase = "TIT='legge " + word(0) + "'";
  FileStamp definition{4096, 100, 1, true};
  EXPECT_GT(takenBy(one, &definition, {1}), 0);
  EXPECT_EQ(takenBy(one, &definition, {1}), 0);
  EXPECT_GT(takenBy(phrase, &definition, {1}), 0);  // the adjacency file, first met here
  EXPECT_EQ(takenBy(phrase, &definition, {1}), 0);

  // A deletion: the record's entry and fdef.def's journal mark.
  std::string pnt = archive.db.fs.get(archive.db.path(records::kPntFile));
  packLong(-1, pnt.data());
  archive.db.fs.put(archive.db.path(records::kPntFile), pnt);
  definition.written = 200;
  EXPECT_GT(takenBy(one, &definition, {}), 0);
  EXPECT_EQ(takenBy(one, &definition, {}), 0);

  // Each time: a definition just written or not known, files written lately.
  FileStamp fresh = definition;
  fresh.settled = false;
  for (const FileStamp* d : {&fresh, &fresh, static_cast<FileStamp*>(nullptr)})
    EXPECT_GT(takenBy(phrase, d, {}), 0);
  EXPECT_GT(takenBy(phrase, &definition, {}), 0);  // nothing was kept meanwhile
  definition.written = 300;
  kept.stamps.recent = true;
  for (int i = 0; i < 2; ++i) EXPECT_GT(takenBy(one, &definition, {}), 0);
  kept.stamps.recent = false;

  // Only files directly in the folder stand; a file that is not there is
  // looked for again.
  archive.db.fs.put(folder + "sub/file", "x");
  archive.db.fs.put("elsewhere/file", "x");
  standing.begin(folder, &definition);
  for (const std::string& path : {folder + "sub/file", std::string("elsewhere/file"), folder + "missing"}) {
    for (int i = 0; i < 2; ++i) {
      taken = 0;
      FileStamp out;
      EXPECT_EQ(standing.stamp(path, &out, [&](const std::string& p, FileStamp* o) {
        ++taken;
        return kept.stamps(p, o);
      }), path != folder + "missing") << path;
      EXPECT_EQ(taken, 1) << path;
    }
  }
}

// Queries as the library runs them in a program, its hold on the database
// deferred while fdef.def's stamp is the one its kept stamps stand under
// (`definition`, which a writer moves before its first change to the files),
// taken before the first use of a file otherwise.
struct DeferredRunner {
  explicit DeferredRunner(test::Archive& a) : archive(a) { stamps.fs = &a.db.fs; }
  // The query's records; `held` whether it took the hold, `runs` how often it
  // ran. Empty and not `ran` when the hold was not to be had.
  std::vector<int32_t> run(const std::string& text) {
    held = false;
    runs = 0;
    const bool deferred = standing.stands(folder(), definition);
    DeferredHold gate(
        [&] {
          held = true;
          if (writerWhileWaiting) std::exchange(writerWhileWaiting, nullptr)();
          return !refuse;
        },
        [&](FileStamp* out) {
          *out = definition;
          return true;
        },
        deferred ? &definition : nullptr);
    if (!deferred) held = true;
    HoldingFileSystem files(archive.db.fs, gate);
    QueryResult result;
    ran = runHolding(gate, [&] {
      ++runs;
      standing.begin(folder(), &definition);
      EngineSettings s = archive.settings;
      s.cache = &cache;
      s.keepReads = true;
      s.stamp = [&](const std::string& path, FileStamp* out) {
        return standing.stamp(path, out, [&](const std::string& p, FileStamp* o) {
          gate.ensure();
          return stamps(p, o);
        });
      };
      result = QueryEngine(files, s).runText(text);
    });
    return ran ? result.records : std::vector<int32_t>{};
  }
  std::string folder() const { return archive.db.folder + "/"; }

  test::Archive& archive;
  QueryCache cache;
  StandingStamps standing;
  Stamps stamps;
  FileStamp definition{4096, 100, 1, true};
  std::function<void()> writerWhileWaiting;  // runs while the query waits for the hold
  bool refuse = false;                        // the wait given up
  bool held = false, ran = false;
  int runs = 0;
};

// A query that finds all it needs in what earlier queries kept takes no hold
// (it keeps no writer out); one that needs a file takes it there, and goes on
// where no writer came in meanwhile, or runs again from the start under the
// hold where one did. A hold not to be had ends the query and leaves nothing
// wrong behind. Every answer is a fresh engine's on the files as they stand.
TEST(KeptState, TheHoldIsTakenWhereAQueryFirstNeedsTheFiles) {
  test::Archive archive(keptFields(), keptRecords());
  test::Archive changed(keptFields(), keptRecords({1, 7}), {}, {2});
  DeferredRunner q(archive);
  auto fresh = [&](const test::Archive& a, const std::string& text) { return a.engine()->runText(text).records; };
  const std::string one = "TIT='" + word(0) + "'", phrase = "TIT='legge " + word(0) + "'";
  const std::string number = "NUM='N00006'", nuova = "TIT='nuova'";

  EXPECT_EQ(q.run(one), std::vector<int32_t>{1});
  EXPECT_TRUE(q.held);  // nothing stood yet
  EXPECT_EQ(q.run(one), std::vector<int32_t>{1});
  EXPECT_FALSE(q.held);
  EXPECT_EQ(q.runs, 1);

  // A file not read before (the numbers' index): held, on at once.
  EXPECT_EQ(q.run(number), std::vector<int32_t>{7});
  EXPECT_TRUE(q.held);
  EXPECT_EQ(q.runs, 1);
  EXPECT_FALSE(q.run(number).empty());
  EXPECT_FALSE(q.held);

  // A writer that put its files in place while the query waited for the
  // hold: the query runs again under it and answers on the new files.
  q.writerWhileWaiting = [&] {
    putFilesOf(changed, archive);
    q.definition.written = 200;
  };
  EXPECT_EQ(q.run(phrase), fresh(changed, phrase));
  EXPECT_TRUE(q.held);
  EXPECT_EQ(q.runs, 2);
  for (const std::string& text : {one, number, nuova, phrase, std::string("TIT='legge'")}) {
    EXPECT_EQ(q.run(text), fresh(changed, text)) << text;
    EXPECT_EQ(q.runs, 1) << text;
  }
  EXPECT_EQ(q.run(nuova), (std::vector<int32_t>{1, 7}));
  EXPECT_FALSE(q.held);

  // The wait given up: no answer, and what the query met before it wrongs no
  // later query.
  q.refuse = true;
  const std::string unread = "NUM=>'N02950'";
  EXPECT_EQ(q.run(unread), std::vector<int32_t>{});
  EXPECT_FALSE(q.ran);
  q.refuse = false;
  EXPECT_EQ(q.run(unread), fresh(changed, unread));
  EXPECT_TRUE(q.ran);
  for (const std::string& text : sampleQueries()) EXPECT_EQ(q.run(text), fresh(changed, text)) << text;
}

// `n` bytes of a file's contents, made from `seed`.
std::string randomBytes(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  std::mt19937 rng(seed);
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

// The files of a memory file system, with the opens of each counted.
struct CountedOpens : test::ForwardingFileSystem {
  using ForwardingFileSystem::ForwardingFileSystem;
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    ++opens[path];
    return ForwardingFileSystem::open(path, mode, share, error);
  }
  std::map<std::string, int> opens;
};

// What a query read while its files kept their stamps serves the same query
// again without an open (an open costs more than the reads on some
// systems), whether its files were written lately or not; a file with
// another stamp is opened and read again.
TEST(KeptState, AQueryAskedAgainOpensNoFile) {
  for (bool recent : {false, true}) {
    SCOPED_TRACE(recent ? "recent" : "stood a while");
    test::Archive archive(keptFields(), keptRecords());
    KeptRunner kept(archive);
    kept.stamps.recent = recent;
    CountedOpens counted(archive.db.fs);
    auto run = [&](const std::string& q) { return kept.runOn(counted, q, true); };
    const std::string one = word(5), other = word(7, 'm');
    const std::vector<std::string> queries = {
        "TIT='" + one + "'",          "TIT='legge " + one + "'",
        "NEAR2(TIT='legge'; TIT='" + one + "')", "TIT='legge'; TIT=-'quadro'",
        "TIT='" + one.substr(0, 3) + "$'", "OR(TIT='" + one + "'; TIT='" + other + "')"};
    for (const std::string& q : queries) {
      const QueryResult first = run(q);
      ASSERT_TRUE(first.ok) << q;
      counted.opens.clear();
      EXPECT_EQ(run(q).records, first.records) << q;
      EXPECT_TRUE(counted.opens.empty()) << q << ": " << counted.opens.begin()->first;
    }
    // Another user's indexing rewrote the postings: read again, and answered anew.
    const std::string pool = archive.db.path(keyindex::kRecordListPool);
    test::Archive changed(keptFields(), keptRecords({6}));
    archive.db.fs.put(pool, changed.db.fs.get(changed.db.path(keyindex::kRecordListPool)));
    counted.opens.clear();
    const QueryResult again = run(queries[0]);
    EXPECT_EQ(counted.opens[pool], 1);
    EXPECT_EQ(again.records, archive.engine()->runText(queries[0]).records);
  }
}

// The kept blocks give what the file holds, whatever the read: within a
// block, across blocks, at and past the end, larger than a kept read; a read
// within blocks kept before opens nothing, and a file read under another
// stamp is read anew. Past the budget the blocks kept first go first.
TEST(KeptState, KeptBlocksReadAsTheFile) {
  constexpr uint64_t B = QueryCache::Impl::kKeptBlock;
  const std::string path = "db/fstrbin1.pnt";
  auto bytesOf = [](uint32_t seed) { return randomBytes(QueryCache::Impl::kKeptSpan + 5 * B + 1234, seed); };
  std::string bytes = bytesOf(1);
  const uint64_t size = bytes.size();
  test::MemoryFileSystem memory;
  memory.put(path, bytes);
  CountedOpens counted(memory);
  QueryCache cache;
  FileStamp stamp{size, 100, 1, true};
  // One read through a fresh file, as each query has: its bytes and the opens it made.
  auto readAt = [&](uint64_t offset, size_t n) {
    counted.opens.clear();
    engine::KeptFile file(counted, path, stamp, cache.impl());
    std::string out(n, '\0');
    size_t got = 0;
    EXPECT_TRUE(file.read(offset, out.data(), n, &got));
    out.resize(got);
    return std::pair{out, counted.opens[path]};
  };
  struct Case {
    const char* what;
    uint64_t offset;
    size_t size;
    int opens;
  };
  const Case cases[] = {
      {"first read", 100, 50, 1},
      {"within the block read", 120, 10, 0},
      {"into the next block", B - 10, 20, 1},
      {"within the second block", B + 5, B - 100, 0},
      {"a read whole blocks hold", 0, 2 * B, 0},
      {"the file's end", size - 30, 100, 1},
      {"the end again", size - 5, 5, 0},
      {"past the end", size + 5, 10, 0},
      {"larger than a kept read", 3 * B, QueryCache::Impl::kKeptSpan + 1, 1},
      {"not kept", 3 * B + 7, QueryCache::Impl::kKeptSpan + 1, 1},
      {"nothing of it kept", 3 * B + 7, 10, 1},
  };
  for (const Case& c : cases) {
    const auto [got, opens] = readAt(c.offset, c.size);
    EXPECT_EQ(got, bytes.substr(std::min<uint64_t>(c.offset, size), c.size)) << c.what;
    EXPECT_EQ(opens, c.opens) << c.what;
  }
  // Another user's indexing wrote the pool anew, its size the same.
  bytes = bytesOf(2);
  memory.put(path, bytes);
  stamp.written = 200;
  for (const Case& c : {Case{"a new stamp", 100, 50, 1}, Case{"kept under it", 200, 20, 0}}) {
    const auto [got, opens] = readAt(c.offset, c.size);
    EXPECT_EQ(got, bytes.substr(c.offset, c.size)) << c.what;
    EXPECT_EQ(opens, c.opens) << c.what;
  }

  // A budget of three blocks: reading five lets the first two go.
  QueryCache::Impl& kept = cache.impl();
  kept.readBudget = 3 * B;
  for (uint64_t b = 0; b < 5; ++b) readAt(b * B + 1, 1);
  EXPECT_EQ(kept.readBytes, 3 * B);
  EXPECT_EQ(kept.keptBlocks, size_t{3});
  for (uint64_t b : {2, 3, 4}) EXPECT_EQ(readAt(b * B, B).second, 0) << b;
  EXPECT_EQ(readAt(B + 3, 4), std::pair(bytes.substr(B + 3, 4), 1));
  EXPECT_EQ(kept.readBytes, 3 * B);
}

// A search that read the records around a key at once keeps the blocks that
// later searches by the levels end in: a key near one looked up before is
// found without opening its index again, and every answer is a fresh
// engine's: kept as blocks, or as the reads those searches make where the
// index was written lately.
TEST(KeptState, KeysNearOneLookedUpBeforeOpenNoIndex) {
  test::Archive archive(keptFields(), keptRecords());
  const std::string indexName = archive.db.path(keyindex::keyIndexFileName(2, 0, keyindex::kValueKey));
  for (bool recent : {false, true}) {
    SCOPED_TRACE(recent ? "recent" : "stood a while");
    KeptRunner kept(archive);
    kept.stamps.recent = recent;
    CountedOpens counted(archive.db.fs);
    auto lookUp = [&](int i) {
      char number[16];
      std::snprintf(number, sizeof number, "N%05d", i);
      const std::string q = "NUM='" + std::string(number) + "'";
      EXPECT_EQ(kept.runOn(counted, q, true).records, archive.engine()->runText(q).records) << q;
    };
    // Keys a few hundred apart: each part of the index that a search reads at
    // once is met.
    for (int i = 0; i < kRecords; i += 250) lookUp(i);
    ASSERT_GT(counted.opens[indexName], 0);
    counted.opens.clear();
    for (int i = 3; i < kRecords; i += 7) lookUp(i);
    EXPECT_EQ(counted.opens[indexName], 0);
  }
}

// The levels of at most so many key indexes are kept; the cache starts over
// when one more is met, possibly in the middle of a query that searches
// again an index it opened before: that index goes on by levels of its own.
TEST(KeptState, TheKeptLevelsStartOverInTheMiddleOfAQuery) {
  // Titles of 30 words of their own: an index of more keys than one read of
  // its end takes, so that its searches go by its levels.
  std::vector<std::vector<std::string>> records;
  for (int i = 0; i < 20; ++i) {
    std::string title = "legge";
    for (int k = 0; k < 30; ++k) title += " " + word(i * 30 + k);
    records.push_back({title, "N0000" + std::to_string(i % 10)});
  }
  test::Archive archive(keptFields(), records);
  // Copies of the database in folders of their own: other key indexes, by path.
  const auto files = archive.db.fs.files();
  auto copyTo = [&](const std::string& folder) {
    for (const auto& [path, bytes] : files)
      if (path.rfind(archive.db.folder + "/", 0) == 0)
        archive.db.fs.put(folder + path.substr(archive.db.folder.size()), *bytes);
  };
  KeptRunner kept(archive);
  const std::string query = "OR(TIT='" + word(90) + "'; NUM='N00004'; TIT='" + word(150) + "')";
  const std::vector<int32_t> expected = archive.engine()->runText(query).records;
  ASSERT_EQ(expected, (std::vector<int32_t>{4, 5, 6, 15}));
  // One index first, so that the cache fills up between a query's two.
  ASSERT_TRUE(kept.run("TIT='" + word(90) + "'").ok);
  for (int i = 0; i < 520; ++i) {
    const std::string folder = archive.db.folder + "_" + std::to_string(i);
    copyTo(folder);
    archive.settings.databaseFolder = folder;
    ASSERT_EQ(kept.run(query).records, expected) << folder;
  }
}

// Without the reads kept (where opens are cheap), a query whose common words
// all have kept bitmaps opens no pool for them: the pool's stamp is enough.
// A pool that another user's indexing rewrote since is opened and read again.
TEST(KeptState, KeptBitmapsOpenNoPool) {
  test::Archive archive(keptFields(), keptRecords());
  KeptRunner kept(archive);
  CountedOpens counted(archive.db.fs);
  auto run = [&](const std::string& q) { return kept.runOn(counted, q, false); };
  const std::string runs = archive.db.path(keyindex::kBitmapRunsPool);
  const std::vector<std::string> queries = {"TIT='gruppo'; TIT='quadro'", "TIT='quadro'; TIT=-'gruppo'",
                                            "TIT='" + word(4) + "'; TIT='gruppo'"};
  for (const std::string& q : queries) ASSERT_TRUE(run(q).ok) << q;
  for (const std::string& q : queries) {
    counted.opens.clear();
    EXPECT_EQ(run(q).records, archive.engine()->runText(q).records) << q;
    EXPECT_EQ(counted.opens[runs], 0) << q;
  }
  auto moved = keptRecords();
  for (size_t i = 1; i < 30; i += 3) moved[i][0] += " quadro";
  test::Archive changed(keptFields(), moved);
  ASSERT_NE(changed.db.file(keyindex::kBitmapRunsPool), archive.db.file(keyindex::kBitmapRunsPool));
  putFilesOf(changed, archive);
  // Opened by the first query, whose bitmaps serve the others.
  counted.opens.clear();
  for (const std::string& q : queries) EXPECT_EQ(run(q).records, changed.engine()->runText(q).records) << q;
  EXPECT_EQ(counted.opens[runs], 1);
}

// Postings that their pool cannot hold (cut short, or a length past the
// pool's end), or that hold fewer records than the key says (a shorter
// length), stop the query with F003 naming the pool on every road that
// reads them: a word alone or met by the candidates of a rarer one, its
// postings a list or bitmap runs, read whole or looked up, with state kept
// (bitmaps of common words, "spesso" of a list) or none.
TEST(KeptState, DamagedPostingsStopTheQueryOnEveryRoad) {
  std::vector<std::vector<std::string>> records;
  for (int r = 1; r <= kRecords; ++r)
    records.push_back(
        {std::string(r % 2 ? "serie" : "altro") + (r % 40 == 0 ? " rada" : "") + (r % 150 == 0 ? " rara" : "") +
             (r % 30 == 0 ? " spesso" : ""),
         "n"});
  test::Archive archive(keptFields(), records);
  const std::string indexName = archive.db.path(keyindex::keyIndexFileName(1, 0, keyindex::kValueKey));
  const std::string index = archive.db.fs.get(indexName);
  const size_t width = keyindex::keyLength(archive.db.def.fields[0], 0);
  auto entry = [&](const std::string& key) {
    // The offset of the key's record in the index.
    const int64_t at =
        keyindex::findKey(std::span(reinterpret_cast<const uint8_t*>(index.data()), index.size()), width, key);
    if (at < 0) return keyindex::KeyEntry{};
    return keyindex::decodeKeyEntry(reinterpret_cast<const uint8_t*>(index.data()) + at, width);
  };
  std::set<keyindex::Pool> pools;
  for (const std::string word : {"serie", "rada", "spesso"}) {
    const keyindex::KeyEntry e = entry(word);
    ASSERT_NE(e.postings, keyindex::kNone) << word;
    pools.insert(e.pool);
    const std::string poolName =
        archive.db.path(e.pool == keyindex::Pool::recordList ? keyindex::kRecordListPool : keyindex::kBitmapRunsPool);
    const std::string good = archive.db.fs.get(poolName);
    const auto at = static_cast<size_t>(e.postings);
    ASSERT_LT(at + 8, good.size()) << word;
    std::string cut = good.substr(0, at + 6), longer = good, shorter = good;
    packLong(1 << 28, longer.data() + at);
    packLong(unpackLong(good.data() + at) - 4, shorter.data() + at);
    for (const std::string& bytes : {cut, longer, shorter}) {
      archive.db.fs.put(poolName, bytes);
      KeptRunner kept(archive);
      for (const std::string& q : {"TIT='" + word + "'", "TIT='rara'; TIT='" + word + "'"}) {
        for (const QueryResult& r : {archive.engine()->runText(q), kept.run(q)}) {
          EXPECT_FALSE(r.ok) << q;
          EXPECT_TRUE(r.records.empty()) << q;
          EXPECT_EQ(r.error.code, "F003") << q;
          EXPECT_EQ(r.error.insert, poolName) << q;
        }
      }
    }
    archive.db.fs.put(poolName, good);
    EXPECT_EQ(archive.engine()->runText("TIT='" + word + "'").records.size(),
              word == "serie" ? 1500u : word == "rada" ? 75u : 100u);
  }
  EXPECT_EQ(pools.size(), 2u);  // both forms of postings met
}

// The files of a memory file system, with the bytes read from each counted.
struct CountedReads : test::ForwardingFileSystem {
  using ForwardingFileSystem::ForwardingFileSystem;
  struct Counted : File {
    Counted(std::unique_ptr<File> f, size_t* n, size_t* c) : inner(std::move(f)), bytes(n), calls(c) {}
    bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
      const bool ok = inner->read(offset, data, size, got);
      *bytes += *got;
      ++*calls;
      return ok;
    }
    bool write(uint64_t offset, const void* data, size_t size) override { return inner->write(offset, data, size); }
    bool size(uint64_t* out) override { return inner->size(out); }
    bool truncate(uint64_t size) override { return inner->truncate(size); }
    bool flush() override { return inner->flush(); }
    std::unique_ptr<File> inner;
    size_t* bytes;
    size_t* calls;
  };
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    auto f = ForwardingFileSystem::open(path, mode, share, error);
    return f ? std::make_unique<Counted>(std::move(f), &read[path], &reads[path]) : nullptr;
  }
  std::map<std::string, size_t> read;   // bytes
  std::map<std::string, size_t> reads;  // calls
};

// A file written within the last seconds may change again soon, and a
// change lets its blocks go: its reads are read and kept as asked, never
// widened to blocks, so that the queries after each change read no more than
// the file's own reads. Once its stamp has stood a while, the same stamp
// reads and keeps whole blocks; a change (recent again) reads as asked anew.
TEST(KeptState, ARecentFileIsReadAsAsked) {
  constexpr uint64_t B = QueryCache::Impl::kKeptBlock;
  constexpr size_t R = QueryCache::Impl::kKeptRead;
  const std::string path = "db/fstrbin1.pnt";
  auto bytesOf = [](uint32_t seed) { return randomBytes(6 * B + 77, seed); };
  std::string bytes = bytesOf(1);
  test::MemoryFileSystem memory;
  memory.put(path, bytes);
  CountedReads reads(memory);
  CountedOpens counted(reads);
  QueryCache cache;
  const QueryCache::Impl& kept = cache.impl();
  FileStamp stamp{bytes.size(), 100, 1, true, true};
  struct Case {
    const char* what;
    bool recent;
    uint64_t offset;
    size_t size;
    int opens;
    size_t fromFile;  // bytes read from the file
  };
  const Case cases[] = {
      {"a first read, as asked", true, 100, 50, 1, 50},
      {"asked again", true, 100, 50, 0, 0},
      {"within it, not asked before", true, 120, 10, 1, 10},
      {"across a block's end", true, B - 10, 20, 1, 20},
      {"the largest kept read", true, 2 * B, R, 1, R},
      {"kept", true, 2 * B, R, 0, 0},
      {"one byte more, not kept", true, 3 * B, R + 1, 1, R + 1},
      {"read again", true, 3 * B, R + 1, 1, R + 1},
      {"the file's end", true, bytes.size() - 30, 100, 1, 30},
      {"the stamp stood a while: a whole block", false, 100, 50, 1, B},
      {"within that block", false, 130, 40, 0, 0},
      {"the next block, whole", false, B + 1, 1, 1, B},
  };
  // One read through a fresh file, as each query has.
  auto check = [&](const Case& c) {
    counted.opens.clear();
    reads.read.clear();
    stamp.recent = c.recent;
    engine::KeptFile file(counted, path, stamp, cache.impl());
    std::string out(c.size, '\0');
    size_t got = 0;
    EXPECT_TRUE(file.read(c.offset, out.data(), c.size, &got)) << c.what;
    out.resize(got);
    EXPECT_EQ(out, bytes.substr(c.offset, c.size)) << c.what;
    EXPECT_EQ(counted.opens[path], c.opens) << c.what;
    EXPECT_EQ(reads.read[path], c.fromFile) << c.what;
  };
  for (const Case& c : cases) {
    check(c);
    // Reads kept as asked take none of the blocks' budget.
    if (c.recent) {
      EXPECT_EQ(kept.readBytes, 0u) << c.what;
    }
  }
  EXPECT_EQ(kept.keptBlocks, size_t{2});
  EXPECT_EQ(kept.exactBytes, 50 + 10 + 20 + R + 30);

  // Another user's indexing rewrites the file, its size the same: read as
  // asked again, and nothing kept before answers.
  bytes = bytesOf(2);
  memory.put(path, bytes);
  stamp = FileStamp{bytes.size(), 200, 1, true, true};
  for (const Case& c : {Case{"rewritten", true, 100, 50, 1, 50}, Case{"rewritten, kept", true, 100, 50, 0, 0}})
    check(c);
  EXPECT_EQ(kept.keptBlocks, size_t{0});
  EXPECT_EQ(kept.readBytes, 0u);
  EXPECT_EQ(kept.exactBytes, size_t{50});
}

// The chain of positions of a word of the full-text field, cut into blocks
// of `parts` entries each, written at the end of the adjacency file and
// linked from the last records' block back to the first one's, as blocks
// appended by later runs and changes come; the key's head is moved to it.
void cutChain(test::Archive& archive, const std::string& word, size_t parts) {
  auto& fs = archive.db.fs;
  const std::string indexPath = archive.db.path("find1.ind"), adjacencyPath = archive.db.path("fadj1.ind");
  std::string index = fs.get(indexPath), adjacency = fs.get(adjacencyPath);
  const size_t width = keyindex::kWordKeyLength + keyindex::kEntryBytes;
  size_t key = 0;
  while (key < index.size() && std::string(index.c_str() + key) != word) key += width;
  ASSERT_LT(key, index.size()) << word;
  const int32_t head = unpackLong(index.data() + key + keyindex::kWordKeyLength + 13);
  const int32_t length = unpackLong(adjacency.data() + head);
  ASSERT_EQ(unpackLong(adjacency.data() + head + 4 + length), keyindex::kNone);
  std::vector<std::string> entries;
  for (size_t at = static_cast<size_t>(head) + 4; at < static_cast<size_t>(head) + 4 + static_cast<size_t>(length);) {
    const size_t bytes = 8 + 4 * static_cast<size_t>(unpackLong(adjacency.data() + at + 4));
    entries.push_back(adjacency.substr(at, bytes));
    at += bytes;
  }
  const size_t each = (entries.size() + parts - 1) / parts;
  int32_t next = keyindex::kNone;
  for (size_t first = 0; first < entries.size(); first += each) {
    std::string block;
    for (size_t i = first; i < std::min(entries.size(), first + each); ++i) block += entries[i];
    const auto at = static_cast<int32_t>(adjacency.size());
    char word4[4];
    packLong(static_cast<int32_t>(block.size()), word4);
    adjacency.append(word4, 4).append(block);
    packLong(next, word4);
    adjacency.append(word4, 4);
    next = at;
  }
  packLong(next, index.data() + key + keyindex::kWordKeyLength + 13);
  fs.put(indexPath, index);
  fs.put(adjacencyPath, adjacency);
}

// A phrase looks up the positions of a later word only in the records where
// the words before it stand in order: "alfa beta gamma", whose three words
// are in every record but stand together in two, reads the positions of
// "gamma" of those two records only, no more than a few bytes beyond what
// "alfa beta" reads.
TEST(KeptState, APhrasesLaterWordsAreLookedUpWhereTheEarlierStand) {
  std::vector<std::vector<std::string>> records;
  for (int i = 0; i < kRecords; ++i) {
    const bool together = i == 9 || i == 19;
    records.push_back({together ? "alfa beta gamma " + word(i) : "alfa " + word(i) + " beta gamma " + word(i, 'm'),
                       "N" + std::to_string(i)});
  }
  test::Archive archive(keptFields(), records);
  auto positionBytes = [&](const std::string& q, std::vector<int32_t>* found) {
    CountedReads counted(archive.db.fs);
    *found = QueryEngine(counted, archive.settings).runText(q).records;
    return counted.read[archive.db.path("fadj1.ind")];
  };
  std::vector<int32_t> three, two;
  const size_t threeBytes = positionBytes("TIT='alfa beta gamma'", &three);
  const size_t twoBytes = positionBytes("TIT='alfa beta'", &two);
  EXPECT_EQ(three, (std::vector<int32_t>{10, 20}));
  EXPECT_EQ(two, (std::vector<int32_t>{10, 20}));
  EXPECT_GT(twoBytes, size_t{kRecords} * 2 * 12);  // both chains, every record
  EXPECT_LE(threeBytes, twoBytes + 8192) << twoBytes;
}

// Titles that end in forty times "legge": a chain of 500 KB, read in pieces.
std::vector<std::vector<std::string>> longChain(std::vector<std::vector<std::string>> records) {
  for (auto& r : records)
    for (int k = 0; k < 40; ++k) r[0] += " legge";
  return records;
}

// A walk of a chain notes where some of its entries begin; a later query
// that needs a few records of the same chain goes to them past the rest.
// The answers stay those of a fresh engine, whether the chain is one block
// or several linked out of record order, and a chain that another user
// changed is walked from its start again.
TEST(KeptState, PositionWalksGoStraightToTheRecordsTheyNeed) {
  for (size_t parts : {size_t{1}, size_t{3}}) {
    test::Archive archive(keptFields(), longChain(keptRecords()), {}, {40});
    if (parts > 1) cutChain(archive, "legge", parts);
    KeptRunner kept(archive);
    CountedReads counted(archive.db.fs);
    // Reads not kept: each walk reads what it needs.
    auto run = [&](const std::string& q) { return kept.runOn(counted, q, false); };
    std::vector<std::string> queries;
    for (int i = 1; i < kRecords; i += 211) {
      queries.push_back("TIT='legge " + word(i) + "'");
      queries.push_back("NEAR3(TIT='" + word((i * 7 + 3) % kRecords, 'm') + "'; TIT='legge')");
      queries.push_back("ADJ3(TIT='legge'; TIT='quadro'); TIT='" + word(i - i % 3) + "'");
    }
    queries.push_back("TIT='legge " + word(39) + "'");  // a deleted record
    const std::string adjacency = archive.db.path("fadj1.ind");
    // The bytes of positions read for the terms of one record (the phrases
    // and NEAR; ADJ over "quadro" needs a third of the chain), by a fresh
    // engine and in the second round.
    CountedReads freshCounted(archive.db.fs);
    size_t freshBytes = 0, keptBytes = 0;
    for (int round = 0; round < 2; ++round) {
      for (const std::string& q : queries) {
        const size_t before = freshCounted.read[adjacency], keptBefore = counted.read[adjacency];
        const QueryResult fresh = QueryEngine(freshCounted, archive.settings).runText(q);
        ASSERT_TRUE(fresh.ok) << q;
        EXPECT_EQ(run(q).records, fresh.records) << q << " round " << round << " parts " << parts;
        if (round == 1 && q.rfind("ADJ", 0) != 0) {
          freshBytes += freshCounted.read[adjacency] - before;
          keptBytes += counted.read[adjacency] - keptBefore;
        }
      }
    }
    EXPECT_LT(keptBytes * 4, freshBytes) << parts;

    // Another user's change takes "legge" out of record 2: every entry after
    // it moves back by one entry's bytes, so that where a mark says record r
    // begins, record r + 1 begins now.
    auto records = longChain(keptRecords());
    records[1][0] = word(1) + " " + word(10, 'm');
    test::Archive changed(keptFields(), records, {}, {40});
    if (parts > 1) cutChain(changed, "legge", parts);
    putFilesOf(changed, archive);
    for (const std::string& q : queries) {
      const QueryResult fresh = archive.engine()->runText(q);
      ASSERT_TRUE(fresh.ok) << q;
      EXPECT_EQ(run(q).records, fresh.records) << q << " after the change, parts " << parts;
    }
    const std::vector<int32_t> thrice = run("TIT='legge legge legge'").records;
    EXPECT_EQ(thrice.size(), size_t{kRecords - 2});
    EXPECT_FALSE(std::binary_search(thrice.begin(), thrice.end(), 2));
  }
}

// A walk of a chain met before goes into its first block at the mark
// before the record it wants, wherever the record lies: it reads neither the
// block's start (unless the record lies before the first mark) nor its
// link again, and its answers stay those of a fresh engine.
TEST(KeptState, AKnownChainIsEnteredAtItsMark) {
  test::Archive archive(keptFields(), longChain(keptRecords()));
  KeptRunner kept(archive);
  CountedReads counted(archive.db.fs);
  const std::string adjacency = archive.db.path("fadj1.ind");
  // Near the start (before the first mark), in the middle, at the end.
  for (int i : {2, 1500, kRecords - 1}) {
    const std::string q = "TIT='legge " + word(i) + "'";
    const QueryResult fresh = archive.engine()->runText(q);
    ASSERT_EQ(fresh.records, std::vector<int32_t>{i + 1});
    for (int round = 0; round < 2; ++round) {
      counted.reads.clear();
      EXPECT_EQ(kept.runOn(counted, q, false).records, fresh.records) << q << " round " << round;
    }
    // The short chain of the record's own word, and one piece of "legge".
    EXPECT_EQ(counted.reads[adjacency], size_t{2}) << q;
  }
}

TEST(KeptState, RadixSortOrdersLikeASort) {
  std::mt19937 rng(5);
  for (size_t n : {size_t{0}, size_t{3}, size_t{300}, size_t{5000}}) {
    for (uint32_t top : {1000u, 1u << 20, 0x7FFFFFFFu}) {
      std::vector<int32_t> v(n);
      for (int32_t& x : v) x = static_cast<int32_t>(rng() % top) + 1;
      std::vector<int32_t> expected = v;
      std::sort(expected.begin(), expected.end());
      radixSort(&v);
      EXPECT_EQ(v, expected) << n << " " << top;
    }
  }
}

}  // namespace
}  // namespace tolmeris::query
