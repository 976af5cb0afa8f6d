#include "tolmeris/win/picture_road.h"

#include "tolmeris/gear32sd.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/library_loader.h"

namespace tolmeris::win {

std::string pictureWorkFile() {
  char folder[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof folder, folder);
  std::string path = n > 0 && n < sizeof folder ? std::string(folder, n) : std::string(".\\");
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  return path + "tolm" + std::to_string(GetCurrentProcessId()) + ".bmp";
}

namespace {

HGLOBAL newRecord() { return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(RecordImmagine)); }

}  // namespace

PictureRoadResult loadPictureRecord(const char* file) {
  PictureRoadResult result;
  HGLOBAL record = newRecord();
  if (!record) {
    result.failure = PictureRoadFailure::NoMemory;
    return result;
  }
  LONG format = 0, second = 0, third = 0;
  gearFileInfo(file, &format, &second, &third);
  LONG image = -1;
  if (gearLoad(file, &image) != gear32sd::kDone) {
    GlobalFree(record);
    result.failure = PictureRoadFailure::NotLoaded;
    return result;
  }
  const std::string work = pictureWorkFile();
  const LONG saved = gearSave(image, work.c_str(), gear32sd::kFormatBmp);
  gearFree(image);
  if (saved != gear32sd::kDone) {
    DeleteFileA(work.c_str());
    GlobalFree(record);
    result.failure = PictureRoadFailure::WorkFileNotWritten;
    return result;
  }

  LoadedLibrary vistrel(kVistrelFile, [] {});
  auto acquire = vistrel ? vistrel.get<PFN_DIBacquire>("DIBacquire") : nullptr;
  auto remove = vistrel ? vistrel.get<PFN_deleteDIB>("deleteDIB") : nullptr;
  if (!acquire || !remove) {
    DeleteFileA(work.c_str());
    GlobalFree(record);
    result.failure = PictureRoadFailure::NoVistrel;
    return result;
  }
  LONG acquired = 0;
  if (auto* held = static_cast<RecordImmagine*>(GlobalLock(record))) {
    acquired = acquire(work.c_str(), held);
    if (acquired > 0) {
      held->kind = kImageKindPacked;
      if (auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(reinterpret_cast<HGLOBAL>(held->image)))) {
        result.width = header->biWidth;
        result.height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
        GlobalUnlock(reinterpret_cast<HGLOBAL>(held->image));
      }
    }
    GlobalUnlock(record);
  }
  if (!DeleteFileA(work.c_str()) && GetFileAttributesA(work.c_str()) != INVALID_FILE_ATTRIBUTES) {
    remove(record);
    result.failure = PictureRoadFailure::WorkFileNotDeleted;
    return result;
  }
  if (acquired <= 0 || result.width <= 0 || result.height <= 0) {
    remove(record);
    result.failure = acquired == -2 ? PictureRoadFailure::NoMemory : PictureRoadFailure::NotABitmap;
    return result;
  }
  result.record = record;
  return result;
}

bool freePictureRecord(HGLOBAL record) {
  if (!record) return true;
  int32_t kind = kImageKindPacked;
  uintptr_t image = 0;
  if (auto* held = static_cast<RecordImmagine*>(GlobalLock(record))) {
    kind = held->kind;
    image = held->image;
    GlobalUnlock(record);
  }
  if (kind == kImageKindGear) {
    gearFree(static_cast<LONG>(image));
    GlobalFree(record);
    return true;
  }
  LoadedLibrary vistrel(kVistrelFile, [] {});
  auto remove = vistrel ? vistrel.get<PFN_deleteDIB>("deleteDIB") : nullptr;
  if (!remove) return false;
  remove(record);
  return true;
}

}  // namespace tolmeris::win
