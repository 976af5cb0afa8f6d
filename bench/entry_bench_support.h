// What the benchmarks of data entry share: a host that prints the store's
// messages, a store of many records laid out as appends leave it, and the
// timing report (bench_timing.h).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/entry_host.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/file_system.h"

#ifdef _WIN32
#include "tolmeris/win/win32_file_system.h"
#endif

namespace tolmeris::bench {

class QuietHost : public EntryHost {
 public:
  void message(const char* code, const std::string& a, const std::string& b) override {
    std::fprintf(stderr, "message %s %s %s\n", code, a.c_str(), b.c_str());
  }
  bool confirm(const char*) override { return true; }
  bool waitForFile(const std::string&) override { return false; }
};

// Field i + 1 of a benchmark's definition: the common kinds in turn.
inline definition::FieldEntry benchField(size_t i) {
  const uint16_t kinds[] = {kAlphanumeric, kFullText, kDate, kInteger, kMulti, kDecimal, kTable, kCurrency};
  definition::FieldEntry f;
  f.number = static_cast<uint16_t>(i + 1);
  f.name = "Campo numero " + std::to_string(i + 1);
  f.code = "C" + std::to_string(100 + i % 900).substr(0, 2);
  f.type = kinds[i % std::size(kinds)];
  f.length = f.type == kDate ? 8 : 20;
  return f;
}

// A store of `count` records, record n holding `body(n)`.
inline std::string storeOf(const std::vector<definition::FieldEntry>& fields, size_t count,
                           const std::function<std::string(size_t)>& body) {
  std::string s = fdati::newStore(fields);
  size_t blocks = 1;
  int32_t block = fdati::kFirstDirectory;
  for (size_t n = 0; n < count; ++n) {
    if (n && n % fdati::kEntriesPerBlock == 0) {
      block = static_cast<int32_t>(s.size());
      s.append(fdati::kBlock, '\0');
      packLong(block, s.data() + fdati::kDirectoryList + 4 * blocks++);
    }
    const std::string b = body(n);
    packLong(static_cast<int32_t>(s.size()), s.data() + block + 8 * (n % fdati::kEntriesPerBlock));
    packLong(static_cast<int32_t>(b.size()), s.data() + block + 8 * (n % fdati::kEntriesPerBlock) + 4);
    s += b;
  }
  packWord(static_cast<uint32_t>(count), s.data() + fdati::kCountOffset);
  return s;
}

// The command line "--dir D --name n ...": the folder, and the numbers
// named in `defaults` (others are not read).
struct Options {
  std::string dir = ".";
  std::map<std::string, size_t> numbers;
  Options(int argc, char** argv, std::map<std::string, size_t> defaults) : numbers(std::move(defaults)) {
    for (int i = 1; i + 1 < argc; i += 2) {
      if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
      for (auto& [name, value] : numbers)
        if (argv[i] == "--" + name) value = std::strtoull(argv[i + 1], nullptr, 10);
    }
  }
  size_t operator[](const std::string& name) const { return numbers.at(name); }
};

// The platform's file system and its folder separator.
struct PlatformFiles {
#ifdef _WIN32
  FileSystem& fs = win::win32FileSystem();
  char separator = '\\';
#else
  std::unique_ptr<FileSystem> posix = makePosixFileSystem();
  FileSystem& fs = *posix;
  char separator = '/';
#endif
};

}  // namespace tolmeris::bench
