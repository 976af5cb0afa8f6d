/*
 * Gives a new picture its file name from the naming block in the definition file.
 * nomeNuovaImmagine opens the file exclusively, has leggiBloccoImmagini check the block, advances
 * the stored counter and passes the values it read to nomeDaSerie. The counter is written before
 * the name is built, so a number is used up even when the name turns out too long.
 */
#include "tolmeris/entry/image_naming.h"

#include <algorithm>

#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::entry {

namespace {
// Offsets within the block, whose byte 0 is 1 when naming is on: counter (long), format, length of
// the texts (word), then folder and base name, each ended by a zero byte.
constexpr size_t kCounterAt = 1;
constexpr size_t kFormatAt = 5;
constexpr size_t kLengthAt = 7;
constexpr size_t kTextsAt = 9;
}  // namespace

ImageNamingRead leggiBloccoImmagini(std::span<const uint8_t> block) {
  ImageNamingRead read;
  if (block.size() > kImageNamingBytes) block = block.first(kImageNamingBytes);
  if (block.empty() || block[0] != 1) return read;
  // Holds for every early return from here on; the state turns to `on` once all checks have
  // passed.
  read.state = ImageNamingState::damaged;
  if (block.size() < kTextsAt) return read;
  const size_t length = unpackWord(&block[kLengthAt]);
  // Subtracting from the block's size, known to be at least kTextsAt, cannot wrap.
  if (length > block.size() - kTextsAt) return read;
  const std::span<const uint8_t> texts = block.subspan(kTextsAt, length);
  const auto folderEnd = std::find(texts.begin(), texts.end(), uint8_t{0});
  if (folderEnd == texts.end()) return read;
  const auto nameEnd = std::find(folderEnd + 1, texts.end(), uint8_t{0});
  if (nameEnd == texts.end()) return read;
  const uint8_t format = block[kFormatAt];
  // The format indexes the table of extensions, so it must lie below kImageFormats.
  if (format >= kImageFormats) return read;
  read.naming.counter = unpackLong(&block[kCounterAt]);
  read.naming.format = format;
  read.naming.folder.assign(texts.begin(), folderEnd);
  read.naming.baseName.assign(folderEnd + 1, nameEnd);
  read.state = ImageNamingState::on;
  return read;
}

std::string_view estensioneImmagine(uint8_t format) {
  static constexpr std::string_view kExtensions[kImageFormats] = {
      ".BMP", ".CAL", ".DCX", ".EPS", ".IMG", ".GIF", ".CUT", ".IFF", ".ICA", ".JPG",
      ".PCX", ".PCT", ".PSD", ".TGA", ".TIF", ".WMF", ".WPG", ".MSP", ".PCD"};
  return format < kImageFormats ? kExtensions[format] : std::string_view();
}

// Replaces the digits that end the base name with the counter, keeping their width: base IMG007,
// counter 12 and format 9 give IMG012.JPG after the folder.
NewImageName nomeDaSerie(const ImageNaming& naming) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::string name = naming.folder + "\\" + naming.baseName;
  size_t prefix = naming.baseName.size();
  while (prefix > 0 && isDigit(naming.baseName[prefix - 1])) --prefix;
  // The digits are cut from the whole name, never its first character.
  size_t cut = 0;
  while (name.size() > 1 && isDigit(name.back())) {
    name.pop_back();
    ++cut;
  }
  // The number as the file keeps it: four bytes, never a sign.
  const std::string digits = std::to_string(static_cast<uint32_t>(naming.counter));
  // What counts against 8 is the base name without its final digits plus the counter's digits: IMG
  // and 12 make 5.
  if (digits.size() + prefix > 8) return {ImageNameResult::tooLong, {}};
  // Zeros make up for digits cut beyond the counter's own; a longer counter just widens the name.
  if (cut > digits.size()) name.append(cut - digits.size(), '0');
  name += digits;
  name += estensioneImmagine(naming.format);
  return {ImageNameResult::named, std::move(name)};
}

static_assert(kImageCounterOffset == definition::kImageNaming + kCounterAt);

NewImageName nomeNuovaImmagine(FileSystem& fs, const std::string& fdefPath) {
  FileError error = FileError::none;
  // No sharing while the counter is read and written, so two users cannot draw the same number.
  std::unique_ptr<File> file = fs.open(fdefPath, OpenMode::readWrite, Share::none, &error);
  if (!file) return {error == FileError::busy ? ImageNameResult::busy : ImageNameResult::unopened, {}};
  uint8_t bytes[kImageNamingBytes] = {};
  size_t got = 0;
  if (!file->read(definition::kImageNaming, bytes, sizeof bytes, &got)) return {ImageNameResult::unopened, {}};
  const ImageNamingRead read = leggiBloccoImmagini(std::span<const uint8_t>(bytes, got));
  if (read.state == ImageNamingState::off) return {ImageNameResult::off, {}};
  if (read.state == ImageNamingState::damaged) return {ImageNameResult::damaged, {}};
  uint8_t next[4];
  // Added unsigned, so the highest value wraps to 0 without signed overflow.
  packLong(static_cast<int32_t>(static_cast<uint32_t>(read.naming.counter) + 1), next);
  // No name is given out unless the new counter was written and flushed.
  if (!file->write(kImageCounterOffset, next, sizeof next) || !file->flush()) return {ImageNameResult::unopened, {}};
  return nomeDaSerie(read.naming);
}

}  // namespace tolmeris::entry
