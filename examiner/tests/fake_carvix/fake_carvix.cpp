// A stand-in for the modification library: ModificaProc gives the answer
// set with answerWith and, for a saved record, leaves the database lock
// held as the real library does after its save. It notes the record in hand.
#include <windows.h>

#include "tolmeris/bastrel.h"
#include "tolmeris/sessione.h"

namespace {
LONG answer = 0;
}  // namespace

extern "C" {

void WINAPI answerWith(LONG value) {
  answer = value;
}

LONG WINAPI ModificaProc(HWND owner, HGLOBAL session) {
  if (answer > 0 && testLockLock(owner, owner, session) <= 0) return -1;
  return answer;
}

}  // extern "C"
