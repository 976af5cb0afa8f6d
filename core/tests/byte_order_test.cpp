/*
 * Checks that words and longs are stored low byte first, and that bounded access never leaves its
 * buffer. The pack and unpack functions are compared with fixed bytes in both directions. The
 * reader and writer give no error at the call: a refused access clears ok(), which the caller
 * looks at afterwards.
 */
#include "tolmeris/byte_order.h"

#include <gtest/gtest.h>

namespace tolmeris {
namespace {

TEST(ByteOrder, PacksLittleEndian) {
  const uint8_t word[] = {0x34, 0x12};
  EXPECT_EQ(unpackWord(word), 0x1234);
  const uint8_t high[] = {0xFF, 0xFF};
  EXPECT_EQ(unpackWord(high), 0xFFFF);  // a word is unsigned

  struct Case {
    int32_t value;
    uint8_t bytes[4];
  } cases[] = {
      {-2, {0xFE, 0xFF, 0xFF, 0xFF}},
      {0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {INT32_MIN, {0x00, 0x00, 0x00, 0x80}},
      {0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The 0xAA bytes on both sides would show a write of more than four bytes or one in the wrong
    // place.
    uint8_t out[6] = {0xAA, 0, 0, 0, 0, 0xAA};
    packLong(c.value, out + 1);
    EXPECT_EQ(0, std::memcmp(out + 1, c.bytes, 4)) << c.value;
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[5], 0xAA);
    EXPECT_EQ(unpackLong(c.bytes), c.value);
  }
  uint8_t w[3] = {0, 0, 0xAA};
  packWord(0xABCD1234u, w);  // only the low two bytes
  EXPECT_EQ(w[0], 0x34);
  EXPECT_EQ(w[1], 0x12);
  EXPECT_EQ(w[2], 0xAA);
}

TEST(ByteOrder, ReaderRefusesReadsPastTheEnd) {
  const uint8_t data[] = {1, 0, 0, 0, 'a', 'b', 0, 'z', 9};
  ByteReader r(data, sizeof data);
  EXPECT_EQ(r.longAt(0), 1);
  EXPECT_EQ(r.textAt(4, 4), "ab");
  EXPECT_EQ(r.textAt(4, 2), "ab");  // a full field has no NUL
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.longAt(6), 0);  // 6..9 passes the end by one
  EXPECT_FALSE(r.ok());
  ByteReader huge(data, sizeof data);
  // SIZE_MAX - 1 + 4 wraps round to 2, which would pass a plain comparison of the end with the
  // nine bytes.
  EXPECT_EQ(huge.bytesAt(SIZE_MAX - 1, 4).size(), 0u);  // no wrap-around
  EXPECT_FALSE(huge.ok());
}

TEST(ByteOrder, WriterStaysInsideItsBuffer) {
  uint8_t buffer[8] = {};
  ByteWriter w(buffer, 6);
  w.textAt(0, 4, "abcdef", ' ');
  // The refused long writes nothing at all, not even the two bytes that would fit, so bytes 4 and
  // 5 stay zero.
  w.longAt(4, 7);  // 4..8 passes the end of the six bytes
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), std::string("abcd\0\0", 6));
  ByteWriter pad(buffer, 8);
  pad.textAt(0, 8, "ab", ' ');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "ab      ");
  EXPECT_TRUE(pad.ok());
}

}  // namespace
}  // namespace tolmeris
