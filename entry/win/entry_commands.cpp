// The commands of the entry form: save and rewrite (with the record's rules
// checked first and the fields that break them listed in "ErrorBox"),
// paging through the stored records, go to, delete, the hand-off of the
// shown record to indexing and its end, the Ctrl keys, and the question
// before unsaved input is dropped.
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "entry_host.h"
#include "entry_settings.h"
#include "image_field.h"
#include "tolmeris/entry/image_naming.h"
#include "record_body.h"
#include "tolmeris/entry/record_rules.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/unique_keys.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/question_dialog.h"
#include "tolmeris/win/record_number_dialog.h"
#include "tolmeris/win/rule_failure_dialog.h"
#include "tolmeris/win/whole_file.h"
#include "tolmeris/win/win32_file_system.h"
#include "tolmeris/entry/value_checks.h"
#include "value_nodes.h"
#include "vessin.h"

namespace tolmeris::entry {

using win::Locked;

namespace {

// Whether the slots hold a record loaded for a print run that the form does
// not show (its editor, counter and painting are of the record before).
bool g_slotsUnshown = false;

constexpr UINT kIndexNewRecords = 0xD03;
constexpr int kFieldNumberLimit = 4;  // characters of the go-to box

// The database folder and the local root of the open session.
struct Folders {
  std::string database, localRoot;
};
Folders folders() {
  Locked<SessioneDB> s(library.session);
  if (!s) return {};
  return {databaseFolder(win::blockText(s->databaseRoot), s->databaseCode), win::blockText(s->localRoot)};
}

std::string messageText(const char* code, const std::string& insert = {}) {
  win::GlobalBlock text(errore(code, insert.c_str(), library.session));
  return text ? win::blockText(text.get()) : std::string();
}

// ---- The slots of the form ----

// A copy of the session block and the slots, written back by `store()`.
class Form {
 public:
  Form() : session_(library.entrySession) {
    if (!session_) return;
    slotsBlock_ = session_->slots;
    Locked<FieldSlot> s(slotsBlock_);
    if (s) slots_.assign(s.get(), s.get() + session_->slotCount);
  }
  explicit operator bool() const { return static_cast<bool>(session_); }
  EntrySession& session() { return *session_.get(); }
  std::vector<FieldSlot>& slots() { return slots_; }
  FieldSlot* slotNamed(const std::string& name) {
    for (FieldSlot& s : slots_)
      if (s.type != kCaptionSlot && name == s.name) return &s;
    return nullptr;
  }
  ~Form() {
    Locked<FieldSlot> s(slotsBlock_);
    if (s) std::copy(slots_.begin(), slots_.end(), s.get());
  }

 private:
  Locked<EntrySession> session_;
  HGLOBAL slotsBlock_ = nullptr;
  std::vector<FieldSlot> slots_;
};

void freeValue(FieldSlot& slot) {
  if (!slot.value) return;
  if (keepsValueList(slot.type)) {
    liberaListaValori(slot.value);
  } else {
    GlobalFree(slot.value);
  }
  slot.value = nullptr;
}

FormValue valueOf(const FieldSlot& slot) {
  FormValue v;
  v.type = slot.type;
  if (keepsValueList(slot.type)) {
    v.items = valueTexts(slot.value);
  } else if (slot.value) {
    v.text = win::blockText(slot.value);
  }
  return v;
}

bool setValue(FieldSlot& slot, const FormValue& v) {
  freeValue(slot);
  const size_t size = slot.length > 0 ? static_cast<size_t>(slot.length) + 1 : 0;
  if (keepsValueList(slot.type)) return v.items.empty() || appendValues(&slot.value, v.items, size);
  if (!v.text) return true;
  slot.value = win::newText(*v.text);
  return slot.value != nullptr;
}

std::vector<FormValue> formValues(Form& form) {
  std::vector<FormValue> values;
  for (const FieldSlot& s : form.slots())
    if (s.type != kCaptionSlot) values.push_back(valueOf(s));
  return values;
}

bool isNewRecord(const EntrySession& e) {
  return e.currentRecord == e.recordCount + 1;
}

// Whether the first box of the form takes the focus itself after a move.
bool firstBoxTakesFocus(int type) {
  switch (type) {
    case kAlphanumeric:
    case kAlphanumericNotIndexed:
    case kCurrency:
    case kInteger:
    case kDecimal:
    case kOleObject:
    case kDbLink:
    case kAlphanumericSpan:
    case kDbLinkSpan:
      return true;
    default:
      return false;
  }
}

void focusFirstBox(HWND window) {
  int firstType = 0;
  {
    Form form;
    if (!form || form.slots().empty()) return;
    firstType = form.slots().front().type;
  }
  if (!firstBoxTakesFocus(firstType)) return;
  if (HWND box = GetDlgItem(window, 101)) SetFocus(box);
}

// The current box: the first editable one from the start of the form.
void firstEditableBox(HWND window) {
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e) return;
    e->currentSlot = 0;
  }
  if (prossimoCampo(library.entrySession, 0) < 0) {
    Locked<EntrySession> e(library.entrySession);
    if (e) e->currentSlot = kNoSlot;
  }
  ricreaEditoreCorrente(window);
}

void syncPosition() {
  fdati::Store* store = entryStore();
  if (!store) return;
  const fdati::Position& p = store->position();
  Locked<EntrySession> e(library.entrySession);
  if (!e) return;
  e->recordCount = p.count;
  e->currentRecord = p.current;
  e->recordStart = p.lastStart;
  e->directoryBlock = p.lastDirectory;
}

// aggiornaDopoCambio: the counter, the form repainted, the first box current.
void aggiornaDopoCambio(HWND window) {
  mostraContatore(library.entrySession);
  mostraPrimaImmagine(window);
  firstEditableBox(window);
  InvalidateRect(window, nullptr, TRUE);
}

// mostraRecord: a new record after the stored ones. Boxes that keep the
// previous record's value keep it; default texts and automatic numbers are
// proposed anew.
void mostraRecord(HWND window) {
  {
    Form form;
    if (!form) return;
    for (FieldSlot& s : form.slots()) {
      if (s.type == kCaptionSlot) continue;
      if (s.previousValue == 0) freeValue(s);
      if (s.previousValue == 0 || s.previousValue == 1) {
        if (s.defaultText) {
          FormValue v;
          v.type = s.type;
          if (keepsValueList(s.type))
            v.items = {win::blockText(s.defaultText)};
          else
            v.text = win::blockText(s.defaultText);
          setValue(s, v);
        }
      }
      if (s.type == kAutonumber && s.previousValue == 0) {
        freeValue(s);
        s.value = win::newText(proposedAutonumber(s.prefix, s.digits, s.counter));
      }
      s.modified = 0;
    }
    form.session().currentRecord = form.session().recordCount + 1;
    form.session().scrollPosition = 0;
  }
  g_slotsUnshown = false;
  mostraContatore(library.entrySession);
  mostraPrimaImmagine(window);
  firstEditableBox(window);
  InvalidateRect(window, nullptr, TRUE);
}

// ---- The field table and the database as the checks of a record see them ----

std::vector<definition::FieldEntry> fieldTable() {
  HGLOBAL table = nullptr;
  {
    Locked<SessioneDB> s(library.session);
    if (!s) return {};
    table = s->fieldTable;
  }
  std::vector<definition::FieldEntry> fields;
  win::FieldTableView view(table);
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

// ---- Validation ----

// The locale order of the platform for the rules of text fields.
int localeOrder(const std::string& a, const std::string& b) {
  return lstrcmpA(a.c_str(), b.c_str());
}

INT_PTR CALLBACK errorListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

void mostraErrori(HWND owner, const std::vector<RuleFailure>& failures) {
  win::RuleFailureList list;
  {
    Locked<EntrySession> e(library.entrySession);
    if (e) list.title.assign(e->title, strnlen(e->title, sizeof e->title));
  }
  for (const RuleFailure& f : failures) list.failures.push_back({f.fieldName, f.message});
  DialogBoxParamA(resourceLibrary(), "ERRORBOX", owner, errorListProc, reinterpret_cast<LPARAM>(&list));
}

}  // namespace

int controllaRecord(HWND owner) {
  HWND editor = nullptr;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e) return -1;
    editor = e->editor;
  }
  // The current editor's text is collected into its slot first, in the form
  // that a save stores: the rules check the slots alone.
  if (editor && leggiValoreCampo(editor, library.entrySession) < 1) return -1;
  const std::string path = folders().database + "\\fdef.def";
  const win::WholeFile file = win::readWholeFile(owner, path, library.session);
  if (!file) return -1;
  const RecordRules rules = leggiCondizioni({reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size()});
  if (rules.status == RulesStatus::inconsistent) {
    messErrore("E005", "", library.session);
    return -1;
  }
  if (rules.status == RulesStatus::damaged) {
    messErrore("F003", path.c_str(), library.session);
    return -1;
  }
  std::vector<std::optional<std::string>> values(rules.fields.size());
  {
    Form form;
    if (!form) return -1;
    for (size_t i = 0; i < rules.fields.size(); ++i) {
      FieldSlot* slot = form.slotNamed(rules.fields[i].name);
      if (!slot) continue;
      if (keepsValueList(slot->type)) {
        values[i] = joinedValues(slot->value);
      } else if (slot->value) {
        values[i] = win::blockText(slot->value);
      }
    }
  }
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  const std::vector<RuleFailure> failures = verificaCondizioni(rules, values, localeOrder);
  SetCursor(previous);
  if (!failures.empty()) mostraErrori(owner, failures);
  return static_cast<int>(failures.size());
}

namespace {

INT_PTR CALLBACK errorListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  static constexpr win::RuleFailureControls kControls{IDC_ENTRY_ERROR_COUNT, IDC_ENTRY_ERROR_LIST, IDC_ENTRY_ERROR_OK};
  return win::ruleFailureDialog(dialog, message, wParam, lParam, library.session, kControls);
}

// ---- The record body from the form ----

enum class BodyUse { append, rewrite, handOff };

bool isUniqueExempt(int type) {
  return type == kFullText || type == kFullTextNotIndexed || type == kAlphanumericNotIndexed ||
         type == kAutomaticCode || type == kAutonumber;
}

// The form's record as a body, every value passing the checks of its field
// first: values that must not repeat, the file of a text-file field, the
// value lists of table fields, the number of an autonumber field. False
// after a message; the form keeps its values.
bool composeRecord(BodyUse use, std::string* body) {
  fdati::Store* store = entryStore();
  if (!store) return false;
  const std::vector<definition::FieldEntry> fields = fieldTable();
  Form form;
  if (!form) return false;
  EntryDatabase db{win::win32FileSystem(),
                   folders().database,
                   '\\',
                   fields,
                   win32EntryHost(),
                   store->files().store,
                   use == BodyUse::rewrite ? form.session().currentRecord : 0};
  std::vector<std::string> values;
  for (const definition::FieldEntry& f : fields) {
    FieldSlot* slot = f.type == kAutomaticCode ? nullptr : form.slotNamed(f.name);
    if (!slot) {
      values.emplace_back();
      continue;
    }
    FormValue v = valueOf(*slot);
    if (keepsValueList(slot->type)) {
      if (!v.items.empty()) {
        if (f.checks.noDuplicates && controllaUnicoLista(db, f.number, v.items) != 1) return false;
        if ((slot->type == kTableMulti || slot->type == kTableMultiSpan) && aggiungiTabella(db, f.number, v.items) != 1)
          return false;
      }
      values.push_back(storedValue(v));
      continue;
    }
    std::string text = storedValue(v);
    if (!text.empty()) {
      if (f.checks.noDuplicates && !isUniqueExempt(slot->type) && controllaUnico(db, f.number, text) != 1) return false;
      if (f.type == kTextFile && GetFileAttributesA(text.c_str()) == INVALID_FILE_ATTRIBUTES) {
        messErrore("F002", text.c_str(), library.session);
        return false;
      }
      if ((slot->type == kTable || slot->type == kTableSpan) && aggiungiValoreTabella(db, f.number, text) != 1)
        return false;
      if (slot->type == kAutonumber && use != BodyUse::rewrite) {
        AutonumberSlot number{slot->prefix, slot->digits, slot->counter};
        if (codiceAutomatico(db, f.number, number, text) != 1) return false;
        slot->counter = number.counter;
        freeValue(*slot);
        slot->value = win::newText(text);
      }
    }
    values.push_back(std::move(text));
  }
  *body = fdati::composeBody(values);
  return true;
}

// ---- Loading a stored record ----

// The body of record n of the store (1 to count); false after a message.
bool readRecord(int32_t number, std::string* body, int32_t* start = nullptr) {
  fdati::Store* store = entryStore();
  if (!store) return false;
  FileError error = FileError::none;
  auto file = win::win32FileSystem().open(store->files().store, OpenMode::read, Share::readWrite, &error);
  if (!file) {
    messErrore("F002", store->files().store.c_str(), library.session);
    return false;
  }
  fdati::Catalogue catalogue;
  if (fdati::readCatalogue(*file, &catalogue) != fdati::CatalogueStatus::ok) {
    messErrore("E015", store->files().store.c_str(), library.session);
    return false;
  }
  const auto live = catalogue.live();
  if (number < 1 || static_cast<size_t>(number) > live.size()) return false;
  const fdati::Entry& entry = live[static_cast<size_t>(number - 1)];
  if (start) *start = entry.start;
  if (!fdati::readBody(*file, entry, body)) {
    messErrore("F003", store->files().store.c_str(), library.session);
    return false;
  }
  return true;
}

// caricaRecordForm: every box emptied, then given its field's value.
bool caricaRecordForm(std::string_view body) {
  const std::vector<definition::FieldEntry> fields = fieldTable();
  std::vector<std::string_view> values;
  if (!fdati::splitBody(body, fields.size(), &values)) {
    fdati::Store* store = entryStore();
    messErrore("E015", store ? store->files().store.c_str() : "", library.session);
    return false;
  }
  Form form;
  if (!form) return false;
  for (FieldSlot& s : form.slots()) {
    if (s.type == kCaptionSlot) continue;
    freeValue(s);
    s.modified = 0;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].type == kAutomaticCode) continue;
    FieldSlot* slot = form.slotNamed(fields[i].name);
    if (slot && !setValue(*slot, loadedValue(slot->type, values[i]))) {
      messErrore("G001", "", library.session);
      return false;
    }
  }
  return true;
}

// Stored record n into the slots and the store's position: true when done.
bool loadRecord(int32_t number) {
  std::string body;
  if (!readRecord(number, &body) || !caricaRecordForm(body)) return false;
  if (fdati::Store* store = entryStore()) store->setCurrent(number);
  Locked<EntrySession> e(library.entrySession);
  if (e) e->currentRecord = number;
  return true;
}

// Shows stored record n: 1 shown, -1 failed.
int showRecord(HWND window, int32_t number) {
  if (!loadRecord(number)) return -1;
  g_slotsUnshown = false;
  aggiornaDopoCambio(window);
  return 1;
}

// The record shown and the record count; a count of -1 without a form.
std::pair<int32_t, int32_t> shownRecord() {
  Locked<EntrySession> e(library.entrySession);
  if (!e) return {0, -1};
  return {e->currentRecord, e->recordCount};
}

// leggiRecordEntry: the previous stored record. 1 shown, 0 none (beep), -1.
int leggiRecordEntry(HWND window) {
  const auto [current, count] = shownRecord();
  if (count < 0) return -1;
  if (current <= 1 || count == 0) {
    win::messageBeep();
    focusFirstBox(window);
    return 0;
  }
  return showRecord(window, std::min(current - 1, count));
}

// leggiRecordSuccessivo: the next stored record; 2 past the last one (a new
// record), 0 on the new record already (beep), -1.
int leggiRecordSuccessivo(HWND window) {
  const auto [current, count] = shownRecord();
  if (count < 0) return -1;
  if (current >= count + 1) {
    win::messageBeep();
    return 0;
  }
  if (current == count) {
    if (fdati::Store* store = entryStore()) store->setCurrent(count + 1);
    mostraRecord(window);
    return 2;
  }
  return showRecord(window, current + 1);
}

// ---- Questions ----

INT_PTR ask(HWND owner, const char* templateName, DLGPROC procedure) {
  return DialogBoxParamA(resourceLibrary(), templateName, owner, procedure, 0);
}

// ---- The commands ----

// Whether the form holds a record to store; "E027" with a beep when not.
bool formHoldsRecord() {
  std::vector<FormValue> values;
  {
    Form form;
    values = formValues(form);
  }
  if (recordNonVuoto(values)) return true;
  win::messageBeep();
  messErrore("E027", "", library.session);
  return false;
}

void save(HWND window) {
  // The image field's name box goes into its list first (its picture
  // written when the name's file is missing).
  salvaCampoImmagine(library.entrySession);
  bool stored = false;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e) return;
    stored = !isNewRecord(*e.get());
  }
  if (stored && ask(window, "VUOIMODIFICA", VuoiModifica) != 1) return;
  if (controllaRecord(window) != 0) return;
  if (!formHoldsRecord()) return;
  std::string body;
  if (!composeRecord(stored ? BodyUse::rewrite : BodyUse::append, &body)) return;
  fdati::Store* store = entryStore();
  if (!store) return;
  if (stored) {
    int32_t current = 0;
    {
      Locked<EntrySession> e(library.entrySession);
      current = e ? e->currentRecord : 0;
    }
    if (store->rewrite(current, body) != 1) return;
    syncPosition();
    messErrore("E048", "", library.session);
    InvalidateRect(window, nullptr, TRUE);
    focusFirstBox(window);
    return;
  }
  if (store->append(body) != 1) return;
  syncPosition();
  mostraRecord(window);
  focusFirstBox(window);
}

void removeShown(HWND window) {
  if (ask(window, "DELDOCENTRY", DelDocEntry) != 1) return;
  fdati::Store* store = entryStore();
  if (!store) return;
  int32_t current = 0;
  bool isNew = false;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e) return;
    current = e->currentRecord;
    isNew = isNewRecord(*e.get());
  }
  if (isNew) {
    win::messageBeep();
    mostraRecord(window);
    return;
  }
  if (store->remove(current) != 1) return;
  syncPosition();
  const fdati::Position& p = store->position();
  if (p.count == 0) {
    mostraRecord(window);
    return;
  }
  showRecord(window, p.current);
}

void goTo(HWND window) {
  const INT_PTR n = DialogBoxParamA(resourceLibrary(), "VAIENTRY", window, VaiEntry, 0);
  if (n > 0) showRecord(window, static_cast<int32_t>(n));
}

// The hand-off of the shown record: written alone into tolmdoc.tmp, which
// the frame indexes; the store entry it came from is kept in the session,
// to be deleted when the frame reports the end of the run. 1 handed off, 0
// refused, -1 the hand-off cannot be told to the frame.
int indicizzaRecord(HWND window) {
  if (!formHoldsRecord()) return 0;
  std::string body;
  if (!composeRecord(BodyUse::handOff, &body)) return 0;
  const std::string path = folders().localRoot + "\\" + fdati::kHandOffName;
  const std::string markPath = folders().localRoot + "\\" + fdati::kHandOffMarkName;
  // What an earlier hand-off left unfinished is settled before its file is
  // written over.
  if (!fdati::settleHandOff(win::win32FileSystem(), markPath, path, win32EntryHost())) return 0;
  if (fdati::writeHandOff(win::win32FileSystem(), path, body, win32EntryHost()) != 1) return 0;
  int32_t handed = -1;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e) return -1;
    if (!isNewRecord(*e.get())) {
      std::string stored;
      if (!readRecord(e->currentRecord, &stored, &handed)) return 0;
      // Named until the end of the run takes it out of the store.
      const fdati::HandOffMark mark{entryStore()->files().store, handed, static_cast<int32_t>(stored.size())};
      if (!fdati::markHandOff(win::win32FileSystem(), markPath, mark, win32EntryHost())) return 0;
    }
  }
  HGLOBAL name = win::newText(path);
  if (!name) {
    messErrore("G001", "", library.session);
    return -1;
  }
  HWND dialog = GetParent(window);
  HWND frame = GetWindow(dialog, GW_OWNER);
  if (!frame) frame = library.frame;
  if (!PostMessageA(frame, kIndexNewRecords, reinterpret_cast<WPARAM>(name), reinterpret_cast<LPARAM>(dialog))) {
    GlobalFree(name);
    return -1;
  }
  Locked<EntrySession> e(library.entrySession);
  if (e) e->handedOffStart = handed;
  return 1;
}

void index(HWND window) {
  if (controllaRecord(window) != 0) return;
  if (indicizzaRecord(window) == -1) {
    // The frame cannot be told: the dialog ends, the store as it was.
    PostMessageA(GetParent(window), WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(window));
  }
}

// The end of an indexing run of a handed-off record: a new record leaves
// the form when it is still shown; a stored one leaves the store, whichever
// record the form shows now, and the shown one keeps its place renumbered.
void indexingEnded(HWND window) {
  int32_t handed = 0;
  bool showsNew = false;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e) return;
    handed = e->handedOffStart;
    e->handedOffStart = 0;
    showsNew = isNewRecord(*e.get());
  }
  if (handed == -1) {
    if (showsNew) mostraRecord(window);
    return;
  }
  fdati::Store* store = entryStore();
  if (handed <= 0 || !store) return;
  // The mark goes once the entry has left the store (or was no longer there).
  const auto forgetMark = [] { win::win32FileSystem().remove(folders().localRoot + "\\" + fdati::kHandOffMarkName); };
  // The handed-off entry's number now, if it is still there.
  int32_t number = 0;
  {
    FileError error = FileError::none;
    auto file = win::win32FileSystem().open(store->files().store, OpenMode::read, Share::readWrite, &error);
    fdati::Catalogue catalogue;
    if (!file || fdati::readCatalogue(*file, &catalogue) != fdati::CatalogueStatus::ok) return;
    const auto live = catalogue.live();
    for (size_t i = 0; i < live.size(); ++i)
      if (live[i].start == handed) number = static_cast<int32_t>(i + 1);
  }
  if (number == 0) {
    forgetMark();
    return;
  }
  int32_t shown = 0;
  {
    Locked<EntrySession> e(library.entrySession);
    shown = e ? e->currentRecord : 0;
  }
  if (store->remove(number) != 1) return;
  forgetMark();
  syncPosition();
  const int32_t count = store->position().count;
  if (shown == number) {
    if (count == 0 || number > count) {
      store->setCurrent(count + 1);
      syncPosition();
      mostraRecord(window);
    } else {
      showRecord(window, number);
    }
    return;
  }
  const int32_t now = shown > number ? shown - 1 : shown;
  store->setCurrent(now);
  syncPosition();
  mostraContatore(library.entrySession);
}

// The Ctrl keys typed in an editor: the message each posts, and to whom.
struct ControlKey {
  WPARAM key;
  bool toFrame;
  UINT message;
  WPARAM command;
};
constexpr ControlKey kControlKeys[] = {
    {1, true, WM_COMMAND, 231},                   // Ctrl+A: acquire an image
    {5, true, WM_COMMAND, 230},                   // Ctrl+E: choose the image source
    {7, false, WM_COMMAND, CMD_ENTRY_GO_TO},      // Ctrl+G
    {9, false, WM_COMMAND, CMD_ENTRY_INDEX},      // Ctrl+I
    {13, false, kEntryDeleteMessage, 0},          // Ctrl+M
    {16, false, WM_COMMAND, CMD_ENTRY_PREVIOUS},  // Ctrl+P
    {18, false, WM_COMMAND, CMD_ENTRY_SAVE},      // Ctrl+R
    {19, false, WM_COMMAND, CMD_ENTRY_NEXT},      // Ctrl+S
    {20, false, kEntryPrintMessage, 0},           // Ctrl+T
};

void controlKey(HWND window, WPARAM key) {
  for (const ControlKey& k : kControlKeys) {
    if (k.key != key) continue;
    // The frame's commands name the form window as their sender.
    if (k.toFrame)
      PostMessageA(library.frame, k.message, k.command, reinterpret_cast<LPARAM>(window));
    else
      PostMessageA(window, k.message, k.command, 0);
    return;
  }
}

}  // namespace

int vaiARecord(HWND window, int32_t number) {
  const auto [current, count] = shownRecord();
  if (count < 0 || number < 1 || number > count + 1) return -1;
  if (current == number && g_slotsUnshown && number <= count) return showRecord(window, number);
  if (current == number) {
    HWND editor = nullptr;
    {
      Locked<EntrySession> e(library.entrySession);
      editor = e ? e->editor : nullptr;
    }
    return editor && leggiValoreCampo(editor, library.entrySession) < 1 ? -1 : 1;
  }
  if (number <= count) return showRecord(window, number);
  if (fdati::Store* store = entryStore()) store->setCurrent(count + 1);
  mostraRecord(window);
  return 1;
}

int caricaRecordStampa(HWND window, int32_t number) {
  const auto [current, count] = shownRecord();
  if (count < 0 || number == current || number < 1 || number > count) return vaiARecord(window, number);
  // Set first: a load that fails half-way leaves slots that must be shown anew.
  g_slotsUnshown = true;
  return loadRecord(number) ? 1 : -1;
}

int leggiParamImmagini(HWND owner) {
  liberaParamImmagini(library.entrySession);
  const std::string path = folders().database + "\\fdef.def";
  win::WholeFileOptions options;
  options.openInsert = "FDEF.DEF";
  const win::WholeFile file = win::readWholeFile(owner, path, library.session, options);
  if (!file) return 0;
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size());
  bytes =
      bytes.size() > definition::kImageNaming ? bytes.subspan(definition::kImageNaming) : std::span<const uint8_t>();
  const ImageNamingRead read = leggiBloccoImmagini(bytes);
  if (read.state == ImageNamingState::damaged) {
    messErrore("F003", path.c_str(), library.session);
    return 0;
  }
  if (read.state == ImageNamingState::off) return 1;
  HGLOBAL block = win::allocBlock(sizeof(ParamImmagini));
  if (!block) return 0;
  {
    Locked<ParamImmagini> p(block);
    p->flag = 1;
    p->folder = win::newText(read.naming.folder);
    p->baseName = win::newText(read.naming.baseName);
    p->format = read.naming.format;
    p->counter = read.naming.counter;
  }
  Locked<EntrySession> e(library.entrySession);
  if (!e) {
    GlobalFree(block);
    return 0;
  }
  e->imageNaming = block;
  return 1;
}

void liberaParamImmagini(HGLOBAL entrySession) {
  HGLOBAL block = nullptr;
  {
    Locked<EntrySession> e(entrySession);
    if (!e) return;
    block = e->imageNaming;
    e->imageNaming = nullptr;
  }
  if (!block) return;
  {
    Locked<ParamImmagini> p(block);
    if (p && p->folder) GlobalFree(p->folder);
    if (p && p->baseName) GlobalFree(p->baseName);
  }
  GlobalFree(block);
}

int apriTolmData(HWND owner) {
  const std::string path = folders().database + "\\TolmData.ind";
  const std::vector<definition::FieldEntry> fields = fieldTable();
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::vector<std::string> codes;
    for (const definition::FieldEntry& f : fields) codes.push_back(f.code);
    if (!replaceFileContent(win::win32FileSystem(), path, newSettingsFile(codes))) {
      messErrore("F002", "TOLMDATA.IND", library.session);
      return 0;
    }
  }
  win::WholeFileOptions options;
  options.mode = OF_READ;
  options.openInsert = "TOLMDATA.IND";
  const win::WholeFile file = win::readWholeFile(owner, path, library.session, options);
  if (!file) return 0;
  const std::vector<FieldSettings> settings =
      leggiDatiCampi({reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size()}, fields.size());
  auto bare = [](std::string code) {
    while (!code.empty() && (code.back() == ' ' || code.back() == '\0')) code.pop_back();
    return code;
  };
  Form form;
  if (!form) return 0;
  for (const FieldSettings& setting : settings) {
    const auto field = std::find_if(fields.begin(), fields.end(), [&](const definition::FieldEntry& f) {
      return bare(f.code) == bare(setting.code);
    });
    FieldSlot* slot = field == fields.end() ? nullptr : form.slotNamed(field->name);
    if (!slot) continue;
    slot->previousValue = setting.previousValue ? 1 : 0;
    if (!setting.defaultText) continue;
    if (slot->defaultText) GlobalFree(slot->defaultText);
    slot->defaultText = win::newText(*setting.defaultText);
    FormValue v;
    v.type = slot->type;
    if (keepsValueList(slot->type))
      v.items = {*setting.defaultText};
    else
      v.text = setting.defaultText;
    if (!slot->defaultText || !setValue(*slot, v)) {
      messErrore("G001", "", library.session);
      return 0;
    }
  }
  return 1;
}

bool closeWithQuestion(HWND window) {
  std::vector<FormValue> values;
  bool isNew = false;
  {
    Form form;
    if (!form) return true;
    isNew = isNewRecord(form.session());
    values = formValues(form);
  }
  if (!isNew || !recordNonVuoto(values)) return true;
  const std::string text = messageText("E026");
  if (text.empty()) return false;
  return win::showMessageBox(window, text.c_str(), win::kProductCaption, MB_OKCANCEL) == IDOK;
}

namespace {

bool run(HWND window, UINT message, WPARAM wParam) {
  switch (message) {
    case kEntryDeleteMessage:
      removeShown(window);
      return true;
    case kEntryPrintMessage:
      stampaRecord(window);
      return true;
    case kEntryGoToMessage:
      goTo(window);
      return true;
    case kEntryIndexingEndedMessage:
      indexingEnded(window);
      return true;
    case kControlCharacterMessage:
      controlKey(window, wParam);
      return true;
    case WM_COMMAND:
      break;
    default:
      return false;
  }
  switch (LOWORD(wParam)) {
    case CMD_ENTRY_PREVIOUS:
      leggiRecordEntry(window);
      return true;
    case CMD_ENTRY_NEXT:
      leggiRecordSuccessivo(window);
      return true;
    case CMD_ENTRY_SAVE:
      save(window);
      return true;
    case CMD_ENTRY_INDEX:
      index(window);
      return true;
    case CMD_ENTRY_DELETE:
      PostMessageA(window, kEntryDeleteMessage, 0, 0);
      return true;
    case CMD_ENTRY_GO_TO:
      PostMessageA(window, kEntryGoToMessage, 0, 0);
      return true;
    case CMD_ENTRY_PRINT:
      PostMessageA(window, kEntryPrintMessage, 0, 0);
      return true;
    default:
      return false;
  }
}

bool isCommand(UINT message, WPARAM wParam) {
  switch (message) {
    case kEntryDeleteMessage:
    case kEntryPrintMessage:
    case kEntryGoToMessage:
    case kEntryIndexingEndedMessage:
    case kControlCharacterMessage:
      return true;
    case WM_COMMAND: {
      static constexpr WORD kCommands[] = {CMD_ENTRY_PREVIOUS, CMD_ENTRY_NEXT,  CMD_ENTRY_SAVE, CMD_ENTRY_INDEX,
                                           CMD_ENTRY_DELETE,   CMD_ENTRY_GO_TO, CMD_ENTRY_PRINT};
      return std::find(std::begin(kCommands), std::end(kCommands), LOWORD(wParam)) != std::end(kCommands);
    }
    default:
      return false;
  }
}

// A command runs alone: its boxes and questions run message loops, in which
// a command already queued would change the form under it. Such a command
// is refused with a beep; the end of an indexing run waits for the command
// to finish.
bool commandRunning = false;
bool indexingEndWaiting = false;

}  // namespace

bool entryCommand(HWND window, UINT message, WPARAM wParam, LRESULT* result) {
  *result = 0;
  if (!isCommand(message, wParam)) return false;
  if (commandRunning) {
    if (message == kEntryIndexingEndedMessage)
      indexingEndWaiting = true;
    else
      win::messageBeep();
    return true;
  }
  struct Running {
    Running() { commandRunning = true; }
    ~Running() { commandRunning = false; }
  } running;
  run(window, message, wParam);
  while (indexingEndWaiting) {
    indexingEndWaiting = false;
    run(window, kEntryIndexingEndedMessage, 0);
  }
  return true;
}

std::vector<definition::FieldEntry> entryFieldTable() {
  return fieldTable();
}

}  // namespace tolmeris::entry

using namespace tolmeris::entry;

INT_PTR CALLBACK VuoiModifica(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return tolmeris::win::yesNoProc(dialog, message, wParam, lParam);
}

INT_PTR CALLBACK DelDocEntry(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return tolmeris::win::yesNoProc(dialog, message, wParam, lParam);
}

// The go-to box: a record of the store, from 1 to its count when OK is
// pressed.
INT_PTR CALLBACK VaiEntry(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  using namespace tolmeris;
  win::RecordNumberAsk ask;
  ask.edit = IDC_ENTRY_GO_TO_NUMBER;
  ask.limit = kFieldNumberLimit;
  ask.messages = {"Q043", "Q068"};
  ask.highest = []() -> int64_t {
    win::Locked<EntrySession> e(library.entrySession);
    return e ? e->recordCount : 0;
  };
  return win::recordNumberDialog(dialog, message, wParam, library.session, ask);
}
