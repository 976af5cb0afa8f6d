// Feeds arbitrary record stores to the reader of one record's text: the first
// byte picks the record number and whether texts are coded, the next two the
// size of fpnt.pnt, the rest is fpnt.pnt followed by ftext.ind.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "tolmeris/record_store.h"

namespace {

class MemoryFile : public tolmeris::File {
 public:
  MemoryFile(const uint8_t* data, size_t size) : data_(reinterpret_cast<const char*>(data), size) {}
  bool read(uint64_t offset, void* out, size_t size, size_t* got) override {
    *got = offset >= data_.size() ? 0 : std::min<size_t>(size, data_.size() - static_cast<size_t>(offset));
    if (*got) std::memcpy(out, data_.data() + offset, *got);
    return true;
  }
  bool write(uint64_t, const void*, size_t) override { return false; }
  bool size(uint64_t* out) override {
    *out = data_.size();
    return true;
  }
  bool truncate(uint64_t) override { return false; }
  bool flush() override { return true; }

 private:
  std::string data_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t record = static_cast<int32_t>(data[0] & 0x7F) - 2;
  const bool coded = data[0] & 0x80;
  size_t pntSize = static_cast<size_t>(data[1] | data[2] << 8);
  data += 3;
  size -= 3;
  if (pntSize > size) pntSize = size;
  MemoryFile pnt(data, pntSize);
  MemoryFile text(data + pntSize, size - pntSize);
  const tolmeris::records::RecordText r = tolmeris::records::readRecordText(pnt, text, record, coded);
  if (r.status == tolmeris::records::TextStatus::ok && (r.text.empty() || r.text.back() != '~')) __builtin_trap();
  return 0;
}
