// A populated database indexed by the real indexing code in a memory file
// system, and the modification of one of its fields run on it, for the
// tests of the restructuring road.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "definition_io.h"
#include "field_restructure.h"
#include "rewrite_fixture.h"
#include "tolmeris/indexing/in_process_sort.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::test {

class RestructureTestHost : public definer::modify::RestructureHost {
 public:
  explicit RestructureTestHost(FileSystem& fs) : fs_(&fs) {}
  void message(std::string_view code, std::string_view insert, std::string_view insert2) override {
    std::string m(code);
    if (!insert.empty()) m += ":" + std::string(insert);
    if (!insert2.empty()) m += ":" + std::string(insert2);
    messages.push_back(m);
  }
  bool interrupted() override { return interruptAt != 0 && ++looks >= interruptAt; }
  int sortKeys(const std::string& path) override {
    return indexing::sortKeyFileInProcess(*fs_, path, "local/", '/', *this);
  }
  void duplicateKeys() override { ++duplicates; }
  void use(FileSystem& fs) { fs_ = &fs; }

  std::vector<std::string> messages;
  int interruptAt = 0;
  int looks = 0;
  int duplicates = 0;

 private:
  FileSystem* fs_;
};

// The demo archive's kind of fields: a title (4), a number (currency 15 of
// 5), a date, an issuing body (4 of 40), a full text, a table.
std::vector<definition::FieldEntry> archiveFields();
std::vector<std::vector<std::string>> archiveRecords();

struct ModifyDatabase {
  explicit ModifyDatabase(std::vector<definition::FieldEntry> fields = archiveFields(),
                          std::vector<std::vector<std::string>> records = archiveRecords(), bool coded = false);

  // Reads the live definition into a field list, lets `edit` change the
  // node of field `number`, and runs the modification through `files` (the
  // database's own when null).
  definer::modify::ModifyOutcome modify(int number, const std::function<void(definer::FieldDef&)>& edit,
                                        FileSystem* files = nullptr, int interruptAt = 0);
  // Deletes the field named `name`, or inserts `field` before (after) the
  // field named `anchor`, through `files` (the database's own when null).
  definer::modify::ModifyOutcome remove(const std::string& name, FileSystem* files = nullptr, int interruptAt = 0);
  definer::modify::ModifyOutcome insert(const std::string& anchor, bool after, const definer::FieldDef& field,
                                        FileSystem* files = nullptr, int interruptAt = 0);
  // The definition as fdef.def holds it.
  definition::Definition definition();
  char mark();
  // Replays the journal as the next opening does, through `files` (the
  // database's own when null).
  recovery::Outcome replay(FileSystem* files = nullptr);
  // The record values of the live texts, one vector a record.
  std::vector<std::vector<std::string>> values();
  // What an indexing run of the live texts under the live definition writes
  // for field `number`, and what the live indexes of that field say.
  LiveView indexedAnew(int number);
  LiveView liveOf(int number);

  RewriteDatabase db;
 private:
  definer::modify::ModifyOutcome changeFieldSet(bool inserting, const std::string& name, bool after,
                                                const definer::FieldDef* field, FileSystem* files, int interruptAt);

 public:
  MemoryFileSystem& fs;
  RestructureTestHost host;
  std::optional<definition::Definition> chosenFrom;  // the definition the field was chosen from
};

// Every file of the memory file system, by path.
std::map<std::string, std::string> allFiles(const MemoryFileSystem& fs);

}  // namespace tolmeris::test
