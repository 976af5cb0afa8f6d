// The repair of a database whose last update was cut short (its definition's
// consistency mark is not "T"), from the database's recovery journal:
// - an ordinary update (record deletion, modification, key insertion) is
//   undone: the journalled before-images go back in reverse journal order, so
//   that the earliest image of a region wins, and then the word positions of
//   the journalled records are derived again from their restored texts;
// - a reorganisation (operations 11-14) is finished: every file of the
//   operation that has a new copy gets it, by a rule that only looks at which
//   copies exist, so that a repair cut short can simply run again;
// - a field restructuring (operations 7-9) is finished from the staged
//   `.new` record texts and the new definition that its journal record holds;
// - a redefinition or a database deletion (operations 15 and 16) is finished
//   or undone by its own records (set_aside.h).
// The mark becomes "T" only when the whole repair is on disk, and the journal
// stays until then. A journal that does not belong to this database, or whose
// records disagree with it, repairs nothing: the database is then offered for
// a rebuild.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"
#include "tolmeris/key_update.h"
#include "tolmeris/open_database.h"

namespace tolmeris::recovery {

using keyupdate::Report;

// A database under repair: as its lock holds it (open_database.h); fdef.def
// is read and written through the lock, as the replay may write it again.
using Database = LockedDatabase;

enum class Outcome {
  consistent,  // the mark was "T" already: nothing done
  repaired,    // the journal was replayed and the mark is "T"
  failed,      // nothing trustworthy could be done; the mark stays blank
};

// Replays the journal of `db` under the database lock. Failures that the user
// must hear of are reported ("F002" with the file's path, "F003", "F008").
Outcome replay(const Database& db, const Report& report);

// The operation of a record's deletion (and of the key removal of a restore):
// its undo counts the live records of fpnt.pnt into the definition anew.
inline constexpr int kRecordDeletion = 1;

// The operations of the journal that finish a step instead of undoing one.
inline bool isRestructuring(int operation) { return operation >= 7 && operation <= 9; }
inline bool isReorganisation(int operation) { return operation >= 11 && operation <= 14; }

// The files that a reorganisation swaps in (live names; the new copy of each
// has its first letter replaced by 'n', the old copy by 'o').
std::vector<std::string> reorganisedFiles(int operation, const definition::Definition& definition);
std::string copyName(const std::string& live, char letter);

// The record texts staged by a field restructuring.
inline constexpr char kStagedPnt[] = "fpnt.new";
inline constexpr char kStagedText[] = "ftext.new";

// The other files that a field modification (operation 9) stages in the
// database folder, each with the live file it replaces: the field's key
// index, word index, adjacency file and value list, the entry settings and
// the display layouts. The commit moves in those that exist; so does the
// replay of a commit cut short.
struct StagedFile {
  std::string staged;
  std::string live;
};
std::vector<StagedFile> modificationStagedFiles(int field);
// The files of field `field` that a field of `newType` no longer keeps
// (changed from `oldType`): its key index, word index, adjacency file or
// value list. None when the type stays.
std::vector<std::string> modificationObsoleteFiles(int field, int oldType, int newType);

// The operations of a field restructuring.
inline constexpr int kFieldInsertion = 7;
inline constexpr int kFieldDeletion = 8;
inline constexpr int kFieldModification = 9;

// The staged files (besides the record texts) that a restructuring of
// `operation` moves in: a modification's are modificationStagedFiles; an
// insertion or a deletion stages only the entry settings, the display
// layouts and the linked databases of the dblink fields (dblink.inf).
std::vector<StagedFile> restructureStagedFiles(int operation, int field);
// The files of a deleted field (any that exist are removed): its key index,
// word index, adjacency file and value list, and for a structure the
// indexes and adjacency files of every sub-field slot.
std::vector<std::string> deletedFieldFiles(int field, int type);
// The empty files an inserted field starts with: its key index (for a
// structure, one per sub-field), the word index of a span-text type, the
// adjacency file of a full text or span-text field when the database keeps
// word positions, the value list of a table.
std::vector<std::string> insertedFieldFiles(const definition::FieldEntry& field, bool wordPositions);
// The record image list of a database (emptied when its image field goes).
inline constexpr char kImageListFile[] = "fimg.ind";

}  // namespace tolmeris::recovery
