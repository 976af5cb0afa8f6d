// The recovery journal as the writers of the suite call it: one context per
// journalled update, owned by the caller.
#pragma once

#include <windows.h>

#include <cstdint>

struct ContestoRecovery {
  int32_t databaseCode;  // taken from the session by initRecovery
  int32_t operation;     // given to initRecovery
  HGLOBAL record;        // the record being written, while it is written
  HANDLE journal;        // recovery.tmp, open while the update runs
};
