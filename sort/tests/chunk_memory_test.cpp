// The external sort when memory holds fewer chunks than it has threads: the
// chunks it could not get room for are not sorted at once, and the sort
// still gives every record in order; with room for no chunk it fails with
// its memory problem. The array forms of operator new and delete of this
// test program are its own, so that the chunks' allocations can be refused.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tolmeris/sort/external_sort.h"
#include "sort_test_records.h"
#include "test_support.h"

namespace {

// Allocations of exactly this many bytes are refused once `allowed` more have
// been given (0: none refused).
std::atomic<size_t> refusedSize{0};
std::atomic<int> allowed{0};

void* allocate(size_t n) noexcept {
  return std::malloc(n ? n : 1);
}

}  // namespace

void* operator new[](size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  if (n == refusedSize.load() && allowed.fetch_sub(1) <= 0) return nullptr;
  return allocate(n);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace tolmeris::sorting {
namespace {

TEST(ChunkMemory, FewerChunksAtOnceWhenMemoryRunsOut) {
  tolmeris::test::TempDir dir;
  const std::string input = dir.path() + tolmeris::test::separator() + "input.dat";
  // Records of 20 bytes (length and 18 data bytes): the runs, and so their
  // write buffers, are multiples of 20 bytes, and the chunks 3,011.
  std::vector<std::string> data;
  for (int i = 0; i < 4000; ++i) {
    char d[19];
    std::snprintf(d, sizeof d, "%08d-key-%05d", (i * 7919) % 100000, i);
    data.push_back(d);
  }
  constexpr uint64_t kChunk = 3011;
  struct Case {
    int chunksWithRoom;
    SortResult result;
  };
  for (const Case c : {Case{1, SortResult::sorted}, Case{2, SortResult::sorted}, Case{0, SortResult::failed}}) {
    SCOPED_TRACE(c.chunksWithRoom);
    tolmeris::test::writeFile(input, test::records(data));
    SortSettings s;
    s.chunkBytes = kChunk;
    s.mergeMemory = uint64_t{1} << 20;
    s.threads = 4;
    s.runFolder = dir.path();
    s.separator = tolmeris::test::separator();
    allowed = c.chunksWithRoom;
    refusedSize = kChunk;
    const SortReport report = sortFile(tolmeris::test::platformFileSystem(), input, input, s);
    refusedSize = 0;
    ASSERT_EQ(report.result, c.result) << int(report.failure.problem) << " " << report.failure.file;
    if (c.result == SortResult::sorted) {
      EXPECT_EQ(test::parseRecords(tolmeris::test::readFile(input)), test::expectedOrder(data, 0, 0));
      EXPECT_GT(report.runs, 10u);
    } else {
      EXPECT_EQ(report.failure.problem, SortProblem::noMemory);
      EXPECT_EQ(test::parseRecords(tolmeris::test::readFile(input)), data);  // the input as it was
    }
    EXPECT_EQ(test::folderEntries(dir.path()), std::vector<std::string>{"input.dat"});
  }
}

}  // namespace
}  // namespace tolmeris::sorting
