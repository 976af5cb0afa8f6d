#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <span>

#include "rewrite_fixture.h"
#include "tolmeris/index_files.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::test {
namespace {

using State = DatabaseState;

// One update touching a full text (words lost, gained, new to the index,
// held in bitmap runs), a span list, a unique code, a structure and images,
// and the record's links anchored in the full text and the span list.
const std::map<size_t, std::string> kEdits = {{0, "decreto agile nuovissimo lavoro lavoro"},
                                              {1, "A999"},
                                              {4, "lavoro|nuova materia"},
                                              {5, "regolamento|01012001\r\nlegge|03032022"},
                                              {7, "z.tif"}};

// Record 2 with links on the modified full text and span list, and on
// fields that the update leaves alone.
void linkRecordTwo(RewriteDatabase& db) {
  std::vector<size_t> at;
  db.setLinks(2, rewriteLinks(&at), 0);
}

bool counterPastEveryCode(RewriteDatabase& db) {
  const int32_t counter = db.codeCounter();
  for (const auto& [where, key] : db.view()) {
    if (where.first == keyindex::keyIndexFileName(2, 0, 0) && std::stoi(where.second.substr(1)) >= counter)
      return false;
  }
  return true;
}

TEST(RewriteCrash, EveryCrashPointIsUndoneByTheReplay) {
  RewriteDatabase pristine(rewriteDefinition(), rewriteRecords());
  linkRecordTwo(pristine);
  const State before = stateOf(pristine);

  uint64_t operations = 0;
  State updated;
  {
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    linkRecordTwo(db);
    FaultInjectingFileSystem counting(db.fs);
    ASSERT_EQ(db.rewrite(2, kEdits, &counting), 1) << ::testing::PrintToString(db.messages);
    operations = counting.operations();
    ASSERT_EQ(db.codeCounter(), 1000);  // the counter write is among the operations
    updated = stateOf(db);
    ASSERT_FALSE(updated == before);
    ASSERT_NE(updated.links, before.links);  // the update's last writes are the links
  }
  ASSERT_GT(operations, 10u);

  int tried = 0, recovered = 0;
  forEachCrashPoint(operations, [&](uint64_t k, bool losePower) {
    SCOPED_TRACE(::testing::Message() << "crash at " << k << (losePower ? " losing unflushed writes" : ""));
    ++tried;
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    linkRecordTwo(db);
    {
      FaultInjectingFileSystem crashing(db.fs);
      crashing.crashAt(k);
      crashing.losePowerOnCrash(losePower);
      db.rewrite(2, kEdits, &crashing);
    }
    // Under a mark "T" the update either never began or is whole; any
    // other is undone.
    const State& expected = markOf(db) == 'T' && stateOf(db) == updated ? updated : before;
    // The replay is itself cut short once, at an operation that depends on k.
    {
      auto def = db.fs.open("db/fdef.def", OpenMode::readWrite, Share::none);
      ASSERT_TRUE(def);
      FaultInjectingFileSystem crashing(db.fs);
      crashing.crashAt(1 + k % 5);
      crashing.losePowerOnCrash(losePower);
      recovery::Database rdb{crashing, "db/", *def, 1, 1252};
      recovery::replay(rdb, [](const char*, const std::string&) {});
    }
    const int outcome = db.replay();
    EXPECT_NE(outcome, static_cast<int>(recovery::Outcome::failed));
    const State after = stateOf(db);
    EXPECT_TRUE(after == expected) << describeDifference(after.view, expected.view);
    // The counter write is not undone, but never lags behind a code that
    // the database holds: the next code given out is free.
    const bool counterAhead = counterPastEveryCode(db);
    EXPECT_TRUE(counterAhead) << "counter " << db.codeCounter();
    // A second replay over the same journal changes nothing.
    State again = after;
    if (&expected == &before && db.fs.exists("db/recovery.tmp")) {
      {
        auto def = db.fs.open("db/fdef.def", OpenMode::readWrite, Share::none);
        ASSERT_TRUE(def);
        ASSERT_TRUE(journal::writeMark(*def, ' '));
      }
      EXPECT_NE(db.replay(), static_cast<int>(recovery::Outcome::failed));
      again = stateOf(db);
      EXPECT_TRUE(again == before) << describeDifference(again.view, before.view);
    }
    if (after == expected && again == expected && counterAhead &&
        outcome != static_cast<int>(recovery::Outcome::failed))
      ++recovered;
  });
  std::printf("rewrite crash points: %d tried, %d recovered\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
}

// A query of two terms on the full text's index: a term ending in "*"
// matches every key it begins; the second within `distance` positions of
// the first (`ordered`: right after it, as in a phrase).
struct Proximity {
  const char* first;
  const char* second;
  int distance;
  bool ordered;
};

// The records that each query finds, as the engine finds them: candidates
// named by the postings of the keys a term matches, positions read from the
// chains of those keys for the candidates (whatever else a chain holds).
std::vector<std::set<int32_t>> answersOf(RewriteDatabase& db, std::span<const Proximity> queries) {
  const std::string index = keyindex::keyIndexFileName(1, 0, keyindex::kValueKey);
  const LiveView live = db.view();
  ChainView chains;
  std::string problem;
  EXPECT_TRUE(readChainView(db.fs, db.folder(), db.indexed.def, &chains, &problem)) << problem;
  auto matches = [&](const std::string& key, std::string_view term) {
    return term.ends_with('*') ? key.starts_with(term.substr(0, term.size() - 1)) : key == term;
  };
  auto candidates = [&](std::string_view term) {
    std::set<int32_t> out;
    for (const auto& [id, k] : live) {
      if (id.first != index || !matches(id.second, term)) continue;
      for (const auto& [r, p] : k.positions) out.insert(r);
    }
    return out;
  };
  auto positions = [&](std::string_view term, int32_t record) {
    std::set<int32_t> out;
    for (const auto& [id, chain] : chains) {
      if (id.first != index || !matches(id.second, term)) continue;
      if (auto it = chain.find(record); it != chain.end()) out.insert(it->second.begin(), it->second.end());
    }
    return out;
  };
  std::vector<std::set<int32_t>> out;
  for (const Proximity& q : queries) {
    std::set<int32_t> found;
    const auto second = candidates(q.second);
    for (int32_t r : candidates(q.first)) {
      if (!second.count(r)) continue;
      for (int32_t a : positions(q.first, r)) {
        for (int32_t b : positions(q.second, r)) {
          if (q.ordered ? b - a >= 1 && b - a <= q.distance : std::abs(b - a) <= q.distance) found.insert(r);
        }
      }
    }
    out.push_back(found);
  }
  return out;
}

ChainView chainsOf(RewriteDatabase& db) {
  ChainView chains;
  std::string problem;
  EXPECT_TRUE(readChainView(db.fs, db.folder(), db.indexed.def, &chains, &problem)) << problem;
  return chains;
}

// An update that gains words the index holds (in other records' chains) and
// one new to it, and loses one, cut short at every write: after the repair,
// phrase and NEAR answers, and every chain, are those of a fresh indexing of
// the texts that the database then holds. The record linked into a gained
// word's chain before the update was cut must leave it again: a pattern term
// that matches a word the record kept would read the stale positions.
TEST(RewriteCrash, ARepairedCrashAnswersPhrasesAsAFreshBuild) {
  const std::map<size_t, std::string> edit = {{0, "legge nuovissima bilancio decreto sul lavoro"}};
  auto editedRecords = rewriteRecords();
  editedRecords[1][0] = edit.at(0);
  const Proximity queries[] = {{"l*", "sul", 1, true},
                               {"decreto", "l*", 1, false},
                               {"lavoro", "pubblico", 1, true},
                               {"b*", "lavoro", 3, false},
                               {"nuov*", "bilancio", 2, false}};
  RewriteDatabase freshBefore(rewriteDefinition(), rewriteRecords());
  RewriteDatabase freshAfter(rewriteDefinition(), editedRecords);
  const auto before = answersOf(freshBefore, queries);
  const auto after = answersOf(freshAfter, queries);
  ASSERT_NE(before, after);
  const ChainView chainsBefore = chainsOf(freshBefore);
  const ChainView chainsAfter = chainsOf(freshAfter);

  uint64_t operations = 0;
  {
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    FaultInjectingFileSystem counting(db.fs);
    ASSERT_EQ(db.rewrite(2, edit, &counting), 1) << ::testing::PrintToString(db.messages);
    operations = counting.operations();
    EXPECT_EQ(answersOf(db, queries), after);
    EXPECT_EQ(chainsOf(db), chainsAfter);
  }
  int tried = 0, recovered = 0;
  forEachCrashPoint(operations, [&](uint64_t k, bool losePower) {
    SCOPED_TRACE(::testing::Message() << "crash at " << k << (losePower ? " losing unflushed writes" : ""));
    ++tried;
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    {
      FaultInjectingFileSystem crashing(db.fs);
      crashing.crashAt(k);
      crashing.losePowerOnCrash(losePower);
      db.rewrite(2, edit, &crashing);
    }
    if (markOf(db) != 'T') EXPECT_NE(db.replay(), static_cast<int>(recovery::Outcome::failed));
    const bool whole = db.texts() != freshBefore.texts();
    const auto answers = answersOf(db, queries);
    const ChainView chains = chainsOf(db);
    EXPECT_EQ(answers, whole ? after : before);
    EXPECT_EQ(chains, whole ? chainsAfter : chainsBefore);
    if (answers == (whole ? after : before) && chains == (whole ? chainsAfter : chainsBefore)) ++recovered;
  });
  std::printf("phrase crash points: %d tried, %d recovered\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
}

}  // namespace
}  // namespace tolmeris::test
