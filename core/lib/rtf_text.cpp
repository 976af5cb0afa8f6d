#include "tolmeris/rtf_text.h"

#include <array>
#include <string_view>

namespace tolmeris::rtf {
namespace {

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The control word that starts at `at` (just past its backslash): the run of
// letters, digits and '-' that follows.
size_t controlWordEnd(const char* text, size_t size, size_t at) {
  while (at < size && (isLetter(text[at]) || isDigit(text[at]) || text[at] == '-')) ++at;
  return at;
}

// The letters of a control word, without its numeric parameter.
std::string_view wordLetters(const char* text, size_t size, size_t at) {
  size_t end = at;
  while (end < size && isLetter(text[end])) ++end;
  return {text + at, end - at};
}

constexpr std::array<std::string_view, 17> kSkippedGroups = {
    "fonttbl", "colortbl", "stylesheet", "info",    "pict",    "annotation", "field",     "header",  "footer",
    "headerl", "footerl",  "headerr",    "footerr", "headerf", "footerf",    "bkmkstart", "bkmkend"};

bool isSkippedGroup(std::string_view word) {
  for (std::string_view w : kSkippedGroups) {
    if (w == word) return true;
  }
  return false;
}

void fill(char* text, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) text[i] = kFiller;
}

// The position just past the "}" that closes the group opened at `open`, or
// `size` when the group is never closed. Escaped braces do not count.
size_t groupEnd(const char* text, size_t size, size_t open) {
  size_t depth = 0;
  for (size_t i = open; i < size; ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++i;  // the escaped character, whatever it is
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth == 0) return i + 1;
    }
  }
  return size;
}

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The plain vowel that stands for an accented one of the texts' code page.
char plainVowel(int byte) {
  switch (byte) {
    case 0xe0: return 'a';
    case 0xe8:
    case 0xe9: return 'e';
    case 0xec: return 'i';
    case 0xf2: return 'o';
    case 0xf9: return 'u';
    default: return 0;
  }
}

// Line breaks and the groups that hold no text.
void firstPass(char* text, size_t size) {
  size_t i = 1;
  while (i < size) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // A line break kept before a paragraph mark ends the line in the text.
      const size_t next = (c == '\r' && i + 1 < size && text[i + 1] == '\n') ? i + 2 : i + 1;
      const bool beforeParagraph = c == '\r' && next == i + 2 && next + 4 < size && text[next] == '\\' &&
                                   std::string_view(text + next + 1, 4) == "par ";
      if (!beforeParagraph) fill(text, i, next);
      i = next;
    } else if (c == '{' && i + 1 < size && text[i + 1] == '\\') {
      const size_t end = controlWordEnd(text, size, i + 2);
      if (isSkippedGroup(std::string_view(text + i + 2, end - (i + 2)))) {
        const size_t close = groupEnd(text, size, i);
        fill(text, i, close);
        i = close;
      } else {
        ++i;
      }
    } else {
      ++i;
    }
  }
}

// Escapes, control words and braces.
void secondPass(char* text, size_t size) {
  size_t i = 0;
  while (i < size) {
    const char c = text[i];
    if (c == '{' || c == '}') {
      text[i++] = kFiller;
      continue;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    if (i + 1 >= size) {  // a backslash that ends the text
      text[i++] = kFiller;
      continue;
    }
    const char next = text[i + 1];
    if (next == '\\' || next == '{' || next == '}') {
      text[i] = kFiller;
      i += 2;
    } else if (next == '\'') {
      const int high = i + 2 < size ? hexValue(text[i + 2]) : -1;
      const int low = i + 3 < size ? hexValue(text[i + 3]) : -1;
      if (high < 0 || low < 0) {  // a cut or malformed escape: only its marks go
        fill(text, i, i + 2);
        i += 2;
        continue;
      }
      const int byte = high * 16 + low;
      const char vowel = plainVowel(byte);
      text[i] = vowel ? vowel : static_cast<char>(byte);
      fill(text, i + 1, i + 4);
      i += 4;
    } else if (isLetter(next)) {
      size_t end = controlWordEnd(text, size, i + 1);
      const bool cell = wordLetters(text, size, i + 1) == "intbl";
      if (end < size && text[end] == ' ') ++end;
      fill(text, i, end);
      if (cell) {
        text[i] = '\r';
        text[i + 1] = '\n';
      }
      i = end;
    } else {
      // A control symbol: a non-breaking space stays a blank and a
      // non-breaking hyphen a hyphen; any other symbol (the optional hyphen
      // among them) goes.
      text[i] = kFiller;
      if (next == '~')
        text[i + 1] = ' ';
      else if (next == '_')
        text[i + 1] = '-';
      else
        text[i + 1] = kFiller;
      i += 2;
    }
  }
}

}  // namespace

void stripRtf(char* text, size_t size) {
  if (!text || size == 0) return;
  firstPass(text, size);
  secondPass(text, size);
}

}  // namespace tolmeris::rtf
