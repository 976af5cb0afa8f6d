#include "message_wrap.h"

#include <gtest/gtest.h>

using namespace tolmeris::thesauri;

namespace {

// A width of `n` characters.
auto width(size_t n) {
  return [n](std::string_view s) { return s.size() <= n; };
}

TEST(MessageWrap, LinesBreakAtTheLastSeparatorThatFits) {
  struct Case {
    const char* text;
    size_t width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"Il thesaurus", 20, {"Il thesaurus"}},
      {"Eliminare il thesaurus Materie?", 12, {"Eliminare il", "thesaurus", "Materie?"}},
      {"a,b;c:d", 4, {"a,b", "c:d"}},             // punctuation breaks, and is dropped
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},  // no separator: at the width
      {"ab cdefghij", 4, {"ab", "cdef", "ghij"}},
      {"abcd efgh", 4, {"abcd", "efgh"}},  // the blank after a full line
      {"x{y}z", 3, {"x{y", "z"}},
      {"Riga\r\nseguente", 8, {"Riga\r", "seguente"}},  // CR LF breaks at the LF that fits
      {"uno due", 0, {"u", "n", "o", "d", "u", "e"}},   // a line gets a character even without room
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrapLines(c.text, width(c.width)), c.lines);
  }
}

TEST(MessageWrap, TheThirtyFiveSeparators) {
  int count = 0;
  for (int c = 0; c < 256; ++c) count += isLineBreak(static_cast<char>(c)) ? 1 : 0;
  EXPECT_EQ(count, 35);
  for (char c : std::string("\x02\t\n\r !/:?[`{}")) EXPECT_TRUE(isLineBreak(c)) << int(c);
  for (char c : std::string("aZ09~@\x7f\x80")) EXPECT_FALSE(isLineBreak(c)) << int(c);
}

}  // namespace
