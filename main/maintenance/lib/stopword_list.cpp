/*
 * Converts the stop-word list between the bytes of its file and a vector of words, and decides
 * whether a typed word may join it. Words keep the case they were read or typed in; lower case is
 * applied only to the key that finds duplicates and to the file's bytes. The check leaves the list
 * as it is, so its caller appends the accepted word before the file is built.
 */
#include "stopword_list.h"

#include <algorithm>

#include "tolmeris/tokenizer.h"

namespace tolmeris::maintenance {

namespace {

constexpr size_t kEntry = words::kStopWordEntry;

std::string_view cutTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string lowerCased(std::string_view s, int codePage) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(words::lowerCase(static_cast<uint8_t>(c), codePage));
  return out;
}

}  // namespace

std::vector<std::string> readStopWords(std::string_view fileBytes) {
  std::vector<std::string> out;
  for (size_t at = 0; at + kEntry <= fileBytes.size(); at += kEntry) {
    std::string_view entry = fileBytes.substr(at, kEntry);
    // Without a zero byte find gives npos, and the minimum then takes the whole 20-byte entry.
    entry = cutTrailingBlanks(entry.substr(0, std::min(entry.find('\0'), entry.size())));
    if (!entry.empty()) out.emplace_back(entry);
  }
  return out;
}

std::string stopWordKey(std::string_view word, int codePage) {
  word = word.substr(0, std::min({word.find(' '), word.find('\0'), word.size(), kEntry}));
  return lowerCased(word, codePage);
}

NewStopWord checkNewStopWord(const std::vector<std::string>& list, std::string_view typed, int codePage,
                             std::string* word) {
  // The length is cut first, since that cut can leave new blanks at the end.
  const std::string_view cut = cutTrailingBlanks(typed.substr(0, std::min(typed.size(), kEntry)));
  if (cut.empty()) return NewStopWord::empty;
  const std::string key = stopWordKey(cut, codePage);
  for (const std::string& w : list) {
    if (stopWordKey(w, codePage) == key) return NewStopWord::duplicate;
  }
  *word = std::string(cut);
  return NewStopWord::added;
}

std::string stopWordFile(const std::vector<std::string>& list, int codePage) {
  // These zeros are the padding: "nel" overwrites 3 bytes and leaves 17.
  std::string out(list.size() * kEntry, '\0');
  for (size_t k = 0; k < list.size(); ++k) {
    const std::string w = lowerCased(list[k].substr(0, std::min(list[k].size(), kEntry)), codePage);
    std::copy(w.begin(), w.end(), out.begin() + static_cast<std::ptrdiff_t>(k * kEntry));
  }
  return out;
}

}  // namespace tolmeris::maintenance
