/*
 * Checks the file that defines a database: header, options, field entries, check blocks and form
 * layout. Definitions are built in memory, written, and either compared with fixed bytes or read
 * back and written again, which must give the same file. Other cases patch offsets and lengths in
 * a good file and expect a particular ReadError. Entries point to their check blocks by file
 * offset, so most of the damage is done to those numbers.
 */
#include "tolmeris/definition_file.h"

#include <gtest/gtest.h>

#include "database_builder.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"

namespace tolmeris::definition {
namespace {

std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Leaves out autonumbers and form layout, so the fields and their check blocks are all that
// follows the first 1024 bytes, and offsets can be worked out by hand.
Definition plainDefinition(std::vector<FieldEntry> fields) {
  Definition d;
  d.header = makeHeader("Leggi regionali", 1, 3, 2024, 10, 20, 30, {});
  d.options = makeOptions();
  d.fields = std::move(fields);
  return d;
}

TEST(DefinitionFile, GoldenBytesOfASmallDefinition) {
  Definition d = plainDefinition(test::standardFields());
  const std::string file = writeDefinition(d);
  ASSERT_EQ(file.size(), 1024u + 3 * 45);  // three plain fields, no checks, no form layout
  EXPECT_EQ(file.substr(0, 8), "Tolmeris");
  EXPECT_EQ(file.substr(9, 16), std::string("Leggi regionali\0", 16));
  EXPECT_EQ(file.substr(59, 12), std::string("Definizioni\0", 12));
  // The arguments 1, 3, 2024 of makeHeader are stored as longs, with the year at 168, while 10,
  // 20, 30 take one byte each from 172.
  EXPECT_EQ(unpackLong(file.data() + 160), 1);
  EXPECT_EQ(unpackLong(file.data() + 168), 2024);
  EXPECT_EQ(std::string(file.data() + 172, 3), "\x0A\x14\x1E");
  EXPECT_EQ(unpackWord(file.data() + 512), 3);
  EXPECT_EQ(file[512 + 33], '1');
  // The second entry: number 2, plain, "Numero", code NUM, length 10, type 4, no checks.
  const std::string entry = file.substr(1024 + 45, 45);
  // The 45 bytes are two words, a name of 30, a code of 3, two words for length and type, and a
  // long. That last long, at byte 41 of the entry, is the file offset of the check block, and zero
  // means the field has none.
  const std::string expected = std::string("\x02\x00\x00\x00Numero", 10) + std::string(24, '\0') + "NUM" +
                               std::string("\x0A\x00\x04\x00\x00\x00\x00\x00", 8);
  EXPECT_EQ(entry, expected);
}

TEST(DefinitionFile, WriterMadeFilesReadBackAndWriteAgainIdentically) {
  test::FixtureDatabase db;
  db.fields = test::standardFields();
  FieldEntry structure = test::field(4, "Riferimenti", "RIF", kStructure, 0);
  structure.structure = true;
  // Sub-fields are given number 0 here because the writer numbers them by position, so the third
  // reads back as 3.
  FieldEntry sub = test::field(0, "Articolo", "ART", kAlphanumeric, 10);
  sub.checks.noDuplicates = true;
  structure.subFields = {sub, test::field(0, "Comma", "COM", kInteger, 5), test::field(0, "Importo", "IMP", kDecimal, 11)};
  db.fields.push_back(structure);
  FieldEntry checked = test::field(5, "Anno", "ANN", kInteger, 4);
  checked.checks.required = true;
  checked.checks.digitsOnly = true;
  checked.checks.valueTest = kTagBetween;
  checked.checks.values = "1|9";
  checked.checks.condition = FieldCondition{3, "1900|2100", "NUM", 5, ""};
  db.fields.push_back(checked);
  db.fields.push_back(test::field(6, "Codice", "COD", kAutomaticCode, 12));
  db.autonumbers = {{"NUM", "L", 5, 100}};
  db.nextRecord = 42;
  const Definition written = test::fixtureDefinition(db);
  const std::string file = writeDefinition(written);

  ReadResult read = readDefinition(bytes(file));
  ASSERT_EQ(read.error, ReadError::none);
  ASSERT_TRUE(read.definition);
  const Definition& d = *read.definition;
  // Comparing whole files catches anything the reader drops or changes, even where no single check
  // below looks at it.
  EXPECT_EQ(writeDefinition(d), file);
  ASSERT_EQ(d.fields.size(), 6u);
  EXPECT_EQ(d.fields[3].subFields.size(), 3u);
  EXPECT_EQ(d.fields[3].subFields[2].number, 3);  // positions close up
  EXPECT_TRUE(d.fields[3].subFields[0].checks.noDuplicates);
  EXPECT_EQ(d.fields[4].checks, checked.checks);
  EXPECT_EQ(d.optionLong(kNextRecord), 42);
  ASSERT_TRUE(d.layout);
  EXPECT_EQ(d.layout->items.size(), 10u);  // the automatic code has no items
  EXPECT_EQ(d.autonumbers(), written.autonumbers());
  // With an autonumber field the creation date's bytes belong to the table.
  EXPECT_EQ(unpackLong(file.data() + 168), 0);
}

TEST(DefinitionFile, ControlBlocksAsTheFormExpectsThem) {
  FieldEntry required = test::field(1, "Titolo", "TIT", kFullText, 100);
  required.checks.required = true;
  const std::string file = writeDefinition(plainDefinition({required}));
  // The offset is 1069, right behind the only entry. The block there starts with the length of
  // what follows, 5: one byte of tag and a long for the payload length, which is 0 for a required
  // field.
  const int32_t at = unpackLong(file.data() + 1024 + 41);
  EXPECT_EQ(at, 1024 + 45);
  EXPECT_EQ(file.substr(at), std::string("\x05\x00\x00\x00\x01\x00\x00\x00\x00", 9));

  // Stored kinds of the tests, both ways.
  for (int test = 1; test <= 5; ++test) EXPECT_EQ(testOfStoredKind(storedKindOfTest(test)), test);
  // Stored kinds are not the test numbers: test 1 is stored as 3, while a stored 1 means test 5.
  // Mixing them up would silently change a field's test.
  EXPECT_EQ(storedKindOfTest(1), 3);
  EXPECT_EQ(testOfStoredKind(1), 5);
}

TEST(DefinitionFile, SubFieldRunStopsWhereTheNextEntryDoesNotContinueIt) {
  // Structure field 5 is the last field and its sub-field has a control block
  // "long 5, tag 9, long 0", which starts with the word 5 like a sub-field of
  // field 5 would: it must not be read as one.
  FieldEntry structure = test::field(5, "Struttura", "STR", kStructure, 0);
  structure.structure = true;
  FieldEntry sub = test::field(0, "Voce", "VOC", kAlphanumeric, 10);
  sub.checks.noDuplicates = true;
  structure.subFields = {sub};
  // The entries are field 1, field 5 and the sub-field, so the check block starts at 1024 + 3 * 45
  // = 1159, just where a further entry would begin.
  const std::string file = writeDefinition(plainDefinition({test::field(1, "A", "AAA", kFullText, 10), structure}));
  ReadResult read = readDefinition(bytes(file));
  ASSERT_TRUE(read.definition);
  EXPECT_EQ(read.definition->fields[1].subFields.size(), 1u);
}

TEST(DefinitionFile, DamagedFilesAreRefused) {
  FieldEntry checked = test::field(1, "Anno", "ANN", kInteger, 4);
  checked.checks.valueTest = kTagOneOf;
  checked.checks.values = "2023|2024";
  const std::string good = writeDefinition(plainDefinition({checked, test::field(2, "B", "BBB", kDate, 10)}));
  // From this offset the block holds its length L, the tag at +4 and the payload length at +5. The
  // cases below break one of these numbers at a time, or the entry's own offset at 1024 + 41.
  const int32_t block = unpackLong(good.data() + 1024 + 41);
  auto patched = [&](size_t at, int32_t value) {
    std::string b = good;
    packLong(value, b.data() + at);
    return b;
  };
  auto patchedWord = [&](size_t at, uint16_t value) {
    std::string b = good;
    packWord(value, b.data() + at);
    return b;
  };
  const struct {
    std::string file;
    ReadError error;
  } cases[] = {
      {good.substr(0, 1000), ReadError::truncated},
      {writeDefinition(plainDefinition(test::standardFields())).substr(0, 1024 + 60), ReadError::truncated},
      {patchedWord(512, 0), ReadError::noFields},
      {patchedWord(512, 40), ReadError::truncated},        // more fields than entries
      {patched(1024 + 41, int32_t(good.size())), ReadError::damagedChecks},
      {patched(1024 + 41, -5), ReadError::damagedChecks},
      {patched(block, 1 << 30), ReadError::damagedChecks},  // L past the end
      {patched(block + 5, 1 << 30), ReadError::damagedChecks},  // payload past L
      {patched(block + 5, -1), ReadError::damagedChecks},
      {patched(512 + 2, int32_t(good.size()) - 10), ReadError::damagedLayout},
  };
  // Each case must give its own error, since a damaged block and a file that is too short are told
  // apart.
  for (const auto& c : cases) EXPECT_EQ(readDefinition(bytes(c.file)).error, c.error);

  // An unknown tag ends the walk and keeps what came before it.
  std::string unknown = good;
  // This is the tag of the block's first item, so nothing comes before it: the file is still
  // accepted, but the value test is lost and unknownTag records that.
  unknown[block + 4] = 12;
  ReadResult read = readDefinition(bytes(unknown));
  ASSERT_TRUE(read.definition);
  EXPECT_TRUE(read.definition->fields[0].checks.unknownTag);
  EXPECT_EQ(read.definition->fields[0].checks.valueTest, 0);
}

// Digits only and letters only are one content kind: of two items in a
// block the later holds, and a rewrite keeps only that one.
TEST(DefinitionFile, TheLaterContentKindHolds) {
  const std::string good = writeDefinition(plainDefinition({test::field(1, "Anno", "ANN", kAlphanumeric, 4)}));
  const struct {
    const char* what;
    std::string tags;
    bool digits, letters;
  } cases[] = {{"digits, letters", "\x02\x03", false, true},
               {"letters, digits", "\x03\x02", true, false},
               {"digits twice", "\x02\x01\x02", true, false},
               {"letters twice", "\x03\x09\x03", false, true}};
  for (const auto& c : cases) {
    std::string file = good;
    // The first field is pointed at the present end of the file, where the hand-made block is
    // appended below.
    packLong(static_cast<int32_t>(file.size()), file.data() + 1024 + 41);
    std::string block(4, '\0');
    // Each item is a tag and a zero payload length, five bytes, so two tags make a length of 10
    // and three make 15.
    packLong(static_cast<int32_t>(5 * c.tags.size()), block.data());
    for (char tag : c.tags) block += std::string(1, tag) + std::string(4, '\0');
    ReadResult read = readDefinition(bytes(file + block));
    ASSERT_TRUE(read.definition);
    const FieldChecks& checks = read.definition->fields[0].checks;
    EXPECT_EQ(checks.digitsOnly, c.digits) << c.what;
    EXPECT_EQ(checks.lettersOnly, c.letters) << c.what;
    ReadResult again = readDefinition(bytes(writeDefinition(*read.definition)));
    ASSERT_TRUE(again.definition);
    // All checks are compared, so the required and no-duplicates items placed between two content
    // kinds must survive the rewrite as well.
    EXPECT_EQ(again.definition->fields[0].checks, checks) << c.what;
  }
}

TEST(DefinitionFile, IndexDatesHaveEightCharacters) {
  EXPECT_EQ(indexDate(5, 3, 2024), "05/03/24");
  EXPECT_EQ(indexDate(31, 12, 1999), "31/12/99");
  // Only the last two digits of the year are kept, so 2100 gives the same 00 as 2000 would, and
  // the century cannot be recovered from the index.
  EXPECT_EQ(indexDate(1, 1, 2100), "01/01/00");
}

}  // namespace
}  // namespace tolmeris::definition
