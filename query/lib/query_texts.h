// The two texts that a query dialog composes side by side: the display text
// that the user reads and the query text that the engine receives. Each
// holds at most 31,999 characters while composing; an append that would
// bring either text to 32,000 is refused with "S003" and leaves both as
// they were. An append of several pieces is all or nothing: a refusal at
// any step cuts both texts back to what they held before it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::ascora {

// A text's block: 31,999 characters and the NUL.
inline constexpr size_t kQueryTextBlock = 32000;
inline constexpr size_t kQueryTextLimit = kQueryTextBlock - 1;

// A message for the user: a code of the message service and its insert.
struct Note {
  std::string code;
  std::string insert;
  bool operator==(const Note&) const = default;
};

class QueryTexts {
 public:
  const std::string& display() const { return display_; }
  const std::string& query() const { return query_; }
  bool empty() const { return query_.empty(); }

  // Whether both texts can take these many more characters.
  bool fits(size_t displayMore, size_t queryMore) const {
    return display_.size() + displayMore <= kQueryTextLimit && query_.size() + queryMore <= kQueryTextLimit;
  }

  // Appends one piece to each text, both or neither; false ("S003") when
  // either would pass the limit.
  bool append(std::string_view displayPart, std::string_view queryPart);

  // The same, each piece preceded by "; " when its text is not empty.
  bool appendTerm(std::string_view displayTerm, std::string_view queryTerm);

  // Where both texts stand now; `rollBack` cuts them back to it.
  struct Mark {
    size_t display = 0;
    size_t query = 0;
  };
  Mark mark() const { return {display_.size(), query_.size()}; }
  void rollBack(Mark m);

  void clear() {
    display_.clear();
    query_.clear();
  }

 private:
  std::string display_;
  std::string query_;
};

// The query text as the engine runs it: the text and its closing "#".
// nullopt for an empty text (nothing to run). The result's c_str() is the
// block handed on: the text, "#" and the NUL, whatever the text's length.
std::optional<std::string> textToRun(std::string_view query);

}  // namespace tolmeris::ascora
