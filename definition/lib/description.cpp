/*
 * Reads the description text in one pass, line by line, into a ParsedDescription. Each line's
 * keyword selects a parser; field and sub-field lines are first split into tokens and share the
 * same four leading columns. A bad line is recorded as a problem and reading goes on, so one run
 * can report several mistakes. Order matters: the database line must precede the fields, and a
 * sub-field line needs a field before it. The checks here cover the form of the text, not whether
 * a type number or length makes sense for a field.
 */
#include "description.h"

#include <optional>

namespace tolmeris::definer {

namespace {

// One word of a line. The quoted flag lets the column check insist on quotes around a caption,
// which the value alone could not show.
struct Token {
  std::string key;  // "key=" part of key="value" or key=value; empty otherwise
  std::string value;
  bool quoted = false;
};

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Splits a line into words; a double-quoted text is one word, also after "key=".
std::optional<std::vector<Token>> tokenize(std::string_view line) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    if (isBlank(line[i])) {
      ++i;
      continue;
    }
    Token t;
    size_t start = i;
    while (i < line.size() && !isBlank(line[i]) && line[i] != '"' && line[i] != '=') ++i;
    // The scan above stops at a blank, a quote or '='. Only '=' makes the word a key: prefix=PR
    // gives key "prefix" and value "PR". Otherwise the position goes back to the start and the
    // whole word is read again as a value.
    if (i < line.size() && line[i] == '=') {
      t.key = std::string(line.substr(start, i - start));
      ++i;
      start = i;
    } else {
      i = start;
    }
    if (i < line.size() && line[i] == '"') {
      // There is no escape for a quote, so the next one ends the text. No closing quote, or a
      // character directly after it, refuses the whole line.
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      t.value = std::string(line.substr(i + 1, close - i - 1));
      t.quoted = true;
      i = close + 1;
      if (i < line.size() && !isBlank(line[i])) return std::nullopt;
    } else {
      while (i < line.size() && !isBlank(line[i])) ++i;
      t.value = std::string(line.substr(start, i - start));
    }
    out.push_back(std::move(t));
  }
  return out;
}

bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

class Parser {
 public:
  ParsedDescription run(std::string_view text) {
    int number = 0;
    size_t at = 0;
    // The bound includes text.size() so that an empty text or one ending in a newline yields a
    // last empty line, which is skipped; the break below ends the loop there.
    while (at <= text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(at, end - at);
      // Drops the carriage return of a CRLF line end, which would otherwise become part of the
      // last word.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++number;
      parseLine(number, line);
      if (end == text.size()) break;
      at = end + 1;
    }
    if (!sawDatabase_)
      problem(0, "the description names no database");
    else if (out_.description.fields.empty())
      problem(0, "the description has no field");
    return std::move(out_);
  }

 private:
  void problem(int line, std::string what) { out_.problems.push_back({line, std::move(what)}); }

  void parseLine(int number, std::string_view line) {
    size_t first = 0;
    while (first < line.size() && isBlank(line[first])) ++first;
    if (first == line.size() || line[first] == '#') return;
    size_t wordEnd = first;
    while (wordEnd < line.size() && !isBlank(line[wordEnd])) ++wordEnd;
    const std::string_view keyword = line.substr(first, wordEnd - first);
    const std::string_view rest = line.substr(wordEnd);
    // Handled before tokenizing because the name is the raw rest of the line: it may contain
    // blanks, quotes and '=' without quoting.
    if (keyword == "database") return parseDatabase(number, rest);
    auto tokens = tokenize(rest);
    if (!tokens) return problem(number, "a quoted text is not closed");
    if (keyword == "field") return parseField(number, *tokens);
    if (keyword == "sub") return parseSubField(number, *tokens);
    problem(number, "unknown line \"" + std::string(keyword) + "\"");
  }

  void parseDatabase(int number, std::string_view rest) {
    if (sawDatabase_) return problem(number, "a second database line");
    sawDatabase_ = true;
    size_t i = 0;
    while (i < rest.size() && isBlank(rest[i])) ++i;
    // A leading 0 or 1 is the kind only when a blank follows. "1 Leggi" gives kind 1 and name
    // "Leggi", while "1Leggi" is a name as a whole, and a lone "1" at the end of the line is the
    // name "1".
    if (i + 1 < rest.size() && (rest[i] == '0' || rest[i] == '1') && isBlank(rest[i + 1])) {
      out_.description.kind = rest[i] - '0';
      ++i;
      while (i < rest.size() && isBlank(rest[i])) ++i;
    }
    std::string name(rest.substr(i));
    while (!name.empty() && isBlank(name.back())) name.pop_back();
    if (name.empty()) return problem(number, "the database has no name");
    if (name.size() > kMaxDatabaseName) return problem(number, "a database name has at most 20 characters");
    out_.description.name = name;
  }

  // Code, caption, type and length, common to fields and sub-fields.
  bool parseColumns(int number, const std::vector<Token>& t, std::string* code, std::string* name, int* type,
                    std::string* length) {
    // At least four tokens are needed, and options start at the fifth. A "-" as code or length
    // becomes an empty string.
    if (t.size() < 4 || !t[0].key.empty() || !t[1].quoted || !t[2].key.empty() || !t[3].key.empty()) {
      problem(number, "expected: code \"caption\" type length");
      return false;
    }
    *code = t[0].value == "-" ? std::string() : t[0].value;
    *name = t[1].value;
    if (code->size() > 3) {
      problem(number, "a code has at most 3 characters");
      return false;
    }
    if (name->size() > kMaxNameLength) {
      problem(number, "a caption has at most 29 characters");
      return false;
    }
    // Limiting the text to two digits, before it is converted, keeps std::stoi from failing or
    // overflowing; "04" becomes 4.
    if (!allDigits(t[2].value) || t[2].value.size() > 2) {
      problem(number, "the type is a number of one or two digits");
      return false;
    }
    *type = std::stoi(t[2].value);
    *length = t[3].value == "-" ? std::string() : t[3].value;
    // The length stays text, as typed, with at most five digits; the empty string from "-" passes.
    if (!length->empty() && (!allDigits(*length) || length->size() > 5)) {
      problem(number, "the length is a number or \"-\"");
      return false;
    }
    return true;
  }

  void parseField(int number, const std::vector<Token>& t) {
    if (!sawDatabase_) return problem(number, "the database line comes first");
    FieldLine f;
    f.line = number;
    // Cleared before the options are read, so that only the word "indexed" turns it on.
    f.page.indexed = false;
    if (!parseColumns(number, t, &f.page.code, &f.page.name, &f.page.type, &f.page.length)) return;
    // Options may come in any order, and a repeated key keeps its last value. An unknown option
    // returns before the field is stored, and the recorded problem makes ok() false.
    for (size_t i = 4; i < t.size(); ++i) {
      const Token& o = t[i];
      if (o.key.empty() && o.value == "indexed")
        f.page.indexed = true;
      else if (o.key.empty() && o.value == "span")
        f.page.spanText = true;
      else if (o.key.empty() && o.value == "required")
        f.page.required = true;
      else if (o.key.empty() && o.value == "nodup")
        f.page.noDuplicates = true;
      else if (o.key == "prefix")
        f.prefix = o.value;
      else if (o.key == "start")
        f.start = o.value;
      else if (o.key == "target")
        f.target = o.value;
      else
        return problem(number, "unknown option \"" + (o.key.empty() ? o.value : o.key) + "\"");
    }
    out_.description.fields.push_back(std::move(f));
  }

  void parseSubField(int number, const std::vector<Token>& t) {
    if (out_.description.fields.empty()) return problem(number, "a sub-field line follows its structure field");
    // The owner is the last field stored. The reference stays valid because nothing is added to
    // the fields while this line is parsed.
    FieldLine& owner = out_.description.fields.back();
    // Checked before adding: with 254 sub-fields one more is accepted, with 255 the line is
    // refused.
    if (owner.subFields.size() >= kEditableSubFields) {
      return problem(number, "a structure has at most 255 sub-fields");
    }
    SubFieldLine s;
    s.line = number;
    if (!parseColumns(number, t, &s.code, &s.name, &s.type, &s.length)) return;
    for (size_t i = 4; i < t.size(); ++i) {
      const Token& o = t[i];
      if (o.key.empty() && o.value == "nodup")
        s.noDuplicates = true;
      else if (o.key.empty() && o.value == "span")
        s.spanText = true;
      else
        return problem(number, "unknown sub-field option \"" + (o.key.empty() ? o.value : o.key) + "\"");
    }
    owner.subFields.push_back(std::move(s));
  }

  ParsedDescription out_;
  bool sawDatabase_ = false;
};

}  // namespace

// A new Parser for each call, because run moves its result out and leaves the database flag set.
ParsedDescription parseDescription(std::string_view text) {
  return Parser().run(text);
}

}  // namespace tolmeris::definer
