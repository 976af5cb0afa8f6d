// A copy of the session block's values that the libraries read most, taken
// under one lock, so that no caller keeps the block locked while it works.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "tolmeris/sessione.h"

namespace tolmeris::win {

struct SessionSnapshot {
  bool valid = false;  // false: no block, or it could not be locked
  int32_t databaseCode = 0;
  std::string databaseName;
  int32_t catalogueKind = 0;
  int32_t language = kLanguageItalian;
  std::string programFolder;
  std::string databaseRoot;  // "path bd"
  std::string localRoot;     // "path local"
  std::string profileName;
  HINSTANCE resources = nullptr;
  HGLOBAL fieldTable = nullptr;
  int32_t textsCoded = 0;
  int32_t wordPositions = 0;
  int32_t nextRecord = 0;
  int32_t liveRecords = 0;
};

// The snapshot of `session`; a default one (not valid) for 0 or a block that
// cannot be locked.
SessionSnapshot readSession(HGLOBAL session);

}  // namespace tolmeris::win
