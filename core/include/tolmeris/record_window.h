// What the main program's record window shares with the libraries it hands
// itself to: its window slots and its data block. A library that is given a
// record window's handle reads the window's own copy of its result set here
// (a search within the records shown, for one).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tolmeris::frame {
struct RecordView;  // the composed record and its hits, the main program's own
}

// Window slots of every child of the frame's sessions: slot 0 the kind mark
// (a session: its active child), slot 1 the data block.
inline constexpr int kChildKindSlot = 0;
inline constexpr int kChildDataSlot = static_cast<int>(sizeof(LONG_PTR));
// The kind mark of a record window.
inline constexpr LONG_PTR kRecordWindowMark = 1;

// The record window's data: one movable, zero-filled block, made with the
// window and freed with it.
struct DatiFinestraRecord {
  char title[101];
  uint8_t* result;  // the window's own copy of the result, committed memory of resultSize bytes
  HGLOBAL order;    // record numbers in display order; 0 = ascending
  HWND verticalBar;
  HWND horizontalBar;
  HWND counter;
  HWND toolbar;
  int32_t count;
  int32_t position;
  tolmeris::frame::RecordView* view;
  int32_t textOriginX;
  int32_t scrollPosition;
  int32_t groupCount;
  LOGFONTA font;
  size_t resultSize;
  int32_t record;  // the record shown
};

// The frame's slot that holds its active session window.
inline constexpr int kFrameActiveSessionSlot = 0;

// A session window's data (slot 1 of the session window; slot 0 holds its
// active child): what the libraries given the frame read of a folder.
struct DatiSessione {
  HWND resultWindow;
  HGLOBAL textWindows;
  HGLOBAL queryTerms;  // first TermineQuery
  char step[32];
  int32_t textWindowCount;
  int32_t database;
  uint16_t ordinal;
  int32_t kind;
  HWND pictureWindow;
  HGLOBAL pictureBlock;
};

// The data block of `window` when it is a record window, else nullptr.
inline HGLOBAL recordWindowData(HWND window) {
  if (!window || !IsWindow(window) || GetWindowLongPtrA(window, kChildKindSlot) != kRecordWindowMark) return nullptr;
  return reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(window, kChildDataSlot));
}
