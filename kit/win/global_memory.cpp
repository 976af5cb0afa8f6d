/*
 * Allocates zeroed global memory and carries text into such blocks and back. The caller frees what
 * newText returns; blockText copies the text and leaves the block as it was.
 */
#include "tolmeris/win/global_memory.h"

#include <cstring>

namespace tolmeris::win {

HGLOBAL allocBlock(size_t size) {
  // A movable block of size zero would be created discarded, with no memory to lock, so one byte
  // is the least.
  return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1);
}

HGLOBAL allocFixedBlock(size_t size) {
  return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size ? size : 1);
}

HGLOBAL newText(std::string_view text) {
  HGLOBAL h = allocBlock(text.size() + 1);
  if (!h) return nullptr;
  Locked<char> p(h);
  if (!p) {
    GlobalFree(h);
    return nullptr;
  }
  if (!text.empty()) std::memcpy(p.get(), text.data(), text.size());
  p.get()[text.size()] = '\0';
  return h;
}

std::string blockText(HGLOBAL block) {
  if (!block) return {};
  Locked<const char> p(block);
  if (!p) return {};
  const size_t size = GlobalSize(block);
  return std::string(p.get(), strnlen(p.get(), size));
}

}  // namespace tolmeris::win
