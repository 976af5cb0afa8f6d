// The catalogue of databases, "tolm_000\database": 23-byte records of a
// two-digit code, a 20-character blank-padded name and a one-digit kind, in
// the order the definition program keeps them. No header; a trailing partial
// record is not read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolmeris::catalogue {

inline constexpr size_t kRecordSize = 23;
inline constexpr size_t kNameWidth = 20;
inline constexpr char kFileName[] = "database";

struct RecordCatalogo {
  int32_t code = 0;  // 1..99
  std::string name;  // trailing blanks cut
  int32_t kind = 0;  // 0: queries go to the outside query server; 1 otherwise
  bool operator==(const RecordCatalogo&) const = default;
};

std::vector<RecordCatalogo> readCatalogue(std::span<const uint8_t> file);

// Whether `file` holds what the writer writes: whole records, each a code of
// two digits from 01 to 99 that no other record has, a name of characters
// (no control byte, not only blanks) and a kind digit. A catalogue that is
// not so is damaged: its readers name it ("F003") and offer none of its
// databases, rather than hide some of them. An empty catalogue is sound.
bool isSound(std::span<const uint8_t> file);

// The file of a list of databases; nullopt when a code does not fit in two
// digits or a name in twenty characters.
std::optional<std::string> writeCatalogue(const std::vector<RecordCatalogo>& databases);

// The first record with exactly this name (letter case counts), or with this code.
std::optional<RecordCatalogo> findByName(const std::vector<RecordCatalogo>& databases, const std::string& name);
std::optional<RecordCatalogo> findByCode(const std::vector<RecordCatalogo>& databases, int32_t code);

}  // namespace tolmeris::catalogue
