#include "entry_settings.h"

#include <algorithm>

#include "tolmeris/byte_order.h"

namespace tolmeris::entry {

FieldHelp testoAiutoCampo(std::span<const uint8_t> file, size_t fieldCount, std::string_view code) {
  FieldHelp out;
  if (file.size() < kSettingsHeader) return out;
  const size_t entries = std::min(fieldCount, (file.size() - kSettingsHeader) / kSettingsEntry);
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* entry = file.data() + kSettingsHeader + i * kSettingsEntry;
    if (std::string_view(reinterpret_cast<const char*>(entry), 3) != code) continue;
    const int32_t offset = unpackLong(entry + 11);
    const int32_t length = unpackLong(entry + 15);
    if (offset == -1) {
      out.result = FieldHelp::Result::noHelp;
      return out;
    }
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) > file.size() ||
        static_cast<size_t>(length) > file.size() - static_cast<size_t>(offset)) {
      out.result = FieldHelp::Result::damaged;
      return out;
    }
    out.result = FieldHelp::Result::text;
    out.text.assign(reinterpret_cast<const char*>(file.data()) + offset, static_cast<size_t>(length));
    // A NUL inside ends the text, as it ends it on the screen.
    out.text.resize(out.text.find('\0') == std::string::npos ? out.text.size() : out.text.find('\0'));
    return out;
  }
  return out;
}

}  // namespace tolmeris::entry
