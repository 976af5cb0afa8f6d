// The reader of the customer's background picture `tolmuser.bmp`: a
// device-independent bitmap with or without its 14-byte file header, read
// into one block (40-byte header, colour table, bits) and a palette.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tolmeris::setup {

// The reader's results: 1, or one of these.
constexpr int kDibOk = 1;
constexpr int kDibNoMemory = -1;
constexpr int kDibCannotOpen = -2;
constexpr int kDibShortRead = -27;
constexpr int kDibUnsupported = -37;

// A picture wider or taller than this is not a background picture.
constexpr int32_t kMaxDibSide = 16384;

struct PaletteEntry {
  uint8_t red = 0, green = 0, blue = 0, flags = 0;
};

struct Dib {
  // BITMAPINFOHEADER (40 bytes), colour table (4 bytes an entry), bits.
  std::vector<uint8_t> block;
  int32_t width = 0;
  int32_t height = 0;  // as stored: negative for a top-down picture
  uint16_t bitCount = 0;
  uint32_t colourCount = 0;
  size_t bitsOffset = 0;  // where the bits start in the block
  std::vector<PaletteEntry> palette;  // empty: none
};

// Reads the picture from the file's bytes: kDibOk and *out, or an error code.
// Header sizes 12 (converted), 40, and 108 and 124 (their first 40 bytes)
// are read; 1, 4, 8 and 24 bits per pixel, uncompressed. A colour count above
// what the bit count can address, zero or absurd sides and bits beyond the
// file are refused.
int readDib(std::span<const uint8_t> file, Dib* out);

// The 256 colours of a 24-bit picture: red and green through 0, 32, ..., 224,
// blue rising by 64 each time both have gone round.
std::vector<PaletteEntry> colourCubePalette();

}  // namespace tolmeris::setup
