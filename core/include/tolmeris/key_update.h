// The word positions of one record brought back in line with its stored text:
// the record's entries in the adjacency chains of one field or sub-field are
// derived anew from the text, by the suite's one word rule (tokenizer.h), and
// an entry that differs is written as a new block at the end of the adjacency
// file and linked in place of the old one. A record that has no entry yet in a
// word's chain gets a one-entry block at the end of the chain. Nothing else of
// the index changes: only a key record's adjacency head may be written.
//
// An entry that already holds the positions of the text is left alone, so a
// second run over the same text writes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"
#include "tolmeris/open_database.h"

namespace tolmeris::keyupdate {

// Shows a message of the suite by its code, with the insert it takes.
using Report = std::function<void(const char* code, const std::string& insert)>;

// A database as the update reads it: open under its lock, with its
// definition (open_database.h).
using Database = OpenDatabase;

// Re-derives the positions of record `record` in field `field` (number),
// or in its sub-field subFieldIndex + 1 (subFieldIndex -1: the field itself).
// `pnt` is fpnt.pnt, `keyIndex` the index whose keys are the words of that
// field or sub-field (open for writing). 1 done (also when the value gives
// no word), -1 failed: a deleted or damaged record, a field the definition
// does not have, a file that cannot be opened ("F002" with its path), a
// chain that the one chain reader finds damaged ("F003" with the adjacency
// file's path; nothing written), an I/O error.
int aggiornaChiaviDoc(const Database& db, File& pnt, File& keyIndex, int field, int subFieldIndex, int32_t record,
                      const Report& report);

// The same after an undone update: `formerKeys` are keys of this index that
// the update gave the record (key texts, each cut to the key length). An
// update cut short may have linked the record into their chains while its
// restored text holds none of them: the record is taken out of the chain of
// each such key that its text does not hold, so that no chain keeps an
// entry that a fresh indexing of the text would not write.
int aggiornaChiaviDoc(const Database& db, File& pnt, File& keyIndex, int field, int subFieldIndex, int32_t record,
                      const Report& report, std::span<const std::string> formerKeys);

// The key index whose keys carry the positions of a field (subField 0) or of
// its sub-field m: find%d.ind for full text and text files, else the word
// index find%d.ftx or st%03d%03d.ftx. Empty when the field keeps none.
std::string positionIndexName(const definition::FieldEntry& field, int subField);

}  // namespace tolmeris::keyupdate
