// The files of the session's database as the links library reads them: each
// opened for one read with others' writes denied, and closed at once.
#include <windows.h>

#include "tethra.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::tethra {

std::string databaseFile(HGLOBAL session, const char* name) {
  win::GlobalBlock block(componiNomeFile(name, session));
  return block ? win::blockText(block.get()) : std::string();
}

std::unique_ptr<File> openForReading(HWND owner, HGLOBAL session, const std::string& path, bool* cancelled,
                                     const char* shown) {
  if (cancelled) *cancelled = false;
  if (path.empty()) return nullptr;
  const HFILE f = OpenFileWait(owner, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, 0);
  if (f == kWaitCancelled) {
    if (cancelled) *cancelled = true;
    return nullptr;
  }
  if (f == HFILE_ERROR) {
    messErrore("F002", shown ? shown : path.c_str(), session);
    return nullptr;
  }
  return win::adoptHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f)));
}

int leggiLegamiRecord(HWND owner, HGLOBAL session, LONG record, std::vector<links::Link>* out) {
  out->clear();
  int32_t head = -1;
  {
    const std::string name = databaseFile(session, records::kPntFile);
    auto pointers = openForReading(owner, session, name);
    if (!pointers) return -1;
    // A record past the file has no entry, hence no links.
    uint64_t size = 0;
    if (!pointers->size(&size)) {
      messErrore("F003", name.c_str(), session);
      return -1;
    }
    if (!records::entryOffset(record, size)) return 1;
    if (!links::readFirstHead(*pointers, record, &head)) {
      messErrore("F003", name.c_str(), session);
      return -1;
    }
  }
  if (head == -1) return 1;
  const std::string name = databaseFile(session, links::kLinkFile);
  auto file = openForReading(owner, session, name);
  if (!file) return -1;
  // A damaged chain ends where the damage starts: the links before it are shown.
  if (links::readLinks(*file, head, out) == links::ChainRead::ioError) {
    messErrore("F003", name.c_str(), session);
    return -1;
  }
  return 1;
}

bool passaADatabase(HWND owner, HGLOBAL session, const std::string& name) {
  {
    win::Locked<SessioneDB> s(session);
    if (!s) return false;
    if (name == s->databaseName) return true;
  }
  LONG kind = 0;
  const LONG code = GetCodeBD(name.c_str(), session, &kind);
  if (code < 1) return false;
  // When the new definition cannot be read the session goes back to the
  // database it was on, its definition read again.
  char oldName[sizeof SessioneDB{}.databaseName] = {};
  LONG oldCode = 0;
  const auto nameSession = [&](const char* databaseName, LONG databaseCode) {
    win::Locked<SessioneDB> s(session);
    if (!s) return false;
    lstrcpynA(s->databaseName, databaseName, sizeof s->databaseName);
    s->databaseCode = databaseCode;
    return true;
  };
  {
    win::Locked<SessioneDB> s(session);
    if (!s) return false;
    lstrcpynA(oldName, s->databaseName, sizeof oldName);
    oldCode = s->databaseCode;
  }
  if (!nameSession(name.c_str(), code)) return false;
  if (leggiInfo(owner, session) == 1) return true;
  if (nameSession(oldName, oldCode) && oldCode > 0) leggiInfo(owner, session);
  return false;
}

}  // namespace tolmeris::tethra
