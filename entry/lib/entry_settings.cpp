#include "entry_settings.h"

#include <algorithm>

#include "tolmeris/byte_order.h"

namespace tolmeris::entry {

namespace {

constexpr char kSettingsTitle[] = "Tolmeris TOLMDATA.IND";

// `length` bytes at `offset`, cut at a NUL inside them (which ends the text
// on the screen too); nullopt when they are not all in the file.
std::optional<std::string> textAt(std::span<const uint8_t> file, int32_t offset, int32_t length) {
  if (offset < 0 || length < 0 || static_cast<size_t>(offset) > file.size() ||
      static_cast<size_t>(length) > file.size() - static_cast<size_t>(offset))
    return std::nullopt;
  std::string text(reinterpret_cast<const char*>(file.data()) + offset, static_cast<size_t>(length));
  text.resize(std::min(text.find('\0'), text.size()));
  return text;
}

size_t entriesIn(std::span<const uint8_t> file, size_t fieldCount) {
  if (file.size() < kSettingsHeader) return 0;
  return std::min(fieldCount, (file.size() - kSettingsHeader) / kSettingsEntry);
}

}  // namespace

std::vector<FieldSettings> leggiDatiCampi(std::span<const uint8_t> file, size_t fieldCount) {
  std::vector<FieldSettings> out;
  const size_t entries = entriesIn(file, fieldCount);
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* entry = file.data() + kSettingsHeader + i * kSettingsEntry;
    FieldSettings f;
    f.code.assign(reinterpret_cast<const char*>(entry), 3);
    if (unpackLong(entry + 3) != -1) f.defaultText = textAt(file, unpackLong(entry + 3), unpackLong(entry + 7));
    f.previousValue = unpackWord(entry + 19) == 1;
    out.push_back(std::move(f));
  }
  return out;
}

std::string newSettingsFile(const std::vector<std::string>& codes) {
  std::string file(kSettingsHeader, '\0');
  file.replace(0, sizeof kSettingsTitle - 1, kSettingsTitle);
  for (const std::string& code : codes) {
    uint8_t entry[kSettingsEntry] = {};
    for (size_t i = 0; i < 3; ++i) entry[i] = static_cast<uint8_t>(i < code.size() ? code[i] : ' ');
    packLong(-1, entry + 3);
    packLong(-1, entry + 11);
    file.append(reinterpret_cast<const char*>(entry), sizeof entry);
  }
  return file;
}

FieldHelp testoAiutoCampo(std::span<const uint8_t> file, size_t fieldCount, std::string_view code) {
  FieldHelp out;
  const size_t entries = entriesIn(file, fieldCount);
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* entry = file.data() + kSettingsHeader + i * kSettingsEntry;
    if (std::string_view(reinterpret_cast<const char*>(entry), 3) != code) continue;
    const int32_t offset = unpackLong(entry + 11);
    if (offset == -1) {
      out.result = FieldHelp::Result::noHelp;
      return out;
    }
    const std::optional<std::string> text = textAt(file, offset, unpackLong(entry + 15));
    out.result = text ? FieldHelp::Result::text : FieldHelp::Result::damaged;
    if (text) out.text = *text;
    return out;
  }
  return out;
}

}  // namespace tolmeris::entry
