// GEAR32SD.dll: pictures read through the platform's imaging component and
// kept as rows of 32-bit pixels (blue, green, red, alpha; top row first), or,
// when the file's pixels have no alpha, as the 24-bit rows of a bitmap.
// Drawn, printed and written as BMP they lie on white where they are
// transparent.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tolmeris/gear32sd.h"
#include "tolmeris/file_system.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/win32_file_system.h"

using namespace gear32sd;

namespace {

// A picture of at most this many pixels is read (a gigabyte of pixels).
constexpr uint64_t kMostPixels = uint64_t{1} << 28;

// Bytes that are not zeroed when made: every byte of a picture's rows is
// written by the decoder or by us, and a picture's worth of zeros is a pass
// over memory that the next pass would touch anyway.
template <typename T>
struct UnsetAllocator {
  using value_type = T;
  UnsetAllocator() = default;
  template <typename U>
  UnsetAllocator(const UnsetAllocator<U>&) {}
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) { std::allocator<T>().deallocate(p, n); }
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  bool operator==(const UnsetAllocator&) const { return true; }
};
using Bytes = std::vector<uint8_t, UnsetAllocator<uint8_t>>;

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  // Rows of blue, green, red and alpha, width x height x 4 from the top; or,
  // when `opaque`, the bits of a 24-bit device-independent bitmap (rows from
  // the bottom, each padded to 4 bytes), drawn and written as they stand.
  Bytes pixels;
  bool opaque = false;
  RECT output{};
  bool hasOutput = false;
};

std::mutex pictureLock;
std::map<LONG, std::unique_ptr<Picture>> pictures;
LONG lastHandle = 0;

// The rows of the last picture freed, kept for the next one read: a
// picture's worth of memory the process touches for the first time costs
// several times its decoding, and the next picture is mostly of the same
// size. Only one is kept, and none past kMostSpareBytes.
constexpr size_t kMostSpareBytes = size_t{64} << 20;
Bytes spareRows;

// Rows for `bytes` bytes, from the spare ones when they are large enough
// and not more than twice as large.
void reserveRows(Bytes& rows, size_t bytes) {
  {
    std::lock_guard lock(pictureLock);
    if (spareRows.capacity() >= bytes && spareRows.capacity() / 2 <= bytes) rows.swap(spareRows);
  }
  rows.resize(bytes);
}

// Keeps `rows` as the spare ones when they are larger; called holding pictureLock.
void keepRows(Bytes&& rows) {
  if (rows.capacity() > kMostSpareBytes || rows.capacity() <= spareRows.capacity()) return;
  spareRows = std::move(rows);
  spareRows.clear();
}

Picture* find(LONG handle) {
  auto it = pictures.find(handle);
  return it == pictures.end() ? nullptr : it->second.get();
}

template <typename T>
struct Com {
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// COM for the length of one call, unless the thread has it already.
struct ComScope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

std::wstring wide(LPCSTR text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring out(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
  out.resize(wcslen(out.c_str()));
  return out;
}

bool makeFactory(Com<IWICImagingFactory>& factory) {
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.out())));
}

LONG decode(LPCSTR file, Picture& picture) {
  if (GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES) return kCannotOpen;
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (!makeFactory(factory)) return kNoCodecs;
  Com<IWICBitmapDecoder> decoder;
  const HRESULT opened = factory->CreateDecoderFromFilename(wide(file).c_str(), nullptr, GENERIC_READ,
                                                            WICDecodeMetadataCacheOnDemand, decoder.out());
  if (FAILED(opened)) {
    return opened == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || opened == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) ||
                   opened == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)
               ? kCannotOpen
               : kNotAPicture;
  }
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.out()))) return kNotAPicture;
  UINT width = 0, height = 0;
  if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0) return kNotAPicture;
  if (width > INT32_MAX / 4 || height > INT32_MAX || uint64_t{width} * height > kMostPixels) return kBadSize;
  picture.width = width;
  picture.height = height;
  WICPixelFormatGUID format{};
  if (SUCCEEDED(frame->GetPixelFormat(&format)) && IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
    // Blue, green and red already: each row read straight into its place
    // in the bitmap's rows, which run from the bottom, with its padding
    // zeroed.
    const size_t stride = (size_t{width} * 3 + 3) & ~size_t{3};
    const size_t used = size_t{width} * 3;
    if (stride * height > UINT32_MAX) return kBadSize;
    reserveRows(picture.pixels, stride * height);
    for (UINT y = 0; y < height; ++y) {
      uint8_t* row = &picture.pixels[size_t{height - 1 - y} * stride];
      const WICRect line{0, static_cast<INT>(y), static_cast<INT>(width), 1};
      if (FAILED(frame->CopyPixels(&line, static_cast<UINT>(stride), static_cast<UINT>(stride), row)))
        return kNotAPicture;
      std::memset(row + used, 0, stride - used);
    }
    picture.opaque = true;
    return kDone;
  }
  Com<IWICBitmapSource> converted;
  if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.p, converted.out()))) return kNotAPicture;
  reserveRows(picture.pixels, size_t{width} * height * 4);
  if (FAILED(converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(picture.pixels.size()),
                                   picture.pixels.data())))
    return kNotAPicture;
  return kDone;
}

// The header of the picture's rows as a 24-bit device-independent bitmap.
BITMAPINFOHEADER rowsHeader(const Picture& picture) {
  const size_t stride = (size_t{picture.width} * 3 + 3) & ~size_t{3};
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = static_cast<LONG>(picture.width);
  info.biHeight = static_cast<LONG>(picture.height);
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = static_cast<DWORD>(stride * picture.height);
  return info;
}

// Writes the picture as 24-bit rows on white into `to` (info.biSizeImage
// bytes of the header rowsHeader gives), bottom row first, each padded to 4
// bytes with zeros.
void putRowsOnWhite(const Picture& picture, uint8_t* rows) {
  if (picture.opaque) {
    std::memcpy(rows, picture.pixels.data(), picture.pixels.size());
    return;
  }
  const size_t stride = (size_t{picture.width} * 3 + 3) & ~size_t{3};
  const size_t used = size_t{picture.width} * 3;
  for (uint32_t y = 0; y < picture.height; ++y) {
    const uint8_t* from = &picture.pixels[size_t{y} * picture.width * 4];
    uint8_t* to = rows + stride * (picture.height - 1 - y);
    for (uint32_t x = 0; x < picture.width; ++x, from += 4, to += 3) {
      const unsigned alpha = from[3];
      if (alpha == 255) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        continue;
      }
      for (int c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>((from[c] * alpha + 255 * (255 - alpha)) / 255);
    }
    std::memset(rows + stride * (picture.height - 1 - y) + used, 0, stride - used);
  }
}

// The picture as 24-bit rows on white: the bits of a device-independent
// bitmap with `info` as its header.
Bytes rowsOnWhite(const Picture& picture, BITMAPINFOHEADER& info) {
  info = rowsHeader(picture);
  Bytes rows(info.biSizeImage);
  putRowsOnWhite(picture, rows.data());
  return rows;
}

// Writes `bytes` beside `file` and moves them over it, so a failure leaves the
// file as it was and nothing beside it.
bool writeBeside(LPCSTR file, std::span<const uint8_t> bytes) {
  auto fs = tolmeris::win::makeWin32FileSystem();
  const std::string work = std::string(file) + ".new";
  if (tolmeris::replaceFileContentVia(*fs, file, work, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
    return true;
  fs->remove(work);
  return false;
}

LONG saveBmp(const Picture& picture, LPCSTR file) {
  const BITMAPINFOHEADER info = rowsHeader(picture);
  BITMAPFILEHEADER head{};
  head.bfType = 0x4D42;
  head.bfOffBits = sizeof head + sizeof info;
  head.bfSize = static_cast<DWORD>(head.bfOffBits + info.biSizeImage);
  // The rows go straight into the file's bytes.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[head.bfSize]);
  std::memcpy(bytes.get(), &head, sizeof head);
  std::memcpy(bytes.get() + sizeof head, &info, sizeof info);
  putRowsOnWhite(picture, bytes.get() + head.bfOffBits);
  return writeBeside(file, {bytes.get(), head.bfSize}) ? kDone : kCannotWrite;
}

// Writes through an encoder of the imaging component into a stream in memory,
// then beside the file and over it.
LONG saveEncoded(const Picture& picture, LPCSTR file, const GUID& container) {
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (!makeFactory(factory)) return kNoCodecs;
  Com<IStream> memory;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, memory.out()))) return kNoMemory;
  Com<IWICBitmapEncoder> encoder;
  if (FAILED(factory->CreateEncoder(container, nullptr, encoder.out()))) return kUnknownFormat;
  if (FAILED(encoder->Initialize(memory.p, WICBitmapEncoderNoCache))) return kCannotWrite;
  Com<IWICBitmapFrameEncode> frame;
  if (FAILED(encoder->CreateNewFrame(frame.out(), nullptr)) || FAILED(frame->Initialize(nullptr))) return kCannotWrite;
  BITMAPINFOHEADER info;
  auto rows = rowsOnWhite(picture, info);
  const UINT stride = static_cast<UINT>(rows.size() / picture.height);
  // The encoders take rows from the top.
  Bytes topDown(rows.size());
  for (uint32_t y = 0; y < picture.height; ++y)
    std::memcpy(&topDown[size_t{y} * stride], &rows[size_t{picture.height - 1 - y} * stride], stride);
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (FAILED(frame->SetSize(picture.width, picture.height)) || FAILED(frame->SetPixelFormat(&format)) ||
      !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
    return kUnknownFormat;
  if (FAILED(frame->WritePixels(picture.height, stride, static_cast<UINT>(topDown.size()), topDown.data())) ||
      FAILED(frame->Commit()) || FAILED(encoder->Commit()))
    return kCannotWrite;
  HGLOBAL block = nullptr;
  if (FAILED(GetHGlobalFromStream(memory.p, &block))) return kCannotWrite;
  STATSTG stat{};
  if (FAILED(memory->Stat(&stat, STATFLAG_NONAME))) return kCannotWrite;
  const void* data = GlobalLock(block);
  if (!data) return kCannotWrite;
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data),
                             static_cast<const uint8_t*>(data) + static_cast<size_t>(stat.cbSize.QuadPart));
  GlobalUnlock(block);
  return writeBeside(file, bytes) ? kDone : kCannotWrite;
}

std::string lowerExtension(LPCSTR file) {
  const char* dot = std::strrchr(file, '.');
  const char* slash = std::max(std::strrchr(file, '\\'), std::strrchr(file, '/'));
  if (!dot || (slash && dot < slash)) return {};
  std::string ext(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

LONG formatOfBytes(const uint8_t* b, DWORD n) {
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return kFormatBmp;
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return kFormatPng;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return kFormatJpeg;
  if (n >= 4 && std::memcmp(b, "GIF8", 4) == 0) return kFormatGif;
  if (n >= 4 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0)) return kFormatTiff;
  return kFormatUnknown;
}

// Stretches the picture into (x, y, width, height) of `dc`; a negative side
// mirrors it, drawn back from x or y (the last pixel of that side).
bool stretch(const Picture& picture, HDC dc, int x, int y, int width, int height) {
  BITMAPINFOHEADER info = rowsHeader(picture);
  // An opaque picture's rows are drawn as they are kept.
  const auto rows = picture.opaque ? Bytes() : rowsOnWhite(picture, info);
  const void* bits = picture.opaque ? picture.pixels.data() : rows.data();
  const auto* header = reinterpret_cast<const BITMAPINFO*>(&info);
  if (width == info.biWidth && height == info.biHeight && GetObjectType(dc) == OBJ_MEMDC) {
    // At its own size into memory the rows are copied as they stand, with no
    // stretching.
    const int lines = SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                                        static_cast<UINT>(height), bits, header, DIB_RGB_COLORS);
    return lines > 0;
  }
  SetStretchBltMode(dc, COLORONCOLOR);
  const int lines = StretchDIBits(dc, x, y, width, height, 0, 0, info.biWidth, info.biHeight,
                                  bits, header, DIB_RGB_COLORS, SRCCOPY);
  return lines != 0 && lines != static_cast<int>(GDI_ERROR);
}

template <typename Body>
LONG guarded(Body&& body) noexcept {
  return tolmeris::win::guardExportWith(static_cast<LONG>(kNoMemory), [] {}, body);
}

}  // namespace

GEAR32SD_API LONG WINAPI gearLoad(LPCSTR file, LONG* image) {
  if (image) *image = -1;
  return guarded([&]() -> LONG {
    if (!file || !image) return kCannotOpen;
    auto picture = std::make_unique<Picture>();
    const LONG result = decode(file, *picture);
    std::lock_guard lock(pictureLock);
    if (result != kDone) {
      keepRows(std::move(picture->pixels));
      return result;
    }
    do lastHandle = lastHandle == INT32_MAX ? 1 : lastHandle + 1;
    while (pictures.count(lastHandle));
    pictures[lastHandle] = std::move(picture);
    *image = lastHandle;
    return kDone;
  });
}

GEAR32SD_API LONG WINAPI gearSave(LONG image, LPCSTR file, LONG format) {
  return guarded([&]() -> LONG {
    if (!file || !*file) return kCannotWrite;
    std::lock_guard lock(pictureLock);
    const Picture* picture = find(image);
    if (!picture) return kBadHandle;
    if (format == kFormatBmp) return saveBmp(*picture, file);
    if (format != kFormatByName) return kUnknownFormat;
    const std::string ext = lowerExtension(file);
    if (ext == "bmp" || ext == "dib") return saveBmp(*picture, file);
    if (ext == "png") return saveEncoded(*picture, file, GUID_ContainerFormatPng);
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif") return saveEncoded(*picture, file, GUID_ContainerFormatJpeg);
    if (ext == "tif" || ext == "tiff") return saveEncoded(*picture, file, GUID_ContainerFormatTiff);
    return kUnknownFormat;
  });
}

GEAR32SD_API LONG WINAPI gearFree(LONG image) {
  return guarded([&]() -> LONG {
    std::lock_guard lock(pictureLock);
    auto it = pictures.find(image);
    if (it == pictures.end()) return kBadHandle;
    keepRows(std::move(it->second->pixels));
    pictures.erase(it);
    return kDone;
  });
}

GEAR32SD_API LONG WINAPI gearFileInfo(LPCSTR file, LONG* format, LONG* width, LONG* height) {
  if (format) *format = kFormatUnknown;
  if (width) *width = 0;
  if (height) *height = 0;
  return guarded([&]() -> LONG {
    if (!file) return kCannotOpen;
    HANDLE h = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return kCannotOpen;
    uint8_t head[16] = {};
    DWORD got = 0;
    const BOOL read = ReadFile(h, head, sizeof head, &got, nullptr);
    CloseHandle(h);
    if (!read) return kCannotOpen;
    const LONG found = formatOfBytes(head, got);
    if (found == kFormatUnknown) return kNotAPicture;
    if (format) *format = found;
    // The sides come from the imaging component, which reads only the header.
    ComScope com;
    Com<IWICImagingFactory> factory;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    UINT w = 0, hgt = 0;
    if (makeFactory(factory) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(wide(file).c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, decoder.out())) &&
        SUCCEEDED(decoder->GetFrame(0, frame.out())) && SUCCEEDED(frame->GetSize(&w, &hgt))) {
      if (width) *width = static_cast<LONG>(w);
      if (height) *height = static_cast<LONG>(hgt);
    }
    return kDone;
  });
}

GEAR32SD_API LONG WINAPI gearSize(LONG image, LONG* width, LONG* height, LONG* bits) {
  return guarded([&]() -> LONG {
    std::lock_guard lock(pictureLock);
    const Picture* picture = find(image);
    if (!picture) return kBadHandle;
    if (width) *width = static_cast<LONG>(picture->width);
    if (height) *height = static_cast<LONG>(picture->height);
    if (bits) *bits = 24;
    return kDone;
  });
}

GEAR32SD_API LONG WINAPI gearScaledBitmap(LONG image, LONG width, LONG height, HBITMAP* bitmap, LONG) {
  if (bitmap) *bitmap = nullptr;
  return guarded([&]() -> LONG {
    if (!bitmap) return kBadSize;
    if (width == 0 || height == 0 || width == INT32_MIN || height == INT32_MIN) return kBadSize;
    const LONG w = std::abs(width), h = std::abs(height);
    if (uint64_t(w) * uint64_t(h) > kMostPixels) return kBadSize;
    std::lock_guard lock(pictureLock);
    const Picture* picture = find(image);
    if (!picture) return kBadHandle;
    HDC screen = GetDC(nullptr);
    HBITMAP made = CreateCompatibleBitmap(screen, w, h);
    HDC memory = made ? CreateCompatibleDC(screen) : nullptr;
    ReleaseDC(nullptr, screen);
    if (!memory) {
      if (made) DeleteObject(made);
      return kNoMemory;
    }
    HGDIOBJ old = SelectObject(memory, made);
    const bool drawn = stretch(*picture, memory, width < 0 ? w - 1 : 0, height < 0 ? h - 1 : 0, width, height);
    SelectObject(memory, old);
    DeleteDC(memory);
    if (!drawn) {
      DeleteObject(made);
      return kNoMemory;
    }
    *bitmap = made;
    return kDone;
  });
}

GEAR32SD_API LONG WINAPI gearDrawBitmap(HDC dc, HBITMAP bitmap, LONG, LONG x, LONG y) {
  return guarded([&]() -> LONG {
    BITMAP info{};
    if (!dc || !bitmap || !GetObjectA(bitmap, sizeof info, &info)) return kBadHandle;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return kNoMemory;
    HGDIOBJ old = SelectObject(memory, bitmap);
    const BOOL drawn = BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    return drawn ? kDone : kBadHandle;
  });
}

GEAR32SD_API LONG WINAPI gearOutputRect(LONG image, LONG left, LONG top, LONG right, LONG bottom) {
  return guarded([&]() -> LONG {
    std::lock_guard lock(pictureLock);
    Picture* picture = find(image);
    if (!picture) return kBadHandle;
    picture->output = RECT{left, top, right, bottom};
    picture->hasOutput = true;
    return kDone;
  });
}

GEAR32SD_API LONG WINAPI gearPrint(LONG image, HDC dc, LONG) {
  return guarded([&]() -> LONG {
    if (!dc) return kBadHandle;
    std::lock_guard lock(pictureLock);
    const Picture* picture = find(image);
    if (!picture) return kBadHandle;
    RECT r = picture->hasOutput ? picture->output
                                : RECT{0, 0, static_cast<LONG>(picture->width), static_cast<LONG>(picture->height)};
    if (r.right == r.left || r.bottom == r.top) return kBadSize;
    return stretch(*picture, dc, r.left, r.top, r.right - r.left, r.bottom - r.top) ? kDone : kCannotWrite;
  });
}

GEAR32SD_API LONG WINAPI gearLastError(LONG, LONG, LONG, LONG, LONG* detail, LONG, LONG) {
  if (detail) *detail = 0;
  return kDone;
}
