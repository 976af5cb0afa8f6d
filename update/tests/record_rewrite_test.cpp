#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "forwarding_file_system.h"
#include "rewrite_fixture.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::test {
namespace {

using Records = std::vector<std::vector<std::string>>;

struct Edit {
  int32_t record;
  std::map<size_t, std::string> fields;
};

struct OracleCase {
  const char* name;
  std::vector<Edit> edits;
};

// Makes `edits` on `db` (made from `records`): the modified database answers
// every query as a database indexed from the edited records does, and stores
// the same texts.
void expectEditsAsIndexed(RewriteDatabase& db, Records expected, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) {
    ASSERT_EQ(db.rewrite(e.record, e.fields), 1) << ::testing::PrintToString(db.messages);
    for (const auto& [i, v] : e.fields) expected[static_cast<size_t>(e.record - 1)][i] = v;
  }
  RewriteDatabase oracle(rewriteDefinition(), expected);
  const LiveView got = db.view();
  const LiveView want = oracle.view();
  EXPECT_TRUE(got == want) << describeDifference(got, want);
  EXPECT_EQ(db.texts(), oracle.texts());
  EXPECT_TRUE(db.messages.empty()) << ::testing::PrintToString(db.messages);
}

// After each case's edits, the database is as one indexed from the edited
// records.
TEST(RecordRewrite, EqualsAnIndexBuiltFromTheEditedRecords) {
  const OracleCase cases[] = {
      {"words x y x become x z", {{1, {{0, "lavoro agile lavoro"}}}, {1, {{0, "lavoro nuovo"}}}}},
      {"an unchanged value touches no key", {{2, {{0, "decreto sul lavoro pubblico"}}}}},
      {"a unique code changes", {{1, {{1, "A400"}}}}},
      {"a date changes", {{2, {{2, "31122019"}}}}},
      {"list values come and go", {{1, {{3, "due|quattro|cinque"}}}}},
      {"span list words and positions", {{3, {{4, "lavoro agile|civile del lavoro"}}}}},
      {"structure rows change", {{1, {{5, "legge|05052021\r\ndecreto|01022020\r\nlegge delega|"}}}}},
      {"an integer keeps its padded key", {{1, {{6, "0012"}}}, {2, {{6, "45"}}}}},
      {"images emptied and set", {{1, {{7, ""}}}, {2, {{7, "d.tif|e.tif"}}}}},
      {"a span's words change", {{3, {{8, "Verdi Antonio Giuseppe"}}}}},
      {"a long word keys its first 20 letters",
       {{1, {{0, "precipitevolissimevolmente e precipitevolissimevolmentissimo"}}}}},
      {"the only record of a key leaves it", {{2, {{0, "decreto sul pubblico"}}}}},
      {"a key held in bitmap runs loses a record", {{2, {{0, "decreto pubblico"}}}, {3, {{0, "bilancio"}}}}},
      {"a key gains a record in bitmap runs", {{2, {{3, "uno|tre"}}}}},
      {"a word that continues a key is a key of its own", {{2, {{0, "decreto lavor lavorone"}}}}},
      {"a block emptied then another record added",
       {{2, {{0, "agile decreto"}}}, {2, {{0, "decreto"}}}, {3, {{0, "agile stato"}}}}},
      {"every field at once",
       {{2,
         {{0, "nuovo testo del decreto"},
          {1, "A250"},
          {2, "15081999"},
          {3, "sette"},
          {4, "bilancio"},
          {5, "regolamento|01012001"},
          {6, "99"},
          {7, "f.tif"},
          {8, "Neri"}}}}},
      {"a field emptied and filled again", {{1, {{4, ""}}}, {1, {{4, "diritto civile"}}}}},
  };
  for (const OracleCase& c : cases) {
    SCOPED_TRACE(c.name);
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    expectEditsAsIndexed(db, rewriteRecords(), c.edits);
  }
}

// A full-text index too large to be read whole is searched for the changed
// keys: the same edits leave the same database as on the small one.
TEST(RecordRewrite, AKeyIndexTooLargeToReadWholeIsSearched) {
  Records records = rewriteRecords();
  for (int r = 0; r < 150; ++r) {
    std::vector<std::string> fields = records[2];
    fields[0].clear();
    for (int w = 0; w < 60; ++w) fields[0] += "parola" + std::to_string(r * 60 + w) + " ";
    fields[0] += "lavoro";
    fields[1] = "A" + std::to_string(500 + r);
    records.push_back(fields);
  }
  const std::vector<Edit> edits = {{1, {{0, "lavoro agile lavoro"}}},
                                   {2, {{0, "decreto pubblico parola17"}}},
                                   {3, {{0, "bilancio"}}},
                                   {40, {{0, "nuovo lavoro parola9000"}}}};
  RewriteDatabase db(rewriteDefinition(), records);
  size_t largest = 0;
  for (const auto& [name, bytes] : db.fs.files())
    if (name.ends_with(".ind") && name.find("/find") != std::string::npos) largest = std::max(largest, bytes->size());
  ASSERT_GT(largest, size_t{256} << 10);  // the search's road, not the read whole
  expectEditsAsIndexed(db, records, edits);
}

// Keys written blank-padded (as other writers leave them) are found and
// updated where they lie, never inserted a second time.
TEST(RecordRewrite, ABlankPaddedKeyIsUpdatedNotInsertedAgain) {
  RewriteDatabase db(rewriteDefinition(), rewriteRecords());
  const std::string path = "db/" + keyindex::keyIndexFileName(4, 0, 0);
  std::string index = db.fs.get(path);
  const size_t record = 15 + keyindex::kEntryBytes;
  for (size_t at = 0; at + record <= index.size(); at += record) {
    const size_t end = index.find('\0', at);
    if (end < at + 15)
      std::fill(index.begin() + static_cast<std::ptrdiff_t>(end), index.begin() + static_cast<std::ptrdiff_t>(at + 15),
                ' ');
  }
  db.fs.put(path, index);
  ASSERT_EQ(db.rewrite(3, {{3, "tre|due|uno"}}), 1);
  EXPECT_EQ(db.fs.get(path).size(), index.size());
  Records expected = rewriteRecords();
  expected[2][3] = "tre|due|uno";
  RewriteDatabase oracle(rewriteDefinition(), expected);
  EXPECT_TRUE(db.view() == oracle.view()) << describeDifference(db.view(), oracle.view());
}

// The values analysed before the lock are taken while the record, its
// values and the edits are those they were made from, and the rewrite then
// leaves what a fresh index of the edited records holds; an analysis made
// for other edits, another record or values rewritten since is not taken.
TEST(RecordRewrite, ValuesPreparedBeforeTheLockAreTakenOnlyWhileTheyHold) {
  const std::map<size_t, std::string> edits = {{0, "decreto agile nuovissimo lavoro lavoro"}, {4, "lavoro|nuova materia"}};
  const std::map<size_t, std::string> between = {{0, "bilancio consuntivo del comune"}};
  struct Case {
    const char* what;
    int32_t preparedFor;
    std::map<size_t, std::string> preparedEdits;
    bool rewrittenBetween;
  };
  const Case cases[] = {{"as prepared", 2, edits, false},
                        {"prepared for other edits", 2, {{0, "legge quadro"}}, false},
                        {"prepared for another record", 3, edits, false},
                        {"rewritten since", 2, edits, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    update::PreparedRewrite prepared;
    ASSERT_TRUE(db.prepare(c.preparedFor, c.preparedEdits, &prepared));
    EXPECT_FALSE(prepared.edited.keyRecords.empty());
    Records expected = rewriteRecords();
    if (c.rewrittenBetween) {
      ASSERT_EQ(db.rewrite(2, between), 1) << ::testing::PrintToString(db.messages);
      expected[1][0] = between.at(0);
    }
    ASSERT_EQ(db.rewrite(2, edits, nullptr, &prepared), 1) << ::testing::PrintToString(db.messages);
    for (const auto& [i, v] : edits) expected[1][i] = v;
    RewriteDatabase oracle(rewriteDefinition(), expected);
    EXPECT_TRUE(db.view() == oracle.view()) << describeDifference(db.view(), oracle.view());
    EXPECT_TRUE(db.messages.empty()) << ::testing::PrintToString(db.messages);
  }
  // While it holds the analysis is taken as it stands: one swapped for that
  // of other words is what the record gets.
  RewriteDatabase db(rewriteDefinition(), rewriteRecords());
  update::PreparedRewrite prepared, other;
  ASSERT_TRUE(db.prepare(2, {{0, "legge quadro"}}, &prepared));
  ASSERT_TRUE(db.prepare(2, {{0, "decreto agile"}}, &other));
  prepared.edited = other.edited;
  ASSERT_EQ(db.rewrite(2, {{0, "legge quadro"}}, nullptr, &prepared), 1);
  Records expected = rewriteRecords();
  expected[1][0] = "decreto agile";
  RewriteDatabase oracle(rewriteDefinition(), expected);
  EXPECT_TRUE(db.view() == oracle.view()) << describeDifference(db.view(), oracle.view());
  // A typed automatic number is settled under the lock, and a record that
  // cannot be read leaves the analysis to it.
  EXPECT_FALSE(db.prepare(2, {{1, "A999"}}, &prepared));
  EXPECT_FALSE(db.prepare(9, edits, &prepared));
}

TEST(RecordRewrite, CodedTextsAreStoredCodedAndReadBack) {
  RewriteDatabase db(rewriteDefinition(true), rewriteRecords());
  ASSERT_EQ(db.rewrite(2, {{0, "testo nuovo"}}), 1);
  Records expected = rewriteRecords();
  expected[1][0] = "testo nuovo";
  RewriteDatabase oracle(rewriteDefinition(true), expected);
  EXPECT_EQ(db.texts(), oracle.texts());
  EXPECT_TRUE(db.view() == oracle.view());
}

// Everything but the journal and the definition's mark.
TEST(RecordRewrite, ATakenUniqueValueRefusesBeforeAnyWrite) {
  RewriteDatabase db(rewriteDefinition(), rewriteRecords());
  const auto before = dataFiles(db.fs);
  // The code of record 2, given to record 1 together with other changes.
  EXPECT_EQ(db.rewrite(1, {{0, "testo diverso"}, {1, "A200"}}), 0);
  EXPECT_EQ(db.messages, std::vector<std::string>{"Q046:A200:Codice"});
  EXPECT_TRUE(dataFiles(db.fs) == before);
  // Its own value passes.
  db.messages.clear();
  EXPECT_EQ(db.rewrite(1, {{1, "A100"}, {0, "testo diverso"}}), 1);
}

// A typed automatic number: its form and uniqueness are checked before
// anything is written; a number at or past the counter moves it on (raised
// to the counter when another user took it meanwhile), one below it leaves
// it alone.
TEST(RecordRewrite, ATypedAutomaticNumberIsCheckedAndTakesItsNumber) {
  struct Case {
    const char* name;
    int32_t counterNow;  // fdef.def's counter when the rewrite runs (the record was read at 400)
    const char* typed;
    int result;
    std::vector<std::string> messages;
    const char* stored;  // the code stored and keyed afterwards
    int32_t counterAfter;
  };
  const Case cases[] = {
      {"too few digits", 400, "A12", 0, {"E022:Codice:3"}, "A100", 400},
      {"digits then letters", 400, "A12x", 0, {"E022:Codice:3"}, "A100", 400},
      {"another prefix", 400, "B123", 0, {"E025:Codice:A"}, "A100", 400},
      {"the code of another record", 400, "A300", 0, {"Q046:A300:Codice"}, "A100", 400},
      {"its own code again", 400, "A100", 1, {}, "A100", 400},
      {"a free number below the counter", 400, "A050", 1, {}, "A050", 400},
      {"the counter's own number", 400, "A400", 1, {}, "A400", 401},
      {"a number past the counter", 400, "A450", 1, {}, "A450", 451},
      {"a number another user took meanwhile", 500, "A420", 1, {"E024:Codice"}, "A500", 501},
      {"a number past the raised counter", 500, "A600", 1, {}, "A600", 601},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    db.setCodeCounter(c.counterNow);
    const auto before = dataFiles(db.fs);
    EXPECT_EQ(db.rewrite(1, {{0, "testo diverso"}, {1, c.typed}}), c.result);
    EXPECT_EQ(db.messages, c.messages);
    EXPECT_EQ(db.codeCounter(), c.counterAfter);
    if (c.result == 0) {
      EXPECT_TRUE(dataFiles(db.fs) == before);
    }
    const LiveView view = db.view();
    EXPECT_EQ(view.count({keyindex::keyIndexFileName(2, 0, 0), c.stored}), 1u);
    EXPECT_EQ(view.count({keyindex::keyIndexFileName(2, 0, 0), "A100"}), std::string(c.stored) == "A100" ? 1u : 0u);
    EXPECT_NE(db.texts()[0].find(c.stored), std::string::npos);
  }
}

// A number raised to the counter is looked up too: a code already held
// (here left behind a counter set back by hand) refuses the rewrite.
TEST(RecordRewrite, ARaisedAutomaticNumberAlreadyHeldRefuses) {
  RewriteDatabase db(rewriteDefinition(), rewriteRecords());
  ASSERT_EQ(db.rewrite(1, {{1, "A450"}}), 1);
  db.setCodeCounter(450);
  const auto before = dataFiles(db.fs);
  EXPECT_EQ(db.rewrite(2, {{1, "A420"}}), 0);
  EXPECT_EQ(db.messages, (std::vector<std::string>{"E024:Codice", "Q046:A450:Codice"}));
  EXPECT_EQ(db.codeCounter(), 450);
  EXPECT_TRUE(dataFiles(db.fs) == before);
}

// The values of a modified table field join the field's value list, once
// each; an unmodified field and a refused rewrite add none.
TEST(RecordRewrite, ModifiedTableValuesJoinTheFieldsValueList) {
  auto fields = rewriteFields();
  fields.push_back(indexField(10, "Tipo", "TAB", kTable, 12));
  fields.push_back(indexField(11, "Voci", "TBM", kTableMulti, 10));
  fields.push_back(indexField(12, "Fonte", "TBS", kTableSpan, 12));
  KeyOptions options;
  options.wordPositions = 1;
  Records records = rewriteRecords();
  for (auto& r : records) r.insert(r.end(), {"legge", "uno|due", "gazzetta"});
  const auto table = [](std::initializer_list<std::string> values, size_t length) {
    std::string bytes;
    for (const auto& v : values) bytes += v + std::string(length - v.size(), '\0');
    return bytes;
  };
  struct Case {
    const char* name;
    std::map<size_t, std::string> edits;
    int result;
    std::string ft10, ft11, ft12;
  };
  const Case cases[] = {
      {"a new value is appended", {{9, "decreto"}}, 1, table({"legge", "decreto"}, 12), table({"uno"}, 10), ""},
      {"a value already listed is not", {{9, "legge  "}}, 1, table({"legge"}, 12), table({"uno"}, 10), ""},
      {"list values, each once",
       {{10, "due|tre |uno||tre"}},
       1,
       table({"legge"}, 12),
       table({"uno", "due", "tre"}, 10),
       ""},
      {"a span field's value",
       {{11, "bollettino"}},
       1,
       table({"legge"}, 12),
       table({"uno"}, 10),
       table({"bollettino"}, 12)},
      {"an unmodified field adds nothing", {{0, "testo"}}, 1, table({"legge"}, 12), table({"uno"}, 10), ""},
      {"a refused rewrite adds nothing",
       {{9, "decreto"}, {1, "A300"}},
       0,
       table({"legge"}, 12),
       table({"uno"}, 10),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewriteDatabase db(rewriteDefinition(fields, options), records);
    db.fs.put("db/ft10.tab", table({"legge"}, 12));
    db.fs.put("db/ft11.tab", table({"uno"}, 10));
    EXPECT_EQ(db.rewrite(1, c.edits), c.result) << ::testing::PrintToString(db.messages);
    EXPECT_EQ(db.fs.get("db/ft10.tab"), c.ft10);
    EXPECT_EQ(db.fs.get("db/ft11.tab"), c.ft11);
    EXPECT_EQ(db.fs.exists("db/ft12.tab") ? db.fs.get("db/ft12.tab") : "", c.ft12);
  }
}

// An edited value that indexing would refuse is told by its field's check
// and refuses the rewrite before anything is written.
TEST(RecordRewrite, AnEditedValueThatIndexingRefusesIsReported) {
  struct Case {
    const char* name;
    size_t field;
    const char* value;
    std::string message;
  };
  const Case cases[] = {
      {"a day past the month", 2, "32012020", "E004"},
      {"a date with letters", 2, "0101abcd", "E004"},
      {"an integer with letters", 6, "12a", "E013"},
      {"an integer longer than its field", 6, "1234567", "E056:1234567:Numero"},
      {"a list value with a reserved character", 3, "uno|d#ue", "E046:#"},
      {"a span longer than its field", 8, "Rossi Mario Giuseppe Antonio Luigi",
       "E056:Rossi Mario Giuseppe Antonio Luigi:Autore"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    const auto before = dataFiles(db.fs);
    EXPECT_EQ(db.rewrite(1, {{0, "testo diverso"}, {c.field, c.value}}), 0);
    EXPECT_EQ(db.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(dataFiles(db.fs) == before);
  }
}

TEST(RecordRewrite, ARecordLeftWithoutValuesRefuses) {
  RewriteDatabase db(rewriteDefinition(), rewriteRecords());
  const auto before = dataFiles(db.fs);
  std::map<size_t, std::string> empty;
  for (size_t i = 0; i < rewriteFields().size(); ++i) empty[i] = "";
  EXPECT_EQ(db.rewrite(2, empty), 0);
  EXPECT_EQ(db.messages, std::vector<std::string>{"E027"});
  EXPECT_TRUE(dataFiles(db.fs) == before);
}

TEST(RecordRewrite, AUniqueSubFieldValueTakenElsewhereRefuses) {
  auto fields = rewriteFields();
  fields[5].subFields[0].checks.noDuplicates = true;
  KeyOptions options;
  RewriteDatabase db(rewriteDefinition(fields, options), rewriteRecords());
  const auto before = dataFiles(db.fs);
  EXPECT_EQ(db.rewrite(3, {{5, "decreto legge|"}}), 0);
  EXPECT_EQ(db.messages, std::vector<std::string>{"Q046:decreto legge:Tipo"});
  EXPECT_TRUE(dataFiles(db.fs) == before);
}

TEST(RecordRewrite, AKeyMissingFromItsIndexFailsWithItsOwnMessage) {
  RewriteDatabase db(rewriteDefinition(), rewriteRecords());
  // An index that lost the key "pubblico" (only record 2 holds it).
  const std::string path = "db/" + keyindex::keyIndexFileName(1, 0, 0);
  std::string index = db.fs.get(path);
  const size_t record = 20 + keyindex::kEntryBytes;
  std::string kept;
  for (size_t at = 0; at + record <= index.size(); at += record) {
    if (keyindex::recordKey(reinterpret_cast<const uint8_t*>(index.data() + at), 20) != "pubblico")
      kept.append(index, at, record);
  }
  ASSERT_LT(kept.size(), index.size());
  db.fs.put(path, kept);
  EXPECT_EQ(db.rewrite(2, {{0, "decreto sul lavoro"}}), -1);
  ASSERT_FALSE(db.messages.empty());
  EXPECT_EQ(db.messages.back(), "S030:pubblico:db/find1.ind");
}

// The span links anchored in a modified field are marked deleted where they
// stand; whole-record links, links of other fields and deleted links stay.
TEST(RecordRewrite, SpanLinksOfModifiedFieldsAreMarkedDeleted) {
  std::vector<size_t> at;
  const std::string links = rewriteLinks(&at);
  struct Case {
    const char* name;
    std::map<size_t, std::string> edits;
    std::vector<size_t> deleted;  // the links (by place in the chain) marked deleted
  };
  const Case cases[] = {
      {"the full text", {{0, "decreto sul lavoro"}}, {0}},
      {"the author and the span list", {{8, "Bianchi Carlo"}, {4, "diritto civile"}}, {2, 4}},
      {"the code: its link is deleted already", {{1, "A450"}}, {}},
      {"a field without links", {{2, "31122019"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    db.setLinks(2, links, 0);
    ASSERT_EQ(db.rewrite(2, c.edits), 1) << ::testing::PrintToString(db.messages);
    std::string expected = links;
    for (size_t i : c.deleted) expected[at[i] + 4] = 0;
    EXPECT_EQ(db.links(), expected);
  }
}

// A damaged chain is refused before its file is written; the replay gives
// the record back. Without the link file its head names: "F002".
TEST(RecordRewrite, ADamagedLinkChainFailsTheRewrite) {
  std::vector<size_t> at;
  const std::string links = rewriteLinks(&at);
  std::string looping = links;
  packLong(static_cast<int32_t>(at[1]), looping.data() + looping.size() - 4);
  struct Case {
    const char* name;
    std::string file;
    int32_t head;
    const char* message;
  };
  const Case cases[] = {
      {"a loop", looping, 0, "F003:db/pntlink.pnt"},
      {"a head past the file", links, static_cast<int32_t>(links.size()), "F003:db/pntlink.pnt"},
      {"no link file", "", 0, "F002:db/pntlink.pnt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    db.setLinks(2, c.file, c.head);
    if (c.file.empty()) db.fs.remove("db/pntlink.pnt");
    const std::vector<std::string> texts = db.texts();
    const LiveView view = db.view();
    EXPECT_EQ(db.rewrite(2, {{0, "decreto sul lavoro"}}), -1);
    ASSERT_FALSE(db.messages.empty());
    EXPECT_EQ(db.messages.back(), c.message);
    EXPECT_EQ(db.links(), c.file);
    EXPECT_EQ(db.replay(), static_cast<int>(recovery::Outcome::repaired));
    EXPECT_EQ(db.texts(), texts);
    EXPECT_EQ(db.view(), view);
  }
}

// Memory that runs out part-way: "G001", -1, and the replay gives the record
// back. The link file's opening stands for the allocation that fails.
TEST(RecordRewrite, RunningOutOfMemoryFailsWithG001) {
  class NoMemoryAtLinks final : public ForwardingFileSystem {
   public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
      if (path.ends_with(links::kLinkFile)) throw std::bad_alloc();
      return ForwardingFileSystem::open(path, mode, share, error);
    }
  };
  RewriteDatabase db(rewriteDefinition(), rewriteRecords());
  std::vector<size_t> at;
  db.setLinks(2, rewriteLinks(&at), 0);
  const std::vector<std::string> texts = db.texts();
  NoMemoryAtLinks files(db.fs);
  EXPECT_EQ(db.rewrite(2, {{0, "decreto sul lavoro"}}, &files), -1);
  EXPECT_EQ(db.messages, std::vector<std::string>{"G001"});
  EXPECT_EQ(db.replay(), static_cast<int>(recovery::Outcome::repaired));
  EXPECT_EQ(db.texts(), texts);
}

// Damaged files are refused with "F003" before anything is written into them.
TEST(RecordRewrite, DamagedFilesAreRefused) {
  struct Case {
    const char* name;
    const char* file;  // the damaged file
    std::function<void(std::string&, const keyindex::KeyEntry&, size_t keyAt)> damage;
  };
  // Each damages what the key "pubblico" (record 2 alone) leads to.
  const Case cases[] = {
      {"pool byte 0", "find1.ind", [](std::string& f, const keyindex::KeyEntry&, size_t at) { f[at + 24] = 0; }},
      {"postings past the pool", "find1.ind",
       [](std::string& f, const keyindex::KeyEntry&, size_t at) { packLong(1 << 20, f.data() + at + 20); }},
      {"a list longer than the pool", "fstrbin1.pnt",
       [](std::string& f, const keyindex::KeyEntry& e, size_t) { packLong(1 << 20, f.data() + e.postings); }},
      {"an adjacency loop", "fadj1.ind",
       [](std::string& f, const keyindex::KeyEntry& e, size_t) {
         const int32_t length = unpackLong(f.data() + e.adjacency);
         packLong(e.adjacency, f.data() + e.adjacency + 4 + length);
         // The loop is reached only when record 2 is not in the first block.
         packLong(99, f.data() + e.adjacency + 4);
       }},
      {"a block length past the file", "fadj1.ind",
       [](std::string& f, const keyindex::KeyEntry& e, size_t) { packLong(1 << 20, f.data() + e.adjacency); }},
      {"an offset table outside the text", "ftext.ind",
       [](std::string& f, const keyindex::KeyEntry&, size_t) {
         const size_t second = f.find("decreto sul lavoro");
         packLong(1 << 20, f.data() + second - 9 * 4);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RewriteDatabase db(rewriteDefinition(), rewriteRecords());
    const std::string indexPath = "db/find1.ind";
    const std::string index = db.fs.get(indexPath);
    auto file = db.fs.open(indexPath, OpenMode::read);
    const int64_t at = keyindex::findKey(*file, 20, "pubblico");
    ASSERT_GE(at, 0);
    const auto entry = keyindex::decodeKeyEntry(reinterpret_cast<const uint8_t*>(index.data() + at), 20);
    std::string bytes = db.fs.get(std::string("db/") + c.file);
    c.damage(bytes, entry, static_cast<size_t>(at));
    db.fs.put(std::string("db/") + c.file, bytes);
    EXPECT_EQ(db.rewrite(2, {{0, "decreto sul lavoro"}}), -1);
    ASSERT_FALSE(db.messages.empty());
    EXPECT_TRUE(db.messages.back().starts_with("F003")) << db.messages.back();
    EXPECT_EQ(db.fs.get(std::string("db/") + c.file), bytes);
  }
}

TEST(RecordRewrite, AShortWriteToTheTextsFailsBeforeTheEntryIsRepointed) {
  RewriteDatabase db(rewriteDefinition(), rewriteRecords());
  const std::string pntBefore = db.fs.get("db/fpnt.pnt");
  // Count the operations, then fail the write of the new text.
  uint64_t textWrite = 0;
  {
    RewriteDatabase probe(rewriteDefinition(), rewriteRecords());
    FaultInjectingFileSystem counting(probe.fs);
    ASSERT_EQ(probe.rewrite(2, {{0, "testo nuovo"}}, &counting), 1);
    // The text goes to the end of ftext.ind after the indexes: find its write
    // as the one that makes ftext.ind grow.
    const size_t before = db.fs.get("db/ftext.ind").size();
    for (uint64_t k = 1; k <= counting.operations() && !textWrite; ++k) {
      RewriteDatabase trial(rewriteDefinition(), rewriteRecords());
      FaultInjectingFileSystem failing(trial.fs);
      failing.failAt(k);
      const int result = trial.rewrite(2, {{0, "testo nuovo"}}, &failing);
      if (result == -1 && trial.fs.get("db/ftext.ind").size() == before && !trial.messages.empty() &&
          trial.messages.back().starts_with("F008:db/ftext.ind"))
        textWrite = k;
    }
  }
  ASSERT_NE(textWrite, 0u) << "no failing write of the text was found";
  FaultInjectingFileSystem failing(db.fs);
  failing.failAt(textWrite);
  EXPECT_EQ(db.rewrite(2, {{0, "testo nuovo"}}, &failing), -1);
  EXPECT_EQ(db.fs.get("db/fpnt.pnt"), pntBefore);
  // The replay gives back the record's keys.
  EXPECT_EQ(db.replay(), static_cast<int>(recovery::Outcome::repaired));
  RewriteDatabase oracle(rewriteDefinition(), rewriteRecords());
  EXPECT_TRUE(db.view() == oracle.view()) << describeDifference(db.view(), oracle.view());
}

TEST(RecordRewrite, ADictionaryValueWithoutACodeRefuses) {
  auto fields = rewriteFields();
  fields.push_back(indexField(10, "Tema", "TEM", kDictionary, 20));
  KeyOptions options;
  options.wordPositions = 1;
  Records records = rewriteRecords();
  for (auto& r : records) r.push_back("");
  RewriteDatabase db(rewriteDefinition(fields, options), records);
  db.indexed.host.dictionary["lavoro"] = "1.2";
  const auto before = dataFiles(db.fs);
  EXPECT_EQ(db.rewrite(1, {{9, "ignoto"}}), 0);
  EXPECT_EQ(db.messages, std::vector<std::string>{"Q047:ignoto"});
  EXPECT_TRUE(dataFiles(db.fs) == before);
  db.messages.clear();
  EXPECT_EQ(db.rewrite(1, {{9, "lavoro"}}), 1);
  EXPECT_TRUE(db.view().count({keyindex::keyIndexFileName(10, 0, 0), "1.2"}));
}

// Record 126 stores its automatic code with the byte "~" (its number's low
// byte): the code is carried over by the text's offset table, whole.
TEST(RecordRewrite, AnAutomaticCodeHoldingTheValueEndIsCarriedOver) {
  std::vector<definition::FieldEntry> fields = {indexField(1, "Testo", "TES", kFullText, 20),
                                                indexField(2, "Codice", "ACO", kAutomaticCode, 12)};
  KeyOptions options;
  options.wordPositions = 1;
  Records records;
  for (int r = 1; r <= 127; ++r) records.push_back({"atto numero " + std::to_string(r), ""});
  RewriteDatabase db(rewriteDefinition(fields, options), records);
  ASSERT_NE(db.texts()[125].find(std::string("Codice~\0\0\0~", 11)), std::string::npos);
  ASSERT_EQ(db.rewrite(126, {{0, "atto modificato"}}), 1) << ::testing::PrintToString(db.messages);
  records[125][0] = "atto modificato";
  RewriteDatabase oracle(rewriteDefinition(fields, options), records);
  EXPECT_EQ(db.texts(), oracle.texts());
  EXPECT_TRUE(db.view() == oracle.view());
}

TEST(RecordRewrite, AMillionCharacterTextIsRewritten) {
  RewriteDatabase db(rewriteDefinition(), rewriteRecords());
  std::string text;
  for (int i = 0; text.size() < 1000000; ++i) text += "parola" + std::to_string(i % 20000) + " ";
  ASSERT_EQ(db.rewrite(2, {{0, text}}), 1);
  Records expected = rewriteRecords();
  expected[1][0] = text;
  RewriteDatabase oracle(rewriteDefinition(), expected);
  EXPECT_TRUE(db.view() == oracle.view());
}

// Takes `record` out of the keys of its stored values, in one journalled update.
int removeKeys(RewriteDatabase& db, int32_t record, const std::vector<std::string>& stored) {
  auto def = db.fs.open(db.folder() + "fdef.def", OpenMode::readWrite, Share::none);
  if (!def) return -1;
  update::Database d{db.fs, db.folder(), db.indexed.def, *def, 1, 1252};
  const update::Report report = [&](const char* code, const std::string& a, const std::string&) {
    db.messages.push_back(std::string(code) + (a.empty() ? "" : ":" + a));
  };
  journal::JournalError error;
  auto j = journal::Journal::begin(db.fs, db.folder() + journal::kFileName, *def, 1, 2, &error);
  if (!j) return -1;
  const int result = update::togliChiaviRecord(d, *j, db.indexed.host, record, stored, report);
  if (result >= 0 && !j->close()) return -1;
  return result;
}

bool holdsRecord(const LiveView& view, int32_t record) {
  for (const auto& [key, live] : view) {
    if (live.positions.count(record)) return true;
  }
  return false;
}

// Earlier versions keyed the placeholder item of a link field without links
// like any link. Where a database they indexed still holds that key, a
// rewrite of the field or the removal of the record's keys takes the record
// out of it; where the key is absent (a database indexed today), both pass
// over it without a word.
TEST(RecordRewrite, AFormerPlaceholderKeyIsTakenOutWherePresent) {
  const std::string active = std::string("800990101") + "9876543210000000";
  const std::string placeholder = std::string(26, ' ') + active + "   ";
  const std::string linked = std::string("800980512") + "0123456789000000 " + active + " 2 ";
  const std::string other = std::string("800990303") + "1111111111000000 " + "800990202" + "2222222222000000" + " 1 ";
  const std::string fresh = std::string("800960303") + "3333333333000000 " + active + " 0 ";
  ASSERT_EQ(placeholder.size(), 54u);
  ASSERT_EQ(linked.size(), 54u);
  const std::vector<definition::FieldEntry> fields = {indexField(1, "Testo", "TES", kFullText, 20),
                                                      indexField(2, "Legami", "LEG", kNormativeLink, 54)};
  const auto definition = [&] { return rewriteDefinition(fields, KeyOptions()); };
  const std::string linkIndex = "db/" + keyindex::keyIndexFileName(2, 0, 0);

  // A database as an earlier version left it: record 1 stores the
  // placeholder and its key is in the index (the link's key renamed,
  // still first of the index).
  const auto formerDatabase = [&](std::unique_ptr<RewriteDatabase>* db) {
    *db = std::make_unique<RewriteDatabase>(definition(), Records{{"primo atto", linked}, {"secondo atto", other}});
    std::string texts = (*db)->fs.get("db/ftext.ind");
    const size_t at = texts.find(linked);
    ASSERT_NE(at, std::string::npos);
    texts.replace(at, placeholder.size(), placeholder);
    (*db)->fs.put("db/ftext.ind", texts);
    std::string index = (*db)->fs.get(linkIndex);
    const size_t key = index.find(linked.substr(0, 53));
    ASSERT_NE(key, std::string::npos);
    std::string former = placeholder.substr(0, 51);
    former.resize(keyindex::kNormativeLinkKeyLength, '\0');
    index.replace(key, former.size(), former);
    (*db)->fs.put(linkIndex, index);
    ASSERT_TRUE((*db)->view().count({keyindex::keyIndexFileName(2, 0, 0), placeholder.substr(0, 51)}));
  };

  {
    SCOPED_TRACE("a rewrite of the link field, former key present");
    std::unique_ptr<RewriteDatabase> db;
    ASSERT_NO_FATAL_FAILURE(formerDatabase(&db));
    ASSERT_EQ(db->rewrite(1, {{1, fresh}}), 1) << ::testing::PrintToString(db->messages);
    RewriteDatabase oracle(definition(), Records{{"primo atto", fresh}, {"secondo atto", other}});
    EXPECT_TRUE(db->view() == oracle.view()) << describeDifference(db->view(), oracle.view());
    EXPECT_EQ(db->texts(), oracle.texts());
    EXPECT_TRUE(db->messages.empty()) << ::testing::PrintToString(db->messages);
  }
  {
    SCOPED_TRACE("the record's keys removed, former key present");
    std::unique_ptr<RewriteDatabase> db;
    ASSERT_NO_FATAL_FAILURE(formerDatabase(&db));
    ASSERT_EQ(removeKeys(*db, 1, {"primo atto", placeholder}), 1) << ::testing::PrintToString(db->messages);
    EXPECT_FALSE(holdsRecord(db->view(), 1));
    EXPECT_TRUE(holdsRecord(db->view(), 2));
    EXPECT_TRUE(db->messages.empty()) << ::testing::PrintToString(db->messages);
  }
  {
    SCOPED_TRACE("a database indexed today: no such key");
    const Records records{{"primo atto", placeholder}, {"secondo atto", other}};
    RewriteDatabase db(definition(), records);
    ASSERT_EQ(db.rewrite(1, {{1, fresh}}), 1) << ::testing::PrintToString(db.messages);
    RewriteDatabase oracle(definition(), Records{{"primo atto", fresh}, {"secondo atto", other}});
    EXPECT_TRUE(db.view() == oracle.view()) << describeDifference(db.view(), oracle.view());
    RewriteDatabase removal(definition(), records);
    ASSERT_EQ(removeKeys(removal, 1, {"primo atto", placeholder}), 1) << ::testing::PrintToString(removal.messages);
    EXPECT_FALSE(holdsRecord(removal.view(), 1));
    EXPECT_TRUE(db.messages.empty() && removal.messages.empty())
        << ::testing::PrintToString(db.messages) << ::testing::PrintToString(removal.messages);
  }
}

}  // namespace
}  // namespace tolmeris::test

namespace tolmeris::test {
namespace {

// A rewrite that changes many keys of one index patches their key records
// and postings in place with a write for each run of neighbours, not one a
// key, and leaves what a fresh index of the edited records holds.
TEST(RecordRewrite, ManyChangedKeysAreWrittenInRunsOfNeighbours) {
  RewriteDatabase db(rewriteDefinition(), rewriteRecords());
  CallCounting counting(db.fs);
  const std::string text = "decreto sul pubblico bilancio annuale dello stato";
  ASSERT_EQ(db.rewrite(1, {{0, text}}, &counting), 1);
  Records expected = rewriteRecords();
  expected[0][0] = text;
  RewriteDatabase oracle(rewriteDefinition(), expected);
  EXPECT_TRUE(db.view() == oracle.view()) << describeDifference(db.view(), oracle.view());
  // Ten key records of the text's word index change, and eight lists of
  // records lose or gain the record (one write each before).
  EXPECT_EQ(counting.writes[db.folder() + keyindex::keyIndexFileName(1, 0, keyindex::kValueKey)], 1);
  EXPECT_LE(counting.writes[db.folder() + keyindex::kRecordListPool], 2);
}

}  // namespace
}  // namespace tolmeris::test
