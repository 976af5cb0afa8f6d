// A sort of a few hundred megabytes of key records: the output holds the same
// records, in order, and equal keys keep their input order across runs and
// merge passes. Its own program, so that the quick tests stay quick.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "buffered_writer.h"
#include "tolmeris/sort/external_sort.h"
#include "tolmeris/sort/sort_record.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"

namespace tolmeris::sorting {
namespace {

using tolmeris::test::platformFileSystem;
using tolmeris::test::TempDir;

constexpr uint64_t kInputBytes = 256'000'000;

struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

// Record data: a key of 1 to 250 bytes drawn from every byte value but NUL
// (so many above 127), NUL, a 4-byte group number, then a 3-byte sequence
// number after a zero byte. The sort's default key (the record less its last
// 4 bytes, and the byte after) takes in the key, NUL, group and the zero byte,
// so records that repeat a key and group compare equal and their sequence
// numbers show whether input order held. About a third repeat an earlier key.
size_t makeRecord(Random& rnd, uint32_t sequence, uint8_t* out, uint8_t* lastKey, size_t* lastKeySize) {
  size_t keySize;
  if (*lastKeySize && rnd.next() % 3 == 0) {
    keySize = *lastKeySize;
    std::memcpy(out + 2, lastKey, keySize);
  } else {
    const uint64_t r = rnd.next();
    keySize = 1 + (r % 8 == 0 ? r % 250 : r % 20);
    for (size_t i = 0; i < keySize; ++i) out[2 + i] = static_cast<uint8_t>(1 + rnd.next() % 255);
    if (rnd.next() % 2) {
      std::memcpy(lastKey, out + 2, keySize);
      *lastKeySize = keySize;
    }
  }
  uint8_t* tail = out + 2 + keySize;
  tail[0] = 0;
  packLong(static_cast<int32_t>(rnd.next() % 3), tail + 1);
  tail[5] = 0;
  tail[6] = static_cast<uint8_t>(sequence >> 16);
  tail[7] = static_cast<uint8_t>(sequence >> 8);
  tail[8] = static_cast<uint8_t>(sequence);
  const size_t dataSize = keySize + 9;
  packWord(static_cast<uint32_t>(dataSize), out);
  return 2 + dataSize;
}

uint32_t sequenceOf(const uint8_t* record) {
  const uint8_t* end = record + 2 + unpackWord(record);
  return uint32_t(end[-3]) << 16 | uint32_t(end[-2]) << 8 | end[-1];
}

// An order-free digest of a set of records.
struct Digest {
  uint64_t sum = 0;
  uint64_t squares = 0;
  uint64_t count = 0;
  void add(const uint8_t* record, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ record[i]) * 1099511628211ull;
    sum += h;
    squares += h * h;
    ++count;
  }
  bool operator==(const Digest&) const = default;
};

// Reads a file of records in order.
class Reader {
 public:
  explicit Reader(const std::string& path) : file_(platformFileSystem().open(path, OpenMode::read)) {
    if (file_) file_->size(&size_);
  }
  bool ok() const { return file_ != nullptr; }
  uint64_t size() const { return size_; }
  const uint8_t* next() {
    if (end_ - at_ < kMaxRecordBytes && pos_ < size_) {
      std::memmove(buffer_.get(), buffer_.get() + at_, end_ - at_);
      end_ -= at_;
      at_ = 0;
      size_t got = 0;
      if (!file_->read(pos_, buffer_.get() + end_, kBuffer - end_, &got)) return nullptr;
      pos_ += got;
      end_ += got;
    }
    if (end_ - at_ < 2) return nullptr;
    const uint8_t* record = buffer_.get() + at_;
    at_ += 2 + unpackWord(record);
    return at_ <= end_ ? record : nullptr;
  }

 private:
  static constexpr size_t kBuffer = size_t(4) << 20;
  std::unique_ptr<File> file_;
  std::unique_ptr<uint8_t[]> buffer_{new uint8_t[kBuffer]};
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  size_t at_ = 0;
  size_t end_ = 0;
};

TEST(LargeSort, HundredsOfMegabytesSortedStableAndWhole) {
  TempDir dir;
  const std::string input = dir.file("fsortind.ind");
  const std::string runs = dir.file("tolm_000");

  Digest written;
  {
    auto file = platformFileSystem().open(input, OpenMode::createAlways);
    ASSERT_NE(file, nullptr);
    BufferedWriter out;
    ASSERT_TRUE(out.start(file.get(), size_t(4) << 20));
    Random rnd{2024};
    uint8_t record[kMaxRecordBytes];
    uint8_t lastKey[256];
    size_t lastKeySize = 0;
    for (uint32_t sequence = 0; out.position() < kInputBytes; ++sequence) {
      const size_t size = makeRecord(rnd, sequence, record, lastKey, &lastKeySize);
      written.add(record, size);
      ASSERT_TRUE(out.append(record, size));
    }
    ASSERT_TRUE(out.drain());
  }

  SortSettings settings;
  settings.chunkBytes = 4'000'000;  // about 64 runs
  settings.mergeMemory = 1 << 20;   // 16 runs a merge: two passes
  settings.runFolder = runs;
  settings.separator = tolmeris::test::separator();
  const SortReport report = sortFile(platformFileSystem(), input, input, settings);
  ASSERT_EQ(report.result, SortResult::sorted) << int(report.failure.problem) << " " << report.failure.file;
  EXPECT_GT(report.runs, 60u);
  EXPECT_EQ(report.mergePasses, 2u);
  EXPECT_EQ(report.records, written.count);
  EXPECT_FALSE(platformFileSystem().exists(runs + tolmeris::test::separator() + "sort1.tmp"));

  Reader reader(input);
  ASSERT_TRUE(reader.ok());
  Digest read;
  const KeyRule rule(0, 0);
  std::unique_ptr<uint8_t[]> previous(new uint8_t[kMaxRecordBytes]);
  bool first = true;
  uint64_t outOfOrder = 0;
  uint64_t unstable = 0;
  uint64_t ties = 0;
  while (const uint8_t* record = reader.next()) {
    const size_t size = 2 + unpackWord(record);
    read.add(record, size);
    if (!first) {
      const int c = rule.compare(previous.get(), record);
      outOfOrder += c > 0;
      if (c == 0) {
        ++ties;
        unstable += sequenceOf(previous.get()) >= sequenceOf(record);
      }
    }
    std::memcpy(previous.get(), record, size);
    first = false;
  }
  EXPECT_EQ(outOfOrder, 0u);
  EXPECT_EQ(unstable, 0u);
  EXPECT_GT(ties, written.count / 10);
  EXPECT_TRUE(read == written);
}

}  // namespace
}  // namespace tolmeris::sorting
