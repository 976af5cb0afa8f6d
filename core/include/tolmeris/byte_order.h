// Little-endian numbers of the suite's files, and a bounds-checked reader and
// writer over a byte buffer. Every number that a file holds goes through here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace tolmeris {

// Raw packing: the caller guarantees that the bytes addressed exist. One
// load where the machine is little-endian (a number assembled byte by byte
// is not always made one load, as in a loop that scales it).
inline int32_t unpackLong(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return static_cast<int32_t>(v);
}

inline uint16_t unpackWord(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

inline void packLong(int32_t value, void* p) {
  auto* b = static_cast<uint8_t*>(p);
  uint32_t v = static_cast<uint32_t>(value);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
}

inline void packWord(uint32_t value, void* p) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(value);
  b[1] = uint8_t(value >> 8);
}

// Reads numbers and texts at offsets of a buffer. A read past the end gives 0
// (or an empty text) and marks the reader as failed, so a parser can check
// once at the end instead of before every field.
class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  ByteReader(const void* data, size_t size) : bytes_(static_cast<const uint8_t*>(data), size) {}

  size_t size() const { return bytes_.size(); }
  bool ok() const { return ok_; }
  bool has(size_t offset, size_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }

  int32_t longAt(size_t offset) {
    if (!has(offset, 4)) return fail<int32_t>();
    return unpackLong(bytes_.data() + offset);
  }
  uint16_t wordAt(size_t offset) {
    if (!has(offset, 2)) return fail<uint16_t>();
    return unpackWord(bytes_.data() + offset);
  }
  uint8_t byteAt(size_t offset) {
    if (!has(offset, 1)) return fail<uint8_t>();
    return bytes_[offset];
  }
  std::span<const uint8_t> bytesAt(size_t offset, size_t count) {
    if (!has(offset, count)) return fail<std::span<const uint8_t>>();
    return bytes_.subspan(offset, count);
  }
  // A fixed-width text field: up to the first NUL, never past the field.
  std::string textAt(size_t offset, size_t width) {
    auto field = bytesAt(offset, width);
    size_t n = 0;
    while (n < field.size() && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field.data()), n);
  }

 private:
  template <typename T>
  T fail() {
    ok_ = false;
    return T{};
  }
  std::span<const uint8_t> bytes_;
  bool ok_ = true;
};

// Writes numbers and texts at offsets of a buffer of fixed size; a write that
// would pass the end writes nothing and marks the writer as failed.
class ByteWriter {
 public:
  ByteWriter(void* data, size_t size) : bytes_(static_cast<uint8_t*>(data), size) {}
  explicit ByteWriter(std::span<uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  bool has(size_t offset, size_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  void longAt(size_t offset, int32_t value) {
    if (has(offset, 4)) packLong(value, bytes_.data() + offset); else ok_ = false;
  }
  void wordAt(size_t offset, uint32_t value) {
    if (has(offset, 2)) packWord(value, bytes_.data() + offset); else ok_ = false;
  }
  void byteAt(size_t offset, uint8_t value) {
    if (has(offset, 1)) bytes_[offset] = value; else ok_ = false;
  }
  void bytesAt(size_t offset, std::span<const uint8_t> data) {
    if (!has(offset, data.size())) { ok_ = false; return; }
    if (!data.empty()) std::memcpy(bytes_.data() + offset, data.data(), data.size());
  }
  // A fixed-width text field, cut to the width and padded with `pad`.
  void textAt(size_t offset, size_t width, std::string_view text, uint8_t pad = 0) {
    if (!has(offset, width)) { ok_ = false; return; }
    size_t n = text.size() < width ? text.size() : width;
    if (n) std::memcpy(bytes_.data() + offset, text.data(), n);
    std::memset(bytes_.data() + offset + n, pad, width - n);
  }

 private:
  std::span<uint8_t> bytes_;
  bool ok_ = true;
};

// Growing output for writers of whole files.
class ByteBuilder {
 public:
  size_t size() const { return bytes_.size(); }
  const std::string& bytes() const { return bytes_; }
  std::string take() { return std::move(bytes_); }
  void appendLong(int32_t value) { uint8_t b[4]; packLong(value, b); append(b, 4); }
  void appendWord(uint32_t value) { uint8_t b[2]; packWord(value, b); append(b, 2); }
  void appendByte(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void append(std::string_view text) { bytes_.append(text); }
  void append(const void* data, size_t n) { bytes_.append(static_cast<const char*>(data), n); }
  void padTo(size_t size, uint8_t pad = 0) {
    if (bytes_.size() < size) bytes_.append(size - bytes_.size(), static_cast<char>(pad));
  }
  void setLongAt(size_t offset, int32_t value) {
    if (offset + 4 <= bytes_.size()) packLong(value, bytes_.data() + offset);
  }

 private:
  std::string bytes_;
};

}  // namespace tolmeris
