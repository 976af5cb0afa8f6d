#include "tolmeris/recovery_journal.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "tolmeris/byte_order.h"

namespace tolmeris::journal {
namespace {

std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(RecoveryJournal, RecordsByteForByte) {
  RecordRecovery reindex;
  reindex.database = 7;
  reindex.field = 3;
  reindex.kind = kReindexRecord;
  reindex.subField = 0;
  reindex.operation = 2;
  reindex.offset = 1234;
  EXPECT_EQ(encodeRecord(reindex), std::string("\x07\0\x03\0\x0A\0\0\0\x02\0\xD2\x04\0\0\0\0\0\0", 18));

  const std::string mod = encodeRecord(logLengthRecord(7, 500));
  EXPECT_EQ(mod.size(), 20u);
  EXPECT_EQ(mod, std::string("\x07\0\0\0\x06\0\0\0\x02\0\xF4\x01\0\0\x02\0\0\0\0\0", 20));

  RecordRecovery image = reindex;
  image.kind = kKeyIndex;
  image.subField = -1 + 1;
  image.data = "before";
  const std::string journal = encodeRecord(image) + encodeRecord(reindex);
  bool torn = true;
  EXPECT_EQ(decodeJournal(bytes(journal), &torn), (std::vector<RecordRecovery>{image, reindex}));
  EXPECT_FALSE(torn);
  EXPECT_EQ(decodeJournal(bytes(journal.substr(0, journal.size() - 3)), &torn), std::vector<RecordRecovery>{image});
  EXPECT_TRUE(torn);
}

// A database folder with a definition and a data file, and one journalled
// update of the data file, as every writer of the suite makes it.
class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeFile(definition_, "T" + std::string(1023, '\0'));
    test::writeFile(data_, original_);
  }
  // Changes the data file at the given places under the journal; false when
  // a step failed.
  bool update(FileSystem& fs) {
    auto def = fs.open(definition_, OpenMode::readWrite, Share::none);
    auto data = fs.open(data_, OpenMode::readWrite, Share::readWrite);
    if (!def || !data) return false;
    JournalError error;
    auto journal = Journal::begin(fs, journalPath_, *def, 7, 1, &error);
    if (!journal) return false;
    for (const auto& [offset, text] : changes_) {
      std::string before(text.size(), '\0');
      if (!data->readExact(offset, before.data(), before.size())) return false;
      if (!journal->append(1, kPostingLists, -1, static_cast<int32_t>(offset), bytes(before))) return false;
      if (!data->write(offset, text.data(), text.size())) return false;
    }
    return data->flush() && journal->close();
  }
  // What a replay does with the before-images: puts them back in reverse order.
  std::string replayed() {
    std::string data = test::readFile(data_);
    std::string journal;
    readWholeFile(test::platformFileSystem(), journalPath_, &journal);
    auto records = decodeJournal(bytes(journal));
    for (auto it = records.rbegin(); it != records.rend(); ++it) data.replace(it->offset, it->data.size(), it->data);
    return data;
  }
  std::string final() const {
    std::string data = original_;
    for (const auto& [offset, text] : changes_) data.replace(offset, text.size(), text);
    return data;
  }

  test::TempDir dir_;
  const std::string definition_ = dir_.file("fdef.def");
  const std::string data_ = dir_.file("fstrbin1.pnt");
  const std::string journalPath_ = dir_.file(kFileName);
  const std::string original_ = std::string(64, 'o');
  const std::vector<std::pair<size_t, std::string>> changes_ = {{0, "AAAA"}, {30, "BBBBBBBB"}, {2, "CC"}};
};

TEST_F(JournalTest, MarkAndRecordsOfAnUpdate) {
  FileSystem& fs = test::platformFileSystem();
  auto def = fs.open(definition_, OpenMode::readWrite, Share::none);
  JournalError error;
  auto journal = Journal::begin(fs, journalPath_, *def, 7, 11, &error);
  ASSERT_TRUE(journal);
  EXPECT_EQ(readMark(*def), ' ');
  const std::string longer(40, 'L');
  ASSERT_TRUE(journal->overwriteFirst(2, kKeyIndex, 0, 100, bytes(longer)));
  ASSERT_TRUE(journal->overwriteFirst(2, kKeyIndex, 1, 200, bytes("s")));
  ASSERT_TRUE(journal->close());
  EXPECT_EQ(readMark(*def), 'T');
  // The journal stays, its first record the last step, the older bytes behind it.
  const std::string file = test::readFile(journalPath_);
  EXPECT_EQ(file.size(), 18u + 40);
  auto records = decodeJournal(bytes(file));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].offset, 200);
  EXPECT_EQ(records[0].subField, 2);
  EXPECT_EQ(records[0].operation, 11);
}

// A power loss at any point of an update leaves either the database as it
// was or as the update made it, with the mark "T"; or the mark blank and a
// journal whose before-images give the database back as it was.
TEST_F(JournalTest, APowerLossAtEveryPointIsRepairable) {
  FaultInjectingFileSystem counting(test::platformFileSystem());
  ASSERT_TRUE(update(counting));
  const uint64_t points = counting.operations();
  ASSERT_GT(points, 8u);
  for (uint64_t k = 1; k <= points; ++k) {
    SetUp();
    test::platformFileSystem().remove(journalPath_);
    {
      FaultInjectingFileSystem fs(test::platformFileSystem());
      fs.losePowerOnCrash();
      fs.crashAt(k);
      EXPECT_FALSE(update(fs)) << k;
    }
    const char mark = test::readFile(definition_)[0];
    const std::string data = test::readFile(data_);
    if (mark == 'T') {
      EXPECT_TRUE(data == original_ || data == final()) << "point " << k;
    } else {
      EXPECT_EQ(mark, ' ') << k;
      EXPECT_EQ(replayed(), original_) << "point " << k;
    }
  }
}

// The journal's writer over files opened elsewhere, as the core's exported
// journal functions hold them: an older update's records are gone before the
// mark goes blank, records are appended at the end as the file stands, a
// step is written over the first record, and a power loss anywhere never
// leaves a blank mark over the older update's records.
TEST_F(JournalTest, TheWriterOverFilesOpenedElsewhere) {
  const std::string older = encodeRecord(journalRecord(7, 1, 1, kPostingLists, -1, 0, bytes("stale!")));
  const std::string image = encodeRecord(journalRecord(7, 13, 1, kPostingLists, -1, 4, bytes("abcd")));
  const std::string step = encodeRecord(journalRecord(7, 13, 0, kRecordTexts, -1, 9, bytes("s")));
  auto run = [&](FileSystem& fs) {
    auto def = fs.open(definition_, OpenMode::readWrite, Share::none);
    auto journal = fs.open(journalPath_, OpenMode::readWrite, Share::none);
    if (!def || !journal || startJournal(*journal, *def) != JournalError::none) return false;
    return appendToJournal(*journal, image) && appendToJournal(*journal, image) && writeJournalAt(*journal, 0, step) &&
           finishJournal(*def);
  };
  FileSystem& platform = test::platformFileSystem();
  test::writeFile(journalPath_, older);
  FaultInjectingFileSystem counting(platform);
  ASSERT_TRUE(run(counting));
  EXPECT_EQ(test::readFile(definition_)[0], 'T');
  EXPECT_EQ(test::readFile(journalPath_), step + image.substr(step.size()) + image);
  // The record as the writers pass it: the sub-field stored as their argument + 1.
  EXPECT_EQ(journalRecord(7, 13, 2, kKeyIndex, 4, -5, bytes("x")), (RecordRecovery{7, 2, kKeyIndex, 5, 13, -5, "x"}));

  const uint64_t points = counting.operations();
  ASSERT_GT(points, 8u);
  for (uint64_t k = 1; k <= points; ++k) {
    SCOPED_TRACE("power lost at " + std::to_string(k));
    SetUp();
    test::writeFile(journalPath_, older);
    {
      FaultInjectingFileSystem fs(platform);
      fs.losePowerOnCrash();
      fs.crashAt(k);
      EXPECT_FALSE(run(fs));
    }
    if (test::readFile(definition_)[0] == 'T') continue;
    for (const RecordRecovery& r : decodeJournal(bytes(test::readFile(journalPath_)))) EXPECT_NE(r.data, "stale!");
  }
}

}  // namespace
}  // namespace tolmeris::journal
