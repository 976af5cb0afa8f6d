// The command-line modes: the program opens a database and at once runs a
// query on it and shows the result.
#include "command_line.h"

#include <windows.h>

#include <string>

#include "frame.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/helvar.h"
#include "tolmeris/notelk.h"
#include "tolmeris/query_services.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"

namespace tolmeris::frame {

using win::Locked;

LONG leggiRigaComando(LPCSTR line) {
  const CommandLine parsed = parseCommandLine(line ? line : "");
  // Without a database name there is nothing to open: as for an unknown database.
  if (parsed.database.empty()) return 0;
  LONG kind = 0;
  const LONG code = GetCodeBD(parsed.database.c_str(), program.session, &kind);
  if (code <= 0) return 0;
  {
    Locked<SessioneDB> s(program.session);
    if (!s) return 0;
    s->databaseCode = code;
    s->catalogueKind = kind;
    lstrcpynA(s->databaseName, parsed.database.c_str(), 21);
  }
  if (leggiInfo(nullptr, program.session) <= 0) return 0;
  if (parsed.mode == CommandLineMode::Update && !parsed.argument.empty()) {
    // The input file is indexed through the frame's own indexing hand-off,
    // once the program is up; nobody waits for the end of the run.
    databaseBecameCurrent();
    if (HGLOBAL name = win::newText(parsed.argument)) {
      if (!PostMessageA(program.frame, kIndexNewRecordsMessage, reinterpret_cast<WPARAM>(name), 0)) GlobalFree(name);
    }
  } else if (parsed.mode == CommandLineMode::Search && !parsed.argument.empty()) {
    eseguiQueryRigaComando(parsed.argument);
  } else if (parsed.mode == CommandLineMode::View && !parsed.argument.empty()) {
    databaseBecameCurrent();
    if (HGLOBAL text = win::newText(parsed.argument)) eseguiQuery(text);
  } else {
    databaseBecameCurrent();
  }
  return 1;
}

void eseguiQueryRigaComando(const std::string& text) {
  const std::string log = sessionText(&SessioneDB::localRoot) + "\\flog.log";
  HANDLE file = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    messErrore("F002", log.c_str(), program.session);
    return;
  }
  // The query text goes to the engine and the log as long as it is, with its "#".
  const std::string query = text + "#";
  DWORD written = 0;
  SetFilePointer(file, 0, nullptr, FILE_END);
  const bool logged =
      WriteFile(file, query.data(), static_cast<DWORD>(query.size()), &written, nullptr) && written == query.size();
  CloseHandle(file);
  if (!logged) {
    messErrore("F002", log.c_str(), program.session);
    return;
  }
  {
    Locked<SessioneDB> s(program.session);
    if (!s) return;
    if (s->currentResult) std::fill_n(s->currentResult, results::bitmapSize(s->nextRecord), 0);
  }
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  bool failed = true;  // also without the engine ("G007" shown)
  {
    win::LoadedLibrary helvar("helvar.dll", program.session);
    if (auto search = helvar ? helvar.get<PFN_search>("search") : nullptr) {
      search(query.c_str(), program.session, program.frame, 1L);
      failed = searchFailed(helvar.module());
    }
  }
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  // The database's case setting, the opened-database list and the File menu.
  databaseBecameCurrent();
  // A search that failed has said why: there is no result to show.
  if (failed) return;
  PostMessageA(program.frame, MSG_RISULTATO_QUERY, 0, 0);
}

}  // namespace tolmeris::frame
