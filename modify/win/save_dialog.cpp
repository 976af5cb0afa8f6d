// The save of the modification window: the record's values checked against
// the definition's rules ("ErrorBoxMod" lists the failures), then the
// notice "ModProc", which saves once it is on show: the database lock taken,
// the record rewritten under the journal, the lock kept for the caller
// after a save (it logs the change and gives the lock back).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "carvix.h"
#include "tolmeris/indexing/indexing_run.h"
#include "record_checks.h"
#include "record_save.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/thesaurus_tree.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/rule_failure_dialog.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/whole_file.h"
#include "tolmeris/win/waiting_file_system.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::carvix {

namespace {

constexpr UINT kStartSave = 0xD14;

class MessageHost final : public indexing::IndexingHost {
 public:
  void message(std::string_view code, std::string_view insert, std::string_view insert2) override {
    carvix::message(std::string(code).c_str(), std::string(insert), std::string(insert2));
  }
  void beep() override { win::messageBeep(); }
  // A dictionary value's key: its path's codes in the field's thesaurus,
  // the one its field table holds (loaded again when it made room for
  // another's). A path the thesaurus does not hold rejects the value.
  indexing::DictionaryAnswer translateDictionary(const definition::FieldEntry& field, std::string_view value,
                                                 std::string* key) override {
    HGLOBAL dictionary = nullptr;
    {
      win::FieldTableView table(win::readSession(library.session).fieldTable);
      if (const auto index = table.findName(field.name)) dictionary = table[*index].dictionary;
    }
    if (!dictionary || cercaDizionario(dictionary, library.session) != 1) return indexing::DictionaryAnswer::failed;
    std::string code(kTranslationCapacity, '\0');
    if (traduciLivelli(std::string(value).c_str(), code.data(), dictionary, library.session) != 1)
      return indexing::DictionaryAnswer::notFound;
    code.resize(std::strlen(code.c_str()));
    *key = std::move(code);
    return indexing::DictionaryAnswer::found;
  }
};

const Report report = [](const char* code, const std::string& insert, const std::string& insert2) {
  message(code, insert, insert2);
};

// The platform's order of two texts, for the rules of fields that are not numeric.
int localeOrder(const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, 0, a.c_str(), -1, b.c_str(), -1) - CSTR_EQUAL;
}

std::string databaseFolder() {
  const win::SessionSnapshot s = win::readSession(library.session);
  return databaseFileName(s.databaseRoot, s.databaseCode, "");
}

INT_PTR salvaSottoBlocco(ModifySession* m, const update::PreparedRewrite* prepared);

// `ModProc`'s save, once the notice is on show: the end code of the dialog.
INT_PTR salvaModifica(HWND dialog) {
  ModifySession* m = library.modify.get();
  if (!m) return kSaveFailed;
  FileSystem& fs = win::win32FileSystem();
  const std::string folder = databaseFolder();
  // Before the lock, so that a record gone needs no wait for it.
  records::RecordPnt entry;
  const int present = leggiPntRecord(fs, folder, m->record, &entry, report);
  if (present < 0) return kSaveFailed;
  if (present == 0) {
    message("Q037");
    return kSaveDeleted;
  }
  // The values are analysed before the lock, holding fdef.def as a reader
  // does; the save takes that analysis while it still holds.
  const win::SessionSnapshot s = win::readSession(library.session);
  MessageHost host;
  update::PreparedRewrite prepared;
  const bool isPrepared = update::prepareRewrite(
      fs, folder, static_cast<int16_t>(s.databaseCode), s.language == kLanguageGreek ? 1253 : 1252, host, m->record,
      [m](std::vector<FieldValue> stored) { return valoriDaSalvare(m->fields, m->slots, std::move(stored)); },
      &prepared);
  const LONG_PTR locked = testLockLock(dialog, library.owner, library.session);
  if (locked <= 0) return kSaveFailed;
  try {
    return salvaSottoBlocco(m, isPrepared ? &prepared : nullptr);
  } catch (...) {
    // The journal, if begun, stays without its mark for the replay.
    unlockDB(library.session);
    throw;
  }
}

// The save under the lock, which stays held only after a save.
INT_PTR salvaSottoBlocco(ModifySession* m, const update::PreparedRewrite* prepared) {
  // A file another user holds is waited for, as every shared file is; so is
  // an index that a reader holds while its new copy is moved over it.
  const std::unique_ptr<FileSystem> waiting = win::makeWaitingFileSystem(library.owner, true);
  FileSystem& fs = *waiting;
  const std::string folder = databaseFolder();
  HANDLE lock = nullptr;
  {
    win::Locked<SessioneDB> block(library.session);
    if (block) lock = block->databaseLock;
  }
  std::unique_ptr<File> held = lock ? win::borrowedFile(lock) : nullptr;
  auto definition = held ? indexing::readDefinitionFile(*held) : std::nullopt;
  if (!definition) {
    message("F003", folder + "fdef.def");
    unlockDB(library.session);
    return kSaveFailed;
  }
  const win::SessionSnapshot s = win::readSession(library.session);
  const Database db{fs,    folder, *definition, *held, static_cast<int16_t>(s.databaseCode),
                    s.language == kLanguageGreek ? 1253 : 1252};
  MessageHost host;
  std::vector<FieldValue> stored;
  int result = kSaveFailed;
  if (update::loadRecordValues(db, m->record, &stored, report)) {
    result = salvaRecordModificato(db, host, m->record, m->loadedEntry,
                                   valoriDaSalvare(m->fields, m->slots, std::move(stored)), report, nullptr,
                                   prepared);
  }
  held.reset();
  // After a save the caller gives the lock back.
  if (result != kSaveDone) unlockDB(library.session);
  return result;
}

}  // namespace

int leggiEntrataCaricata(ModifySession& m) {
  return leggiPntRecord(win::win32FileSystem(), databaseFolder(), m.record, &m.loadedEntry, report);
}

int controllaRecordMod(HWND window) {
  ModifySession* m = library.modify.get();
  if (!m) return -1;
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  const std::string path = databaseFolder() + "fdef.def";
  const win::WholeFile file = win::readWholeFile(window, path, library.session);
  SetCursor(previous ? previous : LoadCursorA(nullptr, IDC_ARROW));
  // A definition that cannot be read leaves the save to its own reading.
  if (!file) return 0;
  const entry::RecordRules rules = entry::leggiCondizioni(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size()));
  if (rules.status == entry::RulesStatus::inconsistent) {
    message("A048", "FDEF.DEF");
    return 0;
  }
  if (rules.status == entry::RulesStatus::damaged) {
    message("F003", path);
    return -1;
  }
  const auto failures = verificaControlliMod(rules, m->slots, localeOrder);
  if (failures.empty()) return 0;
  win::RuleFailureList list{m->caption, {}};
  for (const entry::RuleFailure& f : failures) list.failures.push_back({f.fieldName, f.message});
  DialogBoxParamA(library.resources, "ErrorBoxMod", window, ErrorModProc, reinterpret_cast<LPARAM>(&list));
  return static_cast<int>(failures.size());
}

INT_PTR saveNotice(HWND dialog, UINT msg, bool& paintDone, const std::function<INT_PTR()>& save, INT_PTR failed) {
  return win::guardDialog(
      dialog, library.session,
      [&]() -> INT_PTR {
        switch (msg) {
          case WM_INITDIALOG:
            paintDone = false;
            return TRUE;
          case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(dialog, &paint);
            if (!paintDone) {
              paintDone = true;
              PostMessageA(dialog, kStartSave, 0, 0);
            }
            EndPaint(dialog, &paint);
            return TRUE;
          }
          case kStartSave: {
            HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
            const INT_PTR result = save();
            SetCursor(previous ? previous : LoadCursorA(nullptr, IDC_ARROW));
            EndDialog(dialog, result);
            return TRUE;
          }
          default:
            return FALSE;
        }
      },
      failed);
}

}  // namespace tolmeris::carvix

using namespace tolmeris::carvix;

extern "C" INT_PTR WINAPI ErrorModProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  static constexpr tolmeris::win::RuleFailureControls kControls{IDC_ERRORS_SUMMARY, IDC_ERRORS_LIST, IDC_ERRORS_CLOSE};
  return tolmeris::win::ruleFailureDialog(dialog, msg, wParam, lParam, library.session, kControls);
}

extern "C" INT_PTR WINAPI ModProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  static bool paintDone = false;
  return saveNotice(dialog, msg, paintDone, [&]() -> INT_PTR { return salvaModifica(dialog); }, kSaveFailed);
}
