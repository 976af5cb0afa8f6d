// The synonym dictionary as its editor changes it. The dictionary file is
// held, read-write and exclusive, for as long as the editor is open; every
// change goes to a working copy beside it, of this editor's own
// (createOwnWorkFile: two editors never share one), where a new or changed
// group is appended and a replaced or removed one is marked deleted in
// place. OK flushes the working copy and moves it over the dictionary, so a
// crash leaves the old dictionary or the new one, whole; Annulla deletes the
// working copy and leaves the dictionary as it was.
//
// Beside the files, the rules of the group being edited: the words of the
// group, the word being typed, and the check of a group before it is
// written (verificaGruppo), over the index of every word of the live
// groups. Words are compared whole and regardless of letter case.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "thesaurus_store.h"
#include "tolmeris/file_system.h"
#include "tolmeris/thesaurus_file.h"

namespace tolmeris::thesauri {

// A word as the comparisons see it: lower-cased in the session's code page
// (1252 Latin, 1253 Greek).
std::string foldedWord(std::string_view word, int codePage);

// Every word of the live groups with the offset of its group's record: the
// dictionary's word list. A word is found whatever its letter case.
class SynonymIndex {
 public:
  explicit SynonymIndex(int codePage = 1252) : codePage_(codePage) {}
  void add(std::string_view word, uint32_t offset);
  // Removes the word of that group; false when it is not there.
  bool remove(std::string_view word, uint32_t offset);
  // The group holding a word, or none.
  std::optional<uint32_t> find(std::string_view word) const;
  size_t size() const { return words_.size(); }
  int codePage() const { return codePage_; }

 private:
  int codePage_;
  std::unordered_multimap<std::string, uint32_t> words_;
};

// The word typed in the edit as a word of the group (the picture button
// "insert", or OK while the edit has the focus).
enum class TypedWord {
  added,     // in the group; the edit is emptied
  empty,     // nothing typed: a beep, the edit kept
  rejected,  // blanks only, already in the group, or longer than a word may be: a beep, the edit emptied
};
TypedWord addTypedWord(std::vector<std::string>& group, std::string_view typed, int codePage);

// The check of a group before it is written (verificaGruppo).
struct GroupCheck {
  enum Kind { accepted, clash, tooLong };
  Kind kind = accepted;
  std::string word;  // with clash: the word another group holds ("S023")
};
// A word of `group` that a group of `index` holds refuses it (clash). A
// typed word is then looked at, its trailing blanks cut: held by a group, it
// refuses the check too (clash names it cut);
// else, when it keeps two characters or more once its trailing blanks are
// cut, it joins the group. A group text longer than a dictionary holds is
// refused (tooLong: a beep). Refused, `group` and `typed` are as they were;
// accepted, `typed` is emptied.
GroupCheck checkGroup(std::vector<std::string>& group, std::string& typed, const SynonymIndex& index);

// One editor's files: the dictionary it holds and its working copy.
class SynonymEdit {
 public:
  SynonymEdit() = default;
  SynonymEdit(SynonymEdit&&) = default;
  SynonymEdit& operator=(SynonymEdit&&) = default;
  ~SynonymEdit();

  // Holds the dictionary, copies it into the working copy in pieces of
  // 32,000 bytes and reads its records. A dictionary without a file (just
  // registered) gets an empty one: an empty dictionary.
  // `fs` is kept, and must outlive the edit. A wait given up: cancelled; "F002" naming the file that cannot be
  // opened; "F008" for a failed write; "F003" naming the dictionary for a
  // failed read, or for one that holds what no dictionary holds (a group
  // past its end or longer than a group may be): such a file is left as it
  // is, and a group appended behind the damage would never be read.
  static StoreResult open(FileSystem& fs, const std::string& path, SynonymEdit* out);

  // The records of the working copy as it was opened (deleted ones too).
  const std::vector<thesaurus::SynonymRecord>& records() const { return records_; }
  // Every word of the live groups, by group offset.
  SynonymIndex index(int codePage) const;

  // The record at `offset` of the working copy, read from the file.
  StoreResult readGroup(uint32_t offset, thesaurus::SynonymRecord* out);
  // Appends a live group of `words`; `*offset` receives where it stands.
  StoreResult appendGroup(const std::vector<std::string>& words, uint32_t* offset);
  // Marks the group at `offset` deleted, or live again.
  StoreResult setStatus(uint32_t offset, int32_t status);

  // OK: the working copy, flushed, replaces the dictionary. The editor's
  // handles are closed first (a replacing move is refused onto a file a
  // handle holds open); a move refused meanwhile is retried by `fs` when it
  // waits on moves. A failed OK removes the working copy.
  StoreResult commit();
  // Annulla: both files closed, the working copy deleted, the dictionary
  // unchanged.
  void cancel();

  const std::string& path() const { return path_; }
  const std::string& workPath() const { return work_; }

 private:
  FileSystem* fs_ = nullptr;
  std::string path_, work_;
  std::unique_ptr<File> dictionary_, working_;
  uint64_t end_ = 0;  // the working copy's size
  std::vector<thesaurus::SynonymRecord> records_;
};

// The size of the pieces a dictionary is copied in.
inline constexpr size_t kCopyPiece = 32000;

}  // namespace tolmeris::thesauri
