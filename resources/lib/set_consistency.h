// The consistency of the language sets of one program: every set holds what
// the program's manifest names and nothing else, nothing is declared twice,
// and the sets differ in nothing but their texts (and the strings that the
// manifest gives to one set only).
//
// Manifest lines (one a line, '#' starts a comment):
//   dialog NAME | menu NAME | accelerators NAME | bitmap NAME | cursor NAME | icon NAME
//   only SET strings ID|FIRST-LAST ...
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "resource_image.h"
#include "resource_script.h"

namespace tolmeris::resources {

struct Manifest {
  std::set<std::string> resources;                        // "type/name"
  std::map<std::string, std::set<uint32_t>> onlyStrings;  // set name -> string ids only it holds
  std::vector<std::string> problems;
};

Manifest parseManifest(std::string_view text);

struct NamedSet {
  std::string name;  // "pelith"
  SetShape shape;
  ScriptDeclarations script;
};

// Every problem found; empty when the sets are consistent.
std::vector<std::string> checkSets(const Manifest& manifest, const std::vector<NamedSet>& sets);

}  // namespace tolmeris::resources
