/*
 * Keeps saved searches in a file of a header and variable-length records. walkRecords turns the
 * bytes into a Walk, which holds the records with their offsets and the end of the last whole one;
 * the updates open the file exclusively, walk it, and then append at that end or clear a record's
 * first byte. Records are not removed or moved, so an offset from the walk stays good while the
 * file is held open. Changing a search means appending a new record and clearing the old one.
 */
#include "tolmeris/profile_file.h"

#include <algorithm>
#include <cstring>

#include "tolmeris/byte_order.h"

namespace tolmeris::profiles {
namespace {

// A text field of `width` bytes up to its first NUL.
std::string fieldText(std::span<const uint8_t> bytes) {
  size_t n = 0;
  while (n < bytes.size() && bytes[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(bytes.data()), n);
}

// The opening of a file for an update: exclusive, the header put right when
// the file is new or shorter than it.
struct OpenForUpdate {
  std::unique_ptr<File> file;
  Walk walk;
  Outcome outcome = Outcome::done;
};

// A file held by someone else gets its own outcome, apart from other failures to open.
Outcome openFailure(FileError e) { return e == FileError::busy ? Outcome::gaveUp : Outcome::openFailed; }

bool readAll(File& f, std::string* bytes) {
  uint64_t size = 0;
  if (!f.size(&size)) return false;
  bytes->assign(static_cast<size_t>(size), '\0');
  // An empty file is a success with no bytes and needs no read.
  return size == 0 || f.readExact(0, bytes->data(), bytes->size());
}

std::span<const uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The file stays open in the result, so the walk still describes it when the caller writes. The
// walk holds copies of the texts and does not depend on the local `bytes`.
OpenForUpdate openForUpdate(FileSystem& fs, const std::string& path, OpenMode mode) {
  OpenForUpdate u;
  FileError e = FileError::none;
  u.file = fs.open(path, mode, Share::none, &e);
  if (!u.file) {
    u.outcome = e == FileError::notFound ? Outcome::openFailed : openFailure(e);
    return u;
  }
  std::string bytes;
  if (!readAll(*u.file, &bytes)) {
    u.outcome = Outcome::readFailed;
    return u;
  }
  u.walk = walkRecords(asBytes(bytes));
  return u;
}

// Writes `record` where the whole records end, putting the header first when
// the file lacks it. A torn tail is cut before the record goes down: a stop
// in the middle of the write must leave a torn record, never the first bytes
// of the new record completed by the old tail's bytes behind them.
bool appendAt(File& f, const Walk& walk, const std::string& record) {
  std::string bytes;
  uint64_t at = walk.wholeEnd;
  // walkRecords reports an end of 0 for a file shorter than the header, so what is there gets cut
  // away and the header and the record go down in one write.
  if (at < kHeaderSize) {
    bytes = encodeHeader();
    at = 0;
  }
  bytes += record;
  uint64_t size = 0;
  if (!f.size(&size)) return false;
  if (size > at && !(f.truncate(at) && f.flush())) return false;
  if (!f.write(at, bytes.data(), bytes.size())) return false;
  return f.flush();
}

bool sameSearch(const SavedSearch& r, const SavedSearch& s) {
  return r.active && r.database == s.database && r.shown == s.shown;
}

// The record that a withdrawal of `s` clears, or null.
const SavedSearch* findRecord(const Walk& walk, const SavedSearch& s) {
  // Two records may hold the same search under different labels, so one with the right label is
  // preferred; failing that, the first active record of the same search is taken. The pointer
  // leads into `walk` and lives no longer than it.
  for (const SavedSearch& r : walk.records)
    if (sameSearch(r, s) && r.label == s.label) return &r;
  for (const SavedSearch& r : walk.records)
    if (sameSearch(r, s)) return &r;
  return nullptr;
}

// With the first byte at zero the record counts as inactive, but its lengths remain, so
// walkRecords can still step over it.
bool clearValidByte(File& f, uint64_t offset) {
  const uint8_t zero = 0;
  return f.write(offset, &zero, 1) && f.flush();
}

}  // namespace

std::string encodeHeader() {
  std::string h(kHeaderSize, '\0');
  std::memcpy(h.data(), kHeaderText, sizeof kHeaderText - 1);
  return h;
}

// Both stored lengths count the closing zero: "ab" is stored with length 3. A name or label of
// full width fills its field without a zero, which fieldText allows for. A text that is too long
// is refused, not shortened, and `out` stays as it was.
bool encodeRecord(const SavedSearch& s, std::string* out) {
  if (s.database.size() > kNameWidth || s.label.size() > kLabelWidth || s.shown.size() > kMaxText ||
      s.engine.size() > kMaxText)
    return false;
  std::string r(kHeadSize, '\0');
  r[0] = 1;
  std::memcpy(r.data() + 1, s.database.data(), s.database.size());
  std::memcpy(r.data() + 21, s.label.data(), s.label.size());
  packWord(static_cast<uint32_t>(s.shown.size() + 1), r.data() + 81);
  r += s.shown;
  r += '\0';
  char l2[2];
  packWord(static_cast<uint32_t>(s.engine.size() + 1), l2);
  r.append(l2, 2);
  r += s.engine;
  r += '\0';
  *out = std::move(r);
  return true;
}

// Stops at the first record that does not fit and takes its start as the end of the whole ones.
// Inactive records are listed too. With lengths 3 and 1 a record takes kHeadSize + 6 bytes: both
// texts and the two bytes of the second length. The header's text is not compared.
Walk walkRecords(std::span<const uint8_t> file) {
  Walk w;
  if (file.size() < kHeaderSize) {
    w.wholeEnd = 0;
    w.torn = !file.empty();
    return w;
  }
  ByteReader in(file);
  size_t at = kHeaderSize;
  while (at < file.size()) {
    // A head, L1 bytes, L2, L2 bytes: each must lie within the file.
    if (!in.has(at, kHeadSize)) break;
    const size_t l1 = in.wordAt(at + 81);
    if (!in.has(at + kHeadSize, l1 + 2)) break;
    const size_t l2 = in.wordAt(at + kHeadSize + l1);
    if (!in.has(at + kHeadSize + l1 + 2, l2)) break;
    SavedSearch s;
    s.offset = at;
    s.active = file[at] == 1;
    s.database = fieldText(file.subspan(at + 1, kNameWidth));
    s.label = fieldText(file.subspan(at + 21, kLabelWidth));
    s.shown = fieldText(file.subspan(at + kHeadSize, l1));
    s.engine = fieldText(file.subspan(at + kHeadSize + l1 + 2, l2));
    w.records.push_back(std::move(s));
    at += kHeadSize + l1 + 2 + l2;
  }
  w.wholeEnd = at;
  w.torn = at < file.size();
  return w;
}

std::vector<SavedSearch> listed(const Walk& walk) {
  std::vector<SavedSearch> out;
  for (const SavedSearch& s : walk.records)
    if (s.active && !s.shown.empty()) out.push_back(s);
  return out;
}

std::string entryText(const SavedSearch& s, bool labelView) {
  return "[" + s.database + "] - " + (labelView ? s.label : s.shown);
}

// `walk` is emptied first, so after a failure it holds no records from an earlier call. A missing
// file has its own outcome, since it may just mean that nothing was saved yet.
Outcome readProfiles(FileSystem& fs, const std::string& path, Walk* walk) {
  *walk = Walk{};
  FileError e = FileError::none;
  auto f = fs.open(path, OpenMode::read, Share::read, &e);
  if (!f) return e == FileError::notFound ? Outcome::missing : openFailure(e);
  std::string bytes;
  if (!readAll(*f, &bytes)) return Outcome::readFailed;
  *walk = walkRecords(asBytes(bytes));
  return Outcome::done;
}

Outcome appendProfile(FileSystem& fs, const std::string& path, const SavedSearch& s) {
  std::string record;
  if (!encodeRecord(s, &record)) return Outcome::tooLong;
  OpenForUpdate u = openForUpdate(fs, path, OpenMode::openOrCreate);
  if (u.outcome != Outcome::done) return u.outcome;
  return appendAt(*u.file, u.walk, record) ? Outcome::done : Outcome::writeFailed;
}

// Clears one record per call; a further record of the same search stays active.
Outcome withdrawProfile(FileSystem& fs, const std::string& path, const SavedSearch& s) {
  OpenForUpdate u = openForUpdate(fs, path, OpenMode::readWrite);
  if (u.outcome != Outcome::done) return u.outcome;
  const SavedSearch* r = findRecord(u.walk, s);
  if (!r) return Outcome::noMatch;
  return clearValidByte(*u.file, r->offset) ? Outcome::done : Outcome::writeFailed;
}

Outcome relabelProfile(FileSystem& fs, const std::string& path, const SavedSearch& old, const SavedSearch& changed) {
  std::string record;
  if (!encodeRecord(changed, &record)) return Outcome::tooLong;
  OpenForUpdate u = openForUpdate(fs, path, OpenMode::readWrite);
  if (u.outcome != Outcome::done) return u.outcome;
  const SavedSearch* r = findRecord(u.walk, old);
  if (!r) return Outcome::noMatch;
  // The new record goes down before the old one is cleared, so a stop in between leaves both and
  // not neither. The append cuts only behind the whole records, so `r->offset` still holds.
  if (!appendAt(*u.file, u.walk, record)) return Outcome::writeFailed;
  return clearValidByte(*u.file, r->offset) ? Outcome::done : Outcome::writeFailed;
}

// Texts too long for the block are cut so that the closing zero fits. Only these two fields of the
// block are touched.
void fillRecallTexts(const SavedSearch& s, ProfiloRicerca* block) {
  const size_t shown = std::min(s.shown.size(), sizeof block->query - 1);
  std::memcpy(block->query, s.shown.data(), shown);
  block->query[shown] = '\0';
  const size_t name = std::min(s.database.size(), kNameWidth);
  std::memcpy(block->nomeDB, s.database.data(), name);
  block->nomeDB[name] = '\0';
}

}  // namespace tolmeris::profiles
