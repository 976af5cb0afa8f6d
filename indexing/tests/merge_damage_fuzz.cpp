// An addition to an indexed database one of whose files the input damages:
// byte 0 chooses the file, byte 1 the damage (0 cut, 1 overwrite, 2 both),
// bytes 2-5 the place (little-endian, taken modulo the file's size), the
// rest (at most 16 bytes) what is written there. The run either ends, or
// fails with every stored file of the database as it was (unless it failed
// after its commit, when the replacement list stays for the next run); it
// never reads past a buffer or crashes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "indexing_fixtures.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/indexing/indexing_run.h"

using namespace tolmeris;
using namespace tolmeris::indexing;

namespace {

class Host : public RunHost {
 public:
  int sortKeyFile(const std::string&) override { return -1; }  // every key is sorted in memory
};

std::vector<std::vector<std::string>> records(int first, int count) {
  static const char* const words[] = {"legge", "bilancio", "regione", "tributi", "comune", "lavoro"};
  std::vector<std::vector<std::string>> out;
  for (int n = first; n < first + count; ++n) {
    std::string title = "legge";
    for (int w = 1; w < 6; ++w) {
      if (n % (w + 1) == 0) title += std::string(" ") + words[w];
    }
    out.push_back({title, std::to_string(n), n % 2 ? "legge" : "decreto", std::string(words[n % 6]) + " nuovo",
                   n % 3 ? "foto" + std::to_string(n) + ".bmp" : ""});
  }
  return out;
}

RunSettings settings() {
  RunSettings s = test::memoryRunSettings();
  s.sortThreads = 1;
  return s;
}

struct Base {
  test::MemoryFileSystem fs;
  std::vector<std::string> files;  // of the database, the ones a damage may touch
  std::string addition;
};

const Base& base() {
  static const Base* made = [] {
    auto* b = new Base;
    const auto def = test::indexingDefinition(
        {test::indexField(1, "Titolo", "TIT", kFullText, 20), test::indexField(2, "Numero", "NUM", kAlphanumeric, 10),
         test::indexField(3, "Tipo", "TIP", kTable, 12), test::indexField(4, "Materie", "MAT", kAlphanumericSpan, 30),
         test::indexField(5, "Foto", "FOT", kImage, 20)});
    b->fs.put("db/fdef.def", definition::writeDefinition(def));
    b->fs.put("in/DBASE.DAT", test::dumpInput(records(1, 14)));
    Host host;
    if (runIndexing(b->fs, settings(), host).result != 1) __builtin_trap();
    for (const auto& [name, bytes] : b->fs.files()) {
      if (name.rfind("db/", 0) == 0 && name != "db/findex.run" && name != "db/error.txt") b->files.push_back(name);
    }
    b->addition = test::dumpInput(records(15, 5));
    return b;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const Base& b = base();
  test::MemoryFileSystem fs;
  for (const auto& [name, bytes] : b.fs.files()) fs.put(name, *bytes);
  const std::string& target = b.files[data[0] % b.files.size()];
  std::string bytes = fs.get(target);
  const uint8_t op = data[1] % 3;
  const uint64_t at = bytes.empty() ? 0 : uint32_t(unpackLong(data + 2)) % (bytes.size() + 1);
  const std::string patch(reinterpret_cast<const char*>(data) + 6, std::min<size_t>(size - 6, 16));
  if (op != 1) bytes.resize(static_cast<size_t>(at));
  if (op != 0) {
    const size_t from = std::min<size_t>(static_cast<size_t>(at), bytes.size());
    bytes.replace(from, std::min(patch.size(), bytes.size() - from), patch);
  }
  fs.put(target, bytes);
  fs.put("in/DBASE.DAT", b.addition);
  std::map<std::string, std::string> before;
  for (const auto& [name, content] : fs.files()) before[name] = *content;

  Host host;
  const RunResult result = runIndexing(fs, settings(), host);
  if (result.result == 1 || fs.exists("db/freplace.lst")) return 0;
  for (const auto& [name, content] : before) {
    // The run's own files: made anew by each run, removed by one that fails.
    if (name == "db/findex.run" || name == "db/error.txt" || name.ends_with(".new")) continue;
    if (!fs.exists(name) || fs.get(name) != content) __builtin_trap();
  }
  return 0;
}
