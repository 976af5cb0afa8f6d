// Creating a database from a description: every line goes through the page
// store of the composition dialog, the Ok checks run over the list, and the
// new database is written and committed as the dialog's Ok and the
// completion of a new database do it. The catalogue learns of the database
// last, so that a creation that stops anywhere leaves no database behind,
// and its files are removed.
#pragma once

#include <string>
#include <vector>

#include "database_commands.h"
#include "definition_checks.h"
#include "description.h"

namespace tolmeris::definer {

struct CreationResult {
  int code = 0;                              // the new database's code; 0 when nothing was created
  std::vector<DescriptionProblem> problems;  // lines refused (their messages went to the sink)
  std::vector<DefinitionError> errors;       // what the definition checks found
  bool ok() const { return code > 0; }
};

struct CreationContext {
  int language = 100;
  TextMeasurer measure;
  Stamp stamp;
};

CreationResult createDatabase(const Description& description, Workspace& workspace, const CreationContext& context,
                              MessageSink& sink);

// The field list of a description, each line stored as its page would be
// (no file is touched). Problems name the lines refused.
FieldList composeFieldList(const Description& description, int language, MessageSink& sink,
                           std::vector<DescriptionProblem>* problems);

// Writes and commits a checked list as a new database `code`: the work copy
// fdef.tmp (and dblink.tmp) in the local folder with its entry form, then
// flayout.def, fdef.def and dblink.inf in the database folder.
bool writeNewDatabase(Workspace& workspace, int code, const std::string& name, const FieldList& list,
                      const CreationContext& context, MessageSink& sink);

// The Ok of the redefinition: the work copy written as for a new database,
// the old definition's data files removed (its definition, the folder and
// dblink.inf stay), then the definition committed with the record counters
// cleared and the old definition's stop-word and first key-rule options.
// The clean-up and the commit run under the database lock, and either both
// happen or the database stays as it was: when the lock cannot be had, the
// old definition cannot be read, or a data file cannot be removed (another
// user holds it open: "F002" with its name), nothing is deleted, the work
// copy is discarded and the old definition stays in force. The data files
// are set aside in a journal before the commit, so that a redefinition cut
// short by a crash is undone, or finished once the new definition stood
// whole in the journal, by the repair of the next user (set_aside.h).
// A database without a definition (an added folder) gets its first one; it
// has nobody to lock out.
bool redefineDatabase(Workspace& workspace, int code, const std::string& name, const FieldList& list,
                      const CreationContext& context, DatabaseLock& lock, MessageSink& sink);

// Removes the local work copy of a definition and its link file (a cancelled
// or failed write).
void discardWorkCopy(Workspace& workspace, int code);
// The key and text options of a database that indexing reads (definition
// bytes 533 stop words, 534 short words, 535 digits, 536 word positions, 550
// coded texts); the indexing options dialog sets them before the first run.
struct IndexingOptions {
  bool stopWords = false;
  bool shortWords = false;
  bool digits = false;
  bool wordPositions = false;
  bool textsCoded = false;
};

// Sets these options in a database's fdef.def through the definition writer;
// the rest of the definition stays as it was. False (and the file as it was)
// when it cannot be read, is not a definition, or cannot be written.
bool setIndexingOptions(FileSystem& fs, const std::string& definitionPath, const IndexingOptions& options);

}  // namespace tolmeris::definer
