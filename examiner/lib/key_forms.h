// The keys of an index as the examiner shows them and finds them again: the
// readable form of a stored key by the field's type and its inverse, and the
// counts that a key line may begin with.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tolmeris/key_list.h"

namespace tolmeris::examiner {

// The readable form of a stored key (its trailing blanks cut) of a field of
// `type`: dates DD/MM/YYYY, citations, dictionary codes through `levels`,
// currency grouped by thousands, ranges with a blank for a missing bound,
// decimals with ","; other types as stored. None when a dictionary code
// cannot be put in clear.
std::optional<std::string> chiaveLeggibile(std::string_view stored, int type,
                                           const keylist::LevelsInClear& levels = {});

// The code of a dictionary term path; none when the thesaurus lacks it.
using LevelsToCode = std::function<std::optional<std::string>(std::string_view path)>;

enum class KeyFormProblem { none, unknownTerm };

// The stored key of a readable one, for a field of `type` and `length`:
// the inverse of chiaveLeggibile. A citation that cannot be parsed stays as
// typed (the search then does not find it); a term path without a code is
// unknownTerm ("Q047"). A citation key reads the same whether its unused
// places hold zeros, as the entry dialog writes them, or blanks, as a short
// key is padded: *blankFilled (when asked) gets the second filling, to be
// tried when the first is not found, or "" when there is none.
KeyFormProblem chiaveMemorizzata(std::string_view shown, int type, int length, const LevelsToCode& levels,
                                 std::string* stored, std::string* blankFilled = nullptr);

// The counts a key line begins with: "[records]\t", "[occurrences]\t" or
// "[records, occurrences]\t" as the two boxes ask, "" for neither.
std::string prefissoConteggi(bool frequencies, bool occurrences, int32_t records, int32_t occurrencesCount);

// A key line without the counts it begins with (when a box is checked and
// the line begins with "[": up to the "]" and the tab after it).
std::string_view senzaConteggi(std::string_view line, bool countsShown);

}  // namespace tolmeris::examiner
