// The rules that the database definition attaches to its fields (the control
// blocks of fdef.def) and their evaluation over the values of one record,
// before the record is stored. Shared by data entry and the modification of
// a stored record; independent of any window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::entry {

// The test of a condition, as the evaluation numbers them.
enum ConditionTest : int {
  kTestNone = 0,
  kTestGreater = 1,
  kTestLess = 2,
  kTestBetween = 3,  // both bounds included
  kTestEqual = 4,
  kTestNotEmpty = 5,
};

// When a field passes `firstTest` (with its presets), the field `otherCode`
// must pass `secondTest`.
struct RuleCondition {
  int firstTest = kTestNone;
  std::vector<std::string> firstPresets;
  std::string otherCode;  // blanks dropped
  int secondTest = kTestNone;
  std::vector<std::string> secondPresets;
};

enum class CharacterClass : int { none = 0, numeric = 1, alphabetic = 2 };
enum class Comparison : int { none = 0, greater = 1, less = 2, strictlyBetween = 3, oneOf = 4 };

struct FieldRules {
  CharacterClass characterClass = CharacterClass::none;
  Comparison comparison = Comparison::none;
  bool mandatory = false;
  std::optional<RuleCondition> condition;
  std::vector<std::string> presets;  // of the comparison
  bool empty() const {
    return characterClass == CharacterClass::none && comparison == Comparison::none && !mandatory && !condition;
  }
};

// One main field of the definition, in field-table order.
struct RuledField {
  std::string name;  // trailing blanks cut
  std::string code;  // 3 characters as stored
  int32_t length = 0;
  int32_t type = 0;
  std::optional<FieldRules> rules;
};

enum class RulesStatus {
  ok,
  inconsistent,  // block 0 does not start with the consistency mark "T": "E005"
  damaged,       // no field; an entry, a control block or an item outside the file or its block; an item of
                 // a kind outside 1-9: "F003"
};

struct RecordRules {
  RulesStatus status = RulesStatus::ok;
  std::vector<RuledField> fields;
};

// Reads the field table and every main field's rules from the bytes of
// fdef.def, through the definition's reader: the later of two class items
// and of two comparison items wins; an item of a kind outside 1-9, which no
// reader can step over, makes the definition damaged. Sub-fields carry no
// rules. Integer fields (type 19) are numeric and autonumber fields (type 20)
// mandatory without a stored item.
RecordRules leggiCondizioni(std::span<const uint8_t> definition);

// The failure of one rule on one field, in the order found.
struct RuleFailure {
  size_t field = 0;       // index into RecordRules::fields
  int rule = 0;           // 1, 2, 3, 4, 5, 7, 8, 9
  const char* message;    // the message code of the rule's text
  std::string fieldName;  // the message's line starts with it
};

// The message code that tells a rule's failure ("E057"...); nullptr for a
// number that is no rule.
const char* ruleMessage(int rule);

// The platform's locale order of two texts (negative, 0, positive), used for
// the comparisons of fields that are not numeric.
using TextComparator = std::function<int(const std::string& a, const std::string& b)>;

// The comparison of a value with a preset: numeric class reads both as
// decimal integers, every other class uses `compareText`.
int confrontaValori(const std::string& value, const std::string& preset, CharacterClass cls,
                    const TextComparator& compareText);

// Checks a record's values against the rules, field by field in table order.
// `values` has one entry per field of `rules` (missing entries count as no
// value): no value at all, or the field's text (list values joined by "|").
std::vector<RuleFailure> verificaCondizioni(const RecordRules& rules,
                                            const std::vector<std::optional<std::string>>& values,
                                            const TextComparator& compareText);

}  // namespace tolmeris::entry
