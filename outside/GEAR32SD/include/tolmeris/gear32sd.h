// The imaging library GEAR32SD.dll, bound by ordinal: reads, writes, measures,
// scales, draws and prints pictures of the usual file formats. The names
// below are ours; the library exports the functions by ordinal only, and its
// import library binds each name to its ordinal. Every function is stdcall.
// An image handle is a 4-byte number; -1 is never one.
#pragma once

#include <windows.h>

#ifdef TOLMERIS_BUILDING_GEAR32SD
#define GEAR32SD_API extern "C"
#else
#define GEAR32SD_API extern "C" __declspec(dllimport)
#endif

namespace gear32sd {

// Results other than 0 are failures; these are the library's codes.
enum Result : LONG {
  kDone = 0,
  kCannotOpen = 1,      // the file is missing or cannot be read
  kNotAPicture = 2,     // the bytes are no picture the library reads
  kNoMemory = 3,
  kCannotWrite = 4,
  kBadHandle = 5,
  kNoCodecs = 6,        // the platform's imaging component is not there
  kUnknownFormat = 7,   // a format to write that the library does not write
  kBadSize = 8,
};

// Formats of ordinal 6000 and of ordinal 9010's third argument.
enum Format : LONG {
  kFormatByName = 0,  // 9010: from the file name's extension
  kFormatUnknown = 0, // 6000: not a picture
  kFormatBmp = 2,
  kFormatPng = 3,
  kFormatJpeg = 4,
  kFormatGif = 5,
  kFormatTiff = 6,
};

inline constexpr char kFile[] = "GEAR32SD.dll";

}  // namespace gear32sd

// 7010: reads a picture file; 0 and the handle in *image, or a failure and -1.
GEAR32SD_API LONG WINAPI gearLoad(LPCSTR file, LONG* image);
// 9010: writes the picture as a BMP file (format 2) or in the format of the
// file name's extension (format 0); 0 or a failure (the file is left as it was).
GEAR32SD_API LONG WINAPI gearSave(LONG image, LPCSTR file, LONG format);
// 5010: frees a handle.
GEAR32SD_API LONG WINAPI gearFree(LONG image);
// 6000: the format of a file from its first bytes (2 for a BMP file) and its
// width and height; 0, or a failure with the format 0.
GEAR32SD_API LONG WINAPI gearFileInfo(LPCSTR file, LONG* format, LONG* width, LONG* height);
// 5070: width and height in pixels and the bits per pixel.
GEAR32SD_API LONG WINAPI gearSize(LONG image, LONG* width, LONG* height, LONG* bits);
// 5065: a device bitmap of the picture at width x height (a negative side
// mirrors it) in *bitmap, which the caller deletes; the last argument is 0.
GEAR32SD_API LONG WINAPI gearScaledBitmap(LONG image, LONG width, LONG height, HBITMAP* bitmap, LONG unused);
// 1340: draws a device bitmap at its own size with its top-left corner at (x, y).
GEAR32SD_API LONG WINAPI gearDrawBitmap(HDC dc, HBITMAP bitmap, LONG unused, LONG x, LONG y);
// 2020: the rectangle that 4000 prints the picture into.
GEAR32SD_API LONG WINAPI gearOutputRect(LONG image, LONG left, LONG top, LONG right, LONG bottom);
// 4000: renders the picture into its output rectangle of `dc`; the last
// argument is 1.
GEAR32SD_API LONG WINAPI gearPrint(LONG image, HDC dc, LONG mode);
// 14010: the last failure's detail; writes 0 to *detail.
GEAR32SD_API LONG WINAPI gearLastError(LONG a, LONG b, LONG c, LONG d, LONG* detail, LONG e, LONG f);
