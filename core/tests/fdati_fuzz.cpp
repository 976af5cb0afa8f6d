// Feeds arbitrary bytes to the store of entered records as the store and its
// journal: the reader never reads outside its buffers, and an open that
// refuses the store leaves it byte for byte as it was.
#include <algorithm>
#include <cstdint>
#include <string>

#include "entry_test_host.h"
#include "memory_file_system.h"
#include "test_support.h"
#include "tolmeris/fdati_store.h"

using namespace tolmeris;
using namespace tolmeris::fdati;

namespace {

test::MemoryFileSystem& memory() {
  static test::MemoryFileSystem fs;
  return fs;
}

// A store of three records and the journal of its last append, made once:
// inputs are laid over them, so that most runs reach past the header.
struct Base {
  std::string store, journal;
};
const Base& base() {
  static const Base b = [] {
    const StoreFiles files = storeFiles("db", '/');
    test::RecordingEntryHost host;
    Store store(memory(), files, test::entryTestFields(), host);
    store.apriArchivioEntry();
    for (const char* t : {"uno", "due", "tre"}) store.append(composeBody({t, "testo"}));
    return Base{memory().get(files.store), memory().get(files.journal)};
  }();
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The walk alone, over bytes in memory.
  {
    test::MemoryFile file(input);
    Catalogue catalogue;
    if (readCatalogue(file, &catalogue, false) == CatalogueStatus::ok) {
      std::vector<std::string_view> values;
      for (const Entry& e : catalogue.live()) {
        std::string body;
        if (readBody(file, e, &body)) splitBody(body, 2, &values);
      }
    }
  }
  // The opener, on the input laid over a good store (or over its journal,
  // the store then marked as being written) at the offset its first two
  // bytes give.
  const Base& good = base();
  const StoreFiles files = storeFiles("db", '/');
  memory().remove(files.old);
  std::string store = good.store, journal = good.journal;
  if (size >= 3) {
    std::string& target = data[2] & 1 ? journal : store;
    const size_t at = (size_t{data[0]} << 8 | data[1]) % target.size();
    target.replace(at, std::min(size - 3, target.size() - at), input.substr(3, target.size() - at));
    if (data[2] & 1) store[0] = ' ';
    if (data[2] & 2) target.resize(at + (size - 3));
  }
  memory().put(files.store, store);
  memory().put(files.journal, journal);
  test::RecordingEntryHost host;
  Store opened(memory(), files, test::entryTestFields(), host);
  if (opened.apriArchivioEntry() == 1) {
    std::vector<std::string> bodies;
    opened.readAll(&bodies);
    // A store kept aside is the input itself.
    if (memory().exists(files.old) && store[0] == 'T' && memory().get(files.old) != store) __builtin_trap();
  } else if (memory().get(files.store) != store) {
    __builtin_trap();
  }
  return 0;
}
