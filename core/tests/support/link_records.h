// Link records as the link file lays them out, for tests that build a
// record's chain of links.
#pragma once

#include <cstdint>
#include <string>

#include "tolmeris/byte_order.h"

namespace tolmeris::test {

// One link record: kind 0 (the whole record: no code, no span), 1 (a span to
// a record) or 2 (a span to the file `path`), with its next offset.
inline std::string linkRecord(uint8_t state, uint8_t kind, const std::string& code, const std::string& span,
                              int32_t next, const std::string& path = "f.doc") {
  auto longBytes = [](int32_t v) {
    std::string b(4, '\0');
    packLong(v, reinterpret_cast<uint8_t*>(b.data()));
    return b;
  };
  const std::string spanText = kind == 0 ? "" : span + '\0';
  std::string r = std::string(1, static_cast<char>(state)) + static_cast<char>(kind);
  r += kind == 0 ? std::string(3, '\0') : (code + std::string(3, '\0')).substr(0, 3);
  r += longBytes(kind == 0 ? 0 : 2) + longBytes(static_cast<int32_t>(spanText.size())) + spanText;
  r += std::string(30, '\0');  // the label
  if (kind == 2) {
    r += longBytes(static_cast<int32_t>(path.size() + 1)) + path + '\0';
  } else {
    r += (std::string("Leggi") + std::string(20, '\0')).substr(0, 20) + longBytes(7) + std::string(30, '\0');
  }
  r += longBytes(next);
  return longBytes(static_cast<int32_t>(r.size() + 4)) + r;
}

}  // namespace tolmeris::test
