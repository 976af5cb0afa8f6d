// Modifying one field of a database (modificaCampo) as it changes the
// database folder. Under the database lock:
// 1. what an earlier writer left unfinished is settled (the update session's
//    settling: a journal replayed, an indexing run's or a restore's list
//    completed), and the definition is read again: one that changed since the
//    field was chosen stops the command, before anything is written;
// 2. every new file is staged whole and flushed in the database folder
//    (stale staged copies removed first): the record texts (fpnt.new,
//    ftext.new), the field's rebuilt or lengthened indexes, the value list,
//    the entry settings, the display layout; the user's layout goes to the
//    local folder. The postings of rebuilt keys are appended past the ends of
//    the pools. Cancel, a failure or a refused value up to here removes what
//    was staged and cuts the pools back: the folder is as it was;
// 3. the commit: the journal begun with operation 9, its record holding the
//    new definition whole (the mark blank); the definition written through
//    the lock handle, mark still blank, end set; each staged file moved over
//    its live file; the files the field no longer keeps and the deletion log
//    removed; the journal closed (mark "T"); the user's llayout.def last.
//    A crash after the journal began is finished by the replay of the next
//    opening (recovery_replay.h). A failed commit is reported, never taken
//    for success.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "field_list.h"
#include "field_modification.h"
#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::definer::modify {

// What the road asks of its program: messages and the Cancel of the abort
// window (IndexingHost), the external sort, and the warning of keys held
// twice.
class RestructureHost : public indexing::IndexingHost {
 public:
  // Sorts the key work file at `path` in place: 1 sorted, 0 cancelled, -1
  // failure (reported).
  virtual int sortKeys(const std::string& path) = 0;
  // A field given "no duplicates" holds a key of two records (string 131).
  virtual void duplicateKeys() {}
};

// The database a restructuring works on.
struct RestructureTarget {
  std::string databaseFolder;  // ending with the separator
  std::string localFolder;     // the user's folder of the database, ending with the separator
  int16_t code = 0;
  int codePage = 1252;
  // The definition as it was read when the field was chosen.
  const definition::Definition* chosenFrom = nullptr;
};

struct ModifyRequest : RestructureTarget {
  // The new field list (the modified node holds the new values) and the
  // field's values before the change.
  const FieldList* list = nullptr;
  FieldState before;
  // The autonumber prefix's length (type 20), for the zeros after it.
  size_t autonumberPrefix = 0;
};

enum class ModifyResult { committed, cancelled, failed };

struct ModifyOutcome {
  ModifyResult result = ModifyResult::failed;
  int32_t commitCode = 0;
  int64_t records = 0;    // record texts read
  int64_t keys = 0;       // keys written by a rebuild
  uint64_t textBytes = 0;  // decoded text bytes read
  // The commit stopped after the new definition went in under the blank
  // mark (a file held by another user): the next opening finishes it, and
  // the running sessions must read the definition again to get there.
  bool pending = false;
};

// Runs the modification; `lock` is fdef.def as the database lock holds it.
// cancelled: Cancel was seen before the commit (the folder as it was).
ModifyOutcome modificaCampo(FileSystem& fs, File& lock, const ModifyRequest& request, RestructureHost& host);

// Deleting a field (journal operation 8) or inserting one (operation 7)
// takes the same road: under the lock the unfinished updates are settled and
// the definition compared with the one the field was chosen from ("A131");
// the new definition (the field's entry-form items dropped or added), the
// entry settings, the display layouts and, when there are records, every
// record text without the field's value (an image field's pointers cleared)
// or with an empty value at its place are staged; the commit moves them in,
// removes the deleted field's files (its key, word, adjacency and value-list
// files, a structure's sub-field indexes; fimg.ind emptied for an image
// field) or creates the inserted field's empty ones, and removes the
// deletion log.
struct FieldSetRequest : RestructureTarget {
  // Deletion: the field's name. Insertion: the chosen field's name, and
  // whether the new field goes after it.
  std::string field;
  bool after = false;
  // Insertion: the new field (its number is given by the road).
  std::optional<FieldDef> inserted;
  // The width of a text in the entry form's font, for the new field's caption.
  std::function<int(const std::string&)> measure;
};

// eliminaCampo: "A097" when the field is not in the definition, "A075" when
// no indexed field would remain.
ModifyOutcome eliminaCampo(FileSystem& fs, File& lock, const FieldSetRequest& request, RestructureHost& host);
// inserisciCampo: "A097" when the chosen field is not in the definition,
// "S090" when the database has 256 fields.
ModifyOutcome inserisciCampo(FileSystem& fs, File& lock, const FieldSetRequest& request, RestructureHost& host);

}  // namespace tolmeris::definer::modify
