// Plain text out of an RTF text, in place: every byte that is not text
// becomes the filler byte 127, so the text keeps its length and positions
// within it stay where they were.
#pragma once

#include <cstddef>

namespace tolmeris::rtf {

inline constexpr char kFiller = 127;

// Rewrites the `size` bytes at `text` (no NUL needed; nothing past `size` is
// read). Line breaks that stand before a paragraph mark stay; groups of the
// font table, colour table, style sheet, document information, pictures,
// annotations, fields, headers, footers and bookmarks are filled whole;
// escaped backslashes and braces become their characters; the hex escapes of
// the accented vowels become the plain vowels and other hex escapes the byte
// they name; a table-cell mark becomes a line break; every other control word
// with its parameter and one following blank, and bare braces, are filled.
void stripRtf(char* text, size_t size);

}  // namespace tolmeris::rtf
