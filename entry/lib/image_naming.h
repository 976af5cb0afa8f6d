// The automatic naming of new pictures, as the database's definition file
// keeps it: a flag, the next number of the series, the picture format, the
// folder and the base name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tolmeris::entry {

// The bytes of fdef.def read and written back with the naming block, from
// its offset (definition::kImageNaming).
inline constexpr size_t kImageNamingBytes = 512;
// The picture formats the naming knows (their extensions' table).
inline constexpr uint8_t kImageFormats = 19;

struct ImageNaming {
  int32_t counter = 0;  // the number the next picture gets
  uint8_t format = 0;   // index into the extensions' table
  std::string folder;   // without a trailing "\"
  std::string baseName;
};

enum class ImageNamingState { off, on, damaged };

struct ImageNamingRead {
  ImageNamingState state = ImageNamingState::off;
  ImageNaming naming;  // meaningful when on
};

// The naming block from `block`, the bytes of fdef.def from the block's
// offset (at most kImageNamingBytes of them; fewer where the file ends).
// A flag other than 1, or no bytes at all, is naming off. With the flag on,
// a text area running past the bytes read, a folder or base name without its
// ending NUL inside the area, or a format outside the table is damaged.
ImageNamingRead leggiBloccoImmagini(std::span<const uint8_t> block);

}  // namespace tolmeris::entry
