/*
 * Writes and reads the fixed-length text header of a thesaurus file, with the name in columns 9 to
 * 38, counted from 0, and one date written twice.
 */
#include "thesaurus_header.h"

#include <algorithm>
#include <cstdio>

#include "tolmeris/thesaurus_file.h"

namespace tolmeris::thesauri {

namespace {
constexpr size_t kNameAt = 9;
constexpr size_t kNameBytes = 30;
}  // namespace

std::string thesaurusHeader(std::string_view name, const Date& date) {
  std::string header(thesaurus::kHeaderBytes, ' ');
  char text[96];
  const int y = date.year - 1900;
  // The 1 is padded over the name's 30 columns and stays visible only when the name is empty. 5
  // March 1998 gives "5 /3 /98"; in 2005 the year is 105, one column wider.
  const int n = std::snprintf(text, sizeof text, "TolmerisN%-30d %-2d/%-2d/%-2d %-2d/%-2d/%-2d", 1, date.day,
                              date.month, y, date.day, date.month, y);
  header.replace(0, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)), text);
  const std::string_view own = name.substr(0, kNameBytes);
  header.replace(kNameAt, own.size(), own);
  header.resize(thesaurus::kHeaderBytes, ' ');
  return header;
}

std::string headerName(std::string_view file) {
  if (file.size() <= kNameAt) return {};
  std::string_view name = file.substr(kNameAt, kNameBytes);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  return std::string(name);
}

}  // namespace tolmeris::thesauri
