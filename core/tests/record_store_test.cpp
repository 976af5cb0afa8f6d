#include "tolmeris/record_store.h"

#include <gtest/gtest.h>

#include <memory>

#include "database_builder.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/text_codec.h"

namespace tolmeris::records {
namespace {

TEST(RecordStore, EntriesAndTextsRoundTrip) {
  RecordPnt e;
  e.textOffset = 1234;
  e.textLength = 56;
  e.imageOffset = 78;
  e.imageCount = 3;
  e.firstLinks = 9;
  uint8_t bytes[kPntEntrySize];
  packPnt(e, bytes);
  EXPECT_EQ(unpackLong(bytes + 12), 78);
  EXPECT_EQ(unpackWord(bytes + 16), 3);
  EXPECT_EQ(unpackLong(bytes + 18), -1);  // as the indexer writes it
  EXPECT_EQ(unpackLong(bytes + 26), -1);
  EXPECT_EQ(unpackPnt(bytes), e);

  const std::string text = composeRecordText({"Legge", "", "20240301"});
  EXPECT_EQ(text.size(), 12u + 6 + 1 + 9);
  EXPECT_EQ(unpackLong(text.data() + 4), 6);  // after "Legge~"
  EXPECT_EQ(unpackLong(text.data() + 8), 7);
  EXPECT_EQ(text.substr(12), "Legge~~20240301~");
  EXPECT_EQ(splitRecordText(text, 3), (std::vector<std::string>{"Legge", "", "20240301"}));
  EXPECT_FALSE(splitRecordText(text.substr(0, 10), 3));
  std::string backwards = text;
  packLong(2, backwards.data() + 8);
  EXPECT_FALSE(splitRecordText(backwards, 3));
}

TEST(RecordStore, WhereEntriesAndTextsMayLie) {
  EXPECT_EQ(entryOffset(1, 30), 0u);
  EXPECT_EQ(entryOffset(2, 60), 30u);
  EXPECT_FALSE(entryOffset(2, 59));
  EXPECT_FALSE(entryOffset(0, 300));
  EXPECT_FALSE(entryOffset(-4, 300));
  EXPECT_FALSE(entryOffset(0x7FFFFFFF, 300));
  EXPECT_TRUE(textInside(0, 10, 10));
  EXPECT_TRUE(textInside(10, 0, 10));
  EXPECT_FALSE(textInside(5, 6, 10));
  EXPECT_FALSE(textInside(-1, 2, 10));
  EXPECT_FALSE(textInside(2, -1, 10));
  EXPECT_FALSE(textInside(0x7FFFFFFF, 0x7FFFFFFF, 10));
}

class RecordReading : public ::testing::TestWithParam<bool> {};

TEST_P(RecordReading, LiveDeletedMissingAndDamagedRecords) {
  const bool coded = GetParam();
  const std::vector<test::FixtureRecord> list = {{{"Decreto legislativo", "231", "20010608"}},
                                                 {{"Abrogata", "1", "19900101"}, true},
                                                 {{"Legge costituzionale", "3", "20011018"}}};
  test::RecordStoreFiles files = test::recordStoreFiles(list, coded);
  test::TempDir dir;
  FileSystem& fs = test::platformFileSystem();
  auto read = [&](int32_t n) {
    test::writeFile(dir.file("fpnt.pnt"), files.pnt);
    test::writeFile(dir.file("ftext.ind"), files.text);
    auto pnt = fs.open(dir.file("fpnt.pnt"), OpenMode::read);
    auto text = fs.open(dir.file("ftext.ind"), OpenMode::read);
    return readRecordText(*pnt, *text, n, coded);
  };
  RecordText live = read(3);
  ASSERT_EQ(live.status, TextStatus::ok);
  const std::string plain = composeRecordText(list[2].values);
  EXPECT_EQ(live.text, plain);  // already ends with "~"
  EXPECT_EQ(live.storedLength,
            coded ? static_cast<int32_t>(TextCodec::builtin().encodedSize(plain)) : static_cast<int32_t>(plain.size()));
  EXPECT_EQ(splitRecordText(live.text, 3)->at(0), "Legge costituzionale");

  RecordText deleted = read(2);
  EXPECT_EQ(deleted.status, TextStatus::deleted);
  EXPECT_GT(deleted.storedLength, 0);  // the length is still given
  EXPECT_EQ(read(0).status, TextStatus::noEntry);
  EXPECT_EQ(read(4).status, TextStatus::noEntry);

  // An entry whose text runs past the end of ftext.ind, or starts before it.
  const std::string good = files.pnt;
  packLong(static_cast<int32_t>(files.text.size()) + 1, files.pnt.data() + 4);
  EXPECT_EQ(read(1).status, TextStatus::damagedEntry);
  EXPECT_STREQ(faultyFile(read(1)), kPntFile);
  files.pnt = good;
  packLong(-7, files.pnt.data());
  EXPECT_EQ(read(1).status, TextStatus::damagedEntry);
  files.pnt = good;
  // A truncated entry at the end of fpnt.pnt is no entry.
  files.pnt = good.substr(0, good.size() - 1);
  EXPECT_EQ(read(3).status, TextStatus::noEntry);
  EXPECT_STREQ(faultyFile(read(3)), kPntFile);
  files.pnt = good;
  if (coded) {
    // A coded text whose bit count claims more bits than it holds.
    packLong(0x7FFFFFF0, files.text.data());
    EXPECT_EQ(read(1).status, TextStatus::damagedText);
    EXPECT_STREQ(faultyFile(read(1)), kTextFile);
  }
}

// A file whose size is known but whose bytes cannot be read.
class UnreadableFile : public test::MemoryFile {
 public:
  using MemoryFile::MemoryFile;
  bool read(uint64_t, void*, size_t, size_t*) override { return false; }
};

// A read that fails is laid at the door of the file that failed it, so the
// message names the right one of the two.
TEST(RecordReadingFaults, AReadErrorNamesTheFileThatFailed) {
  RecordPnt entry;
  entry.textOffset = 0;
  entry.textLength = 4;
  std::string pntBytes(kPntEntrySize, '\0');
  packPnt(entry, reinterpret_cast<uint8_t*>(pntBytes.data()));
  const std::string textBytes = "abc~";
  struct Case {
    bool pntFails, textFails;
    const char* named;
  };
  for (const Case c : {Case{true, false, kPntFile}, Case{false, true, kTextFile}}) {
    std::unique_ptr<File> pnt = c.pntFails ? std::make_unique<UnreadableFile>(pntBytes)
                                           : std::make_unique<test::MemoryFile>(pntBytes);
    std::unique_ptr<File> text = c.textFails ? std::make_unique<UnreadableFile>(textBytes)
                                             : std::make_unique<test::MemoryFile>(textBytes);
    const RecordText r = readRecordText(*pnt, *text, 1, false);
    EXPECT_EQ(r.status, TextStatus::readError);
    EXPECT_STREQ(faultyFile(r), c.named);
  }
  test::MemoryFile pnt(pntBytes), text(textBytes);
  const RecordText r = readRecordText(pnt, text, 1, false);
  ASSERT_EQ(r.status, TextStatus::ok);
  EXPECT_EQ(r.text, "abc~");
}

// A memory file that counts its reads.
class CountedFile : public test::MemoryFile {
 public:
  using MemoryFile::MemoryFile;
  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    ++reads;
    return MemoryFile::read(offset, data, size, got);
  }
  int reads = 0;
};

// A range of records answers as the record-by-record reads do (live,
// deleted, damaged, outside the range or the file), in two reads when the
// texts lie together and record by record when they do not.
TEST(RecordRangeReading, AnswersAsRecordByRecordInFewerReads) {
  std::vector<test::FixtureRecord> list;
  for (int i = 0; i < 40; ++i) list.push_back({{"Legge " + std::to_string(i), std::to_string(i), "20240301"}, i % 7 == 3});
  const test::RecordStoreFiles files = test::recordStoreFiles(list, false);
  std::string damagedPnt = files.pnt;
  packLong(static_cast<int32_t>(files.text.size()) - 2, damagedPnt.data() + 5 * kPntEntrySize);  // record 6
  struct Case {
    const char* name;
    std::string pnt;
    int32_t first, next;
    uint64_t span;
    bool twoReads;
  };
  for (const Case& c : {Case{"whole", files.pnt, 1, 41, 1 << 20, true},
                        Case{"middle", files.pnt, 11, 31, 1 << 20, true},
                        Case{"texts too far apart", files.pnt, 1, 41, 40, false},
                        Case{"a damaged entry", damagedPnt, 1, 41, 1 << 20, true},
                        Case{"past the last entry", files.pnt, 30, 45, 1 << 20, false}}) {
    SCOPED_TRACE(c.name);
    test::MemoryFile pnt(c.pnt), text(files.text);
    CountedFile countedPnt(c.pnt), countedText(files.text);
    RecordRange range(countedPnt, countedText, c.first, c.next, c.span);
    for (int32_t record = 0; record <= 46; ++record) {
      SCOPED_TRACE(record);
      RecordPnt expected, got;
      const TextStatus status = readEntry(pnt, record, &expected);
      ASSERT_EQ(range.entry(record, &got), status);
      if (status != TextStatus::ok) continue;
      ASSERT_EQ(got, expected);
      std::string wanted, stored;
      const TextStatus textStatus = readStoredText(text, expected, &wanted);
      ASSERT_EQ(range.storedText(got, &stored), textStatus);
      if (textStatus == TextStatus::ok) EXPECT_EQ(stored, wanted);
    }
    if (c.twoReads) {
      countedPnt.reads = countedText.reads = 0;
      RecordRange again(countedPnt, countedText, c.first, c.next, c.span);
      for (int32_t record = c.first; record < c.next; ++record) {
        RecordPnt e;
        std::string stored;
        if (again.entry(record, &e) == TextStatus::ok && record != 6) again.storedText(e, &stored);
      }
      EXPECT_EQ(countedPnt.reads + countedText.reads, 2);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndCoded, RecordReading, ::testing::Bool());

}  // namespace
}  // namespace tolmeris::records

namespace tolmeris::deletion_log {
namespace {

// A modification logs the record's stored text before and after the change,
// one entry each, behind what the log held; a damaged or deleted entry logs
// nothing, and a write that fails is reported.
TEST(DeletionLog, EntriesAppendTheStoredTextBehindAHead) {
  test::TempDir dir;
  FileSystem& fs = test::platformFileSystem();
  test::writeFile(dir.file("ftext.ind"), "....old text~new text, longer~");
  test::writeFile(dir.file(kFileName), "earlier");
  auto texts = fs.open(dir.file("ftext.ind"), OpenMode::read, Share::readWrite, nullptr);
  auto log = fs.open(dir.file(kFileName), OpenMode::openOrCreate, Share::none, nullptr);
  ASSERT_TRUE(texts && log);
  const Stamp when{31, 12, 2026, 23, 59, 58};
  records::RecordPnt before, after;
  before.textOffset = 4;
  before.textLength = 9;
  after.textOffset = 13;
  after.textLength = 17;
  EXPECT_EQ(appendEntry(*log, *texts, kOldText, 70000, before, when), Append::ok);
  EXPECT_EQ(appendEntry(*log, *texts, kNewText, 70000, after, when), Append::ok);

  records::RecordPnt deleted, outside;
  outside.textOffset = 20;
  outside.textLength = 40;
  EXPECT_EQ(appendEntry(*log, *texts, kOldText, 1, deleted, when), Append::unreadable);
  EXPECT_EQ(appendEntry(*log, *texts, kOldText, 1, outside, when), Append::unreadable);
  test::MemoryFile readOnly("");
  EXPECT_EQ(appendEntry(readOnly, *texts, kOldText, 1, before, when), Append::writeFailed);
  log.reset();

  const std::string bytes = test::readFile(dir.file(kFileName));
  ASSERT_EQ(bytes.size(), 7 + 25 + 9 + 25 + 17);
  EXPECT_EQ(bytes.substr(0, 7), "earlier");
  const char* head = bytes.data() + 7;
  EXPECT_EQ(unpackWord(head), kOldText);
  EXPECT_EQ(std::string(head + 2, 8), std::string(8, '\0'));
  EXPECT_EQ(unpackLong(head + 10), 70000);
  EXPECT_EQ(unpackLong(head + 14), 9);
  EXPECT_EQ(static_cast<uint8_t>(head[18]), 31);
  EXPECT_EQ(static_cast<uint8_t>(head[19]), 12);
  EXPECT_EQ(unpackWord(head + 20), 2026);
  EXPECT_EQ(std::string(head + 22, 3), "\x17\x3b\x3a");
  EXPECT_EQ(bytes.substr(32, 9), "old text~");
  EXPECT_EQ(unpackWord(bytes.data() + 41), kNewText);
  EXPECT_EQ(unpackLong(bytes.data() + 41 + 14), 17);
  EXPECT_EQ(bytes.substr(66), "new text, longer~");

  // Read back: the entries behind the 7 bytes, each with its text.
  bool torn = true;
  const std::string entries = bytes.substr(7);
  const auto span = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(entries.data()), entries.size());
  const auto read = readEntries(span, &torn);
  EXPECT_FALSE(torn);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].kind, kOldText);
  EXPECT_EQ(read[0].record, 70000);
  EXPECT_EQ(read[0].stamp.year, 2026);
  EXPECT_EQ(read[0].stamp.second, 58);
  EXPECT_EQ(entries.substr(read[0].textOffset, static_cast<size_t>(read[0].length)), "old text~");
  EXPECT_EQ(entries.substr(read[1].textOffset, static_cast<size_t>(read[1].length)), "new text, longer~");
  // The two zero bytes that a repair writes at the old end, and a text cut short.
  for (const std::string& tail : {std::string(2, '\0'), entries.substr(0, 30)}) {
    const std::string cut = entries + tail;
    EXPECT_EQ(readEntries({reinterpret_cast<const uint8_t*>(cut.data()), cut.size()}, &torn).size(), 2u);
    EXPECT_TRUE(torn);
  }
}

// A walk of the log tells a torn last entry, which the next writer cuts
// back, from damage before the end, which a reader names; either way it
// gives the whole entries before it, and the same end as wholeLength.
TEST(DeletionLog, TornEndsAreToldFromDamagedHeads) {
  const Stamp when{2, 3, 2024, 10, 11, 12};
  auto entry = [&](uint16_t kind, int32_t record, const std::string& text) {
    const auto head = encodeHead(kind, record, static_cast<int32_t>(text.size()), when);
    return std::string(reinterpret_cast<const char*>(head.data()), head.size()) + text;
  };
  const std::string two = entry(kDeleted, 7, "abc~") + entry(kOldText, 8, "de~");
  auto patched = [&](size_t at, std::string bytes) { return std::string(two).replace(at, bytes.size(), bytes); };
  const struct {
    const char* what;
    std::string log;
    LogState state;
    size_t entries;
  } cases[] = {
      {"empty", "", LogState::whole, 0},
      {"two entries", two, LogState::whole, 2},
      {"the two zero bytes of a repair", two + std::string(2, '\0'), LogState::torn, 2},
      {"a head cut off", two + entry(kDeleted, 9, "xyz~").substr(0, 20), LogState::torn, 2},
      {"a text cut off", two + entry(kDeleted, 9, "xyz~").substr(0, 27), LogState::torn, 2},
      {"cut inside the first text", two.substr(0, 27), LogState::torn, 0},
      {"an unknown kind", patched(29, "\x09"), LogState::damaged, 1},
      {"a negative length", patched(29 + 14, "\xFF\xFF\xFF\xFF"), LogState::damaged, 1},
      {"bytes 2-9 not zero", patched(2, "\x01"), LogState::damaged, 0},
      {"flipped bytes", patched(29, std::string(16, '\xFF')), LogState::damaged, 1},
  };
  for (const auto& c : cases) {
    const auto span = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.log.data()), c.log.size());
    const LogScan scan = scanEntries(span);
    EXPECT_EQ(scan.state, c.state) << c.what;
    EXPECT_EQ(scan.entries.size(), c.entries) << c.what;
    test::TempDir dir;
    test::writeFile(dir.file(kFileName), c.log);
    auto file = test::platformFileSystem().open(dir.file(kFileName), OpenMode::read);
    ASSERT_TRUE(file);
    uint64_t whole = 0;
    const bool walked = wholeLength(*file, c.log.size(), &whole);
    EXPECT_EQ(walked, c.state != LogState::damaged) << c.what;
    if (walked && !scan.entries.empty())
      EXPECT_EQ(whole, scan.entries.back().textOffset + static_cast<uint64_t>(scan.entries.back().length)) << c.what;
  }
}

// A log of some megabytes, its heads falling anywhere against the walk's
// reads: the same end as the scan, from the start or from an entry's end,
// in a few reads rather than one a head.
TEST(DeletionLog, ALongLogIsWalkedInFewReads) {
  const Stamp when{2, 3, 2024, 10, 11, 12};
  std::string log;
  std::vector<uint64_t> ends;
  for (int i = 0; log.size() < (uint64_t{3} << 20); ++i) {
    const std::string text(static_cast<size_t>(100 + (i * 7919) % 60000), 'a' + static_cast<char>(i % 26));
    const auto head = encodeHead(kDeleted, i + 1, static_cast<int32_t>(text.size()), when);
    log.append(reinterpret_cast<const char*>(head.data()), head.size());
    log.append(text);
    ends.push_back(log.size());
  }
  const size_t entries = ends.size();
  for (const std::string& bytes : {log, log + log.substr(0, 40)}) {
    records::CountedFile file(bytes);
    uint64_t whole = 0;
    ASSERT_TRUE(wholeLength(file, bytes.size(), &whole));
    EXPECT_EQ(whole, log.size());
    EXPECT_LE(file.reads, 8);
    EXPECT_GT(entries, 100u);
    ASSERT_TRUE(wholeLength(file, bytes.size(), &whole, ends[entries / 2]));
    EXPECT_EQ(whole, log.size());
  }
  // Damage past the first read is still found.
  std::string damaged = log;
  damaged[ends[entries - 3] + 2] = 1;
  records::CountedFile file(damaged);
  uint64_t whole = 0;
  EXPECT_FALSE(wholeLength(file, damaged.size(), &whole));
}

}  // namespace
}  // namespace tolmeris::deletion_log
