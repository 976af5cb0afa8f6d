// Writing a field list into a definition file and reading it back, the
// default entry form that goes with it, dblink.inf, the default display
// layout flayout.def, and the folders and file names of a database.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "field_list.h"
#include "tolmeris/file_system.h"

namespace tolmeris::definer {

// The roots of an installation and the platform's separator. On Windows the
// names are the suite's own ("<root>\tolm_%03d\<file>", the local folder
// "<local>\TOLM_%03d"); natively the same names with '/'.
struct Folders {
  std::string databaseRoot;
  std::string localRoot;
  char separator = '\\';

  std::string databaseFolder(int code) const;
  std::string databaseFile(int code, const std::string& file) const;
  std::string localFolder(int code) const;
  std::string localFile(int code, const std::string& file) const;
  std::string systemFolder() const { return databaseFolder(0); }
  std::string catalogueFile() const;
};

// A local date and time, for the creation stamp of a definition.
struct Stamp {
  int day = 1, month = 1, year = 2000, hour = 0, minute = 0, second = 0;
};

// The width in pixels of a text in the program's window font.
using TextMeasurer = std::function<int(const std::string&)>;

// The definition of a list: header (name, "Definizioni", the stamp, the
// autonumber table), block 1 of a new definition, one entry per field with
// its sub-fields and checks. No form layout.
definition::Definition buildDefinition(const FieldList& list, const std::string& databaseName, const Stamp& stamp);

// The height of a field's value item in an entry form, by its type.
int formValueHeight(int type);

// The default entry form of a list: caption and value items in rows.
definition::FormLayout defaultFormLayout(const std::vector<definition::FieldEntry>& fields,
                                         const TextMeasurer& measure);

// Writes the list into `path` (the local work copy "fdef.tmp"): "A090" for
// two fields with one number; "F002" with the name when the file cannot be
// written. The file is written with a blank mark, flushed, and only then
// marked "T". With `emptyHeader` blocks 0 and 1 are zeros (a restructuring
// completes them). 1 or -1.
int writeDefinitionFile(FileSystem& fs, const std::string& path, const FieldList& list, const std::string& databaseName,
                        const Stamp& stamp, bool emptyHeader, MessageSink& sink);

// Appends the default entry form to the definition at `path` and points
// block 1 at it; the mark is blank while it is written. 1 or -1 ("F002").
int appendFormLayout(FileSystem& fs, const std::string& path, const TextMeasurer& measure, MessageSink& sink);

enum class ListReadStatus { ok, missing, unreadable, needsRecovery, damaged, duplicateNumber };

struct ListReadResult {
  std::optional<FieldList> list;
  ListReadStatus status = ListReadStatus::ok;
  int dbLinkFields = 0;
};

// Reads a definition into a new field list (ending with its empty node).
// `withAutonumbers` takes the autonumber table from block 0 (the simple
// reader of the look-up leaves it). A damaged file, an unknown check tag or
// two fields with one number give no list.
ListReadResult readFieldList(std::span<const uint8_t> file, bool withAutonumbers = true);

// The whole file-level reader: "A116" when the file does not exist, "F002"
// when it cannot be read, "A090" for duplicate numbers; a blank mark asks the
// caller for recovery. Reads dblink.inf beside it when the list has dblink
// fields (`dbLinkPath`).
ListReadResult readDefinitionFile(FileSystem& fs, const std::string& path, const std::string& dbLinkPath,
                                  MessageSink& sink, bool withAutonumbers = true);

// dblink.inf: a long N, then per dblink field (types 25 and 31, list order)
// its name in 30 bytes and its linked database in 20.
std::string encodeDbLinks(const FieldList& list);
int countDbLinkFields(const FieldList& list);
// Copies the linked database names into the list; false ("A092") when an
// entry names no field of the list. Reads at most min(N, dblink fields)
// entries and only what the file holds; a short file is refused.
bool decodeDbLinks(std::span<const uint8_t> file, FieldList& list, MessageSink& sink);

// The default display layout file of a new database: one layout "standard"
// with an item per field that is neither an image nor an automatic code.
std::string defaultLayoutFile(const std::vector<definition::FieldEntry>& fields);

// Clears the record counters of a committed redefinition and carries the
// stop-word and first key-rule options of the old definition.
void resetCounters(definition::Definition& d, uint8_t stopWords, uint8_t firstKeyRule);

}  // namespace tolmeris::definer
