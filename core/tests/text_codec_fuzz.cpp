// Feeds arbitrary bytes to the record-text decoder.
#include <cstdint>

#include "tolmeris/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tolmeris::TextCodec& codec = tolmeris::TextCodec::builtin();
  auto text = codec.decode({data, size});
  // Accepted input must decode again to the same text after re-encoding; the encoded temporary
  // lives until this condition ends, keeping its pointer valid.
  if (text && codec.decode({reinterpret_cast<const uint8_t*>(codec.encode(*text).data()), codec.encodedSize(*text)}) !=
                  text) {
    __builtin_trap();
  }
  return 0;
}
