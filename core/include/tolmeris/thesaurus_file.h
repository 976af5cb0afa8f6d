// Thesaurus files (dict_%03d.ths, sino_%03d.ths in the system folder) and the
// list of thesauri tabdict.ths.
//
// Synonym dictionary sino_%03d.ths: groups from offset 0, each a 32-bit
// length L, a 32-bit status (-1: deleted, the group was changed or removed
// and a live copy may follow at the end) and L bytes of words joined by "|".
//
// Thesaurus file: a 256-byte header ("T" at byte 0; byte 8 "N" for the
// current format; the long at 57 the offset of the first node), then the term
// texts (16-bit length, then the bytes, at most 256) and the 24-byte nodes in
// depth-first order:
//   +0  offset of the parent's node (-1: a top-level term)
//   +4  -1 when the term has no son; else its first son is the next node
//   +8  offset of the next brother's node (-1: the last brother)
//   +12 offset of the term's text
//   +16 level (top-level terms 1)
//   +20 ordinal among the brothers (from 1)
// The older format keeps the header (byte 8 not "N") and has records of 30
// ASCII digits in the same depth-first order: 6-11 the son mark (-1 none),
// 12-17 the brother mark (-1 none; else the brother follows the subtree),
// 18-23 the text offset, 24-26 the level, 27-29 the ordinal; a text is two
// ASCII digits of length L and L bytes.
//
// A file whose first node would lie at its end holds no terms: so are a
// newly registered thesaurus (blanks), an empty one and one being edited
// (byte 0 not "T"). One marked "T" whose first node lies past its end was
// cut, and is damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::thesaurus {

inline constexpr size_t kHeaderBytes = 256;
inline constexpr size_t kNodeBytes = 24;
inline constexpr size_t kOldRecordBytes = 30;
inline constexpr size_t kFormatMark = 8;
inline constexpr size_t kFirstNode = 57;
inline constexpr size_t kMaxTermText = 256;
inline constexpr char kCurrentFormat = 'N';
inline constexpr char kThesaurusMark = 'T';

// The thesauri attached to a database: locths.ths in its folder, the synonym
// dictionary's name in bytes 0-29 and the thesaurus's name in bytes 30-59,
// each ended by a NUL when shorter (older files may pad with blanks).
inline constexpr char kAttachedFile[] = "locths.ths";
inline constexpr size_t kAttachedNameBytes = 30;

// The name in the half of locths.ths that starts at `at` (0 or 30): up to its
// NUL (the bytes after it mean nothing), trailing blanks dropped; blank when
// the file is too short to hold that half.
std::string attachedName(std::string_view file, size_t at);
inline constexpr char kListFile[] = "tabdict.ths";

// tabdict.ths: records of 43 bytes.
inline constexpr size_t kListRecordBytes = 43;
inline constexpr size_t kListNameBytes = 30;
inline constexpr size_t kListKind = 30;
inline constexpr size_t kListFileName = 31;
inline constexpr size_t kListFileNameBytes = 12;
inline constexpr size_t kListNumber = 36;
inline constexpr uint8_t kKindThesaurus = 1;
inline constexpr uint8_t kKindSynonyms = 2;

// sino_%03d.ths
inline constexpr size_t kGroupHeadBytes = 8;
inline constexpr int32_t kDeletedGroup = -1;
inline constexpr int32_t kLiveGroup = 0;
// The longest word of a group and the longest group text (the words joined
// by "|") that a synonym dictionary holds.
inline constexpr size_t kMaxSynonymWord = 99;
inline constexpr size_t kMaxGroupText = 999;

// A term, in depth-first order: a term, its whole subtree, then its next
// brother. `parent` is the index of the parent term, -1 for a top-level term.
struct Term {
  std::string text;
  int32_t parent = -1;
  int32_t level = 1;
  int32_t ordinal = 1;
  // Where a file read holds the term's text and its next brother's node (-1:
  // not read from a file, or no brother); the writers do not use them.
  int32_t textOffset = -1;
  int32_t brotherOffset = -1;
  bool operator==(const Term& o) const {
    return text == o.text && parent == o.parent && level == o.level && ordinal == o.ordinal;
  }
};

enum class FileKind { terms, noTerms, olderFormat, damaged };

struct ReadResult {
  FileKind kind = FileKind::damaged;
  std::vector<Term> terms;
};

// What a file holds. The current format is read into `terms`; a file of the
// older format is reported as such (readOlderFormat reads it). Every offset
// and length is checked against the file, texts are cut to 256 bytes, and a
// node visited twice (a loop of brother offsets) makes the file damaged.
// Levels come from the shape of the tree; ordinals from the nodes.
ReadResult readThesaurus(std::span<const uint8_t> file);

// The terms of a file of the older format; damaged when a record or text
// lies outside the file or is not written in digits.
ReadResult readOlderFormat(std::span<const uint8_t> file);

// A file of the current format with these terms (depth-first, each parent
// before its sons), under the first 256 bytes of `header` (blank-filled when
// shorter) with byte 8 set to "N": the texts, sons' texts before their
// parent's, then the nodes from where the texts end.
std::string writeThesaurus(std::span<const Term> terms, std::string_view header);

// The file of the current format that a file of the older format becomes:
// its terms written under `header` (the file's own first 256 bytes when
// empty). None when the file holds no terms of the older format or is
// damaged. The one conversion of the older format, for the core's loader and
// the dictionaries library's editor.
std::optional<std::string> convertOlderFormat(std::span<const uint8_t> file, std::string_view header = {});

// The key of a dictionary field's value, a path of term texts "a|b|c" from
// the top of the tree: at each level the first son of that text (exactly),
// its ordinal written "%04d.", the levels one after another. None when a
// level has no such term or the path is empty.
std::optional<std::string> levelCode(std::span<const Term> terms, std::string_view path);

// The file name and number of the first thesaurus (kind 1) of a tabdict.ths
// named `name` (names compared with their trailing blanks cut).
struct ListEntry {
  std::string fileName;
  int number = 0;
};
std::optional<ListEntry> findThesaurus(std::span<const uint8_t> list, std::string_view name);
// The same for a dictionary of any kind (kKindThesaurus, kKindSynonyms).
std::optional<ListEntry> findDictionary(std::span<const uint8_t> list, std::string_view name, uint8_t kind);

// The words of the live groups of a synonym dictionary, in file order. A
// group whose length runs past the end of the file ends the reading (what
// came before it is kept); empty words are left out. *damaged (when given)
// says whether the file holds what no dictionary holds: a group running past
// the end, a status other than live (0) or deleted (-1), a tail shorter than
// a group head. A reader that expands a word names such a file rather than
// answering from part of it.
std::vector<std::vector<std::string>> readSynonymGroups(std::span<const uint8_t> file, bool* damaged = nullptr);

// One group record of a synonym dictionary, live or deleted.
struct SynonymRecord {
  uint32_t offset = 0;  // of its head in the file
  int32_t status = kLiveGroup;
  std::string text;  // the words joined by "|"
};

// Every group record, deleted ones too, in file order. A record whose length
// is negative or above kMaxGroupText, whose text runs past the end of the
// file, or whose status is neither live nor deleted ends the reading (what
// came before it is kept); *damaged (when given) says so, and also for a
// tail shorter than a group head. readSynonymGroups reads through this.
std::vector<SynonymRecord> readSynonymRecords(std::span<const uint8_t> file, bool* damaged = nullptr);
// The same records handed to `visit` one by one, their texts in the file's bytes.
void forEachSynonymRecord(std::span<const uint8_t> file,
                          const std::function<void(uint32_t offset, int32_t status, std::string_view text)>& visit,
                          bool* damaged = nullptr);

// The words of a group text: split at "|", empty words left out, each cut
// to kMaxSynonymWord bytes.
std::vector<std::string> synonymWords(std::string_view text);

// The group text of `words`, joined by "|"; none when a word is empty,
// longer than kMaxSynonymWord or holds "|", or the text would pass
// kMaxGroupText, or there are no words.
std::optional<std::string> synonymGroupText(std::span<const std::string> words);

// A live group record of `text` (at most kMaxGroupText bytes): the head
// {length, live} and the text.
std::string synonymGroupRecord(std::string_view text);

// One record of tabdict.ths.
std::string listRecord(std::string_view name, uint8_t kind, std::string_view fileName);

}  // namespace tolmeris::thesaurus
