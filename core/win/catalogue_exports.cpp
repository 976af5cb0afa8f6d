// Look-ups in the catalogue of databases, "tolm_000\database".
#include <windows.h>

#include <cstring>
#include <string>

#include "process_state.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/whole_file.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

// A catalogue holds at most 99 databases; anything much larger is not one.
constexpr size_t kCatalogueLimit = 1 << 20;

using PFN_filtroDatabasePermission = LONG(WINAPI*)(LPCSTR name, HGLOBAL session);

// A session that cannot be locked does not stop the look-up here: the path is then built from an
// empty root, and the read that follows decides the outcome.
std::string cataloguePath(HGLOBAL session) {
  Locked<SessioneDB> s(session);
  return systemFileName(s ? win::blockText(s->databaseRoot) : std::string(), catalogue::kFileName);
}

// The catalogue read whole through the file wait with `mode`; a short read is "F003".
win::WholeFileOptions catalogueReading(UINT mode) {
  return {
      .mode = mode,
      .limit = kCatalogueLimit,
  };
}

// The exports below test only for ok, so a cancelled wait and a failed read both end in the
// export's own error value.
enum class Read { ok, cancelled, failed };

// A damaged catalogue is named with its full path ("F003"): none of its
// databases is offered, rather than some of them hidden without a word.
bool soundOrReported(const std::string& bytes, HGLOBAL session) {
  if (catalogue::isSound({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()})) return true;
  messErrore("F003", cataloguePath(session).c_str(), session);
  return false;
}

// Reads the catalogue through the file wait; `reportAs` is the insert of "F002".
Read readCatalogue(HGLOBAL session, const char* reportAs, std::vector<catalogue::RecordCatalogo>* out) {
  win::WholeFileOptions options = catalogueReading(OF_READ);
  options.openInsert = reportAs;
  // The wait belongs to the window remembered in the process state, because the exports that come
  // through here either have no window parameter or ignore it.
  const win::WholeFile file = win::readWholeFile(core::processState().owner, cataloguePath(session), session, options);
  if (file.outcome == win::ReadOutcome::cancelled) return Read::cancelled;
  if (!file) return Read::failed;
  if (!soundOrReported(file.bytes, session)) return Read::failed;
  *out = catalogue::readCatalogue({reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size()});
  return Read::ok;
}

}  // namespace

// Returns the code of the named database. A null name, a cancelled wait, an unreadable or damaged
// catalogue and an unknown name all give 0, and `kind` is written only when the name is found.
LONG WINAPI GetCodeBD(LPCSTR name, HGLOBAL session, LONG* kind) {
  return win::guardExport(0, session, [&]() -> LONG {
    std::vector<catalogue::RecordCatalogo> records;
    if (!name || readCatalogue(session, nullptr, &records) != Read::ok) return 0;
    auto found = catalogue::findByName(records, name);
    if (!found) return 0;
    if (kind) *kind = found->kind;
    return found->code;
  });
}

// The reverse of GetCodeBD, with 1 for found and 0 for anything else. Both outputs may be null; a
// `name` buffer needs room for the longest name and its NUL, since its size is not passed in.
LONG WINAPI GetNameBD(LPSTR name, LONG code, HGLOBAL session, LONG* kind) {
  return win::guardExport(0, session, [&]() -> LONG {
    std::vector<catalogue::RecordCatalogo> records;
    if (readCatalogue(session, nullptr, &records) != Read::ok) return 0;
    auto found = catalogue::findByCode(records, code);
    if (!found) return 0;
    if (name) {
      std::memcpy(name, found->name.c_str(), found->name.size() + 1);  // at most 20 characters and a NUL
    }
    if (kind) *kind = found->kind;
    return 1;
  });
}

// Adds the names to what the list box already holds, without clearing it. An empty list of records
// still counts as success and gives 1; only a catalogue that could not be read gives -1.
LONG WINAPI GetDatabases(HWND, HWND listBox, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    std::vector<catalogue::RecordCatalogo> records;
    if (readCatalogue(session, "DATABASE", &records) != Read::ok) return -1;
    for (const catalogue::RecordCatalogo& r : records) {
      SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.name.c_str()));
    }
    return 1;
  });
}

// Returns a global block that the caller must free, holding the databases that the filter in
// gardel.dll admits for this session. A null result means failure; a block with a count of 0 means
// that no database was admitted.
HGLOBAL WINAPI leggiListaDatabase(HGLOBAL session, HWND window, LONG* count) {
  return win::guardExport(nullptr, session, [&]() -> HGLOBAL {
    // Zeroed first, so that each early return below leaves the caller with a count of 0.
    if (count) *count = 0;
    const win::WholeFile file =
        win::readWholeFile(window, cataloguePath(session), session, catalogueReading(OF_READ | OF_SHARE_EXCLUSIVE));
    // An empty file returns before the soundness test, so it brings up no "F003" from here.
    if (!file || file.bytes.empty() || !soundOrReported(file.bytes, session)) return nullptr;
    const std::string& bytes = file.bytes;
    const auto records = catalogue::readCatalogue({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    win::LoadedLibrary gardel("gardel.dll", session);
    if (!gardel) return nullptr;
    // The pointer leads into the loaded library, so `gardel` has to stay in scope until the loop
    // below has made its last call.
    auto allowed = gardel.get<PFN_filtroDatabasePermission>("filtroDatabasePermission");
    if (!allowed) return nullptr;
    // Sized before the filter runs, so for all records: with 5 in the catalogue and 2 admitted,
    // the block has room for 5 entries and the count says 2. Readers must go by the count, not the
    // block size. The minimum of 1 avoids asking for a block of no bytes.
    win::GlobalBlock list(win::allocBlock(std::max<size_t>(1, records.size()) * sizeof(VoceListaDatabase)));
    if (!list) {
      messErrore("G001", "", session);
      return nullptr;
    }
    LONG kept = 0;
    {
      // The lock ends with this scope, before the block is handed to the caller.
      Locked<VoceListaDatabase> entries(list.get());
      for (const catalogue::RecordCatalogo& r : records) {
        // Only an answer of exactly 1 admits a database; `kept` moves on for admitted ones alone,
        // so the entries stay without gaps.
        if (allowed(r.name.c_str(), session) != 1) continue;
        VoceListaDatabase& e = entries.get()[kept++];
        std::memcpy(e.name, r.name.c_str(), r.name.size() + 1);
        e.code = r.code;
        e.kind = r.kind;
      }
    }
    if (count) *count = kept;
    return list.release();
  });
}
