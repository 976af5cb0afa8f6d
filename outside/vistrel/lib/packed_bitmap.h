// Windows bitmap files and the packed device-independent bitmap kept in
// memory: the bitmap-information header, its colour table and the pixel rows,
// one block. Reading checks every size against the bytes that are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolmeris::vistrel {

inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::size_t kInfoHeaderSize = 40;

// The fields of a bitmap-information header that the library reads.
struct BitmapHeader {
  uint32_t headerSize = 0;
  int32_t width = 0;
  int32_t height = 0;  // negative: rows stored top-down
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  uint32_t coloursUsed = 0;
};

// Reads the header at the start of a packed bitmap; nullopt when fewer than
// its 40 bytes are there.
std::optional<BitmapHeader> readHeader(std::span<const uint8_t> packed);

// Bytes of the colour table that follows the header: the colours used, or
// every colour of 1, 4 and 8 bits, or the three masks of bit fields; 4 bytes
// each.
uint32_t colourTableSize(const BitmapHeader& header);

// Bytes of one row of pixels, padded to 4 bytes; 0 when it cannot be had.
uint64_t rowSize(int32_t width, uint16_t bitCount);

// Why a file was not read as a bitmap.
enum class BitmapFault { None, NotABitmap, Truncated, Unsupported, Empty };

struct PackedBitmap {
  std::vector<uint8_t> bytes;  // header, colour table, pixels
  BitmapFault fault = BitmapFault::None;
};

// The packed bitmap held in the bytes of a bitmap file. Uncompressed 1, 4, 8,
// 16, 24 and 32 bits and run-length 4 and 8 bits are read; a width or height
// of 0 is refused (nothing can be drawn of it).
PackedBitmap packedFromFile(std::span<const uint8_t> file);

// Where the parts of the packed bitmap lie in a bitmap file, checked as
// packedFromFile checks them; `size` is the packed bitmap's.
struct PackedLayout {
  uint64_t tableAt = 0;
  uint32_t table = 0;
  uint64_t pixelsAt = 0;
  uint64_t pixels = 0;
  uint64_t size = 0;
  BitmapFault fault = BitmapFault::None;
};
PackedLayout packedLayout(std::span<const uint8_t> file);
// Writes the packed bitmap of `file` (whose layout is `layout`, without a
// fault) into `out`, layout.size bytes.
void copyPacked(std::span<const uint8_t> file, const PackedLayout& layout, uint8_t* out);

// Where the pixels of `packed` start, when its header is one the library
// draws and the block holds every pixel it describes.
std::optional<uint64_t> pixelsOffset(std::span<const uint8_t> packed);

// The bytes of a bitmap file holding `packed`; empty when `packed` is not a
// whole packed bitmap.
std::vector<uint8_t> fileFromPacked(std::span<const uint8_t> packed);

}  // namespace tolmeris::vistrel
