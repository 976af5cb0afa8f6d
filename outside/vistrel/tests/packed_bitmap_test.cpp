/*
 * Checks that bitmap files are turned into packed bitmaps and back without a changed byte, and
 * that bad input is refused with the right fault. The fixture builds a file from a shape,
 * packedFromFile reads it, and readHeader and colourTableSize then look at the block that came
 * out. fileFromPacked closes the loop by writing that block as a file again. The tests share no
 * state, so they may run in any order.
 */
#include "packed_bitmap.h"

#include <gtest/gtest.h>

#include "bitmap_fixture.h"

namespace tolmeris::vistrel {
namespace {

using test::bitmapFile;
using test::BitmapShape;

// The expected pixel bytes follow from rows padded to whole 4-byte units. A 1-bit row 33 pixels
// wide takes (33 + 31) / 32 = 2 units, or 8 bytes, so two rows make 16. Run-length pixels have no
// such formula, and their 10 bytes come from the image size in the header.
TEST(PackedBitmap, ReadsEveryKindOfRowAndColourTable) {
  struct Case {
    const char* what;
    BitmapShape shape;
    uint32_t table;   // bytes of the colour table in memory
    uint32_t pixels;  // bytes of the rows
  };
  const Case cases[] = {
      {"24 bits, rows padded to 4 bytes", {.width = 3, .height = 2}, 0, 24},
      {"top-down rows", {.width = 3, .height = -2}, 0, 24},
      {"8 bits, every colour", {.width = 5, .height = 1, .bitCount = 8, .tableBytes = 1024}, 1024, 8},
      {"8 bits, two colours used", {.width = 5, .height = 1, .bitCount = 8, .coloursUsed = 2, .tableBytes = 8}, 8, 8},
      {"1 bit", {.width = 33, .height = 2, .bitCount = 1, .tableBytes = 8}, 8, 16},
      {"4 bits run-length", {.width = 4, .height = 4, .bitCount = 4, .compression = 2, .tableBytes = 64,
                             .pixelBytes = 10, .imageSize = 10}, 64, 10},
      {"32 bits with masks", {.width = 2, .height = 2, .bitCount = 32, .compression = 3, .tableBytes = 12}, 12, 16},
      {"32 bits with masks in a long header",
       {.width = 2, .height = 2, .bitCount = 32, .compression = 3, .headerSize = 124}, 12, 16},
      {"a gap before the pixels", {.width = 1, .height = 1, .offBits = 80}, 0, 4},
  };
  for (const auto& c : cases) {
    const auto file = bitmapFile(c.shape);
    const auto packed = packedFromFile(file);
    ASSERT_EQ(packed.fault, BitmapFault::None) << c.what;
    // In memory the pixels follow the table directly. With offBits 80 the file has 26 bytes
    // between its header end at 54 and its pixels, yet the block is just 40 + 0 + 4 bytes.
    ASSERT_EQ(packed.bytes.size(), kInfoHeaderSize + c.table + c.pixels) << c.what;
    auto header = readHeader(packed.bytes);
    ASSERT_TRUE(header);
    // Holds for the 124-byte header too: the block gets a 40-byte header, and the masks that lay
    // inside the long one become its 12-byte table.
    EXPECT_EQ(header->headerSize, kInfoHeaderSize) << c.what;
    EXPECT_EQ(header->width, c.shape.width) << c.what;
    EXPECT_EQ(header->height, c.shape.height) << c.what;
    EXPECT_EQ(colourTableSize(*header), c.table) << c.what;
    // The rows are the file's last bytes, the masks of a long header its bytes 40 to 52.
    EXPECT_TRUE(std::equal(packed.bytes.end() - c.pixels, packed.bytes.end(), file.end() - c.pixels)) << c.what;
    if (c.shape.headerSize == 124)
      EXPECT_TRUE(std::equal(packed.bytes.begin() + 40, packed.bytes.begin() + 52, file.begin() + 14 + 40));
    // Written back, the file reads the same.
    const auto again = packedFromFile(fileFromPacked(packed.bytes));
    EXPECT_EQ(again.fault, BitmapFault::None) << c.what;
    EXPECT_EQ(again.bytes, packed.bytes) << c.what;
  }
}

// Goes further than the round trip above, which compares packed bitmaps: here the file bytes
// themselves must match, so the sizes and offsets in the file header count as well. For 3 x 2 at
// 24 bits that is 14 + 40 + 24 = 78 bytes with the pixels at 54.
TEST(PackedBitmap, WrittenFileIsTheUsualOne) {
  const auto file = bitmapFile({.width = 3, .height = 2});
  EXPECT_EQ(fileFromPacked(packedFromFile(file).bytes), file);
}

TEST(PackedBitmap, RefusesDamagedAndForeignFiles) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    BitmapFault fault;
  };
  // Takes n bytes off the end; n must not exceed the file's size. The default file has 78 bytes,
  // so cutting 24 + 20 leaves 34: the file header and 20 of the 40 header bytes.
  auto cut = [](std::vector<uint8_t> f, std::size_t n) {
    f.resize(f.size() - n);
    return f;
  };
  const std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0};
  const Case cases[] = {
      {"a PNG file", png, BitmapFault::NotABitmap},
      {"empty", {}, BitmapFault::NotABitmap},
      {"the signature alone", {'B', 'M'}, BitmapFault::Truncated},
      {"a header cut short", cut(bitmapFile({}), 24 + 20), BitmapFault::Truncated},
      {"rows cut short", cut(bitmapFile({}), 1), BitmapFault::Truncated},
      {"width 0", bitmapFile({.width = 0}), BitmapFault::Empty},
      {"height 0", bitmapFile({.height = 0}), BitmapFault::Empty},
      {"negative width", bitmapFile({.width = -3}), BitmapFault::NotABitmap},
      {"2 bits", bitmapFile({.bitCount = 2}), BitmapFault::Unsupported},
      {"an old 12-byte header", bitmapFile({.headerSize = 12}), BitmapFault::Unsupported},
      {"JPEG inside", bitmapFile({.compression = 4}), BitmapFault::Unsupported},
      {"more colours than 8 bits hold", bitmapFile({.bitCount = 8, .coloursUsed = 300, .tableBytes = 1200}),
       BitmapFault::NotABitmap},
      {"pixels said to start inside the header", bitmapFile({.offBits = 20}), BitmapFault::NotABitmap},
      {"pixels said to start past the end", bitmapFile({.offBits = 100000, .pixelBytes = 0}), BitmapFault::Truncated},
      {"run-length without its size", bitmapFile({.bitCount = 8, .compression = 1, .tableBytes = 1024}),
       BitmapFault::NotABitmap},
      {"a huge size in a small file", bitmapFile({.width = 0x7fffffff, .height = 0x7fffffff, .pixelBytes = 8}),
       BitmapFault::Truncated},
  };
  // The huge case needs 64-bit arithmetic to be refused: one row of 0x7fffffff pixels at 24 bits
  // is 6442450944 bytes, which would wrap in 32 bits and could then seem to fit.
  for (const auto& c : cases) {
    const auto packed = packedFromFile(c.file);
    EXPECT_EQ(packed.fault, c.fault) << c.what;
    EXPECT_TRUE(packed.bytes.empty()) << c.what;
  }
}

TEST(PackedBitmap, WritingRefusesABlockShorterThanItsHeaderSays) {
  auto packed = packedFromFile(bitmapFile({.width = 3, .height = 2})).bytes;
  // Leaves 63 bytes where the header describes 40 + 24 = 64; the 20-byte block below cannot even
  // hold a header.
  packed.pop_back();
  EXPECT_TRUE(fileFromPacked(packed).empty());
  EXPECT_TRUE(fileFromPacked(std::vector<uint8_t>(20)).empty());
}

}  // namespace
}  // namespace tolmeris::vistrel
