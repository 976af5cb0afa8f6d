/*
 * Turns a record's link chain into the lines a browser lists, and a chosen line back into the
 * records it leads to. recordLinks filters the chain first, and labelLines and linkLines then
 * build two forms of list from its vector. A label is resolved by searching that vector again,
 * while a link line carries its database and record in its own text and is parsed without it.
 */
#include "link_browsing.h"

#include <cstdio>
#include <cstdlib>

namespace tolmeris::links {

std::vector<VoceLegame> recordLinks(const std::vector<Link>& chain) {
  std::vector<VoceLegame> out;
  for (const Link& l : chain) {
    if (l.state == 1 && l.kind == kWholeRecord) out.push_back({l.label, l.database, l.record});
  }
  return out;
}

std::string foldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    // ASCII and the accented capitals of 1252 (0xC0-0xDE but 0xD7) and of
    // 1253's Greek capitals (0xC1-0xDB), which lie 32 below their small letters.
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) c = static_cast<char>(u + 32);
  }
  return out;
}

std::vector<std::string> labelLines(const std::vector<VoceLegame>& links) {
  std::vector<std::string> out, folded;
  for (const VoceLegame& l : links) {
    // The folded spellings serve only the comparison: "Rome" followed by "ROME" gives the single
    // line "Rome".
    const std::string f = foldCase(l.label);
    bool seen = false;
    for (const std::string& s : folded) seen = seen || s == f;
    if (seen) continue;
    folded.push_back(f);
    out.push_back(l.label);
  }
  return out;
}

std::string linkLine(std::string_view database, int32_t record) {
  return std::string(database) + " - record " + std::to_string(record);
}

std::vector<std::string> linkLines(const std::vector<VoceLegame>& links) {
  std::vector<std::string> out;
  for (const VoceLegame& l : links) out.push_back(linkLine(l.database, l.record));
  return out;
}

std::vector<Destinazione> targetsOfLabel(const std::vector<VoceLegame>& links, std::string_view label) {
  std::vector<Destinazione> out;
  for (const VoceLegame& l : links) {
    if (l.label == label) out.push_back({l.database, l.record});
  }
  return out;
}

std::optional<Destinazione> targetOfLinkLine(std::string_view line) {
  // Searching from the end lets the database name hold dashes: "a-b - record 12" splits at index 4
  // into "a-b" and 12.
  const size_t dash = line.rfind('-');
  constexpr std::string_view kRecord = "- record ";
  if (dash == std::string_view::npos || dash < 1 || line[dash - 1] != ' ') return std::nullopt;
  const std::string_view rest = line.substr(dash);
  if (rest.substr(0, kRecord.size()) != kRecord) return std::nullopt;
  const std::string number(rest.substr(kRecord.size()));
  char* end = nullptr;
  const long record = std::strtol(number.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "12x" leaves end at 'x' and is refused;
  // record 0 is refused too.
  if (number.empty() || *end != '\0' || record < 1 || record > INT32_MAX) return std::nullopt;
  return Destinazione{std::string(line.substr(0, dash - 1)), static_cast<int32_t>(record)};
}

}  // namespace tolmeris::links
