// The text description of a new database that the create_database tool
// reads, one line per page of the composition dialog:
//
//   # a comment; blank lines are skipped
//   database [0|1] Leggi regionali        (kind 0 sends queries to the outside
//                                           query server; 1 when left out)
//   field TIP "Tipo atto"   06 30  indexed required
//   field NUM "Numero"      19 6   indexed nodup
//   field DAT "Data"        10 -   indexed
//   field TIT "Titolo"      04 200 indexed span
//   field PRO "Protocollo"  20 -   indexed prefix=PR start=00001
//   field TID "Codice interno" 16 -          (automatic code: the caption is
//                                             the name typed in its dialog)
//   field LNK "Collegati"   25 40  indexed target="Altra banca"
//   field ART "Articoli"    21 1   indexed
//     sub ANU "Numero"      19 5   nodup
//     sub RUB "Rubrica"     04 100 span
//
// The columns are what the page holds: code, caption (in double quotes),
// the type as its number, the length as typed ("-" for an empty edit), then
// the boxes that are checked: indexed, span, required, nodup. A sub-field
// line belongs to the structure field above it and has code, caption, type
// (one of 04 08 10 15 19 22 24), length, and the boxes nodup and span. The
// texts are in the code page of the installation (1252 or 1253).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "field_store.h"

namespace tolmeris::definer {

struct SubFieldLine {
  int line = 0;
  std::string code, name, length;
  int type = 0;
  bool noDuplicates = false;
  bool spanText = false;
};

struct FieldLine {
  int line = 0;
  PageInput page;
  std::string prefix;  // autonumber
  std::string start;   // autonumber: the number as typed
  std::string target;  // dblink: the linked database
  std::vector<SubFieldLine> subFields;
};

struct Description {
  std::string name;
  int kind = 1;
  std::vector<FieldLine> fields;
};

// A line that cannot be read as a description: its number and what is wrong.
struct DescriptionProblem {
  int line = 0;
  std::string what;
};

struct ParsedDescription {
  Description description;
  std::vector<DescriptionProblem> problems;
  bool ok() const { return problems.empty(); }
};

ParsedDescription parseDescription(std::string_view text);

}  // namespace tolmeris::definer
