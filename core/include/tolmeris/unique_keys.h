// The checks that a record entered by a user passes before it is stored or
// handed to indexing: values that must not repeat, looked up in the field's
// key index and in the user's store of entered records; numbers of
// autonumber fields, taken from the counters of fdef.def that every user
// shares; and the value lists of table fields (ft%d.tab).
//
// Results follow the suite: 1 accepted, 0 refused (message shown), below 0
// an error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/entry_host.h"
#include "tolmeris/file_system.h"

namespace tolmeris::entry {

// A database as data entry sees it.
struct EntryDatabase {
  FileSystem& fs;
  std::string folder;  // the database folder: fdef.def, find%d.ind, ft%d.tab
  char separator;
  std::vector<definition::FieldEntry> fields;
  EntryHost& host;
  std::string storePath;      // the user's fdati.dat; empty when there is none
  int32_t currentRecord = 0;  // the stored record the form shows (left out of the store check), 0 none

  std::string file(std::string_view name) const { return folder + separator + std::string(name); }
  const definition::FieldEntry* field(int number) const;
};

// The key that indexing would write for a value of this field (dates
// YYYYMMDD, integers and currency zero-padded, decimals with "|", the
// special keys of types 9 and 11, other values cut of trailing blanks).
// False for a value that indexing would refuse: it has no key.
bool uniqueKeyForm(const definition::FieldEntry& field, std::string_view value, std::string* key);

// 1 not in the field's key index (also when there is no index, or the key
// is there without postings), 0 indexed, -1 error ("F003").
int cercaChiaveFind(const EntryDatabase& db, int fieldNumber, std::string_view value);
// 1 in no other record of the user's store, 0 found, -1 error.
int cercaValoreArchivio(const EntryDatabase& db, int fieldNumber, std::string_view value);
// Both lookups for a value; a value found gives "Q046" (value, field name).
int controllaUnico(const EntryDatabase& db, int fieldNumber, std::string_view value);
// The same for each value of a list (each cut of trailing blanks, empty ones skipped).
int controllaUnicoLista(const EntryDatabase& db, int fieldNumber, std::vector<std::string>& values);

// What the form keeps of an autonumber field.
struct AutonumberSlot {
  std::string prefix;
  int digits = 0;
  int32_t counter = 0;  // the next number the form proposes
};

// Checks a typed autonumber and takes its number: the prefix ("E025"), the
// digit count ("E022"), uniqueness ("Q046"); a number beyond the counter is
// asked ("E023"); the number is then taken from fdef.def's counter, raised
// when another user took it meanwhile ("E024", and checked again), and the
// text rewritten to it. A field code missing from the table is refused
// ("E025" with an empty prefix).
int codiceAutomatico(const EntryDatabase& db, int fieldNumber, AutonumberSlot& slot, std::string& text);
// The form of an autonumber code: the prefix ("E025") and the digit count
// ("E022"). The number behind the prefix, or -1 (reported).
int64_t numeroCodiceAutomatico(const definition::FieldEntry& field, const AutonumberSlot& slot, std::string_view text,
                               EntryHost& host);
// Takes number n from the counters of the definition file, read and written
// through `definitionFile` (the handle that holds the database lock): a
// number below the field's counter is raised to it ("E024"), the raised code
// passing `check` (1 free); the counter is moved past the number and
// flushed, and `text` becomes the code. 1 taken, 0 refused or failed
// (reported).
int prendiNumeroAutomatico(File& definitionFile, const definition::FieldEntry& field, AutonumberSlot& slot, int64_t n,
                           EntryHost& host, const std::function<int(const std::string&)>& check, std::string& text);

// Adds a value (aggiungiValoreTabella) or the values of a list
// (aggiungiTabella) to the value list ft%d.tab of a table field, after its
// last whole record, when no record holds it yet. 1, or -1 after "F002".
int aggiungiValoreTabella(const EntryDatabase& db, int fieldNumber, std::string_view value);
int aggiungiTabella(const EntryDatabase& db, int fieldNumber, const std::vector<std::string>& values);

}  // namespace tolmeris::entry
