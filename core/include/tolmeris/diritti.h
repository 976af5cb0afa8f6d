// The rights of the signed-in profile as the permissions library leaves them
// in the session block: `rightsCount` entries of DirittiDatabase in the movable
// block `rights`, one per database the profile may use. The block lives only
// in memory, so its layout follows the platform (the field-entry handle is
// pointer-sized) and it is allocated as rightsCount x sizeof(DirittiDatabase).
//
// Kept free of windows.h so that the format code can read it too: the handle
// is declared as void*, which is what HGLOBAL is.
#pragma once

#include <cstddef>
#include <cstdint>

struct DirittiDatabase {
  char databaseName[21];  // as the permissions file gives it, NUL-ended
  uint8_t search;         // operation 1
  uint8_t update;         // operation 2
  uint8_t dataEntry;      // operation 4
  uint8_t indexing;       // operation 3
  uint8_t links;          // operation 5
  uint8_t utilities;      // operation 6
  int32_t fieldCount;     // field entries of the database in the profile
  // HGLOBAL: a movable block of fieldCount x 31 + 1 bytes holding the field
  // entries (30-byte NUL-padded name, mode byte); 0 when fieldCount is 0.
  void* fieldEntries;
};

namespace tolmeris {

// The operation codes that a command asks the rights for.
inline constexpr int kOperationSearch = 1;
inline constexpr int kOperationUpdate = 2;
inline constexpr int kOperationIndexing = 3;
inline constexpr int kOperationDataEntry = 4;
inline constexpr int kOperationLinks = 5;
inline constexpr int kOperationUtilities = 6;
inline constexpr int kOperationAdministration = 7;

// A field entry: its name, then its mode.
inline constexpr size_t kRightsFieldEntrySize = 31;
inline constexpr size_t kRightsFieldNameWidth = 30;
inline constexpr uint8_t kFieldModeActive = 0;
inline constexpr uint8_t kFieldModeViewOnly = 1;
inline constexpr uint8_t kFieldModeHidden = 2;

// The one mapping from an operation code to its right in an entry; nullptr
// for a code that has no stored right (7 and anything outside 1 to 6). The
// entry keeps data entry before indexing, the codes do not: map by code only.
inline uint8_t* rightOfOperation(DirittiDatabase& entry, int code) {
  switch (code) {
    case kOperationSearch:
      return &entry.search;
    case kOperationUpdate:
      return &entry.update;
    case kOperationIndexing:
      return &entry.indexing;
    case kOperationDataEntry:
      return &entry.dataEntry;
    case kOperationLinks:
      return &entry.links;
    case kOperationUtilities:
      return &entry.utilities;
    default:
      return nullptr;
  }
}

inline const uint8_t* rightOfOperation(const DirittiDatabase& entry, int code) {
  return rightOfOperation(const_cast<DirittiDatabase&>(entry), code);
}

}  // namespace tolmeris
