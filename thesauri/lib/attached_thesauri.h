// The thesauri attached to a database: locths.ths in its folder, 60 bytes,
// the synonym dictionary's name in bytes 0-29 and the hierarchical
// thesaurus's name in bytes 30-59, each followed by a NUL when shorter than
// 30 characters (the bytes after it carry no meaning). A database with
// neither has no file. The query side expands its terms with them.
#pragma once

#include <string>
#include <string_view>

#include "thesaurus_store.h"
#include "tolmeris/file_system.h"

namespace tolmeris::thesauri {

inline constexpr size_t kAttachedBytes = 60;

struct AttachedThesauri {
  std::string synonyms;   // kind 2; empty: none
  std::string hierarchy;  // kind 1; empty: none
  bool empty() const { return synonyms.empty() && hierarchy.empty(); }
  bool operator==(const AttachedThesauri&) const = default;
};

// The names a file holds: each half up to its NUL, trailing blanks cut. A
// file too short for a half leaves that name blank.
AttachedThesauri readAttached(std::string_view bytes);

// The 60 bytes of a file: each name cut to 30 characters, NUL-padded.
std::string attachedBytes(const AttachedThesauri& names);

// Writes a database's file beside the live one and moves it over; with both
// names empty the file is deleted. "F002" naming the file that cannot be
// written (a wait given up: cancelled).
StoreResult saveAttached(FileSystem& fs, const std::string& path, const AttachedThesauri& names);

}  // namespace tolmeris::thesauri
