// A database indexed by the real indexing code in a memory file system, laid
// out as a full run leaves it, with its definition file, for the tests of
// the rewrite of a modified record.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "indexing_fixtures.h"
#include "live_view.h"
#include "tolmeris/update/record_rewrite.h"

namespace tolmeris::test {

// The fields of the rewrite tests: a full text, a unique code, a date, a
// list, a list with a word index, a structure with a span and a date
// sub-field, an integer, images and a span.
std::vector<definition::FieldEntry> rewriteFields();

// Three records of those fields, as record files hold them, and their
// definition (word positions kept).
std::vector<std::vector<std::string>> rewriteRecords();
definition::Definition rewriteDefinition(bool coded = false);
// Other fields with the same automatic-number table.
definition::Definition rewriteDefinition(std::vector<definition::FieldEntry> fields, const KeyOptions& options);

struct RewriteDatabase {
  RewriteDatabase(definition::Definition definition, const std::vector<std::vector<std::string>>& records);

  std::string folder() const { return "db/"; }
  // The database as a reader describes it: fdef.def opened afresh.
  update::Database database();
  LiveView view();
  std::vector<std::string> texts() {
    return recordTexts(fs, folder(), indexed.def.optionByte(definition::kTextsCoded) != 0);
  }

  // Rewrites `record` with these fields (by index) edited, through `files`
  // (the database's own file system when null), in one journalled update
  // that is closed when the rewrite gives 1 or 0.
  // `prepared`, when given, is handed to the rewrite.
  int rewrite(int32_t record, const std::map<size_t, std::string>& edits, FileSystem* files = nullptr,
              const update::PreparedRewrite* prepared = nullptr);
  // The analysis of that rewrite made before the lock (update::prepareRewrite).
  bool prepare(int32_t record, const std::map<size_t, std::string>& edits, update::PreparedRewrite* prepared);
  // Gives `record` the link file `links` with its chain starting at `head`.
  void setLinks(int32_t record, const std::string& links, int32_t head);
  std::string links() { return fs.get(folder() + "pntlink.pnt"); }
  // The automatic-number counter of field "Codice" as fdef.def holds it.
  int32_t codeCounter();
  void setCodeCounter(int32_t next);
  // Replays the journal on the database's own files.
  int replay();  // recovery::Outcome as an int

  IndexedDatabase indexed;
  MemoryFileSystem& fs;
  std::vector<std::string> messages;

 private:
  std::unique_ptr<File> reading_;
};

// A link file of one chain from offset 0: a span link on the full text
// (TES), a whole-record link, a file link on the author (AUT), a deleted
// span link on the code (COD) and a file link on the span list (MAT).
// *offsets gets where each link starts.
std::string rewriteLinks(std::vector<size_t>* offsets);

// What a crash test compares: the live view, the texts and the link file.
struct DatabaseState {
  LiveView view;
  std::vector<std::string> texts;
  std::string links;
  bool operator==(const DatabaseState&) const = default;
};
DatabaseState stateOf(RewriteDatabase& db);
// The consistency mark of the database's fdef.def ('?' when unreadable).
char markOf(RewriteDatabase& db);
// Calls `cut` for every write point 1 .. `operations` of an update, once
// keeping and once losing the writes not flushed when it stops.
void forEachCrashPoint(uint64_t operations, const std::function<void(uint64_t k, bool losePower)>& cut);

// The database's files but the journal and the definition, by path.
std::map<std::string, std::string> dataFiles(const MemoryFileSystem& fs);

// A copy of every file of a memory file system.
void copyFiles(const MemoryFileSystem& from, MemoryFileSystem* to);

}  // namespace tolmeris::test
