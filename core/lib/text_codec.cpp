#include "tolmeris/text_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "tolmeris/byte_order.h"

namespace tolmeris {

namespace {

// The built-in weights: every byte value not listed weighs 1.
struct WeightRow {
  uint32_t weight;
  std::initializer_list<int> values;
};

const WeightRow kWeights[] = {
    {2, {33, 40, 41, 47, 60, 61, 62, 63, 69, 74, 87, 88, 91, 92, 93, 119, 120, 123, 124, 125}},
    {3, {75}},
    {4, {72, 232, 233, 234, 236, 242, 249}},
    {5, {81, 90}},
    {6, {85}},
    {7, {45, 78, 79}},
    {8, {71, 76, 86}},
    {9, {70}},
    {10, {10, 13, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 68}},
    {11, {73, 84}},
    {12, {58, 59, 77, 82, 106}},
    {13, {65, 107}},
    {14, {80, 104}},
    {15, {113, 122}},
    {16, {67, 117}},
    {17, {6, 39, 110, 111}},
    {18, {83, 101, 103, 108, 118}},
    {19, {102}},
    {20, {100}},
    {21, {105, 116}},
    {22, {109, 114}},
    {23, {44, 46, 97}},
    {24, {112}},
    {26, {99}},
    {27, {98}},
    {28, {115}},
    {29, {32}},
};

std::array<uint32_t, 256> weightTable() {
  std::array<uint32_t, 256> w;
  w.fill(1);
  for (const WeightRow& row : kWeights) {
    for (int v : row.values) w[v] = row.weight;
  }
  return w;
}

}  // namespace

uint32_t TextCodec::weight(uint8_t value) {
  static const std::array<uint32_t, 256> table = weightTable();
  return table[value];
}

const TextCodec& TextCodec::builtin() {
  static const TextCodec codec;
  return codec;
}

TextCodec::TextCodec() {
  struct Slot {
    uint32_t weight;
    int node;  // -1: no node yet
  };
  std::array<Slot, 256> slots;
  for (int i = 0; i < 256; ++i) slots[i] = {weight(static_cast<uint8_t>(i)), -1};
  nodes_.reserve(511);

  // The pick of the lightest slot: a strictly smaller weight replaces the
  // pick, so the lowest slot wins a tie. The bound is the table's own.
  auto lightest = [&](int skip) {
    uint32_t bound = 1000;
    int pick = -1;
    for (int i = 0; i < 256; ++i) {
      if (i == skip || slots[i].weight == 0) continue;
      if (slots[i].weight < bound) {
        bound = slots[i].weight;
        pick = i;
      }
    }
    return pick;
  };
  auto nodeOf = [&](int slot) {
    if (slots[slot].node < 0) {
      Node leaf;
      leaf.symbol = static_cast<uint16_t>(slot);
      leaf.weight = slots[slot].weight;
      nodes_.push_back(leaf);
      slots[slot].node = static_cast<int>(nodes_.size() - 1);
    }
    return slots[slot].node;
  };
  for (;;) {
    const int first = lightest(-1);
    const int second = first < 0 ? -1 : lightest(first);
    if (second < 0) break;
    const int one = nodeOf(first);
    const int zero = nodeOf(second);
    Node inner;
    inner.one = static_cast<int16_t>(one);
    inner.zero = static_cast<int16_t>(zero);
    inner.weight = slots[first].weight + slots[second].weight;
    nodes_.push_back(inner);
    const int innerIndex = static_cast<int>(nodes_.size() - 1);
    nodes_[one].parent = static_cast<int16_t>(innerIndex);
    nodes_[zero].parent = static_cast<int16_t>(innerIndex);
    slots[first] = {inner.weight, innerIndex};
    slots[second] = {0, -1};
  }
  for (int i = 0; i < 256; ++i) {
    if (slots[i].weight != 0) {
      root_ = slots[i].node;
      break;
    }
  }
  // Codes: walk up from each leaf, then reverse to run from the root.
  for (int n = 0; n < static_cast<int>(nodes_.size()); ++n) {
    if (nodes_[n].symbol > 255) continue;
    uint32_t upward = 0;
    int length = 0;
    for (int at = n; nodes_[at].parent >= 0; at = nodes_[at].parent, ++length) {
      if (nodes_[nodes_[at].parent].one == at) upward |= 1u << length;
    }
    CodeWord& c = codes_[nodes_[n].symbol];
    c.length = static_cast<uint8_t>(length);
    for (int i = 0; i < length; ++i) {
      if (upward & (1u << (length - 1 - i))) c.bits |= 1u << i;
    }
  }
  shortestCode_ = 32;
  for (const CodeWord& c : codes_) shortestCode_ = std::min<unsigned>(shortestCode_, c.length);
  // Decoding table: every pattern of the next bits that starts with a code.
  lookup_.assign(size_t(1) << kLookupBits, Lookup{});
  for (int v = 0; v < 256; ++v) {
    const CodeWord& c = codes_[v];
    if (c.length == 0 || c.length > kLookupBits) continue;
    for (uint32_t rest = 0; rest < (1u << (kLookupBits - c.length)); ++rest) {
      lookup_[c.bits | (rest << c.length)] = {static_cast<uint8_t>(v), c.length};
    }
  }
  everyPatternDecodes_ = std::all_of(lookup_.begin(), lookup_.end(), [](const Lookup& l) { return l.length > 0; });
}

uint64_t TextCodec::codeBits(const CodeWords& codes, std::string_view text) {
  uint64_t bits = 0;
  for (char ch : text) bits += codes[static_cast<uint8_t>(ch)].length;
  return bits;
}

void TextCodec::encodeInto(const CodeWords& codes, std::string_view text, uint64_t bits, std::span<uint8_t> out) {
  packLong(static_cast<int32_t>(bits), out.data());
  uint8_t* bytes = out.data() + 4;
  uint8_t* const end = out.data() + out.size();
  uint64_t window = 0;
  int filled = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto* const last = p + text.size();
  // Four codes at a time while they come to at most 56 bits and 8 bytes of
  // room remain: the four are joined apart from the window (so that only
  // one shift by the bits waiting stands between one step and the next),
  // fewer than 8 bits wait before them, the window is stored whole and the
  // whole bytes it held are passed. The next store writes the bits still
  // waiting again, with more after them.
  while (last - p >= 4 && end - bytes >= 8) {
    const CodeWord& c0 = codes[p[0]];
    const CodeWord& c1 = codes[p[1]];
    const CodeWord& c2 = codes[p[2]];
    const CodeWord& c3 = codes[p[3]];
    const int at1 = c0.length, at2 = at1 + c1.length, at3 = at2 + c2.length, length = at3 + c3.length;
    if (length > 56) break;
    p += 4;
    const uint64_t four = uint64_t{c0.bits} | uint64_t{c1.bits} << at1 | uint64_t{c2.bits} << at2 |
                          uint64_t{c3.bits} << at3;
    window |= four << filled;
    filled += length;
    uint64_t little = window;
    if constexpr (std::endian::native == std::endian::big) little = __builtin_bswap64(little);
    std::memcpy(bytes, &little, 8);
    const int whole = filled >> 3;
    bytes += whole;
    window >>= whole * 8;  // at most 63 bits were filled: a shift of at most 56
    filled &= 7;
  }
  // The rest one code at a time: whole bytes as they fill, within the room
  // (a count too small for the text ends the coding where the room does).
  while (p < last && bytes < end) {
    const CodeWord& c = codes[*p++];
    window |= static_cast<uint64_t>(c.bits) << filled;
    filled += c.length;
    for (; filled >= 8 && bytes < end; filled -= 8, window >>= 8) *bytes++ = static_cast<uint8_t>(window);
  }
  // The bits left, then zeros to the end: the last byte's bits past the
  // count, and the one byte of the empty text.
  for (; filled > 0 && bytes < end; filled -= 8, window >>= 8) *bytes++ = static_cast<uint8_t>(window);
  if (bytes < end) std::memset(bytes, 0, static_cast<size_t>(end - bytes));
}

std::string TextCodec::encode(std::string_view text) const {
  std::string out;
  encode(text, &out);
  return out;
}

void TextCodec::encode(std::string_view text, std::string* out) const {
  const uint64_t bits = codeBits(codes_, text);
  out->resize(encodedSize(bits));
  encodeInto(codes_, text, bits, {reinterpret_cast<uint8_t*>(out->data()), out->size()});
}

std::optional<std::string> TextCodec::decode(std::span<const uint8_t> coded) const {
  if (coded.size() < 4) return std::nullopt;
  return decode(coded, unpackLong(coded.data()));
}

std::optional<std::string> TextCodec::decode(std::span<const uint8_t> coded, int32_t bitCount) const {
  if (!bitsFit(coded.size(), bitCount)) return std::nullopt;
  std::string out(decodedLimit(bitCount), '\0');
  auto n = decodeInto(coded, bitCount, {reinterpret_cast<uint8_t*>(out.data()), out.size()});
  if (!n) return std::nullopt;
  out.resize(*n);
  return out;
}

std::optional<size_t> TextCodec::decodeInto(std::span<const uint8_t> coded, int32_t bitCount,
                                            std::span<uint8_t> out) const {
  if (!bitsFit(coded.size(), bitCount)) return std::nullopt;
  const uint8_t* data = coded.data() + 4;
  const size_t size = coded.size() - 4;
  const uint64_t bits = static_cast<uint64_t>(bitCount);
  uint8_t* o = out.data();
  uint8_t* const oEnd = o + out.size();
  const Lookup* const table = lookup_.data();
  constexpr uint64_t kMask = (uint64_t(1) << kLookupBits) - 1;
  uint64_t window = 0;
  int filled = 0;
  size_t next = 0;
  uint64_t used = 0;
  // While eight bytes can be loaded at once and far more bits than four
  // codes remain, the window is topped up to 56 or more bits and four codes
  // are taken from it without further checks. The bits above `filled` are
  // those of the bytes not yet consumed, so the next load puts the same
  // bits there again.
  if (everyPatternDecodes_) {
    while (next + 8 <= size && bits - used >= 64 && oEnd - o >= 4) {
      uint64_t load;
      std::memcpy(&load, data + next, 8);
      if constexpr (std::endian::native == std::endian::big) load = __builtin_bswap64(load);
      window |= load << filled;
      next += static_cast<size_t>((63 - filled) >> 3);
      filled |= 56;
      for (int k = 0; k < 4; ++k) {
        const Lookup hit = table[window & kMask];
        *o++ = hit.symbol;
        window >>= hit.length;
        filled -= hit.length;
        used += hit.length;
      }
    }
    // Drop the bits that were read ahead: the tail fills byte by byte.
    window &= filled == 0 ? 0 : (~uint64_t(0) >> (64 - filled));
  }
  while (used < bits) {
    while (filled <= 56 && next < size) {
      window |= static_cast<uint64_t>(data[next++]) << filled;
      filled += 8;
    }
    const uint64_t left = bits - used;
    const Lookup hit = table[window & kMask];
    // A code cut off by the end of the bits.
    if (hit.length == 0 || hit.length > left || hit.length > filled || o == oEnd) return std::nullopt;
    *o++ = hit.symbol;
    window >>= hit.length;
    filled -= hit.length;
    used += hit.length;
  }
  return static_cast<size_t>(o - out.data());
}

}  // namespace tolmeris
