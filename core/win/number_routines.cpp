// The number routines of the core, the same as the message library's.
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"

using namespace tolmeris;

LONG WINAPI AsciToLong(LPCSTR buffer, LONG offset) { return unpackLong(buffer + offset); }
WORD WINAPI AsciToWord(LPCSTR buffer, LONG offset) { return unpackWord(buffer + offset); }
void WINAPI LongToAsci(LONG value, LPSTR buffer, LONG offset) { packLong(value, buffer + offset); }
void WINAPI WordToAsci(WORD value, LPSTR buffer, LONG offset) { packWord(value, buffer + offset); }
