// The permissions file's walk on arbitrary bytes: it must stay inside the
// buffer, and what it reads must be consistent with the file.
#include <cstdint>
#include <cstdlib>

#include "permissions_file.h"

using namespace tolmeris::permissions;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const PermissionsFile file = readPermissionsFile({data, size});
  uint64_t end = kHeaderSize;
  for (const ProfileRecord& r : file.records) {
    // Records lie back to back inside the file.
    if (r.offset != end || r.offset + r.length > size) std::abort();
    end = r.offset + r.length;
    if (r.live) {
      const ProfileRecord* found = file.find(r.name);
      if (!found || found->offset > r.offset) std::abort();
      r.password.matches("BelmoRix");
    }
  }
  if (!file.shortHeader && file.truncatedAt == 0 && end != size) std::abort();
  if (file.truncatedAt != 0 && file.truncatedAt != end) std::abort();
  return 0;
}
