// Where the query road meets the record windows: the result on show goes to
// them from a chosen position, and a search within the active result window
// takes that window's set.
#include "frame.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::frame {

using win::Locked;

uint8_t* insiemeFinestraAttiva(size_t* size) {
  if (size) *size = 0;
  const HWND window = finestraRisultatoCorrente(program.frame);
  Locked<DatiFinestraRecord> d(datiFinestra(window));
  if (!d || !d->result) return nullptr;
  if (size) *size = d->resultSize;
  return d->result;
}

LONG consegnaRisultato(LONG action, LONG position) {
  // The list starts at the first record when "Record" was chosen without a number.
  if (action == 2 && position < 1) position = 1;
  if (position < 1) position = 1;
  const BYTE* current = nullptr;
  {
    Locked<SessioneDB> s(program.session);
    if (!s) return 0;
    current = s->currentResult;
  }
  const LONG record = takeDocMemQuery(nullptr, position, current, program.session);
  if (record <= 0) return 0;
  return creaFinestraRecord(record, 1, current, position);
}

}  // namespace tolmeris::frame
