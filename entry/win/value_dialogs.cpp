// The value dialogs of the entry form: law references "Rif_Norm", normative
// links "LinkNormProc" with their list "ListaLinkProc", the list of a
// field's values "ListProc", a dictionary field's thesaurus
// "DizionarioProcEntry" and a structure field's grid "STRUTTURAPROCENTRY" /
// "StrutturaProcVis" (shared with the modification of a record,
// value_dialogs.h), the numeric range "RangeProc"; and the dispatch that
// opens them from the field's editor.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tolmeris/entry/range_value.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/entry/value_dialogs.h"
#include "value_nodes.h"
#include "vessin.h"

namespace tolmeris::entry {

using win::Locked;

namespace {

// Opens the dialog that suits a slot and carries its result back to the slot and the current
// editor. A dialog is given only the slot's index; each read or change locks the session block
// again for a moment, so apriValoreCampo holds no lock while the modal loop runs, and a slot that
// has gone shows up as a false result. apriDialogoCampo starts from the current slot,
// apriValoreCampo runs the dialog and refreshes the editor, and dopoDialogoValore then returns the
// focus or collects and destroys the editor. The shared dialogs reach the slots through
// EntryDialogHost, while the numeric range works on them directly.
void message(const char* code, const std::string& insert = {}) {
  messErrore(code, insert.c_str(), library.session);
}

// The copy is shallow: its `value` is the same handle the slot owns, so callers must not free it,
// and it goes stale once the slot is given another value. On false `*out` is untouched.
bool readValueSlot(int32_t index, FieldSlot* out) {
  Locked<EntrySession> e(library.entrySession);
  if (!e || index < 0 || index >= e->slotCount) return false;
  Locked<FieldSlot> slots(e->slots);
  if (!slots) return false;
  *out = slots.get()[index];
  return true;
}

// Runs `change` on the slot in its block; false when there is none.
template <typename Change>
bool changeSlot(int32_t index, Change&& change) {
  // Both blocks stay locked while `change` runs, so callers only swap handles and set flags in it
  // and free the old value after it returns.
  Locked<EntrySession> e(library.entrySession);
  if (!e || index < 0 || index >= e->slotCount) return false;
  Locked<FieldSlot> slots(e->slots);
  if (!slots) return false;
  change(slots.get()[index]);
  return true;
}

// The slot's list becomes `texts`, each in a block of the field's length + 1
// at least; the old list is freed. False after "G001" (the slot unchanged).
bool replaceValues(int32_t index, const std::vector<std::string>& texts, bool modified) {
  FieldSlot slot{};
  if (!readValueSlot(index, &slot)) return false;
  HGLOBAL head = nullptr;
  // A length of 30 gives blocks of at least 31 bytes; a negative length counts as 0 and gives 1.
  if (!appendValues(&head, texts, static_cast<size_t>(std::max(slot.length, 0)) + 1)) {
    liberaListaValori(head);
    message("G001");
    return false;
  }
  HGLOBAL old = nullptr;
  // Only the handle changes hands under the lock. `modified` can raise the slot's flag but passing
  // false does not clear it.
  changeSlot(index, [&](FieldSlot& s) {
    old = s.value;
    s.value = head;
    if (modified) s.modified = 1;
  });
  liberaListaValori(old);
  return true;
}

// The lock ends on return, so showInEditor sends its text to the window with the session block
// unlocked.
HWND currentEditor() {
  Locked<EntrySession> e(library.entrySession);
  return e ? e->editor : nullptr;
}

void showInEditor(const std::string& text) {
  if (HWND editor = currentEditor()) SetWindowTextA(editor, text.c_str());
}

std::string box(HWND dialog, int id) {
  return win::controlText(dialog, id);
}

void limit(HWND dialog, int id, int characters) {
  SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
}

// ---- "RangeProc" ----

INT_PTR range(HWND dialog, UINT msg, WPARAM wParam, int32_t index) {
  switch (msg) {
    case WM_INITDIALOG: {
      // The limit holds for what the user types; text set by the program, as below, is not cut by
      // it.
      limit(dialog, IDC_ENTRY_RANGE_LOWER, 10);
      limit(dialog, IDC_ENTRY_RANGE_UPPER, 10);
      FieldSlot slot{};
      if (!readValueSlot(index, &slot)) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      SetDlgItemTextA(dialog, IDC_ENTRY_RANGE_NAME, slot.name);
      std::string lower, upper;
      intervalloNelleCaselle(win::blockText(slot.value), &lower, &upper);
      SetDlgItemTextA(dialog, IDC_ENTRY_RANGE_LOWER, lower.c_str());
      SetDlgItemTextA(dialog, IDC_ENTRY_RANGE_UPPER, upper.c_str());
      SetFocus(GetDlgItem(dialog, IDC_ENTRY_RANGE_LOWER));
      // FALSE keeps the focus just set on the lower box; TRUE would let the dialog manager move it
      // to its default control.
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        const RangeOutcome r = controllaIntervallo(box(dialog, IDC_ENTRY_RANGE_LOWER), box(dialog, IDC_ENTRY_RANGE_UPPER));
        // A refused range leaves the dialog open with both boxes as typed, and the slot is not
        // touched.
        if (r.code) {
          message(r.code);
          return TRUE;
        }
        HGLOBAL value = nullptr;
        // A cleared range needs no block, so a null `value` means out of memory only when there
        // was something to store.
        if (!r.cleared && !(value = win::newText(r.stored))) {
          message("G001");
          return TRUE;
        }
        HGLOBAL old = nullptr;
        const bool stored = changeSlot(index, [&](FieldSlot& s) {
          old = s.value;
          s.value = value;
          if (!r.cleared) s.modified = 1;
        });
        if (!stored) {
          // The slot went with its form: the new value has no place.
          if (value) GlobalFree(value);
          EndDialog(dialog, 0);
          return TRUE;
        }
        // The old block is freed only now that the slot holds the new handle, so the slot never
        // points at freed memory.
        if (old) GlobalFree(old);
        showInEditor(r.shown);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        FieldSlot slot{};
        // Cancel writes the stored range back to the editor; when the slot holds none, the
        // editor's text is left as it is.
        if (readValueSlot(index, &slot) && slot.value) showInEditor(intervalloMostrato(win::blockText(slot.value)));
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

struct ValueDialog {
  const char* templateName;
  DLGPROC procedure;
};

// The dialog of a field type by the slot's access: none for a read-only
// field, but the view of a structure's grid.
ValueDialog dialogOf(int type, bool readOnly) {
  // Structures are tested before the read-only exit because they alone have a dialog for viewing;
  // after that exit a read-only slot of another type gets a null template.
  if (type == kStructure) return readOnly ? ValueDialog{"StrutturaProcVis", StrutturaVisProc}
                                          : ValueDialog{"STRUTTURAPROCENTRY", StrutturaProcE};
  if (readOnly) return {nullptr, nullptr};
  switch (type) {
    case kLawReference: return {"Rif_Norm", RifNormProc};
    case kNumericRange: return {"RangeProc", RangeProc};
    case kNormativeLink: return {"LinkNormProc", LinkNormProc};
    case kDictionary: return {"DizionarioProcEntry", DizionarioProc};
    default: return {nullptr, nullptr};
  }
}

// The entry form as the shared value dialogs reach it.
class EntryDialogHost final : public ValueDialogHost {
 public:
  HGLOBAL session() const override { return library.session; }
  bool field(int32_t index, ValueDialogField* out) const override {
    FieldSlot slot{};
    if (!readValueSlot(index, &slot)) return false;
    out->name = slot.name;
    out->type = slot.type;
    out->length = slot.length;
    out->viewOnly = slot.accessMode == kReadOnly;
    // The values are copied into strings, so a shared dialog can keep and edit them without a lock
    // or a handle of the slot.
    out->values = valueTexts(slot.value);
    return true;
  }
  bool replaceValues(int32_t index, const std::vector<std::string>& values, bool modified) override {
    // The qualification matters: a plain replaceValues here would name this member and call itself
    // without end.
    return entry::replaceValues(index, values, modified);
  }
  HINSTANCE resources() const override { return resourceLibrary(); }
  const char* linkListTemplate() const override { return "ListaLinkProc"; }
  DLGPROC linkListProcedure() const override { return ListaLinkProc; }
  const char* dateCellClass() const override { return "DataEClass"; }
  const char* datePartClass() const override { return "EditStructEntryClass"; }
  bool gridOpensFirstCell() const override { return true; }
  bool documentList(DocumentList* out) const override {
    out->listClass = "ListboxClass";
    out->instance = library.instance;
    Locked<EntrySession> e(library.entrySession);
    // Without a session the font is null, and the call still succeeds with the class and instance
    // filled in.
    out->font = e ? e->valueFont : nullptr;
    return true;
  }
};

// The host has no data of its own and looks up the library state at each call, so one object
// serves all the dialog procedures.
EntryDialogHost entryHost;

}  // namespace

bool hasValueDialog(int type) {
  // Asked as for an editable slot, so the answer depends on the type alone; callers must test the
  // access mode themselves.
  return dialogOf(type, false).templateName != nullptr;
}

int apriValoreCampo(HWND owner, int32_t index) {
  FieldSlot slot{};
  if (!readValueSlot(index, &slot)) return 0;
  const ValueDialog dialog = dialogOf(slot.type, slot.accessMode == kReadOnly);
  if (!dialog.templateName) return 0;
  // This returns only when the dialog has closed. Its result is not used, so a cancelled dialog
  // also leads to 1. The index reaches the procedure as the lParam of WM_INITDIALOG.
  DialogBoxParamA(resourceLibrary(), dialog.templateName, owner, dialog.procedure, static_cast<LPARAM>(index));
  // What the editor shows after the dialog.
  if (!readValueSlot(index, &slot)) return 1;
  // The slot had to be read again first, since the dialog may have freed the handle in the earlier
  // copy. These types show only a mark that a value exists; a range writes its own text to the
  // editor before it closes.
  if (slot.type == kLawReference || slot.type == kDictionary || slot.type == kStructure)
    showInEditor(slot.value ? "*" : "");
  if (slot.type == kNormativeLink) invalidaBottoneLista(slot);
  return 1;
}

void dopoDialogoValore(HWND editor) {
  int32_t count = 0;
  {
    // The count is taken in a scope of its own so that the lock is gone before SetFocus, which
    // sends messages to the windows at once.
    Locked<EntrySession> e(library.entrySession);
    if (!e) return;
    count = e->slotCount;
  }
  if (count > 1) {
    if (IsWindow(editor)) SetFocus(editor);
    return;
  }
  // Collection must come before the session forgets the editor and before DestroyWindow, because
  // it reads the text from the living window.
  leggiValoreCampo(editor, library.entrySession);
  {
    Locked<EntrySession> e(library.entrySession);
    if (e) {
      // The session drops the handle before the window is destroyed, so code run by the
      // destruction finds no current editor to use.
      e->currentSlot = kNoSlot;
      e->editor = nullptr;
    }
  }
  DestroyWindow(editor);
}

int apriDialogoCampo(HWND editor) {
  int32_t index = kNoSlot;
  HWND form = nullptr;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e || e->currentSlot < 0) return 0;
    index = e->currentSlot;
  }
  form = GetParent(editor);
  FieldSlot slot{};
  if (!readValueSlot(index, &slot) || !hasValueDialog(slot.type)) return 0;
  // hasValueDialog ignores access, so read-only slots are stopped here. A read-only structure goes
  // on because dialogOf has a view for it.
  if (slot.accessMode == kReadOnly && slot.type != kStructure) {
    SendMessageA(editor, EM_SETREADONLY, TRUE, 0);
    return 0;
  }
  apriValoreCampo(form, index);
  dopoDialogoValore(editor);
  return 1;
}

}  // namespace tolmeris::entry

using namespace tolmeris::entry;

INT_PTR CALLBACK RifNormProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return rifNormDialog(entryHost, dialog, msg, wParam, lParam);
}

INT_PTR CALLBACK LinkNormProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return linkNormDialog(entryHost, dialog, msg, wParam, lParam);
}

INT_PTR CALLBACK ListaLinkProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return linkListDialog(entryHost, dialog, msg, wParam, lParam);
}

// Differs from DlgListProc only in the last flag given to valueListDialog.
INT_PTR CALLBACK DlgListProcSpec(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return valueListDialog(entryHost, dialog, msg, wParam, lParam, true);
}

INT_PTR CALLBACK DlgListProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return valueListDialog(entryHost, dialog, msg, wParam, lParam, false);
}

INT_PTR CALLBACK DizionarioProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return thesaurusDialog(entryHost, dialog, msg, wParam, lParam);
}

INT_PTR CALLBACK StrutturaProcE(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return structureDialog(entryHost, dialog, msg, wParam, lParam, false);
}

// The true flag goes with the view: dialogOf picks this procedure for read-only structures and
// StrutturaProcE, which passes false, for the others.
INT_PTR CALLBACK StrutturaVisProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return structureDialog(entryHost, dialog, msg, wParam, lParam, true);
}

INT_PTR CALLBACK RangeProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The index comes with WM_INITDIALOG only, where lParam holds it; going through dialogValue on
  // each message makes it available to the later ones too.
  const auto index = tolmeris::win::dialogValue<LONG_PTR>(dialog, msg, lParam);
  return tolmeris::win::guardDialog(dialog, library.session, [&]() -> INT_PTR {
    // The narrowing loses nothing for an index from apriValoreCampo, which widened an int32_t to
    // pass it.
    return range(dialog, msg, wParam, static_cast<int32_t>(index));
  });
}
