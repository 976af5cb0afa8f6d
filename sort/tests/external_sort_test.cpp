// The external sort over real files: the edge cases of chunking and merging,
// damaged inputs, and faults at every step of a sort.
#include "tolmeris/sort/external_sort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "forwarding_file_system.h"
#include "tolmeris/sort/sort_record.h"
#include "sort_test_records.h"
#include "test_support.h"
#include "work_file.h"

namespace tolmeris::sorting {
namespace {

using test::expectedOrder;
using test::folderEntries;
using test::parseRecords;
using test::records;
using tolmeris::test::platformFileSystem;
using tolmeris::test::readFile;
using tolmeris::test::TempDir;
using tolmeris::test::writeFile;

template <size_t N>
std::string bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// Indexing-like records: field, sub-field and kind digits, a key (some with
// bytes above 127, many repeated), NUL, a record number and a word position.
std::vector<std::string> keyRecords(size_t count, uint32_t seed) {
  static const char* words[] = {"legge", "decreto", "\xE8tica", "art", "comma", "citt\xE0", "a", "z", "legge"};
  std::mt19937 rnd(seed);
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    std::string data = "00" + std::to_string(rnd() % 3) + "0000" + words[rnd() % 9];
    if (rnd() % 4 == 0) data += std::to_string(rnd() % 50);
    data += '\0';
    const uint32_t recordNumber = static_cast<uint32_t>(rnd() % 5);
    const uint32_t position = static_cast<uint32_t>(i);
    data.append(reinterpret_cast<const char*>(&recordNumber), 4);
    data.append(reinterpret_cast<const char*>(&position), 4);
    out.push_back(data);
  }
  return out;
}

// Every record that `reader` gives, in the file's form; the reader's
// failure, if any, stops the reading.
std::string readAll(SortedReader& reader) {
  std::string out;
  while (const uint8_t* record = reader.next())
    out.append(reinterpret_cast<const char*>(record), kLengthBytes + unpackWord(record));
  return out;
}

class ExternalSort : public ::testing::Test {
 protected:
  SortSettings settings(uint64_t chunkBytes, uint32_t keyOffset = 0, uint32_t keyLength = 0) const {
    SortSettings s;
    s.keyOffset = keyOffset;
    s.keyLength = keyLength;
    s.chunkBytes = chunkBytes;
    s.runFolder = runs_;
    s.separator = tolmeris::test::separator();
    return s;
  }
  // Everything the sort may leave in the output's folder besides the files of the test.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out = folderEntries(runs_);
    for (const std::string& name : folderEntries(dir_.path())) {
      if (name.find(".tmp") != std::string::npos) out.push_back(name);
    }
    return out;
  }

  TempDir dir_;
  const std::string runs_ = dir_.file("tolm_000");
  const std::string input_ = dir_.file("fsortind.ind");
  const std::string output_ = dir_.file("sorted.ind");
};

TEST_F(ExternalSort, EdgeCases) {
  const std::vector<std::string> keys = keyRecords(60, 1);
  const size_t keysBytes = records(keys).size();
  // Records of 10 bytes: a 276-byte chunk ends 6 bytes into the 28th record.
  std::vector<std::string> tens;
  for (int i = 0; i < 100; ++i) tens.push_back(std::string(1, char('a' + i * 7 % 5)) + "kkkkkk" + char(i));
  // Records of 11 bytes: a 276-byte chunk ends inside the 26th record's length word.
  std::vector<std::string> elevens;
  for (int i = 0; i < 80; ++i)
    elevens.push_back(std::string(1, char('z' - i % 4)) + std::string(4, '\0') + char(i) + "abc");
  const std::vector<std::string> mixed = {bytes("b\0"
                                                "1234"),
                                          bytes("a\0"
                                                "12345678"),
                                          bytes("ab\0"
                                                "12"),
                                          bytes("\xE0\0"
                                                "xxxx"),
                                          bytes("a\0"
                                                "9999"),
                                          "xyz",
                                          "",
                                          "ab"};
  struct Case {
    const char* name;
    std::vector<std::string> data;
    uint64_t chunk;
    uint32_t keyOffset, keyLength;
    uint64_t runs;
    bool inPlace;
  } cases[] = {
      {"one record", {bytes("0010000solo\0\0\0\0\1\0\0\0\0")}, 1000, 0, 0, 0, false},
      {"exactly one chunk", keys, keysBytes, 0, 0, 0, false},
      {"one byte over a chunk", keys, keysBytes - 1, 0, 0, 2, false},
      {"a record across the chunk boundary", tens, 276, 0, 3, 4, false},
      {"a length word across the chunk boundary", elevens, 276, 0, 4, 4, false},
      {"three runs, equal keys from each", keys, keysBytes / 3 + 30, 0, 7, 3, false},
      {"sorted onto itself", keys, 300, 0, 0, 0, true},
      {"key length 0 with records of every length", mixed, 1000, 0, 0, 0, false},
      {"a key after the record's end", mixed, 1000, 6, 4, 0, false},
      {"many runs onto itself", keyRecords(3000, 2), 2000, 0, 0, 0, true},
  };
  // Chunks sorted on the calling thread, and several at once on workers.
  for (unsigned threads : {1u, 3u})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(threads);
      writeFile(input_, records(c.data));
      writeFile(output_, "an older output");
      const std::string& out = c.inPlace ? input_ : output_;
      SortSettings s = settings(c.chunk, c.keyOffset, c.keyLength);
      s.threads = threads;
      const SortReport report = sortFile(platformFileSystem(), input_, out, s);
      ASSERT_EQ(report.result, SortResult::sorted) << int(report.failure.problem) << " " << report.failure.file;
      EXPECT_EQ(parseRecords(readFile(out)), expectedOrder(c.data, c.keyOffset, c.keyLength));
      EXPECT_EQ(report.records, c.data.size());
      if (c.runs) {
        EXPECT_EQ(report.runs, c.runs);
      }
      EXPECT_EQ(leftovers(), std::vector<std::string>{});

      // The same records read from the last merge, the input kept.
      writeFile(input_, records(c.data));
      {
        SortedReader reader(platformFileSystem(), s);
        const SortReport opened = reader.open(input_);
        ASSERT_EQ(opened.result, SortResult::sorted);
        EXPECT_EQ(opened.runs, std::max<uint64_t>(report.runs, 1));
        EXPECT_EQ(parseRecords(readAll(reader)), expectedOrder(c.data, c.keyOffset, c.keyLength));
        EXPECT_FALSE(reader.failure());
        EXPECT_EQ(reader.next(), nullptr);
        EXPECT_EQ(readFile(input_), records(c.data));
      }
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

TEST_F(ExternalSort, EmptyInputGivesAnEmptyOutput) {
  writeFile(input_, "");
  writeFile(output_, "an older output");
  EXPECT_EQ(sortFile(platformFileSystem(), input_, output_, settings(1000)).result, SortResult::sorted);
  EXPECT_EQ(readFile(output_), "");
  EXPECT_EQ(sortFile(platformFileSystem(), input_, input_, settings(1000)).result, SortResult::sorted);
  EXPECT_EQ(readFile(input_), "");
  SortedReader reader(platformFileSystem(), settings(1000));
  EXPECT_EQ(reader.open(input_).result, SortResult::sorted);
  EXPECT_EQ(reader.next(), nullptr);
  EXPECT_FALSE(reader.failure());
}

// With room for few runs at a time, merges of neighbouring runs come first;
// the result is the same, equal keys still in input order.
TEST_F(ExternalSort, MergesInPassesWhenRunsExceedTheMergeMemory) {
  const std::vector<std::string> data = keyRecords(20000, 3);
  writeFile(input_, records(data));
  SortSettings s = settings(4000);
  for (uint64_t memory : {uint64_t(1), uint64_t(3) << 16, uint64_t(64) << 20}) {
    s.mergeMemory = memory;
    const SortReport report = sortFile(platformFileSystem(), input_, output_, s);
    ASSERT_EQ(report.result, SortResult::sorted);
    EXPECT_EQ(parseRecords(readFile(output_)), expectedOrder(data, 0, 0)) << memory;
    EXPECT_GT(report.runs, 100u);
    if (memory > (1u << 20))
      EXPECT_EQ(report.mergePasses, 1u);
    else
      EXPECT_GT(report.mergePasses, 2u);
    EXPECT_GE(report.peakTempBytes, 2 * readFile(input_).size());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    // Read from the last merge: the passes before it are the same.
    {
      SortedReader reader(platformFileSystem(), s);
      const SortReport opened = reader.open(input_);
      ASSERT_EQ(opened.result, SortResult::sorted);
      EXPECT_EQ(opened.mergePasses, report.mergePasses);
      EXPECT_EQ(parseRecords(readAll(reader)), expectedOrder(data, 0, 0)) << memory;
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

// Every input whose records do not fit the file stops with "bad input",
// whatever the chunk, and leaves the output and the folders as they were.
TEST_F(ExternalSort, DamagedInputFailsAndNeverHangs) {
  const std::string good = records(keyRecords(40, 4));
  std::string tooLong = good;
  tooLong += std::string("\x13\x01", 2) + std::string(275, 'x');  // L = 275
  std::string tooLongInside = std::string("\xFF\xFF", 2) + good;
  std::string pastTheEnd = good + std::string("\x10\x00", 2) + "short";
  std::string halfALength = good + "\x05";
  for (const std::string* input : {&tooLong, &tooLongInside, &pastTheEnd, &halfALength}) {
    for (uint64_t chunk : {uint64_t(276), uint64_t(300), uint64_t(1) << 20}) {
      SCOPED_TRACE(chunk);
      writeFile(input_, *input);
      writeFile(output_, "an older output");
      const SortReport report = sortFile(platformFileSystem(), input_, output_, settings(chunk));
      EXPECT_EQ(report.result, SortResult::failed);
      EXPECT_EQ(report.failure.problem, SortProblem::badInput);
      EXPECT_EQ(report.failure.file, input_);
      EXPECT_EQ(readFile(output_), "an older output");
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
  }
}

TEST_F(ExternalSort, MissingFilesAndFolders) {
  SortReport report = sortFile(platformFileSystem(), dir_.file("missing"), output_, settings(1000));
  EXPECT_EQ(report.result, SortResult::failed);
  EXPECT_EQ(report.failure.problem, SortProblem::cannotOpen);
  EXPECT_EQ(report.failure.file, dir_.file("missing"));

  writeFile(input_, records(keyRecords(100, 5)));
  SortSettings s = settings(300);
  s.runFolder = dir_.file("no") + tolmeris::test::separator() + "such";
  report = sortFile(platformFileSystem(), input_, output_, s);
  EXPECT_EQ(report.failure.problem, SortProblem::cannotOpen);
  EXPECT_EQ(report.failure.file, s.runFolder);

  report = sortFile(platformFileSystem(), input_, dir_.file("no") + tolmeris::test::separator() + "out", settings(300));
  EXPECT_EQ(report.failure.problem, SortProblem::cannotOpen);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A run name held by someone else is passed over.
TEST_F(ExternalSort, RunNamesInUseArePassedOver) {
  platformFileSystem().makeDirectory(runs_);
  const std::string held = runs_ + tolmeris::test::separator() + "sort1.tmp";
  writeFile(held, "another sort's run");
  const std::vector<std::string> data = keyRecords(500, 6);
  writeFile(input_, records(data));
  ASSERT_EQ(sortFile(platformFileSystem(), input_, output_, settings(2000)).result, SortResult::sorted);
  EXPECT_EQ(parseRecords(readFile(output_)), expectedOrder(data, 0, 0));
  EXPECT_EQ(readFile(held), "another sort's run");
  EXPECT_EQ(folderEntries(runs_), std::vector<std::string>{"sort1.tmp"});
}

class StopAfter : public SortObserver {
 public:
  explicit StopAfter(int merges) : left_(merges) {}
  bool mergeAdvanced(uint64_t) override { return --left_ > 0; }

 private:
  int left_;
};

TEST_F(ExternalSort, CancelLeavesTheInputAndNoRuns) {
  const std::string bytes = records(keyRecords(20000, 7));
  for (int steps : {1, 2, 5}) {
    writeFile(input_, bytes);
    StopAfter observer(steps);
    SortSettings s = settings(4000);
    s.mergeMemory = 1;
    const SortReport report = sortFile(platformFileSystem(), input_, input_, s, &observer);
    EXPECT_EQ(report.result, SortResult::cancelled) << steps;
    EXPECT_EQ(readFile(input_), bytes);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});

    // Stopped in the passes before the last merge that a reader takes: no
    // records, the input as it was, and no runs once the reader is gone.
    StopAfter readerObserver(steps);
    {
      SortedReader reader(platformFileSystem(), s, &readerObserver);
      EXPECT_EQ(reader.open(input_).result, SortResult::cancelled) << steps;
      EXPECT_EQ(reader.next(), nullptr);
    }
    EXPECT_EQ(readFile(input_), bytes);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

// Stopped after a number of chunks' runs are written, before any merge: the
// cut into chunks looks for the stop after each run, whether the chunks are
// sorted on the calling thread or several at once.
class StopAfterRuns : public SortObserver {
 public:
  explicit StopAfterRuns(int runs) : left_(runs) {}
  bool runWritten(uint64_t, uint64_t) override {
    ++written;
    return --left_ > 0;
  }
  bool mergeAdvanced(uint64_t) override {
    merged = true;
    return true;
  }
  int written = 0;
  bool merged = false;

 private:
  int left_;
};

TEST_F(ExternalSort, CancelBetweenChunksLeavesTheInputAndNoRuns) {
  const std::string bytes = records(keyRecords(20000, 8));
  for (const unsigned threads : {1u, 4u}) {
    for (const int runs : {1, 3}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, stopped after " + std::to_string(runs) + " runs");
      writeFile(input_, bytes);
      SortSettings s = settings(4000);
      s.threads = threads;
      StopAfterRuns observer(runs);
      const SortReport report = sortFile(platformFileSystem(), input_, input_, s, &observer);
      EXPECT_EQ(report.result, SortResult::cancelled);
      EXPECT_EQ(observer.written, runs);
      EXPECT_FALSE(observer.merged);
      EXPECT_EQ(readFile(input_), bytes);
      EXPECT_EQ(leftovers(), std::vector<std::string>{});

      StopAfterRuns readerObserver(runs);
      {
        SortedReader reader(platformFileSystem(), s, &readerObserver);
        EXPECT_EQ(reader.open(input_).result, SortResult::cancelled);
        EXPECT_EQ(reader.next(), nullptr);
      }
      EXPECT_EQ(readerObserver.written, runs);
      EXPECT_EQ(readFile(input_), bytes);
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
  }
}

// A fault at any write, flush, creation, move or removal of a sort onto its
// own input leaves either the sorted file or the input untouched, never a
// mixture, and no run files beyond one whose removal was refused.
TEST_F(ExternalSort, FaultAtEveryStepLeavesInputOrResult) {
  const std::vector<std::string> data = keyRecords(3000, 8);
  const std::string bytes = records(data);
  const std::string sorted = records(expectedOrder(data, 0, 0));
  SortSettings s = settings(20000);
  s.mergeMemory = 1;  // merges in passes
  // The chunks sorted one by one, and with several on workers at once.
  for (unsigned threads : {1u, 3u}) {
    s.threads = threads;
    writeFile(input_, bytes);
    FaultInjectingFileSystem counting(platformFileSystem());
    ASSERT_EQ(sortFile(counting, input_, input_, s).result, SortResult::sorted);
    const uint64_t steps = counting.operations();
    ASSERT_GT(steps, 20u);
    for (uint64_t k = 1; k <= steps; ++k) {
      SCOPED_TRACE(threads);
      SCOPED_TRACE(k);
      writeFile(input_, bytes);
      FaultInjectingFileSystem fs(platformFileSystem());
      fs.failAt(k);
      const SortReport report = sortFile(fs, input_, input_, s);
      const std::string now = readFile(input_);
      if (report.result == SortResult::sorted) {
        EXPECT_EQ(now, sorted);
      } else {
        EXPECT_EQ(report.result, SortResult::failed);
        EXPECT_NE(report.failure.problem, SortProblem::none);
        EXPECT_EQ(now, bytes);
      }
      EXPECT_LE(leftovers().size(), 1u);
      for (const std::string& name : folderEntries(runs_))
        platformFileSystem().remove(runs_ + tolmeris::test::separator() + name);
      platformFileSystem().remove(input_ + ".tmp");
    }
  }
}

// A fault at any step of a sort read from its last merge: the reader fails
// to open, or gives every record in order, or stops early with the failure
// said; the input stays, and no run file outlives the reader.
TEST_F(ExternalSort, ReaderFaultAtEveryStep) {
  const std::vector<std::string> data = keyRecords(3000, 10);
  const std::string bytes = records(data);
  const std::string sorted = records(expectedOrder(data, 0, 0));
  SortSettings s = settings(20000);
  s.mergeMemory = 1;  // merges in passes before the last
  s.threads = 2;
  writeFile(input_, bytes);
  FaultInjectingFileSystem counting(platformFileSystem());
  {
    SortedReader reader(counting, s);
    ASSERT_EQ(reader.open(input_).result, SortResult::sorted);
    EXPECT_EQ(readAll(reader), sorted);
  }
  const uint64_t steps = counting.operations();
  ASSERT_GT(steps, 10u);
  for (uint64_t k = 1; k <= steps; ++k) {
    SCOPED_TRACE(k);
    FaultInjectingFileSystem fs(platformFileSystem());
    fs.failAt(k);
    {
      SortedReader reader(fs, s);
      const SortReport report = reader.open(input_);
      if (report.result == SortResult::sorted) {
        const std::string read = readAll(reader);
        if (reader.failure()) {
          EXPECT_EQ(read, sorted.substr(0, read.size()));
          EXPECT_LT(read.size(), sorted.size());
        } else {
          EXPECT_EQ(read, sorted);
        }
      } else {
        EXPECT_EQ(report.result, SortResult::failed);
        EXPECT_NE(report.failure.problem, SortProblem::none);
        EXPECT_EQ(reader.next(), nullptr);
      }
    }
    EXPECT_EQ(readFile(input_), bytes);
    EXPECT_LE(leftovers().size(), 1u);
    for (const std::string& name : folderEntries(runs_))
      platformFileSystem().remove(runs_ + tolmeris::test::separator() + name);
  }
}

// Reads that fail from the k-th on (counted over every file, whichever
// thread reads), as a disk that goes bad does.
class FailingReads : public tolmeris::test::ForwardingFileSystem {
 public:
  explicit FailingReads(uint64_t failAt) : ForwardingFileSystem(platformFileSystem()), failAt_(failAt) {}
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    auto inner = ForwardingFileSystem::open(path, mode, share, error);
    return inner ? std::make_unique<Reading>(std::move(inner), *this) : nullptr;
  }
  uint64_t reads() const { return reads_; }

 private:
  struct Reading : File {
    Reading(std::unique_ptr<File> inner, FailingReads& fs) : inner(std::move(inner)), fs(fs) {}
    bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
      if (++fs.reads_ >= fs.failAt_) return false;
      return inner->read(offset, data, size, got);
    }
    bool write(uint64_t offset, const void* data, size_t size) override { return inner->write(offset, data, size); }
    bool size(uint64_t* out) override { return inner->size(out); }
    bool truncate(uint64_t size) override { return inner->truncate(size); }
    bool flush() override { return inner->flush(); }
    std::unique_ptr<File> inner;
    FailingReads& fs;
  };
  const uint64_t failAt_;
  std::atomic<uint64_t> reads_{0};
};

// A read that fails anywhere in a sort read from its last merge, the merge
// taken on the calling thread or on a worker ahead of it: the reader fails to
// open, or gives the records in order up to the failure and then says it (a
// read error of a run); the input stays, and no run file outlives the reader.
TEST_F(ExternalSort, ReaderReadFailureAtEveryRead) {
  // Two runs of about 220 KB in the last merge, each read in several pieces.
  const std::vector<std::string> data = keyRecords(20000, 12);
  const std::string bytes = records(data);
  const std::string sorted = records(expectedOrder(data, 0, 0));
  writeFile(input_, bytes);
  // The bytes given before each failure, on one thread; the worker reads
  // the runs in the same order, so with it they are the same.
  std::vector<size_t> givenOnOne;
  for (unsigned threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    SortSettings s = settings(20000);
    s.mergeMemory = 1;
    s.threads = threads;
    FailingReads counting(UINT64_MAX);
    {
      SortedReader reader(counting, s);
      ASSERT_EQ(reader.open(input_).result, SortResult::sorted);
      EXPECT_EQ(readAll(reader), sorted);
      EXPECT_FALSE(reader.failure());
    }
    const uint64_t reads = counting.reads();
    if (threads > 1) ASSERT_EQ(reads, givenOnOne.size());
    size_t failedWhileRead = 0;
    for (uint64_t k = 1; k <= reads; ++k) {
      SCOPED_TRACE(k);
      FailingReads fs(k);
      {
        SortedReader reader(fs, s);
        const SortReport report = reader.open(input_);
        if (report.result == SortResult::sorted) {
          const std::string read = readAll(reader);
          ASSERT_TRUE(reader.failure());
          EXPECT_EQ(reader.failure().problem, SortProblem::readError);
          EXPECT_EQ(reader.failure().file.rfind(runs_, 0), 0u) << reader.failure().file;
          EXPECT_EQ(read, sorted.substr(0, read.size()));
          EXPECT_LT(read.size(), sorted.size());
          EXPECT_EQ(reader.next(), nullptr);
          ++failedWhileRead;
          if (threads == 1)
            givenOnOne.push_back(read.size());
          else
            EXPECT_EQ(read.size(), givenOnOne[k - 1]);
        } else {
          EXPECT_EQ(report.result, SortResult::failed);
          EXPECT_NE(report.failure.problem, SortProblem::none);
          if (threads == 1)
            givenOnOne.push_back(SIZE_MAX);
          else
            EXPECT_EQ(givenOnOne[k - 1], SIZE_MAX);
        }
      }
      EXPECT_EQ(readFile(input_), bytes);
      EXPECT_EQ(folderEntries(runs_), std::vector<std::string>{});
    }
    EXPECT_GT(failedWhileRead, size_t{2});
  }
}

TEST_F(ExternalSort, PartialWriteIsAnError) {
  const std::string bytes = records(keyRecords(3000, 9));
  for (int failing : {1, 2, 3, 4}) {
    writeFile(input_, bytes);
    // The n-th write puts down only half of its bytes and fails, as a full disk does.
    FaultInjectingFileSystem fs(platformFileSystem());
    fs.halfWriteAt(failing);
    const SortReport report = sortFile(fs, input_, input_, settings(20000));
    EXPECT_EQ(report.result, SortResult::failed) << failing;
    EXPECT_EQ(report.failure.problem, SortProblem::writeError) << failing;
    EXPECT_EQ(readFile(input_), bytes);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }

  // The producer's work file: the first failed write fails every later one.
  FaultInjectingFileSystem fs(platformFileSystem());
  fs.halfWriteAt(1);
  SortFailure failure;
  auto work = SortWorkFile::create(fs, input_, 10, &failure);
  ASSERT_NE(work, nullptr);
  EXPECT_TRUE(work->write(bytes.data(), 10));
  EXPECT_FALSE(work->write(bytes.data(), 1));
  EXPECT_FALSE(work->write(bytes.data(), 1));
  EXPECT_FALSE(work->close());
}

// The work file keeps a buffer's worth until the next byte or the close.
TEST_F(ExternalSort, WorkFileWritesWholeBuffers) {
  SortFailure failure;
  auto work = SortWorkFile::create(platformFileSystem(), input_, 8, &failure);
  ASSERT_NE(work, nullptr);
  ASSERT_TRUE(work->write("abcdefgh", 8));
#ifndef _WIN32  // Windows refuses to open the unshared file a second time
  EXPECT_EQ(readFile(input_), "");
#endif
  ASSERT_TRUE(work->write("i", 1));
#ifndef _WIN32
  EXPECT_EQ(readFile(input_), "abcdefgh");
#endif
  ASSERT_TRUE(work->write("jklmnopqrstuvwxyz", 17));
#ifndef _WIN32
  EXPECT_EQ(readFile(input_).size(), 24u);
#endif
  ASSERT_TRUE(work->close());
  EXPECT_EQ(readFile(input_), "abcdefghijklmnopqrstuvwxyz");

  EXPECT_EQ(
      SortWorkFile::create(platformFileSystem(), dir_.file("no") + tolmeris::test::separator() + "x", 8, &failure),
      nullptr);
  EXPECT_EQ(failure.problem, SortProblem::cannotOpen);
}

}  // namespace
}  // namespace tolmeris::sorting
