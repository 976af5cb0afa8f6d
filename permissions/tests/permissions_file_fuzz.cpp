// The permissions file's walk on arbitrary bytes: it must stay inside the
// buffer, and what it reads must be consistent with the file.
#include <cstdint>
#include <cstdlib>

#include "administration.h"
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
  // A login's walk, which reads one profile's entries: the same records, the
  // same extents, and that profile's entries as the whole walk reads them.
  for (const ProfileRecord& r : file.records) {
    if (!r.live) continue;
    const PermissionsFile one = readPermissionsFile({data, size}, &r.name);
    if (one.records.size() != file.records.size() || one.truncatedAt != file.truncatedAt) std::abort();
    for (size_t k = 0; k < one.records.size(); ++k) {
      if (one.records[k].offset != file.records[k].offset || one.records[k].length != file.records[k].length) {
        std::abort();
      }
    }
    if (one.find(r.name)->databases != file.find(r.name)->databases) std::abort();
    // Whatever the record holds, the administration loads it as a profile
    // that it can write back.
    if (r.name != kAdministrator && !encodeProfile({r.name, "", editableDatabases(r.databases)})) std::abort();
    break;
  }
  return 0;
}
