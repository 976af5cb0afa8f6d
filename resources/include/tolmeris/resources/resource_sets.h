// Which resource library holds a program's dialogs, menus and strings in a
// language, and the language tag its resources carry.
#pragma once

#include <cstdint>

namespace tolmeris::resources {

enum class ResourceProgram { main, definition };

// The library's file name for language code 100 (Italian), 101 (English) or
// 102 (Greek); any other code gets the Italian set.
const char* resourceSetFile(int language, ResourceProgram program);

// The language tag of the set's resources: 1040, 1033 or 1032 (the English
// definition set carries the Italian tag over English texts).
uint16_t resourceSetLanguageTag(int language, ResourceProgram program);

}  // namespace tolmeris::resources
