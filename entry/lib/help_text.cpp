/*
 * Breaks a text into lines for a box, measuring through the caller's `width`. Each pass of the
 * loop writes one line and moves `start` past it.
 */
#include "help_text.h"

#include "tolmeris/tokenizer.h"

namespace tolmeris::entry {

std::string adattaTestoLarghezza(std::string_view text, int limit, const std::function<int(std::string_view)>& width) {
  std::string out;
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    if (!first) out += "\r\n";
    first = false;
    size_t end = start;
    // The first character is taken unmeasured, so even a tiny limit lets the loop advance.
    while (end < text.size() && text[end] != '\n' && text[end] != '\r' &&
           (end == start || width(text.substr(start, end + 1 - start)) <= limit))
      ++end;
    if (end < text.size() && (text[end] == '\n' || text[end] == '\r')) {
      out.append(text.substr(start, end - start));
      start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
      continue;
    }
    if (end < text.size()) {
      // `end` overflowed: back to the last separator after the line's start.
      size_t cut = end;
      while (cut > start && !words::isSeparator(static_cast<uint8_t>(text[cut]))) --cut;
      // The search began at the overflowing character itself, so a word that just fits before a
      // blank stays whole.
      if (cut > start) {
        out.append(text.substr(start, cut - start));
        start = cut + 1;
        continue;
      }
    }
    out.append(text.substr(start, end - start));
    start = end;
  }
  return out;
}

}  // namespace tolmeris::entry
