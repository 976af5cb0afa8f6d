/*
 * Checks the bytes that the store of entered records and the hand-off file leave on disk, and the
 * messages given when a store is refused. A store is a 512 byte header with its count at 400, a
 * list of directory blocks at 512, and from 1024 on the blocks and the bodies in the order they
 * were added. Entries in a block are pairs of start and length, and a start of -1 marks a deleted
 * one. While a write is under way the first byte is blank instead of T, and the next open settles
 * it from the journal. Most tests write through one Store and then read the raw file or a second
 * Store, so that state held in memory cannot hide what was written.
 */
#include "tolmeris/fdati_store.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "entry_test_host.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"

using namespace tolmeris;
using namespace tolmeris::fdati;

namespace {

// Stores made here share the files in dir_ and the one host_, whose messages pile up over the
// whole test. A test that checks messages case by case has to clear them in between.
class StoreTest : public ::testing::Test {
 protected:
  FileSystem& fs() { return test::platformFileSystem(); }
  StoreFiles files() { return storeFiles(dir_.path(), test::separator()); }
  // Other fields than the default make a Store whose field table disagrees with a file written
  // earlier.
  Store store(std::vector<definition::FieldEntry> fields = test::entryTestFields()) {
    return Store(fs(), files(), std::move(fields), host_);
  }
  std::string bytes() { return test::readFile(files().store); }
  // Reads through a new Store, so the result comes from the files and not from what the writing
  // Store remembers.
  std::vector<std::string> records() {
    auto s = store();
    std::vector<std::string> out;
    EXPECT_TRUE(s.readAll(&out));
    return out;
  }
  // The second value is empty, so a body is the title and three more bytes, two ~ and byte 2:
  // "uno" takes 6 bytes. The offsets expected below build on this.
  static std::string body(const std::string& title) { return composeBody({title, ""}); }

  test::TempDir dir_;
  test::RecordingEntryHost host_;
};

TEST_F(StoreTest, ANewStoreIsHeaderListAndOneEmptyBlock) {
  auto s = store();
  ASSERT_EQ(s.apriArchivioEntry(), 1);
  const std::string b = bytes();
  // Header, list and one block of 512 bytes each.
  ASSERT_EQ(b.size(), 1536u);
  EXPECT_EQ(b.substr(0, 14), "Tolmeris FDATI");
  EXPECT_EQ(b.substr(16, 4), std::string("\x04\x32\x01\x14", 4));
  EXPECT_EQ(unpackWord(b.data() + 400), 0);
  EXPECT_EQ(unpackLong(b.data() + 512), 1024);
  // The other 508 bytes of the list and the 512 of the block are zero, which means no further
  // block and no entry in use.
  EXPECT_EQ(b.substr(516), std::string(1020, '\0'));
  // A store just made reports 1 here, while the same empty store opened again reports 0 below.
  EXPECT_EQ(s.position().lastStart, 1);
  EXPECT_EQ(s.position().lastDirectory, 1024);
  EXPECT_TRUE(host_.messages.empty());
  // Opened again it is found as it is.
  auto again = store();
  ASSERT_EQ(again.apriArchivioEntry(), 1);
  EXPECT_EQ(again.position().count, 0);
  EXPECT_EQ(again.position().lastStart, 0);
  EXPECT_EQ(bytes().size(), 1536u);
}

TEST_F(StoreTest, AppendRewriteAndDeleteKeepBodiesInPlace) {
  auto s = store();
  ASSERT_EQ(s.apriArchivioEntry(), 1);
  for (const char* t : {"uno", "due", "tre"}) ASSERT_EQ(s.append(body(t)), 1);
  EXPECT_EQ(s.position().count, 3);
  EXPECT_EQ(records(), (std::vector<std::string>{body("uno"), body("due"), body("tre")}));

  // A rewrite appends the new body and repoints the entry; the old body stays.
  const size_t before = bytes().size();
  ASSERT_EQ(s.rewrite(3, body("tre bis")), 1);
  // The file grows by the new body alone: the entry is changed in place and no directory block is
  // added.
  EXPECT_EQ(bytes().size(), before + body("tre bis").size());
  // The search cannot hit the new body by mistake, since "tre" is followed there by a blank and
  // not by ~.
  EXPECT_NE(bytes().find(body("tre")), std::string::npos);
  EXPECT_EQ(s.position().count, 3);

  // Deleting record 2 of 3 marks its entry -1; the numbering skips it.
  ASSERT_EQ(s.remove(2), 1);
  EXPECT_EQ(s.position().count, 2);
  // The record that was third now has number 2 and becomes the current one.
  EXPECT_EQ(s.position().current, 2);
  const std::string b = bytes();
  EXPECT_EQ(unpackWord(b.data() + 400), 2);
  // Entries take 8 bytes, so the second one starts at 1024 + 8. Only its start is overwritten; the
  // length behind it stays.
  EXPECT_EQ(unpackLong(b.data() + 1024 + 8), -1);
  EXPECT_EQ(unpackLong(b.data() + 1024 + 12), static_cast<int32_t>(body("due").size()));
  EXPECT_EQ(records(), (std::vector<std::string>{body("uno"), body("tre bis")}));
  EXPECT_EQ(b[0], 'T');
  // Numbers beyond the records change nothing.
  EXPECT_EQ(s.rewrite(3, body("x")), 0);
  EXPECT_EQ(s.remove(0), 0);
  EXPECT_EQ(bytes(), b);
}

TEST_F(StoreTest, DeletingTheOnlyRecordLeavesItsEntryAndTheNextAppendTakesTheFollowingOne) {
  auto s = store();
  ASSERT_EQ(s.apriArchivioEntry(), 1);
  ASSERT_EQ(s.append(body("solo")), 1);
  ASSERT_EQ(s.remove(1), 1);
  EXPECT_EQ(s.position().count, 0);
  // The current number stays at 1 even with no record left.
  EXPECT_EQ(s.position().current, 1);
  EXPECT_TRUE(records().empty());
  ASSERT_EQ(s.append(body("dopo")), 1);
  const std::string b = bytes();
  EXPECT_EQ(unpackLong(b.data() + 1024), -1);
  // The new entry is the second one, at 1024 + 8. Its body lies behind the deleted one, whose 7
  // bytes are not used again: 1536 + 7 = 1543.
  EXPECT_EQ(unpackLong(b.data() + 1032), 1536 + static_cast<int32_t>(body("solo").size()));
  EXPECT_EQ(records(), std::vector<std::string>{body("dopo")});
}

TEST_F(StoreTest, TheSixtyFifthAppendStartsASecondDirectoryBlock) {
  auto s = store();
  ASSERT_EQ(s.apriArchivioEntry(), 1);
  for (int i = 1; i <= 65; ++i) ASSERT_EQ(s.append(body("r" + std::to_string(i))), 1);
  const std::string b = bytes();
  const int32_t second = unpackLong(b.data() + 516);
  const int32_t start = unpackLong(b.data() + second);
  // The body is written first and the new block right behind it. Nine bodies of 5 bytes and 55 of
  // 6 come before, so r65 starts at 1536 + 45 + 330 = 1911, the block at 1917, and the file ends
  // at 2429.
  EXPECT_EQ(second, start + static_cast<int32_t>(body("r65").size()));
  EXPECT_EQ(static_cast<size_t>(second) + 512, b.size());
  EXPECT_EQ(b.substr(static_cast<size_t>(start), 4), "r65~");
  // The third slot stays zero, so the list ends after two blocks.
  EXPECT_EQ(unpackLong(b.data() + 520), 0);
  EXPECT_EQ(s.position().lastDirectory, second);
  EXPECT_EQ(records().size(), 65u);
}

// A store whose 128 directory blocks are full refuses the next append and stays as it was.
TEST_F(StoreTest, AFullDirectoryListRefusesTheAppend) {
  std::string b = newStore(test::entryTestFields());
  // Cuts off the empty block and keeps header and list; the loop then adds its blocks from 1024 on
  // and fills the slots itself.
  b.resize(1024);
  for (size_t k = 0; k < kMaxDirectoryBlocks; ++k) {
    const int32_t at = static_cast<int32_t>(b.size());
    packLong(at, b.data() + 512 + 4 * k);
    std::string block(512, '\0');
    // Deleted entries use up the blocks without being counted, so the header's count of 0 stays
    // right and the store opens.
    for (size_t e = 0; e < 64; ++e) packLong(-1, block.data() + 8 * e), packLong(3, block.data() + 8 * e + 4);
    b += block;
  }
  test::writeFile(files().store, b);
  auto s = store();
  ASSERT_EQ(s.apriArchivioEntry(), 1);
  EXPECT_EQ(s.append(body("x")), 0);
  EXPECT_EQ(host_.codes(), std::vector<std::string>{"E014"});
  // The refusal has to come before the first write, the blanking of the mark included.
  EXPECT_EQ(bytes(), b);
}

TEST_F(StoreTest, AnotherFieldTableKeepsTheOldStoreAside) {
  auto s = store();
  ASSERT_EQ(s.apriArchivioEntry(), 1);
  ASSERT_EQ(s.append(body("non indicizzato")), 1);
  const std::string old = bytes();
  auto fields = test::entryTestFields();
  // One changed length is enough for the header to disagree with the field table.
  fields[0].length = 60;
  auto changed = store(fields);
  ASSERT_EQ(changed.apriArchivioEntry(), 1);
  EXPECT_EQ(host_.codes(), std::vector<std::string>{"E001"});
  EXPECT_EQ(test::readFile(files().old), old);
  // The record is not carried over: the store in use is a new, empty one and the old bytes are
  // found under the other name.
  EXPECT_EQ(bytes(), newStore(fields));
  // A length above 255 never matches its byte.
  fields[0].length = 256 + 60;
  EXPECT_FALSE(controllaFirmaArchivio(reinterpret_cast<const uint8_t*>(newStore(fields).data()), fields));
}

TEST_F(StoreTest, AMissingFolderIsNamed) {
  StoreFiles missing = storeFiles(dir_.file("tolm_009"), test::separator());
  Store s(fs(), missing, test::entryTestFields(), host_);
  EXPECT_EQ(s.apriArchivioEntry(), 0);
  // Two messages in this order: the file that could not be opened, then the folder that is not
  // there.
  EXPECT_EQ(host_.messages, (std::vector<std::string>{"F002 fdati.dat", "Q002 " + dir_.file("tolm_009")}));
}

// Damaged stores and journals are refused with a message and left as they are.
TEST_F(StoreTest, DamagedStoresAndJournalsAreRefusedUnchanged) {
  std::string good;
  {
    auto s = store();
    ASSERT_EQ(s.apriArchivioEntry(), 1);
    for (const char* t : {"a", "b"}) ASSERT_EQ(s.append(body(t)), 1);
    good = bytes();
  }
  // The journal of the last append, which the cases below cut or change.
  const std::string journal = test::readFile(files().journal);
  auto with = [](std::string b, size_t at, int32_t v) {
    packLong(v, b.data() + at);
    return b;
  };
  std::string blank = good;
  blank[0] = ' ';
  std::string fullList = good;
  // All 128 slots name the same block, which by itself is a good one.
  for (size_t k = 0; k < 128; ++k) packLong(1024, fullList.data() + 512 + 4 * k);
  std::string countOff = good;
  // The header says three records while the block lists two.
  packWord(3, countOff.data() + 400);
  std::string foreignJournal = journal;
  packLong(1536, foreignJournal.data() + 1);  // a body, not a directory block
  std::string badKind = journal;
  badKind[0] = 7;
  struct Case {
    const char* name;
    std::string store;
    // Only tells whether a journal file is written; what it holds comes from journalBytes, so ""
    // here still makes a file.
    const char* journal;  // nullptr: none
    std::string journalBytes;
    std::string message;
  };
  const std::string storeName = files().store, journalName = files().journal;
  // Damage in the store names the store, and a bad journal names the journal. The body case starts
  // two bytes before the end with its length of 4 unchanged, so it passes the end by two.
  const std::vector<Case> cases = {
      {"directory past the end", with(good, 512, 1 << 20), nullptr, "", "E015 " + storeName},
      {"block list repeats a block", fullList, nullptr, "", "E015 " + storeName},
      {"body passes the end", with(good, 1024, static_cast<int32_t>(good.size()) - 2), nullptr, "",
       "E015 " + storeName},
      {"count disagrees", countOff, nullptr, "", "E015 " + storeName},
      {"foreign header", std::string("Something else") + good.substr(14), nullptr, "", "E015 " + storeName},
      {"blank without journal", blank, nullptr, "", "F002 " + journalName},
      {"blank with empty journal", blank, "", "", "E015 " + journalName},
      {"blank with short journal", blank, "short", journal.substr(0, 600), "E015 " + journalName},
      {"blank with unknown kind", blank, "kind", badKind, "E015 " + journalName},
      {"blank with offset not a block", blank, "foreign", foreignJournal, "E015 " + journalName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The host and the files are shared by the cases: messages and journal of the case before
    // would spoil this one.
    host_.messages.clear();
    fs().remove(files().journal);
    test::writeFile(files().store, c.store);
    if (c.journal) test::writeFile(files().journal, c.journalBytes);
    auto s = store();
    EXPECT_EQ(s.apriArchivioEntry(), 0);
    EXPECT_EQ(host_.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(bytes(), c.store);
    // A write after the refused open must fail as well and leave the damaged bytes alone.
    EXPECT_EQ(s.append(body("c")), 0);
    EXPECT_EQ(bytes(), c.store);
  }
}

// A refused or failed write leaves the mark blank; the next open replays the journal.
TEST_F(StoreTest, AWriteCutShortIsReplayedAtTheNextOpen) {
  auto s = store();
  ASSERT_EQ(s.apriArchivioEntry(), 1);
  ASSERT_EQ(s.append(body("primo")), 1);
  const std::string before = bytes();
  {
    FaultInjectingFileSystem full(fs());
    full.failAt(6);  // the body's write, as a full disk refuses it
    Store failing(full, files(), test::entryTestFields(), host_);
    EXPECT_EQ(failing.append(body("secondo")), 0);
  }
  // The failure came after the mark was blanked, so the file itself tells the next open that a
  // write was not finished.
  EXPECT_EQ(bytes()[0], ' ');
  auto again = store();
  ASSERT_EQ(again.apriArchivioEntry(), 1);
  // Compares only the old length, since bytes of the broken write may remain behind it without any
  // entry naming them.
  EXPECT_EQ(bytes().substr(0, before.size()), before);
  EXPECT_EQ(records(), std::vector<std::string>{body("primo")});
}

TEST(HandOff, OneRecordByteForByte) {
  test::TempDir dir;
  test::RecordingEntryHost host;
  const std::string path = dir.file(kHandOffName);
  test::writeFile(path, std::string(5000, 'x'));  // an earlier hand-off is replaced whole
  ASSERT_EQ(writeHandOff(test::platformFileSystem(), path, composeBody({"ABC", ""}), host), 1);
  const std::string b = test::readFile(path);
  // 1536 bytes of header, list and block, then the 6 bytes of the one body.
  ASSERT_EQ(b.size(), 1542u);
  std::string expected(1536, '\0');
  expected.replace(0, 8, "Tolmeris");
  packWord(1, expected.data() + 400);
  packLong(1024, expected.data() + 512);
  // The only entry: the body starts right behind the block and is 6 bytes long.
  packLong(1536, expected.data() + 1024);
  packLong(6, expected.data() + 1028);
  expected += std::string("ABC~~\x02", 6);
  EXPECT_EQ(b, expected);
  EXPECT_EQ(unpackLong(b.data() + 400), 1);  // read as a long it counts one record too
  test::MemoryFile file(b);
  Catalogue catalogue;
  ASSERT_EQ(readCatalogue(file, &catalogue, false), CatalogueStatus::ok);
  ASSERT_EQ(catalogue.live().size(), 1u);
  std::string body;
  ASSERT_TRUE(readBody(file, catalogue.live()[0], &body));
  std::vector<std::string_view> values;
  ASSERT_TRUE(splitBody(body, 2, &values));
  EXPECT_EQ(values, (std::vector<std::string_view>{"ABC", ""}));
  // The number of values asked for must match the body, which holds two and not three.
  EXPECT_FALSE(splitBody(body, 3, &values));
}

// A stored record handed off for indexing, and the program stopped before
// the end of the run took it out of the store: the mark left beside the
// hand-off file settles it. The hand-off file gone means the run committed
// and the record leaves the store (indexing it again would add it twice);
// still there, the run never committed and the record stays. A mark whose
// entry is no longer the one handed off, or that is not whole, changes no
// store.
TEST_F(StoreTest, AHandOffLeftUnfinishedIsSettledFromItsMark) {
  const std::string mark = dir_.file(kHandOffMarkName), handOff = dir_.file(kHandOffName);
  struct Case {
    const char* what;
    bool handOffThere;
    // With 1 the mark names the right start but a length that is off by one, so the entry no
    // longer matches.
    int32_t lengthDelta;  // the mark names an entry of another length
    bool whole;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"the run committed", false, 0, true, {"uno", "tre"}},
      {"the run never committed", true, 0, true, {"uno", "due", "tre"}},
      {"the entry is no longer the one handed off", false, 1, true, {"uno", "due", "tre"}},
      {"a mark cut short", false, 0, false, {"uno", "due", "tre"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(files().store.c_str());
    auto s = store();
    ASSERT_EQ(s.apriArchivioEntry(), 1);
    for (const char* t : {"uno", "due", "tre"}) ASSERT_EQ(s.append(body(t)), 1);
    Catalogue catalogue;
    ASSERT_EQ(readCatalogue(bytes(), &catalogue), CatalogueStatus::ok);
    // The entry is taken before anything is settled, as a mark identifies its record by store
    // path, start and length and not by number.
    const Entry second = catalogue.live()[1];
    ASSERT_EQ(writeHandOff(fs(), handOff, body("due"), host_), 1);
    const HandOffMark named{files().store, second.start, second.length + c.lengthDelta};
    ASSERT_EQ(markHandOff(fs(), mark, named, host_), 1);
    EXPECT_EQ(parseHandOffMark(test::readFile(mark)), named);
    // Keeps the path, its line break and two digits of the start, so the length and the closing
    // line break are gone.
    if (!c.whole) test::writeFile(mark, test::readFile(mark).substr(0, files().store.size() + 3));
    if (!c.handOffThere) std::remove(handOff.c_str());

    // Succeeds in all four cases, the cut mark included; what differs is only whether "due" leaves
    // the store.
    EXPECT_EQ(settleHandOff(fs(), mark, handOff, host_), 1);
    std::vector<std::string> expected;
    for (const std::string& t : c.left) expected.push_back(body(t));
    EXPECT_EQ(records(), expected);
    // The mark goes whatever the outcome, while the hand-off file is left as it was found.
    EXPECT_FALSE(fs().exists(mark));
    EXPECT_EQ(fs().exists(handOff), c.handOffThere);
    // Settled once is settled: nothing more happens.
    EXPECT_EQ(settleHandOff(fs(), mark, handOff, host_), 1);
    EXPECT_EQ(records(), expected);
    // A hand-off file left here would make the next case look like a run that never committed.
    std::remove(handOff.c_str());
  }
  EXPECT_TRUE(host_.messages.empty());
  // A mark needs a path, a start and a length above 0, and the closing line break that shows it
  // was written to its end. A negative start or a third number is refused too.
  for (const char* text : {"", "\n", "x\n1024 5", "x\n1024\n", "x\n-1 5\n", "x\n1024 0\n", "x\n1024 5 6\n"})
    EXPECT_FALSE(parseHandOffMark(text)) << text;
}

TEST(NumberForms, CurrencyAndDecimal) {
  struct Case {
    uint16_t type, length;
    const char* typed;
    const char* code;
    const char* stored;
  };
  // Type 22 keeps three decimals behind a |, and the rest of the length is whole digits filled
  // with zeros: length 8 leaves four, so "7" gives 0007|000 and 12345 is too long. A fourth
  // decimal has a code of its own. Type 15 fills up to its length, 1200 to 001200, and refuses the
  // point.
  const Case cases[] = {
      {22, 8, "7", nullptr, "0007|000"},  {22, 10, "12,5", nullptr, "000012|500"},
      {22, 8, "1,2345", "E038", ""},      {22, 8, "12345", "E039", ""},
      {22, 8, "1,2,3", "E003", ""},       {22, 8, "1a", "E003", ""},
      {15, 6, "1200", nullptr, "001200"}, {15, 6, "12.00", "E013", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string stored;
    const char* code = formattaNumeroCampo(c.type, c.length, c.typed, &stored);
    // Compares the texts and takes two null pointers as equal, so an accepted number must return
    // null and not an empty code.
    EXPECT_STREQ(code, c.code);
    if (!c.code) {
      EXPECT_EQ(stored, c.stored);
    }
  }
}

}  // namespace
