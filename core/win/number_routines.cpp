// The number routines of the core, the same as the message library's.
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/win/export_guard.h"

using namespace tolmeris;

// The offset counts bytes from buffer, so an offset of 4 reads from buffer + 4. Neither argument
// is checked here: the caller must keep the whole number inside the buffer.
LONG WINAPI AsciToLong(LPCSTR buffer, LONG offset) {
  return win::guardExport(0, nullptr, [&]() -> LONG { return unpackLong(buffer + offset); });
}

WORD WINAPI AsciToWord(LPCSTR buffer, LONG offset) {
  return win::guardExport(0, nullptr, [&]() -> WORD { return unpackWord(buffer + offset); });
}

// The number is written in place, so buffer must already have room for it at offset.
void WINAPI LongToAsci(LONG value, LPSTR buffer, LONG offset) {
  win::guardExport(nullptr, [&] { packLong(value, buffer + offset); });
}

void WINAPI WordToAsci(WORD value, LPSTR buffer, LONG offset) {
  win::guardExport(nullptr, [&] { packWord(value, buffer + offset); });
}
