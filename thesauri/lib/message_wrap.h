// Lines of a message that does not fit on one line of its box: each line
// breaks after as many characters as fit, at the last separator among them
// (the separator itself is dropped), or without one where the width ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::thesauri {

// The 35 characters a line may break at: byte 2, tab, line feed, carriage
// return, blank, and the ASCII punctuation 0x21-0x2F, 0x3A-0x3F, 0x5B-0x60
// and 0x7B-0x7D.
bool isLineBreak(char c);

// `fits(text)` says whether a line of that text fits the width. A line gets
// at least one character even when none fits.
std::vector<std::string> wrapLines(std::string_view text, const std::function<bool(std::string_view)>& fits);

}  // namespace tolmeris::thesauri
