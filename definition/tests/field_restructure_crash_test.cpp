/*
 * Shows that a field change, deletion or insertion stopped at a file operation ends, after the
 * replay, either as if it had never begun or as if it had finished. Each test first runs the
 * command uninterrupted on an in-memory database, through a counting file system, to learn the
 * number of operations and the final state. It then builds the same database again for each crash
 * point, stops the command there, replays and compares snapshots. The last test also cuts the
 * replay itself. All of this relies on the builders giving the same starting files on each call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "restructure_fixture.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"

namespace tolmeris::test {
namespace {

using definer::FieldDef;
using definer::modify::ModifyResult;

// One modification to interrupt: the number of the field and the edit applied to its definition.
// The name only labels the trace and the printed summary.
struct Change {
  const char* name;
  int field;
  std::function<void(FieldDef&)> edit;
};

// The three take different paths through the commit: a new code touches no data, a longer currency
// rewrites keys and texts, and the change to span text builds a word index.
const Change kChanges[] = {
    {"re-code the title", 1, [](FieldDef& f) { f.code = "TTL"; }},
    {"currency 5 -> 8", 2, [](FieldDef& f) { f.length = 8; }},
    {"issuing body 4 -> 26", 4,
     [](FieldDef& f) {
       f.type = kAlphanumericSpan;
       f.length = 60;
     }},
};

// A union for all three changes. A name that a change does not use is absent anyway, so one list
// serves for each of them.
const char* const kStagedNames[] = {"db/fpnt.new",  "db/ftext.new",    "db/find1.tmp",   "db/find2.tmp",
                                    "db/find4.tmp", "db/find4.ftn",    "db/fadj4.new",   "db/tolmdata.new",
                                    "db/flayout.new", "local/llayout.tmp", "local/fsortind.ind"};

// Builds a settings file of a 512-byte head and one 21-byte entry per field, in field order. The
// -1 at bytes 3 and 11 says that the field has no default and no help text. Six fields give 512 +
// 6 * 21 = 638 bytes.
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

// Adds two files whose fate the tests check: settings that match the field set, and a deletion log
// with known content. They are put straight into m.fs, so they do not count as operations.
void prepare(ModifyDatabase& m) {
  m.fs.put("db/tolmdata.ind", entrySettings(m.definition().fields));
  m.fs.put("db/flogdb.log", "an entry");
}

// What counts as the same database. Files outside these three members, such as staged leftovers or
// the deletion log, do not affect equality and are checked apart.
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
  // Returns the first problem found, or an empty string. The order matters: the later checks read
  // settings and texts by the definition, so they mean nothing until it is known to be readable.
  if (m.mark() != 'T') return "mark not T";
  const auto def = m.definition();
  // The database has six fields, and a modification neither adds nor removes one.
  if (def.fields.size() != 6) return "definition unreadable";
  const std::string settings = m.fs.get("db/tolmdata.ind");
  // Must come before the loop, because substr throws when its start lies past the end. The sixth
  // entry starts at 512 + 21 * 5 = 617.
  if (settings.size() < 512 + 21 * def.fields.size()) return "entry settings do not count the fields";
  for (size_t i = 0; i < def.fields.size(); ++i) {
    if (settings.substr(512 + 21 * i, 3) != def.fields[i].code) return "entry settings of another field set";
  }
  for (const auto& v : m.values()) {
    // Also keeps def.fields[i] in range in the loop below.
    if (v.size() != def.fields.size()) return "a damaged text";
    for (size_t i = 0; i < v.size(); ++i) {
      const uint16_t t = def.fields[i].type;
      // A full text is exempt because its length bounds the indexed words and not the value: a
      // 310-byte text may stand in a full text field of length 20.
      if (t != kFullText && v[i].size() > def.fields[i].length) return "a value longer than its field";
    }
  }
  // Catches an index installed without the texts it belongs to, or the reverse, even when each
  // file is sound by itself.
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
      // Sits over the database's own file system, so the writes still reach m.fs while they are
      // counted.
      FaultInjectingFileSystem counting(m.fs);
      ASSERT_EQ(m.modify(change.field, change.edit, &counting).result, ModifyResult::committed)
          << ::testing::PrintToString(m.host.messages);
      operations = counting.operations();
      after = snapshot(m, change.field);
      // With equal snapshots a crash that lost the change would pass for a commit, and the
      // comparisons below would prove nothing.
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
        // The result is not looked at: what a stopped command reports does not matter, only the
        // files it left in m.fs.
        m.modify(change.field, change.edit, &crashing);
      }
      // A fresh process opens the database: the replay.
      const auto outcome = m.replay();
      // A failed ASSERT leaves the lambda only, so the other crash points are still tried. The
      // skipped increment of recovered then shows in the final comparison.
      ASSERT_NE(outcome, recovery::Outcome::failed) << ::testing::PrintToString(m.host.messages);
      const std::string problem = problemsOf(m, change.field);
      EXPECT_EQ(problem, "");
      const Snapshot now = snapshot(m, change.field);
      const bool committed = now == after;
      // No third state is allowed, such as new texts under the old definition.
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
      // A point counts only if it reached one of the two states without a problem; the log and
      // staged files report their own failures above.
      if (problem.empty() && (committed || now == before)) ++recovered;
    });
    std::printf("%s: %d crash points tried (%llu operations, each keeping and losing unflushed writes), %d recovered\n",
                change.name, tried, static_cast<unsigned long long>(operations), recovered);
    EXPECT_EQ(recovered, tried);
  }
}

// Deletions and insertions: a database of the archive's fields with an
// image field and a structure, whose records point at images.
struct FieldSetChange {
  const char* name;
  // Whether the database is built with coded record texts.
  bool coded;
  // Takes the file system to work through, so the same entry can be run counted or crashing.
  std::function<definer::modify::ModifyOutcome(ModifyDatabase&, FileSystem*)> run;
  int field;             // the number of the field deleted or inserted
  // Set when files of the field must be gone after the commit.
  bool deleting;
};

// The six archive fields, then an image as 7 and a structure as 8. The insertion in
// kFieldSetChanges counts on this, since it expects the new field to get number 9.
std::vector<definition::FieldEntry> fieldsWithImageAndStructure() {
  auto fields = archiveFields();
  fields.push_back(indexField(7, "Foto", "IMG", kImage, 0));
  auto atti = indexField(8, "Atti", "ATT", kStructure, 0);
  atti.subFields = {indexField(1, "Tipo atto", "TIP", kAlphanumeric, 12), indexField(2, "Anno", "ANN", kInteger, 4)};
  fields.push_back(atti);
  return fields;
}

// Builds a fresh database on each call, with the files a deletion has to remove or keep already in
// place. Callers compare runs on separate copies, so nothing here may vary from call to call.
std::unique_ptr<ModifyDatabase> fieldSetDatabase(bool coded) {
  auto records = archiveRecords();
  // One empty value each for the image and the structure: a record must have as many values as
  // there are fields.
  for (auto& r : records) r.insert(r.end(), {"", ""});
  auto m = std::make_unique<ModifyDatabase>(fieldsWithImageAndStructure(), records, coded);
  prepare(*m);
  std::string pnt = m->fs.get("db/fpnt.pnt");
  // Makes each record point at an image. The long at byte 12 differs from record to record, 0 for
  // the first and one entry size for the second, and the word at byte 16 is 1. The pointer file
  // must consist of whole entries.
  for (size_t at = 0; at < pnt.size(); at += records::kPntEntrySize) {
    packLong(static_cast<int32_t>(at), pnt.data() + at + 12);
    packWord(1, pnt.data() + at + 16);
  }
  m->fs.put("db/fpnt.pnt", pnt);
  m->fs.put("db/fimg.ind", std::string(200, 'i'));
  // The names carry the field number and the sub-field number, three digits each: st008002 belongs
  // to sub-field 2 of field 8. fieldSetProblems looks for files by the same pattern.
  for (const char* name : {"db/st008001.ind", "db/st008002.ind", "db/ad008001.ind"}) m->fs.put(name, "keys");
  // Makes sure that deleting the full text, field 5, has a positions file to remove.
  if (!m->fs.exists("db/fadj5.ind")) m->fs.put("db/fadj5.ind", "positions");
  m->chosenFrom = m->definition();
  return m;
}

// No number is set here; the table below expects 9, one past the eight existing fields.
definer::FieldDef insertedField() {
  definer::FieldDef f;
  f.name = "Relatore";
  f.code = "REL";
  f.type = kAlphanumericSpan;
  f.length = 40;
  return f;
}

// The insertion goes before the first field, so every stored value moves one place, and coded
// texts have to be decoded and coded again for it.
const FieldSetChange kFieldSetChanges[] = {
    {"delete the full text", false, [](ModifyDatabase& m, FileSystem* fs) { return m.remove("Testo", fs); }, 5, true},
    {"delete the image field", false, [](ModifyDatabase& m, FileSystem* fs) { return m.remove("Foto", fs); }, 7, true},
    {"delete the structure", false, [](ModifyDatabase& m, FileSystem* fs) { return m.remove("Atti", fs); }, 8, true},
    {"insert before the first field, coded texts", true,
     [](ModifyDatabase& m, FileSystem* fs) { return m.insert("Titolo", false, insertedField(), fs); }, 9, false},
};

// Holds the keys of all fields and not just the changed one, because a new field set rewrites the
// texts that the other fields stand in.
struct FieldSetSnapshot {
  std::vector<definition::FieldEntry> fields;
  std::vector<std::vector<std::string>> values;
  std::vector<LiveView> live;
  std::string images;
  bool operator==(const FieldSetSnapshot&) const = default;
};

FieldSetSnapshot fieldSetSnapshot(ModifyDatabase& m) {
  FieldSetSnapshot s{m.definition().fields, m.values(), {}, m.fs.get("db/fimg.ind")};
  // Looked up by number and not by position: after the insertion, field 9 stands first in the
  // definition.
  for (const auto& f : s.fields) s.live.push_back(m.liveOf(f.number));
  return s;
}

// What must hold after the replay, whatever the crash point.
std::string fieldSetProblems(ModifyDatabase& m, const FieldSetChange& change, bool committed) {
  // The field count is not fixed here: eight before, seven after a deletion, nine after the
  // insertion. Settings and texts are therefore held against whatever definition is live.
  if (m.mark() != 'T') return "mark not T";
  const auto def = m.definition();
  if (def.fields.empty()) return "definition unreadable";
  // Every text holds one offset per field.
  for (const auto& text : recordTexts(m.fs, "db/", def.textsCoded())) {
    if (!records::splitRecordText(text, def.fields.size())) return "a text of another field set";
  }
  const std::string settings = m.fs.get("db/tolmdata.ind");
  for (size_t i = 0; i < def.fields.size(); ++i) {
    // The size test comes first so that substr is not reached on a short file. With nine fields
    // the last entry ends at 512 + 21 * 9 = 701.
    if (settings.size() < 512 + 21 * (i + 1) || settings.substr(512 + 21 * i, 3) != def.fields[i].code)
      return "entry settings of another field set";
  }
  // The image file is required after each of the changes, the deletion of the image field
  // included.
  for (const char* live : {"db/fpnt.pnt", "db/ftext.ind", "db/tolmdata.ind", "db/flayout.def", "db/fimg.ind"})
    if (!m.fs.exists(live)) return std::string("missing ") + live;
  // Before the commit these files still belong to a live field, so they are looked for only after
  // it.
  if (committed && change.deleting) {
    char name[32];
    for (const char* pattern : {"db/find%d.ind", "db/fadj%d.ind", "db/st%03d001.ind", "db/ad%03d001.ind"}) {
      // Field 8 gives find8.ind, fadj8.ind, st008001.ind and ad008001.ind. Names that the field's
      // type does not use are simply absent.
      std::snprintf(name, sizeof name, pattern, change.field);
      if (m.fs.exists(name)) return std::string("left ") + name;
    }
  }
  for (const char* name : {"db/fpnt.new", "db/ftext.new", "db/tolmdata.new", "db/flayout.new"})
    if (committed && m.fs.exists(name)) return std::string("staged ") + name;
  return {};
}

// Works like the test above but compares the whole field set. A point that did not commit is only
// compared with the state before; no second command is run on it.
TEST(FieldRestructureCrash, EveryCrashPointOfADeletionOrInsertionIsRecovered) {
  for (const FieldSetChange& change : kFieldSetChanges) {
    SCOPED_TRACE(change.name);
    FieldSetSnapshot before, after;
    uint64_t operations = 0;
    {
      auto m = fieldSetDatabase(change.coded);
      before = fieldSetSnapshot(*m);
      FaultInjectingFileSystem counting(m->fs);
      ASSERT_EQ(change.run(*m, &counting).result, ModifyResult::committed)
          << ::testing::PrintToString(m->host.messages);
      operations = counting.operations();
      after = fieldSetSnapshot(*m);
      ASSERT_NE(before, after);
    }
    int tried = 0, recovered = 0;
    forEachCrashPoint(operations, [&](uint64_t k, bool losePower) {
      SCOPED_TRACE(::testing::Message() << "crash at " << k << (losePower ? " losing unflushed writes" : ""));
      ++tried;
      auto m = fieldSetDatabase(change.coded);
      {
        FaultInjectingFileSystem crashing(m->fs);
        crashing.crashAt(k);
        crashing.losePowerOnCrash(losePower);
        change.run(*m, &crashing);
      }
      const auto outcome = m->replay();
      ASSERT_NE(outcome, recovery::Outcome::failed) << ::testing::PrintToString(m->host.messages);
      const FieldSetSnapshot now = fieldSetSnapshot(*m);
      const bool committed = now == after;
      EXPECT_TRUE(committed || now == before);
      // Needs committed to be known already, because leftovers of the deleted field are a problem
      // only after a commit.
      const std::string problem = fieldSetProblems(*m, change, committed);
      EXPECT_EQ(problem, "");
      if (committed) EXPECT_FALSE(m->fs.exists("db/flogdb.log"));
      else EXPECT_EQ(m->fs.get("db/flogdb.log"), "an entry");
      if (problem.empty() && (committed || now == before)) ++recovered;
    });
    std::printf("%s: %d crash points tried (%llu operations, each keeping and losing unflushed writes), %d recovered\n",
                change.name, tried, static_cast<unsigned long long>(operations), recovered);
    EXPECT_EQ(recovered, tried);
  }
}

// The replay itself cut short, wherever the commit stopped (some staged
// files moved in, some not, some files of the deleted field gone): the
// replay at the opening after that ends where a replay never cut ends.
TEST(FieldRestructureCrash, AReplayCutShortIsFinishedByTheNextOne) {
  for (const FieldSetChange& change : kFieldSetChanges) {
    SCOPED_TRACE(change.name);
    FieldSetSnapshot after;
    uint64_t operations = 0;
    {
      auto m = fieldSetDatabase(change.coded);
      FaultInjectingFileSystem counting(m->fs);
      ASSERT_EQ(change.run(*m, &counting).result, ModifyResult::committed);
      operations = counting.operations();
      after = fieldSetSnapshot(*m);
    }
    int tried = 0, recovered = 0;
    for (uint64_t k = 1; k <= operations; ++k) {
      // The replay's own operations after a commit stopped at k.
      auto cut = [&] {
        // Called once to count the replay's operations and again for each cut of the replay, so
        // the same k must leave the same files. losePowerOnCrash is not set here: losing unflushed
        // writes is varied for the replay alone.
        auto m = fieldSetDatabase(change.coded);
        FaultInjectingFileSystem crashing(m->fs);
        crashing.crashAt(k);
        change.run(*m, &crashing);
        return m;
      };
      uint64_t replayOperations = 0;
      // The state that an uncut replay reaches from this k, which is the yardstick for the cut
      // ones.
      FieldSetSnapshot expected;
      {
        auto m = cut();
        if (m->mark() == 'T') continue;  // nothing journalled yet: nothing to finish
        FaultInjectingFileSystem counting(m->fs);
        // Outside the lambda a failed ASSERT ends the whole test.
        ASSERT_NE(m->replay(&counting), recovery::Outcome::failed) << ::testing::PrintToString(m->host.messages);
        replayOperations = counting.operations();
        expected = fieldSetSnapshot(*m);
      }
      const bool committed = expected == after;
      forEachCrashPoint(replayOperations, [&](uint64_t j, bool losePower) {
        SCOPED_TRACE(::testing::Message() << "commit cut at " << k << ", replay cut at " << j
                                          << (losePower ? " losing unflushed writes" : ""));
        ++tried;
        auto m = cut();
        {
          FaultInjectingFileSystem crashing(m->fs);
          crashing.crashAt(j);
          crashing.losePowerOnCrash(losePower);
          m->replay(&crashing);
        }
        const auto outcome = m->replay();
        ASSERT_NE(outcome, recovery::Outcome::failed) << ::testing::PrintToString(m->host.messages);
        const std::string problem = fieldSetProblems(*m, change, committed);
        EXPECT_EQ(problem, "");
        // Stricter than before-or-after: a cut must not turn a commit that would have been
        // finished into one undone, or the reverse.
        EXPECT_TRUE(fieldSetSnapshot(*m) == expected);
        if (problem.empty() && fieldSetSnapshot(*m) == expected) ++recovered;
      });
    }
    std::printf("%s: %d replay crash points tried, %d recovered\n", change.name, tried, recovered);
    // If each k were skipped, 0 would equal 0 below and the test would pass without trying
    // anything.
    EXPECT_GT(tried, 0);
    EXPECT_EQ(recovered, tried);
  }
}

}  // namespace
}  // namespace tolmeris::test
