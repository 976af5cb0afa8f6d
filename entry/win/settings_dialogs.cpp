// The entry settings of a database, edited by an administrator: the fields
// that propose the previous record's value ("Duplica"), the default values
// ("Default") and the help texts ("MessaggiEntry"), each through an export
// that the main program calls with its frame and session; and the help of a
// caption clicked in the entry form.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "entry_settings.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/entry/field_help.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/waiting_file_system.h"
#include "vessin.h"

namespace tolmeris::entry {

using win::Locked;

namespace {

// The file name put into the "F002" message, not the one used to open the file; that comes from
// settingsPath.
constexpr char kSettingsInsert[] = "TOLMDATA.IND";

// An invalid session gives an empty path, which the callers pass on to the file functions as it
// is.
std::string settingsPath() {
  const win::SessionSnapshot s = win::readSession(library.session);
  return s.valid ? databaseFileName(s.databaseRoot, s.databaseCode, "TolmData.ind") : std::string();
}

// The field-table entry of the field named `name`.
std::optional<definition::FieldEntry> fieldNamed(const std::string& name) {
  // Each call fetches the field table anew and returns a copy of the entry, so the result stays
  // valid after the table is gone. The first entry with the name wins.
  for (definition::FieldEntry& f : entryFieldTable())
    if (f.name == name) return f;
  return std::nullopt;
}

// Calls `change` on every field slot (never a caption's) of the open
// settings session; the slots changed are written back.
template <typename Change>
void eachFieldSlot(Change&& change) {
  // Both locks last for the whole loop, so the callback runs with the session and its slots locked
  // and can change a slot in place through its reference.
  Locked<EntrySession> e(library.entrySession);
  if (!e) return;
  Locked<FieldSlot> slots(e->slots);
  for (int32_t i = 0; slots && i < e->slotCount; ++i)
    if (slots.get()[i].type != kCaptionSlot) change(slots.get()[i]);
}

// The types that can have a default text. The "Default" dialog uses this twice: to fill its list
// from the slots, and again on the field table's type before storing.
bool takesDefault(int32_t type) {
  return type == kFullText || type == kFullTextNotIndexed || type == kAlphanumeric ||
         type == kAlphanumericNotIndexed || type == kAlphanumericSpan;
}

// A failure is always told. A wait that the user gave up is told just when the caller asks for it,
// and a written outcome stays silent.
void report(SettingsUpdate outcome, bool reportGivingUp) {
  if (outcome == SettingsUpdate::failed || (outcome == SettingsUpdate::busy && reportGivingUp))
    messErrore("F002", kSettingsInsert, library.session);
}

// The database lock, held from the read of the settings file to the move
// of its new copy: every writer of the file (these dialogs, the definition's
// field changes) takes it, so that two changes made at once both stand.
class SettingsLock {
 public:
  explicit SettingsLock(HWND owner) : result_(testLockLock(owner, owner, library.session)) {}
  // Unlocks only what was obtained: a refused or cancelled wait leaves result_ at 0 or below, and
  // nothing may be released then.
  ~SettingsLock() {
    if (held()) unlockDB(library.session);
  }
  // Not copyable, because a second object with the same result would release the lock twice.
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;
  bool held() const { return result_ > 0; }
  bool givenUp() const { return result_ == kWaitCancelled; }

 private:
  LONG_PTR result_;
};

// One change of the settings file under the database lock, waiting in the
// dialog owned by `owner` while another user holds the lock or the file.
// True when it was written.
template <typename Edit>
bool change(HWND owner, Edit&& edit, bool reportGivingUp) {
  // Declared before the file system, the lock is destroyed after it, so the files are let go while
  // the database is still locked.
  const SettingsLock lock(owner);
  if (!lock.held()) {
    // A lock that could not be had was reported by the lock itself.
    if (lock.givenUp()) report(SettingsUpdate::busy, reportGivingUp);
    return false;
  }
  const auto files = win::makeWaitingFileSystem(owner, true);
  // The edit gets the file's current bytes and returns the new ones. It works on what is read
  // under the lock, not on a copy the dialog read earlier, so another user's change in between is
  // kept.
  const SettingsUpdate outcome = aggiornaTolmData(*files, settingsPath(), std::forward<Edit>(edit));
  report(outcome, reportGivingUp);
  return outcome == SettingsUpdate::written;
}

// The file's bytes, read with no other user sharing it; nullopt after its
// message (a wait given up is reported too).
std::optional<std::string> readSettings(HWND owner) {
  const auto files = win::makeWaitingFileSystem(owner);
  std::string bytes;
  const SettingsUpdate outcome = leggiTolmData(*files, settingsPath(), &bytes);
  // For a read too, written is the value that means success.
  if (outcome == SettingsUpdate::written) return bytes;
  report(outcome, true);
  return std::nullopt;
}

// An empty string stands for "nothing selected", and the callers test for that instead of for
// LB_ERR.
std::string selectedName(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_ENTRY_SETTINGS_FIELD_LIST);
  const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
  return selected == LB_ERR ? std::string() : win::listItemText(list, selected);
}

void clearText(HWND dialog) {
  SetDlgItemTextA(dialog, IDC_ENTRY_SETTINGS_TEXT, "");
}

void focusText(HWND dialog) {
  SetFocus(GetDlgItem(dialog, IDC_ENTRY_SETTINGS_TEXT));
}

// ---- "Duplica" ----

// Writes the slots' flags into their entries.
int salvaStessiDati(HWND dialog) {
  // The flags are collected before the lock is taken, from the slots that the dialog has just
  // updated. Slots know names and the file knows codes, so the field table links the two; a slot
  // whose name is not in the table is left out.
  std::vector<PreviousValueFlag> flags;
  const std::vector<definition::FieldEntry> fields = entryFieldTable();
  eachFieldSlot([&](const FieldSlot& slot) {
    for (const definition::FieldEntry& f : fields)
      if (f.name == slot.name) flags.push_back({f.code, slot.previousValue == 1});
  });
  const size_t count = fields.size();
  // This edit always yields a value, since the new file text is wrapped in an optional here. The
  // final true asks for a message when the user gives up waiting.
  return change(
             dialog, [&](std::string_view file) { return std::optional(conStessiDati(file, count, flags)); }, true)
             ? 1
             : 0;
}

INT_PTR duplica(HWND dialog, UINT message, WPARAM wParam) {
  HWND list = GetDlgItem(dialog, IDC_ENTRY_SETTINGS_FIELDS);
  switch (message) {
    case WM_INITDIALOG: {
      std::vector<std::string> chosen;
      eachFieldSlot([&](const FieldSlot& slot) {
        win::addListItem(list, slot.name);
        if (slot.previousValue == 1) chosen.push_back(slot.name);
      });
      // Names are marked in a second pass, once the list is full, and found by their text:
      // captions are skipped and a list box may sort, so a slot's index is not its place in the
      // list.
      for (const std::string& name : chosen) {
        const LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(name.c_str()));
        if (at != LB_ERR) SendMessageA(list, LB_SETSEL, TRUE, at);
      }
      SetFocus(list);
      // FALSE tells the dialog manager that the focus has been set here; TRUE would move it to the
      // default control.
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        eachFieldSlot([&](FieldSlot& slot) {
          const LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(slot.name));
          // LB_GETSEL gives a positive number for a selected item, 0 for one that is not and
          // LB_ERR (-1) on error, so the comparison with 0 treats an error as not selected.
          slot.previousValue = at != LB_ERR && SendMessageA(list, LB_GETSEL, at, 0) > 0 ? 1 : 0;
        });
        // The dialog closes only after the file was written. Otherwise it stays open with its
        // selection, and the next OK computes the flags again from the list.
        if (salvaStessiDati(dialog)) EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// ---- "Default" ----

void setSlotDefault(const std::string& name, const std::optional<std::string>& text) {
  eachFieldSlot([&](FieldSlot& slot) {
    if (name != slot.name) return;
    if (slot.defaultText) GlobalFree(slot.defaultText);
    slot.defaultText = text ? win::newText(*text) : nullptr;
  });
}

bool slotHasDefault(const std::string& name) {
  bool has = false;
  eachFieldSlot([&](const FieldSlot& slot) { has = has || (name == slot.name && slot.defaultText); });
  return has;
}

// The field's default in the text box; a beep when it has none.
int mostraDefault(HWND dialog, const std::string& name) {
  const std::optional<definition::FieldEntry> field = fieldNamed(name);
  if (!field) return 0;
  const std::optional<std::string> file = readSettings(dialog);
  if (!file) return 0;
  const size_t count = entryFieldTable().size();
  const std::vector<FieldSettings> settings =
      leggiDatiCampi({reinterpret_cast<const uint8_t*>(file->data()), file->size()}, count);
  // Codes are compared at exactly three characters, cut or padded with spaces: "12" is looked for
  // as "12 ". Without the padding a shorter code would not equal the stored key.
  std::string key = field->code.substr(0, 3);
  key.resize(3, ' ');
  const auto entry =
      std::find_if(settings.begin(), settings.end(), [&](const FieldSettings& s) { return s.code == key; });
  if (entry == settings.end() || !entry->defaultText) {
    win::messageBeep();
    clearText(dialog);
    return 1;
  }
  // The text is set before the focus moves to its box, which lets the user edit it at once.
  win::setControlText(dialog, IDC_ENTRY_SETTINGS_TEXT, *entry->defaultText);
  focusText(dialog);
  return 1;
}

INT_PTR CALLBACK changeDef(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, library.session, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      const std::vector<definition::FieldEntry> fields = entryFieldTable();
      // The parameter is the field's index in the table, which is fetched again here, hence the
      // range check. Without a question text the dialog ends with 0, which salvaDefault takes as
      // "do not replace".
      const size_t index = static_cast<size_t>(lParam);
      win::GlobalBlock text(
          index < fields.size() ? errore("E008", fields[index].name.c_str(), library.session) : nullptr);
      if (!text) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      win::setControlText(dialog, IDC_ENTRY_SETTINGS_QUESTION, win::blockText(text.get()));
      return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
      EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
      return TRUE;
    }
    return FALSE;
  });
}

// The checks run from cheap to costly, and the file is written last: a selected name, a text, a
// known field, a type that takes a default, the consent to replace, the length. Returns 0 when a
// check or the write fails.
int salvaDefault(HWND dialog) {
  const std::string name = selectedName(dialog);
  if (name.empty()) return 0;
  const std::string text = win::controlText(dialog, IDC_ENTRY_SETTINGS_TEXT);
  if (text.empty()) {
    win::messageBeep();
    return 0;
  }
  const std::vector<definition::FieldEntry> fields = entryFieldTable();
  const auto field =
      std::find_if(fields.begin(), fields.end(), [&](const definition::FieldEntry& f) { return f.name == name; });
  if (field == fields.end()) return 0;
  if (!takesDefault(field->type)) {
    messErrore("E007", "", library.session);
    clearText(dialog);
    return 0;
  }
  if (slotHasDefault(name)) {
    const INT_PTR replace = DialogBoxParamA(resourceLibrary(), "ChangeDef", dialog, changeDef,
                                            static_cast<LPARAM>(field - fields.begin()));
    // Declining to replace is not a failure: 1 is returned, and both the file and the slot keep
    // the old default.
    if (replace != 1) return 1;
  }
  // The limit is inclusive. With a field length of 10, a text of 10 characters passes and one of
  // 11 is refused, with "10" put into the message.
  if ((field->type == kAlphanumeric || field->type == kAlphanumericSpan) && text.size() > field->length) {
    messErrore("D008", std::to_string(field->length).c_str(), library.session);
    return 0;
  }
  const size_t count = fields.size();
  if (!change(
          dialog, [&](std::string_view file) { return conTestoDefault(file, count, field->code, text); }, false))
    return 0;
  // The slot follows the file once the write has succeeded, so the next slotHasDefault in this
  // dialog agrees with what is stored.
  setSlotDefault(name, text);
  return 1;
}

// An empty text box also refuses the removal, so a default has to be on the screen, or some text
// typed, before it can be removed.
int cancellaDefault(HWND dialog) {
  const std::string name = selectedName(dialog);
  if (win::controlText(dialog, IDC_ENTRY_SETTINGS_TEXT).empty() || name.empty()) {
    win::messageBeep();
    return 0;
  }
  const std::optional<definition::FieldEntry> field = fieldNamed(name);
  if (!field) return 0;
  const size_t count = entryFieldTable().size();
  // The same edit as for storing, with nullopt in place of the text to mean removal. Here a wait
  // given up is reported, while salvaDefault passes false and stays silent about it.
  if (!change(
          dialog, [&](std::string_view file) { return conTestoDefault(file, count, field->code, std::nullopt); },
          true))
    return 0;
  setSlotDefault(name, std::nullopt);
  clearText(dialog);
  focusText(dialog);
  return 1;
}

void showDatabaseName(HWND dialog) {
  win::setControlText(dialog, IDC_ENTRY_SETTINGS_DATABASE, win::readSession(library.session).databaseName);
}

INT_PTR defaultDialog(HWND dialog, UINT message, WPARAM wParam) {
  HWND list = GetDlgItem(dialog, IDC_ENTRY_SETTINGS_FIELD_LIST);
  switch (message) {
    case WM_INITDIALOG:
      showDatabaseName(dialog);
      eachFieldSlot([&](const FieldSlot& slot) {
        // Fields of other types never enter the list, so they cannot be picked here.
        if (takesDefault(slot.type)) win::addListItem(list, slot.name);
      });
      SendMessageA(list, LB_SETCURSEL, 0, 0);
      focusText(dialog);
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_ENTRY_SETTINGS_FIELD_LIST:
          if (HIWORD(wParam) != LBN_SELCHANGE && HIWORD(wParam) != LBN_DBLCLK) return FALSE;
          // The box is cleared before the new field is read, so the previous field's text does not
          // stay there if the read fails.
          clearText(dialog);
          if (!selectedName(dialog).empty()) mostraDefault(dialog, selectedName(dialog));
          focusText(dialog);
          return TRUE;
        case IDC_ENTRY_SETTINGS_STORE:
          salvaDefault(dialog);
          focusText(dialog);
          return TRUE;
        case IDC_ENTRY_SETTINGS_REMOVE:
          cancellaDefault(dialog);
          focusText(dialog);
          return TRUE;
        case IDOK:
        // OK and Cancel end alike: the store and remove buttons have already written their
        // changes, and nothing is left to save or undo.
        case IDCANCEL:
          EndDialog(dialog, 1);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// ---- "MessaggiEntry" ----

int leggiAiuto(HWND dialog, const std::string& name) {
  const std::optional<definition::FieldEntry> field = fieldNamed(name);
  if (!field) return 0;
  const std::optional<std::string> file = readSettings(dialog);
  if (!file) return 0;
  const FieldHelp help = testoAiutoCampo({reinterpret_cast<const uint8_t*>(file->data()), file->size()},
                                         entryFieldTable().size(), field->code);
  if (help.result == FieldHelp::Result::noEntry) return 1;
  // A text that lies outside the file counts as none.
  if (help.result != FieldHelp::Result::text) {
    win::messageBeep();
    focusText(dialog);
    return 1;
  }
  win::setControlText(dialog, IDC_ENTRY_SETTINGS_TEXT, help.text);
  return 1;
}

int salvaAiuto(HWND dialog) {
  const std::string name = selectedName(dialog);
  const std::string text = win::controlText(dialog, IDC_ENTRY_SETTINGS_TEXT);
  // Nothing selected or nothing typed ends quietly here, without the beep that cancellaAiuto gives
  // in the same case.
  if (name.empty() || text.empty()) return 0;
  const std::optional<definition::FieldEntry> field = fieldNamed(name);
  if (!field) return 0;
  const size_t count = entryFieldTable().size();
  return change(
             dialog, [&](std::string_view file) { return conTestoAiuto(file, count, field->code, text); }, false)
             ? 1
             : 0;
}

int cancellaAiuto(HWND dialog) {
  const std::string name = selectedName(dialog);
  if (win::controlText(dialog, IDC_ENTRY_SETTINGS_TEXT).empty() || name.empty()) {
    win::messageBeep();
    return 0;
  }
  const std::optional<definition::FieldEntry> field = fieldNamed(name);
  if (!field) return 0;
  const size_t count = entryFieldTable().size();
  // Help texts are not kept in the slots, so a successful write needs no second step as the
  // defaults do. leggiAiuto finds the change in the file at the next selection.
  return change(
             dialog, [&](std::string_view file) { return conTestoAiuto(file, count, field->code, std::nullopt); },
             true)
             ? 1
             : 0;
}

INT_PTR messaggi(HWND dialog, UINT message, WPARAM wParam) {
  HWND list = GetDlgItem(dialog, IDC_ENTRY_SETTINGS_FIELD_LIST);
  switch (message) {
    case WM_INITDIALOG:
      showDatabaseName(dialog);
      eachFieldSlot([&](const FieldSlot& slot) { win::addListItem(list, slot.name); });
      SendMessageA(list, LB_SETCURSEL, 0, 0);
      // LB_SETCURSEL sends no notification to the dialog. The selection message is therefore sent
      // by hand, and it loads the first field's help before the dialog appears.
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ENTRY_SETTINGS_FIELD_LIST, LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
      focusText(dialog);
      return FALSE;
    // By default a dialog turns WM_CLOSE into IDCANCEL, which this one ignores. Without this case
    // the window's close command would do nothing.
    case WM_CLOSE:
      EndDialog(dialog, 1);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_ENTRY_SETTINGS_FIELD_LIST:
          if (HIWORD(wParam) != LBN_SELCHANGE) return FALSE;
          clearText(dialog);
          if (!selectedName(dialog).empty()) leggiAiuto(dialog, selectedName(dialog));
          focusText(dialog);
          return TRUE;
        case IDC_ENTRY_SETTINGS_STORE:
          salvaAiuto(dialog);
          focusText(dialog);
          return TRUE;
        case IDC_ENTRY_SETTINGS_REMOVE:
          cancellaAiuto(dialog);
          // The box is cleared whatever cancellaAiuto returned, so after a removal that failed the
          // text is gone from the screen but still in the file.
          clearText(dialog);
          focusText(dialog);
          return TRUE;
        case IDOK:
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:  // Escape leaves the texts on the screen
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// Runs one settings dialog on a settings session of its own: the form's
// slots and the file's flags and defaults loaded, freed in every case. 1 when
// the dialog was shown.
LONG runSettings(HWND owner, HGLOBAL session, const char* name, DLGPROC procedure) {
  library.session = session;
  // The old handle is dropped first, so that the one read after creaSessioneEntry is the session
  // made for this dialog. The dialog procedures reach it through library, not through a parameter.
  library.entrySession = nullptr;
  if (!creaSessioneEntry()) return 0;
  HGLOBAL entrySession = library.entrySession;
  // Starts at the value DialogBoxParamA returns on failure, so a layout or settings file that does
  // not load gives 0 in the end, just like a dialog that could not be created.
  INT_PTR shown = -1;
  if (caricaLayoutEntry(nullptr, entrySession)) {
    if (apriTolmData(owner)) shown = DialogBoxParamA(resourceLibrary(), name, owner, procedure, 0);
    win::guardCleanup([&] { liberaSessioneEntry(nullptr, entrySession); });
  }
  library.entrySession = nullptr;
  // A dialog that was cancelled ended with 0, not -1, and therefore still counts as shown.
  return shown == -1 ? 0 : 1;
}

}  // namespace

int mostraAiutoCampo(HWND window, int x, int y) {
  std::string name;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e) return 0;
    Locked<FieldSlot> slots(e->slots);
    // The search stops at the first visible caption with a name under the point. Both edges belong
    // to the caption: with x 10 and width 50, the points 10 to 60 hit it.
    for (int32_t i = 0; slots && i < e->slotCount && name.empty(); ++i) {
      const FieldSlot& s = slots.get()[i];
      if (s.type == kCaptionSlot && s.accessMode != kHidden && x >= s.x && x <= s.x + s.width && y >= s.y &&
          y <= s.y + s.height)
        name = s.name;
    }
  }
  // The name was copied out, so the locks are already released when the help is looked up and
  // shown. A click outside the captions ends here with 0.
  if (name.empty()) return 0;
  const std::vector<definition::FieldEntry> fields = entryFieldTable();
  const auto field =
      std::find_if(fields.begin(), fields.end(), [&](const definition::FieldEntry& f) { return f.name == name; });
  // A caption gives help only when its name is also the name of a field; other captions are plain
  // text and return 0.
  if (field == fields.end()) return 0;
  return mostraTestoAiuto(window, library.session, fields.size(), field->code);
}

}  // namespace tolmeris::entry

using namespace tolmeris;

// The last parameter is left unnamed because runSettings passes 0. The dialog's data comes from
// library, which has to be set before the dialog opens.
INT_PTR CALLBACK Duplica(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, entry::library.session, [&] { return entry::duplica(dialog, message, wParam); });
}

INT_PTR CALLBACK Default(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, entry::library.session,
                          [&] { return entry::defaultDialog(dialog, message, wParam); });
}

INT_PTR CALLBACK Messaggi(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, entry::library.session, [&] { return entry::messaggi(dialog, message, wParam); });
}

// The three exports differ just in the dialog template and its procedure; session set-up and
// release are shared in runSettings. The result tells whether the dialog was shown, not whether
// anything was saved.
LONG WINAPI stessiDati(HWND owner, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG { return entry::runSettings(owner, session, "Duplica", Duplica); });
}

LONG WINAPI datiDefault(HWND owner, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG { return entry::runSettings(owner, session, "Default", Default); });
}

LONG WINAPI delucidazioni(HWND owner, HGLOBAL session) {
  return win::guardExport(0, session,
                          [&]() -> LONG { return entry::runSettings(owner, session, "MessaggiEntry", Messaggi); });
}
