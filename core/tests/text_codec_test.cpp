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

// The stream as the bit order defines it, one bit at a time: bit i of the
// stream is bit (i mod 8) of byte 4 + i div 8.
std::string referenceEncoding(const TextCodec::CodeWords& codes, const std::string& text) {
  std::string out(4, '\0');
  uint32_t position = 0;
  for (char ch : text) {
    const TextCodec::CodeWord& c = codes[static_cast<uint8_t>(ch)];
    for (int i = 0; i < c.length; ++i, ++position) {
      if (out.size() <= 4 + position / 8) out.push_back('\0');
      if ((c.bits >> i) & 1u) out[4 + position / 8] = static_cast<char>(out[4 + position / 8] | (1 << (position % 8)));
    }
  }
  if (out.size() == 4) out.push_back('\0');
  packLong(static_cast<int32_t>(position), out.data());
  return out;
}

TEST(TextCodec, GoldenCodesAndTheBitOrder) {
  const TextCodec& c = TextCodec::builtin();
  const struct {
    std::string text;
    std::string coded;
  } golden[] = {
      {"", std::string("\x00\x00\x00\x00\x00", 5)},
      {"a", std::string("\x06\x00\x00\x00\x08", 5)},
      {" ", std::string("\x05\x00\x00\x00\x0B", 5)},
      {"pa", std::string("\x0C\x00\x00\x00\x00\x02", 6)},
      {"pp", std::string("\x0C\x00\x00\x00\x00\x00", 6)},
      {"Tolmeris", std::string("\x30\x00\x00\x00\x24\x5B\x23\x0C\x9C\xDE", 10)},
  };
  for (const auto& g : golden) {
    EXPECT_EQ(c.encode(g.text), g.coded) << g.text;
    EXPECT_EQ(c.decode(bytes(g.coded)), g.text) << g.text;
  }
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 64, '\0');
    for (char& ch : text) ch = static_cast<char>(random() % 256);
    ASSERT_EQ(c.encode(text), referenceEncoding(c.codeWords(), text));
  }
}

// A program's own table may hold codes longer than the built-in ones (up to
// 32 bits): four of them no longer fit the coder's window together, and a
// text mixing long and short codes is coded a code at a time where they do
// not, into exactly the room its count asks for.
TEST(TextCodec, LongCodesOfAProgramsOwnTable) {
  TextCodec::CodeWords codes = TextCodec::builtin().codeWords();
  std::mt19937 random(31);
  for (const int v : {int{'x'}, int{'y'}, int{'z'}, 0xFF}) {
    const int length = 17 + v % 16;  // 17 to 32 bits, no bit set past the length
    codes[v] = {static_cast<uint32_t>(random()) & (0xFFFFFFFFu >> (32 - length)), static_cast<uint8_t>(length)};
  }
  codes['w'] = {0xFFFFFFFFu, 32};
  for (int round = 0; round < 500; ++round) {
    std::string text(random() % 200, '\0');
    for (char& ch : text) ch = "xyzw\xFF ab"[random() % (round % 2 == 0 ? 5 : 8)];
    const uint64_t bits = TextCodec::codeBits(codes, text);
    std::string coded(TextCodec::encodedSize(bits), '\x55');
    TextCodec::encodeInto(codes, text, bits, {reinterpret_cast<uint8_t*>(coded.data()), coded.size()});
    ASSERT_EQ(coded, referenceEncoding(codes, text)) << round;
  }
}

TEST(TextCodec, LongRandomTextsComeBack) {
  // Lengths up to 10,000 over every byte value and over a few frequent ones,
  // so that both the four-codes-at-a-time path and the tail are crossed.
  const TextCodec& c = TextCodec::builtin();
  std::mt19937 random(99);
  for (int round = 0; round < 200; ++round) {
    std::string text(random() % 10001, '\0');
    const bool anyByte = round % 2 == 0;
    for (char& ch : text) ch = static_cast<char>(anyByte ? random() % 256 : " aeiop"[random() % 6]);
    const std::string coded = c.encode(text);
    auto back = c.decode(bytes(coded));
    ASSERT_TRUE(back) << round;
    ASSERT_EQ(*back, text) << round;
    std::vector<uint8_t> into(c.decodedLimit(unpackLong(coded.data())));
    ASSERT_EQ(c.decodeInto(bytes(coded), unpackLong(coded.data()), into), text.size());
  }
}

TEST(TextCodec, DamagedTextsAreRefused) {
  const TextCodec& c = TextCodec::builtin();
  const std::string coded = c.encode("decreto legislativo");
  const int32_t bits = unpackLong(coded.data());
  EXPECT_FALSE(c.decode(bytes(coded), -1));
  EXPECT_FALSE(c.decode(bytes(coded.substr(0, 3))));
  // A bit count larger than the bits the bytes hold, by one bit or by far.
  EXPECT_FALSE(c.decode(bytes(coded.substr(0, coded.size() - 1)), bits));
  EXPECT_FALSE(c.decode(bytes(coded), static_cast<int32_t>((coded.size() - 4) * 8 + 1)));
  EXPECT_FALSE(c.decode(bytes(coded), 0x7FFFFFFF));
  // The zero bits that pad the last byte are never read as codes of "p".
  const std::string p = c.encode("a");
  EXPECT_FALSE(c.decode(bytes(p), 8));
  // A bit count that ends inside a code.
  EXPECT_FALSE(c.decode(bytes(coded), bits - 1));
  // Fewer bits than the text: a shorter text, decoded as far as whole codes go.
  EXPECT_EQ(c.decode(bytes(coded), c.codeLength('d') + c.codeLength('e')), "de");
}

}  // namespace
}  // namespace tolmeris
