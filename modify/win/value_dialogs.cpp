// The value dialogs of the record window: data entry's dialogs of law
// references "Rif_NormMOD", normative links "LinkNormProcMod" with their
// list "ListaLinkProcMod", a field's values "ListProcMod" and a dictionary
// field's thesaurus "DizionarioProcMod" and a structure field's grid
// "StrutturaProcMod" / "StrutturaProcVisMod", run on the slots of the
// modification; the opener of each field type's dialog.
#include <windows.h>

#include "carvix.h"
#include "tolmeris/field_types.h"
#include "tolmeris/entry/value_dialogs.h"
#include "tolmeris/resource_ids.h"

namespace tolmeris::carvix {

namespace {

// The record window's grid has the numbers of data entry's.
static_assert(IDC_STRUCT_MOD_TITLE == IDC_ENTRY_STRUCT_TITLE && IDC_STRUCT_MOD_ROW_NUMBERS == IDC_ENTRY_STRUCT_ROW_NUMBERS &&
              IDC_STRUCT_MOD_HEAD_FIRST == IDC_ENTRY_STRUCT_HEAD_FIRST &&
              IDC_STRUCT_MOD_HEAD_FOURTH == IDC_ENTRY_STRUCT_HEAD_FOURTH &&
              IDC_STRUCT_MOD_VSCROLL == IDC_ENTRY_STRUCT_VSCROLL && IDC_STRUCT_MOD_HSCROLL == IDC_ENTRY_STRUCT_HSCROLL &&
              IDC_STRUCT_MOD_FILE_MASK == IDC_ENTRY_STRUCT_FILE_MASK &&
              IDC_STRUCT_MOD_FILE_KINDS == IDC_ENTRY_STRUCT_FILE_KINDS && IDC_STRUCT_MOD_FILES == IDC_ENTRY_STRUCT_FILES &&
              IDC_STRUCT_MOD_FOLDERS == IDC_ENTRY_STRUCT_FOLDERS);

// The modification's slots as the shared value dialogs reach them.
class ModifyDialogHost final : public entry::ValueDialogHost {
 public:
  HGLOBAL session() const override { return library.session; }

  bool field(int32_t index, entry::ValueDialogField* out) const override {
    const FieldSlot* slot = slotAt(index);
    if (!slot) return false;
    out->name = slot->name;
    out->type = slot->type;
    out->length = slot->length;
    out->viewOnly = slot->access == kViewOnly;
    const SlotValue& v = currentValue(*slot);
    out->values = v.kind == SlotValue::Kind::list ? v.items
                  : v.kind == SlotValue::Kind::text ? std::vector<std::string>{v.text}
                                                    : std::vector<std::string>{};
    return true;
  }

  bool replaceValues(int32_t index, const std::vector<std::string>& values, bool modified) override {
    FieldSlot* slot = slotAt(index);
    if (!slot) return false;
    // A list confirmed without a deletion holds what it held: its order is
    // the list box's, not the field's.
    if (!modified) return true;
    slot->edited = values.empty() ? SlotValue{} : SlotValue::ofList(values);
    slot->modified = true;
    return true;
  }

  HINSTANCE resources() const override { return library.resources; }
  const char* linkListTemplate() const override { return "ListaLinkProcMod"; }
  DLGPROC linkListProcedure() const override { return ListaLinkProc; }
  const char* dateCellClass() const override { return kDataMClass; }
  const char* datePartClass() const override { return kEditStructModClass; }

 private:
  static FieldSlot* slotAt(int32_t index) {
    ModifySession* m = library.modify.get();
    if (!m || index < 0 || static_cast<size_t>(index) >= m->slots.size()) return nullptr;
    return &m->slots[static_cast<size_t>(index)];
  }
};

ModifyDialogHost modifyHost;

struct ValueDialog {
  const char* templateName;
  DLGPROC procedure;
};

// The dialog of a field type, by the slot's access; none for the types
// whose editor takes their values.
ValueDialog dialogOf(int type, bool viewOnly) {
  // A view-only structure shows its grid; other view-only values their editor.
  if (type == kStructure) return viewOnly ? ValueDialog{"StrutturaProcVisMod", StrutturaVisProc}
                                          : ValueDialog{"StrutturaProcMod", StrutturaProc};
  if (viewOnly) return {nullptr, nullptr};
  switch (type) {
    case kLawReference: return {"Rif_NormMOD", RifNormProc};
    case kNormativeLink: return {"LinkNormProcMod", LinkNormProc};
    case kDictionary: return {"DizionarioProcMod", DizionarioProc};
    case kNumericRange: return {"RangeProcMod", RangeProc};
    default: return {nullptr, nullptr};
  }
}

void showFrame() {
  // A dialog opening with the form comes before the frame's first idle
  // moment, when its dialog loop would show it: shown now, the form stands
  // behind the dialog rather than nothing.
  if (library.frame && !IsWindowVisible(library.frame)) {
    ShowWindow(library.frame, SW_SHOWNORMAL);
    UpdateWindow(library.frame);
  }
}

}  // namespace

bool apriDialogoCampoMod(HWND window) {
  ModifySession* m = library.modify.get();
  if (!m || m->current < 0 || static_cast<size_t>(m->current) >= m->slots.size()) return false;
  const int current = m->current;
  const FieldSlot& slot = m->slots[static_cast<size_t>(current)];
  const ValueDialog dialog = dialogOf(slot.type, slot.access == kViewOnly);
  if (!dialog.templateName) return false;
  showFrame();
  const int type = slot.type;
  DialogBoxParamA(library.resources, dialog.templateName, window, dialog.procedure, current);
  // The editor of a list shows what the dialog left; a range's editor was
  // given its text by the dialog.
  if (type != kNumericRange) rebuildEditor(window);
  InvalidateRect(window, nullptr, TRUE);
  if (m->editor) SetFocus(m->editor);
  return true;
}

bool apriListaValoriMod(HWND window, int index) {
  ModifySession* m = library.modify.get();
  if (!m || index < 0 || static_cast<size_t>(index) >= m->slots.size()) return false;
  const int type = m->slots[static_cast<size_t>(index)].type;
  if (type != kLawReference && type != kNormativeLink) return false;
  const INT_PTR result =
      DialogBoxParamA(library.resources, "ListProcMod", window, DlgListProcSpec, static_cast<LPARAM>(index));
  if (result == 1 && index == m->current) rebuildEditor(window);
  InvalidateRect(window, nullptr, TRUE);
  return true;
}

}  // namespace tolmeris::carvix

using tolmeris::carvix::modifyHost;

extern "C" INT_PTR WINAPI RifNormProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return tolmeris::entry::rifNormDialog(modifyHost, dialog, msg, wParam, lParam);
}

extern "C" INT_PTR WINAPI LinkNormProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return tolmeris::entry::linkNormDialog(modifyHost, dialog, msg, wParam, lParam);
}

extern "C" INT_PTR WINAPI ListaLinkProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return tolmeris::entry::linkListDialog(modifyHost, dialog, msg, wParam, lParam);
}

extern "C" INT_PTR WINAPI DlgListProcSpec(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return tolmeris::entry::valueListDialog(modifyHost, dialog, msg, wParam, lParam, true);
}

extern "C" INT_PTR WINAPI DizionarioProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return tolmeris::entry::thesaurusDialog(modifyHost, dialog, msg, wParam, lParam);
}

extern "C" INT_PTR WINAPI DlgListProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return tolmeris::entry::valueListDialog(modifyHost, dialog, msg, wParam, lParam, false);
}

extern "C" INT_PTR WINAPI StrutturaProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return tolmeris::entry::structureDialog(modifyHost, dialog, msg, wParam, lParam, false);
}

extern "C" INT_PTR WINAPI StrutturaVisProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return tolmeris::entry::structureDialog(modifyHost, dialog, msg, wParam, lParam, true);
}
