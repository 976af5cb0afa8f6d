// Look-ups in the catalogue of databases, "tolm_000\database".
#include <windows.h>

#include <cstring>
#include <string>

#include "file_wait.h"
#include "process_state.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

// A catalogue holds at most 99 databases; anything much larger is not one.
constexpr size_t kCatalogueLimit = 1 << 20;

using PFN_filtroDatabasePermission = LONG(WINAPI*)(LPCSTR name, HGLOBAL session);

std::string cataloguePath(HGLOBAL session) {
  Locked<SessioneDB> s(session);
  return systemFileName(s ? win::blockText(s->databaseRoot) : std::string(), catalogue::kFileName);
}

enum class Read { ok, cancelled, failed };

// Reads the catalogue through the file wait; `reportAs` is the insert of "F002".
Read readCatalogue(HGLOBAL session, const char* reportAs, std::vector<catalogue::RecordCatalogo>* out) {
  const std::string path = cataloguePath(session);
  HFILE f = OpenFileWait(core::processState().owner, path.c_str(), OF_READ, 0);
  if (f == kWaitCancelled) return Read::cancelled;
  if (f == HFILE_ERROR) {
    messErrore("F002", reportAs ? reportAs : path.c_str(), session);
    return Read::failed;
  }
  std::string bytes;
  HANDLE h = core::fromHfile(f);
  const bool ok = core::readWhole(h, &bytes, kCatalogueLimit);
  CloseHandle(h);
  if (!ok) {
    messErrore("F003", "", session);
    return Read::failed;
  }
  *out = catalogue::readCatalogue({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  return Read::ok;
}

}  // namespace

LONG WINAPI GetCodeBD(LPCSTR name, HGLOBAL session, LONG* kind) {
  try {
    std::vector<catalogue::RecordCatalogo> records;
    if (!name || readCatalogue(session, nullptr, &records) != Read::ok) return 0;
    auto found = catalogue::findByName(records, name);
    if (!found) return 0;
    if (kind) *kind = found->kind;
    return found->code;
  } catch (...) {
    return 0;
  }
}

LONG WINAPI GetNameBD(LPSTR name, LONG code, HGLOBAL session, LONG* kind) {
  try {
    std::vector<catalogue::RecordCatalogo> records;
    if (readCatalogue(session, nullptr, &records) != Read::ok) return 0;
    auto found = catalogue::findByCode(records, code);
    if (!found) return 0;
    if (name) {
      std::memcpy(name, found->name.c_str(), found->name.size() + 1);  // at most 20 characters and a NUL
    }
    if (kind) *kind = found->kind;
    return 1;
  } catch (...) {
    return 0;
  }
}

LONG WINAPI GetDatabases(HWND, HWND listBox, HGLOBAL session) {
  try {
    std::vector<catalogue::RecordCatalogo> records;
    if (readCatalogue(session, "DATABASE", &records) != Read::ok) return -1;
    for (const catalogue::RecordCatalogo& r : records) {
      SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.name.c_str()));
    }
    return 1;
  } catch (...) {
    return -1;
  }
}

HGLOBAL WINAPI leggiListaDatabase(HGLOBAL session, HWND window, LONG* count) {
  try {
    if (count) *count = 0;
    const std::string path = cataloguePath(session);
    HANDLE h = CreateFileWait(window, path.c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0);
    if (h == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(kWaitCancelled))) return nullptr;
    if (h == INVALID_HANDLE_VALUE) {
      messErrore("F002", path.c_str(), session);
      return nullptr;
    }
    std::string bytes;
    const bool ok = core::readWhole(h, &bytes, kCatalogueLimit);
    CloseHandle(h);
    if (ok && bytes.empty()) return nullptr;
    if (!ok) {
      messErrore("F003", "", session);
      return nullptr;
    }
    const auto records = catalogue::readCatalogue({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    win::LoadedLibrary gardel("gardel.dll", session);
    if (!gardel) return nullptr;
    auto allowed = gardel.get<PFN_filtroDatabasePermission>("filtroDatabasePermission");
    if (!allowed) return nullptr;
    win::GlobalBlock list(win::allocBlock(std::max<size_t>(1, records.size()) * sizeof(VoceListaDatabase)));
    if (!list) {
      messErrore("G001", "", session);
      return nullptr;
    }
    LONG kept = 0;
    {
      Locked<VoceListaDatabase> entries(list.get());
      for (const catalogue::RecordCatalogo& r : records) {
        if (allowed(r.name.c_str(), session) != 1) continue;
        VoceListaDatabase& e = entries.get()[kept++];
        std::memcpy(e.name, r.name.c_str(), r.name.size() + 1);
        e.code = r.code;
        e.kind = r.kind;
      }
    }
    if (count) *count = kept;
    return list.release();
  } catch (...) {
    return nullptr;
  }
}
