// The rights gate: every guarded command asks the permissions library
// whether the signed-in profile holds a right on the current database.
#include "frame.h"
#include "gardel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"

namespace tolmeris::frame {

LONG testAutorizzazioneComando(LONG operation, BOOL showMessage) {
  HGLOBAL session = program.session;
  if (!session) return 0;
  LONG answer = 0;
  {
    // A permissions library that cannot be had counts as a refusal, after its "G007".
    win::LoadedLibrary gardel(kGardelFile, session);
    if (!gardel) return 0;
    auto ask = gardel.get<PFN_testAutorizzazioni>("testAutorizzazioni");
    if (!ask) return 0;
    answer = ask(operation, session, program.frame);
  }
  if (answer == 0 && showMessage) messErrore("S082", "", session);
  return answer;
}

}  // namespace tolmeris::frame
