// The field list that the definition program edits: one FieldDef per field
// in field order, always ending with one empty node that stands for the page
// of a new field. The composition dialogs, the definition writer and reader,
// and the create_database tool all work on this one model.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tolmeris/definition_file.h"

namespace tolmeris::definer {

// Where the definition code sends its messages: a code of the message
// service and its insert. The program shows them in boxes, the tool prints
// them, tests record them.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void show(const std::string& code, const std::string& insert) = 0;
  // A refusal that the dialogs signal with a beep and no text.
  virtual void beep() {}
};

struct Message {
  std::string code;
  std::string insert;
  bool operator==(const Message&) const = default;
};

class RecordingSink : public MessageSink {
 public:
  void show(const std::string& code, const std::string& insert) override { messages.push_back({code, insert}); }
  void beep() override { ++beeps; }
  std::vector<Message> messages;
  int beeps = 0;
  std::vector<std::string> codes() const {
    std::vector<std::string> out;
    for (const Message& m : messages) out.push_back(m.code);
    return out;
  }
};

inline constexpr size_t kSubFieldSlots = 256;
inline constexpr size_t kEditableSubFields = 255;
inline constexpr size_t kMaxNamedFields = 256;
// A field or sub-field name always leaves room for its NUL in the 30-byte
// name of a definition entry.
inline constexpr size_t kMaxNameLength = 29;
inline constexpr size_t kMaxDatabaseName = 20;

// One slot of a structure field's sub-field table.
struct SubFieldSlot {
  std::string name;  // empty: a free slot
  std::string code;
  int type = 0;    // 0: none chosen
  int length = 0;  // as edited (a decimal's file length is one more)
  int number = 0;  // 1-based slot number
  bool noDuplicates = false;
  bool spanText = false;  // only while editing; stored as types 26 and 29
  bool operator==(const SubFieldSlot&) const = default;
};

// 256 slots, numbered 1..256.
using SubFieldTable = std::vector<SubFieldSlot>;
SubFieldTable makeSubFieldTable();

struct FieldDef {
  std::string name;
  std::string code;
  int type = 0;
  int length = 0;  // a decimal (22) holds the edited length + 1
  int number = 0;
  definition::FieldChecks checks;
  std::optional<SubFieldTable> structure;
  std::string linkedDatabase;  // types 25 and 31
  int state = 0;               // 0 saved, 1 just inserted, 2 changed since filled
  bool operator==(const FieldDef&) const = default;
};

// The autonumber table that block 0 of the definition carries (10 entries).
struct AutonumberTable {
  std::vector<definition::AutonumberEntry> entries;
  const definition::AutonumberEntry* find(const std::string& code) const;
  void remove(const std::string& code);
  bool operator==(const AutonumberTable&) const = default;
};

class FieldList {
 public:
  FieldList() { nodes.emplace_back(); }

  // Every node, the empty tail included.
  std::vector<FieldDef> nodes;
  AutonumberTable autonumbers;

  // The number of fields: the nodes before the first that lacks a name or a code.
  size_t fieldCount() const;
  // Number := position, for every node.
  void renumber();
  // A new empty node before `index` (state 1); false (a beep) on the tail or
  // on a node that is itself just inserted.
  bool insertBefore(size_t index);
  // Removes a node: its autonumber entry goes, and so does every condition
  // of another field that names its code; the rest are renumbered.
  void removeAt(size_t index);
  // Appends a new empty tail after the last node (the page after "Next").
  void appendTail(int number);
  // True when a field other than `except` or a sub-field of any structure
  // (its first 255 slots) has this name / code.
  bool nameUsed(const std::string& name, size_t except = SIZE_MAX) const;
  bool codeUsed(const std::string& code, size_t except = SIZE_MAX) const;
  // The first field number that two fields share, or nullopt.
  std::optional<int> duplicateNumber() const;
  size_t imageFields(size_t except = SIZE_MAX) const;
};

}  // namespace tolmeris::definer
