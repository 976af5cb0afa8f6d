// Movable global memory blocks: the form in which records and texts pass
// between the suite's modules. Inside a module they are held by owners that
// free them; a block handed to another module is released from its owner.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tolmeris::win {

// A new zero-filled movable block of `size` bytes, or 0.
HGLOBAL allocBlock(size_t size);

// A new fixed block of `size` zeroed bytes, or 0: for structures of many small
// blocks (a process holds at most 65,536 movable ones).
HGLOBAL allocFixedBlock(size_t size);

// A new movable block holding `text` and a NUL, or 0.
HGLOBAL newText(std::string_view text);

// The NUL-ended text that a block holds, never read past the block; "" for 0.
std::string blockText(HGLOBAL block);

// Owns a movable block and frees it unless released.
class GlobalBlock {
 public:
  GlobalBlock() = default;
  explicit GlobalBlock(HGLOBAL h) : h_(h) {}
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  GlobalBlock(GlobalBlock&& o) noexcept : h_(o.release()) {}
  GlobalBlock& operator=(GlobalBlock&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~GlobalBlock() { reset(); }

  HGLOBAL get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  HGLOBAL release() {
    HGLOBAL h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(HGLOBAL h = nullptr) {
    if (h_) GlobalFree(h_);
    h_ = h;
  }

 private:
  HGLOBAL h_ = nullptr;
};

// Locks a block for the length of a scope.
template <typename T>
class Locked {
 public:
  explicit Locked(HGLOBAL h) : h_(h), p_(h ? static_cast<T*>(GlobalLock(h)) : nullptr) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  ~Locked() {
    if (p_) GlobalUnlock(h_);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  HGLOBAL h_;
  T* p_;
};

}  // namespace tolmeris::win
