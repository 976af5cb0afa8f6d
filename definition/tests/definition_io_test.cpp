/*
 * Checks the files of a definition byte by byte: fdef.def with its entries, control blocks and
 * entry form, the link file dblink.inf and the default print layout. A field list is written to a
 * temporary file or encoded in memory, compared at fixed offsets and mostly read back.
 * writeDefinitionFile has to run before appendFormLayout, which adds its block at the end of the
 * finished file. The first byte is the mark: T for a complete definition, a blank for one whose
 * writing was cut short.
 */
#include "definition_io.h"

#include <gtest/gtest.h>

#include "definition_test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/layout_file.h"

namespace tolmeris::definer {
namespace {

using test::bytesOf;
using tolmeris::test::platformFileSystem;
using tolmeris::test::readFile;
using tolmeris::test::TempDir;
using tolmeris::test::writeFile;

using test::fieldOf;
using test::listOf;

// The list ends with an empty node after the last field. Later tests therefore insert before end()
// - 1 and call renumber afterwards, so that the empty node stays last.
FieldList threePlainFields() {
  return listOf({fieldOf("Titolo", "TIT", kFullText, 20), fieldOf("Numero", "NUM", kAlphanumeric, 10),
                 fieldOf("Data", "DAT", kDate, 10)});
}

const Stamp kStamp{12, 12, 2026, 11, 30, 5};

// Returns the bytes as a copy, so they stay usable after the temporary folder object is gone. A
// return of 1 is success, -1 a refusal.
std::string written(const FieldList& list) {
  TempDir dir;
  RecordingSink sink;
  EXPECT_EQ(writeDefinitionFile(platformFileSystem(), dir.file("fdef.tmp"), list, "Leggi", kStamp, false, sink), 1);
  EXPECT_TRUE(sink.messages.empty());
  return readFile(dir.file("fdef.tmp"));
}

TEST(DefinitionWriter, ThreePlainFieldsMakeHeaderBlocksAndThreeEntries) {
  const std::string file = written(threePlainFields());
  // The fixed part takes 1024 bytes and each entry 45, so three fields without checks add 135.
  ASSERT_EQ(file.size(), 1024u + 135u);
  // The length is given because a string built from a literal alone would stop at the first zero
  // byte, and the terminator would go unchecked.
  EXPECT_EQ(file.substr(0, 9), std::string("Tolmeris\0", 9));
  EXPECT_EQ(file.substr(9, 6), std::string("Leggi\0", 6));
  EXPECT_EQ(file.substr(59, 11), "Definizioni");
  EXPECT_EQ(unpackLong(file.data() + 160), 12);
  EXPECT_EQ(unpackLong(file.data() + 164), 12);
  EXPECT_EQ(unpackLong(file.data() + 168), 2026);
  // The last three numbers of the stamp take one byte each: 11, 30 and 5 are 0x0b, 0x1e and 0x05.
  // The three before them take four bytes each.
  EXPECT_EQ(file.substr(172, 3), std::string("\x0b\x1e\x05", 3));
  EXPECT_EQ(std::string(file.data() + 192, 320), std::string(320, '\0'));
  EXPECT_EQ(unpackWord(file.data() + 512), 3);
  EXPECT_EQ(file[512 + 33], '1');
  // Offset 514 holds the file position of the entry form; 0 means that none has been appended yet.
  EXPECT_EQ(unpackLong(file.data() + 514), 0);
  // The second entry: number 2, no sub-fields, name, code, length, type, no checks.
  const char* e = file.data() + 1024 + 45;
  EXPECT_EQ(unpackWord(e), 2);
  EXPECT_EQ(unpackWord(e + 2), 0);
  EXPECT_EQ(std::string(e + 4, 7), std::string("Numero\0", 7));
  EXPECT_EQ(std::string(e + 34, 3), "NUM");
  EXPECT_EQ(unpackWord(e + 37), 10);
  EXPECT_EQ(unpackWord(e + 39), kAlphanumeric);
  // The last four bytes of an entry give the file position of its control block, and 0 stands for
  // no checks. They start at 41, which makes up the 45 bytes.
  EXPECT_EQ(unpackLong(e + 41), 0);
}

TEST(DefinitionWriter, ChecksStructuresAndAutonumbersAreLaidOutAsStored) {
  FieldList list = threePlainFields();
  list.nodes[1].checks.required = true;
  FieldDef structure = fieldOf("Articoli", "ART", kStructure, 0);
  // Slots 0, 2 and 6 are filled and the others left empty, to show that the writer closes the
  // gaps.
  structure.structure = makeSubFieldTable();
  (*structure.structure)[0] = {"Numero art", "ANU", kInteger, 5, 1, true, false};
  (*structure.structure)[2] = {"Importo", "IMP", kDecimal, 10, 3, false, false};
  (*structure.structure)[6] = {"Rubrica", "RUB", kAlphanumericSpan, 100, 7, false, false};
  list.nodes.insert(list.nodes.end() - 1, structure);
  list.nodes.insert(list.nodes.end() - 1, fieldOf("Protocollo", "PRO", kAutonumber, 7));
  // The two inserted fields get numbers 4 and 5 and the empty node 6. Without this numbers could
  // repeat, and the writer refuses a list with two equal numbers.
  list.renumber();
  list.autonumbers.entries.push_back({"PRO", "AB", 5, 42});
  const std::string file = written(list);

  // An autonumber table over 100-279 and no creation date.
  EXPECT_EQ(std::string(file.data() + 100, 8), std::string("PROAB\0\0\0", 8));
  EXPECT_EQ(unpackWord(file.data() + 108), 5);
  EXPECT_EQ(unpackLong(file.data() + 110), 42);
  EXPECT_EQ(unpackLong(file.data() + 114), 42);
  EXPECT_EQ(std::string(file.data() + 118, 280 - 118), std::string(280 - 118, '\0'));
  EXPECT_EQ(unpackWord(file.data() + 512), 5);  // sub-fields are not counted

  // Field 2's control block holds the required item alone.
  const int32_t control = unpackLong(file.data() + 1024 + 45 + 41);
  ASSERT_GT(control, 0);
  // A long of 5, then five bytes: the tag 1 and four zeros. The position comes from the entry
  // itself, so the check does not depend on where the writer places the block.
  EXPECT_EQ(file.substr(static_cast<size_t>(control), 9), std::string("\x05\0\0\0\x01\0\0\0\0", 9));

  // The structure's entry and its sub-fields in positions 1-3.
  const char* s = file.data() + 1024 + 3 * 45;
  // The word at offset 2 has two uses: in the entry of a structure it is 1 where a plain field has
  // 0, and in the entry of a sub-field it is the position.
  EXPECT_EQ(unpackWord(s + 2), 1);
  EXPECT_EQ(unpackWord(s + 37), 0);
  const uint16_t positions[] = {1, 2, 3};
  // The decimal sub-field was given a length of 10 and is stored with 11; the reader takes the one
  // off again. The other two types keep their length.
  const uint16_t lengths[] = {5, 11, 100};
  for (int k = 0; k < 3; ++k) {
    // The sub-fields follow their owner directly, each in an entry of the usual 45 bytes, so the
    // field after the structure starts four entries further on.
    const char* sub = s + 45 * (k + 1);
    EXPECT_EQ(unpackWord(sub), 4);  // the owner's number
    EXPECT_EQ(unpackWord(sub + 2), positions[k]);
    EXPECT_EQ(unpackWord(sub + 37), lengths[k]);
  }
  EXPECT_EQ(unpackWord(s + 45 * 3 + 39), kAlphanumericSpan);
  const int32_t subControl = unpackLong(s + 45 + 41);
  // The required mark of a sub-field has the same form as that of a field but tag 9 instead of 1.
  EXPECT_EQ(file.substr(static_cast<size_t>(subControl), 9), std::string("\x05\0\0\0\x09\0\0\0\0", 9));

  // Read back: the decimal sub-field shows its edited length again.
  auto read = readFieldList(bytesOf(file));
  ASSERT_TRUE(read.list);
  const FieldList& back = *read.list;
  ASSERT_EQ(back.fieldCount(), 5u);
  ASSERT_TRUE(back.nodes[3].structure);
  const SubFieldTable& table = *back.nodes[3].structure;
  // What was in slots 0, 2 and 6 with numbers 1, 3 and 7 comes back in slots 0, 1 and 2 with
  // numbers 1, 2 and 3: the gaps are not stored.
  EXPECT_EQ(table[0], (SubFieldSlot{"Numero art", "ANU", kInteger, 5, 1, true, false}));
  EXPECT_EQ(table[1], (SubFieldSlot{"Importo", "IMP", kDecimal, 10, 2, false, false}));
  EXPECT_EQ(table[2], (SubFieldSlot{"Rubrica", "RUB", kAlphanumericSpan, 100, 3, false, false}));
  EXPECT_TRUE(table[3].name.empty());
  EXPECT_TRUE(back.nodes[1].checks.required);
  EXPECT_EQ(back.autonumbers, list.autonumbers);
  EXPECT_TRUE(back.nodes.back().name.empty());
  EXPECT_EQ(back.nodes.back().number, 6);
}

TEST(DefinitionWriter, TwoFieldsWithOneNumberAreRefused) {
  FieldList list = threePlainFields();
  // The third field takes the number of the first. The message carries that number, and the file
  // must not exist, so the check comes before the writer creates it.
  list.nodes[2].number = 1;
  TempDir dir;
  RecordingSink sink;
  EXPECT_EQ(writeDefinitionFile(platformFileSystem(), dir.file("fdef.tmp"), list, "Leggi", kStamp, false, sink), -1);
  EXPECT_EQ(sink.messages, (std::vector<Message>{{"A090", "1"}}));
  EXPECT_FALSE(platformFileSystem().exists(dir.file("fdef.tmp")));
}

TEST(DefinitionWriter, AnInterruptedWriteNeverLeavesAMarkedIncompleteFile) {
  TempDir dir;
  const std::string path = dir.file("fdef.tmp");
  FieldList list = threePlainFields();
  list.nodes[0].checks.noDuplicates = false;
  // A required check makes the writer add a control block, so the sweep also stops around that
  // part.
  list.nodes[1].checks.required = true;
  RecordingSink sink;
  FaultInjectingFileSystem counting(platformFileSystem());
  ASSERT_EQ(writeDefinitionFile(counting, path, list, "Leggi", kStamp, false, sink), 1);
  ASSERT_EQ(appendFormLayout(counting, path, test::fixedWidth, sink), 1);
  const std::string complete = readFile(path);
  const uint64_t steps = counting.operations();
  for (uint64_t k = 1; k <= steps; ++k) {
    SCOPED_TRACE(k);
    // The folder is shared by all rounds, and a file left by the last one could pass for the work
    // of this one.
    platformFileSystem().remove(path);
    FaultInjectingFileSystem fs(platformFileSystem());
    fs.crashAt(k);
    RecordingSink quiet;
    // The append runs only if the write succeeded, as it needs a finished file. Every k lies
    // within the counted operations, so the two can never both succeed.
    const bool ok = writeDefinitionFile(fs, path, list, "Leggi", kStamp, false, quiet) == 1 &&
                    appendFormLayout(fs, path, test::fixedWidth, quiet) == 1;
    EXPECT_FALSE(ok);
    if (!platformFileSystem().exists(path)) continue;
    const std::string left = readFile(path);
    // An unmarked file may hold anything, since the reader treats it as interrupted. A marked one
    // must be readable with all three fields, whatever step was hit, so the mark may be set only
    // after the rest is in place.
    if (!left.empty() && left[0] == 'T') {
      // Marked: a whole definition, with or without its entry form.
      auto read = definition::readDefinition(bytesOf(left));
      ASSERT_TRUE(read.definition);
      EXPECT_EQ(read.definition->fields.size(), 3u);
    }
  }
}

TEST(DefinitionWriter, ARedefinitionClearsTheCountersAndCarriesTwoOptions) {
  definition::Definition d = buildDefinition(threePlainFields(), "Leggi", kStamp);
  d.setOptionLong(definition::kNextRecord, 120);
  d.setOptionLong(definition::kLiveRecords, 110);
  d.setOptionByte(definition::kTextsCoded, 1);
  // The two options are handed in as arguments and the counters cleared, while an option that is
  // not handed in, such as kTextsCoded, keeps the value it had in the definition.
  resetCounters(d, 1, 2);
  EXPECT_EQ(d.optionLong(definition::kNextRecord), 0);
  EXPECT_EQ(d.optionLong(definition::kLiveRecords), 0);
  EXPECT_EQ(d.optionByte(definition::kStopWords), 1);
  EXPECT_EQ(d.optionByte(definition::kKeyRuleFirst), 2);
  EXPECT_EQ(d.optionByte(definition::kTextsCoded), 1);
}

TEST(FormLayout, FieldsGoInRowsWithTheirCaptionsAndValues) {
  std::vector<definition::FieldEntry> fields;
  auto entry = [](uint16_t n, const std::string& name, uint16_t type) {
    definition::FieldEntry e;
    e.number = n;
    e.name = name;
    e.code = "C" + std::to_string(n);
    e.type = type;
    e.length = 10;
    return e;
  };
  // Field 2 is an automatic code and gets no place in the form, but the others keep their numbers:
  // captions are 500 plus the number and values 100 plus it, so 503 and 103 follow 501 and 101.
  fields = {entry(1, "Primo", kAlphanumeric), entry(2, "Codice", kAutomaticCode), entry(3, "Secondo", kTable),
            entry(4, "Foto", kImage)};
  const definition::FormLayout form = defaultFormLayout(fields, test::fixedWidth);
  EXPECT_EQ(form.left, 60);
  EXPECT_EQ(form.top, 50);
  EXPECT_EQ(form.width, 520);
  EXPECT_EQ(form.background, 0x00FFFFFF);
  const auto font = layout::unpackFont(form.font.data());
  EXPECT_EQ(font.height, 8);
  EXPECT_EQ(font.pitchAndFamily, 0x22);
  EXPECT_EQ(font.face, "MS Sans Serif");
  // "Primo" 35 px: x 10; "Secondo" 49 px at x = 10 + 35 + 150 + 25 = 220; the
  // image (49 + 200) no longer fits: next row at 40 + 50 + 7.
  const std::vector<definition::FormItem> expected = {
      {"Primo", 10, 40, 35, 26, 501, kCaptionSlot},    {"Primo", 50, 40, 150, 26, 101, kAlphanumeric},
      {"Secondo", 220, 40, 49, 26, 503, kCaptionSlot}, {"Secondo", 274, 40, 150, 50, 103, kTable},
      {"Foto", 10, 97, 28, 26, 504, kCaptionSlot},     {"Foto", 43, 97, 200, 153, 104, kImage},
  };
  EXPECT_EQ(form.items, expected);
  EXPECT_EQ(form.height, 97 + 153 + 20);

  // With captions of 400 pixels two fields cannot share a row. The second goes to 40 + 26 + 7 =
  // 73, although the first is itself wider than the form: a field at the start of a row stays
  // there.
  const auto wide = defaultFormLayout({entry(1, "Uno", kAlphanumeric), entry(2, "Due", kAlphanumeric)},
                                      [](const std::string&) { return 400; });
  ASSERT_EQ(wide.items.size(), 4u);
  EXPECT_EQ(wide.items[0].top, 40);
  EXPECT_EQ(wide.items[2].top, 73);
  EXPECT_EQ(wide.items[2].left, 10);
  EXPECT_EQ(wide.height, 73 + 26 + 20);
  // Ten rows would need 40 + 9 * 33 + 46 pixels: the form keeps 350.
  std::vector<definition::FieldEntry> tall;
  for (uint16_t n = 1; n <= 10; ++n) tall.push_back(entry(n, "F" + std::to_string(n), kAlphanumeric));
  EXPECT_EQ(defaultFormLayout(tall, [](const std::string&) { return 400; }).height, 350);
  // With no field to place, the height does not fall below 50.
  EXPECT_EQ(defaultFormLayout({entry(1, "Codice", kAutomaticCode)}, test::fixedWidth).height, 50);
}

TEST(FormLayout, TheBlockIsAppendedAndBlockOnePointsAtIt) {
  TempDir dir;
  const std::string path = dir.file("fdef.tmp");
  RecordingSink sink;
  const FieldList list = threePlainFields();
  ASSERT_EQ(writeDefinitionFile(platformFileSystem(), path, list, "Leggi", kStamp, false, sink), 1);
  const size_t before = readFile(path).size();
  ASSERT_EQ(appendFormLayout(platformFileSystem(), path, test::fixedWidth, sink), 1);
  const std::string file = readFile(path);
  EXPECT_EQ(file[0], 'T');
  // The pointer is the size of the file before the append, so the block starts right after the old
  // end.
  EXPECT_EQ(unpackLong(file.data() + 514), static_cast<int32_t>(before));
  // A block has 62 bytes and 42 for each item; three fields with a caption and a value each make
  // six items.
  EXPECT_EQ(file.size(), before + 62 + 6 * 42);
  auto read = definition::readDefinition(bytesOf(file));
  ASSERT_TRUE(read.definition && read.definition->layout);
  EXPECT_EQ(*read.definition->layout, defaultFormLayout(read.definition->fields, test::fixedWidth));
}

TEST(DefinitionReader, MissingBlankDuplicateAndDamagedDefinitions) {
  TempDir dir;
  FileSystem& fs = platformFileSystem();
  const std::string path = dir.file("fdef.def"), links = dir.file("dblink.inf");
  RecordingSink sink;
  EXPECT_EQ(readDefinitionFile(fs, path, links, sink).status, ListReadStatus::missing);
  EXPECT_EQ(sink.codes(), std::vector<std::string>{"A116"});

  std::string file = written(threePlainFields());
  // Only the first byte differs from a good file, yet the reader must ask for recovery and not
  // read the list.
  file[0] = ' ';
  writeFile(path, file);
  EXPECT_EQ(readDefinitionFile(fs, path, links, sink).status, ListReadStatus::needsRecovery);

  file[0] = 'T';
  // The number is stored low byte first, so changing this one byte turns 2 into 1.
  file[1024 + 45] = 1;  // the second field takes number 1
  writeFile(path, file);
  sink.messages.clear();
  EXPECT_FALSE(readDefinitionFile(fs, path, links, sink).list);
  EXPECT_EQ(sink.messages, (std::vector<Message>{{"A090", "1"}}));

  FieldList checked = threePlainFields();
  checked.nodes[1].checks.required = true;
  file = written(checked);
  const int32_t control = unpackLong(file.data() + 1024 + 45 + 41);
  // The tag is the fifth byte of the control block, after the four-byte length.
  file[static_cast<size_t>(control) + 4] = 42;  // a tag no reader knows
  writeFile(path, file);
  EXPECT_EQ(readDefinitionFile(fs, path, links, sink).status, ListReadStatus::damaged);
}

TEST(DbLinks, TheFileListsEveryDbLinkFieldWithItsDatabase) {
  FieldList list = threePlainFields();
  FieldDef a = fieldOf("Collegati", "LNK", kDbLink, 40);
  a.linkedDatabase = "Altra banca";
  FieldDef b = fieldOf("Rinvii", "RIN", kDbLinkSpan, 40);
  // A name of the full 20 characters fills its place with no zero after it, so the reader has to
  // stop at the width and not look for a terminator.
  b.linkedDatabase = "Archivio di venti ca";  // exactly 20 characters
  list.nodes.insert(list.nodes.end() - 1, {a, b});
  list.renumber();
  const std::string file = encodeDbLinks(list);
  ASSERT_EQ(file.size(), 104u);
  EXPECT_EQ(unpackLong(file.data()), 2);
  EXPECT_EQ(file.substr(4, 30), std::string("Collegati") + std::string(21, '\0'));
  EXPECT_EQ(file.substr(34, 20), std::string("Altra banca") + std::string(9, '\0'));
  EXPECT_EQ(file.substr(84, 20), "Archivio di venti ca");

  FieldList back = list;
  // The targets are cleared so that the values checked below can only come from the file.
  back.nodes[3].linkedDatabase.clear();
  back.nodes[4].linkedDatabase.clear();
  RecordingSink sink;
  ASSERT_TRUE(decodeDbLinks(bytesOf(file), back, sink));
  EXPECT_EQ(back.nodes[3].linkedDatabase, "Altra banca");
  EXPECT_EQ(back.nodes[4].linkedDatabase, "Archivio di venti ca");

  // 60 bytes cannot hold the two records that the count promises (104 bytes). This is refused
  // without a message, whereas a field name that does not match the list is reported with A092.
  EXPECT_FALSE(decodeDbLinks(bytesOf(file.substr(0, 60)), back, sink));  // short: as if missing
  EXPECT_TRUE(sink.messages.empty());
  std::string renamed = file;
  renamed[4] = 'X';
  EXPECT_FALSE(decodeDbLinks(bytesOf(renamed), back, sink));
  EXPECT_EQ(sink.codes(), std::vector<std::string>{"A092"});
}

TEST(DefaultLayout, TheStandardLayoutListsEveryFieldButImagesAndAutomaticCodes) {
  auto entry = [](const std::string& code, uint16_t type) {
    definition::FieldEntry e;
    e.code = code;
    e.type = type;
    return e;
  };
  const std::string file = defaultLayoutFile(
      {entry("AAA", kAlphanumeric), entry("FOT", kImage), entry("TID", kAutomaticCode), entry("BBB", kDate)});
  // A header of 512 bytes, a four-byte length, a layout part of 307 and 611 for each item. Image
  // and automatic code are left out, so four fields give two items.
  ASSERT_EQ(file.size(), 512u + 4 + 307 + 611 * 2);
  EXPECT_EQ(file.substr(0, 16), std::string("Tolmeris layout\0", 16));
  EXPECT_EQ(unpackLong(file.data() + 50), 512);
  EXPECT_EQ(file.substr(54, 31), std::string("standard") + std::string(23, '\0'));
  // The length counts what follows it: 307 + 1222 = 1529, without its own four bytes.
  EXPECT_EQ(unpackLong(file.data() + 512), 307 + 611 * 2);
  EXPECT_EQ(file.substr(516, 9), std::string("standard\0", 9));
  const uint16_t page[] = {210, 297, 25, 25, 30, 30};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(unpackWord(file.data() + 546 + 2 * i), page[i]);
  EXPECT_EQ(file.substr(558, 201), std::string(201, '\0'));
  std::array<uint8_t, 50> d{};
  layout::PackedFont font;
  font.height = 8;
  font.weight = 400;
  font.outPrecision = 1;
  font.clipPrecision = 2;
  font.quality = 1;
  font.pitchAndFamily = 0x22;
  font.face = "MS Sans Serif";
  layout::packFont(font, d.data());
  const std::string packed(reinterpret_cast<const char*>(d.data()), d.size());
  EXPECT_EQ(file.substr(759, 50), packed);
  EXPECT_EQ(file.substr(809, 5), std::string(5, '\0'));
  // The printable area is the page less its margins: 210 - 30 - 30 = 150 wide and 297 - 25 - 25 =
  // 247 high.
  EXPECT_EQ(unpackWord(file.data() + 814), 150);
  EXPECT_EQ(unpackWord(file.data() + 816), 247);
  EXPECT_EQ(file.substr(818, 3), std::string("0\0\0", 3));
  EXPECT_EQ(unpackWord(file.data() + 821), 2);
  // The second item: empty text, the font, one sub-item with the date's code.
  const size_t item = 823 + 611;
  EXPECT_EQ(file.substr(item, 130), std::string(130, '\0'));
  EXPECT_EQ(file.substr(item + 130, 50), packed);
  EXPECT_EQ(unpackWord(file.data() + item + 188), 1);
  const size_t sub = item + 190;
  EXPECT_EQ(file.substr(sub + 128, 50), packed);
  EXPECT_EQ(file.substr(sub + 182, 3), "BBB");
  EXPECT_EQ(file.substr(sub + 185, 50), packed);
  EXPECT_EQ(file.substr(sub + 367, 50), packed);

  // With no printable field the layout is still written in full, with an item count of 0.
  const std::string none = defaultLayoutFile({entry("FOT", kImage), entry("TID", kAutomaticCode)});
  EXPECT_EQ(none.size(), 512u + 4 + 307);
  EXPECT_EQ(unpackWord(none.data() + 821), 0);
}

}  // namespace
}  // namespace tolmeris::definer
