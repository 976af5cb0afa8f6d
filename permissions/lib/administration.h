// The administration of the permissions file: the profile being edited with
// its chain of authorised databases, and the work copy "permiss.tmp" that
// every edit goes to until the administrator confirms.
//
// The work copy is held open with no sharing for the whole administration,
// so that a second administrator (on this machine or another) meets it busy
// and waits or gives up. Confirming writes the work copy's content beside
// the permissions file and moves it over the file, after checking that the
// file is still the one copied in: an administration never writes over
// another one's changes, and the file is always the old one or the new one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "permissions_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::permissions {

// The file that the confirmed content is written to before it is moved over
// the permissions file.
inline constexpr char kSaveFileName[] = "permiss.new";

// A database of the profile being edited: registered (stored when the
// profile is written) or the pending choice, which is never written.
struct DatabaseNode {
  DatabaseEntry entry;
  bool registered = false;
};

// The profile being edited. The chain always ends with the one pending
// node; its name is empty while nothing is chosen.
class ProfileEditor {
 public:
  ProfileEditor() { chain_.push_back({}); }
  // A profile as stored: every database entry registered, then the pending node.
  ProfileEditor(std::string name, std::string password, const std::vector<DatabaseEntry>& databases);

  // The profile's name, trailing blanks removed.
  const std::string& name() const { return name_; }
  // The name of the record it was loaded from, as stored (it may end in
  // blanks); empty when it has no record.
  const std::string& storedName() const { return storedName_; }
  void setStoredName(std::string stored) { storedName_ = std::move(stored); }
  const std::string& password() const { return password_; }
  void setPassword(std::string password) { password_ = std::move(password); }

  // The names of "Database autorizzati": every registered node, and the
  // pending choice when there is one.
  std::vector<std::string> listedNames() const;
  int registeredCount() const;

  // The node of a listed name (registered or pending), or null.
  DatabaseNode* node(std::string_view database);
  bool isPending(std::string_view database) const;

  // A database chosen from "Database disponibili": false when it is listed
  // already (nothing changes). Otherwise it replaces the pending choice,
  // whose rights and fields start empty.
  bool choose(const std::string& database);

  enum class RegisterResult { stored, nothingSelected, needsConfirmation };
  // "&Registra" on the listed database `database` with the six rights:
  // the pending choice becomes registered and a new pending node follows; a
  // registered one is overwritten only with `overwrite` (after the
  // administrator's yes), else needsConfirmation and nothing changes.
  RegisterResult registerRights(std::string_view database, const std::array<uint8_t, kRightCount>& rights,
                                bool overwrite);

  // "&Elimina" on a listed database: the pending choice is emptied; a
  // registered node leaves the chain. False when it is not listed.
  bool remove(std::string_view database);

  // The record to write: the registered nodes in chain order, the pending
  // node left out.
  ProfileEntry toEntry() const;

 private:
  std::string name_;
  std::string storedName_;
  std::string password_;
  std::vector<DatabaseNode> chain_;  // the last is the pending node
};

// A profile name as the administration takes it: trailing blanks removed.
std::string withoutTrailingBlanks(std::string_view name);

// A stored profile's databases as the editor takes them, so that whatever it
// loaded it can write back: a right counts only when its byte is 1; field
// entries whose mode is neither 1 nor 2, or whose name is empty, are
// dropped; so are database entries with an empty name.
std::vector<DatabaseEntry> editableDatabases(const std::vector<DatabaseEntry>& stored);

// The mode stored for a field in a database node: names compared over the
// 30 characters of the file's field; 0 (active) when none is stored.
uint8_t storedFieldMode(const DatabaseEntry& entry, std::string_view field);

// The field entries of a database from the modes the administrator set, in
// list order: only the fields that are not active. nullopt when no field is
// left active (an empty list too): the profile could not see the database.
std::optional<std::vector<FieldEntry>> fieldEntriesFromModes(const std::vector<std::pair<std::string, uint8_t>>& modes);

// True when `typed` is the Administrator's password: its record's when the
// file has one, else the built-in one. The whole typed text counts: one
// longer than the stored field never matches.
bool administratorPasswordMatches(const PermissionsFile& file, std::string_view typed);

enum class AdminResult {
  ok,
  busy,                // a file held by another user (or the wait given up)
  cannotOpen,          // the permissions file cannot be opened or created
  cannotOpenWorkCopy,  // the work copy cannot be created
  damaged,             // the permissions file is no whole permissions file
  readFailed,
  writeFailed,
  changed,         // the permissions file changed since the copy-in: nothing written
  invalidProfile,  // a profile that the format cannot hold
};

// The work copy of one administration.
class WorkCopy {
 public:
  // Creates the permissions file with its header when it is missing, copies
  // it into a new work copy held with no sharing, and keeps its content to
  // compare at the save.
  static AdminResult open(FileSystem& fs, const std::string& path, std::unique_ptr<WorkCopy>* out);
  ~WorkCopy();
  WorkCopy(const WorkCopy&) = delete;
  WorkCopy& operator=(const WorkCopy&) = delete;

  const std::string& path() const { return path_; }
  std::string workPath() const;
  // The live profiles of the work copy, in file order, each name once.
  std::vector<std::string> liveNames() const;
  // The first live record of exactly this name, or nothing.
  std::optional<ProfileRecord> find(std::string_view name) const;
  // The profile as an editor: the first live record of exactly `name` (as
  // the list shows it, trailing blanks included), its name taken without
  // trailing blanks and its databases as editableDatabases() makes them; or
  // for "Administrator" without a record the built-in password; nothing for
  // another unknown name.
  std::optional<ProfileEditor> load(std::string_view name) const;

  // A new profile: its name NUL-padded to 30 bytes and 22 zero bytes.
  AdminResult insertProfile(const std::string& name);
  // One byte 0 at the start of the first live record of the name; ok also
  // when there is none.
  AdminResult markDeleted(std::string_view name);
  // The profile written: its old record marked deleted, the new one
  // appended. `replaces`, when given, names the record the profile was
  // loaded from, marked deleted too when it is stored under another name
  // (trailing blanks).
  AdminResult writeProfile(const ProfileEntry& profile, std::string_view replaces = {});

  // Replaces the permissions file with the work copy's content (written
  // beside it and moved over it). `fs` opens and moves the files (the
  // program's may wait for a file another user holds). changed: the file is
  // no longer the one copied in, and is left as it is.
  AdminResult save(FileSystem& fs);
  // Empties the work copy and lets it go (the destructor does it too).
  void close();

  // The bytes of the work copy as written so far.
  const std::string& content() const { return content_; }

 private:
  WorkCopy(std::string path, std::unique_ptr<File> work, std::string original);
  AdminResult append(const std::string& bytes);

  std::string path_;
  std::unique_ptr<File> work_;
  std::string original_;  // the permissions file as copied in
  std::string content_;   // the work copy
};

// Deletes the permissions file, the new content that a save cut short left
// beside it, and the work copy. The work copy is held with no sharing first,
// as an administration holds it, so that a reset and an administration (on
// any machine) never overlap: a reset meets an open administration busy (a
// waiting `fs` waits), and no save can move its file in after the reset.
// ok also when the file was missing; busy (nothing deleted) while an
// administration holds the work copy; cannotOpenWorkCopy when the work copy
// cannot be created; writeFailed when the file is still there.
AdminResult resetPermissions(FileSystem& fs, const std::string& path);

}  // namespace tolmeris::permissions
