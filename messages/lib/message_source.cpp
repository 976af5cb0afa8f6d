/*
 * Turns the editable source of a message file, one code, TAB and text per line, into texts in the
 * target code page. parseMessageSource skips empty lines and lines starting with '#', and gathers
 * a problem for each line it refuses instead of stopping, so one run reports them all.
 */
#include "message_source.h"

#include <set>

#include "tolmeris/code_page.h"

namespace tolmeris::messages {

// Accepts one capital letter and three digits, as in "G001". The length is tested first, so the
// indexing stays in range.
bool isMessageCode(std::string_view code) {
  if (code.size() != 4 || code[0] < 'A' || code[0] > 'Z') return false;
  for (size_t i = 1; i < 4; ++i) {
    if (code[i] < '0' || code[i] > '9') return false;
  }
  return true;
}

// Markers do not overlap: "xxxx" counts as 1, "xxxxxx" as 2.
int countInserts(std::string_view text) {
  int n = 0;
  for (size_t at = text.find("xxx"); at != std::string_view::npos; at = text.find("xxx", at + 3)) ++n;
  return n;
}

ParsedSource parseMessageSource(std::string_view content, int codePage) {
  // A record's length word counts one byte besides the text.
  static constexpr size_t kMaxText = 0xFFFF - 1;
  ParsedSource out;
  std::set<std::string> seen;
  int lineNumber = 0;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      out.problems.push_back({lineNumber, "no TAB between code and text"});
      continue;
    }
    const std::string code(line.substr(0, tab));
    if (!isMessageCode(code)) {
      out.problems.push_back({lineNumber, "not a message code: " + code});
      continue;
    }
    // The code is noted before its text is checked, so a repeat is reported even if the first
    // line's text was refused.
    if (!seen.insert(code).second) {
      out.problems.push_back({lineNumber, "code given twice: " + code});
      continue;
    }
    // Only the first TAB separates; later ones belong to the text.
    auto text = utf8ToCodePage(line.substr(tab + 1), codePage);
    if (!text) {
      out.problems.push_back({lineNumber, code + ": text is not UTF-8 or holds a character outside code page " +
                                              std::to_string(codePage)});
      continue;
    }
    // Measured after conversion, since the record stores code page bytes.
    if (text->size() > kMaxText) {
      out.problems.push_back({lineNumber, code + ": text too long"});
      continue;
    }
    out.texts.push_back({code, std::move(*text)});
  }
  return out;
}

}  // namespace tolmeris::messages
