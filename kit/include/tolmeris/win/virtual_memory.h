// Committed, zero-filled virtual memory: the form of result bitmaps and of
// large decoded texts, which can be of any size.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tolmeris::win {

// A new committed, zero-filled block of `size` bytes (at least one), or 0.
inline uint8_t* allocCommitted(size_t size) {
  return static_cast<uint8_t*>(VirtualAlloc(nullptr, size ? size : 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

// Releases a block that allocCommitted gave; 0 is left alone.
inline void releaseCommitted(void* block) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}

// How many bytes from `p` on are committed and readable (with `forWriting`,
// also writable): a walk given an address and a size of its own never goes
// past this.
inline size_t committedFrom(const void* p, bool forWriting = false) {
  if (!p) return 0;
  MEMORY_BASIC_INFORMATION info{};
  if (VirtualQuery(p, &info, sizeof info) != sizeof info || info.State != MEM_COMMIT) return 0;
  if (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) return 0;
  constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  if (forWriting && !(info.Protect & kWritable)) return 0;
  const auto start = reinterpret_cast<uintptr_t>(info.BaseAddress);
  const auto at = reinterpret_cast<uintptr_t>(p);
  return info.RegionSize - (at - start);
}

// Owns a committed block and releases it unless released.
class CommittedBlock {
 public:
  CommittedBlock() = default;
  explicit CommittedBlock(uint8_t* p) : p_(p) {}
  CommittedBlock(const CommittedBlock&) = delete;
  CommittedBlock& operator=(const CommittedBlock&) = delete;
  ~CommittedBlock() { releaseCommitted(p_); }
  uint8_t* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  uint8_t* release() {
    uint8_t* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  uint8_t* p_ = nullptr;
};

}  // namespace tolmeris::win
