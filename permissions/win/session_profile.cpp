/*
 * Builds the signed-in profile's rights in global memory and hands them to the session block. New
 * blocks stay under local owners until the session holds their handles, so a failure midway frees
 * them. Replacing a profile first frees the rights array and field blocks that the session held
 * before.
 */
#include "session_profile.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "rights_checks.h"
#include "tolmeris/diritti.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/session_snapshot.h"

namespace tolmeris::permissions {

using win::GlobalBlock;
using win::Locked;

std::string permissionsFilePath(HGLOBAL session) {
  return systemFileName(win::readSession(session).databaseRoot, kFileName);
}

namespace {

// Frees a rights array and the field blocks it holds.
void freeRights(HGLOBAL rights, int32_t count) {
  if (!rights) return;
  {
    // The inner scope ends the lock on the array before the array itself is freed.
    Locked<DirittiDatabase> entries(rights);
    const size_t capacity = GlobalSize(rights) / sizeof(DirittiDatabase);
    // The count is also bounded by the block's real size, so a count that is too large cannot lead
    // the loop past the end.
    for (int32_t k = 0; entries && k < count && size_t(k) < capacity; ++k) {
      if (entries.get()[k].fieldEntries) GlobalFree(static_cast<HGLOBAL>(entries.get()[k].fieldEntries));
    }
  }
  GlobalFree(rights);
}

// Takes over `rights` and the field blocks it refers to. The old array must go first, while its
// handle and count are still in the session. The name is cut to leave at least one zero byte at
// its end.
void writeProfile(SessioneDB* s, const std::string& profile, HGLOBAL rights, int32_t count) {
  freeRights(s->rights, s->rightsCount);
  std::memset(s->profileName, 0, sizeof s->profileName);
  std::memcpy(s->profileName, profile.data(), std::min(profile.size(), sizeof s->profileName - 1));
  s->rights = rights;
  s->rightsCount = count;
}

}  // namespace

void setProfileWithoutRights(HGLOBAL session, const std::string& profile) {
  Locked<SessioneDB> s(session);
  if (s) writeProfile(s.get(), profile, nullptr, 0);
}

LONG caricaPermessi(HGLOBAL session, const ProfileRecord& record) {
  const size_t count = record.databases.size();
  GlobalBlock array;
  std::vector<GlobalBlock> fieldBlocks;
  bool ok = true;
  // Without databases the owner stays empty, and the session gets a null handle with a count of 0.
  if (count) {
    array.reset(win::allocBlock(count * sizeof(DirittiDatabase)));
    Locked<DirittiDatabase> entries(array.get());
    ok = static_cast<bool>(entries);
    for (size_t k = 0; ok && k < count; ++k) {
      const DatabaseEntry& db = record.databases[k];
      DirittiDatabase entry = rightsEntryOf(db);
      if (!db.fields.empty()) {
        GlobalBlock block(win::allocBlock(fieldBlockSize(db)));
        Locked<uint8_t> bytes(block.get());
        if (!bytes) {
          ok = false;
          break;
        }
        writeFieldBlock(db, std::span<uint8_t>(bytes.get(), fieldBlockSize(db)));
        // The entry only borrows the handle; `fieldBlocks` owns the block until the session has
        // taken the whole array.
        entry.fieldEntries = block.get();
        fieldBlocks.push_back(std::move(block));
      }
      entries.get()[k] = entry;
    }
  }
  if (!ok) {
    // The blocks made so far go with their owners; the session keeps no array.
    setProfileWithoutRights(session, "");
    messErrore("G001", "", session);
    return -1;
  }
  {
    Locked<SessioneDB> s(session);
    // Leaving here comes before any release, so the owners still free the array and the field
    // blocks.
    if (!s) return -1;
    writeProfile(s.get(), record.name, array.get(), static_cast<int32_t>(count));
  }
  // The owners let go only now that the session refers to the blocks; without this they would free
  // memory the session still uses.
  array.release();
  for (GlobalBlock& b : fieldBlocks) b.release();
  return 1;
}

}  // namespace tolmeris::permissions
