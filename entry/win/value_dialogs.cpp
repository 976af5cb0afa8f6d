// The value dialogs of the fields that are not typed into: law references
// "Rif_Norm", normative links "LinkNormProc" with their list "ListaLinkProc",
// the list of a field's values "ListProc", the numeric range "RangeProc";
// and the dispatch that opens them from the field's editor.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tolmeris/citation.h"
#include "tolmeris/entry/law_reference.h"
#include "tolmeris/entry/range_value.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "value_nodes.h"
#include "vessin.h"

namespace tolmeris::entry {

using win::Locked;

namespace {

void message(const char* code, const std::string& insert = {}) {
  messErrore(code, insert.c_str(), library.session);
}

// The text of a message, for a label ("" when there is none).
std::string messageText(const char* code, const std::string& insert = {}) {
  win::GlobalBlock text(errore(code, insert.c_str(), library.session));
  return text ? win::blockText(text.get()) : std::string();
}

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
  Locked<EntrySession> e(library.entrySession);
  if (!e || index < 0 || index >= e->slotCount) return false;
  Locked<FieldSlot> slots(e->slots);
  if (!slots) return false;
  change(slots.get()[index]);
  return true;
}

std::vector<std::string> slotValues(int32_t index) {
  FieldSlot slot{};
  return readValueSlot(index, &slot) ? valueTexts(slot.value) : std::vector<std::string>{};
}

// The slot's list becomes `texts`, each in a block of the field's length + 1
// at least; the old list is freed. False after "G001" (the slot unchanged).
bool replaceValues(int32_t index, const std::vector<std::string>& texts, bool modified) {
  FieldSlot slot{};
  if (!readValueSlot(index, &slot)) return false;
  HGLOBAL head = nullptr;
  if (!appendValues(&head, texts, static_cast<size_t>(std::max(slot.length, 0)) + 1)) {
    liberaListaValori(head);
    message("G001");
    return false;
  }
  HGLOBAL old = nullptr;
  changeSlot(index, [&](FieldSlot& s) {
    old = s.value;
    s.value = head;
    if (modified) s.modified = 1;
  });
  liberaListaValori(old);
  return true;
}

HWND currentEditor() {
  Locked<EntrySession> e(library.entrySession);
  return e ? e->editor : nullptr;
}

void showInEditor(const std::string& text) {
  if (HWND editor = currentEditor()) SetWindowTextA(editor, text.c_str());
}

// A list of texts that keeps each line's text in `texts`, its index as the
// line's data.
void listTexts(HWND list, const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) win::addListItem(list, lines[i], static_cast<LPARAM>(i));
}

std::vector<size_t> listedIndexes(HWND list) {
  std::vector<size_t> out;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) out.push_back(static_cast<size_t>(SendMessageA(list, LB_GETITEMDATA, i, 0)));
  return out;
}

bool removeSelectedLine(HWND list) {
  const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) return false;
  SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
  return true;
}

std::string box(HWND dialog, int id) {
  return win::controlText(dialog, id);
}

// ---- "Rif_Norm" ----

struct RifNormState {
  int32_t slot = kNoSlot;
  int type = 0;
  std::vector<std::string> stored;  // the stored reference of each line (its data)
};

void limit(HWND dialog, int id, int characters) {
  SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
}

void enable(HWND dialog, int id, bool on) {
  EnableWindow(GetDlgItem(dialog, id), on);
}

// selezionaTipoAtto: the controls of the chosen act type.
void chooseActType(HWND dialog, RifNormState& s) {
  const int type = actTypeOfLine(win::listItemText(GetDlgItem(dialog, IDC_RIF_TYPE),
                                                   SendDlgItemMessageA(dialog, IDC_RIF_TYPE, LB_GETCURSEL, 0, 0)));
  if (type == 0 || type == s.type) return;
  s.type = type;
  for (int id : {IDC_RIF_DAY, IDC_RIF_MONTH, IDC_RIF_YEAR}) SetDlgItemTextA(dialog, id, "");
  HWND places = GetDlgItem(dialog, IDC_RIF_PLACE);
  SendMessageA(places, CB_RESETCONTENT, 0, 0);
  const ActType& t = actTypeTraits(type);
  SetDlgItemTextA(dialog, IDC_RIF_NUMBER_LABEL, t.numberLabel);
  limit(dialog, IDC_RIF_NUMBER, static_cast<int>(t.numberWidth));
  for (int id : {IDC_RIF_ARTICLE, IDC_RIF_ARTICLE_LABEL, IDC_RIF_SUB_ARTICLE, IDC_RIF_SUB_ARTICLE_LABEL})
    enable(dialog, id, t.article);
  enable(dialog, IDC_RIF_NUMBER, true);
  const bool places_ = t.places != PlaceList::none;
  enable(dialog, IDC_RIF_PLACE, places_);
  enable(dialog, IDC_RIF_PLACE_LABEL, places_);
  SetDlgItemTextA(dialog, IDC_RIF_PLACE_LABEL,
                  !places_ ? "" : messageText(t.places == PlaceList::regions ? "E049" : "E041").c_str());
  if (!places_) return;
  const std::vector<std::string> lines =
      t.places == PlaceList::regions ? citation::regionLines() : citation::ministryLines();
  for (const std::string& line : lines) SendMessageA(places, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  SendMessageA(places, CB_SETCURSEL, 0, 0);
}

// registraRifNorm: the reference of the boxes joins the list, once.
void storeReference(HWND dialog, RifNormState& s) {
  if (s.type == 0) {
    MessageBeep(static_cast<UINT>(-1));
    return;
  }
  ValoreRifNorm boxes;
  boxes.type = s.type;
  if (actTypeTraits(s.type).places != PlaceList::none) boxes.place = box(dialog, IDC_RIF_PLACE);
  boxes.day = box(dialog, IDC_RIF_DAY);
  boxes.month = box(dialog, IDC_RIF_MONTH);
  boxes.year = box(dialog, IDC_RIF_YEAR);
  boxes.number = box(dialog, IDC_RIF_NUMBER);
  if (actTypeTraits(s.type).article) {
    boxes.article = box(dialog, IDC_RIF_ARTICLE);
    boxes.subArticle = box(dialog, IDC_RIF_SUB_ARTICLE);
  }
  const Composed c = componiRifNorm(boxes);
  if (!c.accepted()) {
    message(c.code);
    return;
  }
  std::string citation;
  if (const char* code = componiCitazione(c.value, &citation)) {
    message(code);
    return;
  }
  HWND list = GetDlgItem(dialog, IDC_RIF_VALUES);
  if (SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(citation.c_str())) ==
      LB_ERR) {
    s.stored.push_back(c.value);
    win::addListItem(list, citation, static_cast<LPARAM>(s.stored.size() - 1));
  }
  for (int id : {IDC_RIF_DAY, IDC_RIF_MONTH, IDC_RIF_YEAR, IDC_RIF_NUMBER, IDC_RIF_ARTICLE, IDC_RIF_SUB_ARTICLE})
    SetDlgItemTextA(dialog, id, "");
}

INT_PTR rifNorm(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, RifNormState& s) {
  switch (msg) {
    case WM_INITDIALOG: {
      s.slot = static_cast<int32_t>(lParam);
      HWND types = GetDlgItem(dialog, IDC_RIF_TYPE);
      for (int type = 1; type <= kActTypes; ++type) win::addListItem(types, actTypeTraits(type).line);
      SendMessageA(types, LB_SETCURSEL, 0, 0);
      chooseActType(dialog, s);
      for (int id : {IDC_RIF_DAY, IDC_RIF_MONTH, IDC_RIF_YEAR}) limit(dialog, id, 2);
      limit(dialog, IDC_RIF_ARTICLE, 3);
      limit(dialog, IDC_RIF_SUB_ARTICLE, 3);
      HWND list = GetDlgItem(dialog, IDC_RIF_VALUES);
      SendMessageA(list, LB_SETHORIZONTALEXTENT, 2000, 0);
      for (const std::string& value : slotValues(s.slot)) {
        std::string citation;
        if (const char* code = componiCitazione(value, &citation)) {
          message(code);
          EndDialog(dialog, 0);
          return TRUE;
        }
        s.stored.push_back(value);
        win::addListItem(list, citation, static_cast<LPARAM>(s.stored.size() - 1));
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_RIF_TYPE:
          if (HIWORD(wParam) == LBN_SELCHANGE || HIWORD(wParam) == LBN_DBLCLK) chooseActType(dialog, s);
          return TRUE;
        case IDC_RIF_STORE:
          storeReference(dialog, s);
          return TRUE;
        case IDC_RIF_REMOVE:
          if (!removeSelectedLine(GetDlgItem(dialog, IDC_RIF_VALUES))) MessageBeep(static_cast<UINT>(-1));
          return TRUE;
        case IDOK: {
          std::vector<std::string> values;
          for (size_t i : listedIndexes(GetDlgItem(dialog, IDC_RIF_VALUES))) values.push_back(s.stored.at(i));
          if (replaceValues(s.slot, values, true)) EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, 1);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// ---- "LinkNormProc" ----

struct LinkState {
  int32_t slot = kNoSlot;
  std::vector<std::string> items;  // the field's links as the dialog leaves them
};

constexpr int kRelations[] = {IDC_NORM_CITES, IDC_NORM_REPEALS, IDC_NORM_MODIFIES, IDC_NORM_REPLACES};

void checkRelation(HWND dialog, int chosen) {
  for (int id : kRelations) CheckDlgButton(dialog, id, id == chosen ? BST_CHECKED : BST_UNCHECKED);
}

char checkedRelation(HWND dialog) {
  for (size_t i = 0; i < std::size(kRelations); ++i) {
    if (IsDlgButtonChecked(dialog, kRelations[i]) == BST_CHECKED) return static_cast<char>('0' + i);
  }
  return '1';
}

// "&Inserisci": the passive circular of the boxes joins the head of the list.
bool insertLink(HWND dialog, LinkState& s) {
  const Composed c = riferimentoCircolare(box(dialog, IDC_NORM_PASSIVE_DAY), box(dialog, IDC_NORM_PASSIVE_MONTH),
                                          box(dialog, IDC_NORM_PASSIVE_YEAR), box(dialog, IDC_NORM_PASSIVE_PROTOCOL));
  if (!c.accepted()) {
    message(c.code);
    return false;
  }
  s.items.insert(s.items.begin(), legame(c.value, checkedRelation(dialog), parteAttiva(s.items)));
  for (int id : {IDC_NORM_PASSIVE_DAY, IDC_NORM_PASSIVE_MONTH, IDC_NORM_PASSIVE_YEAR, IDC_NORM_PASSIVE_PROTOCOL})
    SetDlgItemTextA(dialog, id, "");
  return true;
}

// "&Lista": the links in their list dialog, whose OK leaves those kept.
void listLinks(HWND dialog, LinkState& s) {
  if (s.items.empty()) return;
  HGLOBAL head = nullptr;
  if (!appendValues(&head, s.items)) {
    liberaListaValori(head);
    message("G001");
    return;
  }
  const INT_PTR result = DialogBoxParamA(resourceLibrary(), "ListaLinkProc", dialog, ListaLinkProc,
                                         reinterpret_cast<LPARAM>(head));
  if (result != -1) head = reinterpret_cast<HGLOBAL>(result);
  s.items = valueTexts(head);
  liberaListaValori(head);
}

void confirmLinks(HWND dialog, LinkState& s) {
  if (box(dialog, IDC_NORM_PROTOCOL).empty() || box(dialog, IDC_NORM_YEAR).empty()) {
    message("E029");
    return;
  }
  if (!box(dialog, IDC_NORM_PASSIVE_PROTOCOL).empty() && !insertLink(dialog, s)) return;
  const Composed active = riferimentoCircolare(box(dialog, IDC_NORM_DAY), box(dialog, IDC_NORM_MONTH),
                                               box(dialog, IDC_NORM_YEAR), box(dialog, IDC_NORM_PROTOCOL));
  if (!active.accepted()) {
    message(active.code);
    return;
  }
  applicaParteAttiva(&s.items, active.value);
  if (replaceValues(s.slot, s.items, true)) EndDialog(dialog, 1);
}

INT_PTR linkNorm(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, LinkState& s) {
  switch (msg) {
    case WM_INITDIALOG: {
      s.slot = static_cast<int32_t>(lParam);
      for (int id : {IDC_NORM_DAY, IDC_NORM_MONTH, IDC_NORM_PASSIVE_DAY, IDC_NORM_PASSIVE_MONTH}) limit(dialog, id, 2);
      for (int id : {IDC_NORM_YEAR, IDC_NORM_PASSIVE_YEAR}) limit(dialog, id, 4);
      for (int id : {IDC_NORM_PROTOCOL, IDC_NORM_PASSIVE_PROTOCOL}) limit(dialog, id, 10);
      s.items = slotValues(s.slot);
      if (!s.items.empty()) {
        const CircularBoxes b = caselleCircolare(parteAttiva(s.items));
        SetDlgItemTextA(dialog, IDC_NORM_DAY, b.day.c_str());
        SetDlgItemTextA(dialog, IDC_NORM_MONTH, b.month.c_str());
        SetDlgItemTextA(dialog, IDC_NORM_YEAR, b.year.c_str());
        SetDlgItemTextA(dialog, IDC_NORM_PROTOCOL, b.protocol.c_str());
      }
      checkRelation(dialog, IDC_NORM_REPEALS);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (std::find(std::begin(kRelations), std::end(kRelations), id) != std::end(kRelations)) {
        checkRelation(dialog, id);
        return TRUE;
      }
      switch (id) {
        case IDC_NORM_INSERT:
          insertLink(dialog, s);
          return TRUE;
        case IDC_NORM_LIST:
          listLinks(dialog, s);
          return TRUE;
        case IDOK:
          confirmLinks(dialog, s);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 1);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

// ---- "ListaLinkProc" ----

struct LinkListState {
  HGLOBAL head = nullptr;
  std::vector<std::string> items;
};

INT_PTR linkList(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, LinkListState& s) {
  switch (msg) {
    case WM_INITDIALOG: {
      s.head = reinterpret_cast<HGLOBAL>(lParam);
      s.items = valueTexts(s.head);
      HWND list = GetDlgItem(dialog, IDC_VALUE_LIST);
      SendMessageA(list, LB_SETHORIZONTALEXTENT, 2000, 0);
      for (size_t i = 0; i < s.items.size(); ++i) {
        if (s.items[i].empty() || s.items[i][0] == ' ') continue;
        std::string text;
        if (const char* code = testoLegameLista(s.items[i], &text)) {
          message(code);
          EndDialog(dialog, reinterpret_cast<INT_PTR>(s.head));
          return TRUE;
        }
        win::addListItem(list, text, static_cast<LPARAM>(i));
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_VALUE_LIST_REMOVE:
          removeSelectedLine(GetDlgItem(dialog, IDC_VALUE_LIST));
          return TRUE;
        case IDOK: {
          const std::vector<size_t> kept = listedIndexes(GetDlgItem(dialog, IDC_VALUE_LIST));
          for (size_t i = 0; i < s.items.size(); ++i) {
            const bool listed = !s.items[i].empty() && s.items[i][0] != ' ';
            if (listed && std::find(kept.begin(), kept.end(), i) == kept.end()) removeValue(&s.head, s.items[i]);
          }
          EndDialog(dialog, reinterpret_cast<INT_PTR>(s.head));
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, reinterpret_cast<INT_PTR>(s.head));
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// ---- "ListProc": the values of a field, each removable ----

struct ValueListState {
  int32_t slot = kNoSlot;
  std::vector<std::string> values;
};

// The lines of the field's values: citations for law references and links,
// the values themselves otherwise. False after the message of a value that
// cannot be shown.
bool listFieldValues(HWND dialog, ValueListState& s, bool asCitations) {
  FieldSlot slot{};
  if (!readValueSlot(s.slot, &slot)) return false;
  const std::string heading = messageText("E002", slot.name);
  if (heading.empty()) return false;
  SetDlgItemTextA(dialog, IDC_VALUE_LIST_HEADING, heading.c_str());
  if (slot.accessMode == kReadOnly) enable(dialog, IDC_VALUE_LIST_REMOVE, false);
  HWND list = GetDlgItem(dialog, IDC_VALUE_LIST);
  SendMessageA(list, LB_SETHORIZONTALEXTENT, 2000, 0);
  s.values = valueTexts(slot.value);
  std::vector<std::string> lines;
  for (const std::string& value : s.values) {
    std::string line = value;
    const char* code = nullptr;
    if (asCitations && slot.type == kLawReference) code = componiCitazione(value, &line);
    if (asCitations && slot.type == kNormativeLink) code = testoLegame(value, &line);
    if (code) {
      message(code);
      return false;
    }
    lines.push_back(line);
  }
  listTexts(list, lines);
  return true;
}

// OK: the field holds the lines left, the last line first.
void keepListedValues(HWND dialog, ValueListState& s) {
  const std::vector<size_t> kept = listedIndexes(GetDlgItem(dialog, IDC_VALUE_LIST));
  std::vector<std::string> values;
  for (auto i = kept.rbegin(); i != kept.rend(); ++i) values.push_back(s.values.at(*i));
  EndDialog(dialog, replaceValues(s.slot, values, kept.size() != s.values.size()) ? 1 : 0);
}

INT_PTR valueList(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, ValueListState& s, bool asCitations) {
  switch (msg) {
    case WM_INITDIALOG:
      s.slot = static_cast<int32_t>(lParam);
      if (!listFieldValues(dialog, s, asCitations)) EndDialog(dialog, 0);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_VALUE_LIST_REMOVE:
          removeSelectedLine(GetDlgItem(dialog, IDC_VALUE_LIST));
          return TRUE;
        case IDOK:
          keepListedValues(dialog, s);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// ---- "RangeProc" ----

INT_PTR range(HWND dialog, UINT msg, WPARAM wParam, int32_t index) {
  switch (msg) {
    case WM_INITDIALOG: {
      limit(dialog, IDC_ENTRY_RANGE_LOWER, 10);
      limit(dialog, IDC_ENTRY_RANGE_UPPER, 10);
      FieldSlot slot{};
      if (!readValueSlot(index, &slot)) return TRUE;
      SetDlgItemTextA(dialog, IDC_ENTRY_RANGE_NAME, slot.name);
      std::string lower, upper;
      intervalloNelleCaselle(win::blockText(slot.value), &lower, &upper);
      SetDlgItemTextA(dialog, IDC_ENTRY_RANGE_LOWER, lower.c_str());
      SetDlgItemTextA(dialog, IDC_ENTRY_RANGE_UPPER, upper.c_str());
      SetFocus(GetDlgItem(dialog, IDC_ENTRY_RANGE_LOWER));
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        const RangeOutcome r = controllaIntervallo(box(dialog, IDC_ENTRY_RANGE_LOWER), box(dialog, IDC_ENTRY_RANGE_UPPER));
        if (r.code) {
          message(r.code);
          return TRUE;
        }
        HGLOBAL value = nullptr;
        if (!r.cleared && !(value = win::newText(r.stored))) {
          message("G001");
          return TRUE;
        }
        HGLOBAL old = nullptr;
        changeSlot(index, [&](FieldSlot& s) {
          old = s.value;
          s.value = value;
          if (!r.cleared) s.modified = 1;
        });
        if (old) GlobalFree(old);
        showInEditor(r.shown);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        FieldSlot slot{};
        if (readValueSlot(index, &slot) && slot.value) showInEditor(intervalloMostrato(win::blockText(slot.value)));
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

template <typename State, typename Handler>
INT_PTR stateDialog(HWND dialog, UINT msg, Handler&& handler, INT_PTR failed = 0) {
  return win::guardDialog(
      dialog, library.session,
      [&]() -> INT_PTR {
        win::DialogState<State> state(dialog, msg);
        return state ? handler(*state) : FALSE;
      },
      failed);
}

const char* dialogTemplate(int type) {
  switch (type) {
    case kLawReference: return "Rif_Norm";
    case kNumericRange: return "RangeProc";
    case kNormativeLink: return "LinkNormProc";
    default: return nullptr;
  }
}

DLGPROC dialogProcedure(int type) {
  switch (type) {
    case kLawReference: return RifNormProc;
    case kNumericRange: return RangeProc;
    case kNormativeLink: return LinkNormProc;
    default: return nullptr;
  }
}

}  // namespace

bool hasValueDialog(int type) {
  return dialogTemplate(type) != nullptr;
}

int apriValoreCampo(HWND owner, int32_t index) {
  FieldSlot slot{};
  if (!readValueSlot(index, &slot) || !hasValueDialog(slot.type) || slot.accessMode == kReadOnly) return 0;
  DialogBoxParamA(resourceLibrary(), dialogTemplate(slot.type), owner, dialogProcedure(slot.type),
                  static_cast<LPARAM>(index));
  // What the editor shows after the dialog.
  if (!readValueSlot(index, &slot)) return 1;
  if (slot.type == kLawReference) showInEditor(slot.value ? "*" : "");
  if (slot.type == kNormativeLink) invalidaBottoneLista(slot);
  return 1;
}

void dopoDialogoValore(HWND editor) {
  int32_t count = 0;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e) return;
    count = e->slotCount;
  }
  if (count > 1) {
    if (IsWindow(editor)) SetFocus(editor);
    return;
  }
  leggiValoreCampo(editor, library.entrySession);
  {
    Locked<EntrySession> e(library.entrySession);
    if (e) {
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
  if (slot.accessMode == kReadOnly) {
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
  return stateDialog<RifNormState>(dialog, msg, [&](RifNormState& s) { return rifNorm(dialog, msg, wParam, lParam, s); });
}

INT_PTR CALLBACK LinkNormProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return stateDialog<LinkState>(dialog, msg, [&](LinkState& s) { return linkNorm(dialog, msg, wParam, lParam, s); });
}

INT_PTR CALLBACK ListaLinkProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return stateDialog<LinkListState>(
      dialog, msg, [&](LinkListState& s) { return linkList(dialog, msg, wParam, lParam, s); }, -1);
}

INT_PTR CALLBACK DlgListProcSpec(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return stateDialog<ValueListState>(
      dialog, msg, [&](ValueListState& s) { return valueList(dialog, msg, wParam, lParam, s, true); });
}

INT_PTR CALLBACK DlgListProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return stateDialog<ValueListState>(
      dialog, msg, [&](ValueListState& s) { return valueList(dialog, msg, wParam, lParam, s, false); });
}

INT_PTR CALLBACK RangeProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto index = tolmeris::win::dialogValue<LONG_PTR>(dialog, msg, lParam);
  return tolmeris::win::guardDialog(dialog, library.session, [&]() -> INT_PTR {
    return range(dialog, msg, wParam, static_cast<int32_t>(index));
  });
}
