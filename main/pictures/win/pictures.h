// Record pictures of the main program: the picture window that opens beside
// a record window and shows the record's pictures one at a time.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tolmeris::pictures {

// The picture block of a session while its picture window is open.
struct DatiFigura {
  int32_t imageOffset;  // where the record's names lie in the image index
  int32_t imageCount;
  HGLOBAL names;        // imageCount slots of kImageNameSlot bytes, each a NUL-ended name
  int32_t current;      // 0-based
  HGLOBAL image;        // the current image record (RecordImmagine), or none
  int32_t width;
  int32_t height;
  char title[101];
};

inline constexpr UINT kLoadPicturesMessage = 0xD0A;
inline constexpr int kPictureNameId = 204;
inline constexpr int kPicturePreviousId = 200;
inline constexpr int kPictureNextId = 201;
inline constexpr int kPicturePrintId = 202;
inline constexpr int kPictureToolsId = 203;
inline constexpr int kPictureViewId = 206;

// Opens (or reloads) the picture window of the record window's session on
// the record's pictures. 1, or -1 when memory fails ("G001").
LONG mostraFiguraRecord(HWND recordWindow);

// Procedures of the picture window ("ClasseFigura") and its view ("ImgClass").
LRESULT CALLBACK FiguraWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ImgWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tolmeris::pictures
