// Storing a page of the composition dialogs into its FieldDef: the checks
// of name, code, type and length, the per-type length rules, and the option
// dialogs that some types need (automatic code, autonumber, structure,
// dblink), which a caller answers through FieldPrompts: the program with its
// dialogs, the create_database tool from its description.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "field_list.h"

namespace tolmeris::definer {

// What a page holds when it is left, as the user typed it.
struct PageInput {
  std::string name;
  std::string code;
  std::string length;  // the digits typed, possibly empty
  int type = 0;        // the type list's item data (a base type)
  bool indexed = true;
  bool spanText = false;
  bool required = false;
  bool noDuplicates = false;
};

// The option dialogs. nullopt = the user cancelled.
class FieldPrompts {
 public:
  virtual ~FieldPrompts() = default;
  // "CodAutom": the name of the automatic code.
  virtual std::optional<std::string> automaticCodeName() = 0;
  // "AutoIncProc": the prefix and the number as typed.
  virtual std::optional<std::pair<std::string, std::string>> autonumber(const FieldDef& field) = 0;
  // "StrutturaProc": the stored sub-field table (see storeStructureTable).
  virtual std::optional<SubFieldTable> structure(const FieldDef& field, const FieldList& list) = 0;
  // "DBLinkProc": the name of the linked database.
  virtual std::optional<std::string> linkedDatabase(const FieldDef& field) = 0;
};

// Validates the page and stores it into list.nodes[index]; 1 stored, 0
// refused (the node is then as it was). `fromComposition` enables the limit
// of 256 named fields. `autonumberAdded` is set when an autonumber entry was
// made.
int storeField(FieldList& list, size_t index, const PageInput& page, FieldPrompts& prompts, MessageSink& sink,
               bool fromComposition = true, bool* autonumberAdded = nullptr);

// The Ok core of the automatic-code dialog over the field list: the name typed.
bool checkAutomaticCodeName(const FieldList& list, size_t index, const std::string& name, MessageSink& sink);

// The Ok core of the autonumber dialog: the prefix and the number typed give
// the entry, or nullopt (an empty or too long number, a prefix of 6 or more).
std::optional<definition::AutonumberEntry> autonumberEntry(const std::string& code, const std::string& prefix,
                                                           const std::string& number, MessageSink& sink);
// Puts a field's entry into the table ("A091" when 10 are there already) and
// sets the field's length to prefix + digits.
bool addAutonumber(FieldList& list, FieldDef& field, const definition::AutonumberEntry& entry, MessageSink& sink);

// The name and code checks of one cell of the structure grid: a name or code
// that another slot or any field of the list has is refused ("A111", "A112").
bool checkSubFieldName(const SubFieldTable& table, size_t slot, const FieldList& list, MessageSink& sink);
bool checkSubFieldCode(const SubFieldTable& table, size_t slot, const FieldList& list, MessageSink& sink);

// The Ok core of the structure grid: validates every named slot with the
// per-type length rules (corrections are shown and go on), maps span text to
// types 26 and 29, and packs the named slots into 1, 2, ... Nullopt when a
// rule stops the store.
std::optional<SubFieldTable> storeStructureTable(const SubFieldTable& edited, MessageSink& sink);

// The sub-field types that the grid offers.
bool isSubFieldType(int type);

// The table that the structure grid edits: a copy of the field's table (or
// an empty one), with the stored span types 26, 29 and 30 read as 4, 8 and
// 10 with the span text flag.
SubFieldTable editableSubFields(const std::optional<SubFieldTable>& stored);

// The structure grid: 8 visible rows of 7 columns (name, code, type, length,
// no duplicates, key, span text) over the slots first .. first + 7.
inline constexpr int kGridRows = 8;
inline constexpr int kGridColumns = 7;
inline constexpr int kGridLastFirstSlot = 247;
// The cell that Tab (or Shift+Tab) moves to: name, code, type, length, then
// the next row's name; the last row wraps to the first and the flag columns
// are never reached.
int gridTabStep(int cell, bool backwards);

// The types the type list offers in a language: 19 with the Italian set (law
// reference included), 18 with the English and Greek ones.
std::vector<int> offeredTypes(int language);

// How a page shows a field: the base type selected in the list and the boxes.
struct PageView {
  int baseType = 0;
  bool indexed = true;
  bool spanText = false;
  int shownLength = 0;
};
PageView showField(const FieldDef& field);

}  // namespace tolmeris::definer
