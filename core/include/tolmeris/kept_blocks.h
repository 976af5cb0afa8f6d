#pragma once
// The blocks that the suite's allocation under Windows keeps for reuse
// (core/heap/kept_blocks.cpp): 16 KB up to 16 MB, 32 MB in all.
#include <cstddef>

namespace tolmeris::heap {

// The bytes kept now.
size_t keptBlockBytes();
// Gives every kept block back to the heap; the bytes given back.
size_t releaseKeptBlocks();

}  // namespace tolmeris::heap
