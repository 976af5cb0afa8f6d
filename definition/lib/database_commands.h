// The database commands of the definition program: the catalogue kept as a
// list in code order and rewritten whole after every change, new codes,
// renaming, and the files that deleting or redefining a database removes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "database_lock.h"
#include "definition_io.h"
#include "field_list.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/file_system.h"

namespace tolmeris::definer {

inline constexpr int kHighestCode = 99;

// Removes an empty folder; the file interface has no folders to remove.
using FolderRemover = std::function<bool(const std::string&)>;

// What the database-level code works on.
struct Workspace {
  FileSystem& fs;
  Folders folders;
  FolderRemover removeFolder;
  // The code page of the installation's language: the repair of an update
  // that another user left cut short derives word positions in it.
  int codePage = 1252;
};

class Catalogue {
 public:
  explicit Catalogue(Workspace& w) : w_(w) {}

  // Reads the catalogue file; a missing file is an empty catalogue. False
  // ("F002") when it exists but cannot be read.
  bool load(MessageSink& sink);
  // Writes the whole list beside the live file and moves it over it, so
  // that the live catalogue is never missing. On failure ("F002") the list
  // is read again from the file, which is as it was.
  bool save(MessageSink& sink);

  const std::vector<catalogue::RecordCatalogo>& databases() const { return list_; }

  // The lowest code from 1 that no database has; 0 when 1-99 are all taken.
  int lowestFreeCode() const;
  // Inserts a database at its place in code order.
  void insert(const catalogue::RecordCatalogo& record);
  void remove(int code);
  const catalogue::RecordCatalogo* findName(const std::string& name) const;
  const catalogue::RecordCatalogo* findCode(int code) const;
  // Renames a database: the name is cut at 20 characters and trailing blanks
  // are stripped; an empty name or one beginning with a blank beeps (0); a
  // name in use gives "A051" (0). Saves the catalogue: 1, or -1 on failure.
  int rename(int code, const std::string& newName, MessageSink& sink);

 private:
  Workspace& w_;
  std::vector<catalogue::RecordCatalogo> list_;
};

// The name typed for a database: cut at 20 characters, trailing blanks stripped.
std::string databaseNameOf(const std::string& typed);

// The files of a database folder that deleting the database removes, per
// field first (from its definition), then the fixed list.
std::vector<std::string> databaseFileNames(const std::vector<definition::FieldEntry>& fields);
// The data files that a redefinition removes before its definition is installed.
std::vector<std::string> redefinitionFileNames(const std::vector<definition::FieldEntry>& fields);

// Deletes a database's files and its folder, with the guards of a
// redefinition: under the database lock `lock` (another user in the database
// stops it), the definition read first (a damaged one stops everything), an
// update that another user left cut short repaired first, and every file of
// the lists that is there set aside before anything is deleted, in a journal
// that the repair of the next user undoes should the deletion be cut short
// before fdef.def goes. A file that another user holds open cannot be set
// aside: "F002" with its name, and the database stays whole. Then the files
// set aside and the folder go: false with "A076" when the folder cannot be
// removed (files the lists do not know). A folder without a definition loses
// the fixed files and what an earlier deletion set aside.
bool deleteDatabaseFiles(Workspace& w, int code, DatabaseLock& lock, MessageSink& sink);
// The same under the lock of an exclusive open of fdef.def, without a wait
// (a database that another user has open: "S044").
bool deleteDatabaseFiles(Workspace& w, int code, MessageSink& sink);

// The definition that the lock holds, read whole and settled: when another
// user's update was cut short (its mark is not "T"), the repair runs first.
// False with the failure named ("F002" with the definition's path when it
// cannot be read, is no definition, or cannot be repaired).
bool readSettledDefinition(Workspace& w, int code, File& definition, std::string* bytes,
                           std::vector<definition::FieldEntry>* fields, MessageSink& sink);

// The Ok of the new-database dialog: the name typed (cut at 20, trailing
// blanks stripped; empty: a beep and 0) and the kind. A name in the
// catalogue asks `replaceExisting` ("A128"): No gives 0; Yes deletes that
// database's files and keeps its code. Otherwise the lowest free code is
// taken ("A129" when none is left); a folder that an uncatalogued database
// left under it is emptied first ("A076" when it cannot be). The catalogue
// is saved; the result is the code, or 0 / -1.
int nameNewDatabase(Workspace& w, Catalogue& catalogue, const std::string& typed, int kind,
                    const std::function<bool()>& replaceExisting, MessageSink& sink);

// Cancel of a new database: its entry leaves the catalogue again.
bool cancelNewDatabase(Catalogue& catalogue, int code, MessageSink& sink);

// The add-database command after its name was given: the database folder is
// made and "A100" names it ("TOLM_%03d"). No definition is written.
bool addDatabaseFolder(Workspace& w, int code, MessageSink& sink);

// The delete command: the files go first, and the catalogue loses the
// database only when they are gone, so that its code is never handed to a new
// database over an old one's files.
bool deleteDatabase(Workspace& w, Catalogue& catalogue, int code, DatabaseLock& lock, MessageSink& sink);
bool deleteDatabase(Workspace& w, Catalogue& catalogue, int code, MessageSink& sink);

}  // namespace tolmeris::definer
