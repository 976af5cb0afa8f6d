// Any bytes as a module image: read and decoded without reading outside them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "resource_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto entries =
      tolmeris::resources::readResources(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (entries) tolmeris::resources::describeSet(*entries);
  return 0;
}
