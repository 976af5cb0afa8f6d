// The store of entered records on a store of `records` records (about 300
// bytes each): append, rewrite and delete, each a whole operation (open,
// catalogue, journal, changes, commit, with their flushes); then the unique
// check of one value against a key index of `keys` keys and the full store.
//
//   entry_store_bench [--dir D] [--records 8000] [--keys 1000000] [--runs 50]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "entry_bench_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/file_system.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/unique_keys.h"

#ifdef _WIN32
#include <windows.h>

#include "tolmeris/win/win32_file_system.h"
#endif

using namespace tolmeris;
using bench::ms;
using bench::QuietHost;
using bench::report;

namespace {

std::vector<definition::FieldEntry> fields() {
  definition::FieldEntry title, number, text;
  title.number = 1, title.name = "Titolo", title.code = "TIT", title.type = kAlphanumeric, title.length = 60;
  number.number = 2, number.name = "Numero", number.code = "NUM", number.type = kAlphanumeric, number.length = 12;
  number.checks.noDuplicates = true;
  text.number = 3, text.name = "Testo", text.code = "TES", text.type = kFullText, text.length = 20;
  return {title, number, text};
}

std::string numberOf(size_t n) {
  char b[16];
  std::snprintf(b, sizeof b, "N%09zu", n);
  return b;
}

std::string body(size_t n) {
  return fdati::composeBody({"atto numero " + std::to_string(n), "S" + numberOf(n).substr(1),
                             std::string(220, static_cast<char>('a' + n % 26))});
}

// A store of `count` records laid out as appends leave it.
std::string storeOf(size_t count) {
  return bench::storeOf(fields(), count, body);
}

bool writeFile(FileSystem& fs, const std::string& path, const std::string& bytes) {
  auto f = fs.open(path, OpenMode::createAlways);
  return f && f->write(0, bytes.data(), bytes.size()) && f->flush();
}

// Says why the run stopped (a folder that is not there, a refused write).
int failed(const std::string& why) {
  std::fprintf(stderr, "entry_store_bench: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  size_t records = 8000, keys = 1000000, runs = 50;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--records")) records = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--keys")) keys = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--runs")) runs = std::strtoull(argv[i + 1], nullptr, 10);
  }
#ifdef _WIN32
  FileSystem& fs = win::win32FileSystem();
  const char sep = '\\';
#else
  auto posix = makePosixFileSystem();
  FileSystem& fs = *posix;
  const char sep = '/';
#endif
  const std::string folder = dir + sep + "tolm_001";
  fs.makeDirectory(folder);
  QuietHost host;
  const fdati::StoreFiles files = fdati::storeFiles(folder, sep);
  const std::string start = storeOf(records);
  std::printf("store: %zu records, %zu bytes\n", records, start.size());
  // Each run starts from the store of `records` records, so the appends never fill it.
  std::mt19937 random(7);
  std::vector<double> append, rewrite, remove;
  for (size_t r = 0; r < runs; ++r) {
    if (!writeFile(fs, files.store, start)) return failed("cannot write " + files.store);
    fdati::Store store(fs, files, fields(), host);
    auto t = std::chrono::steady_clock::now();
    if (store.append(body(records + r)) != 1) return failed("the append was refused");
    append.push_back(ms(t));
    t = std::chrono::steady_clock::now();
    if (store.rewrite(static_cast<int32_t>(1 + random() % records), body(r)) != 1)
      return failed("the rewrite was refused");
    rewrite.push_back(ms(t));
    t = std::chrono::steady_clock::now();
    if (store.remove(static_cast<int32_t>(1 + random() % records)) != 1) return failed("the deletion was refused");
    remove.push_back(ms(t));
  }
  report("append", append);
  report("rewrite", rewrite);
  report("delete", remove);

  // The key index of the unique field: `keys` numbers, none of them the value checked.
  const size_t length = 12, record = length + keyindex::kEntryBytes;
  std::string index(keys * record, '\0');
  for (size_t i = 0; i < keys; ++i) {
    keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(index.data()) + i * record, length, numberOf(2 * i),
                              keyindex::KeyEntry{static_cast<int32_t>(i), {}, 1, 1, -1});
  }
  if (!writeFile(fs, folder + sep + keyindex::keyIndexFileName(2, 0, keyindex::kValueKey), index) ||
      !writeFile(fs, files.store, start)) {
    return failed("cannot write the key index or the store in " + folder);
  }
  std::printf("index: %zu keys, %zu bytes\n", keys, index.size());
  entry::EntryDatabase db{fs, folder, sep, fields(), host, files.store, 0};
  std::vector<double> unique;
  for (size_t r = 0; r < runs; ++r) {
    const std::string value = numberOf(2 * (r * 7919 % keys) + 1);  // between two indexed keys, not in the store
    const auto t = std::chrono::steady_clock::now();
    if (entry::controllaUnico(db, 2, value) != 1) return failed("the unique check refused a free value");
    unique.push_back(ms(t));
  }
  report("unique check (index + store)", unique);
  return 0;
}
