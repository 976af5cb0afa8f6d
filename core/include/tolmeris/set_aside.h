// Files set aside by a redefinition or a database deletion, and the repair
// of one cut short.
//
// Both commands move every data file of the database out of the way, under
// its name with ".del" added, before they commit: a failure or a crash before
// the commit can then give every file back. Their journal (recovery.tmp,
// under the blank consistency mark) says what they do:
// - its first record lists the files set aside, the second the files that
//   the command creates where none stood (taken away again when it is
//   undone);
// - a redefinition appends the definition that it commits once every file is
//   in place, and only then writes it over fdef.def.
// The repair of such a journal finishes a redefinition whose committed
// definition stands whole in the journal (the definition written from it, the
// files set aside removed) and undoes everything else: the created files go,
// the files set aside come back. A deletion commits by removing fdef.def
// itself, so a deletion's journal found beside a definition is always undone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"
#include "tolmeris/key_update.h"
#include "tolmeris/open_database.h"
#include "tolmeris/recovery_journal.h"

namespace tolmeris::setaside {

// Operations of the journal.
inline constexpr int16_t kRedefinition = 15;
inline constexpr int16_t kDatabaseDeletion = 16;
inline bool isSetAsideOperation(int operation) {
  return operation == kRedefinition || operation == kDatabaseDeletion;
}

// Kinds of its records.
inline constexpr int16_t kAsideFiles = 20;
inline constexpr int16_t kCreatedFiles = 21;
inline constexpr int16_t kCommittedDefinition = 22;

// The name a file has while it is set aside.
std::string asideName(const std::string& name);

// File names of the database folder (no folder part).
struct Plan {
  std::vector<std::string> aside;    // present, and moved aside
  std::vector<std::string> created;  // absent, and made by the command
  bool operator==(const Plan&) const = default;
};

// The first two records of the journal.
std::string encodePlan(int16_t database, int16_t operation, const Plan& plan);
// The record of the committed definition.
std::string encodeCommitted(int16_t database, std::string_view definition);

// What a journal of such a command says. Nothing when it is of another
// operation, or names anything but a plain file name of the folder (a
// damaged journal moves no file).
struct Journalled {
  int16_t operation = 0;
  Plan plan;
  std::optional<std::string> committed;  // whole, or not there
};
std::optional<Journalled> readJournalled(std::span<const journal::RecordRecovery> records);

// Removes the created files and moves back the files set aside (`folder`
// ends with the separator). Each that cannot be is reported ("F008" with its
// path) and the others are done; false when one was left. Running it again
// goes on from there.
bool undo(FileSystem& fs, const std::string& folder, const Plan& plan, const keyupdate::Report& report);
// Removes the files set aside that are still there; those that cannot be
// removed stay (they belong to no database). True when none is left.
bool removeAside(FileSystem& fs, const std::string& folder, const Plan& plan);

// The repair of a database whose journal is such a command's, under the
// database lock (the mark blank): finishes or undoes it as above. The mark
// is left to the caller. Failures are reported ("F008").
bool repair(const LockedDatabase& db, const Journalled& journalled, const keyupdate::Report& report);

// The files that a finished command set aside and could not remove, as its
// journal names them: removed now (the mark is "T", or the definition is
// gone, and the journal left beside them is the last one). False when one
// stays; true too when there is no such journal.
bool sweepFinished(FileSystem& fs, const std::string& folder);

}  // namespace tolmeris::setaside
