// The names of a record's pictures in the image index: from the record's
// offset, one file name per line, each ended by any run of CR and LF bytes.
// The reader takes the file in pieces of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolmeris::pictures {

inline constexpr std::size_t kImageNameMax = 256;  // longer names are cut
inline constexpr std::size_t kImageNameSlot = 514;

class ImageNamesReader {
 public:
  explicit ImageNamesReader(std::size_t count) : count_(count) {}

  // Takes the next bytes of the file; gives how many it used (fewer than
  // given once every name is read).
  std::size_t feed(std::span<const uint8_t> bytes);
  // The file ended: a last name without its line end is kept.
  void finish();

  bool complete() const { return names_.size() >= count_; }
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::size_t count_;
  std::vector<std::string> names_;
  std::string current_;
  bool inName_ = false;
};

}  // namespace tolmeris::pictures
