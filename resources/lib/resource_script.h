// What a resource script declares, read from the script as the preprocessor
// leaves it: the resources by type and name, and the string-table rows. The
// resource compiler keeps the last of two string rows with one id without a
// word and only warns about a resource declared twice, so the consistency
// check looks here for what was declared twice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::resources {

struct ScriptDeclarations {
  std::vector<std::string> resources;  // "type/name" in the keys of resource_image.h
  std::vector<uint32_t> stringIds;     // in script order
  std::vector<std::string> problems;
};

ScriptDeclarations scanScript(std::string_view preprocessed);

// "#define NAME number" lines of an id header: a name defined twice, or two
// names with one number among the names that share a prefix (the text up to
// the first '_'). Names with a prefix in `repeatable` may share numbers.
std::vector<std::string> checkIdHeader(std::string_view header, const std::vector<std::string>& repeatable);

// One subsystem's id header: its file name (for the messages) and its text.
struct IdHeader {
  std::string name;
  std::string text;
};

// The id headers of all subsystems together: checkIdHeader's rules over all
// of them, and the ranges that each gives in comment lines
//   // ids reserved: FIRST-LAST, ...   (the numbers of its new ids)
//   // ids kept: N, FIRST-LAST, ...     (numbers fixed before the ranges)
// A header that defines ids reserves at least one range, every id lies in a
// range of its header, and no reserved range meets a range of another header.
std::vector<std::string> checkIdHeaders(const std::vector<IdHeader>& headers,
                                        const std::vector<std::string>& repeatable);

// The headers that the shared id header includes ("tolmeris/ids/name.h").
std::vector<std::string> includedIdHeaders(std::string_view sharedHeader);

}  // namespace tolmeris::resources
