#include "resource_script.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "resource_image.h"

namespace tolmeris::resources {

namespace {

enum class Kind { word, number, text, punct, end };

struct Token {
  Kind kind = Kind::end;
  std::string value;  // a word in capitals; a text without its quotes
  int64_t number = 0;
};

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  Token next() {
    skip();
    Token t;
    if (i_ >= s_.size()) return t;
    const char c = s_[i_];
    if (c == '"' || ((c == 'L' || c == 'l') && i_ + 1 < s_.size() && s_[i_ + 1] == '"')) {
      if (c != '"') ++i_;
      t.kind = Kind::text;
      ++i_;
      while (i_ < s_.size()) {
        if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
          t.value += s_.substr(i_, 2);
          i_ += 2;
        } else if (s_[i_] == '"') {
          if (i_ + 1 < s_.size() && s_[i_ + 1] == '"') {
            t.value += '"';
            i_ += 2;
          } else {
            ++i_;
            break;
          }
        } else {
          t.value += s_[i_++];
        }
      }
      return t;
    }
    if (c >= '0' && c <= '9') {
      t.kind = Kind::number;
      size_t start = i_;
      while (i_ < s_.size() && isWordChar(s_[i_])) ++i_;
      std::string digits(s_.substr(start, i_ - start));
      while (!digits.empty() &&
             (digits.back() == 'L' || digits.back() == 'l' || digits.back() == 'U' || digits.back() == 'u')) {
        digits.pop_back();
      }
      t.number = static_cast<int64_t>(std::strtoull(digits.c_str(), nullptr, 0));
      t.value = digits;
      return t;
    }
    if (isWordChar(c)) {
      t.kind = Kind::word;
      while (i_ < s_.size() && isWordChar(s_[i_])) {
        char w = s_[i_++];
        if (w >= 'a' && w <= 'z') w = static_cast<char>(w - 'a' + 'A');
        t.value += w;
      }
      return t;
    }
    t.kind = Kind::punct;
    t.value = std::string(1, c);
    ++i_;
    return t;
  }

 private:
  static bool isWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
  }
  void skip() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++i_;
      } else if (c == '#' && (i_ == 0 || s_[i_ - 1] == '\n')) {  // directive or line marker
        const size_t end = std::min(s_.find('\n', i_), s_.size());
        noteLineMarker(s_.substr(i_, end - i_));
        i_ = end;
      } else if (inHeader_) {  // the resource compiler reads nothing of a header but its macros
        const size_t end = s_.find('\n', i_);
        i_ = end == std::string_view::npos ? s_.size() : end + 1;
      } else if (s_.substr(i_, 2) == "//") {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (s_.substr(i_, 2) == "/*") {
        const size_t end = s_.find("*/", i_ + 2);
        i_ = end == std::string_view::npos ? s_.size() : end + 2;
      } else {
        return;
      }
    }
  }
  // "# 12 "file.h" 2": what follows comes from that file.
  void noteLineMarker(std::string_view line) {
    const size_t open = line.find('"');
    const size_t close = line.rfind('"');
    if (open == std::string_view::npos || close <= open) return;
    const std::string_view digits = line.substr(1, open - 1);
    if (digits.find_first_not_of(" 0123456789") != std::string_view::npos) return;  // #pragma and the like
    std::string file(line.substr(open + 1, close - open - 1));
    for (char& ch : file) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    inHeader_ = file.ends_with(".h") || file.ends_with(".hpp") || file.ends_with(".hh");
  }

  std::string_view s_;
  size_t i_ = 0;
  bool inHeader_ = false;
};

class Parser {
 public:
  explicit Parser(std::string_view s) : lexer_(s) { advance(); }

  ScriptDeclarations run() {
    while (t_.kind != Kind::end && out_.problems.empty()) statement();
    return std::move(out_);
  }

 private:
  void advance() { t_ = lexer_.next(); }
  bool isWord(const char* w) const { return t_.kind == Kind::word && t_.value == w; }
  bool isOpen() const { return isWord("BEGIN") || (t_.kind == Kind::punct && t_.value == "{"); }
  bool isClose() const { return isWord("END") || (t_.kind == Kind::punct && t_.value == "}"); }

  // A constant expression of numbers, parentheses, unary - and ~, and + - | &.
  std::optional<int64_t> expression() {
    auto value = primary();
    while (value && t_.kind == Kind::punct &&
           (t_.value == "|" || t_.value == "+" || t_.value == "-" || t_.value == "&")) {
      const char op = t_.value[0];
      advance();
      auto rhs = primary();
      if (!rhs) return std::nullopt;
      value = op == '|' ? (*value | *rhs) : op == '+' ? *value + *rhs : op == '-' ? *value - *rhs : (*value & *rhs);
    }
    return value;
  }
  std::optional<int64_t> primary() {
    if (t_.kind == Kind::number) {
      const int64_t v = t_.number;
      advance();
      return v;
    }
    if (t_.kind == Kind::punct && (t_.value == "-" || t_.value == "~")) {
      const char op = t_.value[0];
      advance();
      auto v = primary();
      if (!v) return std::nullopt;
      return op == '-' ? -*v : ~*v;
    }
    if (isWord("NOT")) {  // "NOT WS_VISIBLE" in style lists
      advance();
      auto v = primary();
      if (!v) return std::nullopt;
      return ~*v;
    }
    if (t_.kind == Kind::punct && t_.value == "(") {
      advance();
      auto v = expression();
      if (!(t_.kind == Kind::punct && t_.value == ")")) return std::nullopt;
      advance();
      return v;
    }
    return std::nullopt;
  }

  void fail(const std::string& what) { out_.problems.push_back(what); }

  void skipBlock() {
    int depth = 0;
    do {
      if (t_.kind == Kind::end) return fail("a block without its END");
      if (isOpen())
        ++depth;
      else if (isClose())
        --depth;
      advance();
    } while (depth > 0);
  }

  void stringTable() {
    while (t_.kind != Kind::end && !isOpen()) advance();  // options, LANGUAGE
    advance();
    while (!isClose()) {
      auto id = expression();
      if (!id) return fail("a string-table row without an id");
      if (t_.kind == Kind::punct && t_.value == ",") advance();
      if (t_.kind != Kind::text) return fail("string-table row " + std::to_string(*id) + " without its text");
      while (t_.kind == Kind::text) advance();
      out_.stringIds.push_back(static_cast<uint32_t>(*id));
    }
    advance();
  }

  void statement() {
    if (isWord("STRINGTABLE")) {
      advance();
      return stringTable();
    }
    if (isWord("LANGUAGE")) {
      advance();
      if (!expression()) return fail("LANGUAGE without its language");
      if (t_.kind == Kind::punct && t_.value == ",") advance();
      if (!expression()) return fail("LANGUAGE without its sublanguage");
      return;
    }
    std::string name;
    if (t_.kind == Kind::number)
      name = resourceKey(static_cast<uint32_t>(t_.number));
    else if (t_.kind == Kind::word || t_.kind == Kind::text)
      name = upperCase(t_.value);
    else
      return fail("unexpected '" + t_.value + "' at the top of the script");
    advance();
    if (t_.kind != Kind::word && t_.kind != Kind::number) return fail("resource " + name + " without a type");
    static const std::map<std::string, std::string> kTypes = {{"DIALOG", kDialogType},
                                                              {"DIALOGEX", kDialogType},
                                                              {"MENU", kMenuType},
                                                              {"MENUEX", kMenuType},
                                                              {"ACCELERATORS", kAcceleratorType},
                                                              {"BITMAP", kBitmapType},
                                                              {"CURSOR", kCursorGroupType},
                                                              {"ICON", kIconGroupType},
                                                              {"RCDATA", "#10"},
                                                              {"VERSIONINFO", "#16"},
                                                              {"MESSAGETABLE", "#11"}};
    std::string type;
    if (t_.kind == Kind::number)
      type = resourceKey(static_cast<uint32_t>(t_.number));
    else if (auto it = kTypes.find(t_.value); it != kTypes.end())
      type = it->second;
    else
      type = t_.value;
    advance();
    out_.resources.push_back(type + "/" + name);
    // A resource from a file ends with the file's name; any other with its block.
    while (t_.kind != Kind::end && !isOpen()) {
      if (t_.kind == Kind::text && (type == kBitmapType || type == kCursorGroupType || type == kIconGroupType ||
                                    type == "#10" || type == "#11")) {
        advance();
        return;
      }
      advance();
    }
    skipBlock();
  }

  static std::string upperCase(std::string s) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
  }

  Lexer lexer_;
  Token t_;
  ScriptDeclarations out_;
};

}  // namespace

ScriptDeclarations scanScript(std::string_view preprocessed) {
  return Parser(preprocessed).run();
}

namespace {

struct Define {
  std::string name;
  int64_t number;
  int line;
};

struct Range {
  int64_t first;
  int64_t last;
};

bool meet(const Range& a, const Range& b) {
  return a.first <= b.last && b.first <= a.last;
}

std::string text(const Range& r) {
  return r.first == r.last ? std::to_string(r.first) : std::to_string(r.first) + "-" + std::to_string(r.last);
}

// One header's "#define NAME number" lines and its declared ranges.
struct ScannedHeader {
  std::vector<Define> defines;
  std::vector<Range> reserved;
  std::vector<Range> kept;
};

std::optional<int64_t> number(std::string_view s) {
  if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::strtoll(std::string(s).c_str(), nullptr, 10);
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "N, FIRST-LAST, ..." into `out`; false on anything else.
bool readRanges(std::string_view list, std::vector<Range>* out) {
  while (true) {
    const size_t comma = list.find(',');
    const std::string_view item = trimmed(list.substr(0, comma));
    const size_t dash = item.find('-');
    const auto first = number(trimmed(item.substr(0, dash)));
    const auto last = dash == std::string_view::npos ? first : number(trimmed(item.substr(dash + 1)));
    if (!first || !last || *first > *last) return false;
    out->push_back({*first, *last});
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

ScannedHeader scanHeader(std::string_view header, const std::string& where, std::vector<std::string>* problems) {
  ScannedHeader out;
  int lineNumber = 0;
  while (!header.empty()) {
    const size_t end = header.find('\n');
    std::string_view line = trimmed(header.substr(0, end));
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    ++lineNumber;
    for (const auto& [label, ranges] : {std::pair{std::string_view("// ids reserved:"), &out.reserved},
                                        std::pair{std::string_view("// ids kept:"), &out.kept}}) {
      if (line.starts_with(label) && !readRanges(line.substr(label.size()), ranges)) {
        problems->push_back(where + "line " + std::to_string(lineNumber) + ": cannot read the ranges of \"" +
                            std::string(line) + "\"");
      }
    }
    if (!line.starts_with("#define ")) continue;
    Lexer lexer(line.substr(8));
    Token name = lexer.next();
    Token value = lexer.next();
    if (name.kind != Kind::word || value.kind != Kind::number) continue;  // include guards and the like
    out.defines.push_back({name.value, value.number, lineNumber});
  }
  return out;
}

// Names defined twice, and numbers given twice within a prefix, over `headers`.
void checkUnique(const std::vector<std::pair<std::string, ScannedHeader>>& headers,
                 const std::vector<std::string>& repeatable, std::vector<std::string>* problems) {
  std::map<std::string, int64_t> names;
  std::map<std::pair<std::string, int64_t>, std::string> numbers;
  for (const auto& [where, header] : headers) {
    for (const Define& d : header.defines) {
      const std::string at = where + "line " + std::to_string(d.line) + ": ";
      if (!names.emplace(d.name, d.number).second) {
        problems->push_back(at + d.name + " is defined twice");
        continue;
      }
      const std::string prefix = d.name.substr(0, d.name.find('_') + 1);
      if (std::find(repeatable.begin(), repeatable.end(), prefix) != repeatable.end()) continue;
      auto [it, fresh] = numbers.emplace(std::make_pair(prefix, d.number), d.name);
      if (!fresh)
        problems->push_back(at + d.name + " has the number " + std::to_string(d.number) + " of " + it->second);
    }
  }
}

}  // namespace

std::vector<std::string> checkIdHeader(std::string_view header, const std::vector<std::string>& repeatable) {
  std::vector<std::string> problems;
  checkUnique({{"", scanHeader(header, "", &problems)}}, repeatable, &problems);
  return problems;
}

std::vector<std::string> checkIdHeaders(const std::vector<IdHeader>& headers,
                                        const std::vector<std::string>& repeatable) {
  std::vector<std::string> problems;
  std::vector<std::pair<std::string, ScannedHeader>> scanned;
  for (const IdHeader& h : headers) scanned.emplace_back(h.name + ": ", scanHeader(h.text, h.name + ": ", &problems));
  checkUnique(scanned, repeatable, &problems);
  for (size_t i = 0; i < scanned.size(); ++i) {
    const ScannedHeader& h = scanned[i].second;
    const std::string& name = headers[i].name;
    if (h.reserved.empty() && !h.defines.empty()) problems.push_back(name + ": reserves no range for its ids");
    for (const Define& d : h.defines) {
      const auto inside = [&](const Range& r) { return d.number >= r.first && d.number <= r.last; };
      if (std::none_of(h.reserved.begin(), h.reserved.end(), inside) &&
          std::none_of(h.kept.begin(), h.kept.end(), inside)) {
        problems.push_back(name + ": line " + std::to_string(d.line) + ": " + d.name + " (" + std::to_string(d.number) +
                           ") lies outside the ranges of its header");
      }
    }
    for (size_t j = 0; j < scanned.size(); ++j) {
      if (j == i) continue;
      const ScannedHeader& other = scanned[j].second;
      for (const Range& mine : h.reserved) {
        for (const auto* list : {&other.reserved, &other.kept}) {
          // Two reserved ranges that meet are reported once.
          if (list == &other.reserved && j < i) continue;
          for (const Range& theirs : *list) {
            if (meet(mine, theirs)) {
              problems.push_back(name + ": the reserved range " + text(mine) + " meets the range " + text(theirs) +
                                 " of " + headers[j].name);
            }
          }
        }
      }
    }
  }
  return problems;
}

std::vector<std::string> includedIdHeaders(std::string_view sharedHeader) {
  std::vector<std::string> out;
  constexpr std::string_view kInclude = "#include \"";
  while (!sharedHeader.empty()) {
    const size_t end = sharedHeader.find('\n');
    const std::string_view line = trimmed(sharedHeader.substr(0, end));
    sharedHeader = end == std::string_view::npos ? std::string_view() : sharedHeader.substr(end + 1);
    if (!line.starts_with(kInclude)) continue;
    const size_t close = line.find('"', kInclude.size());
    if (close != std::string_view::npos) out.emplace_back(line.substr(kInclude.size(), close - kInclude.size()));
  }
  return out;
}

}  // namespace tolmeris::resources
