#include "field_modification.h"

#include <gtest/gtest.h>

#include "definition_test_support.h"
#include "key_rebuild.h"
#include "memory_file_system.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/index_files.h"
#include "tolmeris/record_store.h"

namespace tolmeris::definer::modify {
namespace {

using test::bytesOf;

FieldState field(int type, int length, std::string code = "TIT", std::string name = "Titolo") {
  return {std::move(name), std::move(code), type, length, 3, false};
}

TEST(FieldModification, ChangeClasses) {
  struct Case {
    FieldState before, after;
    int expected;
  } cases[] = {
      {field(4, 60), field(4, 60), 0},
      {field(4, 60), field(4, 60, "TTL"), 1},
      {field(4, 60), field(4, 60, "TIT", "Intestazione"), 1},
      {field(25, 40), field(25, 40), 1},  // a dblink always counts as changed
      {field(2, 60), field(2, 80), 1},    // a text file's length is no data length
      {field(15, 5), field(15, 8), 2},
      {field(4, 40), field(26, 40), 3},
      {field(4, 4), field(26, 26), 4},
  };
  for (const Case& c : cases) EXPECT_EQ(changeClass(c.before, c.after), c.expected) << c.after.type;
}

TEST(FieldModification, TypeChangeTable) {
  struct Case {
    int newType, oldType, result;
    bool warn, valueKeys, wordIndex;
  } cases[] = {
      {1, 2, 0, false, false, false},   {2, 1, 0, false, false, false},  {1, 4, 1, false, true, false},
      {5, 4, 3, false, false, false},   {4, 1, 4, true, true, false},    {4, 6, 4, false, true, false},
      {26, 4, 26, false, true, true},   {6, 3, 6, true, true, false},    {27, 6, 27, false, true, true},
      {7, 4, 7, false, true, false},    {29, 8, 29, false, true, true},  {30, 10, 30, false, false, true},
      {31, 25, 31, false, false, true}, {15, 19, 15, false, true, false}, {10, 30, 10, false, false, false},
      {25, 31, 25, false, false, false}, {2, 4, -1, false, false, false}, {30, 4, -1, false, false, false},
  };
  for (const Case& c : cases) {
    const TypeChangeWork w = typeChangeWork(c.newType, c.oldType);
    EXPECT_EQ(w.result, c.result) << c.oldType << " -> " << c.newType;
    if (w.result < 0) continue;
    EXPECT_EQ(w.warn, c.warn) << c.oldType << " -> " << c.newType;
    EXPECT_EQ(w.valueKeys, c.valueKeys) << c.oldType << " -> " << c.newType;
    EXPECT_EQ(w.wordIndex, c.wordIndex) << c.oldType << " -> " << c.newType;
  }
}

TEST(FieldModification, LengthRules) {
  EXPECT_TRUE(shorteningRefusedInDialog(19, 4, 6));
  EXPECT_TRUE(shorteningRefusedInDialog(15, 4, 6));
  EXPECT_FALSE(shorteningRefusedInDialog(4, 4, 6));
  EXPECT_FALSE(shorteningRefusedInDialog(19, 8, 6));
  EXPECT_TRUE(shorteningRefused(4, 4, 30, 60));   // "A095" after the dialog
  EXPECT_FALSE(shorteningRefused(1, 4, 10, 20));  // a full text may become a shorter field
  EXPECT_FALSE(shorteningRefused(4, 4, 80, 60));
}

TEST(FieldModification, PlansAndCommitCodes) {
  struct Case {
    FieldState before, after;
    int kind, type;
    bool lengthen, prefixTexts, cutTexts, valueKeys, wordIndex, valueList, storesSetAside;
  } cases[] = {
      // name or code only: the definition, nothing of the data
      {field(4, 60), field(4, 60, "TTL"), 1, 0, false, false, false, false, false, false, false},
      // currency 5 -> 8: keys and texts take "000"
      {field(15, 5), field(15, 8), 5, 0, true, true, false, false, false, false, true},
      // integer: keys only
      {field(19, 4), field(19, 6), 2, 0, true, false, false, false, false, false, true},
      // an alphanumeric lengthened: keys extended
      {field(4, 40), field(4, 60), 2, 0, true, false, false, false, false, false, true},
      // a span field shortened: texts cut, keys and words built again from them
      {field(26, 40), field(26, 20), 5, 26, false, false, true, true, true, false, true},
      // 4 -> 26 with a new length: keys converted, word index built
      {field(4, 4), field(26, 26), 4, 26, false, false, false, true, true, false, true},
      // a table of the same length made span text: its keys stand
      {field(6, 30), field(27, 30), 3, 27, false, false, false, false, true, false, true},
      // alphanumeric -> table: value list made from the keys
      {field(4, 30), field(6, 30), 3, 6, false, false, false, true, false, true, true},
      // a list of the same length: its keys stand
      {field(8, 30), field(7, 30), 3, 7, false, false, false, false, false, true, true},
      // a list whose values were not indexed: keys built
      {field(17, 30), field(8, 30), 3, 8, false, false, false, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.before.type << "/" << c.before.length << " -> " << c.after.type << "/"
                                      << c.after.length);
    auto p = planModification(c.before, c.after, true);
    ASSERT_TRUE(p);
    EXPECT_EQ(commitCode(p->kind, p->type), commitCode(c.kind, c.type));
    EXPECT_EQ(commitKind(commitCode(p->kind, p->type)), c.kind);
    EXPECT_EQ(commitType(commitCode(p->kind, p->type)), c.type);
    EXPECT_EQ(p->lengthenKeys, c.lengthen);
    EXPECT_EQ(p->prefixTexts, c.prefixTexts);
    EXPECT_EQ(p->cutTexts, c.cutTexts);
    EXPECT_EQ(p->rebuildValueKeys, c.valueKeys);
    EXPECT_EQ(p->rebuildWordIndex, c.wordIndex);
    EXPECT_EQ(p->valueList, c.valueList);
    EXPECT_EQ(p->storesSetAside, c.storesSetAside);
  }
  // Without records only the definition is written; a refused pair has no plan.
  EXPECT_EQ(planModification(field(15, 5), field(15, 8), false)->kind, kDefinitionOnly);
  EXPECT_FALSE(planModification(field(4, 30), field(30, 30), true));
  // "no duplicates" newly set asks for the scan.
  FieldState unique = field(4, 60);
  unique.noDuplicates = true;
  EXPECT_TRUE(planModification(field(4, 60), unique, true)->scanDuplicates);
  EXPECT_FALSE(planModification(unique, unique, true)->scanDuplicates);
}

std::string keyIndex(size_t keyLength, const std::vector<std::pair<std::string, int32_t>>& keys) {
  std::string out(keys.size() * (keyLength + keyindex::kEntryBytes), '\0');
  for (size_t i = 0; i < keys.size(); ++i) {
    keyindex::KeyEntry e;
    e.postings = keys[i].second;
    e.records = 1;
    e.occurrences = 1;
    keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(out.data()) + i * (keyLength + keyindex::kEntryBytes),
                              keyLength, keys[i].first, e);
  }
  return out;
}

TEST(FieldModification, KeyIndexLengthened) {
  const std::string five = keyIndex(5, {{"00012", 0}, {"00340", 8}, {"12345", 16}});
  // currency 5 -> 8: "000" in front of every key, the entries unchanged
  auto eight = lengthenKeyIndex(bytesOf(five), 5, 8, true, 0);
  ASSERT_TRUE(eight);
  EXPECT_EQ(*eight, keyIndex(8, {{"00000012", 0}, {"00000340", 8}, {"00012345", 16}}));
  // an autonumber's zeros go after its prefix
  auto counter = lengthenKeyIndex(bytesOf(keyIndex(7, {{"AB00042", 4}})), 7, 9, true, 2);
  EXPECT_EQ(*counter, keyIndex(9, {{"AB0000042", 4}}));
  // other keys are extended with zero bytes
  auto longer = lengthenKeyIndex(bytesOf(keyIndex(6, {{"roma", 0}, {"torino", 8}})), 6, 10, false, 0);
  EXPECT_EQ(*longer, keyIndex(10, {{"roma", 0}, {"torino", 8}}));
  // a file that is not made of whole records, or a shorter key, is refused
  EXPECT_FALSE(lengthenKeyIndex(bytesOf(five.substr(1)), 5, 8, true, 0));
  EXPECT_FALSE(lengthenKeyIndex(bytesOf(five), 5, 4, false, 0));
}

TEST(FieldModification, FieldValueChangedInsideATextMovesTheLaterOffsets) {
  const std::string text = records::composeRecordText({"Legge", "00123", "", "Ministero"});
  auto changed = changeFieldValue(text, 4, 1, [](std::string_view v) { return zeroPrefixed(v, 3, 0); });
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, records::composeRecordText({"Legge", "00000123", "", "Ministero"}));
  // an empty value stays empty
  auto empty = changeFieldValue(text, 4, 2, [](std::string_view v) { return zeroPrefixed(v, 3, 0); });
  EXPECT_EQ(*empty, text);
  // a cut
  auto cut = changeFieldValue(text, 4, 3, [](std::string_view v) { return std::string(v.substr(0, 4)); });
  EXPECT_EQ(*cut, records::composeRecordText({"Legge", "00123", "", "Mini"}));
  // a damaged text, a field the text does not have
  EXPECT_FALSE(changeFieldValue(text.substr(0, 10), 4, 1, [](std::string_view v) { return std::string(v); }));
  EXPECT_FALSE(changeFieldValue(text, 4, 4, [](std::string_view v) { return std::string(v); }));
}

std::string entrySettings(const std::vector<std::tuple<std::string, std::string, std::string>>& fields) {
  // code, default text, help text
  std::string head(kEntrySettingsHead, 'h');
  std::string entries, texts;
  const size_t textsAt = kEntrySettingsHead + fields.size() * kEntrySettingsEntry;
  for (const auto& [code, def, help] : fields) {
    char e[kEntrySettingsEntry] = {};
    std::memcpy(e, code.data(), 3);
    packLong(def.empty() ? -1 : static_cast<int32_t>(textsAt + texts.size()), e + 3);
    packLong(static_cast<int32_t>(def.size()), e + 7);
    texts += def;
    packLong(help.empty() ? -1 : static_cast<int32_t>(textsAt + texts.size()), e + 11);
    packLong(static_cast<int32_t>(help.size()), e + 15);
    texts += help;
    e[19] = 7;
    entries.append(e, sizeof e);
  }
  return head + entries + texts;
}

std::string defaultOf(const std::string& file, size_t i) {
  const size_t at = kEntrySettingsHead + i * kEntrySettingsEntry;
  const int32_t offset = unpackLong(file.data() + at + 3);
  if (offset < 0) return "(none)";
  return file.substr(static_cast<size_t>(offset), static_cast<size_t>(unpackLong(file.data() + at + 7)));
}

TEST(FieldModification, EntrySettingsFollowARecodedField) {
  std::vector<definition::FieldEntry> old(3);
  old[0].code = "TIT", old[0].type = 4, old[0].length = 60;
  old[1].code = "NUM", old[1].type = 15, old[1].length = 5;
  old[2].code = "ENT", old[2].type = 4, old[2].length = 40;
  const std::string file = entrySettings({{"TIT", "Legge", "il titolo"}, {"NUM", "00001", ""}, {"ENT", "Stato", "chi"}});
  // The title re-coded keeps its texts (found by its old code); the number
  // lengthened keeps them; the body shortened loses them.
  auto carried = carryEntrySettings(bytesOf(file), old,
                                    {{"TTL", "TIT", 4, 60}, {"NUM", "NUM", 15, 8}, {"ENT", "ENT", 4, 20}});
  ASSERT_TRUE(carried);
  EXPECT_EQ(carried->size(), file.size());
  EXPECT_EQ(carried->substr(kEntrySettingsHead, 3), "TTL");
  EXPECT_EQ(defaultOf(*carried, 0), "Legge");
  EXPECT_EQ(defaultOf(*carried, 1), "00001");
  EXPECT_EQ(defaultOf(*carried, 2), "(none)");
  EXPECT_EQ((*carried)[kEntrySettingsHead + 19], 7);
  // A type change loses them too.
  auto retyped = carryEntrySettings(bytesOf(file), old,
                                    {{"TIT", "TIT", 26, 60}, {"NUM", "NUM", 15, 5}, {"ENT", "ENT", 4, 40}});
  EXPECT_EQ(defaultOf(*retyped, 0), "(none)");
  EXPECT_EQ(defaultOf(*retyped, 2), "Stato");
  // A file shorter than its entries, or an offset outside it, is damaged.
  EXPECT_FALSE(carryEntrySettings(bytesOf(file.substr(0, 520)), old, {{"TIT", "TIT", 4, 60}}));
  std::string bad = file;
  packLong(100000, bad.data() + kEntrySettingsHead + 3);
  EXPECT_FALSE(carryEntrySettings(bytesOf(bad), old,
                                  {{"TIT", "TIT", 4, 60}, {"NUM", "NUM", 15, 5}, {"ENT", "ENT", 4, 40}}));
}

TEST(FieldModification, HeaderOfTheLiveDefinitionCarriedIntoTheNew) {
  definition::Definition live, built;
  live.header.fill('L');
  live.options.fill(1);
  built.header.fill('B');
  built.options.fill(2);
  live.layout = definition::FormLayout{};
  live.layout->items.push_back({"Titolo", 1, 2, 3, 4, 5, 6});
  const definition::Definition d = carryHeader(live, built);
  EXPECT_EQ(d.header[0], 'L');
  EXPECT_EQ(d.header[99], 'L');
  EXPECT_EQ(d.header[100], 'B');  // the autonumber table is the new one
  EXPECT_EQ(d.header[279], 'B');
  EXPECT_EQ(d.header[280], 'L');
  EXPECT_EQ(d.options, live.options);
  EXPECT_EQ(d.layout, live.layout);  // the form as the live file holds it
}

TEST(FieldModification, DuplicateScanReadsTheOldWidth) {
  tolmeris::test::MemoryFileSystem fs;
  std::string index = keyIndex(5, {{"00012", 0}, {"00340", 8}});
  fs.put("find2.ind", index);
  auto file = fs.open("find2.ind", OpenMode::read);
  EXPECT_EQ(scanDuplicateKeys(*file, 5), DuplicateScan::none);
  packLong(2, index.data() + 22 + 5 + 5);  // the second key held by two records
  fs.put("find2.ind", index);
  file = fs.open("find2.ind", OpenMode::read);
  EXPECT_EQ(scanDuplicateKeys(*file, 5), DuplicateScan::found);
}

TEST(FieldModification, ValueListFromTheKeys) {
  auto list = valueListFromIndex(bytesOf(keyIndex(6, {{"legge", 0}, {"decret", 8}})), 6, 8);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, std::string("legge\0\0\0decret\0\0", 16));
}

}  // namespace
}  // namespace tolmeris::definer::modify
