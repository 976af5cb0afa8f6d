// A picture file through GEAR32SD and vistrel into an image record.
#include <gtest/gtest.h>

#include "picture_files.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/picture_road.h"

namespace tolmeris::test {
namespace {

using win::PictureRoadFailure;

TEST(PictureRoad, TheWorkFileIsThisProcessesAndDoesNotOutliveTheCall) {
  const std::string work = win::pictureWorkFile();
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  EXPECT_EQ(work.rfind(temp, 0), 0u) << work;
  EXPECT_NE(work.find(std::to_string(GetCurrentProcessId())), std::string::npos) << work;

  TempDir dir;
  writeBytes(dir.file("a.png"), kPng3x2);
  auto loaded = win::loadPictureRecord(dir.file("a.png").c_str());
  EXPECT_EQ(loaded.failure, PictureRoadFailure::None);
  EXPECT_EQ(GetFileAttributesA(work.c_str()), INVALID_FILE_ATTRIBUTES);
  win::freePictureRecord(loaded.record);
}

TEST(PictureRoad, EveryFormatBecomesAPackedBitmapOfItsSize) {
  TempDir dir;
  writeBytes(dir.file("a.png"), kPng3x2);
  writeBytes(dir.file("a.bmp"), bmp3x2());
  writeBytes(dir.file("red.gif"), kGifRed);
  writeBytes(dir.file("big.bmp"), bmpFile(300, 200, [](int x, int) { return x < 150 ? RGB(0, 0, 0) : RGB(0, 200, 0); }));
  struct Case {
    const char* file;
    LONG width, height;
  };
  for (const Case& c : {Case{"a.png", 3, 2}, Case{"a.bmp", 3, 2}, Case{"red.gif", 1, 1}, Case{"big.bmp", 300, 200}}) {
    auto loaded = win::loadPictureRecord(dir.file(c.file).c_str());
    ASSERT_EQ(loaded.failure, PictureRoadFailure::None) << c.file;
    ASSERT_NE(loaded.record, nullptr);
    EXPECT_EQ(loaded.width, c.width) << c.file;
    EXPECT_EQ(loaded.height, c.height) << c.file;
    auto* record = static_cast<RecordImmagine*>(GlobalLock(loaded.record));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, kImageKindPacked);
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(reinterpret_cast<HGLOBAL>(record->image)));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biWidth, c.width);
    EXPECT_EQ(header->biHeight, c.height);
    GlobalUnlock(reinterpret_cast<HGLOBAL>(record->image));
    GlobalUnlock(loaded.record);
    EXPECT_TRUE(win::freePictureRecord(loaded.record));
  }
}

TEST(PictureRoad, FilesThatAreNotPicturesAreNotLoaded) {
  TempDir dir;
  writeFile(dir.file("text.jpg"), "plain text");
  writeBytes(dir.file("cut.png"), {kPng3x2.begin(), kPng3x2.begin() + 40});
  writeBytes(dir.file("empty.bmp"), {});
  for (const char* name : {"text.jpg", "cut.png", "empty.bmp", "missing.png"}) {
    auto loaded = win::loadPictureRecord(dir.file(name).c_str());
    EXPECT_EQ(loaded.failure, PictureRoadFailure::NotLoaded) << name;
    EXPECT_EQ(loaded.record, nullptr) << name;
  }
  EXPECT_EQ(GetFileAttributesA(win::pictureWorkFile().c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tolmeris::test
