#include "image_settings.h"

#include "tolmeris/byte_order.h"

namespace tolmeris::frame {

const std::array<const char*, kImageTypeCount> kImageTypeLabels = {
    "File BITMAP (*.BMP)",   "File CALS (*.CAL)",    "File DCX (*.DCX)",
    "File EPS (*.EPS)",      "File GEM IMG (*.IMG)", "File GIF (*.GIF)",
    "File Halo CUT (*.CUT)", "File IFF (*.IFF)",     "File IOCA (*.ICA)",
    "File JPEG (*.JPG)",     "File PCX (*.PCX)",     "File PICT (*.PCT)",
    "File PSD (*.PSD)",      "File TARGA (*.TGA)",   "File TIFF (*.TIF)",
    "File WMF (*.WMF)",      "File WPG (*.WPG)",     "Microsoft Paint MSP (*.MSP)",
    "Photo CD (*.PCD)"};

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isNameCharacter(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

BaseNameCheck controllaNomeImmagine(std::string_view base) {
  if (base.size() > 8) return {-1, "Q035"};
  for (char c : base) {
    if (!isNameCharacter(c)) return {-1, "Q032"};
  }
  // The digits must be one run that ends the name: a letter after the first
  // digit is named as such ("SCAN1A01"), before the count of final digits.
  size_t first = 0;
  while (first < base.size() && !isDigit(base[first])) ++first;
  for (size_t k = first; k < base.size(); ++k) {
    if (!isDigit(base[k])) return {-1, "Q034"};
  }
  if (base.size() - first < 3) return {-1, "Q033"};
  int32_t value = 0;
  for (size_t k = first; k < base.size(); ++k) value = value * 10 + (base[k] - '0');  // at most 8 digits
  return {value, nullptr};
}

std::optional<std::string> encodeImageNaming(const ImageNamingSettings& settings) {
  if (!settings.automatic) return std::string(1, '\0');
  if (settings.folder.size() + settings.baseName.size() > kImageNamesLimit) return std::nullopt;
  if (settings.folder.find('\0') != std::string::npos || settings.baseName.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  ByteBuilder b;
  b.appendByte(1);
  b.appendLong(settings.counter);
  // Stored as the index into the extensions' table that data entry names
  // new pictures with: 0 for the list's first type.
  b.appendWord(static_cast<uint32_t>(settings.type > 0 ? settings.type - 1 : 0));
  b.appendWord(static_cast<uint32_t>(settings.folder.size() + settings.baseName.size() + 2));
  b.append(settings.folder);
  b.appendByte(0);
  b.append(settings.baseName);
  b.appendByte(0);
  return b.take();
}

ImageWrite writeImageNaming(File& definition, const ImageNamingSettings& settings) {
  const std::optional<std::string> block = encodeImageNaming(settings);
  if (!block || kImageBlockOffset + block->size() > kImageBlockEnd) return ImageWrite::invalid;
  if (!definition.write(kImageBlockOffset, block->data(), block->size()) || !definition.flush()) {
    return ImageWrite::writeFailed;
  }
  return ImageWrite::ok;
}

}  // namespace tolmeris::frame
