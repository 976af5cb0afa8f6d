/*
 * Turns page measures in whole millimetres into centimetre texts, reads typed measures back and
 * works out the text area. A tenth of a centimetre is a millimetre, so "29.7 cm" reads back as
 * 297.
 */
#include "page_setup.h"

#include <algorithm>
#include <cstdio>

namespace tolmeris::display {

namespace {

// Trailing zeros cut, then a point left at the end, then " cm".
std::string trimmed(std::string text) {
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text + " cm";
}

bool digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string centimetriPagina(int32_t mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d", mm / 10, mm % 10 < 0 ? -(mm % 10) : mm % 10);
  return trimmed(text);
}

std::string centimetriMargine(int32_t mm) {
  char text[32];
  // Six decimals are printed and trimmed: 25 gives "2.500000", then "2.5 cm".
  std::snprintf(text, sizeof text, "%f", mm * 0.1);
  return trimmed(text);
}

int32_t decimiDi(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  int64_t whole = 0;
  for (; i < text.size() && digit(text[i]); ++i) {
    // Capping at each digit keeps long input from overflowing, and ten times the cap still fits
    // the 32-bit result.
    whole = std::min<int64_t>(whole * 10 + (text[i] - '0'), 100000000);  // 1000 km: no page comes near
  }
  int32_t tenth = 0;
  // A point or comma counts only with a digit right after it.
  if (i + 1 < text.size() && (text[i] == '.' || text[i] == ',') && digit(text[i + 1])) tenth = text[i + 1] - '0';
  const int64_t value = whole * 10 + tenth;
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t interoDi(std::string_view text) {
  return decimiDi(text) / 10;
}

AreaTestoPagina areaTesto(const Pagina& p) {
  // The default page gives 160 by 257.
  return {p.width - p.right - p.left + 10, p.height - p.top - p.bottom + 10};
}

}  // namespace tolmeris::display
