// Draws the pictures of the main program's sets: the splash "avvio", the
// about box's "info", and the strips of the frame toolbar and of the record
// windows' toolbar (16 x 16 images side by side, 16 colours, a light grey
// background that the buttons show as their face); and the button faces of
// the query library: "farfalla" (key lists), "eliminagray" (clear) and
// "inserisci" (add); the data-entry library's toolbar strip and its list
// buttons "list" and "listred"; the modification library's toolbar strip;
// the dictionaries library's "tolmpic" and "togli" (a word taken out); the
// links library's file list pictures "file", "dir" and "drive"; the faces
// of the picture tools' drawn buttons.
// Writes them as BMP files and a header that names them for the resource
// scripts.
//
//   draw_bitmaps <output folder>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The 16 colours of the strips, in the order of their palette.
enum Colour : uint8_t {
  Black,
  Maroon,
  Green,
  Olive,
  Navy,
  Purple,
  Teal,
  Silver,
  Grey,
  Red,
  Lime,
  Yellow,
  Blue,
  Fuchsia,
  Aqua,
  White
};
const uint8_t kPalette16[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                   {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                   {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                   {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

struct Canvas {
  int width, height;
  std::vector<uint8_t> pixels;  // palette indices, top row first
  Canvas(int w, int h, uint8_t fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  void set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = c;
  }
  void fill(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) set(x, y, c);
  }
  void frame(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int x = x0; x <= x1; ++x) set(x, y0, c), set(x, y1, c);
    for (int y = y0; y <= y1; ++y) set(x0, y, c), set(x1, y, c);
  }
  void line(int x0, int y0, int x1, int y1, uint8_t c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (true) {
      set(x0, y0, c);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  void disc(double cx, double cy, double r, uint8_t c) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, c);
  }
  void ring(double cx, double cy, double r, double thickness, uint8_t c) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        if (d <= r && d >= r - thickness) set(x, y, c);
      }
  }
  // A triangle pointing left (dir -1) or right (dir 1) with its tip at (tipX, cy).
  void arrowHead(int tipX, int cy, int size, int dir, uint8_t c) {
    for (int i = 0; i < size; ++i) {
      const int x = tipX - dir * i;
      for (int y = cy - i; y <= cy + i; ++y) set(x, y, c);
    }
  }
};

// One 16 x 16 picture drawn at `left` of a strip.
struct Cell {
  Canvas& strip;
  int left;
  void set(int x, int y, uint8_t c) { strip.set(left + x, y, c); }
  void fill(int x0, int y0, int x1, int y1, uint8_t c) { strip.fill(left + x0, y0, left + x1, y1, c); }
  void frame(int x0, int y0, int x1, int y1, uint8_t c) { strip.frame(left + x0, y0, left + x1, y1, c); }
  void line(int x0, int y0, int x1, int y1, uint8_t c) { strip.line(left + x0, y0, left + x1, y1, c); }
  void arrowHead(int tipX, int cy, int size, int dir, uint8_t c) { strip.arrowHead(left + tipX, cy, size, dir, c); }
  void ring(double cx, double cy, double r, double t, uint8_t c) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        if (d <= r && d >= r - t) set(x, y, c);
      }
  }
  void disc(double cx, double cy, double r, uint8_t c) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, c);
  }

  void page(int x0, int y0, int x1, int y1) {
    fill(x0, y0, x1, y1, White);
    frame(x0, y0, x1, y1, Black);
    for (int y = y0 + 3; y < y1 - 1; y += 2) line(x0 + 2, y, x1 - 2, y, Grey);
  }
  void magnifier(int cx, int cy) {
    disc(cx, cy, 4, Aqua);
    ring(cx, cy, 4.5, 1.5, Navy);
    line(cx + 3, cy + 3, cx + 7, cy + 7, Black);
    line(cx + 4, cy + 3, cx + 8, cy + 7, Black);
  }
  void cylinder(uint8_t body) {
    fill(3, 4, 12, 12, body);
    for (int x = 3; x <= 12; ++x) set(x, 3, body);
    line(3, 3, 3, 12, Black);
    line(12, 3, 12, 12, Black);
    line(4, 2, 11, 2, Black);
    line(4, 5, 11, 5, Black);
    line(4, 13, 11, 13, Black);
    line(4, 8, 11, 8, Silver);
  }
  void folder(bool open) {
    fill(1, 4, 6, 5, Olive);
    fill(1, 5, 13, 13, Yellow);
    frame(1, 5, 13, 13, Olive);
    if (open) {
      fill(3, 8, 15, 13, Olive);
      line(3, 8, 15, 8, Black);
    }
  }
  void disk() {
    fill(2, 2, 13, 13, Navy);
    fill(4, 2, 11, 6, White);
    fill(9, 3, 10, 5, Navy);
    fill(4, 9, 11, 13, Silver);
  }
  void pencil() {
    for (int i = 0; i < 9; ++i) {
      line(4 + i, 12 - i, 5 + i, 13 - i, Yellow);
      set(3 + i, 12 - i, Olive);
    }
    line(12, 3, 13, 2, Red);
    set(3, 13, Black);
    set(4, 13, Black);
  }
  void cross(uint8_t c) {
    for (int i = 0; i < 3; ++i) {
      line(3 + i, 3, 12, 12 - i, c);
      line(3, 3 + i, 12 - i, 12, c);
      line(12 - i, 3, 3, 12 - i, c);
      line(12, 3 + i, 3 + i, 12, c);
    }
  }
  void chain() {
    ring(5.5, 8.5, 3.5, 1.5, Grey);
    ring(10.5, 7.5, 3.5, 1.5, Black);
  }
};

void drawFrameStrip(Canvas& s) {
  const std::vector<std::function<void(Cell&)>> pictures = {
      [](Cell& c) { c.cylinder(Yellow); },  // open database
      [](Cell& c) { c.magnifier(6, 6); },   // query
      [](Cell& c) {                         // search profile
        c.page(1, 1, 10, 13);
        c.magnifier(8, 8);
      },
      [](Cell& c) {  // record list
        c.fill(1, 2, 14, 13, White);
        c.frame(1, 2, 14, 13, Black);
        for (int y = 4; y <= 11; y += 3) c.fill(3, y, 4, y + 1, Navy), c.line(6, y, 12, y, Black);
      },
      [](Cell& c) {  // sort
        c.fill(4, 3, 5, 13, Navy);
        c.arrowHead(4, 2, 4, 1, Navy);
        for (int i = 0; i < 4; ++i) c.line(4 - i, 13 - i, 5 + i, 13 - i, Navy);
        c.fill(8, 2, 13, 3, Black);
        c.fill(8, 6, 12, 7, Black);
        c.fill(8, 10, 11, 11, Black);
        c.fill(8, 13, 10, 14, Black);
      },
      [](Cell& c) { c.chain(); },  // set links
      [](Cell& c) {                // print
        c.page(4, 1, 11, 7);
        c.fill(1, 7, 14, 12, Silver);
        c.frame(1, 7, 14, 12, Black);
        c.fill(4, 11, 11, 14, White);
        c.frame(4, 11, 11, 14, Black);
        c.set(12, 9, Lime);
      },
      [](Cell& c) { c.folder(true); },  // open folder
      [](Cell& c) { c.disk(); },        // save folder
      [](Cell& c) {                     // cut
        c.line(5, 1, 9, 9, Black);
        c.line(10, 1, 6, 9, Black);
        c.ring(5, 11.5, 3, 1.2, Navy);
        c.ring(10, 11.5, 3, 1.2, Navy);
      },
      [](Cell& c) {  // copy
        c.page(1, 1, 9, 10);
        c.page(6, 5, 14, 14);
      },
      [](Cell& c) {  // paste
        c.fill(2, 2, 12, 14, Olive);
        c.frame(2, 2, 12, 14, Black);
        c.fill(5, 1, 9, 3, Grey);
        c.page(7, 6, 14, 14);
      },
      [](Cell& c) {  // copy special (export)
        c.page(1, 1, 10, 14);
        c.fill(8, 7, 12, 8, Red);
        c.arrowHead(15, 7, 4, 1, Red);
      },
      [](Cell& c) {  // modify layout
        c.fill(1, 1, 14, 14, White);
        c.frame(1, 1, 14, 14, Black);
        c.fill(3, 3, 12, 4, Navy);
        c.fill(3, 7, 7, 12, Teal);
        for (int y = 7; y <= 12; y += 2) c.line(9, y, 12, y, Grey);
      },
      [](Cell& c) {  // input form design
        c.fill(1, 1, 12, 14, Silver);
        c.frame(1, 1, 12, 14, Black);
        for (int y = 3; y <= 11; y += 4) c.fill(3, y, 10, y + 2, White), c.frame(3, y, 10, y + 2, Grey);
        c.line(9, 14, 15, 8, Red);
      },
      [](Cell& c) { c.cross(Red); },  // delete record
      [](Cell& c) { c.pencil(); },    // modify record
      [](Cell& c) {                   // import
        c.page(5, 1, 14, 14);
        c.fill(0, 7, 5, 8, Green);
        c.arrowHead(9, 7, 4, 1, Green);
      },
      [](Cell& c) {  // new record
        c.page(2, 2, 12, 14);
        c.line(11, 0, 11, 6, Yellow);
        c.line(8, 3, 14, 3, Yellow);
        c.line(9, 1, 13, 5, Olive);
        c.line(13, 1, 9, 5, Olive);
      },
      [](Cell& c) {  // examine database
        c.cylinder(Silver);
        c.magnifier(9, 9);
      },
      [](Cell& c) {  // database information
        c.disc(7.5, 7.5, 7, Navy);
        c.fill(7, 3, 8, 4, White);
        c.fill(7, 6, 8, 12, White);
        c.fill(6, 12, 9, 12, White);
      },
  };
  for (size_t i = 0; i < pictures.size(); ++i) {
    Cell cell{s, static_cast<int>(i) * 16};
    pictures[i](cell);
  }
}

void drawRecordStrip(Canvas& s) {
  const std::vector<std::function<void(Cell&)>> pictures = {
      [](Cell& c) {  // first
        c.fill(3, 3, 4, 12, Navy);
        c.arrowHead(6, 7, 5, -1, Navy);
        c.arrowHead(6, 8, 5, -1, Navy);
      },
      [](Cell& c) {  // previous
        c.arrowHead(4, 7, 5, -1, Navy);
        c.arrowHead(4, 8, 5, -1, Navy);
        c.fill(9, 6, 12, 9, Navy);
      },
      [](Cell& c) {  // next
        c.arrowHead(11, 7, 5, 1, Navy);
        c.arrowHead(11, 8, 5, 1, Navy);
        c.fill(3, 6, 6, 9, Navy);
      },
      [](Cell& c) {  // last
        c.fill(11, 3, 12, 12, Navy);
        c.arrowHead(9, 7, 5, 1, Navy);
        c.arrowHead(9, 8, 5, 1, Navy);
      },
      [](Cell& c) {  // go to record
        c.page(1, 1, 10, 14);
        c.fill(6, 7, 11, 8, Red);
        c.arrowHead(15, 7, 4, 1, Red);
        c.arrowHead(15, 8, 4, 1, Red);
      },
      [](Cell& c) {  // image
        c.fill(1, 2, 14, 13, Aqua);
        c.frame(1, 2, 14, 13, Black);
        for (int i = 0; i < 6; ++i) c.line(2 + i, 12 - i, 13 - i, 12 - i, i < 3 ? Green : Lime);
        c.disc(11, 5, 1.6, Yellow);
      },
      [](Cell& c) { c.chain(); },     // record links
      [](Cell& c) { c.pencil(); },    // modify
      [](Cell& c) { c.cross(Red); },  // delete
      [](Cell& c) {                   // duplicate
        c.page(1, 1, 9, 10);
        c.page(6, 5, 14, 14);
        c.fill(9, 9, 11, 9, Green);
        c.fill(10, 8, 10, 10, Green);
      },
  };
  for (size_t i = 0; i < pictures.size(); ++i) {
    Cell cell{s, static_cast<int>(i) * 16};
    pictures[i](cell);
  }
}

// The picture tools' toolbar of the main program: zoom in, zoom out, flip
// horizontally, flip vertically, close.
void drawToolsStrip(Canvas& s) {
  const std::vector<std::function<void(Cell&)>> pictures = {
      [](Cell& c) {  // zoom in
        c.magnifier(6, 6);
        c.fill(4, 6, 8, 6, Red);
        c.fill(6, 4, 6, 8, Red);
      },
      [](Cell& c) {  // zoom out
        c.magnifier(6, 6);
        c.fill(4, 6, 8, 6, Red);
      },
      [](Cell& c) {  // flip horizontally
        c.fill(7, 1, 8, 14, Grey);
        c.arrowHead(1, 7, 5, -1, Navy);
        c.arrowHead(1, 8, 5, -1, Navy);
        c.arrowHead(14, 7, 5, 1, Navy);
        c.arrowHead(14, 8, 5, 1, Navy);
      },
      [](Cell& c) {  // flip vertically
        c.fill(1, 7, 14, 8, Grey);
        for (int i = 0; i < 5; ++i) {
          c.fill(7 - i, 1 + i, 8 + i, 1 + i, Navy);
          c.fill(7 - i, 14 - i, 8 + i, 14 - i, Navy);
        }
      },
      [](Cell& c) { c.cross(Red); },  // close
  };
  for (size_t i = 0; i < pictures.size(); ++i) {
    Cell cell{s, static_cast<int>(i) * 16};
    pictures[i](cell);
  }
}

// The entry toolbar of the data-entry library: previous, next, go to,
// save, index, delete, select and start the scanner, print.
void drawEntryStrip(Canvas& s) {
  const std::vector<std::function<void(Cell&)>> pictures = {
      [](Cell& c) {  // previous record
        c.arrowHead(4, 7, 5, -1, Navy);
        c.arrowHead(4, 8, 5, -1, Navy);
        c.fill(9, 6, 12, 9, Navy);
      },
      [](Cell& c) {  // next record
        c.arrowHead(11, 7, 5, 1, Navy);
        c.arrowHead(11, 8, 5, 1, Navy);
        c.fill(3, 6, 6, 9, Navy);
      },
      [](Cell& c) {  // go to record
        c.page(1, 1, 10, 14);
        c.fill(6, 7, 11, 8, Red);
        c.arrowHead(15, 7, 4, 1, Red);
        c.arrowHead(15, 8, 4, 1, Red);
      },
      [](Cell& c) { c.disk(); },  // save record
      [](Cell& c) {               // index record
        c.page(1, 1, 9, 14);
        c.magnifier(9, 8);
      },
      [](Cell& c) { c.cross(Red); },  // delete record
      [](Cell& c) {                   // select the scanner
        c.fill(1, 7, 14, 12, Silver);
        c.frame(1, 7, 14, 12, Black);
        c.fill(3, 5, 12, 6, Grey);
        c.line(3, 9, 12, 9, Teal);
      },
      [](Cell& c) {  // start the scanner
        c.fill(1, 7, 14, 12, Silver);
        c.frame(1, 7, 14, 12, Black);
        c.line(3, 9, 12, 9, Lime);
        c.line(3, 10, 12, 10, Lime);
        c.arrowHead(8, 3, 3, 1, Green);
      },
      [](Cell& c) {  // print record
        c.page(4, 1, 11, 7);
        c.fill(1, 7, 14, 12, Grey);
        c.frame(1, 7, 14, 12, Black);
        c.fill(4, 11, 11, 14, White);
        c.frame(4, 11, 11, 14, Black);
        c.set(12, 9, Lime);
      },
  };
  for (size_t i = 0; i < pictures.size(); ++i) {
    Cell cell{s, static_cast<int>(i) * 16};
    pictures[i](cell);
  }
}

// The form designer's strip: colour, font, grid, then alignment to the
// left, right, top and bottom (a bar on that side, boxes against it).
void drawDesignStrip(Canvas& s) {
  const std::vector<std::function<void(Cell&)>> pictures = {
      [](Cell& c) {  // background colour
        c.fill(1, 1, 7, 7, Red);
        c.fill(8, 1, 14, 7, Lime);
        c.fill(1, 8, 7, 14, Blue);
        c.fill(8, 8, 14, 14, Yellow);
        c.frame(1, 1, 14, 14, Black);
      },
      [](Cell& c) {  // font: a letter A
        c.line(3, 14, 7, 2, Black);
        c.line(4, 14, 8, 2, Black);
        c.line(8, 2, 12, 14, Black);
        c.line(9, 2, 13, 14, Black);
        c.line(5, 9, 11, 9, Black);
      },
      [](Cell& c) {  // grid
        for (int v = 1; v <= 14; v += 4) {
          c.line(v, 1, v, 13, Grey);
          c.line(1, v, 13, v, Grey);
        }
      },
      [](Cell& c) {  // align left
        c.fill(1, 1, 1, 14, Black);
        c.fill(3, 3, 13, 6, Navy);
        c.fill(3, 9, 9, 12, Navy);
      },
      [](Cell& c) {  // align right
        c.fill(14, 1, 14, 14, Black);
        c.fill(2, 3, 12, 6, Navy);
        c.fill(6, 9, 12, 12, Navy);
      },
      [](Cell& c) {  // align top
        c.fill(1, 1, 14, 1, Black);
        c.fill(3, 3, 6, 13, Navy);
        c.fill(9, 3, 12, 9, Navy);
      },
      [](Cell& c) {  // align bottom
        c.fill(1, 14, 14, 14, Black);
        c.fill(3, 2, 6, 12, Navy);
        c.fill(9, 6, 12, 12, Navy);
      },
  };
  for (size_t i = 0; i < pictures.size(); ++i) {
    Cell cell{s, static_cast<int>(i) * 16};
    pictures[i](cell);
  }
}

// The list button of a normative-link field: a list of lines, in red once
// the field holds values.
void drawListButton(Canvas& c, uint8_t lines) {
  c.fill(1, 1, 14, 14, White);
  c.frame(0, 0, 15, 15, Black);
  for (int y = 4; y <= 11; y += 3) {
    c.fill(3, y, 4, y + 1, lines);
    c.fill(6, y, 12, y + 1, lines);
  }
}

// The product's emblem: a bound volume with a bookmark, in navy and gold.
void drawEmblem(Canvas& c, int x, int y, int size, uint8_t cover, uint8_t pages, uint8_t mark) {
  const int w = size * 3 / 4, h = size;
  c.fill(x + 3, y + 3, x + w + 3, y + h + 3, Grey);  // shadow
  c.fill(x, y, x + w, y + h, cover);
  c.fill(x + w - size / 8, y + 2, x + w - 1, y + h - 2, pages);
  c.fill(x, y, x + size / 10, y + h, Black);
  c.fill(x + w / 3, y + h / 5, x + w - size / 4, y + h / 5 + size / 14, pages);
  c.fill(x + w / 3, y + h / 5 + size / 8, x + w - size / 4, y + h / 5 + size / 8 + size / 24, pages);
  c.fill(x + w / 2, y + h - size / 16, x + w / 2 + size / 12, y + h + size / 8, mark);
}

void writeBmp(const std::string& file, const Canvas& c, int bits, const std::vector<std::array<uint8_t, 3>>& palette) {
  const int perByte = 8 / bits;
  const int rowBytes = ((c.width + perByte - 1) / perByte + 3) / 4 * 4;
  const uint32_t paletteBytes = static_cast<uint32_t>(palette.size()) * 4;
  const uint32_t offset = 14 + 40 + paletteBytes;
  const uint32_t size = offset + static_cast<uint32_t>(rowBytes) * c.height;
  std::vector<uint8_t> out;
  auto u16 = [&](uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  out.push_back('B'), out.push_back('M');
  u32(size), u32(0), u32(offset);
  u32(40), u32(static_cast<uint32_t>(c.width)), u32(static_cast<uint32_t>(c.height)), u16(1), u16(bits), u32(0);
  u32(static_cast<uint32_t>(rowBytes) * c.height), u32(2835), u32(2835);
  u32(static_cast<uint32_t>(palette.size())), u32(0);
  for (const auto& p : palette) out.push_back(p[2]), out.push_back(p[1]), out.push_back(p[0]), out.push_back(0);
  for (int y = c.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(rowBytes, 0);
    for (int x = 0; x < c.width; ++x) {
      const uint8_t v = c.pixels[static_cast<size_t>(y) * c.width + x];
      if (bits == 8) {
        row[x] = v;
      } else {
        row[x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  std::ofstream f(file, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// A 32 x 32 monochrome cursor: black and white pixels of the canvas as they
// are, `clear` pixels transparent; the hot spot at (hotX, hotY).
void writeCursor(const std::string& file, const Canvas& c, uint8_t clear, int hotX, int hotY) {
  std::vector<uint8_t> out;
  auto u16 = [&](uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const uint32_t imageBytes = 40 + 8 + 2 * 32 * 4;
  u16(0), u16(2), u16(1);
  out.push_back(32), out.push_back(32), out.push_back(2), out.push_back(0);
  u16(static_cast<uint32_t>(hotX)), u16(static_cast<uint32_t>(hotY)), u32(imageBytes), u32(22);
  u32(40), u32(32), u32(64), u16(1), u16(1), u32(0), u32(2 * 32 * 4), u32(0), u32(0), u32(2), u32(0);
  u32(0x00000000), u32(0x00FFFFFF);
  for (const bool mask : {false, true}) {
    for (int y = 31; y >= 0; --y) {
      uint8_t row[4] = {};
      for (int x = 0; x < 32; ++x) {
        const uint8_t v = c.pixels[static_cast<size_t>(y) * c.width + x];
        const bool bit = mask ? v == clear : v == White;
        if (bit) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      out.insert(out.end(), row, row + 4);
    }
  }
  std::ofstream f(file, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_bitmaps <output folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<std::array<uint8_t, 3>> vga;
  for (const auto& c : kPalette16) vga.push_back({c[0], c[1], c[2]});

  Canvas frameStrip(21 * 16, 16, Silver);
  drawFrameStrip(frameStrip);
  writeBmp(folder + "/toolbarframe.bmp", frameStrip, 4, vga);
  Canvas recordStrip(10 * 16, 16, Silver);
  drawRecordStrip(recordStrip);
  writeBmp(folder + "/toolbarrecord.bmp", recordStrip, 4, vga);

  Canvas toolsStrip(5 * 16, 16, Silver);
  drawToolsStrip(toolsStrip);
  writeBmp(folder + "/toolbartools.bmp", toolsStrip, 4, vga);
  // The faces of the picture tools' drawn buttons, "butt01" to "butt05": the
  // strip's pictures on 20 x 20; "butt05p", the close button pressed, its
  // cross darker.
  const auto buttonFace = [&](const Canvas& from, int picture, const std::string& name) {
    Canvas face(20, 20, Silver);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) face.set(2 + x, 2 + y, from.pixels[static_cast<size_t>(y * from.width + picture * 16 + x)]);
    writeBmp(folder + "/" + name + ".bmp", face, 4, vga);
  };
  for (int picture = 0; picture < 5; ++picture)
    buttonFace(toolsStrip, picture, "butt0" + std::to_string(picture + 1));
  Canvas closePressed(16, 16, Silver);
  Cell{closePressed, 0}.cross(Maroon);
  buttonFace(closePressed, 0, "butt05p");

  Canvas entryStrip(9 * 16, 16, Silver);
  drawEntryStrip(entryStrip);
  writeBmp(folder + "/toolbarentry.bmp", entryStrip, 4, vga);
  Canvas designStrip(7 * 16, 16, Silver);
  drawDesignStrip(designStrip);
  writeBmp(folder + "/toolbarpos.bmp", designStrip, 4, vga);
  // The modification window's strip: the two image devices, printing and
  // saving, the same pictures as the entry toolbar's; the duplication
  // window's the same with the record toolbar's duplicate in place of saving.
  const auto copyCell = [](Canvas& to, int cell, const Canvas& from, int picture) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        to.set(cell * 16 + x, y, from.pixels[static_cast<size_t>(y * from.width + picture * 16 + x)]);
  };
  Canvas modifyStrip(4 * 16, 16, Silver);
  Canvas duplicateStrip(4 * 16, 16, Silver);
  int cell = 0;
  for (int picture : {6, 7, 8, 3}) {
    copyCell(modifyStrip, cell, entryStrip, picture);
    if (cell < 3) copyCell(duplicateStrip, cell, entryStrip, picture);
    ++cell;
  }
  copyCell(duplicateStrip, 3, recordStrip, 9);
  writeBmp(folder + "/toolbarduplicate.bmp", duplicateStrip, 4, vga);
  writeBmp(folder + "/toolbarmodify.bmp", modifyStrip, 4, vga);
  // The image field's strip of the entry form: previous and next picture,
  // delete, the tools (the record toolbar's picture) and the specimens.
  Canvas imageStrip(5 * 16, 16, Silver);
  cell = 0;
  for (int picture : {1, 2, 8, 5}) copyCell(imageStrip, cell++, recordStrip, picture);
  copyCell(imageStrip, cell, toolsStrip, 0);
  writeBmp(folder + "/toolbarimage.bmp", imageStrip, 4, vga);
  // The modification window's image field: previous and next image, delete,
  // the image tools and the specimens.
  Canvas imageFieldStrip(5 * 16, 16, Silver);
  copyCell(imageFieldStrip, 0, recordStrip, 1);
  copyCell(imageFieldStrip, 1, recordStrip, 2);
  copyCell(imageFieldStrip, 2, entryStrip, 5);
  copyCell(imageFieldStrip, 3, toolsStrip, 0);
  copyCell(imageFieldStrip, 4, recordStrip, 5);
  writeBmp(folder + "/toolbarimagefield.bmp", imageFieldStrip, 4, vga);
  Canvas list(16, 16, Silver);
  drawListButton(list, Navy);
  writeBmp(folder + "/list.bmp", list, 4, vga);
  Canvas listRed(16, 16, Silver);
  drawListButton(listRed, Red);
  writeBmp(folder + "/listred.bmp", listRed, 4, vga);

  Canvas info(48, 48, Silver);
  drawEmblem(info, 8, 4, 36, Navy, White, Yellow);
  writeBmp(folder + "/info.bmp", info, 4, vga);

  // The splash: a vertical gradient from a light to a pale blue, with the
  // emblem on the left; the texts of its template stand over the middle.
  std::vector<std::array<uint8_t, 3>> splashPalette(vga);
  for (int i = 0; i < 200; ++i) {
    const double t = i / 199.0;
    splashPalette.push_back(
        {static_cast<uint8_t>(120 + 120 * t), static_cast<uint8_t>(150 + 95 * t), static_cast<uint8_t>(210 + 45 * t)});
  }
  Canvas splash(400, 200, 16);
  for (int y = 0; y < splash.height; ++y)
    for (int x = 0; x < splash.width; ++x) splash.set(x, y, static_cast<uint8_t>(16 + y * 199 / (splash.height - 1)));
  drawEmblem(splash, 12, 55, 84, Navy, White, Yellow);
  splash.fill(0, 0, 399, 3, Yellow);
  splash.fill(0, 196, 399, 199, Yellow);
  writeBmp(folder + "/avvio.bmp", splash, 8, splashPalette);

  // The frame's background tile, 59 x 113: a diamond lattice in quiet blues
  // whose lines meet at the middles of the edges, so the tiles join unseen.
  const std::vector<std::array<uint8_t, 3>> tilePalette{{70, 90, 125}, {92, 114, 150}, {140, 160, 190}};
  Canvas tile(59, 113, 0);
  tile.line(29, 0, 58, 56, 1);
  tile.line(58, 56, 29, 112, 1);
  tile.line(29, 112, 0, 56, 1);
  tile.line(0, 56, 29, 0, 1);
  tile.disc(29, 56, 2.5, 2);
  writeBmp(folder + "/tolmSfondo.bmp", tile, 8, tilePalette);

  // The query library's button faces, 16 x 16 on the grey of a button.
  Canvas farfalla(16, 16, Silver);
  for (int side : {-1, 1}) {
    for (int y = 2; y <= 13; ++y) {
      const int reach = y < 8 ? 7 - (8 - y) / 2 : 6 - (y - 8);
      for (int d = 1; d <= reach; ++d) farfalla.set(7 + side * d + (side > 0 ? 1 : 0), y, y < 8 ? Purple : Fuchsia);
    }
    farfalla.set(side > 0 ? 11 : 4, 5, Yellow);
    farfalla.set(side > 0 ? 10 : 5, 10, Yellow);
  }
  farfalla.fill(7, 3, 8, 13, Black);
  farfalla.line(7, 3, 5, 0, Black);
  farfalla.line(8, 3, 10, 0, Black);
  writeBmp(folder + "/farfalla.bmp", farfalla, 4, vga);
  Canvas elimina(16, 16, Silver);
  elimina.line(3, 3, 12, 12, Grey);
  elimina.line(4, 3, 12, 11, Grey);
  elimina.line(3, 4, 11, 12, Grey);
  elimina.line(12, 3, 3, 12, Grey);
  elimina.line(11, 3, 3, 11, Grey);
  elimina.line(12, 4, 4, 12, Grey);
  writeBmp(folder + "/eliminagray.bmp", elimina, 4, vga);
  Canvas inserisci(16, 16, Silver);
  inserisci.fill(6, 1, 9, 8, Green);
  for (int y = 9; y <= 14; ++y) inserisci.fill(2 + (y - 9), y, 13 - (y - 9), y, Green);
  inserisci.frame(6, 1, 9, 8, Black);
  writeBmp(folder + "/inserisci.bmp", inserisci, 4, vga);
  // The dictionaries library's face of a word taken out of a group: a red bar.
  Canvas togli(16, 16, Silver);
  togli.fill(2, 6, 13, 9, Red);
  togli.frame(2, 6, 13, 9, Black);
  writeBmp(folder + "/togli.bmp", togli, 4, vga);

  // The dictionaries library's picture beside the text of its message box:
  // the emblem on the box's light grey face.
  Canvas tolmpic(32, 32, Silver);
  drawEmblem(tolmpic, 3, 2, 24, Navy, White, Yellow);
  writeBmp(folder + "/tolmpic.bmp", tolmpic, 4, vga);

  // The links library's file list: a page, a folder and a drive on white.
  Canvas file(16, 16, White);
  file.fill(3, 1, 12, 14, White);
  file.frame(3, 1, 12, 14, Black);
  for (int y = 4; y <= 11; y += 2) file.line(5, y, 10, y, Grey);
  writeBmp(folder + "/file.bmp", file, 4, vga);
  Canvas dir(16, 16, White);
  dir.fill(1, 4, 6, 5, Yellow);
  dir.fill(1, 5, 14, 13, Yellow);
  dir.frame(1, 5, 14, 13, Black);
  writeBmp(folder + "/dir.bmp", dir, 4, vga);
  Canvas drive(16, 16, White);
  drive.fill(1, 5, 14, 11, Silver);
  drive.frame(1, 5, 14, 11, Black);
  drive.fill(11, 8, 12, 9, Green);
  writeBmp(folder + "/drive.bmp", drive, 4, vga);

  // The cursor of a file dragged from a list: the arrow carrying a page.
  constexpr uint8_t kClear = 0xFF;
  Canvas arrowf(32, 32, kClear);
  const char* const arrow[] = {"B",           "BB",          "BWB",         "BWWB",        "BWWWB",
                               "BWWWWB",      "BWWWWWB",     "BWWWWWWB",    "BWWWWWWWB",   "BWWWWWWWWB",
                               "BWWWWWWWWWB", "BWWWWWBBBBB", "BWWBWWB",     "BWB BWWB",    "BB  BWWB",
                               "B    BWWB",   "     BWWB",   "      BB"};
  for (int y = 0; y < static_cast<int>(std::size(arrow)); ++y)
    for (int x = 0; arrow[y][x]; ++x)
      if (arrow[y][x] != ' ') arrowf.set(x, y, arrow[y][x] == 'B' ? Black : White);
  arrowf.fill(12, 12, 23, 27, White);
  arrowf.frame(12, 12, 23, 27, Black);
  for (int y = 16; y <= 24; y += 2) arrowf.line(14, y, 21, y, Black);
  writeCursor(folder + "/arrowf.cur", arrowf, kClear, 0, 0);

  // The document cells of the structure window: a written page for a word
  // processor's document, a framed object for any other file.
  Canvas written(16, 16, White);
  written.fill(3, 1, 12, 14, White);
  written.frame(3, 1, 12, 14, Navy);
  for (int y = 4; y <= 11; y += 2) written.line(5, y, 10, y, Blue);
  writeBmp(folder + "/minwinword.bmp", written, 4, vga);
  Canvas object(16, 16, White);
  object.fill(1, 3, 14, 12, Silver);
  object.frame(1, 3, 14, 12, Black);
  object.fill(4, 6, 7, 9, Red);
  object.fill(9, 6, 11, 9, Teal);
  writeBmp(folder + "/olemin.bmp", object, 4, vga);

  std::ofstream header(folder + "/bitmaps.h");
  header << "// Written by draw_bitmaps: the pictures of the main program's sets.\n";
  for (const char* name : {"avvio", "info", "toolbarframe", "toolbarrecord", "farfalla", "eliminagray", "inserisci",
                           "toolbarentry", "toolbarpos", "toolbarimage", "toolbarimagefield", "list", "listred", "toolbarmodify", "toolbarduplicate", "tolmpic", "togli", "file", "dir", "drive", "toolbartools", "tolmSfondo", "minwinword", "olemin", "butt01", "butt02", "butt03",
                           "butt04", "butt05", "butt05p"}) {
    std::string macro = std::string("BMP_") + name;
    for (char& ch : macro) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    header << "#define " << macro << " \"" << folder << "/" << name << ".bmp\"\n";
  }
  header << "#define CUR_ARROWF \"" << folder << "/arrowf.cur\"\n";
  return 0;
}
