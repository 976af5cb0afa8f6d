/*
 * Turns an InstalledList into text and back, one tab-separated line per entry, each ended by CR
 * LF. Parsing is all or nothing: the first line that does not fit yields nullopt, so a half-read
 * list is never handed on. The writer and the parser share the letters F, D and R and the order of
 * the fields, so a change to one needs the same change in the other.
 */
#include "installed_files.h"

#include <charconv>

namespace tolmeris::setup {

namespace {

constexpr std::string_view kFirstLine = "TOLMERIS-INSTALLED 1";

// from_chars takes no leading blank or plus sign, and no minus for an unsigned type. The stop
// check refuses trailing text such as "12k", and a number beyond 64 bits fails through ec.
bool parseNumber(std::string_view text, uint64_t* out) {
  if (text.empty()) return false;
  auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && stop == text.data() + text.size();
}

bool validPath(std::string_view path) {
  return !path.empty() && path.find_first_of("\t\r\n") == std::string_view::npos;
}

}  // namespace

std::string formatInstalledList(const InstalledList& list) {
  std::string text(kFirstLine);
  text += "\r\n";
  for (const auto& file : list.files)
    text += "F\t" + std::to_string(file.size) + "\t" + std::to_string(file.writeTime) + "\t" + file.path + "\r\n";
  for (const auto& folder : list.folders) text += "D\t" + folder + "\r\n";
  for (const auto& module : list.modules) text += "R\t" + module + "\r\n";
  return text;
}

std::optional<InstalledList> parseInstalledList(std::string_view text) {
  InstalledList list;
  bool first = true;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) return std::nullopt;  // a list always ends its lines
    std::string_view line = text.substr(at, end - at);
    at = end + 2;
    if (first) {
      if (line != kFirstLine) return std::nullopt;
      first = false;
      continue;
    }
    // The shortest entry has three characters: the letter, a tab and one character of content.
    if (line.size() < 3 || line[1] != '\t') return std::nullopt;
    std::string_view rest = line.substr(2);
    switch (line[0]) {
      case 'F': {
        size_t tab1 = rest.find('\t');
        if (tab1 == std::string_view::npos) return std::nullopt;
        // Just the first two tabs split the line, so a third one ends up in the path, where
        // validPath refuses it.
        size_t tab2 = rest.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) return std::nullopt;
        InstalledFile file;
        file.path = std::string(rest.substr(tab2 + 1));
        if (!parseNumber(rest.substr(0, tab1), &file.size) ||
            !parseNumber(rest.substr(tab1 + 1, tab2 - tab1 - 1), &file.writeTime) || !validPath(file.path))
          return std::nullopt;
        list.files.push_back(std::move(file));
        break;
      }
      case 'D':
        if (!validPath(rest)) return std::nullopt;
        list.folders.emplace_back(rest);
        break;
      case 'R':
        if (!validPath(rest)) return std::nullopt;
        list.modules.emplace_back(rest);
        break;
      default:
        return std::nullopt;
    }
  }
  // Still set here when the text was empty and the loop never ran.
  if (first) return std::nullopt;
  return list;
}

}  // namespace tolmeris::setup
