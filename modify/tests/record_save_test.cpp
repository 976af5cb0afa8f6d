#include "record_save.h"

#include <gtest/gtest.h>

#include <functional>

#include "rewrite_fixture.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/index_files.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::test {
namespace {

using State = DatabaseState;

using Records = std::vector<std::vector<std::string>>;

// Takes key `key` out of field `field`'s index, as a damaged index would lack it.
void dropKey(RewriteDatabase& db, int field, const std::string& key) {
  const std::string path = "db/" + keyindex::keyIndexFileName(field, 0, 0);
  const std::string index = db.fs.get(path);
  const size_t size = 20 + keyindex::kEntryBytes;
  std::string kept;
  for (size_t at = 0; at + size <= index.size(); at += size) {
    if (keyindex::recordKey(reinterpret_cast<const uint8_t*>(index.data() + at), 20) != key)
      kept.append(index, at, size);
  }
  db.fs.put(path, kept);
}

// Saves `record` as the modification window does once it holds the lock:
// its values and entry are read first, then `meanwhile` runs (what another
// user does while the form is open), then the save, through `files` when
// given.
int save(RewriteDatabase& db, int32_t record, const std::map<size_t, std::string>& edits,
         const std::function<void()>& meanwhile = {}, FileSystem* files = nullptr) {
  FileSystem& use = files ? *files : db.fs;
  const update::Report report = [&](const char* code, const std::string& a, const std::string& b) {
    db.messages.push_back(std::string(code) + (a.empty() ? "" : ":" + a) + (b.empty() ? "" : ":" + b));
  };
  std::vector<update::FieldValue> values;
  records::RecordPnt loaded;
  if (modify::leggiPntRecord(db.fs, db.folder(), record, &loaded, report) != 1 ||
      !update::loadRecordValues(db.database(), record, &values, report))
    return -3;
  for (const auto& [i, v] : edits) {
    values[i].edited = v;
    values[i].modified = true;
  }
  if (meanwhile) meanwhile();
  auto def = use.open(db.folder() + "fdef.def", OpenMode::readWrite, Share::none);
  if (!def) return -3;
  const update::Database database{use, db.folder(), db.indexed.def, *def, 1, 1252};
  return modify::salvaRecordModificato(database, db.indexed.host, record, loaded, values, report);
}

void setTextOffset(RewriteDatabase& db, int32_t record, int32_t offset) {
  std::string pnt = db.fs.get("db/fpnt.pnt");
  packLong(offset, reinterpret_cast<uint8_t*>(pnt.data()) + (record - 1) * records::kPntEntrySize);
  db.fs.put("db/fpnt.pnt", pnt);
}

// Each way a save ends: its result, its messages, the consistency mark, what
// it wrote, and a journal that the next opening can read.
TEST(RecordSave, OutcomesLeaveTheLockMarkAndJournalAsTheCallerExpects) {
  enum class Written { nothing, theEdit, undoneByReplay };
  struct Case {
    const char* name;
    std::map<size_t, std::string> edits;
    std::function<void(RewriteDatabase&)> meanwhile;
    int result;
    std::vector<std::string> messages;
    char mark;
    Written written;
  };
  const Case cases[] = {
      {"saved", {{0, "decreto sul lavoro nuovo"}}, {}, 1, {}, 'T', Written::theEdit},
      {"deleted by another user meanwhile",
       {{0, "decreto sul lavoro nuovo"}},
       [](RewriteDatabase& db) { setTextOffset(db, 2, records::kNone); },
       -2,
       {"Q037"},
       'T',
       Written::nothing},
      {"changed by another user meanwhile",
       {{0, "decreto sul lavoro nuovo"}},
       [](RewriteDatabase& db) {
         ASSERT_EQ(db.rewrite(2, {{0, "decreto sul lavoro privato"}}), 1);
       },
       -1,
       {"S015"},
       'T',
       Written::nothing},
      {"a unique value another record holds", {{1, "A300"}}, {}, 0, {"Q046:A300:Codice"}, 'T', Written::nothing},
      {"nothing left in the record",
       {{0, ""}, {1, ""}, {2, ""}, {3, ""}, {4, ""}, {5, ""}, {6, ""}, {7, ""}, {8, ""}},
       {},
       0,
       {"E027"},
       'T',
       Written::nothing},
      {"a key missing from its index",
       {{0, "decreto sul lavoro"}},
       [](RewriteDatabase& db) { dropKey(db, 1, "pubblico"); },
       -1,
       {"S030:pubblico:db/find1.ind", "S015"},
       ' ',
       Written::undoneByReplay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    std::map<std::string, std::string> before;
    LiveView viewBefore;
    std::vector<std::string> textsBefore;
    const int result = save(db, 2, c.edits, [&] {
      if (c.meanwhile) c.meanwhile(db);
      before = dataFiles(db.fs);
      viewBefore = db.view();
      textsBefore = db.texts();
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(db.messages, c.messages);
    EXPECT_EQ(markOf(db), c.mark);
    // The journal's file is closed whatever the end: this process can open
    // it alone, as its own next opening's replay does.
    if (db.fs.exists("db/recovery.tmp")) {
      EXPECT_TRUE(db.fs.open("db/recovery.tmp", OpenMode::readWrite, Share::none));
    }
    switch (c.written) {
      case Written::nothing:
        EXPECT_TRUE(dataFiles(db.fs) == before);
        break;
      case Written::theEdit: {
        Records expected = rewriteRecords();
        for (const auto& [i, v] : c.edits) expected[1][i] = v;
        RewriteDatabase oracle(rewriteDefinition(), expected);
        const LiveView got = db.view(), want = oracle.view();
        EXPECT_TRUE(got == want) << describeDifference(got, want);
        break;
      }
      case Written::undoneByReplay: {
        EXPECT_NE(db.replay(), static_cast<int>(recovery::Outcome::failed));
        EXPECT_EQ(markOf(db), 'T');
        const LiveView got = db.view();
        EXPECT_TRUE(got == viewBefore) << describeDifference(got, viewBefore);
        EXPECT_EQ(db.texts(), textsBefore);
        break;
      }
    }
  }
}

// The form's slots, loaded from the stored text as the window loads them,
// edited as the editors leave them, give the values that the save stores:
// an oracle indexed from the edited records agrees.
TEST(RecordSave, TheFormsSlotsSaveAsRecordFilesHoldTheirValues) {
  struct Case {
    const char* name;
    size_t field;
    modify::SlotValue edited;
    std::string recordFile;  // the value in the form of record files
  };
  using modify::SlotValue;
  const Case cases[] = {
      {"a full text", 0, SlotValue::ofText("un testo nuovo"), "un testo nuovo"},
      {"a list", 3, SlotValue::ofList({"due", "cinque"}), "due|cinque"},
      {"a span list", 4, SlotValue::ofList({"diritto nuovo", "lavoro"}), "diritto nuovo|lavoro"},
      {"structure rows", 5, SlotValue::ofList({"legge|05052021", "decreto|01022020"}),
       "legge|05052021\r\ndecreto|01022020"},
      {"images", 7, SlotValue::ofList({"x.tif", "y.tif"}), "x.tif|y.tif"},
      {"an emptied field", 8, SlotValue{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    std::vector<modify::FormField> fields;
    std::vector<modify::FieldSlot> slots;
    for (const auto& f : db.indexed.def.fields) {
      fields.push_back({f.name, f.code, f.type, f.length, f.number, {}});
      modify::FieldSlot slot;
      slot.name = f.name;
      slot.type = f.type;
      slot.length = f.length;
      slot.fieldNumber = f.number;
      slots.push_back(slot);
    }
    ASSERT_TRUE(modify::caricaValoriRecord(db.texts()[0], fields, slots));
    slots[c.field].edited = c.edited;
    slots[c.field].modified = true;
    std::vector<modify::FieldValue> stored;
    ASSERT_TRUE(update::loadRecordValues(db.database(), 1, &stored, {}));
    const auto values = modify::valoriDaSalvare(fields, slots, stored);
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i].modified, i == c.field) << i;
    EXPECT_EQ(values[c.field].edited, c.recordFile);
    records::RecordPnt loaded;
    ASSERT_EQ(modify::leggiPntRecord(db.fs, "db/", 1, &loaded, {}), 1);
    auto def = db.fs.open("db/fdef.def", OpenMode::readWrite, Share::none);
    ASSERT_TRUE(def);
    const update::Database locked{db.fs, "db/", db.indexed.def, *def, 1, 1252};
    ASSERT_EQ(modify::salvaRecordModificato(locked, db.indexed.host, 1, loaded, values, {}), 1);
    def.reset();
    Records expected = rewriteRecords();
    expected[0][c.field] = c.recordFile;
    RewriteDatabase oracle(rewriteDefinition(), expected);
    const LiveView got = db.view(), want = oracle.view();
    EXPECT_TRUE(got == want) << describeDifference(got, want);
    EXPECT_EQ(db.texts(), oracle.texts());
  }
}

// The record's entry is read where the caller says: a missing pointer file
// and a number past its end are told apart from a deleted record.
TEST(RecordSave, TheEntryReadTellsDeletedFromUnreadable) {
  RewriteDatabase db(rewriteDefinition(), rewriteRecords());
  std::vector<std::string> messages;
  const modify::Report report = [&](const char* code, const std::string& a, const std::string&) {
    messages.push_back(std::string(code) + ":" + a);
  };
  records::RecordPnt entry;
  EXPECT_EQ(modify::leggiPntRecord(db.fs, "db/", 3, &entry, report), 1);
  EXPECT_GE(entry.textOffset, 0);
  setTextOffset(db, 3, records::kNone);
  EXPECT_EQ(modify::leggiPntRecord(db.fs, "db/", 3, &entry, report), 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(modify::leggiPntRecord(db.fs, "db/", 4, &entry, report), -1);
  db.fs.remove("db/fpnt.pnt");
  EXPECT_EQ(modify::leggiPntRecord(db.fs, "db/", 1, &entry, report), -1);
  EXPECT_EQ(messages, (std::vector<std::string>{"F003:db/fpnt.pnt", "F002:db/fpnt.pnt"}));
}

// A save that finds the journal of an update cut short replays it first, so
// that the earlier update is undone and not lost under the new journal.
TEST(RecordSave, AnUnfinishedUpdateIsRepairedBeforeTheSave) {
  RewriteDatabase db(rewriteDefinition(), rewriteRecords());
  // A save of record 2 cut off half-way through its writes.
  uint64_t operations = 0;
  {
    RewriteDatabase counted(rewriteDefinition(), rewriteRecords());
    FaultInjectingFileSystem counting(counted.fs);
    ASSERT_EQ(save(counted, 2, {{0, "decreto sul lavoro nuovo"}}, {}, &counting), 1);
    operations = counting.operations();
  }
  {
    FaultInjectingFileSystem crashing(db.fs);
    crashing.crashAt(operations / 2);
    save(db, 2, {{0, "decreto sul lavoro nuovo"}}, {}, &crashing);
  }
  ASSERT_EQ(markOf(db), ' ');
  db.messages.clear();
  ASSERT_EQ(save(db, 3, {{0, "bilancio dello stato"}}), 1);
  EXPECT_TRUE(db.messages.empty()) << ::testing::PrintToString(db.messages);
  Records expected = rewriteRecords();
  expected[2][0] = "bilancio dello stato";
  RewriteDatabase oracle(rewriteDefinition(), expected);
  const LiveView got = db.view(), want = oracle.view();
  EXPECT_TRUE(got == want) << describeDifference(got, want);
}

std::vector<uint16_t> logKinds(RewriteDatabase& db) {
  const std::string log = db.fs.exists("db/flogdb.log") ? db.fs.get("db/flogdb.log") : std::string();
  std::vector<uint16_t> kinds;
  for (const auto& e : deletion_log::readEntries({reinterpret_cast<const uint8_t*>(log.data()), log.size()}))
    kinds.push_back(e.kind);
  return kinds;
}

// The save from the journal's beginning to the log pair, cut at each write:
// a fresh opening (the replay) finds the database as it was before the save,
// with nothing of it in the log, or as the save left it, with both texts
// logged, links included.
TEST(RecordSaveCrash, EveryCrashPointFromTheJournalToTheLogPairRecovers) {
  const std::map<size_t, std::string> edits = {{0, "decreto agile nuovissimo lavoro lavoro"},
                                               {1, "A999"},
                                               {4, "lavoro|nuova materia"},
                                               {5, "regolamento|01012001\r\nlegge|03032022"},
                                               {7, "z.tif"}};
  const auto prepare = [](RewriteDatabase& db) {
    std::vector<size_t> at;
    db.setLinks(2, rewriteLinks(&at), 0);
  };
  const auto run = [&](RewriteDatabase& db, FileSystem& files) { return save(db, 2, edits, {}, &files); };

  RewriteDatabase pristine(rewriteDefinition(), rewriteRecords());
  prepare(pristine);
  const State before = stateOf(pristine);
  uint64_t operations = 0;
  State updated;
  {
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    prepare(db);
    FaultInjectingFileSystem counting(db.fs);
    ASSERT_EQ(run(db, counting), 1) << ::testing::PrintToString(db.messages);
    operations = counting.operations();
    updated = stateOf(db);
    ASSERT_EQ(logKinds(db), (std::vector<uint16_t>{deletion_log::kOldText, deletion_log::kNewText}));
  }
  ASSERT_FALSE(updated == before);

  int tried = 0, recovered = 0;
  forEachCrashPoint(operations, [&](uint64_t k, bool losePower) {
    SCOPED_TRACE(::testing::Message() << "crash at " << k << (losePower ? " losing unflushed writes" : ""));
    ++tried;
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    prepare(db);
    {
      FaultInjectingFileSystem crashing(db.fs);
      crashing.crashAt(k);
      crashing.losePowerOnCrash(losePower);
      run(db, crashing);
    }
    const bool whole = markOf(db) == 'T' && stateOf(db) == updated;
    const int outcome = db.replay();
    const State after = stateOf(db);
    const State& expected = whole ? updated : before;
    EXPECT_TRUE(after == expected) << describeDifference(after.view, expected.view);
    // The log holds both texts of a save that stands, and none of one undone.
    const std::vector<uint16_t> kinds = logKinds(db);
    const std::vector<uint16_t> pair = {deletion_log::kOldText, deletion_log::kNewText};
    const bool logSound = whole ? kinds == pair : kinds.empty();
    EXPECT_TRUE(logSound) << ::testing::PrintToString(kinds);
    if (outcome != static_cast<int>(recovery::Outcome::failed) && after == expected && logSound) ++recovered;
  });
  std::printf("save crash points: %d tried, %d recovered\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
}

}  // namespace
}  // namespace tolmeris::test
