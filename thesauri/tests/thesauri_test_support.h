// What the dictionary tests share.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tolmeris::test {

// The bytes of a file's content, as the dictionary readers take them.
inline std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace tolmeris::test
