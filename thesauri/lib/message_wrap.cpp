#include "message_wrap.h"

namespace tolmeris::thesauri {

bool isLineBreak(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return c == 2 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || (c >= 0x21 && c <= 0x2F) ||
         (c >= 0x3A && c <= 0x3F) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7D);
}

std::vector<std::string> wrapLines(std::string_view text, const std::function<bool(std::string_view)>& fits) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    if (fits(text)) {
      lines.emplace_back(text);
      break;
    }
    // The most characters that fit (at least one), found by halving.
    size_t low = 1, high = text.size() - 1;
    while (low < high) {
      const size_t mid = (low + high + 1) / 2;
      if (fits(text.substr(0, mid)))
        low = mid;
      else
        high = mid - 1;
    }
    const size_t fitting = low;
    // The separator is dropped, so one right after the fitting characters
    // breaks there too; one at the line's start makes no line of its own.
    size_t cut = fitting;
    size_t skip = 0;
    for (size_t i = fitting; i >= 1; --i) {
      if (isLineBreak(text[i])) {
        cut = i;
        skip = 1;
        break;
      }
    }
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut + skip);
  }
  return lines;
}

}  // namespace tolmeris::thesauri
