// The rules of modifying one field of a database that holds records: what a
// change is (its class), what it rewrites (key index, record texts, word
// index, value list), and the byte-level rewrites that need no sort: the key
// index lengthened in place of a rebuild, a field's value changed inside
// every record text, the entry settings of tolmdata.ind carried over, the
// header of the live definition carried into the new one, and the scan for
// keys held by more than one record.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "field_list.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::definer::modify {

// The values of a field before or after its change.
struct FieldState {
  std::string name;
  std::string code;
  int type = 0;
  int length = 0;  // as stored (a decimal's stored length)
  int number = 0;
  bool noDuplicates = false;
  bool operator==(const FieldState&) const = default;
};

FieldState stateOf(const FieldDef& field);

// The change class (confrontaCampi): 0 nothing of name, code, type or length
// changed (and the type is not a dblink); 1 only the name or code (a dblink,
// or a text file whose length alone changed, is 1 too); 2 the length; 3 the
// type; 4 the type and the length.
int changeClass(const FieldState& before, const FieldState& after);

// Kinds of commit: the low word of the commit code.
enum CommitKind : int {
  kDefinitionOnly = 1,
  kKeyIndex = 2,
  kTypeSameLength = 3,
  kTypeOtherLength = 4,
  kKeysAndTexts = 5,
};
inline int32_t commitCode(int kind, int type) {
  return static_cast<int32_t>((static_cast<uint32_t>(type) << 16) | static_cast<uint32_t>(kind & 0xFFFF));
}
inline int commitKind(int32_t code) { return code & 0xFFFF; }
inline int commitType(int32_t code) { return static_cast<int>(static_cast<uint32_t>(code) >> 16); }

// The work of a type change, by the new and the old type.
struct TypeChangeWork {
  int result = -1;          // the type number of the commit code; -1: the change is refused
  bool warn = false;        // "A098" first (a full text becomes a whole-value field)
  bool valueKeys = false;   // the field's own index is built again from the texts
  bool wordIndex = false;   // the span-text word index is built from the texts
};
TypeChangeWork typeChangeWork(int newType, int oldType);

// The dialog's length rule ("A095" and the dialog stays): an integer,
// currency, autonumber or decimal field is never shortened.
bool shorteningRefusedInDialog(int oldType, int newLength, int oldLength);
// The rule after the dialog ("A095" and nothing is done): a field is
// shortened only when its old or new type is a full text (1, 2, 3).
bool shorteningRefused(int oldType, int newType, int newLength, int oldLength);

// What a modification rewrites, from the class and the two states.
struct Plan {
  int changeClass = 0;
  int kind = kDefinitionOnly;   // the commit's kind
  int type = 0;                 // the commit's type number
  bool lengthenKeys = false;    // the key index lengthened record by record (no sort)
  bool zeroPrefix = false;      // ... its keys and values taking "0"s in front (after an autonumber's prefix)
  bool prefixTexts = false;     // the record texts' values take the "0"s too
  bool cutTexts = false;        // values longer than the new length are cut
  bool rebuildValueKeys = false;  // the field's own index built again from the texts
  bool rebuildWordIndex = false;  // the word index built again from the texts
  bool valueList = false;       // the value list ft%d.tab made again from the keys
  bool warnFullText = false;    // "A098"
  bool scanDuplicates = false;  // "no duplicates" newly set: the old index scanned for string 131
  // Whether the entries of data entry's stores no longer fit: the type or
  // the length changed (the store's signature keeps both).
  bool storesSetAside = false;
};
// The plan of a change of a database that holds records; nullopt when the
// type change is refused.
std::optional<Plan> planModification(const FieldState& before, const FieldState& after, bool hasRecords);

// Whether a field of this type keeps a value index, a word index, a value list.
bool keepsValueIndex(int type);
bool keepsWordIndex(int type);
bool keepsValueList(int type);

// ---- Rewrites without a sort ----

// A value lengthened by `add` "0"s after its first `prefix` characters; an
// empty value (or one whose first character is "~") stays.
std::string zeroPrefixed(std::string_view value, size_t add, size_t prefix);

// The key index of `oldKeyLength`-byte keys rewritten with `newKeyLength`-byte
// keys (the same entries): with `zeroPrefix` each key takes the difference as
// "0"s after its first `prefix` characters, else it is extended with zero
// bytes. nullopt when the file is not made of whole key records, or the new
// keys would be shorter.
std::optional<std::string> lengthenKeyIndex(std::span<const uint8_t> index, size_t oldKeyLength, size_t newKeyLength,
                                            bool zeroPrefix, size_t prefix);

// One field's value changed inside a record text of `fields` values (the
// offset table first): `change` gets the value without its "~" and gives the
// new one; the offsets of the later fields move by the difference. nullopt
// when the text is damaged (its offset table does not fit, or the value has
// no "~").
std::optional<std::string> changeFieldValue(std::string_view text, size_t fields, size_t index,
                                            const std::function<std::string(std::string_view)>& change);

// ---- The entry settings of data entry (tolmdata.ind) ----
// 512 bytes of head, then an entry of 21 bytes per field: the code (3), the
// default text's offset (4) and length (4), the help text's offset (4) and
// length (4), a word; then the texts. Offsets count from the start of the file.

inline constexpr size_t kEntrySettingsHead = 512;
inline constexpr size_t kEntrySettingsEntry = 21;

struct EntrySettingsField {
  std::string code;     // the field's code now
  std::string oldCode;  // its code before the change (the same when it kept it)
  int type = 0;         // its type now
  int length = 0;       // its length now
};
// The file carried over to the new field set (aggiornaDatiInserimento): each
// field keeps its entry (found by its old code) when its type is the one
// `oldFields` gives it and it was not shortened; any other field gets an
// empty entry. The offsets of the texts move with the count of entries.
// nullopt when the file is damaged (shorter than its head and entries, or an
// offset that lies outside the texts).
std::optional<std::string> carryEntrySettings(std::span<const uint8_t> file,
                                              const std::vector<definition::FieldEntry>& oldFields,
                                              const std::vector<EntrySettingsField>& newFields);

// ---- The definition ----

// The new definition as the commit writes it (copiaTestataDefinizione and the
// form-layout carry-over): blocks 0 and 1 of the live definition (mark,
// dates, counters, options), the autonumber table of the new one, the new
// fields, and the live definition's entry form.
definition::Definition carryHeader(const definition::Definition& live, const definition::Definition& built);

// Whether two records of the key index hold one key (a key whose record
// count is above 1), for the no-duplicates warning. The index is read with
// the key length of the field it was written for.
enum class DuplicateScan { none, found, damaged };
DuplicateScan scanDuplicateKeys(File& index, size_t keyLength);

}  // namespace tolmeris::definer::modify
