// DuplicaProc: the modification window run as the duplication of a shown
// record. Its save writes the form's values as a new record into the
// hand-off file tolmdoc.tmp of the user's local folder and tells the main
// program to index it (0xD03); the record that was shown is never changed.
#include <windows.h>

#include <cstdio>

#include "carvix.h"
#include "duplicate_record.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/entry_host.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/unique_keys.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/waiting_file_system.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::carvix {

namespace {

constexpr UINT kIndexNewRecords = 0xD03;
constexpr char kTextFileName[] = "filetxt.tmp";

// Messages through the suite's message service; the wait for a busy file is
// the waiting file system's dialog, so a file still busy after it was given up.
class CarvixEntryHost final : public EntryHost {
 public:
  explicit CarvixEntryHost(HWND owner) : owner_(owner) {}
  void message(const char* code, const std::string& first, const std::string& second) override {
    carvix::message(code, first, second);
  }
  bool confirm(const char* code) override {
    win::GlobalBlock text(errore(code, "", library.session));
    if (!text) return true;
    return win::askYesNo(owner_, win::blockText(text.get()).c_str()) == IDYES;
  }
  bool waitForFile(const std::string&) override { return false; }

 private:
  HWND owner_;
};

// The open database's fields with their unique-key flags.
std::vector<definition::FieldEntry> campiDatabase() {
  const win::SessionSnapshot s = win::readSession(library.session);
  std::vector<definition::FieldEntry> fields;
  win::FieldTableView view(s.fieldTable);
  for (const TabellaCampi& f : view) {
    definition::FieldEntry e;
    e.name = win::entryText(f.name);
    e.code = win::entryText(f.code);
    e.type = static_cast<uint16_t>(f.type);
    e.length = static_cast<uint16_t>(f.length);
    e.number = static_cast<uint16_t>(f.number);
    e.checks.noDuplicates = f.noDuplicates != 0;
    e.checks.required = f.required != 0;
    fields.push_back(std::move(e));
  }
  return fields;
}

// The database's lookups, value lists and counters for the duplicate's save.
class DatabaseChecks final : public DuplicateChecks {
 public:
  DatabaseChecks(HWND dialog, FileSystem& fs, EntryHost& host, std::vector<definition::FieldEntry> fields)
      : dialog_(dialog),
        snapshot_(win::readSession(library.session)),
        db_{fs, databaseFileName(snapshot_.databaseRoot, snapshot_.databaseCode, ""), '\\', std::move(fields), host,
            std::string(), 0} {
    // databaseFileName ends the folder with its separator; the lookups add their own.
    if (!db_.folder.empty() && db_.folder.back() == '\\') db_.folder.pop_back();
  }

  int uniqueValues(const definition::FieldEntry& field, std::vector<std::string>& values) override {
    return entry::controllaUnicoLista(db_, field.number, values);
  }
  int uniqueValue(const definition::FieldEntry& field, const std::string& value) override {
    return entry::controllaUnico(db_, field.number, value);
  }

  // The number's form and its uniqueness first, then the counter of
  // fdef.def read and moved under the database lock, taken for that moment
  // only. A number below the counter is a gap that may be filled; one
  // beyond it is asked for. A lock refused (its message shown, or the wait
  // given up) refuses the save: without the counter moved, another user
  // saving at the same time could be given the same number.
  int autonumber(const definition::FieldEntry& field, const FieldSlot& slot, std::string& text) override {
    entry::AutonumberSlot number{slot.prefix, slot.digits, slot.counter};
    const int64_t n = entry::numeroCodiceAutomatico(field, number, text, db_.host);
    if (n < 0) return 0;
    if (entry::controllaUnico(db_, field.number, text) != 1) return 0;
    if (n < number.counter) return 1;
    if (n > number.counter && !db_.host.confirm("E023")) return 1;
    if (testLockLock(dialog_, library.owner, library.session) <= 0) return 0;
    struct Unlock {
      ~Unlock() { unlockDB(library.session); }
    } unlock;
    HANDLE lock = nullptr;
    {
      win::Locked<SessioneDB> block(library.session);
      if (block) lock = block->databaseLock;
    }
    std::unique_ptr<File> definitionFile = lock ? win::borrowedFile(lock) : nullptr;
    if (!definitionFile) {
      carvix::message("G001");
      return 0;
    }
    return entry::prendiNumeroAutomatico(
        *definitionFile, field, number, n, db_.host,
        [&](const std::string& code) { return entry::controllaUnico(db_, field.number, code); }, text);
  }

  int addToTable(const definition::FieldEntry& field, const std::vector<std::string>& values) override {
    if (field.type == kTable || field.type == kTableSpan)
      return values.empty() ? 1 : entry::aggiungiValoreTabella(db_, field.number, values.front());
    return entry::aggiungiTabella(db_, field.number, values);
  }

  // filetxt.tmp in the database's folder of the local root, the folder made
  // when missing; written beside and moved over the last one.
  int writeTextFile(const std::string& text, std::string* path) override {
    char folder[MAX_PATH + 32];
    std::snprintf(folder, sizeof folder, "%s\\tolm_%03d", snapshot_.localRoot.c_str(),
                  static_cast<int>(snapshot_.databaseCode));
    *path = std::string(folder) + "\\" + kTextFileName;
    CreateDirectoryA(folder, nullptr);
    if (!replaceFileContent(win::win32FileSystem(), *path, text)) {
      carvix::message("F002", *path);
      return 0;
    }
    return 1;
  }

  void message(const char* code, const std::string& insert) override { carvix::message(code, insert); }

 private:
  HWND dialog_;
  win::SessionSnapshot snapshot_;
  entry::EntryDatabase db_;
};

// `indicizzaDuplicato`: 1 written and handed to the main program, 0 not.
int indicizzaDuplicato(HWND dialog) {
  ModifySession* m = library.modify.get();
  if (!m) return 0;
  destroyEditor();
  if (!duplicatoNonVuoto(m->slots)) {
    win::messageBeep();
    message("E027");
    return 0;
  }
  const std::unique_ptr<FileSystem> waiting = win::makeWaitingFileSystem(dialog);
  CarvixEntryHost host(dialog);
  const std::vector<definition::FieldEntry> fields = campiDatabase();
  DatabaseChecks checks(dialog, *waiting, host, fields);
  std::string body;
  // Every value passes its checks before the hand-off file is touched.
  if (componiDuplicato(fields, m->slots, checks, &body) != DuplicateResult::composed) return 0;
  const win::SessionSnapshot s = win::readSession(library.session);
  const std::string path = s.localRoot + "\\" + fdati::kHandOffName;
  const std::string markPath = s.localRoot + "\\" + fdati::kHandOffMarkName;
  // What an entry's hand-off left unfinished is settled before its file is written over.
  if (!fdati::settleHandOff(*waiting, markPath, path, host)) return 0;
  if (fdati::writeHandOff(*waiting, path, body, host) != 1) return 0;
  HGLOBAL name = win::newText(path);
  if (!name) {
    message("G001");
    return 0;
  }
  if (!PostMessageA(library.owner, kIndexNewRecords, reinterpret_cast<WPARAM>(name), reinterpret_cast<LPARAM>(library.frame))) {
    GlobalFree(name);
    return 0;
  }
  return 1;
}

}  // namespace

bool creaToolbarDuplica(HWND frame) {
  return creaToolbar(frame, true);
}

void salvaDuplicato(HWND window) {
  ModifySession* m = library.modify.get();
  if (!m) return;
  if (!registraEditorCampo()) {
    if (m->editor) SetFocus(m->editor);
    return;
  }
  // An unchanged record is saved too.
  if (controllaRecordMod(window) != 0) {
    creaEditorCampoMod(window, false);
    return;
  }
  library.lastSave = static_cast<LONG>(DialogBoxParamA(library.resources, "ModProc", window, SalvaDuplicaProc, 0));
  if (library.lastSave != 1) {
    library.lastSave = 0;
    creaEditorCampoMod(window, false);
    return;
  }
  DestroyWindow(window);
}

}  // namespace tolmeris::carvix

using namespace tolmeris::carvix;

extern "C" LONG WINAPI DuplicaProc(HWND owner, HGLOBAL session) {
  return runFrame(owner, session, true);
}

extern "C" INT_PTR WINAPI DuplicaWndProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return frameProcedure(dialog, msg, wParam, lParam, true);
}

extern "C" INT_PTR WINAPI SalvaDuplicaProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  static bool paintDone = false;
  return saveNotice(dialog, msg, paintDone, [&]() -> INT_PTR { return indicizzaDuplicato(dialog); }, 0);
}
