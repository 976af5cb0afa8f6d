// A picture file through GEAR32SD and vistrel into an image record.
#include <gtest/gtest.h>

#include <cstring>

#include "picture_files.h"
#include "tolmeris/gear32sd.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/picture_road.h"

namespace tolmeris::test {
namespace {

using win::PictureRoadFailure;

// The work file's name is asked for once and kept, so the last check holds only while
// pictureWorkFile gives the same name on every call in a process.
TEST(PictureRoad, TheWorkFileIsThisProcessesAndDoesNotOutliveTheCall) {
  const std::string work = win::pictureWorkFile();
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  // rfind with position 0 can match only at the very start, so 0 means the name begins with the
  // temporary folder.
  EXPECT_EQ(work.rfind(temp, 0), 0u) << work;
  EXPECT_NE(work.find(std::to_string(GetCurrentProcessId())), std::string::npos) << work;

  TempDir dir;
  writeBytes(dir.file("a.png"), kPng3x2);
  auto loaded = win::loadPictureRecord(dir.file("a.png").c_str());
  EXPECT_EQ(loaded.failure, PictureRoadFailure::None);
  // The attributes can't be read once the file is gone, and the record is still held here, so the
  // file went during the load.
  EXPECT_EQ(GetFileAttributesA(work.c_str()), INVALID_FILE_ATTRIBUTES);
  win::freePictureRecord(loaded.record);
}

TEST(PictureRoad, EveryFormatBecomesAPackedBitmapOfItsSize) {
  TempDir dir;
  writeBytes(dir.file("a.png"), kPng3x2);
  writeBytes(dir.file("a.bmp"), bmp3x2());
  writeBytes(dir.file("red.gif"), kGifRed);
  // Rows of 300 pixels take 900 bytes and need no padding, while the 3-pixel rows take 9 bytes
  // padded to 12.
  writeBytes(dir.file("big.bmp"), bmpFile(300, 200, [](int x, int) { return x < 150 ? RGB(0, 0, 0) : RGB(0, 200, 0); }));
  struct Case {
    const char* file;
    LONG width, height;
  };
  for (const Case& c : {Case{"a.png", 3, 2}, Case{"a.bmp", 3, 2}, Case{"red.gif", 1, 1}, Case{"big.bmp", 300, 200}}) {
    auto loaded = win::loadPictureRecord(dir.file(c.file).c_str());
    // A failed load has no record to lock, so the test stops here instead of going on to the
    // checks below.
    ASSERT_EQ(loaded.failure, PictureRoadFailure::None) << c.file;
    ASSERT_NE(loaded.record, nullptr);
    EXPECT_EQ(loaded.width, c.width) << c.file;
    EXPECT_EQ(loaded.height, c.height) << c.file;
    auto* record = static_cast<RecordImmagine*>(GlobalLock(loaded.record));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, kImageKindPacked);
    // The record's image field is itself a handle to a second global block, which begins with the
    // bitmap's header and must be locked separately.
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(reinterpret_cast<HGLOBAL>(record->image)));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biWidth, c.width);
    // The height must be positive, which in a bitmap header means rows stored from the bottom.
    EXPECT_EQ(header->biHeight, c.height);
    // The inner block is unlocked first, because its handle is read through the locked record.
    GlobalUnlock(reinterpret_cast<HGLOBAL>(record->image));
    GlobalUnlock(loaded.record);
    EXPECT_TRUE(win::freePictureRecord(loaded.record));
  }
}

TEST(PictureRoad, FilesThatAreNotPicturesAreNotLoaded) {
  TempDir dir;
  writeFile(dir.file("text.jpg"), "plain text");
  // The first 40 bytes hold the PNG signature (8) and the header chunk (25) but no pixel data, so
  // the file starts as a picture and fails later.
  writeBytes(dir.file("cut.png"), {kPng3x2.begin(), kPng3x2.begin() + 40});
  writeBytes(dir.file("empty.bmp"), {});
  for (const char* name : {"text.jpg", "cut.png", "empty.bmp", "missing.png"}) {
    auto loaded = win::loadPictureRecord(dir.file(name).c_str());
    EXPECT_EQ(loaded.failure, PictureRoadFailure::NotLoaded) << name;
    EXPECT_EQ(loaded.record, nullptr) << name;
  }
  // A failed load must leave no work file behind either.
  EXPECT_EQ(GetFileAttributesA(win::pictureWorkFile().c_str()), INVALID_FILE_ATTRIBUTES);
}

// The record holds, byte for byte, the packed bitmap of the BMP file that
// the library writes for the same picture: the rows from the bottom, padded,
// transparent pixels on white, no colour table and no palette; whether the
// picture is the first, smaller than one before it or larger.
TEST(PictureRoad, TheRecordHoldsTheBitmapTheLibraryWritesForThePicture) {
  TempDir dir;
  writeBytes(dir.file("a.png"), kPng3x2);
  writeBytes(dir.file("clear.png"), kPngClear);
  writeBytes(dir.file("a.bmp"), bmp3x2());
  writeBytes(dir.file("red.gif"), kGifRed);
  // Rows of 301 pixels take 903 bytes, so each ends in one byte of padding.
  writeBytes(dir.file("odd.bmp"), bmpFile(301, 7, [](int x, int y) { return RGB(x % 256, y * 30, (x + y) % 256); }));
  // Rows without padding and no zero byte, read before the padded ones of odd.bmp.
  writeBytes(dir.file("full.bmp"), bmpFile(304, 8, [](int x, int y) { return RGB(200, 100 + y, 50 + x % 100); }));
  // Two of one size past a megabyte: the second's record reuses the first's memory.
  writeBytes(dir.file("wide1.bmp"), bmpFile(600, 600, [](int x, int y) { return RGB(x % 256, y % 256, 9); }));
  writeBytes(dir.file("wide2.bmp"), bmpFile(600, 600, [](int x, int y) { return RGB(3, y % 251, x % 253); }));
  writeBytes(dir.file("tall.bmp"), bmpFile(5, 20, [](int x, int y) { return RGB(x * 40, y * 10, 7); }));
  LONG source = -1;
  ASSERT_EQ(gearLoad(dir.file("odd.bmp").c_str(), &source), gear32sd::kDone);
  // The JPEG is lossy, so it is later compared with the library's own reading of odd.jpg, not with
  // the colours of odd.bmp.
  ASSERT_EQ(gearSave(source, dir.file("odd.jpg").c_str(), gear32sd::kFormatByName), gear32sd::kDone);
  gearFree(source);

  win::releasePictureRoadMemory();
  for (const char* name : {"full.bmp", "odd.bmp", "a.png", "clear.png", "a.bmp", "red.gif", "odd.jpg", "tall.bmp",
                           "wide1.bmp", "wide2.bmp", "wide1.bmp", "a.png"}) {
    LONG image = -1;
    ASSERT_EQ(gearLoad(dir.file(name).c_str(), &image), gear32sd::kDone) << name;
    ASSERT_EQ(gearSave(image, dir.file("written.bmp").c_str(), gear32sd::kFormatBmp), gear32sd::kDone) << name;
    // gearFree may keep these rows as the spare ones, so a later gearLoad can start with bytes of
    // an earlier picture.
    gearFree(image);
    const std::string file = readFile(dir.file("written.bmp"));
    // substr throws when its start lies past the end, so a shorter file has to stop the test
    // first.
    ASSERT_GT(file.size(), sizeof(BITMAPFILEHEADER)) << name;
    const std::string expected = file.substr(sizeof(BITMAPFILEHEADER));
    // Rows are read into memory kept from earlier pictures: each row's padding is zeros.
    BITMAPINFOHEADER info{};
    std::memcpy(&info, expected.data(), sizeof info);
    const size_t used = size_t(info.biWidth) * 3, stride = (used + 3) & ~size_t{3};
    for (LONG row = 0; row < info.biHeight; ++row)
      for (size_t at = used; at < stride; ++at)
        ASSERT_EQ(expected[sizeof info + size_t(row) * stride + at], '\0') << name << " row " << row;

    auto loaded = win::loadPictureRecord(dir.file(name).c_str());
    ASSERT_EQ(loaded.failure, PictureRoadFailure::None) << name;
    auto* record = static_cast<RecordImmagine*>(GlobalLock(loaded.record));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->palette, 0u) << name;
    const auto packed = reinterpret_cast<HGLOBAL>(record->image);
    // A global block may be larger than was asked for, so only a lower bound is checked; it also
    // keeps the comparison below inside the block.
    ASSERT_GE(GlobalSize(packed), expected.size()) << name;
    const auto* bytes = static_cast<const char*>(GlobalLock(packed));
    ASSERT_NE(bytes, nullptr);
    // The length is given because the bitmap contains zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(std::string(bytes, expected.size()), expected) << name;
    GlobalUnlock(packed);
    GlobalUnlock(loaded.record);
    EXPECT_TRUE(win::freePictureRecord(loaded.record));
  }
}

}  // namespace
}  // namespace tolmeris::test
