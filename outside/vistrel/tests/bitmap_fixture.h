// Bitmap files made byte by byte for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "tolmeris/byte_order.h"

namespace tolmeris::vistrel::test {

struct BitmapShape {
  int32_t width = 3;
  int32_t height = 2;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
  uint32_t headerSize = 40;
  uint32_t tableBytes = 0;         // colour table or masks written after the header
  int64_t offBits = -1;            // -1: right after the table
  int64_t pixelBytes = -1;         // -1: what the rows need
  uint32_t imageSize = 0;
};

inline std::vector<uint8_t> bitmapFile(const BitmapShape& s) {
  const uint32_t rowBytes = ((uint32_t(s.width < 0 ? 0 : s.width) * s.bitCount + 31) / 32) * 4;
  const uint32_t rows = s.height < 0 ? uint32_t(-s.height) : uint32_t(s.height);
  const uint64_t pixels = s.pixelBytes >= 0 ? uint64_t(s.pixelBytes) : uint64_t(rowBytes) * rows;
  const uint32_t offBits = s.offBits >= 0 ? uint32_t(s.offBits) : 14 + s.headerSize + s.tableBytes;
  const uint32_t written = s.headerSize < 40 ? 40 : s.headerSize;  // a short header still gets every field
  std::vector<uint8_t> file(14 + written + s.tableBytes);
  file[0] = 'B';
  file[1] = 'M';
  packLong(int32_t(14 + s.headerSize + s.tableBytes + pixels), &file[2]);
  packLong(int32_t(offBits), &file[10]);
  uint8_t* h = &file[14];
  packLong(int32_t(s.headerSize), h);
  packLong(s.width, h + 4);
  packLong(s.height, h + 8);
  packWord(1, h + 12);
  packWord(s.bitCount, h + 14);
  packLong(int32_t(s.compression), h + 16);
  packLong(int32_t(s.imageSize), h + 20);
  packLong(int32_t(s.coloursUsed), h + 32);
  for (uint32_t i = 0; i < s.tableBytes; ++i) file[14 + written + i] = uint8_t(0x40 + i);
  file.resize(offBits > file.size() ? offBits : file.size());
  for (uint64_t i = 0; i < pixels; ++i) file.push_back(uint8_t(i * 7 + 1));
  return file;
}

}  // namespace tolmeris::vistrel::test
