#include "tolmeris/win/picture_road.h"

#include "tolmeris/gear32sd.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/library_loader.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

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

// A 24-bit device-independent section selected into a memory context, kept
// from one picture to the next: memory the process touches for the first
// time costs far more than a copy, so a picture no larger than the last one
// is rendered into memory already touched.
class RowsCanvas {
 public:
  RowsCanvas() = default;
  RowsCanvas(const RowsCanvas&) = delete;
  RowsCanvas& operator=(const RowsCanvas&) = delete;
  ~RowsCanvas() { release(); }

  // A context whose section is at least width x height; false when none can be made.
  bool hold(LONG width, LONG height) {
    if (dc_ && width <= width_ && height <= height_) return true;
    release();
    BITMAPINFOHEADER info = rowsHeader(width, height);
    section_ = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &rows_,
                                nullptr, 0);
    if (section_) dc_ = CreateCompatibleDC(nullptr);
    if (dc_) old_ = SelectObject(dc_, section_);
    if (!section_ || !rows_ || !dc_ || !old_) {
      release();
      return false;
    }
    width_ = width;
    height_ = height;
    return true;
  }

  void release() {
    if (dc_) {
      if (old_) SelectObject(dc_, old_);
      DeleteDC(dc_);
    }
    if (section_) DeleteObject(section_);
    section_ = nullptr;
    rows_ = nullptr;
    dc_ = nullptr;
    old_ = nullptr;
    width_ = height_ = 0;
  }

  HDC dc() const { return dc_; }

  // A movable block of `info` and the rows of its picture, drawn at the
  // top left of the section, or none: `spare` when it is of that size
  // (taken), otherwise a new one.
  HGLOBAL pack(const BITMAPINFOHEADER& info, HGLOBAL& spare) const {
    GdiFlush();
    const SIZE_T size = sizeof info + SIZE_T{info.biSizeImage};
    HGLOBAL block = nullptr;
    if (spare && GlobalSize(spare) == size) std::swap(block, spare);
    if (!block) block = GlobalAlloc(GMEM_MOVEABLE, size);
    auto* to = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (!to) {
      if (block) GlobalFree(block);
      return nullptr;
    }
    std::memcpy(to, &info, sizeof info);
    to += sizeof info;
    // Both hold their rows from the bottom; the picture's rows are the
    // section's last `info.biHeight`.
    const size_t stride = strideOf(info.biWidth), held = strideOf(width_);
    const size_t used = size_t(info.biWidth) * 3;
    const auto* from = static_cast<const uint8_t*>(rows_) + held * size_t(height_ - info.biHeight);
    for (LONG row = 0; row < info.biHeight; ++row, from += held, to += stride) {
      std::memcpy(to, from, used);
      std::memset(to + used, 0, stride - used);
    }
    GlobalUnlock(block);
    return block;
  }

  static size_t strideOf(LONG width) { return (size_t(width) * 3 + 3) & ~size_t{3}; }

  static BITMAPINFOHEADER rowsHeader(LONG width, LONG height) {
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(strideOf(width) * size_t(height));
    return info;
  }

 private:
  HBITMAP section_ = nullptr;
  void* rows_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  LONG width_ = 0;
  LONG height_ = 0;
};

std::mutex canvasLock;
RowsCanvas canvas;
// The packed bitmap of the last large record freed, for the next picture of
// its size (pictures in a row are mostly of one size): a new block of a
// picture's size costs the process far more to touch than to fill.
HGLOBAL spareBlock = nullptr;
constexpr SIZE_T kLeastSpareBytes = SIZE_T{1} << 20;
constexpr SIZE_T kMostSpareBytes = SIZE_T{64} << 20;

void keepSpareBlock(HGLOBAL block) {
  std::lock_guard lock(canvasLock);
  if (spareBlock) GlobalFree(spareBlock);
  spareBlock = block;
}

}  // namespace

void releasePictureRoadMemory() {
  std::lock_guard lock(canvasLock);
  canvas.release();
  if (spareBlock) GlobalFree(spareBlock);
  spareBlock = nullptr;
}

PictureRoadResult pictureRecordOf(LONG image) {
  PictureRoadResult result;
  LONG width = 0, height = 0, bits = 0;
  if (gearSize(image, &width, &height, &bits) != gear32sd::kDone || width <= 0 || height <= 0) {
    result.failure = PictureRoadFailure::NotABitmap;
    return result;
  }
  // The record is vistrel's to draw and to free.
  LoadedLibrary vistrel(kVistrelFile, [] {});
  if (!vistrel || !vistrel.get<PFN_displayDIB>("displayDIB") || !vistrel.get<PFN_deleteDIB>("deleteDIB")) {
    result.failure = PictureRoadFailure::NoVistrel;
    return result;
  }
  if (uint64_t(RowsCanvas::strideOf(width)) * uint64_t(height) > UINT32_MAX - sizeof(BITMAPINFOHEADER)) {
    result.failure = PictureRoadFailure::NoMemory;
    return result;
  }
  const BITMAPINFOHEADER info = RowsCanvas::rowsHeader(width, height);

  HGLOBAL packed = nullptr;
  {
    // The library renders the picture at its own size into the section.
    std::lock_guard lock(canvasLock);
    if (!canvas.hold(width, height)) {
      result.failure = PictureRoadFailure::NoMemory;
      return result;
    }
    if (gearOutputRect(image, 0, 0, width, height) != gear32sd::kDone ||
        gearPrint(image, canvas.dc(), 1) != gear32sd::kDone) {
      result.failure = PictureRoadFailure::NotABitmap;
      return result;
    }
    packed = canvas.pack(info, spareBlock);
  }
  HGLOBAL record = packed ? newRecord() : nullptr;
  auto* held = record ? static_cast<RecordImmagine*>(GlobalLock(record)) : nullptr;
  if (!held) {
    if (record) GlobalFree(record);
    if (packed) GlobalFree(packed);
    result.failure = PictureRoadFailure::NoMemory;
    return result;
  }
  held->image = reinterpret_cast<uintptr_t>(packed);
  held->palette = 0;
  held->kind = kImageKindPacked;
  GlobalUnlock(record);
  result.record = record;
  result.width = width;
  result.height = height;
  return result;
}

PictureRoadResult loadPictureRecord(const char* file) {
  LONG image = -1;
  if (gearLoad(file, &image) != gear32sd::kDone) {
    PictureRoadResult result;
    result.failure = PictureRoadFailure::NotLoaded;
    return result;
  }
  PictureRoadResult result = pictureRecordOf(image);
  gearFree(image);
  return result;
}

PictureWriteResult writePictureFile(HGLOBAL bitmap, const char* file) {
  PictureWriteResult result;
  const std::string work = pictureWorkFile();
  {
    LoadedLibrary vistrel(kVistrelFile, [] {});
    auto write = vistrel ? vistrel.get<PFN_WriteDIB>("WriteDIB") : nullptr;
    if (!write) {
      result.failure = PictureWriteFailure::NoVistrel;
      return result;
    }
    write(work.c_str(), bitmap);
  }
  LONG image = -1;
  if (gearLoad(work.c_str(), &image) != gear32sd::kDone || image == -1) {
    result.failure = PictureWriteFailure::WorkFileNotWritten;
    return result;
  }
  // The picture goes beside its name first (the extension kept, which names
  // the format) and is moved over it whole: a stop half-way never leaves a
  // half picture under the name, nor takes away the file it replaces.
  const std::string target(file);
  const size_t slash = target.find_last_of("\\/");
  const std::string beside = target.substr(0, slash == std::string::npos ? 0 : slash + 1) + "~tolm" +
                             std::to_string(GetCurrentProcessId()) + "_" +
                             target.substr(slash == std::string::npos ? 0 : slash + 1);
  LONG written = gearSave(image, beside.c_str(), gear32sd::kFormatByName);
  gearFree(image);
  DeleteFileA(work.c_str());
  if (written == gear32sd::kDone &&
      !MoveFileExA(beside.c_str(), file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    written = gear32sd::kCannotWrite;
  if (written != gear32sd::kDone) {
    DeleteFileA(beside.c_str());
    result.failure = PictureWriteFailure::NotWritten;
    result.code = written;
  }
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
  // A large packed bitmap is kept for the next picture; vistrel frees the rest.
  HGLOBAL kept = nullptr;
  if (auto* held = static_cast<RecordImmagine*>(GlobalLock(record))) {
    const auto block = reinterpret_cast<HGLOBAL>(held->image);
    const SIZE_T size = block ? GlobalSize(block) : 0;
    if (size >= kLeastSpareBytes && size <= kMostSpareBytes && !(GlobalFlags(block) & GMEM_LOCKCOUNT)) {
      kept = block;
      held->image = 0;
    }
    GlobalUnlock(record);
  }
  remove(record);
  if (kept) keepSpareBlock(kept);
  return true;
}

}  // namespace tolmeris::win
