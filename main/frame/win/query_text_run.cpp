// Query texts run through the query engine's search: a text received from
// the query server, and the command line's view mode.
#include <windows.h>
// These need windows.h before them.
#include <dde.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frame.h"
#include "tolmeris/helvar.h"
#include "tolmeris/notelk.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

// The longest query text that the engine is handed.
constexpr size_t kQueryTextMax = 32000;

struct WaitCursor {
  WaitCursor() { SetCursor(LoadCursor(nullptr, IDC_WAIT)); }
  ~WaitCursor() { SetCursor(LoadCursor(nullptr, IDC_ARROW)); }
};

// ANDs the current result set with `other` (missing bytes count as 0).
void intersectCurrent(const uint8_t* other, size_t otherSize) {
  Locked<SessioneDB> s(program.session);
  if (!s || !s->currentResult) return;
  const size_t size = results::bitmapSize(s->nextRecord);
  for (size_t i = 0; i < size; ++i) s->currentResult[i] &= i < otherSize ? other[i] : 0;
}

// The current result set's bytes, and putting them back.
std::vector<uint8_t> currentSet() {
  Locked<SessioneDB> s(program.session);
  if (!s || !s->currentResult) return {};
  return std::vector<uint8_t>(s->currentResult, s->currentResult + results::bitmapSize(s->nextRecord));
}
void putCurrent(const std::vector<uint8_t>& set) {
  Locked<SessioneDB> s(program.session);
  if (!s || !s->currentResult) return;
  std::memcpy(s->currentResult, set.data(), std::min(set.size(), results::bitmapSize(s->nextRecord)));
}

void copyCurrentToPrevious() {
  Locked<SessioneDB> s(program.session);
  if (!s || !s->currentResult || !s->previousResult) return;
  std::memcpy(s->previousResult, s->currentResult, results::bitmapSize(s->nextRecord));
}

}  // namespace

LONG eseguiQueryDDE(const char* received) {
  // Only the line end the server sends is taken off; a text without one
  // keeps every character.
  std::string text = received ? received : "";
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  if (text.empty()) {
    messErrore("Q086", "", program.session);
    chiudiConversazioneServer();
    return 0;
  }
  if (text.size() >= kQueryTextMax) {
    messErrore("S003", "", program.session);
    chiudiConversazioneServer();
    return 0;
  }
  text += '#';
  const SearchMode mode = searchMode();
  if (mode == SearchMode::none) return 0;
  const bool refine = mode == SearchMode::refine;
  WaitCursor wait;
  win::LoadedLibrary helvar("helvar.dll", program.session);
  auto search_ = helvar ? helvar.get<PFN_search>("search") : nullptr;
  if (!search_) return 0;
  std::vector<uint8_t> window;
  if (mode == SearchMode::withinWindow && !takeActiveWindowSet(&window)) return 0;
  if (refine) {
    raffinaRicerca = 1;
    copyCurrentToPrevious();
  }
  const std::vector<uint8_t> shown = currentSet();
  const SavedQueryLog log = salvaLogQuery();
  // A log that cannot be written does not stop this search.
  scriviLogQuery(text.c_str(), refine ? 1 : 0);
  search_(text.c_str(), program.session, program.frame, 1);
  if (searchFailed(helvar.module())) {
    // The engine failed, or its wait was given up, and said why: no result
    // to show; the result on show and the log stay as they were.
    putCurrent(shown);
    ripristinaLogQuery(log);
    return 0;
  }
  if (refine) {
    std::vector<uint8_t> previous;
    {
      Locked<SessioneDB> s(program.session);
      if (s && s->previousResult)
        previous.assign(s->previousResult, s->previousResult + results::bitmapSize(s->nextRecord));
    }
    intersectCurrent(previous.data(), previous.size());
  }
  if (mode == SearchMode::withinWindow) intersectCurrent(window.data(), window.size());
  PostMessageA(program.frame, MSG_RISULTATO_QUERY, static_cast<WPARAM>(raffinaRicerca), 0);
  return 1;
}

LONG eseguiQuery(HGLOBAL textBlock) {
  win::GlobalBlock owned(textBlock);
  std::string text = win::blockText(textBlock);
  if (text.size() >= kQueryTextMax) {
    messErrore("S003", "", program.session);
    return 0;
  }
  text += '#';
  const SavedQueryLog log = salvaLogQuery();
  if (!scriviLogQuery(text.c_str(), 0)) return 0;
  owned.reset();
  int32_t code = 0;
  char name[sizeof(SessioneDB::databaseName)] = {};
  {
    Locked<SessioneDB> s(program.session);
    if (!s) return 0;
    code = s->databaseCode;
    std::memcpy(name, s->databaseName, sizeof name);
  }
  copyCurrentToPrevious();
  const std::vector<uint8_t> shown = currentSet();
  bool failed = true;  // also without the engine ("G007" shown)
  {
    WaitCursor wait;
    win::LoadedLibrary helvar("helvar.dll", program.session);
    if (auto search_ = helvar ? helvar.get<PFN_search>("search") : nullptr) {
      search_(text.c_str(), program.session, program.frame, 0L);
      failed = searchFailed(helvar.module());
    }
  }
  HGLOBAL options = nullptr;
  {
    Locked<SessioneDB> s(program.session);
    if (!s) return 0;
    s->databaseCode = code;
    std::memcpy(s->databaseName, name, sizeof name);
    options = s->optionChain;
  }
  // A search that failed has said why: no record window; the result on
  // show and the log stay as they were.
  if (failed) {
    putCurrent(shown);
    ripristinaLogQuery(log);
    return 0;
  }
  if (HGLOBAL descriptor = cercaDatabase(name, options)) {
    int32_t caseFlag = 0;
    {
      Locked<DescrittoreOpzioni> d(descriptor);
      if (d) caseFlag = d->caseFlag;
    }
    if (caseFlag != 0) {
      Locked<SessioneDB> s(program.session);
      if (s) s->caseInsensitiveSearch = caseFlag;
    }
  }
  return consegnaRisultato(1, 1);
}

}  // namespace tolmeris::frame
