// The suite keeps its texts as 8-bit strings in the language's Windows code
// page: 1252 for Italian and English, 1253 for Greek. Sources of texts (message
// texts, resource strings) are kept in UTF-8 and converted with these tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolmeris {

// The code page of a language code (100 Italian, 101 English, 102 Greek).
int codePageOfLanguage(int language);

// Converts UTF-8 to code page 1252 or 1253; nullopt when the text is not valid
// UTF-8 or holds a character the code page lacks.
std::optional<std::string> utf8ToCodePage(std::string_view utf8, int codePage);

// Converts code page 1252 or 1253 text to UTF-8 (undefined bytes become U+FFFD).
std::string codePageToUtf8(std::string_view text, int codePage);

}  // namespace tolmeris
