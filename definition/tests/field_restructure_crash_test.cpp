#include <gtest/gtest.h>

#include <cstdio>

#include "restructure_fixture.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"

namespace tolmeris::test {
namespace {

using definer::FieldDef;
using definer::modify::ModifyResult;

struct Change {
  const char* name;
  int field;
  std::function<void(FieldDef&)> edit;
};

const Change kChanges[] = {
    {"re-code the title", 1, [](FieldDef& f) { f.code = "TTL"; }},
    {"currency 5 -> 8", 2, [](FieldDef& f) { f.length = 8; }},
    {"issuing body 4 -> 26", 4,
     [](FieldDef& f) {
       f.type = kAlphanumericSpan;
       f.length = 60;
     }},
};

const char* const kStagedNames[] = {"db/fpnt.new",  "db/ftext.new",    "db/find1.tmp",   "db/find2.tmp",
                                    "db/find4.tmp", "db/find4.ftn",    "db/fadj4.new",   "db/tolmdata.new",
                                    "db/flayout.new", "local/llayout.tmp", "local/fsortind.ind"};

std::string entrySettings(const std::vector<definition::FieldEntry>& fields) {
  std::string out(512, '\0');
  for (const auto& f : fields) {
    char e[21] = {};
    std::memcpy(e, f.code.data(), 3);
    packLong(-1, e + 3);
    packLong(-1, e + 11);
    out.append(e, 21);
  }
  return out;
}

void prepare(ModifyDatabase& m) {
  m.fs.put("db/tolmdata.ind", entrySettings(m.definition().fields));
  m.fs.put("db/flogdb.log", "an entry");
}

struct Snapshot {
  std::vector<definition::FieldEntry> fields;
  std::vector<std::vector<std::string>> values;
  LiveView live;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(ModifyDatabase& m, int field) { return {m.definition().fields, m.values(), m.liveOf(field)}; }

// What must hold after the replay, whatever the crash point: the mark "T",
// a readable definition whose field count the entry settings count too,
// every text fitting the installed lengths, every key of the changed field
// the one an indexing of the texts writes.
std::string problemsOf(ModifyDatabase& m, int field) {
  if (m.mark() != 'T') return "mark not T";
  const auto def = m.definition();
  if (def.fields.size() != 6) return "definition unreadable";
  const std::string settings = m.fs.get("db/tolmdata.ind");
  if (settings.size() < 512 + 21 * def.fields.size()) return "entry settings do not count the fields";
  for (size_t i = 0; i < def.fields.size(); ++i) {
    if (settings.substr(512 + 21 * i, 3) != def.fields[i].code) return "entry settings of another field set";
  }
  for (const auto& v : m.values()) {
    if (v.size() != def.fields.size()) return "a damaged text";
    for (size_t i = 0; i < v.size(); ++i) {
      const uint16_t t = def.fields[i].type;
      if (t != kFullText && v[i].size() > def.fields[i].length) return "a value longer than its field";
    }
  }
  if (m.liveOf(field) != m.indexedAnew(field)) return "keys other than indexing's";
  return {};
}

TEST(FieldRestructureCrash, EveryCrashPointOfTheCommitIsRecovered) {
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.name);
    Snapshot before, after;
    uint64_t operations = 0;
    {
      ModifyDatabase m;
      prepare(m);
      before = snapshot(m, change.field);
      FaultInjectingFileSystem counting(m.fs);
      ASSERT_EQ(m.modify(change.field, change.edit, &counting).result, ModifyResult::committed)
          << ::testing::PrintToString(m.host.messages);
      operations = counting.operations();
      after = snapshot(m, change.field);
      ASSERT_NE(before, after);
    }
    int tried = 0, recovered = 0;
    forEachCrashPoint(operations, [&](uint64_t k, bool losePower) {
      SCOPED_TRACE(::testing::Message() << "crash at " << k << (losePower ? " losing unflushed writes" : ""));
      ++tried;
      ModifyDatabase m;
      prepare(m);
      {
        FaultInjectingFileSystem crashing(m.fs);
        crashing.crashAt(k);
        crashing.losePowerOnCrash(losePower);
        m.modify(change.field, change.edit, &crashing);
      }
      // A fresh process opens the database: the replay.
      const auto outcome = m.replay();
      ASSERT_NE(outcome, recovery::Outcome::failed) << ::testing::PrintToString(m.host.messages);
      const std::string problem = problemsOf(m, change.field);
      EXPECT_EQ(problem, "");
      const Snapshot now = snapshot(m, change.field);
      const bool committed = now == after;
      EXPECT_TRUE(committed || now == before);
      // The deletion log names texts of the old layout: it goes with the
      // commit, and stays whole when the modification did not happen.
      if (committed) EXPECT_FALSE(m.fs.exists("db/flogdb.log"));
      else EXPECT_EQ(m.fs.get("db/flogdb.log"), "an entry");
      if (committed) {
        for (const char* name : kStagedNames) EXPECT_FALSE(m.fs.exists(name)) << name;
      } else {
        // What a crash before the commit left staged is cleared by the
        // next modification, which then commits.
        m.chosenFrom = m.definition();
        EXPECT_EQ(m.modify(change.field, change.edit).result, ModifyResult::committed)
            << ::testing::PrintToString(m.host.messages);
        EXPECT_EQ(snapshot(m, change.field), after);
        for (const char* name : kStagedNames) EXPECT_FALSE(m.fs.exists(name)) << name;
      }
      if (problem.empty() && (committed || now == before)) ++recovered;
    });
    std::printf("%s: %d crash points tried (%llu operations, each keeping and losing unflushed writes), %d recovered\n",
                change.name, tried, static_cast<unsigned long long>(operations), recovered);
    EXPECT_EQ(recovered, tried);
  }
}

}  // namespace
}  // namespace tolmeris::test
