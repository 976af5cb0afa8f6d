#include "image_naming.h"

#include <algorithm>

#include "tolmeris/byte_order.h"

namespace tolmeris::entry {

namespace {
constexpr size_t kCounterAt = 1;
constexpr size_t kFormatAt = 5;
constexpr size_t kLengthAt = 7;
constexpr size_t kTextsAt = 9;
}  // namespace

ImageNamingRead leggiBloccoImmagini(std::span<const uint8_t> block) {
  ImageNamingRead read;
  if (block.size() > kImageNamingBytes) block = block.first(kImageNamingBytes);
  if (block.empty() || block[0] != 1) return read;
  read.state = ImageNamingState::damaged;
  if (block.size() < kTextsAt) return read;
  const size_t length = unpackWord(&block[kLengthAt]);
  if (length > block.size() - kTextsAt) return read;
  const std::span<const uint8_t> texts = block.subspan(kTextsAt, length);
  const auto folderEnd = std::find(texts.begin(), texts.end(), uint8_t{0});
  if (folderEnd == texts.end()) return read;
  const auto nameEnd = std::find(folderEnd + 1, texts.end(), uint8_t{0});
  if (nameEnd == texts.end()) return read;
  const uint8_t format = block[kFormatAt];
  if (format >= kImageFormats) return read;
  read.naming.counter = unpackLong(&block[kCounterAt]);
  read.naming.format = format;
  read.naming.folder.assign(texts.begin(), folderEnd);
  read.naming.baseName.assign(folderEnd + 1, nameEnd);
  read.state = ImageNamingState::on;
  return read;
}

}  // namespace tolmeris::entry
