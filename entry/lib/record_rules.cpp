#include "record_rules.h"

#include <algorithm>
#include <cstdint>

#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"

namespace tolmeris::entry {

namespace {

namespace def = tolmeris::definition;

constexpr size_t kNameOffset = 4;
constexpr size_t kNameWidth = 30;
constexpr size_t kCodeOffset = 34;
constexpr size_t kLengthOffset = 37;
constexpr size_t kTypeOffset = 39;
constexpr size_t kControlOffset = 41;
constexpr size_t kItemHead = 5;  // kind byte and 32-bit length
constexpr char kBar = '|';

std::string asText(std::span<const uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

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

// One test of a nested condition record: kind, length and values. False
// when the values run past the record.
bool readConditionTest(ByteReader& record, size_t* at, int* test, std::vector<std::string>* presets) {
  if (!record.has(*at, kItemHead)) return false;
  const int stored = record.byteAt(*at);
  const int32_t n = record.longAt(*at + 1);
  *at += kItemHead;
  if (n < 0 || !record.has(*at, static_cast<size_t>(n))) return false;
  *test = def::testOfStoredKind(stored);
  *presets = conditionPresets(*test, asText(record.bytesAt(*at, static_cast<size_t>(n))));
  *at += static_cast<size_t>(n);
  return true;
}

bool readCondition(std::span<const uint8_t> bytes, RuleCondition* condition) {
  ByteReader record(bytes);
  size_t at = 0;
  if (!readConditionTest(record, &at, &condition->firstTest, &condition->firstPresets)) return false;
  if (!record.has(at, 3)) return false;
  condition->otherCode = asText(record.bytesAt(at, 3));
  at += 3;
  return readConditionTest(record, &at, &condition->secondTest, &condition->secondPresets);
}

// The items of one control block, in order: the later of two class items
// and of two comparison items wins. False when an item runs past the block.
bool readItems(std::span<const uint8_t> block, FieldRules* rules) {
  ByteReader items(block);
  size_t at = 0;
  while (at < items.size()) {
    if (!items.has(at, kItemHead)) return false;
    const uint8_t kind = items.byteAt(at);
    const int32_t n = items.longAt(at + 1);
    at += kItemHead;
    switch (kind) {
      case def::kTagRequired:
        rules->mandatory = true;
        continue;
      case def::kTagDigitsOnly:
        rules->characterClass = CharacterClass::numeric;
        continue;
      case def::kTagLettersOnly:
        rules->characterClass = CharacterClass::alphabetic;
        continue;
      case def::kTagNoDuplicates:
        continue;  // a rule of indexing, not of data entry
      default:
        break;
    }
    // The other kinds carry n bytes of data; those that no rule knows are
    // stepped over.
    if (n < 0 || !items.has(at, static_cast<size_t>(n))) return false;
    const auto data = items.bytesAt(at, static_cast<size_t>(n));
    at += static_cast<size_t>(n);
    switch (kind) {
      case def::kTagGreater:
      case def::kTagLess:
        rules->comparison = kind == def::kTagGreater ? Comparison::greater : Comparison::less;
        rules->presets = {asText(data)};
        break;
      case def::kTagBetween:
      case def::kTagOneOf:
        rules->comparison = kind == def::kTagBetween ? Comparison::strictlyBetween : Comparison::oneOf;
        rules->presets = splitAtBars(asText(data));
        break;
      case def::kTagCondition: {
        RuleCondition condition;
        if (!readCondition(data, &condition)) return false;
        rules->condition = std::move(condition);
        break;
      }
      default:
        break;
    }
  }
  return true;
}

std::string trimmedBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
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
  return trimmedBlanks(a) == trimmedBlanks(b);
}

}  // namespace

RecordRules leggiCondizioni(std::span<const uint8_t> definition) {
  RecordRules result;
  ByteReader file(definition);
  if (!file.has(0, def::kFirstEntry)) {
    result.status = RulesStatus::damaged;
    return result;
  }
  if (file.byteAt(def::kMark) != def::kMarkConsistent) {
    result.status = RulesStatus::inconsistent;
    return result;
  }
  const uint16_t count = file.wordAt(def::kFieldCount);
  size_t at = def::kFirstEntry;
  for (uint16_t i = 0; i < count; ++i) {
    if (!file.has(at, def::kEntrySize)) {
      result.status = RulesStatus::damaged;
      return result;
    }
    const uint16_t number = file.wordAt(at);
    RuledField field;
    field.name = trimmedBlanks(file.textAt(at + kNameOffset, kNameWidth));
    field.code = asText(file.bytesAt(at + kCodeOffset, 3));
    field.length = file.wordAt(at + kLengthOffset);
    field.type = file.wordAt(at + kTypeOffset);
    const int32_t control = file.longAt(at + kControlOffset);
    at += def::kEntrySize;
    // The records of a structure field's sub-fields carry its number.
    while (file.has(at, def::kEntrySize) && file.wordAt(at) == number) at += def::kEntrySize;

    FieldRules rules;
    if (control != 0) {
      if (control < 0 || !file.has(static_cast<size_t>(control), 4)) {
        result.status = RulesStatus::damaged;
        return result;
      }
      const int32_t length = file.longAt(static_cast<size_t>(control));
      const size_t start = static_cast<size_t>(control) + 4;
      if (length < 0 || !file.has(start, static_cast<size_t>(length)) ||
          !readItems(file.bytesAt(start, static_cast<size_t>(length)), &rules)) {
        result.status = RulesStatus::damaged;
        return result;
      }
    }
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
