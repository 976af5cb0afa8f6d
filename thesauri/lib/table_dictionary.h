// The value list of a table field (ft%d.tab, value_list.h) as its editor
// changes it. The editor holds the file, read-write and exclusive, from its
// opening: data entry and record modification, which append values to it,
// wait meanwhile. Its Ok writes the list beside the file (a working copy of
// that save's own, see createOwnWorkFile), flushed, and moves it over, so a
// crash leaves the old list or the new one, whole.
//
// A replacing move is refused onto a file that any handle holds open, the
// editor's own included, so the editor lets the file go before the move.
// Before each try of the move the file is opened alone and read again (a
// user who holds it is waited for there), and the values it gained since
// the editor read it join the new list at its end. A move refused because
// another user holds the file comes back refused (the file system given to
// the editor must not wait inside the move: a user waited for there may
// append before letting go, and the move would then replace that value);
// the file is then read again, as above, and the move tried again.
//
// What remains: a value appended entirely between the editor's last reading
// (its handle closed) and the move, by a user who opens, appends and lets go
// in that moment, is replaced by the move. The move cannot be made while a
// handle keeps others out, so the moment cannot be closed; it is short (no
// wait and no write stands in it).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "thesaurus_store.h"
#include "tolmeris/file_system.h"

namespace tolmeris::thesauri {

// The values the editor lists: each whole record's value up to its NUL,
// empty and deleted ("*") records left out, a value repeated exactly kept
// once, in file order.
std::vector<std::string> tableValues(std::string_view bytes, size_t width);

// The value typed for "+": trailing blanks cut, at most `width` characters
// (the edit holds no more). None (a beep) when nothing is left, when it
// holds what a list's record may not (a control byte or a "~",
// value_list::isSound), or when the list holds it exactly; the same value in
// another letter case is another value.
std::optional<std::string> valueToAdd(std::string_view typed, size_t width, const std::vector<std::string>& listed);

// The file of a list: one record of `width` bytes per value, in list order.
std::string tableBytes(const std::vector<std::string>& values, size_t width);

// The values that `now` holds and `before` did not (compared exactly), in
// `now`'s order: what other users appended meanwhile.
std::vector<std::string> valuesAddedSince(std::string_view before, std::string_view now, size_t width);

// One editor's hold on a value list.
class TableEdit {
 public:
  // Holds the list; a missing file is created empty. `fs` is kept, and must
  // outlive the edit. "F002" naming the file
  // that cannot be opened (a wait given up: cancelled); "F003" naming a
  // list that cannot be read or holds what no list holds.
  static StoreResult open(FileSystem& fs, const std::string& path, size_t width, TableEdit* out);

  const std::vector<std::string>& values() const { return values_; }
  const std::string& path() const { return path_; }
  bool held() const { return static_cast<bool>(file_); }

  // Ok: the list becomes `values` (in their order) and the values appended
  // meanwhile by other users. A wait given up writes nothing.
  StoreResult save(const std::vector<std::string>& values);
  // Annulla: the file let go, unchanged.
  void release() { file_.reset(); }
  // Elimina: the file let go and deleted. False when it cannot be deleted.
  bool removeFile();

 private:
  FileSystem* fs_ = nullptr;
  std::string path_;
  size_t width_ = 0;
  std::unique_ptr<File> file_;
  std::string read_;  // the bytes as the editor last read them
  std::vector<std::string> values_;
};

}  // namespace tolmeris::thesauri
