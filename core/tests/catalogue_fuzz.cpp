// Feeds arbitrary bytes to the catalogue reader: it reads whole records only,
// and what it reads writes and reads back as the same databases; one that
// passes the damage check is exactly what the writer writes.
#include <cstdint>
#include <string>

#include "tolmeris/catalogue.h"

using namespace tolmeris;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto databases = catalogue::readCatalogue({data, size});
  if (databases.size() > size / catalogue::kRecordSize) __builtin_trap();
  const auto again = catalogue::writeCatalogue(databases);
  // A catalogue that passes the check is exactly what the writer makes of it.
  if (catalogue::isSound({data, size}) &&
      (!again || *again != std::string(reinterpret_cast<const char*>(data), size)))
    __builtin_trap();
  if (!again) return 0;
  const auto back = catalogue::readCatalogue({reinterpret_cast<const uint8_t*>(again->data()), again->size()});
  if (back != databases) __builtin_trap();
  for (const auto& d : databases) {
    catalogue::findByName(databases, d.name);
    catalogue::findByCode(databases, d.code);
  }
  return 0;
}
