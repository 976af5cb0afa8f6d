// The system's stop-word list, tolm_000\stopword.ths, as its editor reads
// and writes it: 20-byte entries without a header (the number of entries
// is the file's size / 20, a trailing partial entry is not read), each word
// followed by zero bytes up to 20 (none for a word of 20 characters).
//
// The indexing's lookup (words::StopWordList) lower-cases the word it looks
// up and ends an entry at its first blank or zero byte: the editor compares
// words the same way and writes them in lower case, in the order of its
// list, so that every word it keeps is found.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::maintenance {

inline constexpr char kStopWordFile[] = "stopword.ths";

// The words of a list file, in file order: each entry up to its first zero
// byte, trailing blanks cut; empty entries are left out.
std::vector<std::string> readStopWords(std::string_view fileBytes);

// The form in which the lookup compares a word: lower case in the code
// page, up to its first blank, at most 20 bytes.
std::string stopWordKey(std::string_view word, int codePage);

enum class NewStopWord { added, empty, duplicate };

// A word typed for the list: at most 20 characters, trailing blanks cut;
// `empty` when nothing is left, `duplicate` when the list holds a word of
// the same key; else *word is what goes into the list.
NewStopWord checkNewStopWord(const std::vector<std::string>& list, std::string_view typed, int codePage,
                             std::string* word);

// The file of `words` in their order, each in lower case.
std::string stopWordFile(const std::vector<std::string>& words, int codePage);

}  // namespace tolmeris::maintenance
