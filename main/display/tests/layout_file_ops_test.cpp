/*
 * Holds layout files to their exact bytes: a 512-byte head with the current record at offset 50,
 * then entries that each begin with a 4-byte length. The tests write a file to a temporary
 * directory, change it through the library, and then compare raw bytes or walk the entries again.
 * A deletion zeroes the first byte of an entry's name and leaves the rest in place, so later
 * offsets stay valid. A save therefore appends the new entry before it marks the older one, and
 * the crash tests at the end stop changes at each operation to hold them to that order.
 */
#include <gtest/gtest.h>

#include "database_builder.h"
#include "definition_io.h"
#include "test_support.h"
#include "tolmeris/layout_file.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "tolmeris/byte_order.h"

namespace tolmeris::layout {
namespace {

// The texts are as long as their fields allow or nearly empty, so that a codec which needs a
// closing NUL, or which expects entries in each paragraph, fails the round trip. Margins and sizes
// differ between the axes, so swapped fields show up.
LayoutEntry sample(const std::string& name) {
  LayoutEntry e;
  e.name = name;
  e.pageWidth = 210;
  e.pageHeight = 297;
  e.topMargin = e.bottomMargin = 25;
  e.leftMargin = e.rightMargin = 30;
  setPageHeaderText(e, std::string(199, 'H'));  // fills its field: no NUL
  setOrientation(e, 1);
  e.word302 = 150;
  e.word304 = 247;
  e.fieldCode = "TIT";
  Item item;
  item.text = std::string(128, 'x');
  item.byte184 = 2;
  item.firstWord = 6;
  SubItem s;
  s.code = "TIT";
  s.firstText = "Titolo";
  s.secondText = std::string(128, ';');
  s.valueFont.face = kDefaultFace;
  s.valueFont.height = 8;
  item.subItems.push_back(s);
  e.items.push_back(item);
  e.items.push_back(Item{});  // a paragraph without entries
  return e;
}

// The file closes when the returned pointer goes. Written as *open(path) inside a call, it lives
// to the end of that statement, so a readFile on the next line sees the finished file.
std::unique_ptr<File> open(const std::string& path) {
  return test::platformFileSystem().open(path, OpenMode::readWrite);
}

TEST(LayoutFileOps, ReadWriteRoundTripIsByteIdentical) {
  const std::string file = writeLayoutFile({sample("standard"), sample("Mio")});
  test::TempDir dir;
  test::writeFile(dir.file("flayout.def"), file);
  auto f = open(dir.file("flayout.def"));
  ASSERT_TRUE(f);
  const auto head = findEntry(*f, "Mio");
  ASSERT_TRUE(head);
  const auto entry = readEntryAt(*f, *head);
  ASSERT_TRUE(entry);
  EXPECT_EQ(pageHeaderText(*entry), std::string(199, 'H'));
  EXPECT_EQ(orientation(*entry), 1);
  EXPECT_EQ(entry->items[0].text.size(), 128u);
  // The stored length does not count its own four bytes, hence the 4 added to get the whole entry.
  EXPECT_EQ(writeEntry(*entry), file.substr(head->offset, 4 + head->length));
  EXPECT_EQ(writeLayoutFile({*readEntryAt(*f, *findEntry(*f, "standard")), *entry}), file);
  EXPECT_FALSE(findEntry(*f, "mio"));  // names compare exactly
}

TEST(LayoutFileOps, TheDefinitionProgramsStandardLayoutReadsAndWritesBack) {
  const std::string file = definer::defaultLayoutFile(test::standardFields());
  test::TempDir dir;
  test::writeFile(dir.file("flayout.def"), file);
  auto f = open(dir.file("flayout.def"));
  ASSERT_TRUE(f);
  const auto head = findEntry(*f, kStandardName);
  ASSERT_TRUE(head);
  const auto entry = readEntryAt(*f, *head);
  ASSERT_TRUE(entry);
  // The standard layout has one paragraph for each field of the table.
  EXPECT_EQ(entry->items.size(), test::standardFields().size());
  EXPECT_EQ(writeLayoutFile({*entry}), file);
}

TEST(LayoutFileOps, SaveTwiceDeleteAndFallBack) {
  test::TempDir dir;
  test::writeFile(dir.file("llayout.def"), newFileHead("Mio"));
  auto f = open(dir.file("llayout.def"));
  ASSERT_TRUE(f);
  ASSERT_TRUE(appendEntry(*f, sample("Mio")));
  // The first entry is marked before the second is appended, so the name is live only once
  // although its entry is in the file twice.
  ASSERT_EQ(markDeleted(*f, "Mio"), 1);
  ASSERT_TRUE(appendEntry(*f, sample("Mio")));
  EXPECT_EQ(liveNames(*f), std::vector<std::string>{"Mio"});
  std::vector<EntryHead> heads;
  ASSERT_TRUE(walkEntries(*f, &heads));
  ASSERT_EQ(heads.size(), 2u);
  // The walk still reports the deleted entry, with an empty name, because its length is needed to
  // reach the next one. Callers that want live entries must skip empty names.
  EXPECT_EQ(heads[0].name, "");
  std::string bytes = test::readFile(dir.file("llayout.def"));
  auto head = readHead(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  // The record has to follow the name to its second entry; left on the first, it would point at a
  // deleted one.
  EXPECT_EQ(head->defaultEntry, static_cast<int32_t>(heads[1].offset));
  EXPECT_FALSE(head->useDatabaseLayout);

  // Deleting the current layout falls back to "standard" of the database's file.
  EXPECT_EQ(markDeleted(*f, "Mio"), 1);
  EXPECT_EQ(markDeleted(*f, "Mio"), 0);
  bytes = test::readFile(dir.file("llayout.def"));
  head = readHead(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  // The record does not point at an entry of this file any more: 512 is where the first entry of
  // any layout file starts, and useDatabaseLayout sends the reader to the database's own file.
  EXPECT_EQ(head->defaultEntry, 512);
  EXPECT_EQ(head->defaultName, "standard");
  EXPECT_TRUE(head->useDatabaseLayout);
  // An empty list is a valid answer here. It is distinct from no list at all, which is what a
  // failed read gives.
  EXPECT_EQ(liveNames(*f), std::vector<std::string>{});
}

TEST(LayoutFileOps, ADeletionIsOnDiskWhenReportedAndAnUnreadableFileListsNoNames) {
  test::TempDir dir;
  test::writeFile(dir.file("llayout.def"), newFileHead("Mio"));
  ASSERT_TRUE(appendEntry(*open(dir.file("llayout.def")), sample("Mio")));
  FaultInjectingFileSystem fs(test::platformFileSystem());
  // From here a crash drops what was written but not flushed, so only a deletion that flushes
  // before it returns can pass.
  fs.losePowerOnCrash();
  auto f = static_cast<FileSystem&>(fs).open(dir.file("llayout.def"), OpenMode::readWrite);
  ASSERT_TRUE(f);
  ASSERT_EQ(markDeleted(*f, "Mio"), 1);
  // The power fails right after: what was reported deleted stays deleted.
  fs.crashAt(fs.operations() + 1);
  EXPECT_FALSE(f->flush());
  EXPECT_FALSE(liveNames(*f));
  const std::string bytes = test::readFile(dir.file("llayout.def"));
  // The check reads through the real file system, as a program started after the power failure
  // would.
  EXPECT_EQ(liveNames(*open(dir.file("llayout.def"))), std::vector<std::string>{});
  // The name in the current record begins at 54, after the 4-byte offset at 50, so the fallback to
  // "standard" was on disk as well.
  EXPECT_EQ(bytes.substr(54, 8), "standard");
}

// A save cut short after its append leaves the older entry of the name live
// beside the new one: a deletion of the name takes both.
TEST(LayoutFileOps, ADeletionTakesEveryLiveEntryOfTheName) {
  test::TempDir dir;
  test::writeFile(dir.file("llayout.def"), writeLayoutFile({sample("A"), sample("B"), sample("A")}));
  auto f = open(dir.file("llayout.def"));
  // The result says whether something was deleted and is not a count: two entries named "A" go
  // here and it is still 1.
  ASSERT_EQ(markDeleted(*f, "A"), 1);
  EXPECT_EQ(liveNames(*f), std::vector<std::string>{"B"});
  EXPECT_EQ(markDeleted(*f, "A"), 0);
}

TEST(LayoutFileOps, DamagedEntriesStopTheWalk) {
  const std::string good = writeLayoutFile({sample("A"), sample("B")});
  // The first entry starts at 512, right after the head, so the second starts one encoded entry
  // later.
  const size_t second = 512 + writeEntry(sample("A")).size();
  struct Case {
    const char* what;
    size_t at;
    int32_t length;
    size_t walked;
  };
  // Damage in the second entry leaves the first one reachable, so one head is found; damage in the
  // first leaves none.
  const Case cases[] = {
      {"length below 30", second, 12, 1},
      {"length past the end", second, 1 << 30, 1},
      {"negative length", 512, -4, 0},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    // The length is stored low byte first. For example 12 becomes 0C 00 00 00 and -4 becomes FC FF
    // FF FF.
    bytes[c.at] = static_cast<char>(c.length & 0xFF);
    bytes[c.at + 1] = static_cast<char>((c.length >> 8) & 0xFF);
    bytes[c.at + 2] = static_cast<char>((c.length >> 16) & 0xFF);
    bytes[c.at + 3] = static_cast<char>((c.length >> 24) & 0xFF);
    test::TempDir dir;
    test::writeFile(dir.file("f.def"), bytes);
    auto f = open(dir.file("f.def"));
    std::vector<EntryHead> heads;
    // A damaged length ends the walk early but the walk still returns true, so true means the file
    // could be read, not that its entries are whole.
    ASSERT_TRUE(walkEntries(*f, &heads)) << c.what;
    EXPECT_EQ(heads.size(), c.walked) << c.what;
  }
  // An entry whose paragraph counts do not add up to its length does not decode.
  std::string bytes = good;
  // Byte 309 follows the three bytes of the field code at 306. The sample has two paragraphs, so
  // claiming 9 asks for more than the entry's length can hold.
  bytes[512 + 309] = 9;
  EXPECT_FALSE(readEntry(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + 512, second - 512)));
}

std::span<const uint8_t> bytesOf(const std::string& s) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// A user's file of three entries: "A" (landscape), "B" deleted, "C".
std::string threeEntries() {
  LayoutEntry a = sample("A"), b = sample("B"), c = sample("C");
  // "C" gets an orientation and a byte301 unlike the other entries, so a change that overwrites
  // either of them with a fixed value is noticed.
  setOrientation(c, 0);
  c.byte301 = 7;
  std::string file = writeLayoutFile({a, b, c});
  // B starts where A's bytes end, and the 4 steps over B's length to the first byte of its name.
  file[512 + writeEntry(a).size() + 4] = 0;  // B's mark
  return file;
}

// The offsets of a file's entries, as a reader walks them.
std::vector<EntryHead> headsOf(const std::string& path) {
  std::vector<EntryHead> heads;
  EXPECT_TRUE(walkEntries(*open(path), &heads));
  return heads;
}

TEST(LayoutFileSave, AppendsThenMarksTheOlderEntryOfTheName) {
  test::TempDir dir;
  const std::string path = dir.file("llayout.def");
  test::writeFile(path, newFileHead("Mio"));
  LayoutEntry first = sample("Mio"), second = sample("Mio");
  // The margin makes the two versions of "Mio" differ, so the byte comparison can tell which one
  // was kept live.
  second.leftMargin = 20;
  ASSERT_EQ(saveEntry(*open(path), first), Saved::done);
  ASSERT_EQ(saveEntry(*open(path), sample("Altro")), Saved::done);
  ASSERT_EQ(saveEntry(*open(path), second), Saved::done);

  // The file is exactly the head, the three entries in the order saved with
  // the first one's name byte 0, and the current record on the last one.
  std::string expected = newFileHead("Mio");
  std::string dead = writeEntry(first);
  dead[4] = 0;
  expected += dead + writeEntry(sample("Altro"));
  // The file's size before the append is the offset of the new entry, and that is what the record
  // must hold.
  const size_t last = expected.size();
  expected += writeEntry(second);
  // The record is 35 bytes, from 50 to 84: the offset, then the name, with zeros in the rest.
  // Starting from zeros matters, since bytes left from an earlier record would break the
  // comparison.
  uint8_t record[35] = {};
  packLong(static_cast<int32_t>(last), record);
  std::memcpy(record + 4, "Mio", 3);
  expected.replace(50, 35, reinterpret_cast<const char*>(record), 35);
  EXPECT_EQ(test::readFile(path), expected);
  // The order is that of the file, so the saved-over "Mio" now comes after "Altro".
  EXPECT_EQ(liveNames(*open(path)), (std::vector<std::string>{"Altro", "Mio"}));
}

TEST(LayoutFileSave, ATornTailIsCutAndDamageIsNotWrittenOver) {
  const std::string whole = writeLayoutFile({sample("A")});
  const std::string next = writeEntry(sample("B"));
  struct Case {
    const char* what;
    std::string tail;
    Saved result;
  };
  std::string shortLength = next.substr(0, 40);  // a head whose length runs past the end
  std::string damaged = next;
  damaged[0] = 12;  // a length below 30 with bytes after it
  damaged[1] = damaged[2] = damaged[3] = 0;
  // A tail that ends before its own length says is an append that was cut short, and may be
  // dropped. A length that is too small with bytes after it cannot come from that, and real
  // entries might follow, so the save refuses.
  const Case cases[] = {
      {"no tail", "", Saved::done},
      {"a head cut short", next.substr(0, 10), Saved::done},
      {"an entry cut short", shortLength, Saved::done},
      {"an entry cut one byte short", next.substr(0, next.size() - 1), Saved::done},
      {"a damaged length", damaged, Saved::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.file("llayout.def");
    test::writeFile(path, whole + c.tail);
    EXPECT_EQ(saveEntry(*open(path), sample("C")), c.result);
    const std::string after = test::readFile(path);
    if (c.result == Saved::damaged) {
      // A refusal must leave the file byte for byte as it was, the current record included.
      EXPECT_EQ(after, whole + c.tail);
      continue;
    }
    // The comparison starts at 512 because the save also rewrites the current record in the head.
    // C directly after A shows that no byte of the tail is left between them.
    EXPECT_EQ(after.substr(512), writeEntry(sample("A")) + writeEntry(sample("C")));
    EXPECT_EQ(liveNames(*open(path)), (std::vector<std::string>{"A", "C"}));
  }
}

// Bytes of `after` that differ from `before` (same size), as offsets.
std::vector<size_t> changed(const std::string& before, const std::string& after) {
  EXPECT_EQ(before.size(), after.size());
  std::vector<size_t> at;
  // The EXPECT above does not stop the function, so the smaller size keeps the loop inside both
  // strings when the sizes differ.
  for (size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
    if (before[i] != after[i]) at.push_back(i);
  }
  return at;
}

TEST(LayoutFilePatch, TheTitleCodeGoesAt306OfTheLiveEntriesOnly) {
  test::TempDir dir;
  const std::string path = dir.file("flayout.def");
  const std::string before = threeEntries();
  test::writeFile(path, before);
  const auto heads = headsOf(path);
  ASSERT_EQ(heads.size(), 3u);
  // "TIT" shares no byte with "0" and its two NULs, so the three bytes of a changed code all count
  // as different. A new code with a letter in the same place would give fewer offsets.
  ASSERT_TRUE(writeTitleCode(*open(path), "0"));
  const std::string after = test::readFile(path);
  // "TIT" becomes "0" and two NULs in A and C; the deleted B keeps its code.
  std::vector<size_t> expected;
  for (size_t e : {0, 2}) {
    for (size_t i : {0, 1, 2}) expected.push_back(heads[e].offset + 306 + i);
  }
  // The list covers the whole file, so it also shows that the head and the other bytes of the
  // entries were not touched.
  EXPECT_EQ(changed(before, after), expected);
  // The length 3 is given because a string built from the literal alone would end at the first
  // NUL.
  EXPECT_EQ(after.substr(heads[2].offset + 306, 3), std::string("0\0\0", 3));
  EXPECT_EQ(readEntryAt(*open(path), heads[0])->fieldCode, "0");
}

TEST(LayoutFilePatch, ThePageHeaderTakesBytes47To300AndLeavesOrientationAndTheRest) {
  PageHeader header;
  header.text = std::string(199, 'I');  // fills the field: no NUL
  header.font = defaultFont(102);
  // The weight is changed from that of the default font, so a header that loses the caller's font
  // and falls back to the default is caught.
  header.font.weight = 700;
  header.colour = 0x0000FF;
  test::TempDir dir;
  const std::string path = dir.file("flayout.def");
  const std::string before = threeEntries();
  test::writeFile(path, before);
  const auto heads = headsOf(path);
  ASSERT_TRUE(writePageHeaderAll(*open(path), header));
  const std::string after = test::readFile(path);
  for (const EntryHead& h : heads) {
    SCOPED_TRACE(h.offset);
    const size_t o = h.offset;
    // The parts join without gaps: 47 + 199 = 246 is the orientation, the 50 bytes of font run
    // from 247 to 296, and the colour takes 297 to 300. The orientation lies inside the patched
    // range, so the header cannot be written as one block without keeping that byte.
    EXPECT_EQ(after.substr(o + 47, 199), header.text);
    EXPECT_EQ(after[o + 246], before[o + 246]);  // orientation
    EXPECT_EQ(after[o + 301], before[o + 301]);  // reserved
    uint8_t font[kPackedFontSize];
    packFont(header.font, font);
    EXPECT_EQ(after.substr(o + 247, 50), std::string(reinterpret_cast<const char*>(font), 50));
    EXPECT_EQ(unpackLong(after.data() + o + 297), 0x0000FF);
    EXPECT_TRUE(after.substr(o, 47) == before.substr(o, 47)) << "the entry's bytes before the header";
    // The entry ends at its length plus 4, so from 301 there are length + 4 - 301 bytes to
    // compare.
    EXPECT_TRUE(after.substr(o + 301, h.length + 4 - 301) == before.substr(o + 301, h.length + 4 - 301))
        << "the entry's bytes after the colour";
  }
  // Deleted entries take it too; every entry reads back with it.
  const auto a = readEntryAt(*open(path), heads[0]);
  EXPECT_EQ(pageHeaderText(*a), header.text);
  EXPECT_EQ(a->font, header.font);
  // A is landscape and C is not, so a header that carried one orientation to both entries would
  // fail on one of them.
  EXPECT_EQ(orientation(*a), 1);
  EXPECT_EQ(orientation(*readEntryAt(*open(path), heads[2])), 0);
}

TEST(LayoutFilePatch, TheHeaderOfTheCurrentLayoutGoesIntoTheEntryOfItsName) {
  const std::string file = threeEntries();
  test::TempDir dir;
  const std::string path = dir.file("flayout.def");
  test::writeFile(path, file);
  const auto heads = headsOf(path);
  struct Case {
    const char* name;
    int32_t recordOffset;
    std::optional<uint64_t> entry;
  };
  // The name is tried first and the record's offset second, and the offset counts only where an
  // entry begins. For "B", whose entry is deleted, the record's 512 leads to "A"; 700 falls within
  // "A" and gives nothing.
  const Case cases[] = {
      {"C", 512, heads[2].offset},                             // by name, whatever the record says
      {"Z", static_cast<int32_t>(heads[2].offset), heads[2].offset},  // no such name: the record's entry
      {"B", 512, heads[0].offset},                             // a deleted name is no match
      {"Z", 700, std::nullopt},                                // the record points inside an entry
      {"Z", -1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = open(path);
    // The cases share one file, so the record is written anew for each. Its name "x" belongs to no
    // entry, which leaves the offset as the only thing to fall back on.
    ASSERT_TRUE(writeCurrentRecord(*f, c.recordOffset, "x", 0));
    // Starting from true shows that the call itself clears the flag: finding no entry is not a
    // read error.
    bool ioError = true;
    const auto got = pageHeaderEntry(*f, c.name, &ioError);
    EXPECT_FALSE(ioError);
    ASSERT_EQ(got.has_value(), c.entry.has_value());
    if (got) EXPECT_EQ(got->offset, *c.entry);
  }
}

// Stops each change of a layout file at every one of its file operations,
// with the unflushed writes lost: each entry then reads back whole, as it
// was before the change or as the change made it.
TEST(LayoutFileCrash, EveryChangeLeavesEachEntryOldOrNew) {
  PageHeader header;
  header.text = "Intestazione";
  header.font = defaultFont();
  header.colour = 0x102030;
  using Change = std::function<bool(File&)>;
  LayoutEntry replacement = sample("A");
  // The new "A" differs in a margin and is one paragraph shorter, so neither its content nor its
  // length can pass for the old one.
  replacement.topMargin = 10;
  replacement.items.pop_back();
  struct Case {
    const char* what;
    std::string start;
    Change change;
    // The delete case has no such layout, since "C" is the one being deleted there.
    const char* staysLive;  // a layout that no crash may lose, or nullptr
  };
  // Only the first 100 bytes of "D" are there, so the save has to cut this tail first, which adds
  // crash points the plain save does not have.
  const std::string torn = threeEntries() + writeEntry(sample("D")).substr(0, 100);
  const std::vector<Case> cases = {
      {"save over a name", threeEntries(), [&](File& f) { return saveEntry(f, replacement) == Saved::done; }, "A"},
      {"save after a torn tail", torn, [&](File& f) { return saveEntry(f, replacement) == Saved::done; }, "A"},
      {"delete", threeEntries(), [](File& f) { return markDeleted(f, "C") == 1; }, nullptr},
      {"title code", threeEntries(), [](File& f) { return writeTitleCode(f, "DAT"); }, "C"},
      {"page header of all", threeEntries(), [&](File& f) { return writePageHeaderAll(f, header); }, "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.file("llayout.def");
    // The change done whole: what each entry becomes, and how many operations it takes.
    test::writeFile(path, c.start);
    auto entriesOf = [&]() {
      // Offset and content are kept together: an entry with the right content in the wrong place
      // must not count as known.
      std::vector<std::pair<uint64_t, std::optional<LayoutEntry>>> out;
      auto f = open(path);
      std::vector<EntryHead> heads;
      EXPECT_TRUE(walkEntries(*f, &heads));
      for (const EntryHead& h : heads) out.emplace_back(h.offset, readEntryAt(*f, h));
      return out;
    };
    const auto old = entriesOf();
    const std::string oldNames = test::readFile(path).substr(50, 35);
    uint64_t operations = 0;
    {
      // This run has no fault set and only counts the operations; the count is the upper limit for
      // the crash points below.
      FaultInjectingFileSystem fs(test::platformFileSystem());
      auto f = static_cast<FileSystem&>(fs).open(path, OpenMode::readWrite);
      ASSERT_TRUE(c.change(*f));
      operations = fs.operations();
    }
    const auto done = entriesOf();
    // With no operations the loop would not run and the case would pass without testing anything.
    ASSERT_GT(operations, 0u);
    int tried = 0;
    for (uint64_t k = 1; k <= operations; ++k) {
      SCOPED_TRACE(k);
      // The previous round left the file partly changed, so each crash point starts again from the
      // same bytes.
      test::writeFile(path, c.start);
      {
        FaultInjectingFileSystem fs(test::platformFileSystem());
        fs.losePowerOnCrash();
        fs.crashAt(k);
        auto f = static_cast<FileSystem&>(fs).open(path, OpenMode::readWrite);
        // The change must report failure at the last operation too: returning true there would
        // mean it did not look at that operation's result.
        EXPECT_FALSE(c.change(*f));
      }
      ++tried;
      // Every entry the walk finds reads whole and is one of the old or new ones.
      for (const auto& [offset, entry] : entriesOf()) {
        ASSERT_TRUE(entry) << offset;
        bool known = false;
        // An entry has to equal its old or its finished form as a whole. One with some bytes of
        // each matches neither, which is how a half-made patch is found.
        for (const auto* set : {&old, &done}) {
          for (const auto& [o, e] : *set) known |= o == offset && e == entry;
        }
        EXPECT_TRUE(known) << "entry at " << offset;
      }
      // For a save this holds at every crash point only if the new entry is on disk before the old
      // one is marked.
      if (c.staysLive) EXPECT_TRUE(findEntry(*open(path), c.staysLive)) << c.staysLive << " lost";
      // The current record names a whole entry of its name, or is the old one.
      const std::string bytes = test::readFile(path);
      const auto head = readHead(bytesOf(bytes));
      ASSERT_TRUE(head);
      // A record that has changed must already point at a live entry of its name, so it may not be
      // written ahead of that entry. The fallback to the database's file is left out, because the
      // entry it names is not looked up here.
      if (bytes.substr(50, 35) != oldNames && !head->useDatabaseLayout) {
        const auto at = findEntry(*open(path), head->defaultName);
        ASSERT_TRUE(at);
        EXPECT_EQ(static_cast<int32_t>(at->offset), head->defaultEntry);
      }
      // And a save always finds its way on from there.
      EXPECT_EQ(saveEntry(*open(path), sample("After")), Saved::done);
    }
    EXPECT_EQ(tried, static_cast<int>(operations));
    std::printf("%s: %d crash points tried\n", c.what, tried);
  }
}

TEST(LayoutFileCrash, AFullDiskLeavesATailTheNextSaveCuts) {
  test::TempDir dir;
  const std::string path = dir.file("llayout.def");
  const std::string start = threeEntries();
  test::writeFile(path, start);
  {
    FaultInjectingFileSystem fs(test::platformFileSystem());
    // The first write of a save is the append, so half of the new entry reaches the file and
    // neither the older mark nor the record has been touched yet.
    fs.halfWriteAt(1);
    auto f = static_cast<FileSystem&>(fs).open(path, OpenMode::readWrite);
    EXPECT_EQ(saveEntry(*f, sample("A")), Saved::failed);
  }
  EXPECT_GT(test::readFile(path).size(), start.size());
  EXPECT_EQ(test::readFile(path).substr(0, start.size()), start);  // A still live, the record unchanged
  EXPECT_EQ(liveNames(*open(path)), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(saveEntry(*open(path), sample("A")), Saved::done);
  // The size is the start plus exactly one entry: the half entry was cut off, not left as a gap
  // before the new one.
  EXPECT_EQ(test::readFile(path).size(), start.size() + writeEntry(sample("A")).size());
  // "A" moves behind "C" because its live entry is now the appended one.
  EXPECT_EQ(liveNames(*open(path)), (std::vector<std::string>{"C", "A"}));
}

}  // namespace
}  // namespace tolmeris::layout
