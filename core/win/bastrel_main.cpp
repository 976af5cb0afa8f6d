/*
 * Keeps one process-wide state record: DllMain stores the library's instance handle in it on
 * process attach, and initLib adds the owner window, the program and the resource library named by
 * the session, or null when the session block cannot be locked.
 */
#include "process_state.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::core {

ProcessState& processState() {
  static ProcessState state;
  return state;
}

}  // namespace tolmeris::core

using namespace tolmeris;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) core::processState().library = instance;
  return TRUE;
}

void WINAPI initLib(HWND owner, HINSTANCE program, HGLOBAL session) {
  win::guardExport(session, [&] {
    core::ProcessState& state = core::processState();
    state.owner = owner;
    state.program = program;
    win::Locked<SessioneDB> s(session);
    state.resources = s ? s->resourceLibrary : nullptr;
  });
}
