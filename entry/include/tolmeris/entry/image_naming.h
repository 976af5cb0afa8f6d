// The automatic naming of new pictures, as the database's definition file
// keeps it: a flag, the next number of the series, the picture format, the
// folder and the base name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

namespace tolmeris {
class FileSystem;
}

namespace tolmeris::entry {

// Where the series' counter sits in fdef.def: it alone is written back when a
// new name is drawn (the bytes after the naming block belong to the field
// table's header).
inline constexpr size_t kImageCounterOffset = 281;

// The extension of picture format `format` (".JPG" for 9), "" past the table.
std::string_view estensioneImmagine(uint8_t format);

enum class ImageNameResult {
  named,     // `name` holds the new picture's file name
  off,       // the database names no pictures itself: the user types the name
  tooLong,   // the base name's prefix and the number pass 8 characters ("E021")
  damaged,   // the naming block cannot be read ("F003")
  unopened,  // fdef.def could not be opened or read ("F002"), the counter unchanged
  busy,      // another user holds fdef.def
};

struct NewImageName {
  ImageNameResult result = ImageNameResult::off;
  std::string name;
};

// The file name that number `naming.counter` of the series gets: the folder,
// "\", the base name with its trailing digits replaced by the number padded
// with zeros to their count, and the format's extension. tooLong when the
// base name's other characters and the number's digits pass 8.
NewImageName nomeDaSerie(const ImageNaming& naming);

// Draws the next name of the database's series from its definition file
// `fdefPath`, opened exclusively so that no two users draw one number: reads
// the naming block and, when naming is on, advances the counter by writing its
// four bytes alone (flushed before the name is given), then builds the name
// with the number read. A name refused as tooLong has still used up its number.
NewImageName nomeNuovaImmagine(FileSystem& fs, const std::string& fdefPath);

}  // namespace tolmeris::entry
