// Layout files: the database's default layout flayout.def and a user's own
// llayout.def. A 512-byte head (title, the offset of the default entry at 50,
// its name at 54, and in a user's file the byte at 84: 1 = use the database's
// layout), then layout entries, each a long L and L bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris::layout {

inline constexpr size_t kHeadSize = 512;
inline constexpr size_t kDefaultEntryOffset = 50;
inline constexpr size_t kDefaultName = 54;
inline constexpr size_t kUseDatabaseLayout = 84;
inline constexpr size_t kHeadReadSize = 35;  // what a reader takes from offset 50
inline constexpr size_t kEntryFixedSize = 311;
inline constexpr size_t kItemFixedSize = 190;
inline constexpr size_t kSubItemSize = 421;
inline constexpr size_t kTextWidth = 128;
inline constexpr size_t kFaceWidth = 32;
inline constexpr char kTitle[] = "Tolmeris layout";
inline constexpr char kDefaultFace[] = "MS Sans Serif";

// The packed 50-byte font of layout and definition files.
struct PackedFont {
  int16_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
  uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
  std::string face;  // at most 31 characters
  bool operator==(const PackedFont&) const = default;
};

// The default font of layouts: 8 points, "MS Sans Serif", the Greek
// character set for the Greek language (102), else the Western one.
PackedFont defaultFont(int language = 0);

PackedFont unpackFont(const uint8_t* bytes);            // 50 bytes
void packFont(const PackedFont& font, uint8_t* bytes);  // 50 bytes
inline constexpr size_t kPackedFontSize = 50;

// One field placed in an item: a text before it, the field, a text after it.
struct SubItem {
  std::string firstText;
  PackedFont firstFont;
  int32_t firstColour = 0;
  std::string code;  // the field's three-character code
  PackedFont valueFont;
  int32_t valueColour = 0;
  std::string secondText;
  PackedFont secondFont;
  int32_t secondColour = 0;
  bool operator==(const SubItem&) const = default;
};

// A paragraph: an optional header line, then the line of its field entries.
struct Item {
  uint16_t firstWord = 0;  // spacing before the paragraph, points
  std::string text;        // header text
  PackedFont font;         // header font
  int32_t colour = 0;      // header colour
  uint8_t byte184 = 0;     // alignment of the field line: 0 left, 1 right, 2 centred
  uint8_t byte185 = 0;     // alignment of the header line
  uint16_t word186 = 0;    // spacing after the header, points
  std::vector<SubItem> subItems;
  bool operator==(const Item&) const = default;
};

struct LayoutEntry {
  std::string name;  // an entry whose name is empty is dropped by rewrites
  uint16_t pageWidth = 0, pageHeight = 0;
  uint16_t topMargin = 0, bottomMargin = 0, leftMargin = 0, rightMargin = 0;
  uint8_t byte46 = 0;
  std::array<uint8_t, 200> carried{};  // the print page header text (199 bytes), then the orientation
  PackedFont font;                     // print page header font
  int32_t colour = 0;                  // print page header colour
  uint8_t byte301 = 0;
  uint16_t word302 = 0, word304 = 0;  // text width and height, mm
  std::string fieldCode;              // title-bar field ("0": the record number); cleared when that field is deleted
  std::vector<Item> items;
  bool operator==(const LayoutEntry&) const = default;
};

inline constexpr size_t kPageHeaderWidth = 199;
// The print page header text and the orientation (0 portrait, 1 landscape) of an entry.
std::string pageHeaderText(const LayoutEntry& entry);
void setPageHeaderText(LayoutEntry& entry, const std::string& text);
inline uint8_t orientation(const LayoutEntry& entry) {
  return entry.carried[kPageHeaderWidth];
}
inline void setOrientation(LayoutEntry& entry, uint8_t value) {
  entry.carried[kPageHeaderWidth] = value;
}

struct LayoutHead {
  int32_t defaultEntry = 0;
  std::string defaultName;
  bool useDatabaseLayout = false;
};

// The head of a layout file, from its first 512 bytes (at least the 35 at 50).
std::optional<LayoutHead> readHead(std::span<const uint8_t> file);

// The entry's bytes (the long L and L bytes) at `offset` of a layout file,
// when they lie in the file and their items add up to L exactly.
std::optional<std::span<const uint8_t>> entryBytes(std::span<const uint8_t> file, int32_t offset);

// Decodes one entry (the long L and its L bytes); nullopt when the counts of
// items and sub-items do not add up to L.
std::optional<LayoutEntry> readEntry(std::span<const uint8_t> entry);

// Encodes one entry with its length in front.
std::string writeEntry(const LayoutEntry& entry);

// A whole layout file with its entries; the first is the default.
std::string writeLayoutFile(const std::vector<LayoutEntry>& entries, bool useDatabaseLayout = false);

// ---- Operations on an open layout file. Entries follow one another from
// offset 512 to the end of the file; a walk stops at the first entry whose
// length is below 30 or runs past the end of the file, so a damaged file is
// read up to its damage and never outside it.
inline constexpr size_t kEntryHeadSize = 34;  // the long L and the 30-byte name
inline constexpr size_t kNameWidth = 30;
inline constexpr uint8_t kSourceThisFile = 0;
inline constexpr uint8_t kSourceDatabaseFile = 1;
inline constexpr uint8_t kSourceUserFile = 2;
inline constexpr char kStandardName[] = "standard";

struct EntryHead {
  uint64_t offset = 0;  // where the entry's long L lies
  int32_t length = 0;   // L
  std::string name;     // empty for a deleted entry
};

// The heads of the file's entries, deleted ones included (with an empty name).
bool walkEntries(File& file, std::vector<EntryHead>* out);
// The first live entry of exactly that name (names compare case-sensitively).
std::optional<EntryHead> findEntry(File& file, const std::string& name, bool* ioError = nullptr);
// The entry's bytes (L and its L bytes), decoded; nullopt when they do not read or decode.
std::optional<LayoutEntry> readEntryAt(File& file, const EntryHead& head);
// The 35-byte current-layout record at 50: offset, name and source.
bool writeCurrentRecord(File& file, int32_t offset, const std::string& name, uint8_t source);
// A new file's 512-byte head naming its first layout at 512.
std::string newFileHead(const std::string& firstName);
// Appends an entry at the end of the file and makes it the file's current layout.
bool appendEntry(File& file, const LayoutEntry& entry);
// Marks every live entry of that name deleted; when the current-layout
// record names it, the record falls back to "standard" of the database's
// file. 1 marked (and flushed), 0 not there (nothing written), -1 an I/O error.
int markDeleted(File& file, const std::string& name);
// The names of the live entries in file order; nullopt on a read error.
std::optional<std::vector<std::string>> liveNames(File& file);

// Where the next entry of the file goes: the end of its last whole entry.
// A tail that a cut-short append left (fewer bytes than an entry head, or an
// entry running past the end of the file) lies past it and is cut off by the
// next save; an entry whose length is below 30 with bytes after it is damage
// that no save writes over (*damaged set, nullopt).
std::optional<uint64_t> endOfEntries(File& file, bool* damaged);

enum class Saved { done, damaged, failed };
// Saves a layout in a user's file: appends it after the last whole entry
// (cutting a torn tail), makes it the file's current layout and only then
// marks the older live entries of the same name deleted, so that a save cut
// short at any point leaves the old entry or the new one readable.
Saved saveEntry(File& file, const LayoutEntry& entry);

// The title-bar field code ("0": the record number) written at 306 of every
// live entry, three bytes NUL-padded; each entry takes its code in one write.
bool writeTitleCode(File& file, const std::string& code);

// The print page header of an entry: text (bytes 47-245), font (247-296)
// and colour (297-300). The orientation at 246 and the reserved byte at 301
// stay as each entry has them: an entry takes its header in one write of
// bytes 47-300, with its own orientation put back in the middle.
struct PageHeader {
  std::string text;  // at most 199 characters; a text that fills the field has no NUL
  PackedFont font;
  int32_t colour = 0;
};
inline constexpr size_t kPageHeaderAt = 47;
inline constexpr size_t kTitleCodeAt = 306;
bool writePageHeaderAt(File& file, const EntryHead& entry, const PageHeader& header);
// Every entry of the file, deleted ones included.
bool writePageHeaderAll(File& file, const PageHeader& header);
// The entry that holds the header of layout `name`: its live entry in this
// file, else the entry at the current-layout record's offset when one starts
// there; nullopt when neither (ioError set on a read error).
std::optional<EntryHead> pageHeaderEntry(File& file, const std::string& name, bool* ioError);

}  // namespace tolmeris::layout
