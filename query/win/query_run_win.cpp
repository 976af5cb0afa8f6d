// The run of a confirmed query: the database lock check and the record
// count, the engine by name, the query log, the combination by run mode,
// the structure-line filter and the message to the owner.
#include <windows.h>

#include <string>

#include "ascora.h"
#include "structure_filter.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/helvar.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/query_log_writer.h"
#include "tolmeris/query_services.h"
#include "tolmeris/record_store.h"
#include "tolmeris/record_window.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::ascora {
namespace {

using win::Locked;

inline constexpr char kEngineFile[] = "helvar.dll";

// The query log: a new log, or a refinement appended to the existing one;
// "F002" with the log's full name when it cannot be written.
bool scriviLogQuery(const std::string& text, bool refinement) {
  const std::string path = win::readSession(state.session).localRoot + "\\" + querylog::kQueryLogFile;
  auto fs = win::makeWin32FileSystem();
  if (querylog::writeQueryLog(*fs, path, querylog::composedLogEntry(text, refinement),
                              refinement ? querylog::LogWrite::appendExisting : querylog::LogWrite::replace))
    return true;
  messErrore("F002", path.c_str(), state.session);
  return false;
}

// The structure-line filter over the session's current result.
bool filtroProssimita(const std::string& text, int32_t nextRecord) {
  const win::SessionSnapshot s = win::readSession(state.session);
  const std::string folder = databaseFolder(s.databaseRoot, s.databaseCode);
  auto fs = win::makeWin32FileSystem();
  auto pnt = fs->open(folder + "\\" + records::kPntFile, OpenMode::read, Share::readWrite);
  if (!pnt) {
    messErrore("F002", (folder + "\\" + records::kPntFile).c_str(), state.session);
    return false;
  }
  auto texts = fs->open(folder + "\\" + records::kTextFile, OpenMode::read, Share::readWrite);
  if (!texts) {
    messErrore("F002", (folder + "\\" + records::kTextFile).c_str(), state.session);
    return false;
  }
  uint8_t* current = nullptr;
  {
    Locked<SessioneDB> session(state.session);
    if (session) current = session->currentResult;
  }
  if (!current) return false;
  const FilterRun run =
      filterStructureLines(*pnt, *texts, s.textsCoded == 1, {current, results::bitmapSize(nextRecord)}, nextRecord,
                           structureGroups(text, state.fields), state.fields);
  for (int32_t record : run.damaged) {
    const std::string line = "ascora: record " + std::to_string(record) + " unreadable, left out of the result\n";
    OutputDebugStringA(line.c_str());
  }
  return true;
}

}  // namespace

void runConfirmedQuery(HWND dialog, const std::string& text, int32_t) {
  // The database may be locked by another user's update: wait for it, then
  // take the record count as it is now.
  const LONG lock = testLock(dialog, state.owner, state.session);
  if (lock == -1 || lock == 0 || GetTotDoc(dialog, state.session) == 0) {
    EndDialog(dialog, 0);
    return;
  }
  int32_t nextRecord = 0;
  uint8_t* current = nullptr;
  uint8_t* previous = nullptr;
  {
    Locked<SessioneDB> s(state.session);
    if (!s) {
      EndDialog(dialog, 0);
      return;
    }
    nextRecord = s->nextRecord;
    current = s->currentResult;
    previous = s->previousResult;
  }
  const size_t bytes = results::bitmapSize(nextRecord);
  const std::string filterCopy = text;
  // The dialog closes now; the search runs before queryLibera returns.
  EndDialog(dialog, 1);
  ShowWindow(dialog, SW_HIDE);
  HCURSOR before = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  if (!current || !previous) {
    SetCursor(before);
    return;
  }
  win::LoadedLibrary engine(kEngineFile, state.session);
  auto search = engine ? engine.get<PFN_search>("search") : nullptr;
  if (!search) {
    SetCursor(before);
    return;
  }
  RunServices services;
  services.writeLog = [&](bool refinement) { return scriviLogQuery(text, refinement); };
  services.search = [&] {
    const auto count = static_cast<int32_t>(search(text.c_str(), state.session, state.owner, 1));
    return searchFailed(engine.module()) ? -1 : count;
  };
  // The record window's data block stays locked from the moment its result
  // copy is taken until the run has combined with it.
  std::optional<Locked<DatiFinestraRecord>> window;
  services.windowResult = [&]() -> std::optional<std::span<const uint8_t>> {
    window.emplace(recordWindowData(state.recordWindow));
    if (!*window || !(*window)->result) return std::nullopt;
    return std::span<const uint8_t>((*window)->result, (*window)->resultSize);
  };
  services.structureFilter = [&] { return filtroProssimita(filterCopy, nextRecord); };
  const bool structureLines = state.structureLines;
  state.structureLines = false;
  const RunOutcome out = runQuery(state.flags, {current, bytes}, {previous, bytes}, bytes, structureLines, services);
  window.reset();
  SetCursor(before);
  if (out.post) PostMessageA(state.owner, MSG_RISULTATO_QUERY, static_cast<WPARAM>(out.wParam), 0);
}

}  // namespace tolmeris::ascora
