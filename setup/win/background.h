// The background of the setup programs' main windows: the customer's
// tolmuser.bmp tiled, or six built-in tiles; and the frame picture of their
// dialogs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "dib_reader.h"

namespace tolmeris::setup {

struct Background {
  HBITMAP tiles[6] = {};
  std::vector<uint8_t> block;  // the picture's header, colours and bits; empty: tiles
  HPALETTE palette = nullptr;
  ~Background();
};

// Loads folder + "tolmuser.bmp"; a missing or unreadable picture gives the
// tiles from the resources firstTile .. firstTile + 5. Returns 1.
int caricaSfondo(HWND window, Background* background, const std::string& folder, int firstTile);
void disegnaDIB(HWND window, HDC dc, const Background& background);
int tracciaDIB(HDC dc, const Background& background, int x, int y, int width, int height);
void stiraBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height);

// The dialogs' picture 106 stretched over their hidden frame 1020.
void hideDialogFrame(HWND dialog);
void paintDialogFrame(HWND dialog, HDC dc);

}  // namespace tolmeris::setup
