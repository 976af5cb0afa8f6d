/*
 * Runs whole field modifications on a small in-memory database and inspects the files that result.
 * Each test builds a ModifyDatabase, applies an edit to one field, chosen by number, and reads
 * back the definition, texts or indexes. Where keys are rebuilt, the live ones are compared with
 * those an indexing of the new texts gives. Where the command must end early, a copy of all files
 * taken beforehand must equal the files afterwards, so leftovers count as failures too.
 */
#include "field_restructure.h"

#include <gtest/gtest.h>

#include "restructure_fixture.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/layout_file.h"
#include "tolmeris/text_codec.h"

namespace tolmeris::test {
namespace {

using definer::FieldDef;
using definer::modify::ModifyResult;

// Gathers the staging names of different changes and fields, so a name that one change does not
// use passes unnoticed.
const std::vector<std::string> kStaged = {"db/fpnt.new",    "db/ftext.new",    "db/find1.tmp",   "db/find2.tmp",
                                          "db/find4.tmp",   "db/find4.ftn",    "db/fadj4.new",   "db/fadj5.new",
                                          "db/tolmdata.new", "db/flayout.new", "local/llayout.tmp", "db/ft6.new",
                                          "db/find6.tmp",   "local/fsortind.ind"};

void expectNoStagedFile(MemoryFileSystem& fs) {
  for (const std::string& name : kStaged) EXPECT_FALSE(fs.exists(name)) << name;
}

// The two vectors run in parallel and must have the same length. Offsets count from the start of
// the file: with six codes the texts begin at 512 + 6 * 21 = 638, so a first default "Legge" is at
// 638 and the next one at 643. An empty default gets offset -1.
std::string entrySettingsFile(const std::vector<std::string>& codes, const std::vector<std::string>& defaults) {
  std::string head(512, '\0');
  std::string entries, texts;
  const size_t textsAt = 512 + codes.size() * 21;
  for (size_t i = 0; i < codes.size(); ++i) {
    char e[21] = {};
    std::memcpy(e, codes[i].data(), 3);
    packLong(defaults[i].empty() ? -1 : static_cast<int32_t>(textsAt + texts.size()), e + 3);
    packLong(static_cast<int32_t>(defaults[i].size()), e + 7);
    packLong(-1, e + 11);
    texts += defaults[i];
    entries.append(e, 21);
  }
  return head + entries + texts;
}

TEST(FieldRestructure, RecodingTheTitleRewritesNoDataFile) {
  ModifyDatabase m;
  m.fs.put("db/tolmdata.ind", entrySettingsFile({"TIT", "NUM", "DAT", "ENT", "TXT", "TAT"},
                                                {"Legge", "", "", "Stato", "", ""}));
  // A local layout is put beside the shared one so that the test can see both rewritten.
  m.fs.put("local/llayout.def", m.fs.get("db/flayout.def"));
  m.fs.put("db/flogdb.log", "an entry");
  // Taken after the puts above, so that it describes the files the command really starts from.
  const auto before = allFiles(m.fs);
  const auto out = m.modify(1, [](FieldDef& f) {
    f.code = "TTL";
    f.name = "Intestazione";
  });
  ASSERT_EQ(out.result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
  // Code 1 is the commit of the definition alone.
  EXPECT_EQ(out.commitCode, 1);
  EXPECT_EQ(m.mark(), 'T');
  const auto def = m.definition();
  EXPECT_EQ(def.fields[0].code, "TTL");
  EXPECT_EQ(def.fields[0].name, "Intestazione");
  // Four records are stored, so the next one is 5. A definition built afresh without the live
  // counters would lose this.
  EXPECT_EQ(def.optionLong(definition::kNextRecord), 5);  // the live counters carried over
  // Texts, pointers and indexes untouched; the deletion log gone.
  for (const char* name : {"db/ftext.ind", "db/fpnt.pnt", "db/find1.ind", "db/fstrbin1.pnt", "db/fstrbin2.pnt"})
    EXPECT_EQ(m.fs.get(name), before.at(name)) << name;
  EXPECT_FALSE(m.fs.exists("db/flogdb.log"));
  // The entry settings found by the old code (the title keeps its default).
  const std::string settings = m.fs.get("db/tolmdata.ind");
  EXPECT_EQ(settings.substr(512, 3), "TTL");
  // Any offset but -1 means that the default came through; looking for TTL in the old file would
  // have found no entry.
  EXPECT_NE(unpackLong(settings.data() + 512 + 3), -1);
  // Both layouts name the new code.
  for (const char* name : {"db/flayout.def", "local/llayout.def"}) {
    const std::string file = m.fs.get(name);
    EXPECT_NE(file.find("TTL"), std::string::npos) << name;
    EXPECT_EQ(file.find("TIT"), std::string::npos) << name;
  }
  expectNoStagedFile(m.fs);
}

TEST(FieldRestructure, CurrencyLengthenedTakesZerosInKeysAndTexts) {
  ModifyDatabase m;
  const auto out = m.modify(2, [](FieldDef& f) { f.length = 8; });
  ASSERT_EQ(out.result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
  // Kind 5 rewrites the texts along with the keys; an integer lengthened would be kind 2, with
  // keys only.
  EXPECT_EQ(definer::modify::commitKind(out.commitCode), 5);
  const auto values = m.values();
  ASSERT_EQ(values.size(), 4u);
  // The length grows by 8 - 5 = 3, so three zeros go in front: 00361 becomes 00000361.
  EXPECT_EQ(values[0][1], "00000361");
  EXPECT_EQ(values[2][1], "00004410");
  EXPECT_EQ(values[3][1], "");          // an empty value stays empty
  EXPECT_EQ(values[0][0], "Legge regionale sul bilancio");  // the other fields as they were
  // This value lies behind the lengthened one, so it reads correctly only if the later offsets in
  // the text moved by three bytes as well.
  EXPECT_EQ(values[1][3], "Ministero della sanita");
  // The keys are those an indexing of the new texts writes.
  const LiveView live = m.liveOf(2);
  EXPECT_EQ(live, m.indexedAnew(2)) << describeDifference(live, m.indexedAnew(2));
  // Keeps the equality above from passing with both sides empty.
  EXPECT_TRUE(live.count({"find2.ind", "00000361"}));
  expectNoStagedFile(m.fs);
}

TEST(FieldRestructure, IssuingBodyBecomesSpanTextWithItsWordIndex) {
  ModifyDatabase m;
  const auto out = m.modify(4, [](FieldDef& f) {
    f.type = kAlphanumericSpan;
    f.length = 60;
  });
  ASSERT_EQ(out.result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
  // Kind 4 because type and length both change; 26 is the new type.
  EXPECT_EQ(out.commitCode, definer::modify::commitCode(4, 26));
  EXPECT_EQ(m.definition().fields[3].type, kAlphanumericSpan);
  const LiveView live = m.liveOf(4);
  EXPECT_EQ(live, m.indexedAnew(4)) << describeDifference(live, m.indexedAnew(4));
  // Single words are keys in find4.ftx, while find4.ind keeps the whole values as keys.
  EXPECT_TRUE(live.count({"find4.ftx", "sanita"}));
  EXPECT_TRUE(live.count({"find4.ind", "Ministero della sanita"}));
  EXPECT_TRUE(m.fs.exists("db/fadj4.ind"));  // positions of the words
  expectNoStagedFile(m.fs);
}

TEST(FieldRestructure, FullTextFromATitleCutsLongWordsToTwentyBytes) {
  // A 300-character word in the title, then the title made a full text.
  auto fields = archiveFields();
  // Makes room for the long value: "Circolare " and 300 letters are 310 bytes.
  fields[0].length = 400;
  ModifyDatabase wide(fields, [] {
    auto r = archiveRecords();
    r[3][0] = "Circolare " + std::string(300, 'x');
    return r;
  }());
  const auto out = wide.modify(1, [](FieldDef& f) {
    f.type = kFullText;
    f.length = 20;
  });
  ASSERT_EQ(out.result, ModifyResult::committed) << ::testing::PrintToString(wide.host.messages);
  const LiveView live = wide.liveOf(1);
  EXPECT_EQ(live, wide.indexedAnew(1)) << describeDifference(live, wide.indexedAnew(1));
  // The word of 300 letters is indexed by its first 20 bytes, the new field length. A full text
  // has its words in find1.ind itself.
  EXPECT_TRUE(live.count({"find1.ind", std::string(20, 'x')}));
  EXPECT_TRUE(wide.fs.exists("db/fadj1.ind"));
}

TEST(FieldRestructure, CancelAfterAnyRecordLeavesTheFolderAsItWas) {
  for (int k = 1; k <= 6; ++k) {
    // Field 2 stops a rewrite of texts and keys, field 4 the building of a word index.
    for (int field : {2, 4}) {
      SCOPED_TRACE(::testing::Message() << "field " << field << " cancelled at look " << k);
      ModifyDatabase m;
      const auto before = allFiles(m.fs);
      const auto out = m.modify(
          field,
          [&](FieldDef& f) {
            if (field == 2) f.length = 8;
            else f.type = kAlphanumericSpan;
          },
          nullptr, k);
      if (out.result == ModifyResult::committed) continue;  // Cancel came after the last look
      EXPECT_EQ(out.result, ModifyResult::cancelled) << ::testing::PrintToString(m.host.messages);
      // Compares the complete set of files, so a staged file left behind fails as well as a
      // changed live one.
      EXPECT_EQ(allFiles(m.fs), before);
    }
  }
}

TEST(FieldRestructure, BadInputEndsBeforeTheCommitWithItsMessage) {
  struct Case {
    const char* what;
    std::function<void(ModifyDatabase&)> damage;
    std::function<void(FieldDef&)> edit;
    std::string message;
    // Only the case of the value that is too long names another field.
    int field = 2;
  };
  const auto lengthen = [](FieldDef& f) { f.length = 8; };
  const std::vector<Case> cases = {
      {"pointers longer than the count", [](ModifyDatabase& m) { m.fs.put("db/fpnt.pnt", m.fs.get("db/fpnt.pnt") + std::string(30, '\xFF')); },
       lengthen, "F003:db/fpnt.pnt"},
      {"a text outside ftext.ind",
       [](ModifyDatabase& m) {
         std::string pnt = m.fs.get("db/fpnt.pnt");
         // Pointer entries are 30 bytes, so byte 30 begins record 2. Its text offset becomes
         // 1048576, far past the end of this small text file.
         packLong(1 << 20, pnt.data() + 30);
         m.fs.put("db/fpnt.pnt", pnt);
       },
       lengthen, "F003:db/ftext.ind"},
      {"a text whose offsets do not fit",
       [](ModifyDatabase& m) {
         std::string text = m.fs.get("db/ftext.ind");
         // The long at byte 4 is one of the offsets at the head of the first text; 100000 points
         // well outside it.
         packLong(100000, text.data() + 4);
         m.fs.put("db/ftext.ind", text);
       },
       lengthen, "F003:db/ftext.ind"},
      {"a value longer than the new length", [](ModifyDatabase&) {},
       [](FieldDef& f) {
         f.type = kAlphanumericSpan;
         // Record 1 holds "Regione Lazio", 13 bytes. The message names the record and the first
         // ten bytes of the value, which gives "Regione La".
         f.length = 10;
       },
       "A126:1:Regione La", 4},
      {"a full disk while staging", [](ModifyDatabase&) {}, lengthen, "F008:db/ftext.new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModifyDatabase m;
    c.damage(m);
    // Taken after the damage: the command must leave even a damaged folder as it found it.
    const auto before = allFiles(m.fs);
    FaultInjectingFileSystem faults(m.fs);
    // The expected message doubles as the switch, so only the full disk case gets failing writes.
    if (c.message.starts_with("F008")) faults.failWritesTo("db/ftext.new");
    const auto out = m.modify(c.field, c.edit, &faults);
    EXPECT_EQ(out.result, ModifyResult::failed);
    EXPECT_EQ(m.host.messages, std::vector<std::string>{c.message});
    // For the full disk this also means that the partly staged files were removed.
    EXPECT_EQ(allFiles(m.fs), before);
  }
}

TEST(FieldRestructure, UndecodableTextEndsTheCommand) {
  ModifyDatabase m(archiveFields(), archiveRecords(), true);
  std::string pnt = m.fs.get("db/fpnt.pnt");
  std::string text = m.fs.get("db/ftext.ind");
  // Record 2's coded text claims more bits than its bytes hold.
  const auto at = static_cast<size_t>(unpackLong(pnt.data() + 30));
  // 0x7FFFFFF0 is 2147483632 bits, or 268435454 bytes, and still positive as a signed long, so the
  // size must be refused for exceeding the data and not for its sign.
  packLong(0x7FFFFFF0, text.data() + at);
  m.fs.put("db/ftext.ind", text);
  const auto before = allFiles(m.fs);
  const auto out = m.modify(2, [](FieldDef& f) { f.length = 8; });
  EXPECT_EQ(out.result, ModifyResult::failed);
  EXPECT_EQ(m.host.messages, std::vector<std::string>{"F003:db/ftext.ind"});
  EXPECT_EQ(allFiles(m.fs), before);
}

TEST(FieldRestructure, CodedTextsAreCodedAgain) {
  ModifyDatabase m(archiveFields(), archiveRecords(), true);
  const auto out = m.modify(2, [](FieldDef& f) { f.length = 8; });
  ASSERT_EQ(out.result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
  EXPECT_EQ(m.values()[1][1], "00000012");
  // The full text stands behind the lengthened value, so this shows that the rest of the record
  // also survived being decoded and coded again.
  EXPECT_EQ(m.values()[1][4], "Il ministero della sanita decreta");
}

TEST(FieldRestructure, ADefinitionChangedSinceItWasReadStopsBeforeAnyWrite) {
  ModifyDatabase m;
  // Another administrator renamed a field after this one chose the field.
  auto other = m.definition();
  // Not the field that is modified below: a change to another field is enough to stop the command.
  other.fields[5].name = "Genere";
  m.fs.put("db/fdef.def", definition::writeDefinition(other));
  const auto before = allFiles(m.fs);
  const auto out = m.modify(2, [](FieldDef& f) { f.length = 8; });
  EXPECT_EQ(out.result, ModifyResult::failed);
  EXPECT_EQ(m.host.messages, std::vector<std::string>{"A131"});
  EXPECT_EQ(allFiles(m.fs), before);
}

TEST(FieldRestructure, NoDuplicatesOnAFieldWithARepeatedKeyWarnsOnceAndGoesOn) {
  ModifyDatabase m;
  const auto out = m.modify(4, [](FieldDef& f) { f.checks.noDuplicates = true; });
  ASSERT_EQ(out.result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
  EXPECT_EQ(m.host.duplicates, 1);  // "Regione Lazio" is held by records 1 and 3
  EXPECT_TRUE(m.definition().fields[3].checks.noDuplicates);
}

TEST(FieldRestructure, AnEmptyDatabaseCommitsTheDefinitionOnly) {
  ModifyDatabase m(archiveFields(), {});
  // A next record number of 1 stands for a database without records.
  ASSERT_EQ(m.definition().optionLong(definition::kNextRecord), 1);
  const auto out = m.modify(4, [](FieldDef& f) { f.type = kAlphanumericSpan; });
  ASSERT_EQ(out.result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
  // With records the same edit would be kind 3 with type 26. Here there is nothing to convert, so
  // no word index file appears either.
  EXPECT_EQ(out.commitCode, 1);
  EXPECT_FALSE(m.fs.exists("db/find4.ftx"));
  EXPECT_EQ(m.definition().fields[3].type, kAlphanumericSpan);
}

TEST(FieldRestructure, AlphanumericMadeATableGetsItsValueList) {
  ModifyDatabase m;
  const auto out = m.modify(4, [](FieldDef& f) { f.type = kTable; });
  ASSERT_EQ(out.result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
  const std::string list = m.fs.get("db/ft4.tab");
  // Each value takes the full field length of 40 bytes, so two give 80. "Regione Lazio" is listed
  // once although records 1 and 3 both hold it.
  EXPECT_EQ(list.size(), 2u * 40);  // two values, the empty one none
  EXPECT_NE(list.find("Regione Lazio"), std::string::npos);
  // and back: a table made alphanumeric loses the list
  m.chosenFrom = m.definition();
  // chosenFrom had to be read again first, because the earlier commit changed the definition and
  // an outdated one ends the command with A131.
  const auto back = m.modify(4, [](FieldDef& f) { f.type = kAlphanumeric; });
  ASSERT_EQ(back.result, ModifyResult::committed) << ::testing::PrintToString(m.host.messages);
  EXPECT_FALSE(m.fs.exists("db/ft4.tab"));
}

}  // namespace
}  // namespace tolmeris::test
