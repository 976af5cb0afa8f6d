// The record-text codec: a Huffman code whose tree is built from a fixed
// table of byte weights, so that every program of the suite has the same
// code without storing it.
//
// A coded text is a little-endian long B, the number of code bits, then the
// bits packed into bytes: bit i of the stream is bit (i mod 8) of byte
// 4 + i div 8, least significant first; the bits of the last byte past B are 0.
// The coded length is 4 + ceil(B / 8), and 5 for the empty text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A node of the decode tree as programs hold it (the session keeps its root):
// a leaf carries a byte value, an inner node the symbol 256 and two children.
struct AlberoCodifica {
  AlberoCodifica* parent;
  AlberoCodifica* one;
  AlberoCodifica* zero;
  int32_t symbol;
  int32_t weight;
};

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

  // The code of one byte value: bit i is the i-th bit from the root.
  struct CodeWord {
    uint32_t bits = 0;
    uint8_t length = 0;  // 1 to 32
  };
  using CodeWords = std::array<CodeWord, 256>;

  // The built-in code, built once.
  static const TextCodec& builtin();

  // The code of a byte value: its length (5 to 11 bits with the built-in
  // weights) and its bits from the root to the leaf.
  int codeLength(uint8_t value) const { return codes_[value].length; }
  bool codeBit(uint8_t value, int i) const { return (codes_[value].bits >> i) & 1u; }
  const CodeWords& codeWords() const { return codes_; }

  const std::vector<Node>& tree() const { return nodes_; }
  int root() const { return root_; }

  // The coded form of `text`, with its bit count in front.
  std::string encode(std::string_view text) const;
  // The same into `out` (not a view of it), whose room is kept for the next text.
  void encode(std::string_view text, std::string* out) const;
  // The exact size of the coded form of `text`.
  size_t encodedSize(std::string_view text) const { return encodedSize(codeBits(codes_, text)); }

  // Coding with a table of code words of a program's own (the copy in its
  // session). The number of code bits of `text`; its coded size from that
  // number; and the coded form written into `out` of exactly that size.
  static uint64_t codeBits(const CodeWords& codes, std::string_view text);
  static size_t encodedSize(uint64_t bits) { return 4 + (bits == 0 ? 1 : static_cast<size_t>((bits + 7) / 8)); }
  static void encodeInto(const CodeWords& codes, std::string_view text, uint64_t bits, std::span<uint8_t> out);

  // Decodes a coded text. A negative bit count, one larger than the bits
  // that the coded bytes hold, or a code cut off by the end of the bits
  // gives nullopt (a damaged text).
  std::optional<std::string> decode(std::span<const uint8_t> coded, int32_t bits) const;
  // The same with the bit count taken from the first four bytes.
  std::optional<std::string> decode(std::span<const uint8_t> coded) const;

  // Whether a coded text of `codedSize` bytes (bit count included) holds
  // `bits` code bits: not negative, and no more than its bytes carry.
  static bool bitsFit(size_t codedSize, int32_t bits) {
    return bits >= 0 && codedSize >= 4 && static_cast<uint64_t>(bits) <= (uint64_t(codedSize) - 4) * 8;
  }
  // The most bytes that `bits` code bits can decode to.
  size_t decodedLimit(int32_t bits) const { return bits <= 0 ? 0 : static_cast<size_t>(bits) / shortestCode_; }
  // Decodes into `out`, which must hold decodedLimit(bits) bytes; the
  // number of bytes decoded, or nullopt as decode() gives it.
  std::optional<size_t> decodeInto(std::span<const uint8_t> coded, int32_t bits, std::span<uint8_t> out) const;

  // The built-in weight of a byte value.
  static uint32_t weight(uint8_t value);

 private:
  TextCodec();

  static constexpr int kLookupBits = 12;
  struct Lookup {
    uint8_t symbol = 0;
    uint8_t length = 0;  // 0: no code fits (cannot happen for a complete code)
  };

  std::vector<Node> nodes_;
  int root_ = -1;
  CodeWords codes_{};
  unsigned shortestCode_ = 1;
  bool everyPatternDecodes_ = false;  // each kLookupBits-bit pattern starts with a code
  std::vector<Lookup> lookup_;        // indexed by the next kLookupBits stream bits
};

}  // namespace tolmeris
