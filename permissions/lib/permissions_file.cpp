/*
 * Turns the permissions file's bytes into records and profiles back into bytes. The reading walk
 * keeps each record's offset and length, and the encoder writes the layout that the walk expects,
 * with both taking right positions from one function. Storing a profile joins the two: the record
 * is encoded first, then the file is read and walked, the earlier record is cleared in memory, the
 * new one is appended and the result replaces the file through the work file. The calls share no
 * state but the file itself.
 */
#include "permissions_file.h"

#include <cstring>

#include "tolmeris/byte_order.h"

namespace tolmeris::permissions {

std::optional<size_t> storedRightOffset(int code) {
  if (code < 1 || code > kRightCount) return std::nullopt;
  // Code 1 gives byte 20, the first after the 20-byte name, and code 6 gives byte 25.
  return size_t(19 + code);
}

void wipe(void* data, size_t size) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

StoredPassword::StoredPassword(std::span<const uint8_t> field) {
  // A shorter field leaves the remaining bytes at the zeros the member starts with; a longer one
  // is cut at 20.
  const size_t n = field.size() < bytes_.size() ? field.size() : bytes_.size();
  for (size_t i = 0; i < n; ++i) bytes_[i] = field[i];
}

bool StoredPassword::matches(std::string_view typed) const {
  // An overlong text sets the difference here instead of returning, so the loop below still runs
  // its full 20 rounds.
  unsigned diff = typed.size() > kPasswordWidth ? 1u : 0u;
  unsigned ended = 0;  // 1 once the stored text's NUL has been passed
  for (size_t i = 0; i < kPasswordWidth; ++i) {
    const unsigned s = bytes_[i];
    ended |= unsigned(s == 0);
    // While `ended` is 0, ended - 1u wraps to all ones and keeps the byte; once it is 1 the mask
    // is 0.
    const unsigned stored = s & (ended - 1u);  // bytes after the NUL count as 0
    const bool inTyped = i < typed.size();
    const unsigned t = inTyped ? static_cast<uint8_t>(typed[i]) : 0u;
    diff |= stored ^ t;
    // Without this, a typed "r" followed by a NUL would equal a stored "r", since both sides give
    // 0 at index 1.
    diff |= unsigned(inTyped && t == 0);  // a NUL inside the typed text matches nothing
  }
  return diff == 0;
}

const ProfileRecord* PermissionsFile::find(std::string_view name) const {
  for (const ProfileRecord& r : records) {
    // The pointer leads into `records`, so it holds only while that vector is neither changed nor
    // destroyed.
    if (r.live && r.name == name) return &r;
  }
  return nullptr;
}

std::vector<std::string> PermissionsFile::liveNames() const {
  std::vector<std::string> names;
  for (const ProfileRecord& r : records) {
    if (r.live) names.push_back(r.name);
  }
  return names;
}

namespace {

// The database entry at `at`, when the whole of it lies inside the file.
// Without `decode` its extent alone is checked and an empty entry given.
std::optional<DatabaseEntry> readDatabaseEntry(ByteReader& file, size_t at, size_t* next, bool decode = true) {
  if (!file.has(at, kDatabaseEntrySize)) return std::nullopt;
  // The entry's head must be known to lie inside the file before its count is read. An entry with
  // two fields then spans 52 + 2 x 31 = 114 bytes.
  const size_t fieldCount = file.wordAt(at + kCountOffset);
  const size_t fieldsAt = at + kDatabaseEntrySize;
  if (!file.has(fieldsAt, fieldCount * kFieldEntrySize)) return std::nullopt;
  DatabaseEntry entry;
  if (!decode) {
    *next = fieldsAt + fieldCount * kFieldEntrySize;
    return entry;
  }
  entry.name = file.textAt(at, kDatabaseNameWidth);
  for (int code = 1; code <= kRightCount; ++code) {
    // The offset is used unchecked because the loop stays within codes 1 to 6, which all have one.
    entry.rights[code - 1] = file.byteAt(at + *storedRightOffset(code));
  }
  entry.fields.reserve(fieldCount);
  for (size_t k = 0; k < fieldCount; ++k) {
    const size_t f = fieldsAt + k * kFieldEntrySize;
    entry.fields.push_back({file.textAt(f, kFieldNameWidth), file.byteAt(f + kFieldNameWidth)});
  }
  *next = fieldsAt + fieldCount * kFieldEntrySize;
  return entry;
}

}  // namespace

PermissionsFile readPermissionsFile(std::span<const uint8_t> bytes, const std::string* onlyProfile) {
  PermissionsFile out;
  if (bytes.size() < kHeaderSize) {
    out.shortHeader = true;
    return out;
  }
  ByteReader file(bytes);
  size_t at = kHeaderSize;
  // A file of exactly 512 bytes skips the loop: no records, and not damaged.
  while (at < bytes.size()) {
    if (!file.has(at, kRecordHeadSize)) {
      // `at` is at least 512 here, so a noted truncation cannot be mistaken for 0, which means
      // none.
      out.truncatedAt = at;
      break;
    }
    ProfileRecord record;
    record.offset = at;
    // The first byte of the name doubles as the live flag, which works because the encoder refuses
    // an empty name.
    record.live = file.byteAt(at) != 0;
    record.name = file.textAt(at, kProfileNameWidth);
    record.password = StoredPassword(file.bytesAt(at + kProfileNameWidth, kPasswordWidth));
    const size_t count = file.wordAt(at + kCountOffset);
    size_t next = at + kRecordHeadSize;
    bool whole = true;
    // The current record is not in `out` yet, so find sees only earlier ones and turns a second
    // live record of the same name away.
    const bool decode = !onlyProfile || (record.live && record.name == *onlyProfile && !out.find(*onlyProfile));
    if (decode) record.databases.reserve(count);
    for (size_t k = 0; k < count && whole; ++k) {
      // Entries vary in size, so even a record that is not decoded must be stepped through to
      // learn where the next one starts.
      auto entry = readDatabaseEntry(file, next, &next, decode);
      if (!entry)
        whole = false;
      else if (decode)
        record.databases.push_back(std::move(*entry));
    }
    if (!whole) {
      out.truncatedAt = at;
      break;
    }
    // One database with one field gives 52 + 52 + 31 = 135 bytes.
    record.length = next - at;
    out.records.push_back(std::move(record));
    at = next;
  }
  return out;
}

std::string permissionsHeader() {
  ByteBuilder b;
  b.append(kHeaderTag, sizeof kHeaderTag);  // the tag and its NUL
  b.padTo(kHeaderSize);
  return b.take();
}

namespace {

bool fitsText(std::string_view text, size_t width, bool mayBeEmpty) {
  if (text.size() > width || (!mayBeEmpty && text.empty())) return false;
  // Reading cuts a text at its first NUL, so a name with one inside would come back shorter, and a
  // leading one would mark the record deleted.
  return text.find('\0') == std::string_view::npos;
}

void appendText(ByteBuilder& b, std::string_view text, size_t width) {
  // padTo is given a size of the whole buffer, not of the field, so the start is taken before the
  // text is added.
  const size_t start = b.size();
  b.append(text);
  b.padTo(start + width);
}

}  // namespace

std::optional<std::string> encodeProfile(const ProfileEntry& profile) {
  if (!fitsText(profile.name, kProfileNameWidth, false) || !fitsText(profile.password, kPasswordWidth, true)) {
    return std::nullopt;
  }
  // The built-in profile has every right: its record is a head only.
  if (profile.name == kAdministrator && !profile.databases.empty()) return std::nullopt;
  if (profile.databases.size() > 0xFFFF) return std::nullopt;
  ByteBuilder b;
  appendText(b, profile.name, kProfileNameWidth);
  appendText(b, profile.password, kPasswordWidth);
  // Name and password fill 30 + 20 = 50 bytes, which puts this count at kCountOffset, where the
  // walk reads it.
  b.appendWord(static_cast<uint32_t>(profile.databases.size()));
  for (const DatabaseEntry& db : profile.databases) {
    if (!fitsText(db.name, kDatabaseNameWidth, false) || db.fields.size() > 0xFFFF) return std::nullopt;
    // The zeroed array supplies bytes 26 to 49, between the last right and the count, which
    // nothing below writes.
    uint8_t head[kDatabaseEntrySize] = {};
    ByteWriter w(head, sizeof head);
    w.textAt(0, kDatabaseNameWidth, db.name);
    for (int code = 1; code <= kRightCount; ++code) {
      if (db.right(code) > 1) return std::nullopt;
      w.byteAt(*storedRightOffset(code), db.right(code));
    }
    w.wordAt(kCountOffset, static_cast<uint32_t>(db.fields.size()));
    b.append(head, sizeof head);
    for (const FieldEntry& field : db.fields) {
      if (!fitsText(field.name, kFieldNameWidth, false) || (field.mode != 1 && field.mode != 2)) return std::nullopt;
      appendText(b, field.name, kFieldNameWidth);
      b.appendByte(field.mode);
    }
  }
  return b.take();
}

std::optional<std::string> buildPermissionsFile(const std::vector<FileRecord>& records) {
  std::string file = permissionsHeader();
  for (const FileRecord& r : records) {
    auto bytes = encodeProfile(r.profile);
    if (!bytes) return std::nullopt;
    // A record has at least its 52-byte head, so index 0 exists. Its length stays as it was, and
    // the walk can still step over it.
    if (!r.live) (*bytes)[0] = '\0';
    file += *bytes;
  }
  return file;
}

namespace {

WriteResult openFailure(FileError error) {
  return error == FileError::busy ? WriteResult::busy : WriteResult::cannotOpen;
}

}  // namespace

WriteResult createPermissionsFile(FileSystem& fs, const std::string& path) {
  FileError error = FileError::none;
  auto file = fs.open(path, OpenMode::createNew, Share::none, &error);
  if (!file) return openFailure(error);
  const std::string header = permissionsHeader();
  if (!file->write(0, header.data(), header.size()) || !file->flush()) return WriteResult::writeFailed;
  return WriteResult::ok;
}

std::string permissionsWorkFile(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  // "tolm_000\permiss.ini" gives "tolm_000\permiss.tmp"; a path without a separator gives the bare
  // work file name.
  return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + kWorkFileName;
}

WriteResult storeProfile(FileSystem& fs, const std::string& path, const ProfileEntry& profile) {
  auto record = encodeProfile(profile);
  if (!record) return WriteResult::invalidProfile;
  struct Wiped {
    std::string& s;
    ~Wiped() { wipe(s.data(), s.size()); }
  };
  // Declared after the string it refers to, the guard is destroyed before it, so the bytes are
  // wiped on each return path while the string still exists.
  Wiped wipeRecord{*record};
  std::string content;
  Wiped wipeContent{content};
  {
    // The exclusive handle is confined to this block, so that it is gone before the file is
    // replaced below.
    FileError error = FileError::none;
    auto file = fs.open(path, OpenMode::read, Share::none, &error);
    if (!file) return openFailure(error);
    uint64_t size = 0;
    // The 2 GiB limit also keeps the casts to size_t exact where that type has 32 bits.
    if (!file->size(&size) || size > (uint64_t(1) << 31)) return WriteResult::readFailed;
    // The whole new contents fit in the buffer: no copy of it is left unwiped.
    content.reserve(static_cast<size_t>(size) + record->size());
    content.resize(static_cast<size_t>(size));
    if (size && !file->readExact(0, content.data(), content.size())) return WriteResult::readFailed;
  }
  const PermissionsFile walked =
      readPermissionsFile({reinterpret_cast<const uint8_t*>(content.data()), content.size()});
  if (walked.damaged()) return WriteResult::damaged;
  const ProfileRecord* old = walked.find(profile.name);
  // The walk started at the first byte of `content`, so the record's offset is also its index
  // here.
  if (old) content[static_cast<size_t>(old->offset)] = '\0';
  content += *record;
  FileError createError = FileError::none;
  if (replaceFileContentVia(fs, path, permissionsWorkFile(path), content, &createError)) return WriteResult::ok;
  // Failures other than a busy work file, including those that leave createError at none, count as
  // failed writes.
  return createError == FileError::busy ? WriteResult::busy : WriteResult::writeFailed;
}

}  // namespace tolmeris::permissions
