// The state of the open form designer: its boxes and their selection, the
// mouse's mode and bands, the grid and the scroll. One designer at a time.
#pragma once

#include <windows.h>

#include <vector>

#include "form_designer.h"

namespace tolmeris::entry {

// The modes of the mouse on the surface.
enum DesignMode : int {
  kIdle = 0,
  kPressed = 304,  // pressed on a box, nothing moved
  kMoving = 305,
  kAboutToMove = 306,
  kFirstHandle = 307,  // resizing by handle 307-314 (trovaManiglia's codes)
  kLastHandle = 314,
};

struct Designer {
  HWND dialog = nullptr;
  HWND surface = nullptr;
  std::vector<designer::DesignSlot> slots;
  std::vector<bool> selected;  // one flag per slot
  int current = -1;            // the current slot, -1 none
  int mode = kIdle;
  bool grid = false;
  int scroll = 0;
  bool scrolling = false;
  designer::Rect moveBand;
  designer::Rect resizeBand;
  POINT last{};
  // The result of the last save: 1 saved, 0 nothing written, -1 failed; 2 not asked.
  int saved = 2;
};

// The open designer, nullptr when none.
Designer* openDesigner();

// Paints the boxes of `d` (with the grid when it is on) into `dc`, as the
// surface paints itself.
void paintDesigner(HWND surface, Designer& d, HDC dc);

}  // namespace tolmeris::entry
