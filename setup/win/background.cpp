/*
 * Loads and paints the installer's background and the picture frame of its dialogs. caricaSfondo
 * fills a Background with the user's tolmuser.bmp, or else with six built-in tiles, and must run
 * before painting. disegnaDIB then covers the window's client area, and whether `block` is empty
 * decides between the two forms. The Background owns its palette and tiles until it is destroyed.
 */
#include "background.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tolmeris/ids/setup_ids.h"

namespace tolmeris::setup {

Background::~Background() {
  for (HBITMAP tile : tiles)
    if (tile) DeleteObject(tile);
  if (palette) DeleteObject(palette);
}

namespace {

// Pictures larger than this are not read: the reader refuses their sides anyway.
constexpr std::streamsize kMaxPictureBytes = 64 << 20;

const BITMAPINFO* info(const Background& background) {
  return reinterpret_cast<const BITMAPINFO*>(background.block.data());
}

// Reads the header at the start of `block`, so the block must not be empty.
int pictureWidth(const Background& b) { return info(b)->bmiHeader.biWidth; }
// A DIB stored from the top down has a negative height, hence the absolute value.
int pictureHeight(const Background& b) { return std::abs(info(b)->bmiHeader.biHeight); }

}  // namespace

// The file name is appended directly, so `folder` must end in a separator. The result is 1 in both
// cases and does not tell which background was loaded.
int caricaSfondo(HWND, Background* background, const std::string& folder, int firstTile) {
  std::ifstream in(folder + "tolmuser.bmp", std::ios::binary);
  if (in) {
    std::vector<uint8_t> bytes;
    in.seekg(0, std::ios::end);
    std::streamsize size = in.tellg();
    in.seekg(0);
    Dib dib;
    // A failed tellg gives -1 and is turned away here, before the size is used for the buffer.
    if (size > 0 && size <= kMaxPictureBytes) {
      bytes.resize(size_t(size));
      in.read(reinterpret_cast<char*>(bytes.data()), size);
      if (in && readDib(bytes, &dib) == kDibOk) {
        background->block = std::move(dib.block);
        if (!dib.palette.empty()) {
          std::vector<uint8_t> logical(sizeof(LOGPALETTE) + dib.palette.size() * sizeof(PALETTEENTRY));
          auto* lp = reinterpret_cast<LOGPALETTE*>(logical.data());
          // 0x300 is the version number Windows requires in a logical palette.
          lp->palVersion = 0x300;
          lp->palNumEntries = WORD(dib.palette.size());
          for (size_t i = 0; i < dib.palette.size(); ++i)
            lp->palPalEntry[i] = {dib.palette[i].red, dib.palette[i].green, dib.palette[i].blue, 0};
          background->palette = CreatePalette(lp);
        }
        return 1;
      }
    }
  }
  // No picture, or one that cannot be shown: the built-in tiles.
  for (int i = 0; i < 6; ++i)
    background->tiles[i] = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(firstTile + i));
  return 1;
}

// A width or height of 0 means the picture's own size. Returns 0 if there is no picture.
int tracciaDIB(HDC dc, const Background& background, int x, int y, int width, int height) {
  if (background.block.empty()) return 0;
  const BITMAPINFO* bi = info(background);
  const int w = pictureWidth(background), h = pictureHeight(background);
  if (width == 0) width = w;
  if (height == 0) height = h;
  HPALETTE previous = nullptr;
  if (background.palette) {
    previous = SelectPalette(dc, background.palette, TRUE);
    RealizePalette(dc);
  }
  SetStretchBltMode(dc, COLORONCOLOR);
  SetBkMode(dc, TRANSPARENT);
  // The pixels follow the 40-byte header and 4 bytes for each colour: with 256 colours they start
  // at 40 + 1024 = 1064.
  const uint8_t* bits = background.block.data() + 40 + bi->bmiHeader.biClrUsed * 4;
  int result = StretchDIBits(dc, x, y, width, height, 0, 0, w, h, bits, bi, DIB_RGB_COLORS, SRCCOPY);
  if (previous) SelectPalette(dc, previous, TRUE);
  return result;
}

void stiraBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height) {
  if (!bitmap) return;
  BITMAP shape{};
  GetObjectA(bitmap, sizeof shape, &shape);
  if (width == 0) width = shape.bmWidth;
  if (height == 0) height = shape.bmHeight;
  HDC memory = CreateCompatibleDC(dc);
  SetMapMode(memory, GetMapMode(dc));
  HGDIOBJ old = SelectObject(memory, bitmap);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, x, y, width, height, memory, 0, 0, shape.bmWidth, shape.bmHeight, SRCCOPY);
  // The caller's bitmap has to leave the memory DC before that DC is deleted.
  SelectObject(memory, old);
  DeleteDC(memory);
}

void disegnaDIB(HWND window, HDC dc, const Background& background) {
  RECT client;
  GetClientRect(window, &client);
  if (!background.block.empty()) {
    // One tile drawn into a bitmap, then laid over the area as a pattern
    // brush: a tiny picture costs one fill, not one draw per tile.
    const int w = pictureWidth(background), h = pictureHeight(background);
    HDC memory = CreateCompatibleDC(dc);
    // Made compatible with `dc`, because a fresh memory DC holds a monochrome bitmap and would
    // give a tile without colours.
    HBITMAP tile = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(memory, tile);
    tracciaDIB(memory, background, 0, 0, 0, 0);
    SelectObject(memory, old);
    DeleteDC(memory);
    HBRUSH brush = CreatePatternBrush(tile);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    DeleteObject(tile);
    return;
  }
  // The six rows start at 0, 100 and so on to 500. From 600 on, `row` stays 5 and the last tile
  // repeats down to the bottom.
  for (int y = 0, row = 0; y < client.bottom; y = (row < 5 ? ++row * 100 : y + 100)) {
    HBITMAP tile = background.tiles[row < 5 ? row : 5];
    if (!tile) continue;
    for (int x = 0; x < client.right; x += 49) stiraBitmap(dc, tile, x, y, 0, 0);
  }
}

// The hidden control still holds its place: paintDialogFrame reads its rectangle and paints the
// picture there.
void hideDialogFrame(HWND dialog) { ShowWindow(GetDlgItem(dialog, IDC_SETUP_FRAME), SW_HIDE); }

void paintDialogFrame(HWND dialog, HDC dc) {
  HWND frame = GetDlgItem(dialog, IDC_SETUP_FRAME);
  if (!frame) return;
  RECT r;
  GetWindowRect(frame, &r);
  // Converts both corners from screen to dialog coordinates, which is what drawing into the
  // dialog's DC needs.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  HBITMAP picture = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_SETUP_FRAME));
  stiraBitmap(dc, picture, r.left, r.top, r.right - r.left, r.bottom - r.top);
  DeleteObject(picture);
}

}  // namespace tolmeris::setup
