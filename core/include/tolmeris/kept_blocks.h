#pragma once
// The blocks that the suite's allocation under Windows keeps for reuse
// (core/heap/kept_blocks.cpp).
#include <cstddef>

namespace tolmeris::heap {

// Blocks of kSmallestKept bytes up to kKeptBelow are kept, kKeptPerClass of
// each power of two, kKeptInAll bytes in all (less in a 32-bit process, whose
// address space is small beside a large database's work).
constexpr size_t kSmallestKept = size_t{16} << 10, kKeptBelow = size_t{16} << 20;
constexpr int kKeptPerClass = 16;
constexpr size_t kKeptInAll = sizeof(void*) == 8 ? size_t{32} << 20 : size_t{8} << 20;

// The bytes kept now.
size_t keptBlockBytes();
// Gives every kept block back to the heap; the bytes given back.
size_t releaseKeptBlocks();

}  // namespace tolmeris::heap
