// Feeds arbitrary bytes to the RTF stripper, in a buffer of exactly their
// size: under the sanitizers any read or write past it stops the run.
#include <cstdint>
#include <vector>

#include "tolmeris/rtf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  tolmeris::rtf::stripRtf(text.data(), text.size());
  return 0;
}
