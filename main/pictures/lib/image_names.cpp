/*
 * Splits a byte stream into names, keeping the unfinished name and inName_ between feed calls so
 * that a name may straddle two pieces.
 */
#include "image_names.h"

namespace tolmeris::pictures {

std::size_t ImageNamesReader::feed(std::span<const uint8_t> bytes) {
  std::size_t used = 0;
  while (used < bytes.size() && !complete()) {
    const uint8_t c = bytes[used++];
    if (c == '\r' || c == '\n') {
      if (inName_) {
        names_.push_back(std::move(current_));
        current_.clear();
        inName_ = false;
      }
      continue;
    }
    inName_ = true;
    // Bytes past the limit are consumed but not stored, so an overlong name's tail starts no name.
    if (current_.size() < kImageNameMax) current_.push_back(static_cast<char>(c));
  }
  return used;
}

void ImageNamesReader::finish() {
  if (inName_ && !complete()) names_.push_back(std::move(current_));
  current_.clear();
  inName_ = false;
}

}  // namespace tolmeris::pictures
