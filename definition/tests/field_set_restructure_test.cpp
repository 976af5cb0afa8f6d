/*
 * Runs whole field deletions, insertions and modifications against a database held in a test file
 * system, and compares the files before and after. Each test builds a ModifyDatabase, records its
 * values, index views or complete folder, runs the change, then reads the result back through the
 * definition, the files or the query engine. A change is made from the definition in chosenFrom,
 * so a test that makes a second change first refreshes it. The later tests inject damage,
 * cancellation, full disks and held files, and expect either the old folder untouched or a pending
 * commit that a replay finishes.
 */
#include <gtest/gtest.h>

#include "definition_io.h"
#include "field_restructure.h"
#include "query_engine.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/update/record_rewrite.h"
#include "restructure_fixture.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"

namespace tolmeris::test {
namespace {

using definer::FieldDef;
using definer::modify::ModifyResult;

// The files a change writes beside the live ones. After a committed change none of them may be
// left.
const char* const kStagedNames[] = {"db/fpnt.new", "db/ftext.new", "db/tolmdata.new", "db/flayout.new",
                                    "local/llayout.tmp"};

// Builds the entry settings: 512 zero bytes, one 21-byte entry per field, then the default texts.
// An entry holds the code at 0, the position of its text at 3, the length at 7 and -1 at 11. The
// codes must have three characters, since three are copied and the length is fixed at 3.
std::string entrySettings(const std::vector<definition::FieldEntry>& fields) {
  std::string out(512, '\0');
  std::string texts;
  for (const auto& f : fields) {
    char e[21] = {};
    std::memcpy(e, f.code.data(), 3);
    // Each field's default text is its code, kept after the entries.
    packLong(static_cast<int32_t>(512 + 21 * fields.size() + texts.size()), e + 3);
    packLong(3, e + 7);
    packLong(-1, e + 11);
    texts += f.code;
    out.append(e, 21);
  }
  return out + texts;
}

// The default text of each entry of tolmdata.ind, by code.
std::map<std::string, std::string> defaults(const std::string& settings, size_t count) {
  std::map<std::string, std::string> out;
  for (size_t i = 0; i < count; ++i) {
    const char* e = settings.data() + 512 + 21 * i;
    // A negative position means that the field has no default text, so the length is not read. The
    // texts are found through the stored positions, which shows whether these were adjusted when
    // the table changed its size.
    const int32_t at = unpackLong(e + 3);
    out[std::string(e, 3)] = at < 0 ? "" : settings.substr(static_cast<size_t>(at), static_cast<size_t>(unpackLong(e + 7)));
  }
  return out;
}

// Adds the files that the bare fixture does not set up for these tests: a form layout in the
// definition, entry settings, a local copy of the layout and a log. Call it before taking any
// snapshot, because it rewrites the definition.
void prepare(ModifyDatabase& m) {
  // The entry form as the definition program writes it.
  auto d = m.definition();
  d.layout = definer::defaultFormLayout(d.fields, [](const std::string& s) { return static_cast<int>(s.size()) * 7; });
  m.fs.put("db/fdef.def", definition::writeDefinition(d));
  // The change is checked against the definition it was chosen from, so this must follow the
  // rewrite above.
  m.chosenFrom = d;
  m.fs.put("db/tolmdata.ind", entrySettings(m.definition().fields));
  m.fs.put("local/llayout.def", m.fs.get("db/flayout.def"));
  // The content does not matter: the tests look at whether a completed change removes the log.
  m.fs.put("db/flogdb.log", "an entry");
}

// The expected values after a deletion: works on its own copy and takes place `at` out of each
// record. Every record must have more than `at` values.
std::vector<std::vector<std::string>> without(std::vector<std::vector<std::string>> values, size_t at) {
  for (auto& v : values) v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
  return values;
}

// The counterpart for an insertion. Here `at` may equal the number of values, which appends.
std::vector<std::vector<std::string>> withEmpty(std::vector<std::vector<std::string>> values, size_t at) {
  for (auto& v : values) v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), "");
  return values;
}

// Leaves the number unset, as the insertion gives the field its number.
FieldDef newField(const char* name, const char* code, int type, int length) {
  FieldDef f;
  f.name = name;
  f.code = code;
  f.type = type;
  f.length = length;
  return f;
}

// Compares only the start of the item name, because form items may carry padded names. A longer
// field name with the same start would match too, and the definition must have a layout.
bool formNames(const definition::Definition& d, const std::string& name) {
  for (const auto& item : d.layout->items) {
    if (item.name.rfind(name, 0) == 0) return true;
  }
  return false;
}

TEST(FieldSetRestructure, DeletingTheIssuingBodyKeepsEveryOtherValueAndIndex) {
  for (bool coded : {false, true}) {
    SCOPED_TRACE(coded ? "coded texts" : "plain texts");
    ModifyDatabase m(archiveFields(), archiveRecords(), coded);
    prepare(m);
    const auto values = m.values();
    std::map<int, LiveView> views;
    // Number 4 is the field to be deleted. The views are keyed by number and not by place, since
    // places shift and numbers do not.
    for (int n : {1, 2, 3, 5, 6}) views[n] = m.liveOf(n);
    // A leftover word file under the deleted field's number must go as well, or a file of that
    // name would outlive its field.
    m.fs.put("db/find4.ftx", "stale words");
    const auto out = m.remove("Ente");
    ASSERT_EQ(out.result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
    EXPECT_EQ(out.records, 4);
    EXPECT_EQ(m.mark(), 'T');
    const auto def = m.definition();
    ASSERT_EQ(def.fields.size(), 5u);
    // The others keep their numbers, their values byte for byte and their keys.
    EXPECT_EQ(def.fields[3].number, 5);
    EXPECT_EQ(def.optionLong(definition::kNextRecord), 5);
    EXPECT_EQ(m.values(), without(values, 3));
    for (int n : {1, 2, 3, 5, 6}) EXPECT_EQ(m.liveOf(n), views[n]) << n;
    for (const char* gone : {"db/find4.ind", "db/find4.ftx", "db/flogdb.log"}) EXPECT_FALSE(m.fs.exists(gone)) << gone;
    // The entry settings lose the field's entry, the others keep their texts.
    const std::string settings = m.fs.get("db/tolmdata.ind");
    const auto kept = defaults(settings, 5);
    EXPECT_EQ(kept.count("ENT"), 0u);
    for (const char* code : {"TIT", "NUM", "DAT", "TXT", "TAT"}) EXPECT_EQ(kept.at(code), code);
    // The layouts and the entry form no longer name it.
    for (const char* name : {"db/flayout.def", "local/llayout.def"})
      EXPECT_EQ(m.fs.get(name).find("ENT"), std::string::npos) << name;
    ASSERT_TRUE(def.layout);
    EXPECT_FALSE(formNames(def, "Ente"));
    // Five fields with a caption and a value item each.
    EXPECT_EQ(def.layout->items.size(), 10u);
    for (const char* name : kStagedNames) EXPECT_FALSE(m.fs.exists(name)) << name;
  }
}

// What the query engine answers on the live files, one list of records a query.
std::vector<std::vector<int32_t>> answers(ModifyDatabase& m, const std::vector<const char*>& queries) {
  const auto def = m.definition();
  query::EngineSettings s;
  s.databaseFolder = "db";
  s.separator = '/';
  // The engine settings hold a pointer to the fields, so def has to live until the last query has
  // run.
  s.fields = &def.fields;
  s.wordOptions.digits = 1;
  s.wordPositions = true;
  s.nextRecord = def.optionLong(definition::kNextRecord);
  s.textsCoded = def.textsCoded();
  query::QueryEngine engine(m.fs, s);
  std::vector<std::vector<int32_t>> out;
  for (const char* q : queries) {
    const auto r = engine.runText(q);
    // A query that fails gives -1, which keeps it apart from one that runs and finds nothing.
    out.push_back(r.ok ? r.records : std::vector<int32_t>{-1});
  }
  return out;
}

TEST(FieldSetRestructure, QueriesAnswerAsBeforeAndTheNewFieldTakesValues) {
  const std::vector<const char*> queries = {"TIT='Legge di riordino'", "TIT='Circolare'", "NUM='361'",
                                            "TXT='regione'", "TXT='regione' AND TXT='bilancio'", "TAT='legge'",
                                            "DAT='15/06/1999'"};
  ModifyDatabase m(archiveFields(), archiveRecords(), true);
  const auto before = answers(m, queries);
  // A query that finds nothing beforehand would prove little when it finds nothing afterwards.
  for (size_t q = 0; q < before.size(); ++q) ASSERT_FALSE(before[q].empty()) << queries[q] << ::testing::PrintToString(before[q]);
  ASSERT_EQ(m.remove("Ente").result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
  EXPECT_EQ(answers(m, queries), before);
  // The deletion changed the definition. An insertion still based on the old one would be refused
  // as another administrator's change.
  m.chosenFrom = m.definition();
  ASSERT_EQ(m.insert("Titolo", true, newField("Relatore", "REL", kAlphanumeric, 40)).result,
            ModifyResult::committed)
      << ::testing::PrintToString(m.host.messages);
  EXPECT_EQ(answers(m, queries), before);
  // One query with an empty list: the new field can already be searched, and no record has a value
  // in it.
  EXPECT_EQ(answers(m, {"REL='Rossi'"}), (std::vector<std::vector<int32_t>>{{}}));

  // The new field takes a value through the modification of a record.
  {
    const auto def = m.definition();
    // The definition file is opened without sharing and the handle is passed to both the open
    // database and the journal. The enclosing braces release it before the queries below read the
    // definition again.
    auto lock = m.fs.open("db/fdef.def", OpenMode::readWrite, Share::none);
    ASSERT_TRUE(lock);
    OpenDatabase db{m.fs, "db/", def, *lock, 1, 1252};
    auto report = [&](const char* code, const std::string& a, const std::string&) {
      m.host.messages.push_back(std::string(code) + ":" + a);
    };
    std::vector<update::FieldValue> values;
    ASSERT_TRUE(update::loadRecordValues(db, 2, &values, report));
    ASSERT_EQ(values.size(), 6u);
    // Place 1 is the new field, right after the title. Its value was added to the record by the
    // insertion and must load as empty.
    EXPECT_EQ(values[1].loaded, "");
    values[1].edited = "Rossi";
    values[1].modified = true;
    journal::JournalError error;
    // The journal has to be started before the rewrite, which writes through it, and closed once
    // the rewrite has succeeded.
    auto journal = journal::Journal::begin(m.fs, "db/recovery.tmp", *lock, 1, 2, &error);
    ASSERT_TRUE(journal);
    ASSERT_EQ(update::riscriviRecord(db, *journal, m.host, 2, values, report), 1)
        << ::testing::PrintToString(m.host.messages);
    ASSERT_TRUE(journal->close());
  }
  EXPECT_EQ(answers(m, {"REL='Rossi'"}), (std::vector<std::vector<int32_t>>{{2}}));
  EXPECT_EQ(answers(m, queries), before);
}

TEST(FieldSetRestructure, DeletingRemovesTheFilesOfTheFieldsKind) {
  struct Case {
    const char* field;
    std::vector<std::string> gone;
    std::vector<std::string> kept;
  };
  // The two cases mirror each other: a table field loses its index and table file, a full text
  // field its index and positions. What one case deletes the other must keep.
  const Case cases[] = {
      {"Tipo", {"db/find6.ind", "db/ft6.tab"}, {"db/fadj5.ind", "db/find5.ind"}},
      {"Testo", {"db/find5.ind", "db/fadj5.ind"}, {"db/ft6.tab", "db/find6.ind"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ModifyDatabase m;
    m.fs.put("db/ft6.tab", "legge       decreto     ");
    // Puts a positions file there if the fixture made none, so that the checks for its removal and
    // its survival both mean something.
    if (!m.fs.exists("db/fadj5.ind")) m.fs.put("db/fadj5.ind", "positions");
    ASSERT_EQ(m.remove(c.field).result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
    for (const std::string& name : c.gone) EXPECT_FALSE(m.fs.exists(name)) << name;
    for (const std::string& name : c.kept) EXPECT_TRUE(m.fs.exists(name)) << name;
  }
}

TEST(FieldSetRestructure, DeletingAStructureRemovesItsSubFieldIndexes) {
  auto fields = archiveFields();
  // The sub-field index names join two numbers of three digits: field 7 with sub-field 2 gives
  // st007002.
  auto atti = indexField(7, "Atti", "ATT", kStructure, 0);
  atti.subFields = {indexField(1, "Tipo atto", "TIP", kAlphanumeric, 12), indexField(2, "Anno", "ANN", kInteger, 4)};
  fields.push_back(atti);
  auto records = archiveRecords();
  // A record needs one value per field, so the added seventh field gets an empty one.
  for (auto& r : records) r.push_back("");
  ModifyDatabase m(fields, records);
  const auto values = m.values();
  for (const char* name : {"db/st007001.ind", "db/st007002.ind", "db/ad007001.ind", "db/st007002.ftx"})
    m.fs.put(name, "keys");
  ASSERT_EQ(m.remove("Atti").result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
  for (const char* name : {"db/st007001.ind", "db/st007002.ind", "db/ad007001.ind", "db/st007002.ftx"})
    EXPECT_FALSE(m.fs.exists(name)) << name;
  EXPECT_EQ(m.values(), without(values, 6));
}

TEST(FieldSetRestructure, DeletingTheImageFieldClearsEveryImagePointer) {
  auto fields = archiveFields();
  fields.push_back(indexField(7, "Foto", "IMG", kImage, 0));
  auto records = archiveRecords();
  for (auto& r : records) r.push_back("");
  ModifyDatabase m(fields, records);
  const auto values = m.values();
  std::string pnt = m.fs.get("db/fpnt.pnt");
  // Gives each record an image position (at byte 12 of its entry) and an image count of 2 (at byte
  // 16), so that the clearing checked below has something to clear.
  for (size_t at = 0; at < pnt.size(); at += records::kPntEntrySize) {
    packLong(static_cast<int32_t>(at), pnt.data() + at + 12);
    packWord(2, pnt.data() + at + 16);
  }
  m.fs.put("db/fpnt.pnt", pnt);
  m.fs.put("db/fimg.ind", std::string(400, 'i'));
  ASSERT_EQ(m.remove("Foto").result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
  EXPECT_EQ(m.fs.get("db/fimg.ind"), "");
  const std::string after = m.fs.get("db/fpnt.pnt");
  // The entries are changed in place, one per record as before. None may be dropped along with the
  // images.
  ASSERT_EQ(after.size(), pnt.size());
  for (size_t at = 0; at < after.size(); at += records::kPntEntrySize) {
    const auto e = records::unpackPnt({reinterpret_cast<const uint8_t*>(after.data()) + at, records::kPntEntrySize});
    EXPECT_EQ(e.imageOffset, records::kNone);
    EXPECT_EQ(e.imageCount, 0);
  }
  EXPECT_EQ(m.values(), without(values, 6));
}

TEST(FieldSetRestructure, AnInsertedFieldIsEmptyInEveryRecordAtItsPlace) {
  struct Case {
    const char* name;
    const char* anchor;
    bool after;
    size_t position;
  };
  const Case cases[] = {
      {"after the title", "Titolo", true, 1},
      {"before the first", "Titolo", false, 0},
      {"after the last", "Tipo", true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModifyDatabase m(archiveFields(), archiveRecords(), true);
    prepare(m);
    const auto values = m.values();
    std::map<int, LiveView> views;
    for (int n = 1; n <= 6; ++n) views[n] = m.liveOf(n);
    // A field of this type brings three files of its own: an index, a word file and a positions
    // file.
    const auto out = m.insert(c.anchor, c.after, newField("Relatore", "REL", kAlphanumericSpan, 40));
    ASSERT_EQ(out.result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
    const auto def = m.definition();
    ASSERT_EQ(def.fields.size(), 7u);
    EXPECT_EQ(def.fields[c.position].code, "REL");
    // The new number is one above the highest, 6, whatever the place. The place decides only the
    // order in the definition and in the record texts.
    EXPECT_EQ(def.fields[c.position].number, 7);
    EXPECT_EQ(m.values(), withEmpty(values, c.position));
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(m.liveOf(n), views[n]) << n;
    // Its indexes start empty; the others keep theirs.
    for (const char* name : {"db/find7.ind", "db/find7.ftx", "db/fadj7.ind"}) {
      // Existence is checked apart from the content, because an empty file is wanted here and not
      // a missing one.
      EXPECT_TRUE(m.fs.exists(name)) << name;
      EXPECT_EQ(m.fs.get(name), "") << name;
    }
    EXPECT_TRUE(m.liveOf(7).empty());
    const auto kept = defaults(m.fs.get("db/tolmdata.ind"), 7);
    // The new field has an entry without a default text, while the others must still find theirs
    // behind a table that is one entry longer.
    EXPECT_EQ(kept.at("REL"), "");
    for (const char* code : {"TIT", "NUM", "DAT", "ENT", "TXT", "TAT"}) EXPECT_EQ(kept.at(code), code);
    for (const char* name : {"db/flayout.def", "local/llayout.def"})
      EXPECT_NE(m.fs.get(name).find("REL"), std::string::npos) << name;
    EXPECT_TRUE(formNames(def, "Relatore"));
    // Seven fields with a caption and a value item each.
    EXPECT_EQ(def.layout->items.size(), 14u);
    EXPECT_FALSE(m.fs.exists("db/flogdb.log"));
    for (const char* name : kStagedNames) EXPECT_FALSE(m.fs.exists(name)) << name;
  }
}

TEST(FieldSetRestructure, InsertingATableOrAStructureMakesItsEmptyFiles) {
  ModifyDatabase m;
  const auto values = m.values();
  ASSERT_EQ(m.insert("Titolo", true, newField("Materia", "MAT", kTable, 10)).result, ModifyResult::committed)
      << ::testing::PrintToString(m.host.messages);
  EXPECT_EQ(m.fs.get("db/ft7.tab"), "");
  EXPECT_EQ(m.fs.get("db/find7.ind"), "");
  FieldDef structure = newField("Atti", "ATT", kStructure, 0);
  // The sub-fields are filled into slots of a prepared table. Only the two filled ones may count,
  // as the check on subFields.size() shows.
  structure.structure = definer::makeSubFieldTable();
  (*structure.structure)[0] = {"Tipo atto", "TIP", kAlphanumeric, 12, 1, false, false};
  (*structure.structure)[1] = {"Anno", "ANN", kInteger, 4, 2, false, false};
  m.chosenFrom = m.definition();
  ASSERT_EQ(m.insert("Tipo", true, structure).result, ModifyResult::committed)
      << ::testing::PrintToString(m.host.messages);
  EXPECT_TRUE(m.fs.exists("db/st008001.ind"));
  EXPECT_TRUE(m.fs.exists("db/st008002.ind"));
  // A structure is indexed through its sub-fields, so it gets no index under its own number.
  EXPECT_FALSE(m.fs.exists("db/find8.ind"));
  EXPECT_EQ(m.definition().fields.back().subFields.size(), 2u);
  // The first insertion lands at place 1 and pushes "Tipo" from 5 to 6. The second, after "Tipo",
  // therefore lands at 7.
  EXPECT_EQ(m.values(), withEmpty(withEmpty(values, 1), 7));
}

TEST(FieldSetRestructure, TheLinkedDatabasesFollowTheDblinkFields) {
  auto fields = archiveFields();
  fields.push_back(indexField(7, "Collegati", "LNK", kDbLink, 40));
  fields.push_back(indexField(8, "Citati", "CIT", kDbLink, 40));
  auto records = archiveRecords();
  for (auto& r : records) r.insert(r.end(), {"", ""});
  ModifyDatabase m(fields, records);
  auto read = [&]() {
    definer::RecordingSink sink;
    return definer::readDefinitionFile(m.fs, "db/fdef.def", "db/dblink.inf", sink);
  };
  {
    auto list = read();
    // With link fields in the definition, reading fails while the link file is missing. The list
    // is therefore read from the definition bytes alone, given its database names, and used to
    // write that file.
    ASSERT_FALSE(list.list);  // no dblink.inf yet
    const std::string bytes = m.fs.get("db/fdef.def");
    auto plain = definer::readFieldList({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    plain.list->nodes[6].linkedDatabase = "Pareri";
    plain.list->nodes[7].linkedDatabase = "Sentenze";
    m.fs.put("db/dblink.inf", definer::encodeDbLinks(*plain.list));
  }
  ASSERT_EQ(m.remove("Collegati").result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
  auto after = read();
  ASSERT_TRUE(after.list);
  // "Citati" moves from place 7 to 6 and must bring its database along. Links left at their old
  // places would show "Pareri" here.
  EXPECT_EQ(after.list->nodes[6].linkedDatabase, "Sentenze");
  FieldDef link = newField("Massime", "MAS", kDbLink, 40);
  link.linkedDatabase = "Massimario";
  m.chosenFrom = m.definition();
  ASSERT_EQ(m.insert("Titolo", false, link).result, ModifyResult::committed)
      << ::testing::PrintToString(m.host.messages);
  after = read();
  ASSERT_TRUE(after.list);
  EXPECT_EQ(after.list->nodes[0].linkedDatabase, "Massimario");
  // The insertion before the first field shifts "Citati" back to place 7, again with its own
  // database.
  EXPECT_EQ(after.list->nodes[7].linkedDatabase, "Sentenze");
}

// The entry form reads its items by field name: a renamed or retyped
// field's items follow it, so that the form still shows it.
TEST(FieldSetRestructure, AModifiedFieldsFormItemsTakeItsNameAndType) {
  ModifyDatabase m;
  prepare(m);
  // Selects the field by its number, 4, which is "Ente".
  const auto out = m.modify(4, [](FieldDef& f) {
    f.name = "Autorita";
    f.type = kAlphanumericSpan;
  });
  ASSERT_EQ(out.result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
  const auto def = m.definition();
  EXPECT_FALSE(formNames(def, "Ente"));
  int items = 0;
  for (const auto& item : def.layout->items) {
    if (item.name.rfind("Autorita", 0) != 0) continue;
    ++items;
    if (item.kind != kCaptionSlot) {
      EXPECT_EQ(item.kind, kAlphanumericSpan);
    }
  }
  // Counting the items guards the loop above, which would pass without a check if no item had the
  // new name. The caption is counted but keeps its kind.
  EXPECT_EQ(items, 2);
}

TEST(FieldSetRestructure, ADatabaseWithoutRecordsGetsEmptyTexts) {
  ModifyDatabase m(archiveFields(), {});
  ASSERT_EQ(m.insert("Data", false, newField("Luogo", "LUO", kAlphanumeric, 30)).result, ModifyResult::committed)
      << ::testing::PrintToString(m.host.messages);
  EXPECT_EQ(m.fs.get("db/fpnt.pnt"), "");
  EXPECT_EQ(m.fs.get("db/ftext.ind"), "");
  // "Data" is at place 2, and inserting before it gives the new field that place.
  EXPECT_EQ(m.definition().fields[2].code, "LUO");
}

TEST(FieldSetRestructure, RefusalsAndFailuresLeaveTheFolderAsItWas) {
  struct Case {
    const char* name;
    std::function<void(ModifyDatabase&)> setUp;
    std::function<definer::modify::ModifyOutcome(ModifyDatabase&)> run;
    const char* message;
    ModifyResult result;
  };
  auto damage = [](ModifyDatabase& m) {
    // The third record's issuing body loses its "~".
    const auto def = m.definition();
    std::string texts = m.fs.get("db/ftext.ind");
    const std::string pnt = m.fs.get("db/fpnt.pnt");
    // The pointer entry of the third record starts with the position of its text. The offset table
    // there takes 4 bytes per field, and the values begin behind it.
    const int32_t at = unpackLong(pnt.data() + 2 * records::kPntEntrySize);
    const size_t body = static_cast<size_t>(at) + 4 * def.fields.size();
    // Byte 16 of the table is the fifth offset, the start of the value after the issuing body. One
    // byte before that is the "~" that ends the issuing body.
    const size_t tilde = body + static_cast<size_t>(unpackLong(texts.data() + at + 16)) - 1;
    // A failing ASSERT leaves only this lambda, not the test that calls it.
    ASSERT_EQ(texts[tilde], '~');
    texts[tilde] = 'X';
    m.fs.put("db/ftext.ind", texts);
  };
  const Case cases[] = {
      {"a value without its tilde", damage, [](ModifyDatabase& m) { return m.remove("Ente"); }, "F003",
       ModifyResult::failed},
      {"a field no longer there", nullptr, [](ModifyDatabase& m) { return m.remove("Nessuno"); }, "A097",
       ModifyResult::failed},
      {"another administrator's change",
       [](ModifyDatabase& m) {
         auto d = *m.chosenFrom;
         // One field fewer than the definition on disk stands for a change made by someone else in
         // the meantime.
         d.fields.pop_back();
         m.chosenFrom = d;
       },
       [](ModifyDatabase& m) { return m.remove("Ente"); }, "A131", ModifyResult::failed},
      {"cancel during the texts", nullptr, [](ModifyDatabase& m) { return m.remove("Ente", nullptr, 3); }, nullptr,
       ModifyResult::cancelled},
      {"an insertion beside a field no longer there",
       nullptr,
       [](ModifyDatabase& m) { return m.insert("Nessuno", true, newField("X", "XXX", kDate, 8)); }, "A097",
       ModifyResult::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModifyDatabase m;
    prepare(m);
    if (c.setUp) c.setUp(m);
    // Taken after the setup, so that the damage belongs to the state which must come back
    // unchanged.
    const auto before = allFiles(m.fs);
    const auto out = c.run(m);
    EXPECT_EQ(out.result, c.result);
    // The cancelled case has no expected message. For the others only the four-character code in
    // front is compared, not the details behind it.
    if (c.message) {
      ASSERT_FALSE(m.host.messages.empty());
      EXPECT_EQ(m.host.messages.back().substr(0, 4), c.message);
    }
    EXPECT_EQ(allFiles(m.fs), before);
  }
}

// A disk that fills while the texts are staged: the message names the
// file, and the folder is as it was. A live file that another user holds
// when the commit moves its replacement in stops the commit with the file
// named; the journal then finishes it at the next opening, once the file
// is free.
TEST(FieldSetRestructure, AFullDiskOrAHeldFileLeavesTheOldOrTheNewDatabase) {
  {
    ModifyDatabase m;
    prepare(m);
    const auto before = allFiles(m.fs);
    FaultInjectingFileSystem faulty(m.fs);
    // This failure comes while the new files are still being prepared, before a live file is
    // replaced, so nothing is pending.
    faulty.failWritesTo("db/ftext.new");
    const auto out = m.insert("Titolo", true, newField("Relatore", "REL", kAlphanumeric, 40), &faulty);
    EXPECT_EQ(out.result, ModifyResult::failed);
    EXPECT_FALSE(out.pending);
    EXPECT_EQ(m.host.messages, std::vector<std::string>{"F008:db/ftext.new"});
    EXPECT_EQ(allFiles(m.fs), before);
  }
  ModifyDatabase m;
  prepare(m);
  const auto values = m.values();
  FaultInjectingFileSystem faulty(m.fs);
  // Here the staged files are complete and the commit itself stops. The result is still "failed",
  // but pending tells that the change will be finished later rather than undone.
  faulty.hold("db/ftext.ind");
  const auto out = m.insert("Titolo", true, newField("Relatore", "REL", kAlphanumeric, 40), &faulty);
  EXPECT_EQ(out.result, ModifyResult::failed);
  // The running sessions are to read the definition again: its blank mark
  // sends the first of them to the replay.
  EXPECT_TRUE(out.pending);
  EXPECT_EQ(m.host.messages, std::vector<std::string>{"F002:db/ftext.ind"});
  EXPECT_NE(m.mark(), 'T');
  // Replays on the plain file system, where the file is no longer held.
  ASSERT_EQ(m.replay(), recovery::Outcome::repaired) << ::testing::PrintToString(m.host.messages);
  EXPECT_EQ(m.definition().fields[1].code, "REL");
  EXPECT_EQ(m.values(), withEmpty(values, 1));
}

// A file of the deleted field that another user holds: the commit puts
// the new texts, pointers and settings in first and stops only at that
// file, so the holder meets the new database; the next opening names the
// file and opens the database even while it is still held.
TEST(FieldSetRestructure, AHeldFileOfTheDeletedFieldLeavesADatabaseThatOpens) {
  struct Case {
    const char* field;
    const char* held;
    size_t position;
  };
  // The position is the place of the field in the record, used to work out the expected values.
  // Each held file belongs to the deleted field, unlike the record texts held in the test above.
  const Case cases[] = {{"Ente", "db/find4.ind", 3}, {"Testo", "db/fadj5.ind", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ModifyDatabase m;
    prepare(m);
    if (!m.fs.exists("db/fadj5.ind")) m.fs.put("db/fadj5.ind", "positions");
    const auto values = m.values();
    FaultInjectingFileSystem faulty(m.fs);
    faulty.hold(c.held);
    const auto out = m.remove(c.field, &faulty);
    EXPECT_EQ(out.result, ModifyResult::failed);
    EXPECT_TRUE(out.pending);
    EXPECT_EQ(m.host.messages, std::vector<std::string>{std::string("F002:") + c.held});
    EXPECT_NE(m.mark(), 'T');
    // Everything that names fields is already the new field set's.
    EXPECT_EQ(m.definition().fields.size(), 5u);
    EXPECT_EQ(m.values(), without(values, c.position));
    for (const char* staged : {"db/fpnt.new", "db/ftext.new", "db/tolmdata.new", "db/flayout.new"})
      EXPECT_FALSE(m.fs.exists(staged)) << staged;

    // The replay reports the same held file again, and the exact comparison below must see that
    // one message alone.
    m.host.messages.clear();
    // The file is still held during this replay. It must finish all the same, since no field of
    // the new definition uses the file.
    ASSERT_EQ(m.replay(&faulty), recovery::Outcome::repaired) << ::testing::PrintToString(m.host.messages);
    EXPECT_EQ(m.mark(), 'T');
    EXPECT_EQ(m.host.messages, std::vector<std::string>{std::string("F002:") + c.held});
    EXPECT_EQ(m.values(), without(values, c.position));
    EXPECT_FALSE(m.fs.exists("db/flogdb.log"));
  }
}

TEST(FieldSetRestructure, TheLastIndexedFieldStaysAndTheFieldCountIsBounded) {
  ModifyDatabase m({indexField(1, "Titolo", "TIT", kAlphanumeric, 20), indexField(2, "Foto", "IMG", kImage, 0),
                    indexField(3, "Note", "NOT", kFullTextNotIndexed, 20)},
                   {{"a", "", "b"}});
  const auto before = allFiles(m.fs);
  // Neither the image nor the unindexed text keeps an index, so "Titolo" is the last indexed field
  // and its deletion is refused.
  EXPECT_EQ(m.remove("Titolo").result, ModifyResult::failed);
  EXPECT_EQ(m.host.messages.back(), "A075");
  EXPECT_EQ(allFiles(m.fs), before);

  std::vector<definition::FieldEntry> many;
  // Makes 256 fields with the codes "001" to "256", so that names and codes are all different and
  // the number of fields is the reason for the refusal.
  for (int n = 1; n <= 256; ++n) {
    char code[8];
    std::snprintf(code, sizeof code, "%03d", n);
    many.push_back(indexField(static_cast<uint16_t>(n), std::string("Campo ") + code, code, kAlphanumeric, 10));
  }
  ModifyDatabase full(many, {});
  const auto fullBefore = allFiles(full.fs);
  EXPECT_EQ(full.insert("Campo 001", true, newField("Altro", "ALT", kDate, 8)).result, ModifyResult::failed);
  EXPECT_EQ(full.host.messages.back(), "S090");
  EXPECT_EQ(allFiles(full.fs), fullBefore);
}

}  // namespace
}  // namespace tolmeris::test
