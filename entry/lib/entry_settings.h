// The entry settings file TolmData.ind of a database: a 512-byte header,
// then one 21-byte entry per field in field order (3-character field code,
// offset and length of the default text, offset and length of the help
// text, the previous-value flag), then the texts at absolute offsets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::entry {

inline constexpr size_t kSettingsHeader = 512;
inline constexpr size_t kSettingsEntry = 21;

struct FieldHelp {
  enum class Result {
    text,     // `text` holds the help text
    noEntry,  // no entry carries the field's code
    noHelp,   // the field's entry has no help text
    damaged,  // the entry points outside the file
  } result = Result::noEntry;
  std::string text;
};

// What the file keeps for one field, in file order.
struct FieldSettings {
  std::string code;                        // 3 characters
  std::optional<std::string> defaultText;  // none without a default, or when it lies outside the file
  bool previousValue = false;              // the previous record's value is proposed
};

// The entries of the first `fieldCount` fields (fewer when the file holds
// fewer whole entries); every read bounded by the file.
std::vector<FieldSettings> leggiDatiCampi(std::span<const uint8_t> file, size_t fieldCount);

// A new file for fields of these codes, in field order: the header, then an
// entry of no default, no help and no previous value for each.
std::string newSettingsFile(const std::vector<std::string>& codes);

// The help text of the field with code `code` among the first `fieldCount`
// entries of a TolmData.ind image (fewer when the file holds fewer). The
// help text's length counts no closing NUL.
FieldHelp testoAiutoCampo(std::span<const uint8_t> file, size_t fieldCount, std::string_view code);

}  // namespace tolmeris::entry
