// Builders of resource data and of small module images, as the resource
// compiler and the linker lay them out, for the tests of the readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resource_image.h"

namespace tolmeris::resources::test {

struct FixtureControl {
  uint32_t id;
  std::string className;  // "#129" for a predefined class by ordinal
  uint32_t style = 0x50000000;
  std::string text = {};
};

std::string dialogEx(uint32_t style, const std::string& caption, const std::vector<FixtureControl>& controls,
                     int charset = 0);

struct FixtureMenuItem {
  int depth;
  uint16_t flags;  // 0x10 pop-up, 0x80 last of its level (added by the builder)
  uint16_t id;
  std::string text = {};  // ASCII
};
std::string menu(const std::vector<FixtureMenuItem>& items);

std::string accelerators(const std::vector<AcceleratorShape>& table);

// A string block with the texts of ids 16(block-1) .. 16 block - 1 (empty = absent).
std::string stringBlock(const std::vector<std::string>& sixteen);

// A 64-bit module image holding `entries` in its resource section.
std::string moduleImage(const std::vector<ResourceEntry>& entries);

}  // namespace tolmeris::resources::test
