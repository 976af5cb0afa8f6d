#include "tolmeris/entry/record_rules.h"

#include <algorithm>
#include <cstdint>

#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"

namespace tolmeris::entry {

namespace {

namespace def = tolmeris::definition;

constexpr char kBar = '|';

// The preset values of a list joined by bars; an empty text between two
// bars is an empty value.
std::vector<std::string> splitAtBars(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find(kBar, start);
    out.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return out;
    start = bar + 1;
  }
}

// The presets of one test of a condition: a "between" keeps the text up to
// the first bar and the rest behind it.
std::vector<std::string> conditionPresets(int test, const std::string& text) {
  if (test != kTestBetween) return {text};
  const size_t bar = text.find(kBar);
  if (bar == std::string::npos) return {text, std::string()};
  return {text.substr(0, bar), text.substr(bar + 1)};
}

// The rules that data entry takes from a field's checks; "no duplicates" is
// a rule of indexing and gives none.
FieldRules rulesOf(const def::FieldChecks& checks) {
  FieldRules rules;
  rules.mandatory = checks.required;
  if (checks.digitsOnly)
    rules.characterClass = CharacterClass::numeric;
  else if (checks.lettersOnly)
    rules.characterClass = CharacterClass::alphabetic;
  switch (checks.valueTest) {
    case def::kTagGreater:
      rules.comparison = Comparison::greater;
      rules.presets = {checks.values};
      break;
    case def::kTagLess:
      rules.comparison = Comparison::less;
      rules.presets = {checks.values};
      break;
    case def::kTagBetween:
      rules.comparison = Comparison::strictlyBetween;
      rules.presets = splitAtBars(checks.values);
      break;
    case def::kTagOneOf:
      rules.comparison = Comparison::oneOf;
      rules.presets = splitAtBars(checks.values);
      break;
    default:
      break;
  }
  if (const auto& c = checks.condition) {
    rules.condition = RuleCondition{c->firstTest, conditionPresets(c->firstTest, c->firstValues), c->secondCode,
                                    c->secondTest, conditionPresets(c->secondTest, c->secondValues)};
  }
  return rules;
}

// An item of a kind outside 1-9 cannot be stepped over: what follows it in
// its block is unknown, in a sub-field's block as in a field's.
bool stopsAtUnknownKind(const def::FieldEntry& field) {
  return field.checks.unknownTag || std::any_of(field.subFields.begin(), field.subFields.end(),
                                                [](const def::FieldEntry& s) { return s.checks.unknownTag; });
}

// Codes compare without their blanks (and NULs): the code that a condition
// names is stored blank-padded and read without them.
std::string withoutBlanks(std::string code) {
  std::erase_if(code, [](char c) { return c == ' ' || c == '\0'; });
  return code;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Leading blanks, an optional sign, the digits up to the first other
// character; clamped rather than overflowing.
int64_t decimalValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  constexpr int64_t kLimit = INT64_C(1) << 40;
  for (; i < text.size() && isDigit(text[i]); ++i) value = std::min(value * 10 + (text[i] - '0'), kLimit);
  return negative ? -value : value;
}

const std::string& presetAt(const std::vector<std::string>& presets, size_t i) {
  static const std::string kEmpty;
  return i < presets.size() ? presets[i] : kEmpty;
}

// A test of a condition on a value that is there. A test that no stored
// kind named holds for nothing.
bool testHolds(int test, const std::string& value, const std::vector<std::string>& presets, CharacterClass cls,
               const TextComparator& compareText) {
  auto compare = [&](size_t i) { return confrontaValori(value, presetAt(presets, i), cls, compareText); };
  switch (test) {
    case kTestGreater:
      return compare(0) > 0;
    case kTestLess:
      return compare(0) < 0;
    case kTestBetween:
      return compare(0) >= 0 && compare(1) <= 0;
    case kTestEqual:
      return compare(0) == 0;
    case kTestNotEmpty:
      return !value.empty();
    default:
      return false;
  }
}

bool sameCode(const std::string& a, const std::string& b) {
  return withoutBlanks(a) == withoutBlanks(b);
}

}  // namespace

RecordRules leggiCondizioni(std::span<const uint8_t> definition) {
  RecordRules result;
  // The consistency mark is looked at before the field table is read.
  if (definition.size() < def::kFirstEntry) {
    result.status = RulesStatus::damaged;
    return result;
  }
  if (definition[def::kMark] != def::kMarkConsistent) {
    result.status = RulesStatus::inconsistent;
    return result;
  }
  const def::ReadResult read = def::readDefinition(definition, false);
  if (!read.definition) {
    result.status = RulesStatus::damaged;
    return result;
  }
  for (const def::FieldEntry& entry : read.definition->fields) {
    if (stopsAtUnknownKind(entry)) {
      result.status = RulesStatus::damaged;
      result.fields.clear();
      return result;
    }
    RuledField field{entry.name, entry.code, entry.length, entry.type, std::nullopt};
    FieldRules rules = rulesOf(entry.checks);
    if (field.type == kInteger) rules.characterClass = CharacterClass::numeric;
    if (field.type == kAutonumber) rules.mandatory = true;
    if (!rules.empty()) field.rules = std::move(rules);
    result.fields.push_back(std::move(field));
  }
  return result;
}

const char* ruleMessage(int rule) {
  switch (rule) {
    case 1:
      return "E057";
    case 2:
      return "E058";
    case 3:
      return "E059";
    case 4:
      return "E060";
    case 5:
      return "E061";
    case 7:
      return "E062";
    case 8:
      return "E063";
    case 9:
      return "E064";
    default:
      return nullptr;
  }
}

int confrontaValori(const std::string& value, const std::string& preset, CharacterClass cls,
                    const TextComparator& compareText) {
  if (cls == CharacterClass::numeric) {
    const int64_t a = decimalValue(value), b = decimalValue(preset);
    return a < b ? -1 : a > b ? 1 : 0;
  }
  return compareText(value, preset);
}

std::vector<RuleFailure> verificaCondizioni(const RecordRules& rules,
                                            const std::vector<std::optional<std::string>>& values,
                                            const TextComparator& compareText) {
  std::vector<RuleFailure> failures;
  auto valueOf = [&](size_t i) -> const std::optional<std::string>& {
    static const std::optional<std::string> kNone;
    return i < values.size() ? values[i] : kNone;
  };
  for (size_t i = 0; i < rules.fields.size(); ++i) {
    const RuledField& field = rules.fields[i];
    if (!field.rules) continue;
    const FieldRules& r = *field.rules;
    auto fail = [&](int rule) { failures.push_back({i, rule, ruleMessage(rule), field.name}); };
    const std::optional<std::string>& value = valueOf(i);
    if (!value || value->empty()) {
      if (r.mandatory) fail(1);
      continue;
    }
    const std::string& v = *value;

    if (r.characterClass == CharacterClass::numeric && !std::all_of(v.begin(), v.end(), isDigit)) fail(8);
    if (r.characterClass == CharacterClass::alphabetic && std::any_of(v.begin(), v.end(), isDigit)) fail(9);

    auto compare = [&](size_t p) { return confrontaValori(v, presetAt(r.presets, p), r.characterClass, compareText); };
    switch (r.comparison) {
      case Comparison::greater:
        if (compare(0) <= 0) fail(2);
        break;
      case Comparison::less:
        if (compare(0) >= 0) fail(3);
        break;
      case Comparison::strictlyBetween:
        if (!(compare(0) > 0 && compare(1) < 0)) fail(4);
        break;
      case Comparison::oneOf: {
        bool found = false;
        for (size_t p = 0; p < r.presets.size() && !found; ++p) found = compare(p) == 0;
        if (!found) fail(5);
        break;
      }
      case Comparison::none:
        break;
    }

    if (!r.condition) continue;
    const RuleCondition& c = *r.condition;
    if (!testHolds(c.firstTest, v, c.firstPresets, r.characterClass, compareText)) continue;
    const auto other = std::find_if(rules.fields.begin(), rules.fields.end(),
                                    [&](const RuledField& f) { return sameCode(f.code, c.otherCode); });
    if (other == rules.fields.end()) continue;  // a code the database lacks: no rule
    const std::optional<std::string>& otherValue = valueOf(static_cast<size_t>(other - rules.fields.begin()));
    if (!otherValue) {
      fail(7);
      continue;
    }
    const CharacterClass otherClass = other->rules && other->rules->characterClass == CharacterClass::numeric
                                          ? CharacterClass::numeric
                                          : CharacterClass::none;
    // An empty other value holds every test but "not empty"; a test that no
    // stored kind named asks nothing.
    bool holds = true;
    if (c.secondTest == kTestNotEmpty)
      holds = !otherValue->empty();
    else if (c.secondTest != kTestNone && !otherValue->empty())
      holds = testHolds(c.secondTest, *otherValue, c.secondPresets, otherClass, compareText);
    if (!holds) fail(7);
  }
  return failures;
}

}  // namespace tolmeris::entry
