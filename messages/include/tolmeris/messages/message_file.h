// Message files: the texts behind the suite's message codes, one file per
// language in the system folder.
//
//   0    300 bytes not read
//   300  long: offset of the index
//   ...  message records: word L, one unused byte, L - 1 bytes of text
//   index to the end of the file: 8-byte entries, a 4-byte key (the code,
//        NUL-ended when shorter) and the long offset of its record. A key
//        starting with '*' is no entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris::messages {

inline constexpr size_t kIndexOffsetPosition = 300;
inline constexpr size_t kIndexEntrySize = 8;
inline constexpr size_t kFirstRecordOffset = kIndexOffsetPosition + 4;

struct IndexEntry {
  char key[5] = {};  // up to four characters and a NUL
  int32_t offset = 0;
};

struct MessageIndex {
  std::vector<IndexEntry> entries;  // in ascending byte order of their keys
};

// Reads the index of an open message file. nullopt when the file cannot be
// read or its index offset lies outside it; an index without loadable
// entries gives an empty index. Entries out of order are put in order, so a
// lookup never misses a code that the file holds.
std::optional<MessageIndex> loadIndex(File& file);

// The entry of `code`, or nullptr. Only an exact match of up to four
// characters is found.
const IndexEntry* findCode(const MessageIndex& index, std::string_view code);

// The text of the record at `offset`, at most `limit` bytes of it. nullopt
// when the record lies outside the file, its length word is 0 or the read
// comes short.
std::optional<std::string> readText(File& file, int32_t offset, size_t limit = SIZE_MAX);

// Replaces the first "xxx" of `text` with `first` and then, when `second` is
// given, the first "xxx" of the result with `*second`. A marker whose insert
// is empty makes the text unusable: nullopt. Without a marker the text stands.
std::optional<std::string> applyInserts(std::string_view text, std::string_view first,
                                        const std::string_view* second = nullptr);

// One text of a message file to be written.
struct MessageText {
  std::string code;  // one to four characters
  std::string text;  // in the code page of the file's language
};

// The bytes of a message file holding `texts`, with the index in byte order.
std::string buildMessageFile(std::vector<MessageText> texts);

// The file name of a language's message file in the system folder.
const char* messageFileName(int language);

}  // namespace tolmeris::messages
