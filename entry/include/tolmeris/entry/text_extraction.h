// The text of a field as the record store keeps it, taken from what an
// editor holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolmeris::entry {

// estraiTestoCampo: characters [first, end) of `source` as the record store
// keeps them for a field of `type`: unchanged for the long texts (1, 3), the
// image name (12) and the dictionary (14); otherwise CR and LF become blanks,
// and for the list types (7, 8, 13, 17, 23, 24, 25, 28, 29, 31) "|" and ";"
// too. Trailing blanks are cut. A range past the text is cut to it.
std::string estraiTestoCampo(std::string_view source, int type, size_t first, size_t end);

}  // namespace tolmeris::entry
