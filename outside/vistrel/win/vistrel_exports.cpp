// vistrel.dll, the imaging library the suite draws its bitmaps through. Our
// stand-in keeps pictures as packed device-independent bitmaps and draws them
// with the platform's stretching of device-independent bits.
#include <windows.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "packed_bitmap.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/file_system.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/win32_file_system.h"

using tolmeris::RecordImmagine;
namespace bitmap = tolmeris::vistrel;

namespace {

// Files larger than this are not read as bitmaps (a gigabyte).
constexpr DWORD kLargestFile = DWORD{1} << 30;

// A locked movable block for as long as this object lives.
class Locked {
 public:
  explicit Locked(HGLOBAL block) : block_(block), data_(block ? GlobalLock(block) : nullptr) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  ~Locked() {
    if (data_) GlobalUnlock(block_);
  }
  explicit operator bool() const { return data_ != nullptr; }
  uint8_t* bytes() const { return static_cast<uint8_t*>(data_); }
  std::span<const uint8_t> span() const { return {bytes(), data_ ? GlobalSize(block_) : 0}; }
  template <typename T>
  T* as() const {
    return data_ && GlobalSize(block_) >= sizeof(T) ? static_cast<T*>(data_) : nullptr;
  }

 private:
  HGLOBAL block_;
  void* data_;
};

HGLOBAL blockOf(const std::vector<uint8_t>& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!block) return nullptr;
  if (void* to = GlobalLock(block)) {
    std::memcpy(to, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
  }
  GlobalFree(block);
  return nullptr;
}

enum class ReadResult { Read, CannotOpen, NoMemory, NotABitmap };

ReadResult readPacked(LPCSTR file, std::vector<uint8_t>& packed) {
  HANDLE h = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ReadResult::CannotOpen;
  LARGE_INTEGER size{};
  std::vector<uint8_t> bytes;
  bool read = GetFileSizeEx(h, &size) && size.QuadPart <= kLargestFile;
  if (read) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    read = bytes.empty() || (ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                             got == bytes.size());
  }
  CloseHandle(h);
  if (!read) return ReadResult::NotABitmap;
  auto result = bitmap::packedFromFile(bytes);
  if (result.fault != bitmap::BitmapFault::None) return ReadResult::NotABitmap;
  packed = std::move(result.bytes);
  return ReadResult::Read;
}

HPALETTE paletteFor(std::span<const uint8_t> packed) {
  auto header = bitmap::readHeader(packed);
  if (!header) return nullptr;
  const uint32_t table = bitmap::colourTableSize(*header);
  if (header->bitCount > 8 || table == 0 || header->headerSize + table > packed.size()) {
    HDC screen = GetDC(nullptr);
    HPALETTE halftone = CreateHalftonePalette(screen);
    ReleaseDC(nullptr, screen);
    return halftone;
  }
  const uint32_t colours = table / 4;
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + colours * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = static_cast<WORD>(colours);
  const uint8_t* quad = packed.data() + header->headerSize;
  for (uint32_t i = 0; i < colours; ++i, quad += 4)
    logical->palPalEntry[i] = PALETTEENTRY{quad[2], quad[1], quad[0], 0};
  return CreatePalette(logical);
}

}  // namespace

extern "C" LONG WINAPI DrawBitmap(HDC dc, HBITMAP bitmap, LONG x, LONG y) {
  return tolmeris::win::guardExport(0, nullptr, [&]() -> LONG {
    if (!dc || !bitmap) return 0;
    BITMAP info{};
    if (!GetObjectA(bitmap, sizeof info, &info)) return 0;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return 0;
    HGDIOBJ old = SelectObject(memory, bitmap);
    const BOOL drawn = BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    return drawn ? 1 : 0;
  });
}

extern "C" LONG WINAPI displayDIB(HDC dc, HGLOBAL record, LONG x, LONG y, LONG width, LONG height) {
  return tolmeris::win::guardExport(0, nullptr, [&]() -> LONG {
    if (!dc || width == 0 || height == 0) return 0;
    Locked held(record);
    const auto* image = held.as<RecordImmagine>();
    if (!image || image->kind == tolmeris::kImageKindGear) return 0;
    Locked dib(reinterpret_cast<HGLOBAL>(image->image));
    if (!dib) return 0;
    const auto bits = bitmap::pixelsOffset(dib.span());
    if (!bits) return 0;
    const auto header = bitmap::readHeader(dib.span());
    HPALETTE oldPalette = nullptr;
    if (image->palette) {
      oldPalette = SelectPalette(dc, reinterpret_cast<HPALETTE>(image->palette), FALSE);
      RealizePalette(dc);
    }
    const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    const int lines = StretchDIBits(dc, x, y, width, height, 0, 0, header->width,
                                    header->height < 0 ? -header->height : header->height, dib.bytes() + *bits,
                                    reinterpret_cast<const BITMAPINFO*>(dib.bytes()), DIB_RGB_COLORS, SRCCOPY);
    if (oldMode) SetStretchBltMode(dc, oldMode);
    if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
    return lines != 0 && lines != static_cast<int>(GDI_ERROR) ? 1 : 0;
  });
}

extern "C" LONG WINAPI deleteDIB(HGLOBAL record) {
  return tolmeris::win::guardExport(0, nullptr, [&]() -> LONG {
    if (!record) return 0;
    {
      Locked held(record);
      if (auto* image = held.as<RecordImmagine>()) {
        if (image->kind != tolmeris::kImageKindGear && image->image) GlobalFree(reinterpret_cast<HGLOBAL>(image->image));
        if (image->palette) DeleteObject(reinterpret_cast<HPALETTE>(image->palette));
        image->image = 0;
        image->palette = 0;
      }
    }
    GlobalFree(record);
    return 1;
  });
}

extern "C" LONG WINAPI DIBacquire(LPCSTR file, RecordImmagine* record) {
  return tolmeris::win::guardExport(-2, nullptr, [&]() -> LONG {
    if (!file || !record) return 0;
    std::vector<uint8_t> packed;
    switch (readPacked(file, packed)) {
      case ReadResult::CannotOpen: return -1;
      case ReadResult::NoMemory: return -2;
      case ReadResult::NotABitmap: return 0;
      case ReadResult::Read: break;
    }
    HGLOBAL block = blockOf(packed);
    if (!block) return -2;
    record->image = reinterpret_cast<uintptr_t>(block);
    record->palette = 0;
    auto header = bitmap::readHeader(packed);
    if (header && header->bitCount <= 8) record->palette = reinterpret_cast<uintptr_t>(paletteFor(packed));
    record->kind = tolmeris::kImageKindPacked;
    return 1;
  });
}

extern "C" LONG WINAPI PaletteSize(LPVOID header) {
  return tolmeris::win::guardExport(0, nullptr, [&]() -> LONG {
    if (!header) return 0;
    auto read = bitmap::readHeader({static_cast<const uint8_t*>(header), bitmap::kInfoHeaderSize});
    return read ? static_cast<LONG>(bitmap::colourTableSize(*read)) : 0;
  });
}

extern "C" HGLOBAL WINAPI CaricaBitmapStruct(HWND, LPCSTR file, HGLOBAL, HINSTANCE) {
  return tolmeris::win::guardExport(static_cast<HGLOBAL>(nullptr), nullptr, [&]() -> HGLOBAL {
    std::vector<uint8_t> packed;
    if (!file || readPacked(file, packed) != ReadResult::Read) return nullptr;
    return blockOf(packed);
  });
}

extern "C" LONG WINAPI WriteDIB(LPCSTR file, HGLOBAL dib) {
  return tolmeris::win::guardExport(0, nullptr, [&]() -> LONG {
    if (!file || !*file) return 0;
    std::vector<uint8_t> bytes;
    {
      Locked held(dib);
      if (!held) return 0;
      bytes = bitmap::fileFromPacked(held.span());
    }
    if (bytes.empty()) return 0;
    // Written beside and moved over; a failure leaves nothing beside the file.
    auto fs = tolmeris::win::makeWin32FileSystem();
    const std::string work = std::string(file) + ".new";
    if (tolmeris::replaceFileContentVia(*fs, file, work, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
      return 1;
    fs->remove(work);
    return 0;
  });
}

extern "C" LONG WINAPI CreateBIPalette(HGLOBAL dib, HPALETTE* palette) {
  return tolmeris::win::guardExport(0, nullptr, [&]() -> LONG {
    if (!palette) return 0;
    *palette = nullptr;
    Locked held(dib);
    if (!held || !bitmap::pixelsOffset(held.span())) return 0;
    *palette = paletteFor(held.span());
    return *palette ? 1 : 0;
  });
}
