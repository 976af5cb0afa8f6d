// GEAR32SD.dll as its callers bind it: by ordinal, through its import library.
#include <gtest/gtest.h>

#include "picture_files.h"
#include "tolmeris/gear32sd.h"

namespace tolmeris::test {
namespace {

using namespace gear32sd;

// Runs picture files through the imaging library's exported calls and checks result codes, output
// arguments and drawn pixels. The fixture writes the sample files into a folder of its own for
// each test; a test then loads one into a handle, works on the handle and frees it. Pixels are
// checked by scaling the picture into a device bitmap, drawing that on a memory surface and
// reading points back. Many output variables start with values no correct call would leave there,
// so an argument the library failed to write shows up.
class Gear32sdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeBytes(dir_.file("a.bmp"), bmp3x2());
    writeBytes(dir_.file("a.png"), kPng3x2);
    writeBytes(dir_.file("clear.png"), kPngClear);
    writeBytes(dir_.file("red.gif"), kGifRed);
    writeFile(dir_.file("text.png"), "no picture here\r\n");
    // A PNG's signature (8 bytes) and header chunk (25) end at byte 33, so 40 bytes keep a valid
    // start but hold no pixel data: the load has to fail although the file looks like a PNG.
    writeBytes(dir_.file("cut.png"), {kPng3x2.begin(), kPng3x2.begin() + 40});
  }

  // EXPECT rather than ASSERT, since ASSERT can only be used in functions returning void; after a
  // failed load the test goes on with the handle it was given.
  LONG load(const std::string& name) {
    LONG image = 0;
    EXPECT_EQ(gearLoad(dir_.file(name).c_str(), &image), kDone) << name;
    return image;
  }

  // The picture's pixels as a bitmap of its own size drawn at (0, 0).
  void expectPixels(LONG image, int slack) {
    Surface surface(3, 2);
    HBITMAP bitmap = nullptr;
    ASSERT_EQ(gearScaledBitmap(image, 3, 2, &bitmap, 0), kDone);
    ASSERT_EQ(gearDrawBitmap(surface.dc(), bitmap, 0, 0, 0), kDone);
    // The surface keeps the drawn pixels, so the bitmap can go before they are read; the caller
    // owns it.
    DeleteObject(bitmap);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_TRUE(closeTo(surface.at(x, y), kPng3x2Colours[y][x], slack)) << x << "," << y << ": " << std::hex
                                                                           << surface.at(x, y);
  }

  TempDir dir_;
};

TEST_F(Gear32sdTest, LoadReadsTheUsualFormatsAndRefusesTheRest) {
  struct Case {
    const char* file;
    LONG result;
    LONG width, height;
  };
  const Case cases[] = {
      {"a.bmp", kDone, 3, 2},           {"a.png", kDone, 3, 2},          {"red.gif", kDone, 1, 1},
      {"missing.png", kCannotOpen, 0, 0}, {"text.png", kNotAPicture, 0, 0}, {"cut.png", kNotAPicture, 0, 0},
  };
  for (const auto& c : cases) {
    LONG image = 12345;
    const LONG result = gearLoad(dir_.file(c.file).c_str(), &image);
    // Only success against failure is compared here, so the two unreadable pictures may fail with
    // any code; a missing file must give its exact code below.
    EXPECT_EQ(result != kDone, c.result != kDone) << c.file << " gave " << result;
    if (c.result == kCannotOpen) {
      EXPECT_EQ(result, kCannotOpen) << c.file;
    }
    if (result != kDone) {
      EXPECT_EQ(image, -1) << c.file;
      continue;
    }
    LONG width = 0, height = 0, bits = 0;
    EXPECT_EQ(gearSize(image, &width, &height, &bits), kDone);
    EXPECT_EQ(width, c.width) << c.file;
    EXPECT_EQ(height, c.height) << c.file;
    // The depth is 24 whatever the source file, the GIF included.
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(gearFree(image), kDone);
  }
  const LONG image = load("a.png");
  expectPixels(image, 0);
  gearFree(image);
}

TEST_F(Gear32sdTest, SaveWritesBmpForFormatTwoAndByExtensionForZero) {
  const LONG image = load("a.png");
  struct Case {
    const char* name;
    LONG format;
    LONG result;
    LONG written;  // the format 6000 finds in the file written; 0: no file
    int slack;     // how far the pixels read back may be off
  };
  const Case cases[] = {
      {"work.tmp", kFormatBmp, kDone, kFormatBmp, 0},
      {"copy.BMP", kFormatByName, kDone, kFormatBmp, 0},
      {"copy.png", kFormatByName, kDone, kFormatPng, 0},
      {"copy.jpg", kFormatByName, kDone, kFormatJpeg, -1},  // too small to keep its colours
      {"copy.tif", kFormatByName, kDone, kFormatTiff, 0},
      {"copy.xyz", kFormatByName, kUnknownFormat, 0, 0},
      {"noextension", kFormatByName, kUnknownFormat, 0, 0},
      {"copy.png", 99, kUnknownFormat, 0, 0},
      {"no folder\\copy.bmp", kFormatBmp, kCannotWrite, 0, 0},
      {"taken.png", kFormatByName, kCannotWrite, 0, 0},  // a folder of that name stays in the way
  };
  // Must exist before the loop: DeleteFileA does not remove folders, so this one survives the
  // deletion there and blocks the save.
  CreateDirectoryA(dir_.file("taken.png").c_str(), nullptr);
  for (const auto& c : cases) {
    const std::string path = dir_.file(c.name);
    // "copy.png" comes up twice; without this the file from the good save would still be there
    // when format 99 is refused, and the check for no file would fail.
    DeleteFileA(path.c_str());
    EXPECT_EQ(gearSave(image, path.c_str(), c.format), c.result) << c.name;
    LONG format = -1, width = 0, height = 0;
    const LONG info = gearFileInfo(path.c_str(), &format, &width, &height);
    if (c.written == 0) {
      EXPECT_EQ(info, kCannotOpen) << c.name;
      // A refused save must leave no "<name>.new" beside the target either.
      EXPECT_EQ(GetFileAttributesA((path + ".new").c_str()), INVALID_FILE_ATTRIBUTES) << c.name;
      continue;
    }
    EXPECT_EQ(info, kDone) << c.name;
    EXPECT_EQ(format, c.written) << c.name;
    EXPECT_EQ(width, 3) << c.name;
    EXPECT_EQ(height, 2) << c.name;
    LONG again = -1;
    ASSERT_EQ(gearLoad(path.c_str(), &again), kDone) << c.name;
    // A slack of -1 skips only the pixels; the JPEG's format, size and reloading are still
    // checked.
    if (c.slack >= 0) expectPixels(again, c.slack);
    gearFree(again);
  }
  EXPECT_EQ(gearSave(image + 1000, dir_.file("x.bmp").c_str(), kFormatBmp), kBadHandle);
  gearFree(image);
}

TEST_F(Gear32sdTest, TransparentPixelsLieOnWhite) {
  const LONG image = load("clear.png");
  Surface surface(1, 1);
  HBITMAP bitmap = nullptr;
  ASSERT_EQ(gearScaledBitmap(image, 1, 1, &bitmap, 0), kDone);
  gearDrawBitmap(surface.dc(), bitmap, 0, 0, 0);
  DeleteObject(bitmap);
  EXPECT_EQ(surface.at(0, 0), RGB(255, 255, 255));
  gearFree(image);
}

TEST_F(Gear32sdTest, FileInformationNamesTheFormat) {
  struct Case {
    const char* file;
    LONG result, format;
  };
  const Case cases[] = {{"a.bmp", kDone, kFormatBmp},       {"a.png", kDone, kFormatPng},
                        {"red.gif", kDone, kFormatGif},     {"text.png", kNotAPicture, kFormatUnknown},
                        {"missing.bmp", kCannotOpen, kFormatUnknown}};
  for (const auto& c : cases) {
    LONG format = -1, width = -1, height = -1;
    EXPECT_EQ(gearFileInfo(dir_.file(c.file).c_str(), &format, &width, &height), c.result) << c.file;
    EXPECT_EQ(format, c.format) << c.file;
  }
}

TEST_F(Gear32sdTest, FreeAndSizeRefuseHandlesThatAreGone) {
  const LONG image = load("a.bmp");
  EXPECT_EQ(gearFree(image), kDone);
  // A handle stays refused once freed; the calls below use the same stale number.
  EXPECT_EQ(gearFree(image), kBadHandle);
  LONG width = 7, height = 7, bits = 7;
  EXPECT_EQ(gearSize(image, &width, &height, &bits), kBadHandle);
  EXPECT_EQ(gearSize(-1, &width, &height, &bits), kBadHandle);
  // A refused call leaves the caller's width as it was, whereas gearScaledBitmap below must
  // overwrite its output with null.
  EXPECT_EQ(width, 7);
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
  EXPECT_EQ(gearScaledBitmap(image, 3, 2, &bitmap, 0), kBadHandle);
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(gearOutputRect(image, 0, 0, 1, 1), kBadHandle);
  EXPECT_EQ(gearPrint(image, nullptr, 1), kBadHandle);
}

TEST_F(Gear32sdTest, ScaledBitmapsStretchAndMirror) {
  const LONG image = load("a.png");
  struct Case {
    LONG width, height;
    POINT probe;
    COLORREF colour;
  };
  // Probes are points in the scaled bitmap. At 6x4 each pixel becomes 2x2, so (5, 0) shows source
  // pixel (2, 0), blue; at -6x-4 both axes turn and (0, 0) shows source (2, 1).
  const Case cases[] = {
      {6, 4, {5, 0}, RGB(0, 0, 255)},      // twice the size
      {-3, 2, {0, 0}, RGB(0, 0, 255)},     // mirrored left to right
      {3, -2, {0, 0}, RGB(255, 255, 255)}, // upside down
      {-3, 2, {2, 1}, RGB(255, 255, 255)},
      {-6, -4, {0, 0}, RGB(10, 20, 30)},
  };
  for (const auto& c : cases) {
    HBITMAP bitmap = nullptr;
    ASSERT_EQ(gearScaledBitmap(image, c.width, c.height, &bitmap, 0), kDone);
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, std::abs(c.width));
    EXPECT_EQ(info.bmHeight, std::abs(c.height));
    Surface surface(8, 8);
    EXPECT_EQ(gearDrawBitmap(surface.dc(), bitmap, 0, 1, 1), kDone);
    DeleteObject(bitmap);
    // The bitmap was drawn at (1, 1), hence the shift by one; (0, 0) must keep the surface's grey.
    EXPECT_EQ(surface.at(c.probe.x + 1, c.probe.y + 1), c.colour) << c.width << "x" << c.height;
    EXPECT_EQ(surface.at(0, 0), RGB(128, 128, 128)) << "drawn at (1, 1) only";
  }
  HBITMAP bitmap = nullptr;
  EXPECT_EQ(gearScaledBitmap(image, 0, 2, &bitmap, 0), kBadSize);
  EXPECT_EQ(gearDrawBitmap(nullptr, nullptr, 0, 0, 0), kBadHandle);
  gearFree(image);
}

TEST_F(Gear32sdTest, PrintRendersIntoTheOutputRectangle) {
  const LONG image = load("a.png");
  Surface surface(10, 10);
  EXPECT_EQ(gearPrint(image, surface.dc(), 1), kDone);  // no rectangle yet: its own size at (0, 0)
  EXPECT_EQ(surface.at(2, 1), RGB(10, 20, 30));
  EXPECT_EQ(surface.at(3, 0), RGB(128, 128, 128));
  // Right and bottom are exclusive: the area is 6x4, twice the picture's size, so (9, 7) is its
  // last pixel and shows source (2, 1), while (3, 4) just outside stays grey.
  EXPECT_EQ(gearOutputRect(image, 4, 4, 10, 8), kDone);
  EXPECT_EQ(gearPrint(image, surface.dc(), 1), kDone);
  EXPECT_EQ(surface.at(4, 4), RGB(255, 0, 0));
  EXPECT_EQ(surface.at(9, 7), RGB(10, 20, 30));
  EXPECT_EQ(surface.at(3, 4), RGB(128, 128, 128));
  // An empty rectangle (left equals right) is accepted when set and refused only on printing.
  EXPECT_EQ(gearOutputRect(image, 4, 4, 4, 8), kDone);
  EXPECT_EQ(gearPrint(image, surface.dc(), 1), kBadSize);
  gearFree(image);
}

TEST_F(Gear32sdTest, LastErrorDetailIsZero) {
  LONG detail = 5;
  EXPECT_EQ(gearLastError(0, 0, 0, 0, &detail, 0, 0), kDone);
  EXPECT_EQ(detail, 0);
}

}  // namespace
}  // namespace tolmeris::test
