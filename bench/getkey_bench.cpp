// Key lookups per second on a key index of 1,000,000 keys (key length 20,
// 37-byte records, about 37 MB), hot cache: random keys that are present and
// random keys that are absent. The layer-1 binary search over the file runs
// everywhere; on Windows the getKey export runs too, on a database folder
// made here (its key length comes from the definition, read per lookup).
//
//   getkey_bench [--dir D] [--keys 1000000] [--lookups 200000]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"
#include "tolmeris/file_system.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"

#ifdef _WIN32
#include <windows.h>

#include "tolmeris/bastrel.h"
#include "tolmeris/paths.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"
#endif

using namespace tolmeris;

namespace {

constexpr size_t kKeyLength = 20;

// Makes the same key for the same n: the base-20 digits of v, lowest first, pick the letters, and
// v is refilled when it runs out. For n = 0, v = 12345 gives f, u, m, b, then refills of 10 and 11
// give m and n; the accent and the number make it "f\xE8mbmn0".
std::string keyOf(uint64_t n) {
  // Words of 6 to 16 letters, some with an accented letter (above 127).
  static const char letters[] = "abcdefghilmnoprstuvz";
  std::string k;
  uint64_t v = n * 2654435761u + 12345;
  const size_t length = 6 + n % 11;
  for (size_t i = 0; i < length; ++i) {
    k.push_back(letters[v % 20]);
    v /= 20;
    if (v == 0) v = n + i + 7;
  }
  if (n % 7 == 0) k[1] = '\xE8';
  k += std::to_string(n);  // distinct
  // A word of 16 letters leaves room for four digits, so the cut can drop the end of a larger
  // number. Keys are therefore not certain to differ here, and main removes repeats after sorting.
  return k.substr(0, kKeyLength);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  size_t keys = 1000000;
  size_t lookups = 200000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--keys")) keys = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--lookups")) lookups = std::strtoull(argv[i + 1], nullptr, 10);
  }
#ifdef _WIN32
  FileSystem& fs = win::win32FileSystem();
  const char sep = '\\';
#else
  auto posix = makePosixFileSystem();
  FileSystem& fs = *posix;
  const char sep = '/';
#endif
  std::vector<std::string> all(keys);
  for (size_t i = 0; i < keys; ++i) all[i] = keyOf(i);
  // A binary search needs ordered records, so the keys are sorted by compareKeyTexts before they
  // are encoded, not by the plain order of std::string.
  std::sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) { return compareKeyTexts(a, b) < 0; });
  all.erase(std::unique(all.begin(), all.end()), all.end());
  const size_t record = kKeyLength + keyindex::kEntryBytes;
  std::string bytes(all.size() * record, '\0');
  for (size_t i = 0; i < all.size(); ++i) {
    // Record i starts at byte i * record, and its entry holds i, the key's place after sorting and
    // removal of repeats.
    keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(bytes.data()) + i * record, kKeyLength, all[i],
                              keyindex::KeyEntry{static_cast<int32_t>(i), {}, 1, 1, -1});
  }

  // The database folder: tolm_001 with find1.ind and fdef.def.
  const std::string folder = dir + sep + "tolm_001";
#ifdef _WIN32
  CreateDirectoryA(folder.c_str(), nullptr);
#else
  std::system(("mkdir -p '" + folder + "'").c_str());
#endif
  const std::string indexPath = folder + sep + "find1.ind";
  {
    auto f = fs.open(indexPath, OpenMode::createAlways);
    if (!f || !f->write(0, bytes.data(), bytes.size())) {
      std::fprintf(stderr, "cannot write %s\n", indexPath.c_str());
      return 1;
    }
  }
  // The fixed seed and the plain remainder below give the same choice of keys in each run with the
  // same counts; at least one key must exist for the remainder.
  std::mt19937_64 random(42);
  std::vector<std::string> present(lookups), absent(lookups);
  for (size_t i = 0; i < lookups; ++i) {
    present[i] = all[random() % all.size()];
    // Keys hold only the listed letters, \xE8 and digits, so one ending in "~" cannot match.
    // "f\xE8mbmn0" becomes "f\xE8mbmn~", with the same length and nearly the same path through the
    // search.
    absent[i] = present[i].substr(0, present[i].size() - 1) + "~";  // after its neighbours, never stored
  }
  std::printf("index: %zu keys of %zu bytes, %zu bytes\n", all.size(), kKeyLength, bytes.size());

  auto index = fs.open(indexPath, OpenMode::read);
  for (int pass = 0; pass < 2; ++pass) {
    const auto& wanted = pass == 0 ? present : absent;
    size_t found = 0;
    const auto start = bench::Clock::now();
    // A result of 0 or more counts as found. The printed count doubles as a check: all of the
    // present keys and none of the absent ones should be found.
    for (const std::string& k : wanted) found += keyindex::findKey(*index, kKeyLength, k) >= 0;
    const double s = bench::seconds(start);
    std::printf("findKey (layer 1), %s keys: %.0f lookups/s (%zu of %zu found)\n", pass == 0 ? "present" : "absent",
                wanted.size() / s, found, wanted.size());
  }
  index.reset();

#ifdef _WIN32
  definition::Definition d;
  d.header = definition::makeHeader("Bench", 1, 1, 2024, 0, 0, 0, {});
  d.options = definition::makeOptions();
  definition::FieldEntry title;
  title.number = 1;
  title.name = "Titolo";
  title.code = "TIT";
  title.type = kFullText;
  title.length = 2000;
  d.fields = {title};
  const std::string def = definition::writeDefinition(d);
  {
    auto f = fs.open(folder + sep + "fdef.def", OpenMode::createAlways);
    if (!f || !f->write(0, def.data(), def.size())) return 1;
  }
  HGLOBAL session = win::allocBlock(sizeof(SessioneDB));
  {
    win::Locked<SessioneDB> s(session);
    // The root and code 1 together lead to the tolm_001 folder made above, where fdef.def must
    // already be written because getKey reads it.
    s->databaseRoot = win::newText(dir);
    s->databaseCode = 1;
  }
  HANDLE h = CreateFileA(indexPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // HFILE is an int, narrower than a 64-bit HANDLE; Windows handles carry only 32 significant
  // bits, so the value survives the cast.
  const HFILE file = static_cast<HFILE>(reinterpret_cast<INT_PTR>(h));
  for (int locked = 0; locked < 2; ++locked) {
    // The first round runs without the lock. If the lock is refused, the second round is left out
    // and unlockDB is not reached, so each unlock matches a lock taken.
    if (locked && testLockLock(nullptr, nullptr, session) <= 0) break;
    for (int pass = 0; pass < 2; ++pass) {
      const auto& wanted = pass == 0 ? present : absent;
      // At most the first 50,000 of the same wanted keys are used, and the rate is divided by n,
      // so it still compares with the findKey figures.
      const size_t n = std::min<size_t>(wanted.size(), 50000);
      size_t found = 0;
      const auto start = bench::Clock::now();
      for (size_t i = 0; i < n; ++i) found += getKey(wanted[i].c_str(), 0, 1, 0, file, session) >= 0;
      const double s = bench::seconds(start);
      std::printf("getKey%s, %s keys: %.0f lookups/s (%zu of %zu found)\n", locked ? " under the lock" : "",
                  pass == 0 ? "present" : "absent", n / s, found, n);
    }
    if (locked) unlockDB(session);
  }
  // file is the same handle under another type, so this one call closes both.
  CloseHandle(h);
#endif
  return 0;
}
