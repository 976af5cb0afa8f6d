// The record-text codec: a Huffman code whose tree is built from a fixed
// table of byte weights, so that every program of the suite has the same
// code without storing it.
//
// A coded text is a little-endian long B, the number of code bits, then the
// bits packed into bytes: bit i of the stream is bit (i mod 8) of byte
// 4 + i div 8, least significant first; the bits of the last byte past B are 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris {

class TextCodec {
 public:
  // A node of the tree; children and parent are indexes into tree(), -1 for none.
  struct Node {
    int16_t one = -1;
    int16_t zero = -1;
    int16_t parent = -1;
    uint16_t symbol = 256;  // 0-255 for a leaf, 256 for an inner node
    uint32_t weight = 0;
  };

  // The built-in code, built once.
  static const TextCodec& builtin();

  // The code of a byte value: its length (5 to 11 bits with the built-in
  // weights) and its bits from the root to the leaf.
  int codeLength(uint8_t value) const { return codes_[value].length; }
  bool codeBit(uint8_t value, int i) const { return (codes_[value].bits >> i) & 1u; }

  const std::vector<Node>& tree() const { return nodes_; }
  int root() const { return root_; }

  // The coded form of `text`, with its bit count in front.
  std::string encode(std::string_view text) const;
  // The exact size of the coded form of `text`.
  size_t encodedSize(std::string_view text) const;

  // Decodes a coded text. At most min(bits, 8 x (coded length - 4)) bits are
  // read; a negative bit count or a code cut off by the end of the bits gives
  // nullopt (a damaged text).
  std::optional<std::string> decode(std::span<const uint8_t> coded, int32_t bits) const;
  // The same with the bit count taken from the first four bytes.
  std::optional<std::string> decode(std::span<const uint8_t> coded) const;

  // The built-in weight of a byte value.
  static uint32_t weight(uint8_t value);

 private:
  TextCodec();

  struct Code {
    uint8_t length = 0;
    uint32_t bits = 0;  // bit i is the i-th bit from the root
  };
  static constexpr int kLookupBits = 12;
  struct Lookup {
    uint8_t symbol = 0;
    uint8_t length = 0;  // 0: no code fits (cannot happen for a complete code)
  };

  std::vector<Node> nodes_;
  int root_ = -1;
  std::array<Code, 256> codes_{};
  std::vector<Lookup> lookup_;  // indexed by the next kLookupBits stream bits
};

}  // namespace tolmeris
