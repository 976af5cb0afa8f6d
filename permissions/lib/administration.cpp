#include "administration.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace tolmeris::permissions {

namespace {

std::span<const uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Wipes a string that held passwords when it goes.
struct WipedOnExit {
  std::string& s;
  ~WipedOnExit() { wipe(s.data(), s.size()); }
};

AdminResult openFailure(FileError error) {
  return error == FileError::busy ? AdminResult::busy : AdminResult::cannotOpen;
}

AdminResult workCopyFailure(FileError error) {
  return error == FileError::busy ? AdminResult::busy : AdminResult::cannotOpenWorkCopy;
}

// The file that new content is written to before it is moved over the file.
std::string besideFile(const std::string& path) {
  const std::string work = permissionsWorkFile(path);
  return work.substr(0, work.size() - std::strlen(kWorkFileName)) + kSaveFileName;
}

// A walk that reads no record's database entries (no profile has an empty name).
const std::string kNoProfile;

// Far beyond any installation's profiles.
constexpr uint64_t kFileLimit = uint64_t(256) << 20;

}  // namespace

// ---- The profile being edited

ProfileEditor::ProfileEditor(std::string name, std::string password, const std::vector<DatabaseEntry>& databases)
    : name_(std::move(name)), password_(std::move(password)) {
  for (const DatabaseEntry& db : databases) chain_.push_back({db, true});
  chain_.push_back({});
}

std::vector<std::string> ProfileEditor::listedNames() const {
  std::vector<std::string> names;
  for (const DatabaseNode& n : chain_) {
    if (n.registered || !n.entry.name.empty()) names.push_back(n.entry.name);
  }
  return names;
}

int ProfileEditor::registeredCount() const {
  return static_cast<int>(
      std::count_if(chain_.begin(), chain_.end(), [](const DatabaseNode& n) { return n.registered; }));
}

DatabaseNode* ProfileEditor::node(std::string_view database) {
  if (database.empty()) return nullptr;
  for (DatabaseNode& n : chain_) {
    if (n.entry.name == database) return &n;
  }
  return nullptr;
}

bool ProfileEditor::isPending(std::string_view database) const {
  return !database.empty() && chain_.back().entry.name == database;
}

bool ProfileEditor::choose(const std::string& database) {
  if (database.empty() || node(database)) return false;
  chain_.back() = {};
  chain_.back().entry.name = database;
  return true;
}

ProfileEditor::RegisterResult ProfileEditor::registerRights(std::string_view database,
                                                            const std::array<uint8_t, kRightCount>& rights,
                                                            bool overwrite) {
  DatabaseNode* n = node(database);
  if (!n) return RegisterResult::nothingSelected;
  if (n->registered) {
    if (!overwrite) return RegisterResult::needsConfirmation;
    n->entry.rights = rights;
    return RegisterResult::stored;
  }
  n->entry.rights = rights;
  n->registered = true;
  chain_.push_back({});
  return RegisterResult::stored;
}

bool ProfileEditor::remove(std::string_view database) {
  DatabaseNode* n = node(database);
  if (!n) return false;
  if (!n->registered) {
    chain_.back() = {};
    return true;
  }
  chain_.erase(chain_.begin() + (n - chain_.data()));
  return true;
}

ProfileEntry ProfileEditor::toEntry() const {
  ProfileEntry profileEntry{name_, password_, {}};
  for (const DatabaseNode& n : chain_) {
    if (n.registered) profileEntry.databases.push_back(n.entry);
  }
  return profileEntry;
}

uint8_t storedFieldMode(const DatabaseEntry& entry, std::string_view field) {
  const std::string_view key = field.substr(0, std::min(field.size(), kFieldNameWidth));
  for (const FieldEntry& f : entry.fields) {
    if (std::string_view(f.name).substr(0, std::min(f.name.size(), kFieldNameWidth)) == key) return f.mode;
  }
  return 0;
}

std::optional<std::vector<FieldEntry>> fieldEntriesFromModes(
    const std::vector<std::pair<std::string, uint8_t>>& modes) {
  const bool anyActive = std::any_of(modes.begin(), modes.end(), [](const auto& m) { return m.second == 0; });
  if (!anyActive) return std::nullopt;
  std::vector<FieldEntry> entries;
  for (const auto& [name, mode] : modes) {
    if (mode != 0) entries.push_back({name.substr(0, std::min(name.size(), kFieldNameWidth)), mode});
  }
  return entries;
}

std::string withoutTrailingBlanks(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name);
}

std::vector<DatabaseEntry> editableDatabases(const std::vector<DatabaseEntry>& stored) {
  std::vector<DatabaseEntry> databases;
  databases.reserve(stored.size());
  for (const DatabaseEntry& db : stored) {
    if (db.name.empty()) continue;
    DatabaseEntry entry;
    entry.name = db.name;
    for (int k = 0; k < kRightCount; ++k) entry.rights[k] = db.rights[k] == 1 ? 1 : 0;
    for (const FieldEntry& f : db.fields) {
      if (!f.name.empty() && (f.mode == 1 || f.mode == 2)) entry.fields.push_back(f);
    }
    databases.push_back(std::move(entry));
  }
  return databases;
}

bool administratorPasswordMatches(const PermissionsFile& file, std::string_view typed) {
  if (const ProfileRecord* record = file.find(kAdministrator)) return record->password.matches(typed);
  const StoredPassword builtIn(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kBuiltInPassword), sizeof kBuiltInPassword - 1));
  return builtIn.matches(typed);
}

// ---- The work copy

WorkCopy::WorkCopy(std::string path, std::unique_ptr<File> work, std::string original)
    : path_(std::move(path)), work_(std::move(work)), original_(std::move(original)), content_(original_) {}

WorkCopy::~WorkCopy() {
  close();
  wipe(original_.data(), original_.size());
  wipe(content_.data(), content_.size());
}

std::string WorkCopy::workPath() const {
  return permissionsWorkFile(path_);
}

AdminResult WorkCopy::open(FileSystem& fs, const std::string& path, std::unique_ptr<WorkCopy>* out) {
  out->reset();
  // The work copy first: while another administration holds it, nothing
  // else is touched, the permissions file's creation included.
  FileError error = FileError::none;
  auto work = fs.open(permissionsWorkFile(path), OpenMode::createAlways, Share::none, &error);
  if (!work) return workCopyFailure(error);
  const std::string beside = besideFile(path);
  if (!fs.exists(path)) {
    // Made whole beside and moved in: a crash leaves no file or a whole one.
    FileError createError = FileError::none;
    if (!replaceFileContentVia(fs, path, beside, permissionsHeader(), &createError)) {
      fs.remove(beside);
      return createError == FileError::busy ? AdminResult::busy : AdminResult::writeFailed;
    }
  }
  std::string original;
  WipedOnExit wiped{original};
  {
    auto file = fs.open(path, OpenMode::read, Share::read, &error);
    if (!file) return openFailure(error);
    uint64_t size = 0;
    if (!file->size(&size) || size > kFileLimit) return AdminResult::readFailed;
    original.resize(static_cast<size_t>(size));
    if (size && !file->readExact(0, original.data(), original.size())) return AdminResult::readFailed;
  }
  // An append behind a cut record would never be reached: a damaged file
  // is refused, never taken for an empty one.
  if (readPermissionsFile(asBytes(original), &kNoProfile).damaged()) return AdminResult::damaged;
  if (!original.empty() && !work->write(0, original.data(), original.size())) return AdminResult::writeFailed;
  if (!work->flush()) return AdminResult::writeFailed;
  out->reset(new WorkCopy(path, std::move(work), original));
  return AdminResult::ok;
}

std::vector<std::string> WorkCopy::liveNames() const {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (std::string& name : readPermissionsFile(asBytes(content_), &kNoProfile).liveNames()) {
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  return names;
}

std::optional<ProfileRecord> WorkCopy::find(std::string_view name) const {
  const std::string wanted(name);
  const PermissionsFile file = readPermissionsFile(asBytes(content_), &wanted);
  if (const ProfileRecord* r = file.find(name)) return *r;
  return std::nullopt;
}

std::optional<ProfileEditor> WorkCopy::load(std::string_view name) const {
  if (auto record = find(name)) {
    // The stored password cut at its first NUL: read back from the record's bytes.
    const size_t at = static_cast<size_t>(record->offset) + kProfileNameWidth;
    std::string password(content_.data() + at, kPasswordWidth);
    password.resize(std::min(password.find('\0'), kPasswordWidth));
    // The built-in profile has every right: its databases, if a record has
    // any, mean nothing and are never written back.
    const std::string name = withoutTrailingBlanks(record->name);
    ProfileEditor editor(name, password,
                         name == kAdministrator ? std::vector<DatabaseEntry>{} : editableDatabases(record->databases));
    editor.setStoredName(record->name);
    wipe(password.data(), password.size());
    return editor;
  }
  if (name == kAdministrator) return ProfileEditor(kAdministrator, kBuiltInPassword, {});
  return std::nullopt;
}

AdminResult WorkCopy::append(const std::string& bytes) {
  if (!work_) return AdminResult::writeFailed;
  if (!work_->write(content_.size(), bytes.data(), bytes.size()) || !work_->flush()) return AdminResult::writeFailed;
  content_ += bytes;
  return AdminResult::ok;
}

AdminResult WorkCopy::insertProfile(const std::string& name) {
  auto record = encodeProfile({name, "", {}});
  if (!record) return AdminResult::invalidProfile;
  return append(*record);
}

AdminResult WorkCopy::markDeleted(std::string_view name) {
  const PermissionsFile file = readPermissionsFile(asBytes(content_), &kNoProfile);
  const ProfileRecord* record = file.find(name);
  if (!record) return AdminResult::ok;
  if (!work_) return AdminResult::writeFailed;
  const char zero = 0;
  if (!work_->write(record->offset, &zero, 1) || !work_->flush()) return AdminResult::writeFailed;
  content_[static_cast<size_t>(record->offset)] = '\0';
  return AdminResult::ok;
}

AdminResult WorkCopy::writeProfile(const ProfileEntry& profile, std::string_view replaces) {
  auto record = encodeProfile(profile);
  if (!record) return AdminResult::invalidProfile;
  WipedOnExit wiped{*record};
  if (!replaces.empty() && replaces != profile.name) {
    const AdminResult marked = markDeleted(replaces);
    if (marked != AdminResult::ok) return marked;
  }
  const AdminResult marked = markDeleted(profile.name);
  if (marked != AdminResult::ok) return marked;
  return append(*record);
}

AdminResult WorkCopy::save(FileSystem& fs) {
  if (!work_) return AdminResult::writeFailed;
  {
    // The file as it is now, read while no one writes it.
    FileError error = FileError::none;
    auto file = fs.open(path_, OpenMode::read, Share::read, &error);
    if (!file) {
      // Gone (a reset meanwhile) is a change; held is a wait given up.
      if (error == FileError::notFound || !fs.exists(path_)) return AdminResult::changed;
      return openFailure(error);
    }
    uint64_t size = 0;
    if (!file->size(&size)) return AdminResult::readFailed;
    if (size != original_.size()) return AdminResult::changed;
    std::string now(static_cast<size_t>(size), '\0');
    WipedOnExit wiped{now};
    if (size && !file->readExact(0, now.data(), now.size())) return AdminResult::readFailed;
    if (now != original_) return AdminResult::changed;
  }
  const std::string beside = besideFile(path_);
  FileError createError = FileError::none;
  if (!replaceFileContentVia(fs, path_, beside, content_, &createError)) {
    fs.remove(beside);
    return createError == FileError::busy ? AdminResult::busy : AdminResult::writeFailed;
  }
  // The file is now the work copy: a second save from here writes over this one.
  original_ = content_;
  return AdminResult::ok;
}

void WorkCopy::close() {
  if (!work_) return;
  // The work copy held every password: it is left empty.
  work_->truncate(0);
  work_->flush();
  work_.reset();
}

AdminResult resetPermissions(FileSystem& fs, const std::string& path) {
  // The work copy first, held as an administration holds it: while one is
  // open (here or on another machine) the reset waits or gives up, and
  // while the reset runs no administration begins and no save moves its
  // content over the file, which would bring the permissions back.
  const std::string workPath = permissionsWorkFile(path);
  FileError error = FileError::none;
  auto work = fs.open(workPath, OpenMode::createAlways, Share::none, &error);
  if (!work) return workCopyFailure(error);
  AdminResult result = AdminResult::ok;
  if (fs.exists(path) && !fs.remove(path) && fs.exists(path)) result = AdminResult::writeFailed;
  // The content of a save cut short holds every password in clear.
  const std::string beside = besideFile(path);
  if (fs.exists(beside)) fs.remove(beside);
  // Opened empty, it goes now; should another administration open it first,
  // that one empties it when it ends.
  work.reset();
  fs.remove(workPath);
  return result;
}

}  // namespace tolmeris::permissions
