// The database that the indexing fuzz targets analyse their inputs against:
// one field of every type, a structure with a sub-field of every sub-field
// type, and a host that answers without a person.
#pragma once

#include <string>
#include <vector>

#include "indexing_fixtures.h"
#include "tolmeris/field_types.h"

namespace tolmeris::test {

// Its answers depend only on the arguments, so an input that fails once fails again when it is
// replayed.
class FuzzHost : public RecordingHost {
 public:
  // The first character picks the outcome: "abc" is found with the key "0001.abc", "zeta" or an
  // empty value fails, and "bcd" is not found. The key is written only when found.
  indexing::DictionaryAnswer translateDictionary(const definition::FieldEntry&, std::string_view value,
                                                 std::string* key) override {
    if (value.empty() || value[0] == 'z') return indexing::DictionaryAnswer::failed;
    if (value[0] != 'a') return indexing::DictionaryAnswer::notFound;
    *key = "0001." + std::string(value.substr(0, 10));
    return indexing::DictionaryAnswer::found;
  }
  // A path of even length converts and one of odd length fails, but the text is filled in both
  // cases.
  bool convertDocument(const std::string& path, std::string* text) override {
    *text = path + " converted";
    return path.size() % 2 == 0;
  }
};

// The extractor target indexes this list with a byte modulo its size, so byte 0 gives type 1 and
// byte 31 wraps round to it again.
inline const std::vector<uint16_t>& fuzzFieldTypes() {
  static const std::vector<uint16_t> types = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                              17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
  return types;
}

inline definition::FieldEntry fuzzStructure(uint16_t number) {
  auto s = indexField(number, "Struttura", "STR", kStructure, 0);
  const uint16_t subTypes[] = {4, 26, 5, 24, 8, 29, 10, 30, 15, 19, 22};
  uint16_t m = 1;
  for (uint16_t t : subTypes) {
    // Sub-fields 3, 6 and 9 are required, 4 and 8 unique; with eleven sub-fields none is both.
    s.subFields.push_back(indexField(m, "Sotto" + std::to_string(m), "S" + std::to_string(m), t,
                                     t == 22              ? 8
                                     : t == 10 || t == 30 ? 10
                                                          : 12,
                                     m % 3 == 0, m % 4 == 0));
    ++m;
  }
  return s;
}

// A structure takes neither the length nor the unique flag, as its sub-fields carry their own.
// Among the other types, those listed below override the length: type 16 asked for with 37 still
// gets 8.
inline definition::FieldEntry fuzzField(uint16_t number, uint16_t type, uint16_t length, bool required, bool unique) {
  if (type == kStructure) {
    auto s = fuzzStructure(number);
    s.checks.required = required;
    return s;
  }
  const uint16_t fixed = type == 9                                ? 5
                         : type == 10 || type == 30 || type == 11 ? 10
                         : type == 13                             ? 25
                         : type == 23                             ? 54
                         : type == 18                             ? 21
                         : type == 16                             ? 8
                                                                  : length;
  return indexField(number, "Campo" + std::to_string(number), "C" + std::to_string(number), type, fixed, required,
                    unique);
}

inline std::vector<definition::AutonumberEntry> fuzzAutonumbers(const std::vector<definition::FieldEntry>& fields) {
  std::vector<definition::AutonumberEntry> out;
  for (const auto& f : fields) {
    if (f.type != kAutonumber) continue;
    definition::AutonumberEntry a;
    a.code = f.code;
    a.prefix = "PR";
    // The two letters of the prefix count towards the field's length: 10 leaves 8 digits, and a
    // length of 1 or 2 leaves 0 instead of going negative.
    a.digits = f.length > 2 ? f.length - 2 : 0;
    out.push_back(a);
  }
  return out;
}

}  // namespace tolmeris::test
