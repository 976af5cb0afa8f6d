// helvar.dll: the library's own operator new and delete. A query allocates
// and frees record lists of hundreds of kilobytes to a few megabytes. The
// process heap serves those from its lists of free blocks, or maps fresh pages
// for each, whose first touches then fault them in, and unmaps them again on
// free; where the system's heap walks its free lists or maps and unmaps on
// each call, that costs a large part of a query. Blocks from 64 KiB on are
// therefore sized in powers of two and a few freed ones of each size are kept
// for the next query (at most kKeptBytes in all); smaller ones go to the heap
// as before. Every block carries a header that says which it is.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kHeader = 16;   // keeps the heap's 16-byte alignment
constexpr int kFirstClass = 16;  // 64 KiB
constexpr int kLastClass = 24;   // 16 MiB; larger blocks go to the heap
constexpr int kKeptPerClass = 2;
constexpr size_t kKeptBytes = size_t{24} << 20;

struct Header {
  size_t sizeClass;  // 0: from the heap, not kept
  Header* next;      // while kept
};
static_assert(sizeof(Header) <= kHeader);

SRWLOCK lock = SRWLOCK_INIT;
Header* kept[kLastClass + 1] = {};
int keptCount[kLastClass + 1] = {};
size_t keptBytes = 0;

int classOf(size_t total) {
  if (total < (size_t{1} << kFirstClass)) return 0;
  int c = kFirstClass;
  while (c <= kLastClass && (size_t{1} << c) < total) ++c;
  return c <= kLastClass ? c : 0;
}

void* allocate(size_t size) noexcept {
  if (size > SIZE_MAX - kHeader) return nullptr;
  const size_t total = size + kHeader;
  const int c = classOf(total);
  Header* h = nullptr;
  if (c) {
    AcquireSRWLockExclusive(&lock);
    if ((h = kept[c]) != nullptr) {
      kept[c] = h->next;
      --keptCount[c];
      keptBytes -= size_t{1} << c;
    }
    ReleaseSRWLockExclusive(&lock);
  }
  if (!h) h = static_cast<Header*>(std::malloc(c ? size_t{1} << c : total));
  if (!h) return nullptr;
  h->sizeClass = static_cast<size_t>(c);
  return reinterpret_cast<char*>(h) + kHeader;
}

void release(void* p) noexcept {
  if (!p) return;
  Header* h = reinterpret_cast<Header*>(static_cast<char*>(p) - kHeader);
  const auto c = static_cast<int>(h->sizeClass);
  if (c) {
    AcquireSRWLockExclusive(&lock);
    const bool keep = keptCount[c] < kKeptPerClass && keptBytes + (size_t{1} << c) <= kKeptBytes;
    if (keep) {
      h->next = kept[c];
      kept[c] = h;
      ++keptCount[c];
      keptBytes += size_t{1} << c;
    }
    ReleaseSRWLockExclusive(&lock);
    if (keep) return;
  }
  std::free(h);
}

void* allocateOrThrow(size_t size) {
  if (void* p = allocate(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) {
  return allocateOrThrow(size);
}
void* operator new[](size_t size) {
  return allocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return allocate(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return allocate(size ? size : 1);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, size_t) noexcept {
  release(p);
}
void operator delete[](void* p, size_t) noexcept {
  release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  release(p);
}
