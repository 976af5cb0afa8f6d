// The help box's line breaking, measured one unit per character.
#include "help_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace tolmeris::entry;

namespace {

int oneEach(std::string_view line) {
  return static_cast<int>(line.size());
}

}  // namespace

TEST(HelpText, BreaksAtTheLastSeparatorThatFits) {
  struct Case {
    const char* text;
    int limit;
    const char* lines;
  } cases[] = {
      {"", 10, ""},
      {"short text", 10, "short text"},
      // The separator that ends a line is dropped; punctuation separates too.
      {"one two three", 8, "one two\r\nthree"},
      {"alpha,beta.gamma", 11, "alpha,beta\r\ngamma"},
      // A word longer than the line is cut where it overflows.
      {"abcdefghij xy", 4, "abcd\r\nefgh\r\nij\r\nxy"},
      // "~" is no separator; a separator at the line's start gives no break.
      {"ab~cd ef", 5, "ab~cd\r\nef"},
      {" abcdef", 3, " ab\r\ncde\r\nf"},
      // The text's own line breaks end lines; an empty line stays.
      {"ab\r\n\ncd", 10, "ab\r\n\r\ncd"},
      // The narrowest box still takes a character a line.
      {"abc", 0, "a\r\nb\r\nc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(adattaTestoLarghezza(c.text, c.limit, oneEach), c.lines) << c.text << " at " << c.limit;
  }
}
