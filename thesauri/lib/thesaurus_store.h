// The dictionary files of the system folder as lexara changes them, over a
// file system (the product's waits for files another user holds, a
// fault-injecting one in the tests). Every change writes a whole file beside
// the live one, flushes it and moves it over, so a crash leaves the old file
// or the new one:
// - registering a dictionary writes its thesaurus file (256 blanks) before
//   the list names it, and re-reads the list under its exclusive handle, so
//   that a dictionary another administrator registered meanwhile keeps its
//   record and its number;
// - removing one takes its record out of the list before its files go;
// - opening a thesaurus for editing restores an edit cut short, converts the
//   older layout, writes the ".old" backup and flushes it, and only then
//   marks the thesaurus as being edited (byte 0 a blank, header and texts
//   only). The backup stays open, others may read it but not write it, for
//   as long as the editor is open: another administrator who opens the
//   thesaurus meanwhile waits for it rather than putting it back;
// - saving writes the whole thesaurus marked complete; cancelling puts the
//   backup back, marked complete, and deletes it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "thesaurus_header.h"
#include "tolmeris/file_system.h"
#include "tolmeris/thesaurus_file.h"

namespace tolmeris::thesauri {

// How a step ended: done, given up by the user while waiting for a file
// another user holds (nothing to show), or failed with a message code and
// its insert.
struct StoreResult {
  enum class Kind { ok, cancelled, failed };
  Kind kind = Kind::ok;
  std::string code;
  std::string insert;
  explicit operator bool() const { return kind == Kind::ok; }
  static StoreResult failure(std::string code, std::string insert = {}) {
    return {Kind::failed, std::move(code), std::move(insert)};
  }
  static StoreResult cancelled() { return {Kind::cancelled, {}, {}}; }
};

// The code of the message that says every dictionary number is taken.
inline constexpr char kNoFreeNumber[] = "S031";

// The system folder tolm_000 and the names of its files.
struct SystemFolder {
  std::string folder;
  char separator = '\\';
  std::string file(std::string_view name) const;
  std::string list() const { return file(thesaurus::kListFile); }
};

// A dictionary file's work file: its extension "ths" replaced by `extension`
// ("old" the backup, "tmp" the file being written).
std::string workFile(const std::string& path, std::string_view extension);

// Creates the working copy of one save of `path`, a name of its own beside
// it: "<name>~<process>-<n>.tmp" (hexadecimal process id, this process's
// count of such copies). The file is made new, never opened: a name already
// there belongs to another user's save (a process of the same id on another
// computer) or to one that a crash cut short, and is passed over for the
// next. So no save moves or empties another's copy, and a copy left by a
// crash is never taken for a live one. `*work` receives the path (the last
// one tried when no copy can be made: null, with `*error`).
std::unique_ptr<File> createOwnWorkFile(FileSystem& fs, const std::string& path, std::string* work,
                                        FileError* error);

// True when a thesaurus file is marked as being edited: a blank mark before
// "olmerisN". A newly registered file (256 blanks) is not.
bool beingEdited(std::span<const uint8_t> file);

struct Registered {
  int number = 0;
  std::string path;  // of the dictionary file
};

// Adds a dictionary of `name` and `kind` under the smallest free number; a
// thesaurus gets its file of 256 blanks (and loses a stale backup of its
// number). With `replacing`, the dictionary of that name and kind leaves the
// list in the same change and its files are deleted after it.
StoreResult registerDictionary(FileSystem& fs, const SystemFolder& system, std::string_view name, uint8_t kind,
                               bool replacing, Registered* out);

// Takes the dictionary of `name` and `kind` out of the list, then deletes
// the file the record named and its backup. A name the list no longer holds
// deletes nothing.
StoreResult removeDictionary(FileSystem& fs, const SystemFolder& system, std::string_view name, uint8_t kind);

// Reads a thesaurus: a file marked as being edited is put back from its
// backup first, one of the older layout is converted (its header dated
// `conversionDate`). A file with no terms (new, empty) gives none. `bytes`,
// when given, receives the file as it now stands.
StoreResult loadThesaurus(FileSystem& fs, const std::string& path, const Date& conversionDate,
                          std::vector<thesaurus::Term>* terms, std::string* bytes = nullptr);

struct OpenedThesaurus {
  std::vector<thesaurus::Term> terms;
  std::unique_ptr<File> backup;  // the ".old", held while the editor is open
};

// loadThesaurus, then the backup and the mark.
StoreResult openForEditing(FileSystem& fs, const std::string& path, const Date& conversionDate, OpenedThesaurus* out);

// Writes the whole thesaurus, marked complete, under a header of `name`
// dated `today`. Terms without text are not written.
StoreResult saveThesaurus(FileSystem& fs, const std::string& path, std::string_view name, const Date& today,
                          std::span<const thesaurus::Term> terms);

// Puts the ".old" backup back over the thesaurus, marked complete, and
// deletes it. No backup: "S021" naming it.
StoreResult restoreBackup(FileSystem& fs, const std::string& path);

}  // namespace tolmeris::thesauri
