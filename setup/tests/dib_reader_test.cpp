/*
 * Builds small picture files in memory and checks what readDib makes of them. A Shape describes
 * the file, sound or deliberately wrong, and pictureFile writes it out with predictable colours
 * and bits, so that the tests can name the byte they expect at a given place. One test covers the
 * kinds that must load into the common block layout, one the result codes for refused files, and
 * one the palette given to pictures without a colour table.
 */
#include "dib_reader.h"

#include <gtest/gtest.h>

#include "tolmeris/byte_order.h"

namespace tolmeris::setup {
namespace {

// The defaults make a valid 3 by 2 picture of 8 bits with a file header, so a test case names just
// the fields it changes.
struct Shape {
  int32_t width = 3, height = 2;
  uint16_t bits = 8;
  uint32_t headerSize = 40;
  uint32_t coloursUsed = 0;
  uint32_t compression = 0;
  bool fileHeader = true;
  int tableEntries = -1;  // -1: as the bit count says
};

// A picture file of `shape`, its colour table entry i being (i, i+1, i+2)
// and its bits counting up from 0.
std::vector<uint8_t> pictureFile(const Shape& s) {
  ByteBuilder b;
  // An explicit tableEntries wins, then coloursUsed, then the bit count: 4 bits give 16 entries
  // and 24 bits none. A wrong coloursUsed is therefore backed by a table of that length, and the
  // refusal cannot come from a short file.
  int entries = s.tableEntries >= 0 ? s.tableEntries
                                    : (s.coloursUsed ? int(s.coloursUsed) : (s.bits == 24 ? 0 : 1 << s.bits));
  const bool core = s.headerSize == 12;
  // The core header goes with colour entries of three bytes, without the fourth, reserved one.
  const size_t entrySize = core ? 3 : 4;
  // Rows are padded to whole groups of 32 bits: 9 pixels of 1 bit take 4 bytes, and 3 pixels of 24
  // bits take 12 rather than 9.
  const size_t stride = ((size_t(s.width) * s.bits + 31) / 32) * 4;
  const size_t bitsSize = stride * size_t(s.height < 0 ? -s.height : s.height);
  const size_t offset = (s.fileHeader ? 14 : 0) + s.headerSize + entries * entrySize;
  if (s.fileHeader) {
    b.appendWord(0x4D42);
    b.appendLong(int32_t(offset + bitsSize));
    b.appendLong(0);
    b.appendLong(int32_t(offset));
  }
  b.appendLong(int32_t(s.headerSize));
  if (core) {
    b.appendWord(uint16_t(s.width));
    b.appendWord(uint16_t(s.height));
    b.appendWord(1);
    b.appendWord(s.bits);
  } else {
    b.appendLong(s.width);
    b.appendLong(s.height);
    b.appendWord(1);
    b.appendWord(s.bits);
    b.appendLong(int32_t(s.compression));
    b.appendLong(0);
    b.appendLong(2835);
    b.appendLong(2835);
    b.appendLong(int32_t(s.coloursUsed));
    b.appendLong(0);
    // Longer headers are padded with a non-zero filler, so header bytes mistaken for colours would
    // not match the expected values.
    for (uint32_t i = 40; i < s.headerSize; ++i) b.append("\x77", 1);
  }
  for (int i = 0; i < entries; ++i) {
    uint8_t e[4] = {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), 0};
    b.append(e, entrySize);
  }
  for (size_t i = 0; i < bitsSize; ++i) {
    uint8_t v = uint8_t(i);
    b.append(&v, 1);
  }
  const std::string& bytes = b.bytes();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(DibReader, ReadsEveryKindIntoOneBlock) {
  struct Case {
    const char* what;
    Shape shape;
    uint32_t colours;
  } cases[] = {
      {"1 bit", {.width = 9, .bits = 1}, 2},
      {"4 bits", {.bits = 4}, 16},
      {"8 bits", {.bits = 8}, 256},
      {"8 bits, 5 colours used", {.bits = 8, .coloursUsed = 5}, 5},
      {"24 bits", {.bits = 24}, 0},
      {"core header", {.bits = 4, .headerSize = 12}, 16},
      {"bare", {.bits = 8, .fileHeader = false}, 256},
      {"108-byte header", {.bits = 8, .headerSize = 108}, 256},
      {"124-byte header", {.bits = 24, .headerSize = 124}, 0},
      {"top-down", {.height = -2, .bits = 8}, 256},
  };
  for (const auto& c : cases) {
    Dib dib;
    auto file = pictureFile(c.shape);
    ASSERT_EQ(readDib(file, &dib), kDibOk) << c.what;
    EXPECT_EQ(dib.colourCount, c.colours) << c.what;
    EXPECT_EQ(dib.width, c.shape.width) << c.what;
    // The sign must survive: the top-down case expects -2 here, not 2.
    EXPECT_EQ(dib.height, c.shape.height) << c.what;
    // The block starts with a 40-byte header whatever the file had, so the 12, 108 and 124-byte
    // headers must have been converted.
    ByteReader header(dib.block.data(), 40);
    EXPECT_EQ(header.longAt(0), 40) << c.what;
    EXPECT_EQ(header.wordAt(14), c.shape.bits) << c.what;
    EXPECT_EQ(header.longAt(32), int32_t(c.colours)) << c.what;
    // There is no file header in the block and its entries take 4 bytes: 16 colours put the bits
    // at 40 + 64 = 104, for the core header too.
    EXPECT_EQ(dib.bitsOffset, 40 + c.colours * 4) << c.what;
    const size_t stride = ((size_t(c.shape.width) * c.shape.bits + 31) / 32) * 4;
    // The factor 2 holds because each case has two rows, counted without the sign.
    ASSERT_EQ(dib.block.size(), dib.bitsOffset + stride * 2) << c.what;
    // The bits count up from 0, so the last byte proves that they were copied whole and from the
    // right offset: 8 bytes end with 7, and the 24 bytes of a 24-bit picture end with 23.
    EXPECT_EQ(dib.block.back(), uint8_t(stride * 2 - 1)) << c.what;
    if (c.colours > 1) {
      // Entry 1 is blue 1, green 2, red 3 in the block; the palette has red 3.
      EXPECT_EQ(dib.block[44], 1) << c.what;
      EXPECT_EQ(dib.block[46], 3) << c.what;
      EXPECT_EQ(dib.block[47], 0) << c.what;
      ASSERT_EQ(dib.palette.size(), c.colours) << c.what;
      EXPECT_EQ(dib.palette[1].red, 3) << c.what;
      EXPECT_EQ(dib.palette[1].blue, 1) << c.what;
    }
    // Such a picture has colourCount 0 and yet a full palette, so the two must not be taken for
    // the same number.
    if (c.shape.bits == 24) {
      EXPECT_EQ(dib.palette.size(), 256u) << c.what;
    }
  }
}

TEST(DibReader, RefusesWhatItCannotShow) {
  // Cuts bytes off the end of an otherwise valid file, leaving its header to promise more than is
  // there.
  auto truncated = [](Shape s, size_t cut) {
    auto f = pictureFile(s);
    f.resize(f.size() - cut);
    return f;
  };
  // The colour table case is 14 + 40 + 1024 + 4 = 1082 bytes long; cutting 1004 leaves 78, which
  // ends after six entries. The absurd width case does hold its whole row of 12500 bytes, so it
  // must be refused for its width and not as a short read.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int result;
  } cases[] = {
      {"shorter than a file header", std::vector<uint8_t>(10, 0), kDibShortRead},
      {"bits cut short", truncated({}, 1), kDibShortRead},
      {"colour table cut short", truncated({.height = 1, .bits = 8}, 4 + 1000), kDibShortRead},
      {"64-byte header", pictureFile({.headerSize = 64}), kDibUnsupported},
      {"56-byte header", pictureFile({.headerSize = 56}), kDibUnsupported},
      {"zero width", pictureFile({.width = 0}), kDibUnsupported},
      {"negative width", pictureFile({.width = -3}), kDibUnsupported},
      {"zero height", pictureFile({.height = 0}), kDibUnsupported},
      {"300 colours for 8 bits", pictureFile({.bits = 8, .coloursUsed = 300}), kDibUnsupported},
      {"17 colours for 4 bits", pictureFile({.bits = 4, .coloursUsed = 17}), kDibUnsupported},
      {"colours for 24 bits", pictureFile({.bits = 24, .coloursUsed = 2}), kDibUnsupported},
      {"16 bits", pictureFile({.bits = 16}), kDibUnsupported},
      {"compressed", pictureFile({.compression = 1}), kDibUnsupported},
      {"absurd width", pictureFile({.width = 100000, .height = 1, .bits = 1, .tableEntries = 2}), kDibUnsupported},
  };
  // An absurd height with a short file must not be read as a long one either.
  auto huge = pictureFile({.height = 1, .bits = 24});
  // The height lies 8 bytes into the header that follows the 14-byte file header. At 12 bytes a
  // row this claims over 25 thousand million bytes, more than 32 bits can count, and the expected
  // answer is unsupported rather than a short read.
  ByteWriter(huge.data(), huge.size()).longAt(14 + 8, 0x7FFFFFFF);
  Dib dib;
  EXPECT_EQ(readDib(huge, &dib), kDibUnsupported);
  for (const auto& c : cases) EXPECT_EQ(readDib(c.file, &dib), c.result) << c.what;
}

// The expected entries fit an index made of red + 8 * green + 64 * blue, with red and green in
// steps of 32 and blue in steps of 64. Entry 63 is 7 + 8 * 7, giving 224, 224, 0, and entry 255
// adds 64 * 3, giving blue 192.
TEST(DibReader, TwentyFourBitsGetTheColourCube) {
  auto cube = colourCubePalette();
  ASSERT_EQ(cube.size(), 256u);
  EXPECT_EQ((std::array{cube[0].red, cube[0].green, cube[0].blue}), (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ((std::array{cube[1].red, cube[1].green, cube[1].blue}), (std::array<uint8_t, 3>{32, 0, 0}));
  EXPECT_EQ((std::array{cube[8].red, cube[8].green, cube[8].blue}), (std::array<uint8_t, 3>{0, 32, 0}));
  EXPECT_EQ((std::array{cube[63].red, cube[63].green, cube[63].blue}), (std::array<uint8_t, 3>{224, 224, 0}));
  EXPECT_EQ((std::array{cube[64].red, cube[64].green, cube[64].blue}), (std::array<uint8_t, 3>{0, 0, 64}));
  EXPECT_EQ((std::array{cube[255].red, cube[255].green, cube[255].blue}), (std::array<uint8_t, 3>{224, 224, 192}));
}

}  // namespace
}  // namespace tolmeris::setup
