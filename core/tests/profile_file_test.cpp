// The saved-search file: its bytes, the walk over damaged files, and the
// withdrawal's and relabel's choice of record.
#include <gtest/gtest.h>

#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/profile_file.h"

using namespace tolmeris;
using namespace tolmeris::profiles;

namespace {

SavedSearch saved(std::string db, std::string label, std::string shown, std::string engine = "TXT=regione") {
  SavedSearch s;
  s.database = std::move(db);
  s.label = std::move(label);
  s.shown = std::move(shown);
  s.engine = std::move(engine);
  return s;
}

std::string record(const SavedSearch& s) {
  std::string r;
  // A search that cannot be encoded is reported here but does not stop the caller, which still
  // gets r.
  EXPECT_TRUE(encodeRecord(s, &r));
  return r;
}

Walk walk(const std::string& bytes) {
  return walkRecords({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

std::vector<std::string> labels(const std::vector<SavedSearch>& list) {
  std::vector<std::string> out;
  for (const SavedSearch& s : list) out.push_back(s.label);
  return out;
}

// GoogleTest builds a new fixture for each test, so the file does not exist until the test itself
// saves or writes it.
class ProfileFile : public ::testing::Test {
 protected:
  FileSystem& fs() { return test::platformFileSystem(); }
  std::string path() const { return dir_.file(kProfileFile); }
  std::vector<SavedSearch> list() {
    Walk w;
    // A missing file fails this check, so a test calls list() only once the file is there.
    EXPECT_EQ(readProfiles(fs(), path(), &w), Outcome::done);
    return listed(w);
  }
  test::TempDir dir_;
};

TEST(ProfileCodec, RecordBytesAreLaidOutByOffset) {
  const std::string r = record(saved("Archivio", "leggi", "TXT='regione'", "TXT=regione"));
  // The 85 fixed bytes are the state byte, 20 for the database, 60 for the label and two 2-byte
  // lengths. Each length counts its text's closing NUL: 13 characters give 14 and 11 give 12,
  // which puts the second length at 83 + 14 = 97.
  ASSERT_EQ(r.size(), 85u + 14 + 12);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r.substr(1, 9), std::string("Archivio\0", 9));
  EXPECT_EQ(r.substr(21, 6), std::string("leggi\0", 6));
  EXPECT_EQ(r.substr(27, 54), std::string(54, '\0'));
  EXPECT_EQ(unpackWord(r.data() + 81), 14);
  EXPECT_EQ(r.substr(83, 14), std::string("TXT='regione'\0", 14));
  EXPECT_EQ(unpackWord(r.data() + 97), 12);
  EXPECT_EQ(r.substr(99), std::string("TXT=regione\0", 12));

  const std::string h = encodeHeader();
  ASSERT_EQ(h.size(), 512u);
  EXPECT_EQ(h.substr(0, 29), std::string("Tolmeris - SearchProfileFile\0", 29));
  EXPECT_EQ(h.substr(29), std::string(512 - 29, '\0'));
}

TEST(ProfileCodec, RefusesWhatItsFieldsCannotHold) {
  std::string out = "untouched";
  EXPECT_FALSE(encodeRecord(saved(std::string(21, 'd'), "l", "q"), &out));
  EXPECT_FALSE(encodeRecord(saved("db", std::string(61, 'l'), "q"), &out));
  EXPECT_FALSE(encodeRecord(saved("db", "l", std::string(kMaxText + 1, 'q')), &out));
  EXPECT_FALSE(encodeRecord(saved("db", "l", "q", std::string(kMaxText + 1, 'e')), &out));
  // A refused search must leave the output as it was; the next line shows that texts of exactly
  // the greatest lengths still fit.
  EXPECT_EQ(out, "untouched");
  EXPECT_TRUE(encodeRecord(saved(std::string(20, 'd'), std::string(60, 'l'), std::string(kMaxText, 'q')), &out));
}

TEST(ProfileCodec, WalkReadsBackWhatWasWritten) {
  // A name of 20 characters has no NUL; a shown text past 399 characters and
  // an empty label are kept whole.
  const std::vector<SavedSearch> in = {
      saved("ABCDEFGHIJKLMNOPQRST", "venti", "TIT='a'"),
      saved("Archivio", "", std::string(1200, 'x') + "END", std::string(5000, 'e')),
      saved("Archivio", std::string(60, 'L'), "q", ""),
  };
  std::string file = encodeHeader();
  for (const auto& s : in) file += record(s);
  const Walk w = walk(file);
  EXPECT_FALSE(w.torn);
  EXPECT_EQ(w.wholeEnd, file.size());
  ASSERT_EQ(w.records.size(), 3u);
  // Records start right behind the 512-byte header, and each begins where the one before it ends.
  // The offset takes part in the comparison, so a walk that reads the right texts at a wrong
  // position fails too.
  uint64_t offset = 512;
  for (size_t i = 0; i < in.size(); ++i) {
    SavedSearch expected = in[i];
    expected.offset = offset;
    EXPECT_EQ(w.records[i], expected) << i;
    offset += record(in[i]).size();
  }
  // The flag chooses the label (true) or the shown text (false) behind the database name; an empty
  // label is not replaced by the shown text.
  EXPECT_EQ(entryText(w.records[1], true), "[Archivio] - ");
  EXPECT_EQ(entryText(w.records[0], false), "[ABCDEFGHIJKLMNOPQRST] - TIT='a'");
}

TEST(ProfileCodec, WalkOfDamagedOrOddFiles) {
  const std::string a = record(saved("db", "a", "QA"));
  const std::string b = record(saved("db", "b", "QB"));
  std::string withdrawn = a;
  withdrawn[0] = 0;
  std::string other = b;
  other[0] = 7;  // anything but 1 is not active
  std::string noShown = record(saved("db", "n", "x"));
  // The shown text "x" and its NUL fill bytes 83 and 84. Dropping them together with the old
  // length leaves the second length directly behind the zero one, so the record is still well
  // formed and the walk must go on to the record after it.
  noShown = noShown.substr(0, 81) + std::string("\0\0", 2) + noShown.substr(85);  // L1 0: no entry
  std::string lengthPastEnd = a;
  // A length of 65535 reaches far beyond the file, so the walk has to stop before this record
  // rather than read on.
  packWord(0xFFFF, lengthPastEnd.data() + 81);

  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> listed;
    bool torn;
  };
  // Record b is 85 + 3 + 12 = 100 bytes long. The cut at 40 falls inside its label field, the one
  // at 83 + 3 = 86 just before the second length, and the one at 99 takes off the final NUL alone.
  const std::string h = encodeHeader();
  const std::vector<Case> cases = {
      {"empty file", "", {}, false},
      {"header only", h, {}, false},
      {"cut header", h.substr(0, 100), {}, true},
      {"only withdrawn", h + withdrawn + other, {}, false},
      {"active after withdrawn", h + withdrawn + b, {"b"}, false},
      {"no shown text", h + noShown + b, {"b"}, false},
      {"torn head", h + a + b.substr(0, 40), {"a"}, true},
      {"torn shown text", h + a + b.substr(0, 90), {"a"}, true},
      {"torn before L2", h + a + b.substr(0, 83 + 3), {"a"}, true},
      {"torn engine text", h + a + b.substr(0, b.size() - 1), {"a"}, true},
      {"L1 past the end", h + a + lengthPastEnd, {"a"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Walk w = walk(c.file);
    EXPECT_EQ(labels(listed(w)), c.listed);
    EXPECT_EQ(w.torn, c.torn);
    // Bytes lie beyond wholeEnd exactly when the file is torn; withdrawn records and records
    // without shown text count as whole.
    EXPECT_EQ(w.wholeEnd < c.file.size(), c.torn);
  }
}

TEST(ProfileCodec, RecallBlockCutsTheShownTextOnly) {
  ProfiloRicerca block{};
  // The shown text has 398 + 2 + 4 = 404 characters, of which the block keeps the first 399, so
  // the cut falls between "b" and "c". The 20-character database name comes through uncut.
  const SavedSearch s = saved("ABCDEFGHIJKLMNOPQRST", "etichetta", std::string(398, 'a') + "bc" + "dddd");
  fillRecallTexts(s, &block);
  EXPECT_EQ(std::string(block.query), std::string(398, 'a') + "b");
  EXPECT_EQ(std::string(block.nomeDB), "ABCDEFGHIJKLMNOPQRST");
  // The search does have a label, but filling the texts leaves the block's label empty.
  EXPECT_EQ(block.etichetta[0], '\0');
  const void* handle = block.testoQuery;
  EXPECT_EQ(handle, nullptr);
}

TEST_F(ProfileFile, FirstSaveCreatesHeaderAndRecord) {
  Walk w;
  EXPECT_EQ(readProfiles(fs(), path(), &w), Outcome::missing);
  const SavedSearch s = saved("Archivio", "leggi", "TXT='regione'");
  ASSERT_EQ(appendProfile(fs(), path(), s), Outcome::done);
  // Comparing all the bytes also shows that nothing is written between the header and the record
  // or behind it.
  EXPECT_EQ(test::readFile(path()), encodeHeader() + record(s));
  ASSERT_EQ(appendProfile(fs(), path(), saved("Altro", "x", "Y")), Outcome::done);
  EXPECT_EQ(labels(list()), (std::vector<std::string>{"leggi", "x"}));
}

TEST_F(ProfileFile, AppendWritesOverATornTailAndMendsACutHeader) {
  const std::string a = record(saved("db", "a", "QA"));
  test::writeFile(path(), encodeHeader() + a + "\x01partial record");
  ASSERT_EQ(appendProfile(fs(), path(), saved("db", "b", "QB")), Outcome::done);
  EXPECT_EQ(test::readFile(path()), encodeHeader() + a + record(saved("db", "b", "QB")));

  // With just 30 bytes of the header there, the save has to put down all 512 again, or the record
  // would start at the wrong offset.
  test::writeFile(path(), encodeHeader().substr(0, 30));
  ASSERT_EQ(appendProfile(fs(), path(), saved("db", "c", "QC")), Outcome::done);
  EXPECT_EQ(test::readFile(path()), encodeHeader() + record(saved("db", "c", "QC")));
}

TEST_F(ProfileFile, AHalfWrittenSaveOverATornTailIsNotTakenForAWholeRecord) {
  // A tail torn by an earlier stop, long enough that the bytes behind half a
  // new record would complete it: a small L2 where the new record's lies.
  const std::string a = record(saved("db", "a", "QA"));
  // The tail claims a shown text of 65535 bytes, so by itself it is torn. The new record is 85 +
  // 101 + 105 = 291 bytes long; half of it ends inside the shown text, and its first length, 101,
  // points to 83 + 101 = 184, where the tail holds a believable 3. Old bytes left there would
  // complete a false record.
  std::string tail(300, '\0');
  tail[0] = 1;
  packWord(0xFFFF, tail.data() + 81);
  packWord(3, tail.data() + 83 + 101);
  test::writeFile(path(), encodeHeader() + a + tail);
  ASSERT_EQ(labels(list()), std::vector<std::string>{"a"});

  FaultInjectingFileSystem faults(fs());
  faults.halfWriteAt(1);
  EXPECT_EQ(appendProfile(faults, path(), saved("db", "n", std::string(100, 's'), std::string(104, 'e'))),
            Outcome::writeFailed);
  EXPECT_EQ(labels(list()), std::vector<std::string>{"a"});
  ASSERT_EQ(appendProfile(fs(), path(), saved("db", "b", "QB")), Outcome::done);
  // The 300-byte tail was longer than this 100-byte record, so equal contents mean that none of it
  // is left behind.
  EXPECT_EQ(test::readFile(path()), encodeHeader() + a + record(saved("db", "b", "QB")));
}

TEST_F(ProfileFile, WithdrawalMatchesTheLabelThenFallsBack) {
  // Two records of one database and text under two labels: withdrawing the
  // second one listed leaves the first.
  for (const char* l : {"primo", "secondo", "terzo"})
    ASSERT_EQ(appendProfile(fs(), path(), saved("db", l, "Q")), Outcome::done);
  // Same label and text in another database: it must survive the withdrawal below, and is the
  // "secondo" still listed afterwards.
  ASSERT_EQ(appendProfile(fs(), path(), saved("altro", "secondo", "Q")), Outcome::done);
  ASSERT_EQ(withdrawProfile(fs(), path(), saved("db", "secondo", "Q")), Outcome::done);
  EXPECT_EQ(labels(list()), (std::vector<std::string>{"primo", "terzo", "secondo"}));
  // No record has that label: the first of the database and text goes.
  ASSERT_EQ(withdrawProfile(fs(), path(), saved("db", "sconosciuto", "Q")), Outcome::done);
  EXPECT_EQ(labels(list()), (std::vector<std::string>{"terzo", "secondo"}));

  // A change that finds no record must not touch the file, so the bytes are compared as well as
  // the outcomes.
  const std::string before = test::readFile(path());
  EXPECT_EQ(withdrawProfile(fs(), path(), saved("db", "terzo", "q")), Outcome::noMatch);  // case counts
  EXPECT_EQ(withdrawProfile(fs(), path(), saved("db2", "terzo", "Q")), Outcome::noMatch);
  EXPECT_EQ(relabelProfile(fs(), path(), saved("db", "x", "nothing"), saved("db", "y", "nothing")),
            Outcome::noMatch);
  EXPECT_EQ(test::readFile(path()), before);
  // Withdrawing from a missing file is openFailed, whereas readProfiles calls the same state
  // missing.
  EXPECT_EQ(withdrawProfile(fs(), dir_.file("missing.ini"), saved("db", "terzo", "Q")), Outcome::openFailed);
}

TEST_F(ProfileFile, RelabelMovesTheSearchToTheEnd) {
  for (const char* l : {"a", "b", "c"})
    ASSERT_EQ(appendProfile(fs(), path(), saved("db", l, std::string("Q") + l, "E" + std::string(l))),
              Outcome::done);
  // The search to relabel carries the default engine text while the stored one is "Ea", so the
  // match does not depend on the engine text.
  ASSERT_EQ(relabelProfile(fs(), path(), saved("db", "a", "Qa"), saved("db", "nuova", "Qa", "Ea")), Outcome::done);
  const auto l = list();
  EXPECT_EQ(labels(l), (std::vector<std::string>{"b", "c", "nuova"}));
  EXPECT_EQ(l.back().engine, "Ea");
  ASSERT_EQ(relabelProfile(fs(), path(), saved("db", "nuova", "Qa"), saved("db", "", "Qa", "Ea")), Outcome::done);
  EXPECT_EQ(entryText(list().back(), true), "[db] - ");
}

TEST_F(ProfileFile, AFailedAppendLeavesTheOldRecordActive) {
  for (const char* l : {"a", "b"}) ASSERT_EQ(appendProfile(fs(), path(), saved("db", l, "Q")), Outcome::done);
  const std::string before = test::readFile(path());
  FaultInjectingFileSystem faults(fs());
  // A relabel adds a record and withdraws the old one. If the append fails, the withdrawal must
  // not follow, or the search would be gone under both labels.
  faults.failWritesTo(path());
  EXPECT_EQ(relabelProfile(faults, path(), saved("db", "a", "Q"), saved("db", "z", "Q")), Outcome::writeFailed);
  EXPECT_EQ(test::readFile(path()), before);
  EXPECT_EQ(labels(list()), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
