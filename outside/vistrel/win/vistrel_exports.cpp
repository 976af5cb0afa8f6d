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
  // A null block, or one that cannot be locked, leaves the object empty: it tests false, its span
  // has no bytes and the destructor unlocks nothing.
  explicit Locked(HGLOBAL block) : block_(block), data_(block ? GlobalLock(block) : nullptr) {}
  // A copy would unlock the same block a second time.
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
    // Gives null when the block is smaller than T, so callers check one pointer for both a failed
    // lock and a short block.
    return data_ && GlobalSize(block_) >= sizeof(T) ? static_cast<T*>(data_) : nullptr;
  }

 private:
  HGLOBAL block_;
  void* data_;
};

// The causes are kept apart because DIBacquire reports them by different numbers.
enum class ReadResult { Read, CannotOpen, NoMemory, NotABitmap };

// A file's bytes seen through a read-only mapping for as long as this lives.
class MappedFile {
 public:
  explicit MappedFile(LPCSTR file) {
    // Sharing for reading only keeps others from opening the file for writing while it is mapped,
    // between the layout check and the copy.
    file_ = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size{};
    // An empty file cannot be mapped. It counts as opened with no bytes, as does one that is too
    // large, so readPacked reports these as not a bitmap and not as a file that cannot be opened.
    if (!GetFileSizeEx(file_, &size) || size.QuadPart <= 0 || size.QuadPart > kLargestFile) return;
    mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_) view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
    // Set only once the view exists, so the span never pairs a null pointer with a length.
    if (view_) size_ = static_cast<size_t>(size.QuadPart);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  bool opened() const { return file_ != INVALID_HANDLE_VALUE; }
  std::span<const uint8_t> bytes() const { return {static_cast<const uint8_t*>(view_), size_}; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
  size_t size_ = 0;
};

// Reads a bitmap file into a new movable block holding its packed bitmap,
// copied once from the file's mapping.
ReadResult readPacked(LPCSTR file, HGLOBAL* packed) {
  *packed = nullptr;
  const MappedFile mapped(file);
  if (!mapped.opened()) return ReadResult::CannotOpen;
  // The layout is worked out before any memory is taken, so a damaged file costs no allocation,
  // and the block gets its exact size at once.
  const auto layout = bitmap::packedLayout(mapped.bytes());
  if (layout.fault != bitmap::BitmapFault::None) return ReadResult::NotABitmap;
  // Not zeroed, since copyPacked fills all layout.size bytes. The block passes to the caller on
  // success.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(layout.size));
  if (!block) return ReadResult::NoMemory;
  auto* to = static_cast<uint8_t*>(GlobalLock(block));
  if (!to) {
    GlobalFree(block);
    return ReadResult::NoMemory;
  }
  bitmap::copyPacked(mapped.bytes(), layout, to);
  GlobalUnlock(block);
  *packed = block;
  return ReadResult::Read;
}

// Builds a palette from the block's colour table, or a half-tone one when the pixels have more
// than 8 bits or the table is absent or cut short. The caller owns the result and deletes it; null
// means no header or a failed creation.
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
  // LOGPALETTE already contains one entry, so the block has room for one more than needed; two
  // colours take 8 + 2 * 4 = 16 bytes.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + colours * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
  // The version number CreatePalette expects in every logical palette.
  logical->palVersion = 0x300;
  logical->palNumEntries = static_cast<WORD>(colours);
  const uint8_t* quad = packed.data() + header->headerSize;
  // The table stores blue first and a palette entry red first, hence the swapped indexes: bytes 0,
  // 0, 255, 0 become red 255, green 0, blue 0.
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
    // BitBlt copies between device contexts, so the bitmap needs one of its own. The old object is
    // put back before the context is deleted, which leaves the caller's bitmap free to be selected
    // or deleted.
    HGDIOBJ old = SelectObject(memory, bitmap);
    const BOOL drawn = BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    return drawn ? 1 : 0;
  });
}

// Goes from the record to its packed bitmap, checks that the block is whole, then lets the
// platform stretch it. Negative sizes go through unchanged and mirror the picture. The context
// gets its palette and stretching mode back.
extern "C" LONG WINAPI displayDIB(HDC dc, HGLOBAL record, LONG x, LONG y, LONG width, LONG height) {
  return tolmeris::win::guardExport(0, nullptr, [&]() -> LONG {
    if (!dc || width == 0 || height == 0) return 0;
    Locked held(record);
    const auto* image = held.as<RecordImmagine>();
    // Only the other library's kind is turned away; a record of another kind is read as a packed
    // bitmap.
    if (!image || image->kind == tolmeris::kImageKindGear) return 0;
    Locked dib(reinterpret_cast<HGLOBAL>(image->image));
    if (!dib) return 0;
    // Must come before drawing: StretchDIBits gets no block length and reads as many rows as the
    // header describes. A value here also means the header can be read, so the next lines use it
    // without a test.
    const auto bits = bitmap::pixelsOffset(dib.span());
    if (!bits) return 0;
    const auto header = bitmap::readHeader(dib.span());
    HPALETTE oldPalette = nullptr;
    if (image->palette) {
      oldPalette = SelectPalette(dc, reinterpret_cast<HPALETTE>(image->palette), FALSE);
      RealizePalette(dc);
    }
    // Drops surplus pixels instead of combining them, so a shrunken picture shows only colours it
    // already had.
    const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    // The line count is passed as a positive number, 2 for a height of -2, while the header keeps
    // its sign, from which the platform learns that the rows run top-down.
    const int lines = StretchDIBits(dc, x, y, width, height, 0, 0, header->width,
                                    header->height < 0 ? -header->height : header->height, dib.bytes() + *bits,
                                    reinterpret_cast<const BITMAPINFO*>(dib.bytes()), DIB_RGB_COLORS, SRCCOPY);
    if (oldMode) SetStretchBltMode(dc, oldMode);
    // A palette still selected in a context cannot be deleted, and deleteDIB will want to delete
    // this one.
    if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
    return lines != 0 && lines != static_cast<int>(GDI_ERROR) ? 1 : 0;
  });
}

extern "C" LONG WINAPI deleteDIB(HGLOBAL record) {
  return tolmeris::win::guardExport(0, nullptr, [&]() -> LONG {
    if (!record) return 0;
    {
      // The inner braces end the lock before the record itself is freed, because GlobalFree
      // refuses a locked block.
      Locked held(record);
      if (auto* image = held.as<RecordImmagine>()) {
        // An image of the other library's kind is left alone, as its value is not treated as a
        // memory handle here. The palette is deleted for either kind.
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

// Returns 1 when read, 0 for null arguments or a file that is no usable bitmap, -1 when the file
// cannot be opened and -2 when memory runs out. On these failures the record stays as it was.
extern "C" LONG WINAPI DIBacquire(LPCSTR file, RecordImmagine* record) {
  return tolmeris::win::guardExport(-2, nullptr, [&]() -> LONG {
    if (!file || !record) return 0;
    HGLOBAL block = nullptr;
    switch (readPacked(file, &block)) {
      case ReadResult::CannotOpen: return -1;
      case ReadResult::NoMemory: return -2;
      case ReadResult::NotABitmap: return 0;
      case ReadResult::Read: break;
    }
    // Earlier values are overwritten and not freed, so the record should hold no picture when it
    // comes in. From here on deleteDIB releases the block.
    record->image = reinterpret_cast<uintptr_t>(block);
    record->palette = 0;
    Locked packed(block);
    auto header = bitmap::readHeader(packed.span());
    // Pictures above 8 bits keep a palette of 0, which tells displayDIB to draw without selecting
    // one.
    if (header && header->bitCount <= 8) record->palette = reinterpret_cast<uintptr_t>(paletteFor(packed.span()));
    record->kind = tolmeris::kImageKindPacked;
    return 1;
  });
}

extern "C" LONG WINAPI PaletteSize(LPVOID header) {
  return tolmeris::win::guardExport(0, nullptr, [&]() -> LONG {
    if (!header) return 0;
    // The caller gives no length, so at least 40 readable bytes must lie behind the pointer.
    auto read = bitmap::readHeader({static_cast<const uint8_t*>(header), bitmap::kInfoHeaderSize});
    return read ? static_cast<LONG>(bitmap::colourTableSize(*read)) : 0;
  });
}

extern "C" HGLOBAL WINAPI CaricaBitmapStruct(HWND, LPCSTR file, HGLOBAL, HINSTANCE) {
  return tolmeris::win::guardExport(static_cast<HGLOBAL>(nullptr), nullptr, [&]() -> HGLOBAL {
    HGLOBAL packed = nullptr;
    if (!file || readPacked(file, &packed) != ReadResult::Read) return nullptr;
    return packed;
  });
}

extern "C" LONG WINAPI WriteDIB(LPCSTR file, HGLOBAL dib) {
  return tolmeris::win::guardExport(0, nullptr, [&]() -> LONG {
    if (!file || !*file) return 0;
    std::vector<uint8_t> bytes;
    {
      // The lock lasts only while the file's bytes are built; the disk work uses that copy, so the
      // caller's block is not held locked during it.
      Locked held(dib);
      if (!held) return 0;
      bytes = bitmap::fileFromPacked(held.span());
    }
    if (bytes.empty()) return 0;
    // Written beside and moved over; a failure leaves nothing beside the file.
    auto fs = tolmeris::win::makeWin32FileSystem();
    // The work file lies in the same folder as its target, so moving it over does not cross
    // volumes.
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
    // The whole bitmap must be sound, pixels included, although only the header and table are
    // used. A failure here leaves the caller's palette null.
    if (!held || !bitmap::pixelsOffset(held.span())) return 0;
    *palette = paletteFor(held.span());
    return *palette ? 1 : 0;
  });
}
