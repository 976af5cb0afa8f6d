// vistrel.dll as its callers bind it: loaded by name, each export looked up by name.
#include <gtest/gtest.h>

#include "bitmap_fixture.h"
#include "picture_files.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/vistrel.h"

namespace tolmeris::test {
namespace {

// Gives each test a freshly loaded library and a temporary folder of sample files, good and bad.
// Exports are reached through get, as a caller without an import library would do it, so a changed
// export name shows up here.
class VistrelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = LoadLibraryA(kVistrelFile);
    // A fatal failure here skips the test body, but TearDown still runs, which is why it checks
    // the handle before freeing it.
    ASSERT_NE(library_, nullptr);
    writeBytes(dir_.file("a.bmp"), bmp3x2());
    writeBytes(dir_.file("a.png"), kPng3x2);
    auto cut = bmp3x2();
    // Three bytes short, so the header promises more pixels than the file holds.
    cut.resize(cut.size() - 3);
    writeBytes(dir_.file("cut.bmp"), cut);
    writeBytes(dir_.file("wide0.bmp"), vistrel::test::bitmapFile({.width = 0, .height = 2}));
    // 8 bits, two colours: index 0 red, 1 blue; a 2 x 1 picture of 0 then 1.
    auto pal = vistrel::test::bitmapFile({.width = 2, .height = 1, .bitCount = 8, .coloursUsed = 2, .tableBytes = 8});
    // Table entries are stored blue, green, red, reserved, so 0, 0, 255, 0 is red. The table
    // starts at 14 + 40 = 54 and its 8 bytes end at 62, where the single row of pixels begins.
    const uint8_t table[8] = {0, 0, 255, 0, 255, 0, 0, 0};
    std::copy(table, table + 8, pal.begin() + 54);
    pal[62] = 0;
    pal[63] = 1;
    writeBytes(dir_.file("pal.bmp"), pal);
  }
  void TearDown() override {
    if (library_) FreeLibrary(library_);
  }

  template <typename F>
  F get(const char* name) {
    // The step through a plain function pointer type keeps compilers from warning about a cast
    // between unlike function types.
    auto f = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(library_, name)));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }

  // A new image record holding the bitmap of `file`, or none.
  HGLOBAL acquire(const std::string& file, LONG* result = nullptr) {
    HGLOBAL record = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(RecordImmagine));
    auto* held = static_cast<RecordImmagine*>(GlobalLock(record));
    // A kind no test expects, so that finding kImageKindPacked later proves DIBacquire set it.
    held->kind = 99;
    const LONG r = get<PFN_DIBacquire>("DIBacquire")(dir_.file(file).c_str(), held);
    GlobalUnlock(record);
    if (result) *result = r;
    // On success the record passes to the caller, who releases it with deleteDIB; on failure it
    // holds no picture and a plain GlobalFree is enough.
    if (r > 0) return record;
    GlobalFree(record);
    return nullptr;
  }

  HMODULE library_ = nullptr;
  TempDir dir_;
};

// A missing file must give a negative result, while a file that opens but is no readable bitmap
// may give 0 or less. The exact negative number is not fixed here.
TEST_F(VistrelTest, DIBacquireReadsBitmapFilesOnly) {
  struct Case {
    const char* file;
    LONG result;  // > 0, 0 or less
    bool palette;
  };
  const Case cases[] = {{"a.bmp", 1, false},      {"pal.bmp", 1, true},    {"a.png", 0, false},
                        {"cut.bmp", 0, false},    {"wide0.bmp", 0, false}, {"missing.bmp", -1, false}};
  for (const auto& c : cases) {
    LONG result = 0;
    HGLOBAL record = acquire(c.file, &result);
    EXPECT_EQ(result > 0, c.result > 0) << c.file << " gave " << result;
    if (c.result <= 0) {
      EXPECT_LE(result, c.result) << c.file;
      continue;
    }
    ASSERT_NE(record, nullptr);
    auto* held = static_cast<RecordImmagine*>(GlobalLock(record));
    EXPECT_EQ(held->kind, kImageKindPacked);
    EXPECT_EQ(held->palette != 0, c.palette) << c.file;
    // The record keeps the picture as a memory handle stored in an integer, so it has to be locked
    // before the header can be read.
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(reinterpret_cast<HGLOBAL>(held->image)));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biSize, 40u);
    EXPECT_GT(header->biWidth, 0);
    GlobalUnlock(reinterpret_cast<HGLOBAL>(held->image));
    GlobalUnlock(record);
    // Frees the picture, its palette and the record together, so the record must be unlocked first
    // and not touched afterwards.
    EXPECT_EQ(get<PFN_deleteDIB>("deleteDIB")(record), 1);
  }
  EXPECT_EQ(get<PFN_DIBacquire>("DIBacquire")(dir_.file("a.bmp").c_str(), nullptr), 0);
}

// A negative width or height mirrors the picture, with x or y as the pixel it starts from. With x
// = 2 and width -3 the columns 2, 1, 0 receive source columns 0, 1, 2, so the probe at 0 sees the
// last source pixel.
TEST_F(VistrelTest, DisplayDIBStretchesMirrorsAndRefusesWhatCannotBeDrawn) {
  HGLOBAL record = acquire("a.bmp");
  ASSERT_NE(record, nullptr);
  auto display = get<PFN_displayDIB>("displayDIB");
  struct Case {
    LONG x, y, width, height;
    POINT probe;
    COLORREF colour;
  };
  const Case cases[] = {
      {0, 0, 6, 4, {5, 0}, RGB(0, 0, 255)},
      {1, 1, 3, 2, {1, 1}, RGB(255, 0, 0)},
      {2, 0, -3, 2, {0, 0}, RGB(0, 0, 255)},      // drawn back from its last pixel
      {0, 1, 3, -2, {2, 0}, RGB(10, 20, 30)},
      {5, 3, -6, -4, {0, 0}, RGB(10, 20, 30)},
  };
  for (const auto& c : cases) {
    Surface surface(8, 8);
    EXPECT_NE(display(surface.dc(), record, c.x, c.y, c.width, c.height), 0);
    EXPECT_EQ(surface.at(c.probe.x, c.probe.y), c.colour) << c.x << "," << c.y << " " << c.width << "x" << c.height;
    // No case reaches this corner, so it must keep the grey background; a change would mean
    // drawing outside the asked rectangle.
    EXPECT_EQ(surface.at(7, 7), RGB(128, 128, 128));
  }
  Surface surface(8, 8);
  EXPECT_EQ(display(surface.dc(), record, 0, 0, 0, 4), 0);
  EXPECT_EQ(display(surface.dc(), record, 0, 0, 4, 0), 0);
  EXPECT_EQ(display(surface.dc(), nullptr, 0, 0, 4, 4), 0);
  EXPECT_EQ(display(nullptr, record, 0, 0, 4, 4), 0);

  // A record of the other library's kind, and a bitmap shorter than its header says.
  auto* held = static_cast<RecordImmagine*>(GlobalLock(record));
  held->kind = kImageKindGear;
  GlobalUnlock(record);
  EXPECT_EQ(display(surface.dc(), record, 0, 0, 4, 4), 0);
  held = static_cast<RecordImmagine*>(GlobalLock(record));
  held->kind = kImageKindPacked;
  // Fifty bytes hold the header and only 10 bytes of pixels, fewer than two rows need.
  // Reallocating may give a different handle, so the record has to take the new one, or deleteDIB
  // would free the wrong block.
  HGLOBAL shorter = GlobalReAlloc(reinterpret_cast<HGLOBAL>(held->image), 50, GMEM_MOVEABLE);
  ASSERT_NE(shorter, nullptr);
  held->image = reinterpret_cast<uintptr_t>(shorter);
  GlobalUnlock(record);
  EXPECT_EQ(display(surface.dc(), record, 0, 0, 4, 4), 0);
  // Checked after all the refusals, so it shows that none of them drew anything before returning
  // 0.
  EXPECT_EQ(surface.at(0, 0), RGB(128, 128, 128));
  get<PFN_deleteDIB>("deleteDIB")(record);
}

// The sizes are 4 bytes a colour: 256 colours make 1024, 16 make 64, 2 make 8. Bit fields count
// three masks, 12 bytes, though 32-bit pixels have no colours to look up.
TEST_F(VistrelTest, PaletteSizeCountsTheColourTable) {
  struct Case {
    vistrel::test::BitmapShape shape;
    LONG size;
  };
  const Case cases[] = {
      {{.bitCount = 24}, 0},
      {{.bitCount = 8, .tableBytes = 1024}, 1024},
      {{.bitCount = 8, .coloursUsed = 2, .tableBytes = 8}, 8},
      {{.bitCount = 1, .tableBytes = 8}, 8},
      {{.bitCount = 4, .tableBytes = 64}, 64},
      {{.bitCount = 32, .compression = 3, .tableBytes = 12}, 12},
  };
  for (const auto& c : cases) {
    auto file = vistrel::test::bitmapFile(c.shape);
    // The export takes a pointer to the information header, which lies 14 bytes into the file,
    // after the file header.
    EXPECT_EQ(get<PFN_PaletteSize>("PaletteSize")(file.data() + 14), c.size) << c.shape.bitCount;
  }
  EXPECT_EQ(get<PFN_PaletteSize>("PaletteSize")(nullptr), 0);
}

TEST_F(VistrelTest, CaricaBitmapStructAndWriteDIBRoundTrip) {
  auto load = get<PFN_CaricaBitmapStruct>("CaricaBitmapStruct");
  auto write = get<PFN_WriteDIB>("WriteDIB");
  for (const char* name : {"a.bmp", "pal.bmp"}) {
    // Only the file name matters to this export; the other arguments are passed as null. The
    // returned block belongs to the caller, who frees it with GlobalFree.
    HGLOBAL dib = load(nullptr, dir_.file(name).c_str(), nullptr, nullptr);
    ASSERT_NE(dib, nullptr) << name;
    const std::string copy = dir_.file(std::string("copy-") + name);
    EXPECT_EQ(write(copy.c_str(), dib), 1);
    EXPECT_EQ(readFile(copy), readFile(dir_.file(name))) << name;
    GlobalFree(dib);
  }
  for (const char* name : {"a.png", "cut.bmp", "missing.bmp"})
    EXPECT_EQ(load(nullptr, dir_.file(name).c_str(), nullptr, nullptr), nullptr) << name;

  // A folder of the file's name: nothing written, nothing left beside it.
  HGLOBAL dib = load(nullptr, dir_.file("a.bmp").c_str(), nullptr, nullptr);
  const std::string taken = dir_.file("taken.bmp");
  CreateDirectoryA(taken.c_str(), nullptr);
  // The folder blocks the final move, after the work file's name has been chosen, so this covers
  // the clean-up of the .new file.
  EXPECT_EQ(write(taken.c_str(), dib), 0);
  EXPECT_EQ(GetFileAttributesA((taken + ".new").c_str()), INVALID_FILE_ATTRIBUTES);
  GlobalFree(dib);

  // Zeroed memory has a header size of 0 and is no packed bitmap; the write must be refused before
  // any file is created.
  HGLOBAL junk = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
  EXPECT_EQ(write(dir_.file("junk.bmp").c_str(), junk), 0);
  EXPECT_EQ(GetFileAttributesA(dir_.file("junk.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
  GlobalFree(junk);
}

TEST_F(VistrelTest, CreateBIPaletteTakesTheColourTable) {
  auto create = get<PFN_CreateBIPalette>("CreateBIPalette");
  HGLOBAL dib = get<PFN_CaricaBitmapStruct>("CaricaBitmapStruct")(nullptr, dir_.file("pal.bmp").c_str(), nullptr, nullptr);
  HPALETTE palette = nullptr;
  ASSERT_EQ(create(dib, &palette), 1);
  PALETTEENTRY entries[4] = {};
  // Four entries are asked for and two come back, so the palette has exactly the colours of the
  // table and no padding entries.
  EXPECT_EQ(GetPaletteEntries(palette, 0, 4, entries), 2u);
  EXPECT_EQ(RGB(entries[0].peRed, entries[0].peGreen, entries[0].peBlue), RGB(255, 0, 0));
  EXPECT_EQ(RGB(entries[1].peRed, entries[1].peGreen, entries[1].peBlue), RGB(0, 0, 255));
  DeleteObject(palette);
  GlobalFree(dib);

  dib = get<PFN_CaricaBitmapStruct>("CaricaBitmapStruct")(nullptr, dir_.file("a.bmp").c_str(), nullptr, nullptr);
  EXPECT_EQ(create(dib, &palette), 1);  // many colours: a half-tone palette
  EXPECT_NE(palette, nullptr);
  DeleteObject(palette);
  GlobalFree(dib);
  // The variable still holds the deleted palette's handle here, so the next check shows that the
  // export clears it even when it fails.
  EXPECT_EQ(create(nullptr, &palette), 0);
  EXPECT_EQ(palette, nullptr);
}

TEST_F(VistrelTest, DrawBitmapDrawsAtItsOwnSize) {
  Surface source(2, 2);
  HBITMAP bitmap = CreateCompatibleBitmap(source.dc(), 2, 2);
  HDC memory = CreateCompatibleDC(source.dc());
  HGDIOBJ old = SelectObject(memory, bitmap);
  PatBlt(memory, 0, 0, 2, 2, BLACKNESS);
  // A bitmap can be selected into one device context at a time, so it must be released here before
  // DrawBitmap selects it into its own.
  SelectObject(memory, old);
  DeleteDC(memory);
  Surface surface(4, 4);
  EXPECT_EQ(get<PFN_DrawBitmap>("DrawBitmap")(surface.dc(), bitmap, 1, 1), 1);
  // The 2 x 2 bitmap drawn at 1, 1 covers pixels 1 and 2 both ways: 2, 2 is its last pixel and 3,
  // 3 lies just outside.
  EXPECT_EQ(surface.at(2, 2), RGB(0, 0, 0));
  EXPECT_EQ(surface.at(3, 3), RGB(128, 128, 128));
  EXPECT_EQ(get<PFN_DrawBitmap>("DrawBitmap")(surface.dc(), nullptr, 1, 1), 0);
  DeleteObject(bitmap);
}

}  // namespace
}  // namespace tolmeris::test
