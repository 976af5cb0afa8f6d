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

#include "tolmeris/file_system.h"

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

// ---- Changes. Texts are only ever appended at the end of the file; a
// changed or removed text stays there, unreferenced. Each change returns the
// new file image, or nullopt when no entry among the first `fieldCount`
// carries the field's code (nothing to change).

// The default `text` (stored with its NUL, whose byte the length counts) of
// the field `code`; nullopt as `text` removes the default.
std::optional<std::string> conTestoDefault(std::string_view file, size_t fieldCount, std::string_view code,
                                           const std::optional<std::string>& text);
// The help text (stored with its NUL, which the length does not count).
std::optional<std::string> conTestoAiuto(std::string_view file, size_t fieldCount, std::string_view code,
                                         const std::optional<std::string>& text);

struct PreviousValueFlag {
  std::string code;
  bool previousValue = false;
};
// Every entry whose code is among `flags` takes its flag; the others keep
// theirs.
std::string conStessiDati(std::string_view file, size_t fieldCount, const std::vector<PreviousValueFlag>& flags);

// One change of the file, whole: read with no other user sharing it, changed
// by `edit` (nullopt: nothing to change) and written beside it
// ("TolmData.ind.tmp") and moved over it, so that a reader finds the old file
// or the new one, never half of each.
// Callers hold the database lock across the whole change (every writer of the
// file takes it), so that two users' changes made at once both stand.
enum class SettingsUpdate {
  written,
  unchanged,  // `edit` found nothing to change
  busy,       // another user holds the file (or the user gave up waiting)
  failed,     // missing, unreadable, or the new file not written (the old one stays)
};
template <typename Edit>
SettingsUpdate aggiornaTolmData(FileSystem& fs, const std::string& path, Edit&& edit);

// The bytes of the file, read with no other user sharing it; the outcome
// says why when there are none.
SettingsUpdate leggiTolmData(FileSystem& fs, const std::string& path, std::string* bytes);
SettingsUpdate scriviTolmData(FileSystem& fs, const std::string& path, std::string_view bytes);

template <typename Edit>
SettingsUpdate aggiornaTolmData(FileSystem& fs, const std::string& path, Edit&& edit) {
  std::string bytes;
  const SettingsUpdate read = leggiTolmData(fs, path, &bytes);
  if (read != SettingsUpdate::written) return read;
  const std::optional<std::string> changed = edit(std::string_view(bytes));
  if (!changed) return SettingsUpdate::unchanged;
  return scriviTolmData(fs, path, *changed);
}

}  // namespace tolmeris::entry
