/*
 * Hands a record over to carvix.dll for changing, and returns 1 only when the result is positive,
 * after calling unlockDB.
 */
#include "tolmeris/win/modify_handoff.h"

#include "tolmeris/bastrel.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"

namespace tolmeris::win {

namespace {
using PFN_CarvixEntry = LONG(WINAPI*)(HWND, HGLOBAL);
}  // namespace

LONG consegnaModifica(HWND owner, HGLOBAL session, LONG record, LONG* carvixResult) {
  if (carvixResult) *carvixResult = 0;
  {
    // The record number travels in the session, since ModificaProc is passed none; the lock ends
    // before the call.
    Locked<SessioneDB> s(session);
    if (s) s->recordInHand = record;
  }
  const auto result = callByName<PFN_CarvixEntry>(session, "carvix.dll", "ModificaProc", owner, session);
  if (!result) return 0;
  if (carvixResult) *carvixResult = *result;
  if (*result <= 0) return 0;
  unlockDB(session);
  return 1;
}

}  // namespace tolmeris::win
