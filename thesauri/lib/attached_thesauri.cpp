/*
 * Converts a database's two attached names to and from their fixed-size record, which saveAttached
 * stores or, with nothing attached, deletes.
 */
#include "attached_thesauri.h"

#include <algorithm>

#include "tolmeris/thesaurus_file.h"

namespace tolmeris::thesauri {

namespace {

void putName(std::string& bytes, size_t at, std::string_view name) {
  // The cut keeps the replaced and inserted lengths equal, so the record never grows and the
  // second name stays at its offset.
  name = name.substr(0, std::min(name.size(), thesaurus::kAttachedNameBytes));
  bytes.replace(at, name.size(), name);
}

}  // namespace

AttachedThesauri readAttached(std::string_view bytes) {
  return {thesaurus::attachedName(bytes, 0), thesaurus::attachedName(bytes, thesaurus::kAttachedNameBytes)};
}

std::string attachedBytes(const AttachedThesauri& names) {
  std::string bytes(kAttachedBytes, '\0');
  putName(bytes, 0, names.synonyms);
  putName(bytes, thesaurus::kAttachedNameBytes, names.hierarchy);
  return bytes;
}

StoreResult saveAttached(FileSystem& fs, const std::string& path, const AttachedThesauri& names) {
  if (names.empty()) {
    // Failing to remove a file that does not exist counts as success.
    if (!fs.remove(path) && fs.exists(path)) return StoreResult::failure("F002", path);
    return {};
  }
  FileError createError = FileError::none;
  if (replaceFileContentVia(fs, path, workFile(path, "tmp"), attachedBytes(names), &createError)) return {};
  // Every other failure names the live path, not the work file.
  if (createError == FileError::busy) return StoreResult::cancelled();
  return StoreResult::failure("F002", path);
}

}  // namespace tolmeris::thesauri
