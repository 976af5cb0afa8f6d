/*
 * Reads and changes the entry settings of a database as a byte image in memory; only leggiTolmData
 * and scriviTolmData touch the disk. Readers walk the fixed-size entries and follow their offset
 * and length pairs to the texts through textAt, which bounds them. Changes find their entry with
 * entryOf, work on a copy and return it, so the caller's image stays as it was. The field count
 * comes from the caller, since nothing here reads one from the file.
 */
#include "entry_settings.h"

#include <algorithm>
#include <climits>

#include "tolmeris/byte_order.h"

namespace tolmeris::entry {

namespace {

constexpr char kSettingsTitle[] = "Tolmeris TOLMDATA.IND";

// `length` bytes at `offset`, cut at a NUL inside them (which ends the text
// on the screen too); nullopt when they are not all in the file.
std::optional<std::string> textAt(std::span<const uint8_t> file, int32_t offset, int32_t length) {
  // The negative tests come first so that the casts keep the value, and the offset is tested
  // before the subtraction so that it cannot wrap. In a file of 600 bytes, offset 590 with length
  // 10 passes and length 11 gives nullopt.
  if (offset < 0 || length < 0 || static_cast<size_t>(offset) > file.size() ||
      static_cast<size_t>(length) > file.size() - static_cast<size_t>(offset))
    return std::nullopt;
  std::string text(reinterpret_cast<const char*>(file.data()) + offset, static_cast<size_t>(length));
  // Without a NUL, find gives npos and the size wins. A default "abc" is stored with length 4, its
  // NUL included, and comes back here as 3 characters.
  text.resize(std::min(text.find('\0'), text.size()));
  return text;
}

// Whole entries count, a partial one does not: a 560-byte file has 48 bytes after the header, so 2
// entries at most. `fieldCount` is needed as the other bound, since the bytes of the texts would
// otherwise pass for entries.
size_t entriesIn(std::span<const uint8_t> file, size_t fieldCount) {
  if (file.size() < kSettingsHeader) return 0;
  return std::min(fieldCount, (file.size() - kSettingsHeader) / kSettingsEntry);
}

// The file position of the entry of `code` among the first `fieldCount`
// (a code shorter than 3 characters is padded with blanks, as the file
// stores it); npos when none.
size_t entryOf(std::string_view file, size_t fieldCount, std::string_view code) {
  std::string key(code.substr(0, 3));
  key.resize(3, ' ');
  const size_t entries = entriesIn({reinterpret_cast<const uint8_t*>(file.data()), file.size()}, fieldCount);
  for (size_t i = 0; i < entries; ++i) {
    const size_t at = kSettingsHeader + i * kSettingsEntry;
    if (file.substr(at, 3) == key) return at;
  }
  return std::string_view::npos;
}

// Appends `text` and its NUL and points the entry's pair at `pair` to it,
// with the length `text` + `nulCounted`; without a text the pair becomes
// -1, 0.
std::optional<std::string> withText(std::string_view file, size_t fieldCount, std::string_view code, size_t pair,
                                    const std::optional<std::string>& text, int32_t nulCounted) {
  const size_t at = entryOf(file, fieldCount, code);
  if (at == std::string_view::npos) return std::nullopt;
  std::string out(file);
  // The pair is packed before the append, which may move the string's buffer and leave `entry`
  // dangling.
  uint8_t* entry = reinterpret_cast<uint8_t*>(out.data()) + at;
  if (!text) {
    packLong(-1, entry + pair);
    packLong(0, entry + pair + 4);
    return out;
  }
  // The text starts where the old image ends: for a 600-byte file, "abc" gets offset 600, length 4
  // as a default or 3 as a help text, and the new image has 604 bytes.
  packLong(static_cast<int32_t>(file.size()), entry + pair);
  packLong(static_cast<int32_t>(text->size()) + nulCounted, entry + pair + 4);
  out.append(*text);
  out.push_back('\0');
  return out;
}

}  // namespace

std::optional<std::string> conTestoDefault(std::string_view file, size_t fieldCount, std::string_view code,
                                           const std::optional<std::string>& text) {
  return withText(file, fieldCount, code, 3, text, 1);
}

std::optional<std::string> conTestoAiuto(std::string_view file, size_t fieldCount, std::string_view code,
                                         const std::optional<std::string>& text) {
  return withText(file, fieldCount, code, 11, text, 0);
}

std::string conStessiDati(std::string_view file, size_t fieldCount, const std::vector<PreviousValueFlag>& flags) {
  std::string out(file);
  for (const PreviousValueFlag& flag : flags) {
    const size_t at = entryOf(file, fieldCount, flag.code);
    if (at == std::string_view::npos) continue;
    // The flag is overwritten in place, so the image keeps its size and the text offsets still
    // hold; a code listed twice takes its last flag.
    packWord(flag.previousValue ? 1 : 0, reinterpret_cast<uint8_t*>(out.data()) + at + 19);
  }
  return out;
}

SettingsUpdate leggiTolmData(FileSystem& fs, const std::string& path, std::string* bytes) {
  FileError error = FileError::none;
  auto file = fs.open(path, OpenMode::read, Share::none, &error);
  if (!file) return error == FileError::busy ? SettingsUpdate::busy : SettingsUpdate::failed;
  uint64_t size = 0;
  // Offsets are 32-bit longs: a larger file cannot be the settings.
  if (!file->size(&size) || size > INT32_MAX) return SettingsUpdate::failed;
  bytes->resize(static_cast<size_t>(size));
  // An empty file reads as success with empty bytes; entriesIn then finds no entry in it.
  if (size && !file->readExact(0, bytes->data(), bytes->size())) return SettingsUpdate::failed;
  return SettingsUpdate::written;
}

SettingsUpdate scriviTolmData(FileSystem& fs, const std::string& path, std::string_view bytes) {
  // Offsets are 32-bit longs: a text that would pass them is not stored.
  if (bytes.size() > INT32_MAX) return SettingsUpdate::failed;
  FileError createError = FileError::none;
  if (replaceFileContentVia(fs, path, path + ".tmp", bytes, &createError)) return SettingsUpdate::written;
  return createError == FileError::busy ? SettingsUpdate::busy : SettingsUpdate::failed;
}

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
    // Zero filling gives both lengths and the flag their 0; the offsets are then set to -1, the
    // mark of no text. Three codes make a file of 512 + 3 * 21 = 575 bytes.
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
    // An offset of -1 was handled above, so a failed textAt here means a pair that reaches outside
    // the file. The first entry with the code settles the answer.
    out.result = text ? FieldHelp::Result::text : FieldHelp::Result::damaged;
    if (text) out.text = *text;
    return out;
  }
  return out;
}

}  // namespace tolmeris::entry
