// The C++ allocation of every module of the suite under Windows: blocks of
// 16 KB and more that are given back are kept for the next request that
// fits, instead of going back to the system heap at once.
//
// An update walks many key indexes, postings and chains; each step reads
// into blocks of tens or hundreds of kilobytes and lets them go. The system
// heap hands a freed block at the top of its area back to the system, and
// the largest ones (half a megabyte and more) are mapped and unmapped each
// time, so the next block of that size is fresh memory again: a fault for
// every page touched, several times the cost of the reads themselves. Kept
// here, the same memory serves the next step.
//
// Every block is an ordinary block of the C runtime's heap (malloc), of the
// size first asked for: a block that another module of the process frees
// with free() or its own operator delete is given back correctly, and a
// block from another module is kept here like one of ours. What is kept is
// bounded (kept_blocks.h); the rest goes back to the heap as before.
#include <windows.h>

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "tolmeris/kept_blocks.h"

namespace {

using tolmeris::heap::kKeptBelow;
using tolmeris::heap::kKeptInAll;
using tolmeris::heap::kKeptPerClass;
using tolmeris::heap::kSmallestKept;
// Class c holds blocks of 2^c up to 2^(c+1) - 1 bytes.
constexpr int kFirstClass = 14, kLastClass = 23;
static_assert(size_t{1} << kFirstClass == kSmallestKept && size_t{1} << (kLastClass + 1) == kKeptBelow);

struct Kept {
  void* block;
  size_t size;
};

// Constant-initialised: operator new runs before any constructor of the module.
SRWLOCK lock = SRWLOCK_INIT;
Kept kept[kLastClass + 1][kKeptPerClass];
int count[kLastClass + 1];
size_t keptBytes;
bool closing;  // the module is being unloaded: nothing more is kept

int classOf(size_t size) {
  int c = 0;
  while (c + 1 < static_cast<int>(sizeof size * 8) && (size >> (c + 1)) != 0) ++c;
  return c;
}

// A kept block of at least `size` bytes and less than four times it, or null.
void* takeKept(size_t size) {
  const int first = classOf(size);
  void* found = nullptr;
  AcquireSRWLockExclusive(&lock);
  for (int c = first; c <= first + 1 && c <= kLastClass && !found; ++c) {
    for (int i = count[c] - 1; i >= 0; --i) {
      if (kept[c][i].size < size) continue;
      found = kept[c][i].block;
      keptBytes -= kept[c][i].size;
      kept[c][i] = kept[c][--count[c]];
      break;
    }
  }
  ReleaseSRWLockExclusive(&lock);
  return found;
}

// Keeps `block` when there is room for it; false when it is to be freed.
bool keep(void* block) {
  const size_t size = _msize(block);
  if (size < kSmallestKept || size >= kKeptBelow || size == static_cast<size_t>(-1)) return false;
  const int c = classOf(size);
  bool kept_ = false;
  AcquireSRWLockExclusive(&lock);
  if (!closing && count[c] < kKeptPerClass && keptBytes + size <= kKeptInAll) {
    kept[c][count[c]++] = {block, size};
    keptBytes += size;
    kept_ = true;
  }
  ReleaseSRWLockExclusive(&lock);
  return kept_;
}

// A block of `size` bytes, or null when the heap has none even after what
// is kept went back to it.
void* tryAllocate(size_t size) {
  if (size >= kSmallestKept && size < kKeptBelow) {
    if (void* block = takeKept(size)) return block;
  }
  if (void* block = std::malloc(size ? size : 1)) return block;
  if (tolmeris::heap::releaseKeptBlocks() == 0) return nullptr;
  return std::malloc(size ? size : 1);
}

// The throwing form: the new-handler's turn while there is one.
void* allocate(size_t size) {
  for (;;) {
    if (void* block = tryAllocate(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void release(void* block) {
  if (block && !keep(block)) std::free(block);
}

// A DLL that is unloaded gives what it kept back to the heap, which outlives
// it; otherwise each load and unload of it would leave its blocks behind.
// Blocks freed by the module's later destructors go straight back too.
struct GiveBackAtUnload {
  constexpr GiveBackAtUnload() = default;
  ~GiveBackAtUnload() {
    AcquireSRWLockExclusive(&lock);
    closing = true;
    ReleaseSRWLockExclusive(&lock);
    tolmeris::heap::releaseKeptBlocks();
  }
} giveBackAtUnload;

}  // namespace

namespace tolmeris::heap {

size_t keptBlockBytes() {
  AcquireSRWLockShared(&lock);
  const size_t bytes = keptBytes;
  ReleaseSRWLockShared(&lock);
  return bytes;
}

size_t releaseKeptBlocks() {
  size_t released = 0;
  AcquireSRWLockExclusive(&lock);
  for (int c = 0; c <= kLastClass; ++c) {
    for (int i = 0; i < count[c]; ++i) {
      std::free(kept[c][i].block);
      released += kept[c][i].size;
    }
    count[c] = 0;
  }
  keptBytes = 0;
  ReleaseSRWLockExclusive(&lock);
  return released;
}

}  // namespace tolmeris::heap

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
// The suite sets no new-handler: the non-throwing forms answer null at once.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return tryAllocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return tryAllocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, size_t) noexcept { release(block); }
void operator delete[](void* block, size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
