/*
 * Answers questions about a profile's rights from entries in memory, and builds such entries from
 * decoded database entries. The checks on a database let the administrator through before any
 * lookup and match other profiles' entries by exact name. In the other direction the fixed part of
 * an entry is filled first, and its field block is sized and written separately, in the layout
 * that the hidden-field check reads.
 */
#include "rights_checks.h"

#include <cstring>

#include "tolmeris/byte_order.h"

namespace tolmeris::permissions {

std::string_view fixedText(const char* text, size_t width) {
  const void* nul = std::memchr(text, 0, width);
  // memchr gives null when the text fills its field; the whole width is then the text.
  return {text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : width};
}

bool isAdministrator(std::string_view profile) {
  return profile == kAdministrator;
}

const DirittiDatabase* findRights(std::span<const DirittiDatabase> rights, std::string_view database) {
  for (const DirittiDatabase& entry : rights) {
    if (fixedText(entry.databaseName, sizeof entry.databaseName) == database) return &entry;
  }
  return nullptr;
}

int authorization(std::string_view profile, std::span<const DirittiDatabase> rights, std::string_view database,
                  int code) {
  if (isAdministrator(profile)) return 1;
  const DirittiDatabase* entry = findRights(rights, database);
  if (!entry) return 0;
  const uint8_t* right = rightOfOperation(*entry, code);
  // The pointer is tested before it is read, and any nonzero byte is reported as 1.
  return right && *right ? 1 : 0;
}

int databaseVisible(std::string_view profile, std::span<const DirittiDatabase> rights, std::string_view database) {
  return isAdministrator(profile) || findRights(rights, database) ? 1 : 0;
}

int fieldNotHidden(std::span<const uint8_t> entries, int32_t count, std::string_view field) {
  for (int32_t k = 0; k < count; ++k) {
    const size_t at = size_t(k) * kRightsFieldEntrySize;
    // The span limits the loop as well as `count`: with 62 bytes and a count of 3, k = 2 would
    // need 93 bytes and ends it.
    if (at + kRightsFieldEntrySize > entries.size()) break;
    const char* name = reinterpret_cast<const char*>(entries.data() + at);
    if (fixedText(name, kRightsFieldNameWidth) == field && entries[at + kRightsFieldNameWidth] == kFieldModeHidden) {
      return 0;
    }
  }
  return 1;
}

DirittiDatabase rightsEntryOf(const DatabaseEntry& db) {
  DirittiDatabase entry{};
  // The array starts zeroed, so copying at most one byte less than its size leaves a closing NUL.
  const size_t n = db.name.size() < sizeof entry.databaseName - 1 ? db.name.size() : sizeof entry.databaseName - 1;
  std::memcpy(entry.databaseName, db.name.data(), n);
  for (int code = 1; code <= kRightCount; ++code) *rightOfOperation(entry, code) = db.right(code);
  entry.fieldCount = static_cast<int32_t>(db.fields.size());
  entry.fieldEntries = nullptr;
  return entry;
}

size_t fieldBlockSize(const DatabaseEntry& db) {
  // Two fields take 2 x 31 + 1 = 63 bytes; an entry without fields still takes 1.
  return db.fields.size() * kRightsFieldEntrySize + 1;
}

void writeFieldBlock(const DatabaseEntry& db, std::span<uint8_t> out) {
  ByteWriter w(out);
  for (size_t k = 0; k < db.fields.size(); ++k) {
    w.textAt(k * kRightsFieldEntrySize, kRightsFieldNameWidth, db.fields[k].name);
    w.byteAt(k * kRightsFieldEntrySize + kRightsFieldNameWidth, db.fields[k].mode);
  }
  w.byteAt(db.fields.size() * kRightsFieldEntrySize, 0);
}

}  // namespace tolmeris::permissions
