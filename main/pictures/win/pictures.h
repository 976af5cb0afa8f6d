// Record pictures of the main program: the picture window that opens beside
// a record window and shows the record's pictures one at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tolmeris/pictures/picture_geometry.h"
#include "tolmeris/win/picture_road.h"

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

// The names of record `record`'s pictures in the image index (none when it
// has none); nullopt after the message ("F002" naming the file, "G001"), or
// when the user gave up waiting for a busy file.
std::optional<std::vector<std::string>> immaginiRecord(HWND frame, LONG record);

// Shows the message for a picture that did not come through the picture
// road ("G001", "F002", "Q006", "G007"): false then. A picture file that
// cannot be read is "F002" with its name in a view, "Q006" in print.
bool pictureLoaded(const win::PictureRoadResult& loaded, const std::string& file, bool printing);

// Prints picture `file` fitted into the box of `box` size whose top-left
// corner is `corner` on the printer context `dc`, centred there inside a
// black frame: false when it was passed over (its message shown).
bool stampaImmagine(HWND frame, HDC dc, const std::string& file, Point corner, Size box);

// Opens (or reloads) the picture window of the record window's session on
// the record's pictures. 1, or -1 when memory fails ("G001").
LONG mostraFiguraRecord(HWND recordWindow);

// The picture block of the picture window's session, or none.
HGLOBAL pictureBlockOf(HWND pictureWindow);
// The name of the block's current picture.
std::string nomeImmagineCorrente(const DatiFigura* block);

// The natural size of an image record's picture (GEAR32SD's for kind 21, the
// bitmap header's otherwise); 0 x 0 when it has none.
Size naturalSize(HGLOBAL record);
// Draws an image record of kind 21 at (x, y) scaled to width x height (a
// negative side mirrors it); false when it could not be drawn.
bool drawGearImage(HDC dc, HGLOBAL record, int x, int y, int width, int height);

// The picture tools "EditImgProc" (started with a pointer to the image
// record's handle) and their view "ToolbarClass"; the view's state while
// the dialog is open.
INT_PTR CALLBACK EditImgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ToolbarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
const ToolView& statoStrumenti();

// The print settings of a picture, in the movable block that "SizePageProc"
// ends with (0: cancelled).
inline constexpr int32_t kPictureRealSize = 1;
inline constexpr int32_t kPictureFitPage = 2;
struct ImpostazioniImmagine {
  char printer[256];
  int32_t sizeMode;
  int32_t landscape;
};
INT_PTR CALLBACK SizePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Prints the picture window's current picture alone on a page, after
// "SizePageProc": 1 printed, cancelled or nothing to print; 0 on failure
// (shown).
LONG stampaImmagineFigura(HWND pictureWindow);
// Stretches the packed bitmap into (x, y, width, height) of a printer
// context; false when it could not be drawn ("G007" when vistrel is missing).
bool stampaDIB(HWND frame, HGLOBAL bitmap, HDC dc, int x, int y, int width, int height);

// Procedures of the picture window ("ClasseFigura") and its view ("ImgClass").
LRESULT CALLBACK FiguraWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ImgWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tolmeris::pictures
