// The texts of the resource sets. Each language keeps, per program and per
// subsystem, a header of UTF-8 text macros used by the shared resource scripts:
//
//   // comment
//   #define T_MENU_FILE "&File"
//
// One macro a line, its value one resource-script string ("" for a quote).
// The build converts each header to the language's code page for the resource
// compiler, and refuses sets whose languages do not define the same names.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::resources {

struct TextMacro {
  std::string name;
  std::string literal;  // the quoted value as written, quotes included
  int line = 0;
};

struct TextProblem {
  std::string file;
  int line = 0;  // 0: the file as a whole
  std::string what;
};

// One language's text headers, by file name (for example "s03_frame.h").
using TextFiles = std::map<std::string, std::string>;

struct ConvertedTexts {
  std::string header;  // every macro of every file, in the code page
  std::vector<TextMacro> macros;
};

// Reads the macros of one header; problems get `file` as their file.
std::vector<TextMacro> parseTextHeader(std::string_view utf8, const std::string& file,
                                       std::vector<TextProblem>* problems);

// Converts one language's headers to `codePage` (1252 or 1253) as one header
// for the resource compiler. A macro defined twice, a line that is no macro,
// a value that is not one string, or a character the code page lacks is a
// problem.
ConvertedTexts convertTexts(const TextFiles& files, int codePage, const std::string& language,
                            std::vector<TextProblem>* problems);

// Problems where `other` does not hold the same files and, per file, the
// same macro names as `reference`.
std::vector<TextProblem> compareLanguages(const TextFiles& reference, const std::string& referenceLanguage,
                                          const TextFiles& other, const std::string& otherLanguage);

}  // namespace tolmeris::resources
