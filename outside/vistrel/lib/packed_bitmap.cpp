/*
 * Converts between the contents of a bitmap file and a packed bitmap, which is the information
 * header, colour table and pixels without gaps. Reading goes through packedLayout, which checks
 * the file and works out where each part lies; copyPacked then relies on that layout and checks
 * nothing again. Writing goes the other way: pixelsOffset checks the packed bitmap and
 * fileFromPacked puts a file header before it. Both directions share checkHeader, colourTableSize
 * and pixelBytes, so a change to one of these affects reading and writing alike.
 */
#include "packed_bitmap.h"

#include <algorithm>
#include <cstring>

#include "tolmeris/byte_order.h"

namespace tolmeris::vistrel {
namespace {

constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;

bool compressed(const BitmapHeader& h) { return h.compression == kRle8 || h.compression == kRle4; }

// The bytes of the pixels that follow the colour table; nullopt when the
// header describes nothing that can be read.
std::optional<uint64_t> pixelBytes(const BitmapHeader& h) {
  // The length of run-length data does not follow from width and height, so the header has to
  // state it. Such bitmaps cannot be stored top-down, hence no negative height.
  if (compressed(h)) {
    if (h.height < 0 || h.imageSize == 0) return std::nullopt;
    return h.imageSize;
  }
  const uint64_t row = rowSize(h.width, h.bitCount);
  if (row == 0) return std::nullopt;
  // Widened before the sign is turned, so that no negative 32-bit height overflows.
  const uint64_t rows = h.height < 0 ? -static_cast<int64_t>(h.height) : h.height;
  return row * rows;
}

// Must pass before pixelBytes is relied on. A side of 0 is tested first, so that it is reported as
// Empty whatever else is wrong.
BitmapFault checkHeader(const BitmapHeader& h) {
  if (h.width == 0 || h.height == 0) return BitmapFault::Empty;
  if (h.width < 0 || h.height == INT32_MIN || h.planes != 1) return BitmapFault::NotABitmap;
  switch (h.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return BitmapFault::Unsupported;
  }
  switch (h.compression) {
    case kRgb: break;
    case kRle8: if (h.bitCount != 8) return BitmapFault::Unsupported; break;
    case kRle4: if (h.bitCount != 4) return BitmapFault::Unsupported; break;
    case kBitFields: if (h.bitCount != 16 && h.bitCount != 32) return BitmapFault::Unsupported; break;
    default: return BitmapFault::Unsupported;
  }
  // A depth of 4 bits can address 16 colours, so a header claiming 17 is refused. Deeper bitmaps
  // may still carry a table, of up to 256 entries.
  if (h.bitCount <= 8 && h.coloursUsed > (1u << h.bitCount)) return BitmapFault::NotABitmap;
  if (h.coloursUsed > 256) return BitmapFault::NotABitmap;
  return BitmapFault::None;
}

}  // namespace

// Reads the fields at their fixed offsets without judging them. The resolution at 24 and 28 is
// skipped.
std::optional<BitmapHeader> readHeader(std::span<const uint8_t> packed) {
  if (packed.size() < kInfoHeaderSize) return std::nullopt;
  const uint8_t* p = packed.data();
  BitmapHeader h;
  h.headerSize = static_cast<uint32_t>(unpackLong(p));
  h.width = unpackLong(p + 4);
  h.height = unpackLong(p + 8);
  h.planes = unpackWord(p + 12);
  h.bitCount = unpackWord(p + 14);
  h.compression = static_cast<uint32_t>(unpackLong(p + 16));
  h.imageSize = static_cast<uint32_t>(unpackLong(p + 20));
  h.coloursUsed = static_cast<uint32_t>(unpackLong(p + 32));
  return h;
}

uint32_t colourTableSize(const BitmapHeader& header) {
  // Three colour masks of 4 bytes each stand in place of the table.
  if (header.compression == kBitFields) return 12;
  uint32_t colours = header.coloursUsed;
  // Zero means the full table for the depth: 8 bits give 256 colours and 1024 bytes, while 24 bits
  // give no table.
  if (colours == 0 && header.bitCount >= 1 && header.bitCount <= 8) colours = 1u << header.bitCount;
  if (colours > 256) colours = 256;
  return colours * 4;
}

uint64_t rowSize(int32_t width, uint16_t bitCount) {
  if (width <= 0 || bitCount == 0) return 0;
  // Rounds the bits up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, so 3 units or 12
  // bytes.
  return ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
}

PackedLayout packedLayout(std::span<const uint8_t> file) {
  PackedLayout result;
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') {
    result.fault = BitmapFault::NotABitmap;
    return result;
  }
  if (file.size() < kFileHeaderSize + 4) {
    result.fault = BitmapFault::Truncated;
    return result;
  }
  const uint32_t offBits = static_cast<uint32_t>(unpackLong(file.data() + 10));
  const uint32_t headerSize = static_cast<uint32_t>(unpackLong(file.data() + kFileHeaderSize));
  if (headerSize == 12) {
    result.fault = BitmapFault::Unsupported;
    return result;
  }
  if (headerSize < kInfoHeaderSize || headerSize > 1024) {
    result.fault = BitmapFault::NotABitmap;
    return result;
  }
  if (file.size() < kFileHeaderSize + headerSize) {
    result.fault = BitmapFault::Truncated;
    return result;
  }
  // The size checks above guarantee a complete header, so the result can be used without a test.
  auto header = readHeader(file.subspan(kFileHeaderSize));
  result.fault = checkHeader(*header);
  if (result.fault != BitmapFault::None) return result;

  // The masks of bit fields follow a 40-byte header and lie inside a longer one.
  uint64_t tableAt = kFileHeaderSize + headerSize;
  if (header->compression == kBitFields && headerSize >= kInfoHeaderSize + 12) tableAt = kFileHeaderSize + kInfoHeaderSize;
  const uint32_t table = colourTableSize(*header);
  const auto pixels = pixelBytes(*header);
  if (!pixels) {
    result.fault = BitmapFault::NotABitmap;
    return result;
  }
  // With a 108-byte header the masks end at 66 but the header at 122; the pixels may not begin
  // before the later of the two.
  const uint64_t tableEnd = std::max<uint64_t>(tableAt + table, kFileHeaderSize + headerSize);
  // An offset of 0 is taken to mean that the pixels follow directly.
  const uint64_t pixelsAt = offBits == 0 ? tableEnd : offBits;
  if (pixelsAt < tableEnd) {
    result.fault = BitmapFault::NotABitmap;
    return result;
  }
  // The pixel length is compared with what remains after pixelsAt, not added to it, so a huge
  // length cannot wrap round. The test of pixelsAt must come first to keep the subtraction from
  // going below zero.
  if (tableAt + table > file.size() || pixelsAt > file.size() || *pixels > file.size() - pixelsAt) {
    result.fault = BitmapFault::Truncated;
    return result;
  }
  result.tableAt = tableAt;
  result.table = table;
  result.pixelsAt = pixelsAt;
  result.pixels = *pixels;
  result.size = kInfoHeaderSize + table + *pixels;
  return result;
}

// `out` must hold layout.size bytes, and the layout must come from the same file without a fault.
void copyPacked(std::span<const uint8_t> file, const PackedLayout& layout, uint8_t* out) {
  std::memcpy(out, file.data() + kFileHeaderSize, kInfoHeaderSize);
  // A longer header is cut to its first 40 bytes, so its size field has to say so.
  packLong(static_cast<int32_t>(kInfoHeaderSize), out);
  std::memcpy(out + kInfoHeaderSize, file.data() + layout.tableAt, layout.table);
  std::memcpy(out + kInfoHeaderSize + layout.table, file.data() + layout.pixelsAt, layout.pixels);
}

PackedBitmap packedFromFile(std::span<const uint8_t> file) {
  PackedBitmap result;
  const PackedLayout layout = packedLayout(file);
  result.fault = layout.fault;
  if (layout.fault != BitmapFault::None) return result;
  result.bytes.resize(layout.size);
  copyPacked(file, layout, result.bytes.data());
  return result;
}

// Keeps the header size the bitmap states: with 40 bytes and a full 8-bit table the pixels begin
// at 1064.
std::optional<uint64_t> pixelsOffset(std::span<const uint8_t> packed) {
  auto header = readHeader(packed);
  if (!header || header->headerSize < kInfoHeaderSize || header->headerSize > 1024 ||
      checkHeader(*header) != BitmapFault::None)
    return std::nullopt;
  const auto pixels = pixelBytes(*header);
  const uint64_t bitsAt = uint64_t{header->headerSize} + colourTableSize(*header);
  if (!pixels || bitsAt > packed.size() || *pixels > packed.size() - bitsAt) return std::nullopt;
  return bitsAt;
}

std::vector<uint8_t> fileFromPacked(std::span<const uint8_t> packed) {
  const auto bitsAt = pixelsOffset(packed);
  if (!bitsAt) return {};
  // Both values exist because pixelsOffset has succeeded. Bytes beyond the pixels, such as the
  // slack of a memory block, are left out.
  const uint64_t used = *bitsAt + *pixelBytes(*readHeader(packed));
  // The file header stores sizes in 32 bits.
  if (used + kFileHeaderSize > UINT32_MAX) return {};
  std::vector<uint8_t> file(kFileHeaderSize + used);
  file[0] = 'B';
  file[1] = 'M';
  packLong(static_cast<int32_t>(file.size()), file.data() + 2);
  packLong(static_cast<int32_t>(kFileHeaderSize + *bitsAt), file.data() + 10);
  std::memcpy(file.data() + kFileHeaderSize, packed.data(), used);
  return file;
}

}  // namespace tolmeris::vistrel
