// The text of a document as the stand-in opens it: a ".txt" file as its bytes
// (ANSI code page), an ".rtf" file as a hidden RichEdit 2.0 reads it.
#pragma once

#include <optional>
#include <string>

namespace wordbasic {

enum class DocumentKind { plainText, richText, unknown };

DocumentKind documentKind(const std::string& path);

// The document's text, or nothing when the file cannot be read or is of a
// kind the stand-in does not know.
std::optional<std::string> readDocumentText(const std::string& path);

}  // namespace wordbasic
