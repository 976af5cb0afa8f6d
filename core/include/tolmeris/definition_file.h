// The definition file of a database, fdef.def:
//   block 0 (0-511)     header: consistency mark, name, indexing dates,
//                       autonumber table, creation date, image naming
//   block 1 (512-1023)  options and counters
//   from 1024           45-byte field entries, each structure field followed
//                       by its sub-field entries
//   then                control blocks (checks of a field) and form-layout blocks
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolmeris::definition {

inline constexpr size_t kBlockSize = 512;
inline constexpr size_t kFirstEntry = 1024;
inline constexpr size_t kEntrySize = 45;
inline constexpr size_t kMaxSubFields = 255;
inline constexpr size_t kPackedFontSize = 50;
inline constexpr size_t kLayoutHeadSize = 62;
inline constexpr size_t kLayoutItemSize = 42;

// Block 0.
inline constexpr size_t kMark = 0;
inline constexpr uint8_t kMarkConsistent = 'T';
inline constexpr uint8_t kMarkUpdating = ' ';
inline constexpr size_t kHeaderName = 9;
inline constexpr size_t kHeaderNameWidth = 50;
inline constexpr size_t kHeaderTitle = 59;
inline constexpr size_t kIndexDate = 70;
inline constexpr size_t kSecondIndexDate = 89;
inline constexpr size_t kIndexDateWidth = 8;
inline constexpr size_t kAutonumberTable = 100;
inline constexpr size_t kAutonumberEntrySize = 18;
inline constexpr size_t kAutonumberEntries = 10;
inline constexpr size_t kCreationDate = 160;
inline constexpr size_t kCreationTime = 172;
inline constexpr size_t kWrittenHeader = 192;  // the part of block 0 that the writer fills
inline constexpr size_t kImageNaming = 280;

// Block 1, as offsets of the file.
inline constexpr size_t kFieldCount = 512 + 0;
inline constexpr size_t kLayoutOffset = 512 + 2;
inline constexpr size_t kNextRecord = 512 + 17;
inline constexpr size_t kStopWords = 512 + 21;
inline constexpr size_t kKeyRuleFirst = 512 + 22;
inline constexpr size_t kKeyRuleSecond = 512 + 23;
inline constexpr size_t kWordPositions = 512 + 24;
inline constexpr size_t kMaintenanceCounter = 512 + 25;
inline constexpr size_t kOptionOne = 512 + 33;
inline constexpr size_t kLiveRecords = 512 + 34;
inline constexpr size_t kTextsCoded = 512 + 38;

// Tags of the items of a control block.
enum CheckTag : uint8_t {
  kTagRequired = 1,
  kTagDigitsOnly = 2,
  kTagLettersOnly = 3,
  kTagGreater = 4,
  kTagLess = 5,
  kTagBetween = 6,
  kTagOneOf = 7,
  kTagCondition = 8,
  kTagNoDuplicates = 9,
};

// A condition on a field's value together with a test on a second field.
// Tests are numbered 1-5 as the entry form evaluates them; test 5 takes no
// values, test 3 two values split at the first '|'.
struct FieldCondition {
  int firstTest = 0;
  std::string firstValues;
  std::string secondCode;  // blanks dropped
  int secondTest = 0;      // 0: no second test
  std::string secondValues;
  bool operator==(const FieldCondition&) const = default;
};

// The stored kind of a test (1-5) and back; 0 for anything else.
int storedKindOfTest(int test);
int testOfStoredKind(int kind);

struct FieldChecks {
  bool required = false;
  bool noDuplicates = false;
  // One content kind: a read sets at most one of the two (the later item).
  bool digitsOnly = false;
  bool lettersOnly = false;
  uint8_t valueTest = 0;  // 0, or kTagGreater .. kTagOneOf
  std::string values;     // the value test's payload
  std::optional<FieldCondition> condition;
  // A tag outside 1-9 stopped the walk of the block: what came before it was kept.
  bool unknownTag = false;
  bool empty() const {
    return !required && !noDuplicates && !digitsOnly && !lettersOnly && valueTest == 0 && !condition;
  }
  bool operator==(const FieldChecks&) const = default;
};

struct FieldEntry {
  uint16_t number = 0;
  std::string name;  // up to 29 characters, trailing blanks cut
  std::string code;  // 3 characters
  uint16_t length = 0;
  uint16_t type = 0;
  FieldChecks checks;
  std::vector<FieldEntry> subFields;  // of a structure field, in position order
  bool structure = false;             // word 2 of the entry is not 0
  bool operator==(const FieldEntry&) const = default;
};

struct AutonumberEntry {
  std::string code;    // 3 characters
  std::string prefix;  // up to 5 characters
  uint16_t digits = 0;
  int32_t number = 0;
  bool operator==(const AutonumberEntry&) const = default;
};

// One item of the default entry form: a caption or a field's value.
struct FormItem {
  std::string name;
  uint16_t left = 0, top = 0, width = 0, height = 0, id = 0, kind = 0;
  bool operator==(const FormItem&) const = default;
};

struct FormLayout {
  uint16_t left = 60, top = 50, width = 520, height = 350;
  std::array<uint8_t, kPackedFontSize> font{};
  int32_t background = 0x00FFFFFF;
  std::vector<FormItem> items;
  bool operator==(const FormLayout&) const = default;
};

// A whole definition. Blocks 0 and 1 are kept as bytes, so that what other
// programs keep in them (dates, counters, image naming, reserved bytes)
// passes through a read and a write unchanged.
struct Definition {
  std::array<uint8_t, kBlockSize> header{};
  std::array<uint8_t, kBlockSize> options{};
  std::vector<FieldEntry> fields;
  std::optional<FormLayout> layout;
  bool operator==(const Definition&) const = default;

  uint8_t mark() const { return header[kMark]; }
  uint16_t fieldCount() const;
  int32_t optionLong(size_t fileOffset) const;
  uint8_t optionByte(size_t fileOffset) const { return options[fileOffset - kBlockSize]; }
  void setOptionLong(size_t fileOffset, int32_t value);
  void setOptionByte(size_t fileOffset, uint8_t value) { options[fileOffset - kBlockSize] = value; }
  std::string databaseName() const;
  std::vector<AutonumberEntry> autonumbers() const;
  // Whether the record texts are stored coded: the option byte is 1 (any
  // other value is plain text, for every reader and writer alike).
  bool textsCoded() const { return optionByte(kTextsCoded) == 1; }
};

enum class ReadError {
  none,
  truncated,        // the file ends inside block 0, block 1 or a field entry
  noFields,         // block 1 counts no field
  damagedChecks,    // a control block lies outside the file or runs past its length
  damagedLayout,    // the form layout lies outside the file
  tooManySubFields, // a structure field with more sub-fields than a table holds
};

struct ReadResult {
  std::optional<Definition> definition;
  ReadError error = ReadError::none;
};

// Reads a whole definition file. Every offset and length is checked against
// the file; a sub-field run ends at the first entry that does not continue it
// (another owner, or not the next position). Without `withFormLayout` the
// entry form's layout is left unread (and its state does not matter).
ReadResult readDefinition(std::span<const uint8_t> file, bool withFormLayout = true);

// Writes a definition as the definition program lays it out: blocks 0 and 1,
// the entries, the control blocks in field order at the end of the file, then
// the form layout (block 1 points at it). The field count and the entries'
// offsets are set from the fields; structure fields get word 2 = 1, length 0
// and their sub-fields positions 1, 2, ...
std::string writeDefinition(const Definition& definition);

// Block 0 as the definition program writes it for a new database: mark,
// product word, name, "Definizioni", creation date and time, and the
// autonumber table over 100-279 when there are autonumber fields.
std::array<uint8_t, kBlockSize> makeHeader(const std::string& databaseName, int day, int month, int year, int hour,
                                           int minute, int second, const std::vector<AutonumberEntry>& autonumbers);

// Block 1 of a new definition: zeros but byte 33 = "1".
std::array<uint8_t, kBlockSize> makeOptions();

// The number of form items that a field table implies: a caption and a value
// for each field that is not an automatic code.
size_t formItemCount(const std::vector<FieldEntry>& fields);

// A date of the index headers: "dd/mm/yy", year modulo 100, exactly 8 characters.
std::string indexDate(int day, int month, int year);

}  // namespace tolmeris::definition
