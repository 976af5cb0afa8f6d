// The blocks of one entry dialog: the EntrySession and the FieldSlot of
// each box of the form. Movable, zero-filled blocks that live in memory
// only: handles are pointer-sized, numbers 32-bit.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tolmeris::entry {

inline constexpr int32_t kNoSlot = -1;

// Access modes of a box.
enum AccessMode : int32_t { kHidden = 0, kEditable = 1, kReadOnly = 2 };

struct FieldSlot {
  char name[32];  // the field's name, at most 30 characters, trailing blanks cut
  int32_t x, y, width, height;
  int32_t controlId;
  int32_t type;  // TipoCampo, 100 for a caption
  int32_t length;
  int32_t fieldNumber;
  int32_t boxOffset;
  int32_t previousValue;  // 0 or 1: the field keeps the previous record's value
  int32_t reserved18[2];
  HGLOBAL value;  // one text, or the first ValueNode of a list type
  RECT designerBox;
  RECT designerMove;
  int32_t reserved29[2];
  int32_t designerLeft;
  int32_t modified;
  HGLOBAL defaultText;
  char prefix[8];  // automatic numbers: 5 characters and a NUL
  int32_t digits;
  int32_t counter;
  int32_t accessMode;
};

// The form designer's share of the block.
struct DesignerState {
  int32_t grid;
  int32_t mode;
  RECT bands[4];
  POINT lastMouse;
  uint8_t selected[512];
};

struct EntrySession {
  char title[52];  // "Tolmeris - Data-Entry " and the database name
  int32_t windowX, windowY, windowWidth, windowHeight;
  int32_t slotCount;
  HWND editor;
  HWND dropList;
  int32_t currentSlot;
  LOGFONTA formLogFont;
  HFONT formFont;
  HFONT valueFont;
  COLORREF background;
  HBRUSH backgroundBrush;
  HGLOBAL slots;
  int32_t recordStart;
  int32_t directoryBlock;
  int32_t currentRecord;
  int32_t recordCount;
  int32_t lowestBox, lowestExtent, highestTop;
  int32_t scrollPosition;
  DesignerState designer;
  // The store entry (its start) handed to indexing, -1 for a new record, 0 none.
  int32_t handedOffStart;
  // The automatic naming of new pictures (a ParamImmagini block), 0 when off.
  HGLOBAL imageNaming;
};

// The database's automatic naming of new pictures, as the entry window keeps
// it while it is open.
struct ParamImmagini {
  uint8_t flag;  // 1
  HGLOBAL folder;
  HGLOBAL baseName;
  uint8_t format;
  int32_t counter;
};

}  // namespace tolmeris::entry
