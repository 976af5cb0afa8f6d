// Feeds arbitrary bytes to the message-file reader as a message file.
#include <cstdint>
#include <cstring>
#include <string>

#include "message_file.h"

namespace {

// A read-only file over the fuzzer's bytes.
class MemoryFile : public tolmeris::File {
 public:
  MemoryFile(const uint8_t* data, size_t size) : data_(reinterpret_cast<const char*>(data), size) {}
  bool read(uint64_t offset, void* out, size_t size, size_t* got) override {
    *got = 0;
    if (offset >= data_.size()) return true;
    *got = std::min<size_t>(size, data_.size() - static_cast<size_t>(offset));
    std::memcpy(out, data_.data() + offset, *got);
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
  using namespace tolmeris::messages;
  MemoryFile file(data, size);
  auto index = loadIndex(file);
  if (!index) return 0;
  for (const IndexEntry& e : index->entries) {
    auto text = readText(file, e.offset);
    if (text) {
      std::string_view second = "2";
      applyInserts(*text, "1", &second);
    }
    findCode(*index, e.key);
  }
  return 0;
}
