#include "tolmeris/text_codec.h"

#include <gtest/gtest.h>

#include <random>

#include "tolmeris/byte_order.h"

namespace tolmeris {
namespace {

std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(TextCodec, TheBuiltInTree) {
  const TextCodec& c = TextCodec::builtin();
  uint32_t total = 0;
  for (int v = 0; v < 256; ++v) {
    total += TextCodec::weight(static_cast<uint8_t>(v));
    EXPECT_GE(c.codeLength(static_cast<uint8_t>(v)), 5) << v;
    EXPECT_LE(c.codeLength(static_cast<uint8_t>(v)), 11) << v;
  }
  EXPECT_EQ(total, 1122u);
  EXPECT_EQ(c.codeLength(' '), 5);
  EXPECT_EQ(c.codeLength('a'), 6);
  EXPECT_EQ(c.tree().size(), 511u);  // 256 leaves and 255 inner nodes
  EXPECT_EQ(c.tree()[c.root()].weight, 1122u);
  // "p" has the all-zero code: a coder sized from the text length alone overflows on it.
  for (int i = 0; i < c.codeLength('p'); ++i) EXPECT_FALSE(c.codeBit('p', i));
  // Golden codes: the first bits of the stream for "a " and for "p".
  const std::string a = c.encode("a ");
  EXPECT_EQ(unpackLong(a.data()), 11);
  EXPECT_EQ(a.size(), 6u);
  EXPECT_EQ(c.encode("p"), std::string("\x06\0\0\0\0", 5));
  EXPECT_EQ(c.encode(""), std::string("\0\0\0\0\0", 5));
}

TEST(TextCodec, EveryByteStringComesBack) {
  const TextCodec& c = TextCodec::builtin();
  std::mt19937 random(12345);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 300, '\0');
    for (char& ch : text) ch = static_cast<char>(round % 3 == 0 ? random() % 256 : "ab p~\r\n0"[random() % 8]);
    const std::string coded = c.encode(text);
    ASSERT_EQ(coded.size(), c.encodedSize(text));
    const uint32_t bits = static_cast<uint32_t>(unpackLong(coded.data()));
    ASSERT_EQ(coded.size(), 4 + (bits == 0 ? 1 : (bits + 7) / 8));
    auto back = c.decode(bytes(coded));
    ASSERT_TRUE(back);
    ASSERT_EQ(*back, text);
  }
  std::string all;
  for (int v = 0; v < 256; ++v) all += static_cast<char>(v);
  EXPECT_EQ(c.decode(bytes(c.encode(all))), all);
}

TEST(TextCodec, DamagedTextsAreRefused) {
  const TextCodec& c = TextCodec::builtin();
  const std::string coded = c.encode("decreto legislativo");
  const int32_t bits = unpackLong(coded.data());
  EXPECT_FALSE(c.decode(bytes(coded), -1));
  EXPECT_FALSE(c.decode(bytes(coded.substr(0, 3))));
  // A bit count larger than the bytes: only the bytes are read, and the last code is cut off.
  EXPECT_FALSE(c.decode(bytes(coded.substr(0, coded.size() - 1)), bits));
  // A bit count that ends inside a code.
  EXPECT_FALSE(c.decode(bytes(coded), bits - 1));
  // Fewer bits than the text: a shorter text, decoded as far as whole codes go.
  EXPECT_EQ(c.decode(bytes(coded), c.codeLength('d') + c.codeLength('e')), "de");
}

}  // namespace
}  // namespace tolmeris
