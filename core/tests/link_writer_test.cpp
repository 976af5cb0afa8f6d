// The writer of the link file and of its work file: records byte for byte,
// the commit behind a record's chain, the edits in place and the deletion of
// every link, on sound and on damaged files, and cut short at every write.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "link_records.h"
#include "memory_file_system.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/record_store.h"

namespace tolmeris::links {
namespace {

std::string longBytes(int32_t v) {
  return test::longs({v});
}

std::string zeros(size_t n) {
  return std::string(n, '\0');
}

// An fpnt.pnt of `count` entries whose heads are -1, each entry's other
// bytes telling its record apart.
std::string pointerFile(int count) {
  std::string out;
  for (int n = 1; n <= count; ++n) {
    records::RecordPnt e;
    e.textOffset = n * 100;
    e.textLength = n;
    e.imageOffset = n == 3 ? 40 : -1;
    e.imageCount = n == 3 ? 2 : 0;
    uint8_t b[records::kPntEntrySize];
    records::packPnt(e, b);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
  }
  return out;
}

int32_t headOf(const std::string& pointers, int32_t record) {
  return unpackLong(pointers.data() + (record - 1) * 30 + kFirstHeadAt);
}

Link recordLink(const std::string& label, const std::string& database, int32_t record) {
  Link l;
  l.kind = kWholeRecord;
  l.label = label;
  l.database = database;
  l.record = record;
  return l;
}

Link spanLink(const std::string& code, int32_t offset, const std::string& span, const std::string& label,
              const std::string& database, int32_t record) {
  Link l = recordLink(label, database, record);
  l.kind = kSpanToRecord;
  l.code = code;
  l.spanOffset = offset;
  l.span = span;
  return l;
}

Link fileLink(const std::string& code, int32_t offset, const std::string& span, const std::string& label,
              const std::string& path) {
  Link l;
  l.kind = kSpanToFile;
  l.code = code;
  l.spanOffset = offset;
  l.span = span;
  l.label = label;
  l.path = path;
  return l;
}

TEST(LinkRecordBytes, EachKindIsLaidOutByteForByte) {
  const std::string label30(30, 'x');
  struct Case {
    const char* name;
    Link link;
    int32_t next;
    std::string bytes;
  };
  const Case cases[] = {
      {"a whole-record link with a label of exactly 30 characters (no closing zero)", recordLink(label30, "Leggi", 7),
       -1,
       longBytes(105) + "\x01" + std::string(1, '\0') + zeros(3) + longBytes(0) + longBytes(0) + label30 + "Leggi" +
           zeros(15) + longBytes(7) + zeros(30) + longBytes(-1)},
      {"a span of blanks keeps its zero alone (L = 1)", spanLink("TIT", 4, "   ", "vedi", "Sentenze", 12), 333,
       longBytes(106) + "\x01\x01" + "TIT" + longBytes(4) + longBytes(1) + zeros(1) + "vedi" + zeros(26) + "Sentenze" +
           zeros(12) + longBytes(12) + zeros(30) + longBytes(333)},
      {"a span's trailing blanks are dropped", spanLink("TES", 0, "legge  ", "", "Atti", 1), -1,
       longBytes(111) + "\x01\x01" + "TES" + longBytes(0) + longBytes(6) + std::string("legge", 5) + zeros(1) +
           zeros(30) + "Atti" + zeros(16) + longBytes(1) + zeros(30) + longBytes(-1)},
      {"a file link", fileLink("TES", 9, "art", "scansione", "c:\\a.doc"), 0,
       longBytes(55 + 4 + 9) + "\x01\x02" + "TES" + longBytes(9) + longBytes(4) + "art" + zeros(1) + "scansione" +
           zeros(21) + longBytes(9) + "c:\\a.doc" + zeros(1) + longBytes(0)},
      {"texts past their fields are cut", recordLink(label30 + "yy", std::string(25, 'D'), 3), -1,
       longBytes(105) + "\x01" + std::string(1, '\0') + zeros(3) + longBytes(0) + longBytes(0) + label30 +
           std::string(20, 'D') + longBytes(3) + zeros(30) + longBytes(-1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = encodeLink(c.link, c.next);
    EXPECT_EQ(bytes, c.bytes);
    int32_t next = 0;
    const auto back = decodeLink(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &next);
    ASSERT_TRUE(back);
    EXPECT_EQ(next, c.next);
    EXPECT_EQ(back->kind, c.link.kind);
    EXPECT_EQ(back->label, c.link.label.substr(0, 30));
    EXPECT_EQ(encodeLink(*back, c.next), bytes);
  }
  // The writer and the core's walker read the same layout.
  test::MemoryFile f(encodeLink(spanLink("TIT", 4, "a", "", "X", 1), 107) + encodeLink(recordLink("b", "Y", 2)));
  std::vector<Link> read;
  ASSERT_EQ(readLinks(f, 0, &read), ChainRead::ok);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].span, "a");
  EXPECT_EQ(read[1].database, "Y");
}

// The files of one database in memory, and the commit of a work file.
struct Files {
  test::MemoryFileSystem fs;
  Files(int records, std::string links = {}) {
    fs.put("fpnt.pnt", pointerFile(records));
    fs.put("pntlink.pnt", std::move(links));
  }
  void stage(const std::vector<Link>& staged) {
    fs.put("link.tmp", "");
    auto work = fs.open("link.tmp", OpenMode::readWrite);
    for (const Link& l : staged) ASSERT_EQ(appendToWorkFile(*work, l), WriteResult::done);
  }
  WriteResult commit(int32_t record) {
    auto p = fs.open("fpnt.pnt", OpenMode::readWrite);
    auto l = fs.open("pntlink.pnt", OpenMode::readWrite);
    auto w = fs.open("link.tmp", OpenMode::openOrCreate);
    return commitLinks(*p, *l, *w, record);
  }
  std::vector<Link> linksOf(int32_t record, bool withDeleted = false, ChainRead expect = ChainRead::ok) {
    auto l = fs.open("pntlink.pnt", OpenMode::read);
    std::vector<Link> out;
    EXPECT_EQ(readLinks(*l, headOf(fs.get("fpnt.pnt"), record), &out, withDeleted), expect);
    return out;
  }
  std::vector<std::string> labelsOf(int32_t record, bool withDeleted = false) {
    std::vector<std::string> out;
    for (const Link& l : linksOf(record, withDeleted)) out.push_back(l.label);
    return out;
  }
};

TEST(LinkWorkFile, RecordsAreChainedInTheOrderTheyWereAdded) {
  Files f(1);
  f.stage({recordLink("a", "X", 1), fileLink("TES", 0, "s", "b", "p"), spanLink("TIT", 0, "t", "c", "Y", 2)});
  const std::string work = f.fs.get("link.tmp");
  // Each record's next is the offset of the one after it; the last ends with -1.
  EXPECT_EQ(unpackLong(work.data() + 101), 105);
  EXPECT_EQ(unpackLong(work.data() + 105 + 59 - 4), 105 + 59);  // 55 + L 2 + M 2
  EXPECT_EQ(unpackLong(work.data() + work.size() - 4), -1);
  const auto read = workFileLinks(work);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[1].path, "p");
}

TEST(LinkCommit, ChainsBehindTheRecordsLinksAndChangesNothingWhenThereIsNothing) {
  Files f(3);
  // Nothing to commit: no work file, an empty one, one of deleted links only.
  const std::string pointers = f.fs.get("fpnt.pnt");
  EXPECT_EQ(f.commit(2), WriteResult::nothing);
  f.stage({});
  EXPECT_EQ(f.commit(2), WriteResult::nothing);
  Link gone = recordLink("x", "X", 1);
  gone.state = 0;
  f.stage({gone});
  EXPECT_EQ(f.commit(2), WriteResult::nothing);
  EXPECT_EQ(f.fs.get("fpnt.pnt"), pointers);
  EXPECT_EQ(f.fs.get("pntlink.pnt"), "");

  // The first commit into an empty file: the head becomes 0.
  f.stage({recordLink("a1", "X", 1), spanLink("TIT", 2, "legge", "a2", "X", 3)});
  ASSERT_EQ(f.commit(2), WriteResult::done);
  EXPECT_EQ(headOf(f.fs.get("fpnt.pnt"), 2), 0);
  EXPECT_EQ(f.labelsOf(2), (std::vector<std::string>{"a1", "a2"}));

  // Another record's links, then the first record's second link deleted and a
  // second commit: it walks the deleted link and chains behind it.
  f.stage({recordLink("b1", "X", 2)});
  ASSERT_EQ(f.commit(3), WriteResult::done);
  {
    auto l = f.fs.open("pntlink.pnt", OpenMode::readWrite);
    const LinkEdit edits[] = {{LinkAction::keep, ""}, {LinkAction::remove, ""}};
    ASSERT_EQ(editLinks(*l, 0, edits), WriteResult::done);
  }
  // A deleted link staged last: the last committed link still ends the chain.
  f.stage({recordLink("a3", "X", 1), gone});
  ASSERT_EQ(f.commit(2), WriteResult::done);
  EXPECT_EQ(f.labelsOf(2), (std::vector<std::string>{"a1", "a3"}));
  EXPECT_EQ(f.labelsOf(2, true), (std::vector<std::string>{"a1", "a2", "a3"}));
  EXPECT_EQ(f.labelsOf(3), (std::vector<std::string>{"b1"}));
  EXPECT_EQ(f.labelsOf(1), std::vector<std::string>{});

  // A record past fpnt.pnt has no entry to chain from.
  EXPECT_EQ(f.commit(4), WriteResult::noEntry);
}

TEST(LinkEdits, RelabelAndRemoveInPlace) {
  Files f(1);
  f.stage({recordLink("uno", "X", 1), spanLink("TIT", 0, "abc", "due", "X", 2), recordLink("tre", "X", 3)});
  ASSERT_EQ(f.commit(1), WriteResult::done);
  const size_t size = f.fs.get("pntlink.pnt").size();
  auto l = f.fs.open("pntlink.pnt", OpenMode::readWrite);
  const LinkEdit edits[] = {{LinkAction::keep, ""}, {LinkAction::remove, ""}, {LinkAction::relabel, "TRE"}};
  ASSERT_EQ(editLinks(*l, 0, edits), WriteResult::done);
  EXPECT_EQ(f.labelsOf(1), (std::vector<std::string>{"uno", "TRE"}));
  // The second edit list walks past the deleted link: its first edit is the third link's.
  const LinkEdit again[] = {{LinkAction::keep, ""}, {LinkAction::relabel, std::string(31, 'z')}};
  ASSERT_EQ(editLinks(*l, 0, again), WriteResult::done);
  EXPECT_EQ(f.labelsOf(1), (std::vector<std::string>{"uno", std::string(30, 'z')}));
  EXPECT_EQ(f.fs.get("pntlink.pnt").size(), size);
}

// Damaged files: walkers stop, writers refuse, and nothing is written.
TEST(LinkCommit, DamagedFilesAreRefusedWithNothingWritten) {
  const std::string good = encodeLink(recordLink("a", "X", 1), 105) + encodeLink(recordLink("b", "X", 2));
  auto withLong = [](std::string bytes, size_t at, int32_t value) {
    packLong(value, bytes.data() + at);
    return bytes;
  };
  const std::string staged = encodeLink(recordLink("c", "X", 3));
  struct Case {
    const char* name;
    std::string links;
    int32_t head;
    std::string work;
    WriteResult result;
  };
  const Case cases[] = {
      {"a chain that loops", withLong(good, 206, 0), 0, staged, WriteResult::damaged},
      {"a chain that points past the end", withLong(good, 206, 400), 0, staged, WriteResult::damaged},
      {"a head past the end", good, 5000, staged, WriteResult::damaged},
      {"a head into an empty file", "", 0, staged, WriteResult::damaged},
      {"a record size past the file", withLong(good, 105, 900), 0, staged, WriteResult::damaged},
      {"a work record of size 0", good, 0, withLong(staged, 0, 0), WriteResult::damaged},
      {"a work record past the work file", good, 0, withLong(staged, 0, 4000), WriteResult::damaged},
      {"a work file cut short", good, 0, staged.substr(0, 100), WriteResult::damaged},
      {"a work span longer than its record", good, 0,
       withLong(encodeLink(spanLink("TIT", 0, "a", "", "X", 1)), 13, 500), WriteResult::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files f(2, c.links);
    {
      std::string p = f.fs.get("fpnt.pnt");
      packLong(c.head, p.data() + kFirstHeadAt);
      f.fs.put("fpnt.pnt", p);
    }
    f.fs.put("link.tmp", c.work);
    const std::string pointers = f.fs.get("fpnt.pnt");
    EXPECT_EQ(f.commit(1), c.result);
    EXPECT_EQ(f.fs.get("fpnt.pnt"), pointers);
    EXPECT_EQ(f.fs.get("pntlink.pnt"), c.links);
    // The readers stop at the damage too.
    auto l = f.fs.open("pntlink.pnt", OpenMode::readWrite);
    std::vector<Link> read;
    if (c.work == staged) {
      EXPECT_EQ(readLinks(*l, c.head, &read), ChainRead::damaged);
      const LinkEdit edits[] = {{LinkAction::remove, ""}};
      EXPECT_EQ(editLinks(*l, c.head, edits), WriteResult::damaged);
      EXPECT_EQ(f.fs.get("pntlink.pnt"), c.links);
    }
  }
}

TEST(DeleteAllLinks, EveryHeadBecomesMinusOneAndTheLinkFileIsEmptied) {
  // 250 entries: blocks of 100, 100 and 50, and a trailing part entry.
  Files f(250);
  for (int32_t r : {1, 100, 101, 250}) {
    f.stage({recordLink("l" + std::to_string(r), "X", r)});
    ASSERT_EQ(f.commit(r), WriteResult::done);
  }
  std::string p = f.fs.get("fpnt.pnt");
  packLong(77, p.data() + 7 * 30 + kSecondHeadAt);
  p += "partial";
  f.fs.put("fpnt.pnt", p);
  {
    auto pointers = f.fs.open("fpnt.pnt", OpenMode::readWrite);
    auto links = f.fs.open("pntlink.pnt", OpenMode::readWrite);
    ASSERT_EQ(clearAllLinks(*pointers, *links), WriteResult::done);
  }
  const std::string after = f.fs.get("fpnt.pnt");
  std::string expected = pointerFile(250) + "partial";
  EXPECT_EQ(after, expected);
  EXPECT_EQ(f.fs.get("pntlink.pnt"), "");

  // An empty fpnt.pnt gives an empty link file.
  Files empty(0, "xx");
  auto pointers = empty.fs.open("fpnt.pnt", OpenMode::readWrite);
  auto links = empty.fs.open("pntlink.pnt", OpenMode::readWrite);
  ASSERT_EQ(clearAllLinks(*pointers, *links), WriteResult::done);
  EXPECT_EQ(empty.fs.get("pntlink.pnt"), "");
}

// A file whose reads, writes or truncation fail on demand.
class FailingFile final : public File {
 public:
  FailingFile(File& inner, bool failRead, bool failWrite, bool failTruncate)
      : inner_(inner), failRead_(failRead), failWrite_(failWrite), failTruncate_(failTruncate) {}
  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    return !failRead_ && inner_.read(offset, data, size, got);
  }
  bool write(uint64_t offset, const void* data, size_t size) override {
    return !failWrite_ && inner_.write(offset, data, size);
  }
  bool size(uint64_t* out) override { return inner_.size(out); }
  bool truncate(uint64_t size) override { return !failTruncate_ && inner_.truncate(size); }
  bool flush() override { return inner_.flush(); }

 private:
  File& inner_;
  bool failRead_, failWrite_, failTruncate_;
};

// A failed deletion of all links says which file failed and whether it was
// being read or written, so that the message names the right file.
TEST(DeleteAllLinks, AFailureNamesItsFileAndWhatFailed) {
  struct Case {
    const char* name;
    bool pointersRead, pointersWrite, linksTruncate;
    bool inLinkFile, writing;
  };
  const Case cases[] = {
      {"fpnt.pnt unreadable", true, false, false, false, false},
      {"fpnt.pnt unwritable", false, true, false, false, true},
      {"pntlink.pnt not truncated", false, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files f(3);
    f.stage({recordLink("a", "X", 1)});
    ASSERT_EQ(f.commit(2), WriteResult::done);
    auto pointers = f.fs.open("fpnt.pnt", OpenMode::readWrite);
    auto links = f.fs.open("pntlink.pnt", OpenMode::readWrite);
    FailingFile p(*pointers, c.pointersRead, c.pointersWrite, false);
    FailingFile l(*links, false, false, c.linksTruncate);
    ClearFailure failure{!c.inLinkFile, !c.writing};
    ASSERT_EQ(clearAllLinks(p, l, &failure), WriteResult::ioError);
    EXPECT_EQ(failure.inLinkFile, c.inLinkFile);
    EXPECT_EQ(failure.writing, c.writing);
  }
}

// Every write of a commit and of the deletion of all links stopped in turn
// (power lost with it): every chain of every record ends, and holds only its
// own record's links, either all of the commit's or none of them; a commit
// after the crash works.
class LinkCrash : public ::testing::Test {
 protected:
  FileSystem& fs() { return test::platformFileSystem(); }
  std::string path(const char* name) { return dir_.file(name); }

  // 250 records (fpnt.pnt patched in three blocks); records 1, 2, 4, 150
  // and 250 have links whose labels name their record.
  void make() {
    test::writeFile(path("fpnt.pnt"), pointerFile(kRecords));
    test::writeFile(path("pntlink.pnt"), "");
    for (int32_t r : {1, 2, 4, 1, 150, 250}) {
      stage({recordLink("r" + std::to_string(r) + "a", "X", 9),
             spanLink("TIT", 1, "x", "r" + std::to_string(r) + "b", "X", 9)});
      ASSERT_EQ(commit(fs(), r), WriteResult::done);
    }
  }
  void stage(const std::vector<Link>& staged) {
    test::writeFile(path("link.tmp"), "");
    auto work = fs().open(path("link.tmp"), OpenMode::readWrite);
    for (const Link& l : staged) ASSERT_EQ(appendToWorkFile(*work, l), WriteResult::done);
  }
  WriteResult commit(FileSystem& through, int32_t record) {
    auto p = through.open(path("fpnt.pnt"), OpenMode::readWrite);
    auto l = through.open(path("pntlink.pnt"), OpenMode::readWrite);
    auto w = through.open(path("link.tmp"), OpenMode::read);
    if (!p || !l || !w) return WriteResult::ioError;
    return commitLinks(*p, *l, *w, record);
  }
  WriteResult clear(FileSystem& through) {
    auto p = through.open(path("fpnt.pnt"), OpenMode::readWrite);
    auto l = through.open(path("pntlink.pnt"), OpenMode::readWrite);
    if (!p || !l) return WriteResult::ioError;
    return clearAllLinks(*p, *l);
  }
  // Each record's valid labels; false when a chain does not end or holds
  // another record's link.
  bool chains(std::map<int32_t, std::vector<std::string>>* out) {
    const std::string pointers = test::readFile(path("fpnt.pnt"));
    auto l = fs().open(path("pntlink.pnt"), OpenMode::read);
    for (int32_t r = 1; r <= kRecords; ++r) {
      std::vector<Link> read;
      if (readLinks(*l, headOf(pointers, r), &read, true) != ChainRead::ok) return false;
      for (const Link& link : read) {
        if (link.label.rfind("r" + std::to_string(r), 0) != 0) return false;
        (*out)[r].push_back(link.label);
      }
    }
    return true;
  }

  static constexpr int32_t kRecords = 250;
  test::TempDir dir_;
  int tried_ = 0, recovered_ = 0;
};

TEST_F(LinkCrash, EveryChainEndsAndHoldsOnlyItsOwnLinks) {
  using Update = std::function<WriteResult(FileSystem&)>;
  struct Case {
    const char* name;
    int32_t record;  // the committed record (0: the deletion of all links)
  };
  const Case cases[] = {{"a first commit", 3}, {"a commit behind a chain", 2}, {"deleting all links", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    const std::string r = "r" + std::to_string(c.record);
    stage({recordLink(r + "n1", "X", 1), recordLink(r + "n2", "X", 2)});
    const std::string pointers = test::readFile(path("fpnt.pnt")), links = test::readFile(path("pntlink.pnt"));
    const std::string work = test::readFile(path("link.tmp"));
    const Update update = [&](FileSystem& through) { return c.record ? commit(through, c.record) : clear(through); };
    std::map<int32_t, std::vector<std::string>> before, after;
    ASSERT_TRUE(chains(&before));
    uint64_t operations = 0;
    {
      FaultInjectingFileSystem counting(fs());
      ASSERT_EQ(update(counting), WriteResult::done);
      operations = counting.operations();
    }
    ASSERT_TRUE(chains(&after));
    ASSERT_NE(before, after);
    ASSERT_GT(operations, 1u);
    for (uint64_t k = 1; k <= operations; ++k) {
      SCOPED_TRACE("crash at " + std::to_string(k));
      test::writeFile(path("fpnt.pnt"), pointers);
      test::writeFile(path("pntlink.pnt"), links);
      test::writeFile(path("link.tmp"), work);
      {
        FaultInjectingFileSystem crashing(fs());
        crashing.losePowerOnCrash();
        crashing.crashAt(k);
        EXPECT_NE(update(crashing), WriteResult::done);
      }
      ++tried_;
      std::map<int32_t, std::vector<std::string>> found;
      bool ok = chains(&found);
      if (ok && c.record) {
        // A commit is all or nothing: the record's chain holds both new links or neither.
        ok = found == before || found == after;
        // A commit after the crash chains the record's links behind the others.
        stage({recordLink(r + "m", "X", 1)});
        ok = ok && commit(fs(), c.record) == WriteResult::done && chains(&found) && found[c.record].back() == r + "m";
      } else if (ok) {
        // Each record has either all its links or none.
        for (const auto& [record, labels] : before) ok = ok && (found[record].empty() || found[record] == labels);
      }
      if (ok)
        ++recovered_;
      else
        ADD_FAILURE() << "not recovered";
    }
  }
  std::printf("link crash points tried %d, recovered %d\n", tried_, recovered_);
  EXPECT_EQ(tried_, recovered_);
}

}  // namespace
}  // namespace tolmeris::links

namespace tolmeris::links {
namespace {

TEST(LinkedStretches, PiecesFollowTheRunningSumOfTheLines) {
  // "Decreto legislativo" wrapped after "legis", then a line after a CR LF.
  const size_t lines[] = {14, 6, 9};
  struct Case {
    const char* name;
    int64_t start, length;
    std::vector<StretchPiece> pieces;
  };
  const Case cases[] = {
      {"inside one line", 2, 4, {{0, 2, 4}}},
      {"across a wrapped row", 8, 10, {{0, 8, 6}, {1, 0, 4}}},
      {"after a line break, counted without it", 20, 3, {{2, 0, 3}}},
      {"over three lines", 13, 10, {{0, 13, 1}, {1, 0, 6}, {2, 0, 3}}},
      {"cut at the last line", 25, 10, {{2, 5, 4}}},
      {"past every line", 40, 2, {}},
      {"empty", 3, 0, {}},
      {"negative", -2, 5, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(stretchPieces(lines, c.start, c.length), c.pieces) << c.name;
}

}  // namespace
}  // namespace tolmeris::links

namespace tolmeris::links {
namespace {

// A chain that comes back on itself ends at the record where it would loop:
// each record is read once, the damage is reported.
TEST(LinkChainLoops, EachRecordOnceThenTheDamage) {
  std::string bytes = encodeLink(Link{1, kWholeRecord, "", 0, "", "a", "X", 1, "", ""}, 105) +
                      encodeLink(Link{1, kWholeRecord, "", 0, "", "b", "X", 2, "", ""}, 0);
  test::MemoryFile f(bytes);
  std::vector<Link> read;
  EXPECT_EQ(readLinks(f, 0, &read), ChainRead::damaged);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].label, "b");
  EXPECT_EQ(linkState(f, 0), 0);
}

// Records of one chain that share bytes (the second begins inside the
// first) are damage: a removal written to one would change the other, and
// readers stop there too.
TEST(LinkChainOverlap, RecordsThatShareBytesAreDamage) {
  const std::string inner = encodeLink(Link{1, kWholeRecord, "", 0, "", "a", "X", 1, "", ""}, -1);
  const size_t at = inner.size() - 40;  // the outer record begins 40 bytes before the inner one ends
  std::string bytes = inner.substr(0, at) + encodeLink(Link{1, kWholeRecord, "", 0, "", "b", "X", 2, "", ""}, 0);
  packLong(-1, bytes.data() + inner.size() - 4);  // the inner record's end of chain, inside the outer one
  test::MemoryFileSystem fs;
  fs.put("pntlink.pnt", bytes);
  auto f = fs.open("pntlink.pnt", OpenMode::readWrite);
  std::vector<Link> read;
  EXPECT_EQ(readLinks(*f, static_cast<int32_t>(at), &read), ChainRead::damaged);
  const LinkEdit edits[] = {{LinkAction::remove, ""}};
  EXPECT_EQ(editLinks(*f, static_cast<int32_t>(at), edits), WriteResult::damaged);
  EXPECT_EQ(fs.get("pntlink.pnt"), bytes);
}

// A next offset of -2 ends a chain as -1 does: readers stop there with the
// chain sound, and a commit writes its first new record's offset over the -2.
TEST(LinkChainEnds, MinusTwoEndsTheChainAndACommitChainsBehindIt) {
  for (int32_t end : {-1, -2}) {
    SCOPED_TRACE(end);
    Files f(2, encodeLink(recordLink("a1", "X", 1), 105) + encodeLink(recordLink("a2", "X", 2), end));
    std::string pointers = f.fs.get("fpnt.pnt");
    packLong(0, pointers.data() + 30 + kFirstHeadAt);
    f.fs.put("fpnt.pnt", pointers);
    EXPECT_EQ(f.labelsOf(2), (std::vector<std::string>{"a1", "a2"}));
    {
      auto l = f.fs.open("pntlink.pnt", OpenMode::read);
      std::vector<LinkHead> chain;
      EXPECT_EQ(linkChain(*l, 0, &chain), ChainRead::ok);
      EXPECT_EQ(chain.size(), 2u);
      EXPECT_EQ(linkChain(*l, end, &chain), ChainRead::ok);
      EXPECT_TRUE(chain.empty());
    }
    f.stage({recordLink("a3", "Y", 3)});
    ASSERT_EQ(f.commit(2), WriteResult::done);
    EXPECT_EQ(unpackLong(f.fs.get("pntlink.pnt").data() + 210 - 4), 210);
    EXPECT_EQ(f.labelsOf(2), (std::vector<std::string>{"a1", "a2", "a3"}));
  }
}

}  // namespace
}  // namespace tolmeris::links
