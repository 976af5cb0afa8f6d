// The allocation that every module of the suite makes under Windows: large
// blocks given back are kept and handed out again, and each stays a plain
// block of the C runtime's heap that any module can free.
#include <windows.h>

#include <malloc.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "tolmeris/kept_blocks.h"

namespace tolmeris::heap {
namespace {

constexpr size_t KB = 1024, MB = 1024 * 1024;

class KeptBlocks : public testing::Test {
 protected:
  void SetUp() override { releaseKeptBlocks(); }
  void TearDown() override { releaseKeptBlocks(); }
};

TEST_F(KeptBlocks, AFreedLargeBlockServesTheNextRequestThatFits) {
  struct Case {
    size_t freed, asked;
    bool kept, reused;
  };
  const Case cases[] = {
      {100 * KB, 90 * KB, true, true},    // smaller, within the block
      {100 * KB, 100 * KB, true, true},   // the same size
      {100 * KB, 101 * KB, true, false},  // larger than the block
      {100 * KB, 30 * KB, true, false},   // a quarter of it or less: not worth its memory
      {16 * KB, 16 * KB, true, true},     // the smallest kept
      {8 * KB, 8 * KB, false, false},     // small blocks go back to the heap
      {kKeptBelow, kKeptBelow, false, false},  // so do the largest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.freed << " freed, " << c.asked << " asked");
    releaseKeptBlocks();
    void* block = ::operator new(c.freed);
    ::operator delete(block);
    EXPECT_EQ(keptBlockBytes(), c.kept ? c.freed : 0u);
    void* again = ::operator new(c.asked);
    if (c.kept) {
      EXPECT_EQ(again == block, c.reused);
    }
    EXPECT_EQ(keptBlockBytes(), c.kept && !c.reused ? c.freed : 0u);
    EXPECT_GE(_msize(again), c.asked);
    ::operator delete(again);
  }
}

// Another module of the process frees our blocks with free() or its own
// delete, and gives us its own malloc blocks to free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
TEST_F(KeptBlocks, EveryBlockIsAPlainHeapBlock) {
  char* ours = static_cast<char*>(::operator new(200 * KB));
  std::memset(ours, 7, 200 * KB);
  std::free(ours);
  EXPECT_EQ(keptBlockBytes(), 0u);

  void* theirs = std::malloc(300 * KB);
  ASSERT_NE(theirs, nullptr);
  ::operator delete(theirs);
  EXPECT_EQ(keptBlockBytes(), 300 * KB);
  void* reused = ::operator new(260 * KB);
  EXPECT_EQ(reused, theirs);
  EXPECT_EQ(keptBlockBytes(), 0u);
  std::free(reused);
}
#pragma GCC diagnostic pop

TEST_F(KeptBlocks, WhatIsKeptIsBounded) {
  std::vector<void*> blocks;
  for (int i = 0; i < 2 * kKeptPerClass; ++i) blocks.push_back(::operator new(256 * KB));
  for (void* b : blocks) ::operator delete(b);
  // So many of one size class.
  const size_t oneClass = kKeptPerClass * 256 * KB;
  EXPECT_EQ(keptBlockBytes(), oneClass);
  blocks.clear();
  for (size_t i = 0; i < kKeptInAll / (3 * MB) + 2; ++i) blocks.push_back(::operator new(3 * MB));
  for (void* b : blocks) ::operator delete(b);
  // So many bytes in all: the blocks of 3 MB that fit beside them.
  const size_t all = oneClass + (kKeptInAll - oneClass) / (3 * MB) * 3 * MB;
  EXPECT_EQ(keptBlockBytes(), all);
  EXPECT_EQ(releaseKeptBlocks(), all);
  EXPECT_EQ(keptBlockBytes(), 0u);
}

// Blocks made in one thread and freed in another, of every size around the
// kept ones: a block handed out twice or kept while in use shows as a
// pattern overwritten.
TEST_F(KeptBlocks, ThreadsShareTheBlocksSafely) {
  constexpr int kThreads = 4, kRounds = 4000;
  std::vector<std::atomic<uint8_t*>> slots(64);
  std::atomic<int> damaged{0};
  // Each block begins with its size; the rest holds a mark of its address.
  auto mark = [](const uint8_t* block) { return static_cast<uint8_t>(reinterpret_cast<uintptr_t>(block) >> 4); };
  auto work = [&](unsigned seed) {
    std::mt19937 random(seed);
    for (int round = 0; round < kRounds; ++round) {
      std::atomic<uint8_t*>& slot = slots[random() % slots.size()];
      if (uint8_t* held = slot.exchange(nullptr)) {
        size_t size = 0;
        std::memcpy(&size, held, sizeof size);
        for (size_t i = sizeof size; i < size; i += 509) {
          if (held[i] != mark(held)) {
            ++damaged;
            break;
          }
        }
        ::operator delete[](held);
        continue;
      }
      const size_t size = size_t{1} << (10 + random() % 12);  // 1 KB to 2 MB
      const size_t asked = size + random() % size;
      auto* block = static_cast<uint8_t*>(::operator new[](asked));
      std::memset(block, mark(block), asked);
      std::memcpy(block, &asked, sizeof asked);
      uint8_t* none = nullptr;
      // A slot filled meanwhile by another thread: give the block back.
      if (!slot.compare_exchange_strong(none, block)) ::operator delete[](block);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, 1234u + t);
  for (auto& t : threads) t.join();
  for (auto& s : slots) ::operator delete[](s.exchange(nullptr));
  EXPECT_EQ(damaged.load(), 0);
  EXPECT_LE(keptBlockBytes(), kKeptInAll);
}

// A DLL keeps its own blocks; unloaded, it gives them back to the heap,
// which the process keeps: loaded and unloaded again and again, it leaves
// nothing behind.
TEST_F(KeptBlocks, AnUnloadedModuleLeavesNothingKept) {
  // The private memory committed in the process: a block that the module
  // left behind stays in it.
  auto committedBytes = [] {
    size_t bytes = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
      if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) bytes += region.RegionSize;
    }
    return bytes;
  };
  auto loadAndChurn = [] {
    HMODULE module = LoadLibraryA("kept_blocks_module.dll");
    if (!module) return false;
    auto churn = reinterpret_cast<void (*)(size_t)>(reinterpret_cast<void*>(GetProcAddress(module, "churn")));
    if (churn) churn(4 * MB);  // kept by the module
    FreeLibrary(module);
    return churn != nullptr;
  };
  ASSERT_TRUE(loadAndChurn());
  const size_t before = committedBytes();
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(loadAndChurn());
  // 160 MB had the module left its block behind each time.
  EXPECT_LT(committedBytes(), before + 40 * MB);
}

TEST_F(KeptBlocks, NothrowNewGivesNullForTheImpossible) {
  volatile size_t impossible = SIZE_MAX - 64 * KB;  // not known to the compiler
  const size_t kImpossible = impossible;
  void* none = ::operator new(kImpossible, std::nothrow);
  EXPECT_EQ(none, nullptr);
  EXPECT_THROW((void)::operator new(kImpossible), std::bad_alloc);
}

}  // namespace
}  // namespace tolmeris::heap
