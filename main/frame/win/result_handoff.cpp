// Where the query road meets the record windows: the result on show goes to
// them from a chosen position, and a search within the active result window
// takes that window's set. Until the record windows are built the result
// stays the session's current result set and nothing more is shown.
#include "frame.h"

namespace tolmeris::frame {

uint8_t* insiemeFinestraAttiva(size_t* size) {
  if (size) *size = 0;
  return nullptr;
}

LONG consegnaRisultato(LONG action, LONG position) {
  // The list starts at the first record when "Record" was chosen without a number.
  if (action == 2 && position < 1) position = 1;
  (void)position;
  return 1;
}

}  // namespace tolmeris::frame
