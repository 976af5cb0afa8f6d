#include "text_source.h"

#include <set>

#include "tolmeris/code_page.h"

namespace tolmeris::resources {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A resource-script string: quotes around, inner quotes doubled, no backslash
// before a quote (the resource compiler only warns about it).
bool isOneString(std::string_view v) {
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return false;
  std::string_view inner = v.substr(1, v.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\\' && i + 1 < inner.size()) {
      if (inner[i + 1] == '"') return false;
      ++i;
    } else if (inner[i] == '"') {
      if (i + 1 >= inner.size() || inner[i + 1] != '"') return false;
      ++i;
    }
  }
  return true;
}

std::set<std::string> namesOf(const std::string& text, const std::string& file) {
  std::vector<TextProblem> ignored;
  std::set<std::string> names;
  for (const TextMacro& m : parseTextHeader(text, file, &ignored)) names.insert(m.name);
  return names;
}

}  // namespace

std::vector<TextMacro> parseTextHeader(std::string_view utf8, const std::string& file,
                                       std::vector<TextProblem>* problems) {
  std::vector<TextMacro> macros;
  int lineNumber = 0;
  while (!utf8.empty()) {
    const size_t end = utf8.find('\n');
    std::string_view line = trim(utf8.substr(0, end));
    utf8 = end == std::string_view::npos ? std::string_view() : utf8.substr(end + 1);
    ++lineNumber;
    if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (line.empty() || line.starts_with("//")) continue;
    constexpr std::string_view kDefine = "#define ";
    if (!line.starts_with(kDefine)) {
      problems->push_back({file, lineNumber, "not a text macro (#define NAME \"text\")"});
      continue;
    }
    line = trim(line.substr(kDefine.size()));
    size_t n = 0;
    while (n < line.size() && isNameChar(line[n])) ++n;
    TextMacro macro{std::string(line.substr(0, n)), std::string(trim(line.substr(n))), lineNumber};
    if (macro.name.empty() || !isOneString(macro.literal)) {
      problems->push_back({file, lineNumber, "the value of a text macro must be one string (\"\" for a quote)"});
      continue;
    }
    macros.push_back(std::move(macro));
  }
  return macros;
}

ConvertedTexts convertTexts(const TextFiles& files, int codePage, const std::string& language,
                            std::vector<TextProblem>* problems) {
  ConvertedTexts out;
  out.header = "// Generated from the " + language + " text headers: do not edit.\n";
  std::map<std::string, std::string> seen;  // macro name -> file that defines it
  for (const auto& [file, text] : files) {
    const std::string where = language + "/" + file;
    out.header += "// " + where + "\n";
    for (TextMacro& m : parseTextHeader(text, where, problems)) {
      auto [it, fresh] = seen.emplace(m.name, where);
      if (!fresh) {
        problems->push_back({where, m.line, m.name + " is already defined in " + it->second});
        continue;
      }
      auto converted = utf8ToCodePage(m.literal, codePage);
      if (!converted) {
        problems->push_back(
            {where, m.line, m.name + " holds a character that code page " + std::to_string(codePage) + " lacks"});
        continue;
      }
      out.header += "#define " + m.name + " " + *converted + "\n";
      out.macros.push_back(std::move(m));
    }
  }
  return out;
}

std::vector<TextProblem> compareLanguages(const TextFiles& reference, const std::string& referenceLanguage,
                                          const TextFiles& other, const std::string& otherLanguage) {
  std::vector<TextProblem> problems;
  for (const auto& [file, text] : reference) {
    auto it = other.find(file);
    if (it == other.end()) {
      problems.push_back({otherLanguage + "/" + file, 0, "missing (" + referenceLanguage + " has it)"});
      continue;
    }
    const auto mine = namesOf(text, file);
    const auto theirs = namesOf(it->second, file);
    for (const std::string& name : mine) {
      if (!theirs.count(name)) {
        problems.push_back(
            {otherLanguage + "/" + file, 0, "no text for " + name + " (" + referenceLanguage + " has it)"});
      }
    }
    for (const std::string& name : theirs) {
      if (!mine.count(name)) {
        problems.push_back({otherLanguage + "/" + file, 0, name + " is not in " + referenceLanguage + "/" + file});
      }
    }
  }
  for (const auto& [file, text] : other) {
    if (!reference.count(file)) {
      problems.push_back({otherLanguage + "/" + file, 0, "not among the " + referenceLanguage + " files"});
    }
  }
  return problems;
}

}  // namespace tolmeris::resources
