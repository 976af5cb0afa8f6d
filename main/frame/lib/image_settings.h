// The naming of a database's acquired pictures as the administrator sets it:
// the check of a base name, and the naming block of the definition file
// (block 0 from offset 280) that the settings write.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tolmeris/file_system.h"

namespace tolmeris::frame {

// Where the naming block begins in fdef.def, and where block 0 ends.
inline constexpr size_t kImageBlockOffset = 280;
inline constexpr size_t kImageBlockEnd = 512;
// Folder and base name together, with a NUL each, end at most at block 0's end.
inline constexpr size_t kImageNamesLimit = kImageBlockEnd - (kImageBlockOffset + 9) - 2;

// The picture file types, in list order (type 1 is the first).
inline constexpr int kImageTypeCount = 19;
extern const std::array<const char*, kImageTypeCount> kImageTypeLabels;

// controllaNomeImmagine: the counter that ends a base name, or the code of
// the message that refuses it, in this order: "Q035" longer than 8
// characters, "Q032" a character other than a letter, a digit or "_",
// "Q034" digits that are not one run ending the name, "Q033" fewer than
// three digits at its end.
struct BaseNameCheck {
  int32_t counter = -1;
  const char* refusal = nullptr;  // nullptr: accepted
};
BaseNameCheck controllaNomeImmagine(std::string_view base);

struct ImageNamingSettings {
  bool automatic = false;
  std::string folder;
  std::string baseName;
  uint16_t type = 1;  // 1 to 19
  int32_t counter = 0;
};

// The bytes to write at kImageBlockOffset: automatic naming is the flag 1,
// the counter, the type (as the index 0 to 18 that the block's reader in data
// entry takes), the length of the names and the folder and base
// name each with its NUL; manual naming is the single byte 0, the rest of
// the block left as it is. nullopt when the names would pass the end of
// block 0 (more than kImageNamesLimit characters together) or hold a NUL.
std::optional<std::string> encodeImageNaming(const ImageNamingSettings& settings);

enum class ImageWrite { ok, writeFailed, invalid };

// scriviImpostazioniImmagini: the naming block written into the definition
// file `definition` in one write inside block 0, and flushed. The caller
// holds the file with no sharing: it is the database lock, so that no
// reader sees the block half-written and the session knows the change for
// its own. Nothing past block 0 is ever written.
ImageWrite writeImageNaming(File& definition, const ImageNamingSettings& settings);

}  // namespace tolmeris::frame
