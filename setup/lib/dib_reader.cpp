/*
 * Turns the bytes of an uncompressed bitmap into one block of a fixed layout, whichever header the
 * source had. The checks run from the header to the colour table to the bits, and each size is
 * verified before the bytes behind it are read. The result is built in a local Dib and handed over
 * at the end, so a refused picture leaves the caller's object as it was. Pictures of 24 bits have
 * no table of their own and receive the fixed colour cube as palette.
 */
#include "dib_reader.h"

#include <cstdlib>

#include "tolmeris/byte_order.h"

namespace tolmeris::setup {

// There are 4 blues, 8 greens and 8 reds, so 256 entries. A colour's index is blue/64*64 +
// green/32*8 + red/32 in whole numbers: red 32, green 64, blue 128 is entry 128 + 16 + 1 = 145.
std::vector<PaletteEntry> colourCubePalette() {
  std::vector<PaletteEntry> palette;
  palette.reserve(256);
  for (int blue = 0; blue < 256; blue += 64)
    for (int green = 0; green < 256; green += 32)
      for (int red = 0; red < 256; red += 32)
        palette.push_back({uint8_t(red), uint8_t(green), uint8_t(blue), 0});
  return palette;
}

int readDib(std::span<const uint8_t> file, Dib* out) {
  ByteReader reader(file);
  if (file.size() < 14) return kDibShortRead;
  // Without "BM" the file is a bare DIB and the header starts at once.
  size_t at = (reader.wordAt(0) == 0x4D42) ? 14 : 0;
  if (!reader.has(at, 4)) return kDibShortRead;
  const uint32_t headerSize = static_cast<uint32_t>(reader.longAt(at));
  int32_t width, height;
  uint16_t bitCount;
  uint32_t compression = 0, coloursUsed = 0;
  size_t tableAt;
  bool core = false;
  // The 12-byte header has 16-bit sides and no fields for compression or colours used, so those
  // two stay 0.
  if (headerSize == 12) {
    if (!reader.has(at, 12)) return kDibShortRead;
    core = true;
    width = reader.wordAt(at + 4);
    height = reader.wordAt(at + 6);
    bitCount = reader.wordAt(at + 10);
    tableAt = at + 12;
  } else if (headerSize == 40 || headerSize == 108 || headerSize == 124) {
    if (!reader.has(at, headerSize)) return kDibShortRead;
    width = reader.longAt(at + 4);
    height = reader.longAt(at + 8);
    bitCount = reader.wordAt(at + 14);
    compression = static_cast<uint32_t>(reader.longAt(at + 16));
    coloursUsed = static_cast<uint32_t>(reader.longAt(at + 32));
    tableAt = at + headerSize;
  } else {
    return kDibUnsupported;
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return kDibUnsupported;
  if (compression != 0) return kDibUnsupported;
  if (width <= 0 || height == 0 || height == INT32_MIN) return kDibUnsupported;
  // A negative height marks a top-down picture; only its absolute value counts as rows, and the
  // sign is kept in the result.
  const int64_t rows = std::llabs(static_cast<int64_t>(height));
  if (width > kMaxDibSide || rows > kMaxDibSide) return kDibUnsupported;
  // 4 bits address 16 colours: a count of 0 means all 16, and 20 is refused. With 24 bits any
  // count but 0 is refused.
  const uint32_t addressable = bitCount == 24 ? 0u : (1u << bitCount);
  const uint32_t colourCount = coloursUsed != 0 ? coloursUsed : addressable;
  if (colourCount > addressable) return kDibUnsupported;

  const size_t entrySize = core ? 3 : 4;
  if (!reader.has(tableAt, size_t(colourCount) * entrySize)) return kDibShortRead;
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes.
  const int64_t stride = ((int64_t(width) * bitCount + 31) / 32) * 4;
  const int64_t imageSize = stride * rows;
  const size_t bitsAt = tableAt + size_t(colourCount) * entrySize;
  // A file with the 14-byte header says where its bits start.
  size_t bitsFrom = bitsAt;
  if (at == 14) {
    uint32_t offset = static_cast<uint32_t>(reader.longAt(10));
    // An offset that falls inside the headers or table, or past the end of the file, is ignored,
    // and the bits are taken to follow the table.
    if (offset >= bitsAt && offset < file.size()) bitsFrom = offset;
  }
  if (!reader.has(bitsFrom, size_t(imageSize))) return kDibShortRead;

  Dib dib;
  dib.width = width;
  dib.height = height;
  dib.bitCount = bitCount;
  dib.colourCount = colourCount;
  dib.bitsOffset = 40 + size_t(colourCount) * 4;
  dib.block.assign(dib.bitsOffset + size_t(imageSize), 0);
  // Only the fields that differ from zero are written; the block was zero-filled, so compression
  // stays 0.
  ByteWriter header(dib.block.data(), 40);
  header.longAt(0, 40);
  header.longAt(4, width);
  header.longAt(8, height);
  header.wordAt(12, 1);
  header.wordAt(14, bitCount);
  header.longAt(20, static_cast<int32_t>(imageSize));
  header.longAt(32, static_cast<int32_t>(colourCount));
  for (uint32_t i = 0; i < colourCount; ++i) {
    // Entries take 3 bytes after a 12-byte header and 4 otherwise, but always 4 in the block.
    const size_t from = tableAt + i * entrySize;
    uint8_t* to = dib.block.data() + 40 + i * 4;
    to[0] = reader.byteAt(from);      // blue
    to[1] = reader.byteAt(from + 1);  // green
    to[2] = reader.byteAt(from + 2);  // red
    to[3] = 0;
    dib.palette.push_back({to[2], to[1], to[0], 0});
  }
  if (bitCount == 24) dib.palette = colourCubePalette();
  auto bits = reader.bytesAt(bitsFrom, size_t(imageSize));
  std::copy(bits.begin(), bits.end(), dib.block.begin() + dib.bitsOffset);
  *out = std::move(dib);
  return kDibOk;
}

}  // namespace tolmeris::setup
