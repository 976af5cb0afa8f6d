// Bitmap files of any content: reading never reads outside them, and what it
// reads is written back and read again the same.
#include <cstdlib>

#include "packed_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolmeris::vistrel;
  const auto packed = packedFromFile({data, size});
  if (packed.fault != BitmapFault::None) return 0;
  const auto file = fileFromPacked(packed.bytes);
  if (file.empty()) std::abort();
  if (packedFromFile(file).bytes != packed.bytes) std::abort();
  return 0;
}
