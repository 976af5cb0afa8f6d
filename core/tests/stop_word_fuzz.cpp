// Feeds arbitrary stop-word lists (stopword.ths) to their reader: it finds
// exactly the words of the file's 20-byte entries (each up to its first
// blank or NUL), wherever they stand in the file, and a copy of a list
// answers as the list does after the list is gone.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tolmeris/tokenizer.h"

using namespace tolmeris;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  // The words as the file holds them, read here entry by entry.
  std::set<std::string> words;
  for (size_t at = 0; at + words::kStopWordEntry <= file.size(); at += words::kStopWordEntry) {
    std::string_view entry = file.substr(at, words::kStopWordEntry);
    entry = entry.substr(0, entry.find_first_of(std::string_view(" \0", 2)));
    if (!entry.empty()) words.emplace(entry);
  }
  std::optional<words::StopWordList> list(std::in_place, file);
  const words::StopWordList copy = *list;
  list.reset();
  size_t entries = 0;
  for (size_t at = 0; at + words::kStopWordEntry <= file.size(); at += words::kStopWordEntry) {
    const std::string_view entry = file.substr(at, words::kStopWordEntry);
    entries += entry.front() != ' ' && entry.front() != '\0';
  }
  if (copy.size() != entries) __builtin_trap();
  for (const std::string& w : words) {
    if (!copy.contains(w)) __builtin_trap();
    // A word one byte shorter or longer is found only when it is a word too.
    const std::string shorter = w.substr(0, w.size() - 1);
    if (copy.contains(shorter) != (words.count(shorter) != 0)) __builtin_trap();
    const std::string longer = w + 'a';
    if (copy.contains(longer) != (words.count(longer) != 0)) __builtin_trap();
  }
  // Any stretch of the file as a word.
  for (size_t at = 0; at < file.size() && at < 400; at += 7) {
    const std::string probe(file.substr(at, 1 + static_cast<uint8_t>(file[at]) % 20));
    if (copy.contains(probe) != (words.count(probe) != 0)) __builtin_trap();
  }
  return 0;
}
