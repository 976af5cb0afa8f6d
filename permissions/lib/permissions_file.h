// The permissions file "tolm_000\permiss.ini": a 512-byte header, then profile
// records back to back up to the end of the file. A record is a 52-byte head
// (30-byte name, 20-byte password, word count of database entries), then its
// database entries: a 52-byte head (20-byte name, six right bytes, 24 zero
// bytes, word count of field entries), then 31-byte field entries (30-byte
// name, mode byte). Texts are NUL-padded; a text that fills its field has no
// NUL. A record whose first byte is 0 is deleted. The file only grows: a
// changed profile is appended and its earlier record marked deleted.
//
// Passwords are kept in clear: the installed files and every reader rely on
// that. What this code adds is care: every walk stays inside the file,
// passwords compare over their whole length in constant time, and the buffers
// that held them are wiped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris::permissions {

inline constexpr char kFileName[] = "permiss.ini";
inline constexpr char kWorkFileName[] = "permiss.tmp";
inline constexpr char kHeaderTag[] = "Tolmeris Permission file";
inline constexpr size_t kHeaderSize = 512;
inline constexpr size_t kRecordHeadSize = 52;
inline constexpr size_t kProfileNameWidth = 30;
inline constexpr size_t kPasswordWidth = 20;
inline constexpr size_t kDatabaseEntrySize = 52;
inline constexpr size_t kDatabaseNameWidth = 20;
inline constexpr size_t kFieldEntrySize = 31;
inline constexpr size_t kFieldNameWidth = 30;
inline constexpr size_t kCountOffset = 50;  // of a record head and of a database entry
inline constexpr int kRightCount = 6;       // stored rights: operations 1 to 6

// The built-in profile: every right, and the password below while the file
// holds no record of its own for it.
inline constexpr char kAdministrator[] = "Administrator";
inline constexpr char kBuiltInPassword[] = "BelmoRix";

// Where the right of operation `code` (1 to 6) lies in a database entry: byte
// 19 + code. nullopt for any other code. Reader and writer both go through it.
std::optional<size_t> storedRightOffset(int code);

// Overwrites memory that held a password so that the compiler cannot drop it.
void wipe(void* data, size_t size);

// A stored password field: the 20 bytes as the file holds them, wiped when
// the object goes.
class StoredPassword {
 public:
  StoredPassword() = default;
  explicit StoredPassword(std::span<const uint8_t> field);
  StoredPassword(const StoredPassword&) = default;
  StoredPassword& operator=(const StoredPassword&) = default;
  ~StoredPassword() { wipe(bytes_.data(), bytes_.size()); }

  // True when `typed` equals the stored password cut at its first NUL. Every
  // stored byte is looked at whatever the texts are; a typed password longer
  // than the field never matches (it is not cut to fit).
  bool matches(std::string_view typed) const;

 private:
  std::array<uint8_t, kPasswordWidth> bytes_{};
};

struct FieldEntry {
  std::string name;  // up to 30 characters
  uint8_t mode = 0;  // 1 view only, 2 hidden
  bool operator==(const FieldEntry&) const = default;
};

struct DatabaseEntry {
  std::string name;  // up to 20 characters
  // The right of operation n at rights[n - 1], 0 or 1 as stored.
  std::array<uint8_t, kRightCount> rights{};
  std::vector<FieldEntry> fields;
  uint8_t right(int code) const { return code >= 1 && code <= kRightCount ? rights[code - 1] : 0; }
  bool operator==(const DatabaseEntry&) const = default;
};

// A profile record as the walk finds it.
struct ProfileRecord {
  uint64_t offset = 0;  // of its first byte in the file
  uint64_t length = 0;
  bool live = false;
  std::string name;  // cut at the first NUL
  StoredPassword password;
  std::vector<DatabaseEntry> databases;
};

struct PermissionsFile {
  std::vector<ProfileRecord> records;  // the whole records, live and deleted, in file order
  bool shortHeader = false;            // the file is shorter than its header
  uint64_t truncatedAt = 0;            // start of a last record that runs past the end; 0 = none

  // Damaged: no header, or bytes at the end that are no whole record.
  bool damaged() const { return shortHeader || truncatedAt != 0; }
  // The first live record of exactly this name (letter case counts), or null.
  const ProfileRecord* find(std::string_view name) const;
  // The names of the live records, in file order.
  std::vector<std::string> liveNames() const;
};

// Walks the records of a whole file (header included). A record counts only
// when the whole of it lies inside the file; the first one that does not ends
// the walk and is noted as truncation. With `onlyProfile`, the database
// entries of the first live record of that name alone are read (a login
// needs no other's); every other record then has its head only (name,
// password, extent), so that a large file is walked in little time.
PermissionsFile readPermissionsFile(std::span<const uint8_t> file, const std::string* onlyProfile = nullptr);

// What a profile record is built from.
struct ProfileEntry {
  std::string name;
  std::string password;
  std::vector<DatabaseEntry> databases;
};

// The 512-byte header of a new file.
std::string permissionsHeader();

// The bytes of one record; nullopt when the profile does not fit the format
// (empty name or one of more than 30 characters, a password of more than 20,
// a database name of more than 20 or empty, a field name of more than 30 or
// empty, a mode other than 1 or 2, a right other than 0 or 1, more than
// 65535 entries, a NUL inside a text).
std::optional<std::string> encodeProfile(const ProfileEntry& profile);

// A whole file: the header and the records in order; a record whose `live`
// flag is false is written deleted. nullopt as encodeProfile.
struct FileRecord {
  ProfileEntry profile;
  bool live = true;
};
std::optional<std::string> buildPermissionsFile(const std::vector<FileRecord>& records);

enum class WriteResult { ok, cannotOpen, busy, damaged, invalidProfile, readFailed, writeFailed };

// Creates the file with its header; fails when it exists.
WriteResult createPermissionsFile(FileSystem& fs, const std::string& path);

// Writes a changed or new profile: its record appended, and the first live
// record of the same name before it marked deleted (one byte 0). The new
// contents are written whole beside the file (kWorkFileName in its folder)
// and moved over it, so that the file is the old one or the new one, never
// anything between. The file is read while no one else holds it, and while
// one administrator's new contents are written a second one's write meets
// the work file held (busy). A damaged file is refused: an append behind a
// cut record would never be reached.
WriteResult storeProfile(FileSystem& fs, const std::string& path, const ProfileEntry& profile);

// The work file of the permissions file at `path`: kWorkFileName beside it.
std::string permissionsWorkFile(const std::string& path);

}  // namespace tolmeris::permissions
