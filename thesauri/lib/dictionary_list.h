// The list of dictionaries tabdict.ths of the system folder: one 43-byte
// record per dictionary (name, kind, file name with its number), in ascending
// number order. Numbers 1-999 form one sequence shared by thesauri (kind 1)
// and synonym dictionaries (kind 2).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::thesauri {

inline constexpr int kFirstNumber = 1;
inline constexpr int kLastNumber = 999;

struct DictionaryEntry {
  std::string name;  // trailing blanks cut
  uint8_t kind = 0;
  int number = 0;        // 0 when the file name holds no three digits
  std::string fileName;  // as stored, blanks cut
  std::string record;    // the 43 stored bytes, written back unchanged
};

// The whole records of a list; a tail shorter than a record is ignored.
std::vector<DictionaryEntry> readDictionaryList(std::span<const uint8_t> list);

// The entry of that name (compared exactly, after its trailing blanks are
// cut) and kind, or none.
const DictionaryEntry* findEntry(const std::vector<DictionaryEntry>& entries, std::string_view name, uint8_t kind);

// "dict_%03d.ths" for a thesaurus, "sino_%03d.ths" for a synonym dictionary.
std::string dictionaryFileName(uint8_t kind, int number);

// A name as the dialogs take it: trailing blanks cut. A name is refused when
// it begins with a blank (`leadingBlank`) or is empty once cut.
enum class NameCheck { ok, leadingBlank, empty };
NameCheck checkName(std::string_view typed, std::string* name);

struct ListChange {
  std::string list;  // the new bytes of the list
  int number = 0;    // the number given to the new dictionary
  std::string fileName;
};

// The list with a new dictionary of `name` and `kind` under the smallest
// number that no record holds (numbers of either kind), its record placed
// before the first record of a greater number. With `replacing`, the record of that name and kind (when there is
// one) leaves the list in the same change, its number staying unused for
// this one. None when every number is taken.
std::optional<ListChange> withDictionaryAdded(std::span<const uint8_t> list, std::string_view name, uint8_t kind,
                                              bool replacing = false);

// The list without the first record of that name and kind; none when no
// record has them.
std::optional<std::string> withDictionaryRemoved(std::span<const uint8_t> list, std::string_view name, uint8_t kind);

}  // namespace tolmeris::thesauri
