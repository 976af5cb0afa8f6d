// The form designer's model: the boxes of a database's entry form as the
// designer places them (a caption box and a value box for each field with a
// box), their hit tests, alignment and properties, and the save of their new
// positions into the definition file.
//
// The stored layout at L (block 1's long at 514): the surface's place (four
// words), the boxes' font (50 bytes), the form colour (a long), then one
// 42-byte record per box: name (30 bytes), x, y, width, height, control id
// and slot type (words). The long at 525 points at what follows the layout.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/update/update_session.h"

namespace tolmeris::entry::designer {

// Right of a normative link's box, its list button, not counted in its width.
inline constexpr int kListButton = 20;
// Boxes whose tops differ by less than this are one row, saved left to right.
inline constexpr int kRowTolerance = 5;
inline constexpr int kFirstControlId = 101;
// The topmost box of a view scrolled past it is saved at this top.
inline constexpr int kTopMargin = 10;
// At most this many boxes: the selection has one flag for each.
inline constexpr size_t kMaxSlots = 512;
// The offset of the long that points past the layout.
inline constexpr size_t kAfterLayout = 512 + 13;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct DesignSlot {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  int controlId = 0;
  int type = 0;         // the field's type, kCaptionSlot for a caption
  int length = 0;       // of the field named (0 for a caption or a name the table lacks)
  int fieldNumber = 0;  //
  Rect box;             // on the surface: right includes a link's list button
  Rect moving;          // while a group is dragged
  bool operator==(const DesignSlot&) const = default;
};

// The box of a slot placed at x, y with its width and height.
Rect boxOf(int x, int y, int width, int height, int type);
// The slot takes `box`, and x, y, width and height follow from it.
void placeAt(DesignSlot& slot, const Rect& box);
// The slot takes x, y, width and height, and its box follows from them.
void placeAt(DesignSlot& slot, int x, int y, int width, int height);

struct SurfacePlace {
  int left = 0, top = 0, width = 0, height = 0;
};

struct Design {
  // nullptr when read, else "F003": a definition without a whole layout, or
  // one of more than kMaxSlots boxes.
  const char* error = nullptr;
  SurfacePlace place;
  std::array<uint8_t, definition::kPackedFontSize> font{};
  uint32_t colour = 0xFFFFFF;  // 0x00BBGGRR
  std::string databaseName;
  std::vector<DesignSlot> slots;
};

// caricaCaselle: the boxes of the definition file's layout, in file order. A
// value box takes the length and number of the first field of its name; a
// box whose name no field has keeps 0 for both and is saved as it was read.
Design caricaCaselle(std::span<const uint8_t> definitionFile);

// Hit tests on the surface. trovaManiglia: the code 307-314 of the handle of
// a selected box under (x, y), bounds inclusive, 0 for none. trovaCasella:
// the first box holding the point (right and bottom edges excluded), or -1.
int trovaManiglia(std::span<const DesignSlot> slots, const std::vector<bool>& selected, int x, int y);
int trovaCasella(std::span<const DesignSlot> slots, int x, int y);

// allineaCaselle: commands 239 left, 240 right, 241 top, 242 bottom on the
// selected boxes, to the selected box that reaches furthest that way (the
// first on ties).
void allineaCaselle(std::span<DesignSlot> slots, const std::vector<bool>& selected, int command);

// The scroll range after the surface's size changed to a client height of
// `client`, the view scrolled by `scroll`. The extent is the lowest box's
// bottom + 20, plus 10 - the highest top when that top is 10 or less. An
// extent that passes the client height gives what it passes by; else a
// scrolled view brings every box down so that the highest sits at y = 10
// (*shifted true), and the range is 0.
int rangeAfterResize(std::span<DesignSlot> slots, int client, int scroll, bool* shifted);

// The resize band a handle leaves, put in order; false when it is refused
// (a side at 0 or below, narrower than 10 pixels): the box keeps its size.
bool applicaDimensioni(const Rect& band, Rect* box);

// The step of a group drag by (dx, dy) on a surface of `width` x `height`:
// false when any selected box would come within 2 pixels of the left, right
// or bottom edge or above the top; else the moving rectangles move.
bool spostaGruppo(std::span<DesignSlot> slots, const std::vector<bool>& selected, int dx, int dy, int width,
                  int height);

// The properties of a box typed in its dialog: each text taken for its
// leading digits (at most 4 characters; anything else counts as 0). "E006"
// when any is not positive or the box would not lie inside the surface of
// `width` x `height`; else nullptr and *values holds x, y, width, height.
const char* leggiProprieta(const std::array<std::string, 4>& typed, int width, int height,
                           std::array<int, 4>* values);

// The type whose name the properties show for a field of `type`: span and
// unindexed variants take their base type's.
int tipoMostrato(int type);
// The type names of the resource strings "NN name": code NN, the text from
// the fourth character; a string not of that form names nothing.
struct TypeName {
  int code = 0;
  std::string name;
};
std::vector<TypeName> nomiTipi(std::span<const std::string> strings);

// Steps of the save, each usable alone.
// The positions a save writes: every box's x, y, width and height from its
// box, each top moved down by the shift that puts the topmost box at
// kTopMargin when it lies above the surface. "E051" (nothing to write) for a
// box left of the surface or past its right edge (`surfaceWidth`).
const char* posizioniDaSalvare(std::vector<DesignSlot>& slots, int surfaceWidth);
// ordinaCaselle: the boxes in rows (tops less than kRowTolerance apart) left
// to right, the rows top to bottom, control ids 101, 102, ... in that order.
std::vector<DesignSlot> ordinaCaselle(std::vector<DesignSlot> slots);
// The layout of 62 + 42 x N bytes for the boxes in their order.
std::string layoutBytes(const SurfacePlace& place, const std::array<uint8_t, definition::kPackedFontSize>& font,
                        uint32_t colour, std::span<const DesignSlot> slots);
// The definition file with `layout` in place of the old one: what preceded
// it unchanged, what followed it after the new one, the long at 525 pointing
// there. The old layout is the one the definition's readers read (its
// length from the field table); "F003" (no bytes) for a definition whose
// layout lies outside the file or whose fields cannot be read.
struct NewDefinition {
  const char* error = nullptr;
  std::string bytes;
};
NewDefinition replaceLayout(std::span<const uint8_t> definitionFile, std::string_view layout);

// Whether the boxes are those of `layout`: as many, with the same names and
// slot types (in any order).
bool sameBoxes(const definition::FormLayout& layout, std::span<const DesignSlot> slots);
// Reported when the definition no longer has the boxes the designer placed.
inline constexpr char kDefinitionChanged[] = "E053";

// salvaPosizioni once the positions are taken from the surface: the boxes
// checked and sorted (`slots` holds them sorted, with their new ids), the
// definition read under the update session and written whole with the new
// layout. 1 saved; 0 nothing written ("E051" reported, or "E053" when
// another user changed the definition's boxes since they were read); -1 failed
// (reported; fdef.def as it was, or as the replay of the next opening
// leaves it).
int salvaLayout(const update::Database& db, indexing::IndexingHost& host, const SurfacePlace& place,
                const std::array<uint8_t, definition::kPackedFontSize>& font, uint32_t colour,
                std::vector<DesignSlot>& slots, int surfaceWidth, const update::Report& report);

}  // namespace tolmeris::entry::designer
