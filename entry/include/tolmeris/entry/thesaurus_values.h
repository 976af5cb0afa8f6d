// The values of a dictionary field (type 14) and the lines its dialog shows
// them in. A value is a path through the field's thesaurus, its terms from
// the top level down joined by "|"; a line numbers each term by its level
// and quotes it, a quote inside a term written twice: a|l'x is the line
// 1-'a'; 2-'l''x'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::entry {

// The line of a path given as its terms, from the top level down.
std::string lineaPercorso(const std::vector<std::string>& terms);
// The line of a stored value.
std::string lineaThes(std::string_view value);
// The stored value of a line: the quoted terms joined by "|".
std::string valoreThes(std::string_view line);

}  // namespace tolmeris::entry
