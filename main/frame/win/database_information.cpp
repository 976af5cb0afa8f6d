// Command 273: the dates, record total and folder of every catalogued
// database, read from the catalogue and each database's definition file.
// It needs no open database and leaves the current one as it was.
#include "database_information.h"

#include <windows.h>

#include <string>
#include <vector>

#include "frame.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/whole_file.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

// One line of the list with all that showEntry needs, so that moving through the list reads no
// file again.
struct DatabaseEntryShown {
  std::string name;
  // The label made from the database's code, shown as it is; the files are not opened through it.
  std::string folder;
  DatabaseInformation info;
};

struct InformationState {
  std::vector<DatabaseEntryShown> entries;
};

// The definitions' first bytes are enough: the dates and the total lie there.
constexpr size_t kDefinitionBytes = 1024;

// caricaInformazioniDatabase: false when a file could not be read (after its
// message, or quietly when the user gave up waiting).
bool loadInformation(HWND dialog, std::vector<DatabaseEntryShown>* out) {
  // One root serves for the catalogue and for every definition file of this run.
  const std::string root = win::readSession(program.session).databaseRoot;
  const std::string cataloguePath = systemFileName(root, catalogue::kFileName);
  const win::WholeFile file = win::readWholeFile(dialog, cataloguePath, program.session);
  if (!file) return false;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size());
  // The bytes are checked before readCatalogue walks them. A damaged catalogue is reported and no
  // entry is made from it.
  if (!catalogue::isSound(bytes)) {
    messErrore("F003", cataloguePath.c_str(), program.session);
    return false;
  }
  // Entries are added as each definition is read, so a false return can leave some behind in *out.
  // The dialog then closes without showing them.
  for (const catalogue::RecordCatalogo& r : catalogue::readCatalogue(bytes)) {
    const std::string path = databaseFileName(root, r.code, "fdef.def");
    win::WholeFileOptions options;
    // 64 << 20 is 67,108,864 bytes. This bounds the read, while the parsing below looks at no more
    // than kDefinitionBytes.
    options.limit = size_t(64) << 20;
    const win::WholeFile definition = win::readWholeFile(dialog, path, program.session, options);
    if (!definition) return false;
    // A short file must not be read past its end: 300 bytes give n = 300, while 5000 bytes give n
    // = 1024.
    const size_t n = std::min(definition.bytes.size(), kDefinitionBytes);
    out->push_back({r.name, databaseFolderLabel(r.code),
                    readDatabaseInformation({reinterpret_cast<const uint8_t*>(definition.bytes.data()), n})});
  }
  return true;
}

// The item's data, not its place in the list, is the index into the entries, so the right one is
// found even if the list orders its names. No selection gives a negative value and leaves the
// fields as they are.
void showEntry(HWND dialog, const InformationState& state) {
  const LPARAM index = win::selectedListData(GetDlgItem(dialog, IDC_DATABASE_LIST));
  if (index < 0 || static_cast<size_t>(index) >= state.entries.size()) return;
  const DatabaseEntryShown& e = state.entries[static_cast<size_t>(index)];
  win::setControlText(dialog, IDC_INFO_CREATED, formatDefinitionDate(e.info.created));
  win::setControlText(dialog, IDC_INFO_UPDATED, formatDefinitionDate(e.info.updated));
  win::setControlText(dialog, IDC_INFO_TOTAL, std::to_string(e.info.total));
  win::setControlText(dialog, IDC_INFO_FOLDER, e.folder);
}

}  // namespace

INT_PTR CALLBACK InfoDBase(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    win::DialogState<InformationState> state(dialog, message);
    switch (message) {
      case WM_INITDIALOG: {
        // The cursor is put back before the result is looked at, so that a failed load does not
        // leave the hourglass behind.
        const HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        const bool loaded = loadInformation(dialog, &state->entries);
        SetCursor(old);
        if (!loaded) {
          // Ending the dialog while it is still being set up means it never appears.
          EndDialog(dialog, 0);
          return TRUE;
        }
        HWND list = GetDlgItem(dialog, IDC_DATABASE_LIST);
        for (size_t k = 0; k < state->entries.size(); ++k) win::addListItem(list, state->entries[k].name, LPARAM(k));
        // A selection set by message sends no LBN_SELCHANGE, so the first entry has to be shown by
        // hand. With an empty catalogue neither call has an effect.
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        showEntry(dialog, *state);
        return TRUE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_DATABASE_LIST:
            if (HIWORD(wParam) == LBN_SELCHANGE && state) showEntry(dialog, *state);
            return TRUE;
          case IDOK:
          case IDCANCEL:
            EndDialog(dialog, 1);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  });
}

// The current code is noted before the dialog and compared afterwards. The session is locked just
// for these short steps, not while the dialog is open.
void informazioniDatabase(HWND frame) {
  int32_t code = 0;
  {
    Locked<SessioneDB> s(program.session);
    if (!s) return;
    code = s->databaseCode;
  }
  DialogBoxParamA(program.resources, "InfoDBase", frame, InfoDBase, 0);
  bool moved = false;
  {
    Locked<SessioneDB> s(program.session);
    if (!s) return;
    moved = s->databaseCode != code;
    if (moved) s->databaseCode = code;
  }
  // A code that was put back needs its definition read again. If that fails the code becomes 0, so
  // that the session does not claim a database it could not read.
  if (moved && leggiInfo(frame, program.session) <= 0) {
    Locked<SessioneDB> s(program.session);
    if (s) s->databaseCode = 0;
  }
}

}  // namespace tolmeris::frame
