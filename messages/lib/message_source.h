// The sources of the message texts: one file per language, UTF-8, one code a
// line as "CODE<TAB>text", "xxx" where a value is inserted; lines that start
// with '#' and empty lines are comments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/messages/message_file.h"

namespace tolmeris::messages {

struct SourceProblem {
  int line = 0;
  std::string what;
};

struct ParsedSource {
  std::vector<MessageText> texts;  // converted to the code page asked for
  std::vector<SourceProblem> problems;
};

// Parses a source and converts its texts to `codePage` (1252 or 1253). A code
// is an upper-case letter and three digits; a code given twice, a text that
// the code page cannot hold, or a text longer than a record allows is a problem.
ParsedSource parseMessageSource(std::string_view content, int codePage);

// True for a message code: an upper-case letter and three digits.
bool isMessageCode(std::string_view code);

// How many inserts a text takes ("xxx" markers, counted without overlap).
int countInserts(std::string_view text);

}  // namespace tolmeris::messages
