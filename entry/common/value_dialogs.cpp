// The value dialogs shared by data entry and the modification of a record:
// law references, normative links, the links list, the list of a field's
// values and the thesaurus of a dictionary field, on the templates each
// program names.
#include "tolmeris/entry/value_dialogs.h"

#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tolmeris/citation.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/entry/law_reference.h"
#include "tolmeris/entry/thesaurus_values.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/thesaurus_tree_view.h"
#include "value_nodes.h"

namespace tolmeris::entry {

namespace {

// Slot value of a dialog state before WM_INITDIALOG has stored the real field index from lParam.
constexpr int32_t kNoIndex = -1;

void message(const ValueDialogHost& host, const char* code, const std::string& insert = {}) {
  messErrore(code, insert.c_str(), host.session());
}

// The text of a message, for a label ("" when there is none).
std::string messageText(const ValueDialogHost& host, const char* code, const std::string& insert = {}) {
  win::GlobalBlock text(errore(code, insert.c_str(), host.session()));
  return text ? win::blockText(text.get()) : std::string();
}

// A field the host cannot give counts as one without values, so the dialogs that read through here
// open with an empty list instead of failing.
std::vector<std::string> fieldValues(const ValueDialogHost& host, int32_t index) {
  ValueDialogField field;
  return host.field(index, &field) ? field.values : std::vector<std::string>{};
}

std::vector<size_t> listedIndexes(HWND list) {
  std::vector<size_t> out;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) out.push_back(static_cast<size_t>(SendMessageA(list, LB_GETITEMDATA, i, 0)));
  return out;
}

// Takes only the line out of the list box; the vector its item data points into keeps the entry,
// so the indexes of the other lines stay valid. Returns false when no line is selected, which the
// law reference dialog answers with a beep and the others ignore.
bool removeSelectedLine(HWND list) {
  const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) return false;
  SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
  return true;
}

std::string box(HWND dialog, int id) {
  return win::controlText(dialog, id);
}

// EM_LIMITTEXT restrains what the user types, not text that the program sets, so a stored value
// longer than the limit is still shown whole.
void limit(HWND dialog, int id, int characters) {
  SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
}

void enable(HWND dialog, int id, bool on) {
  EnableWindow(GetDlgItem(dialog, id), on);
}

// Shared entry of the five dialog procedures: finds the State of this dialog for the message and
// hands it to the handler, all inside guardDialog. While there is no state the answer is FALSE,
// which leaves the message to the default handling. `failed` is the result handed to guardDialog
// for a failure; it has to be a value the opener of the dialog can tell from a real result.
template <typename State, typename Handler>
INT_PTR stateDialog(const ValueDialogHost& host, HWND dialog, UINT msg, Handler&& handler, INT_PTR failed = 0) {
  return win::guardDialog(
      dialog, host.session(),
      [&]() -> INT_PTR {
        win::DialogState<State> state(dialog, msg);
        return state ? handler(*state) : FALSE;
      },
      failed);
}

// ---- Law references ----

struct RifNormState {
  // The field index, received in lParam when the dialog opens and handed back to the host on OK.
  int32_t slot = kNoIndex;
  // The act type whose controls are showing. 0 means none chosen yet, so the first call of
  // chooseActType always gets past its test for an unchanged type.
  int type = 0;
  std::vector<std::string> stored;  // the stored reference of each line (its data)
};

// impostaTipoRifNorm: the controls of the chosen act type.
void chooseActType(const ValueDialogHost& host, HWND dialog, RifNormState& s) {
  // The type is worked out from the text of the selected line, not from its position, so the order
  // of the lines in the box does not matter.
  const int type = actTypeOfLine(win::listItemText(GetDlgItem(dialog, IDC_RIF_TYPE),
                                                   SendDlgItemMessageA(dialog, IDC_RIF_TYPE, LB_GETCURSEL, 0, 0)));
  // Choosing the same type again must not touch the boxes: without this test a second click on the
  // line would clear the date already typed and put the place back to the first one.
  if (type == 0 || type == s.type) return;
  s.type = type;
  for (int id : {IDC_RIF_DAY, IDC_RIF_MONTH, IDC_RIF_YEAR}) SetDlgItemTextA(dialog, id, "");
  HWND places = GetDlgItem(dialog, IDC_RIF_PLACE);
  SendMessageA(places, CB_RESETCONTENT, 0, 0);
  // The traits of the type drive all that follows: the label and width of the number, whether
  // article and sub-article are open, and which list of places is offered, if any.
  const ActType& t = actTypeTraits(type);
  SetDlgItemTextA(dialog, IDC_RIF_NUMBER_LABEL, t.numberLabel);
  limit(dialog, IDC_RIF_NUMBER, static_cast<int>(t.numberWidth));
  for (int id : {IDC_RIF_ARTICLE, IDC_RIF_ARTICLE_LABEL, IDC_RIF_SUB_ARTICLE, IDC_RIF_SUB_ARTICLE_LABEL})
    enable(dialog, id, t.article);
  enable(dialog, IDC_RIF_NUMBER, true);
  const bool withPlaces = t.places != PlaceList::none;
  enable(dialog, IDC_RIF_PLACE, withPlaces);
  enable(dialog, IDC_RIF_PLACE_LABEL, withPlaces);
  // The place label follows the list: E049 is the text for regions, E041 the one for ministries,
  // and a type without places gets an empty label.
  SetDlgItemTextA(dialog, IDC_RIF_PLACE_LABEL,
                  !withPlaces ? "" : messageText(host, t.places == PlaceList::regions ? "E049" : "E041").c_str());
  // A type without places stops here, with the combo box already emptied and disabled, so no place
  // of the former type stays behind.
  if (!withPlaces) return;
  const std::vector<std::string> lines =
      t.places == PlaceList::regions ? citation::regionLines() : citation::ministryLines();
  for (const std::string& line : lines) SendMessageA(places, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  SendMessageA(places, CB_SETCURSEL, 0, 0);
}

// registraRifNorm: the reference of the boxes joins the list, once.
void storeReference(const ValueDialogHost& host, HWND dialog, RifNormState& s) {
  if (s.type == 0) {
    MessageBeep(static_cast<UINT>(-1));
    return;
  }
  // Place, article and sub-article are read only for types that use them; for the others they stay
  // empty, whatever text a disabled box still holds.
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
  // Two conversions must succeed before the list changes: the boxes into the stored form, then the
  // stored form into the citation shown. On a refusal the message appears and the boxes keep their
  // text, so the user can correct it.
  const Composed c = componiRifNorm(boxes);
  if (!c.accepted()) {
    message(host, c.code);
    return;
  }
  std::string citation;
  if (const char* code = componiCitazione(c.value, &citation)) {
    message(host, code);
    return;
  }
  HWND list = GetDlgItem(dialog, IDC_RIF_VALUES);
  // The citation shown decides what is a duplicate, not the stored value. The search starts at -1,
  // which covers the whole list, and LB_FINDSTRINGEXACT ignores case. A duplicate is not an error:
  // it is left out without a message and the boxes are cleared as after a normal store.
  if (SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(citation.c_str())) ==
      LB_ERR) {
    s.stored.push_back(c.value);
    win::addListItem(list, citation, static_cast<LPARAM>(s.stored.size() - 1));
  }
  for (int id : {IDC_RIF_DAY, IDC_RIF_MONTH, IDC_RIF_YEAR, IDC_RIF_NUMBER, IDC_RIF_ARTICLE, IDC_RIF_SUB_ARTICLE})
    SetDlgItemTextA(dialog, id, "");
}

INT_PTR rifNorm(ValueDialogHost& host, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, RifNormState& s) {
  switch (msg) {
    case WM_INITDIALOG: {
      // The slot must be set before fieldValues is called below, since it says which field to
      // read.
      s.slot = static_cast<int32_t>(lParam);
      HWND types = GetDlgItem(dialog, IDC_RIF_TYPE);
      for (int type = 1; type <= kActTypes; ++type) win::addListItem(types, actTypeTraits(type).line);
      SendMessageA(types, LB_SETCURSEL, 0, 0);
      // Selecting a line with LB_SETCURSEL sends no LBN_SELCHANGE, so the controls of the first
      // type have to be set up by a direct call.
      chooseActType(host, dialog, s);
      for (int id : {IDC_RIF_DAY, IDC_RIF_MONTH, IDC_RIF_YEAR}) limit(dialog, id, 2);
      limit(dialog, IDC_RIF_ARTICLE, 3);
      limit(dialog, IDC_RIF_SUB_ARTICLE, 3);
      HWND list = GetDlgItem(dialog, IDC_RIF_VALUES);
      SendMessageA(list, LB_SETHORIZONTALEXTENT, 2000, 0);
      for (const std::string& value : fieldValues(host, s.slot)) {
        std::string citation;
        // One stored value that gives no citation closes the dialog with 0 before it is shown.
        // Going on without that line would lose the value at OK, since OK replaces the field with
        // the listed lines only.
        if (const char* code = componiCitazione(value, &citation)) {
          message(host, code);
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
          if (HIWORD(wParam) == LBN_SELCHANGE || HIWORD(wParam) == LBN_DBLCLK) chooseActType(host, dialog, s);
          return TRUE;
        case IDC_RIF_STORE:
          storeReference(host, dialog, s);
          return TRUE;
        case IDC_RIF_REMOVE:
          if (!removeSelectedLine(GetDlgItem(dialog, IDC_RIF_VALUES))) MessageBeep(static_cast<UINT>(-1));
          return TRUE;
        case IDOK: {
          std::vector<std::string> values;
          // Saves the stored forms, not the citations shown; the item data of each line leads back
          // to its entry.
          for (size_t i : listedIndexes(GetDlgItem(dialog, IDC_RIF_VALUES))) values.push_back(s.stored.at(i));
          // When the host refuses the values the dialog stays open with its list intact.
          if (host.replaceValues(s.slot, values, true)) EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL:
          // Cancel gives the same result as OK, so the result does not say whether the field was
          // changed; 0 comes from a dialog that could not open.
          EndDialog(dialog, 1);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// ---- Normative links ----

struct LinkState {
  int32_t slot = kNoIndex;
  // A working copy: inserting and removing links changes only this vector, and the field is
  // written on OK alone.
  std::vector<std::string> items;  // the field's links as the dialog leaves them
};

// The order matters: checkedRelation turns the position of a button in this array into the
// relation character of the link, so moving an entry changes what is stored.
constexpr int kRelations[] = {IDC_NORM_CITES, IDC_NORM_REPEALS, IDC_NORM_MODIFIES, IDC_NORM_REPLACES};

// Sets every button of the group, so exactly the chosen one ends up checked, whatever state they
// were in.
void checkRelation(HWND dialog, int chosen) {
  for (int id : kRelations) CheckDlgButton(dialog, id, id == chosen ? BST_CHECKED : BST_UNCHECKED);
}

char checkedRelation(HWND dialog) {
  for (size_t i = 0; i < std::size(kRelations); ++i) {
    // The position becomes a digit: cites is '0', repeals '1', modifies '2', replaces '3'. With no
    // button checked the answer is '1', the relation the dialog also starts with.
    if (IsDlgButtonChecked(dialog, kRelations[i]) == BST_CHECKED) return static_cast<char>('0' + i);
  }
  return '1';
}

// "&Inserisci": the passive circular of the boxes joins the head of the list.
bool insertLink(const ValueDialogHost& host, HWND dialog, LinkState& s) {
  const Composed c = riferimentoCircolare(box(dialog, IDC_NORM_PASSIVE_DAY), box(dialog, IDC_NORM_PASSIVE_MONTH),
                                          box(dialog, IDC_NORM_PASSIVE_YEAR), box(dialog, IDC_NORM_PASSIVE_PROTOCOL));
  if (!c.accepted()) {
    message(host, c.code);
    return false;
  }
  // The active part comes from the links already held, not from the boxes of the active circular;
  // confirmLinks applies those to all the items at OK. It is read before the insertion changes the
  // vector.
  s.items.insert(s.items.begin(), legame(c.value, checkedRelation(dialog), parteAttiva(s.items)));
  for (int id : {IDC_NORM_PASSIVE_DAY, IDC_NORM_PASSIVE_MONTH, IDC_NORM_PASSIVE_YEAR, IDC_NORM_PASSIVE_PROTOCOL})
    SetDlgItemTextA(dialog, id, "");
  return true;
}

// "&Lista": the links in their list dialog, whose OK leaves those kept.
void listLinks(const ValueDialogHost& host, HWND dialog, LinkState& s) {
  if (s.items.empty()) return;
  HGLOBAL head = nullptr;
  if (!appendValues(&head, s.items)) {
    liberaListaValori(head);
    message(host, "G001");
    return;
  }
  const INT_PTR result = DialogBoxParamA(host.resources(), host.linkListTemplate(), dialog, host.linkListProcedure(),
                                         reinterpret_cast<LPARAM>(head));
  // The head can change, because removing the first node makes another one the first, so the
  // result replaces it. A null result is valid and means no link is left. -1 is the failure value,
  // both of DialogBoxParamA and of linkListDialog, and then the head passed in still stands.
  if (result != -1) head = reinterpret_cast<HGLOBAL>(result);
  s.items = valueTexts(head);
  liberaListaValori(head);
}

void confirmLinks(ValueDialogHost& host, HWND dialog, LinkState& s) {
  // Protocol and year of the active circular are required before anything else happens, so a
  // refusal here leaves the links untouched.
  if (box(dialog, IDC_NORM_PROTOCOL).empty() || box(dialog, IDC_NORM_YEAR).empty()) {
    message(host, "E029");
    return;
  }
  // A passive circular typed but not yet inserted is taken in as if the insert button had been
  // pressed. If it is refused, the dialog stays open. Once it is in, its boxes are empty, so a
  // second OK after a later refusal does not insert it twice.
  if (!box(dialog, IDC_NORM_PASSIVE_PROTOCOL).empty() && !insertLink(host, dialog, s)) return;
  const Composed active = riferimentoCircolare(box(dialog, IDC_NORM_DAY), box(dialog, IDC_NORM_MONTH),
                                               box(dialog, IDC_NORM_YEAR), box(dialog, IDC_NORM_PROTOCOL));
  if (!active.accepted()) {
    message(host, active.code);
    return;
  }
  // Runs after the insertion above, so the new link is among the items that receive the active
  // circular of the boxes.
  applicaParteAttiva(&s.items, active.value);
  if (host.replaceValues(s.slot, s.items, true)) EndDialog(dialog, 1);
}

INT_PTR linkNorm(ValueDialogHost& host, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, LinkState& s) {
  switch (msg) {
    case WM_INITDIALOG: {
      s.slot = static_cast<int32_t>(lParam);
      for (int id : {IDC_NORM_DAY, IDC_NORM_MONTH, IDC_NORM_PASSIVE_DAY, IDC_NORM_PASSIVE_MONTH}) limit(dialog, id, 2);
      for (int id : {IDC_NORM_YEAR, IDC_NORM_PASSIVE_YEAR}) limit(dialog, id, 4);
      for (int id : {IDC_NORM_PROTOCOL, IDC_NORM_PASSIVE_PROTOCOL}) limit(dialog, id, 10);
      s.items = fieldValues(host, s.slot);
      // The active circular shown is the one of the stored links; a field without links leaves the
      // four boxes empty for the user to fill.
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
      // The relation buttons are handled first, as a group: a click on one of them checks it and
      // clears the other three.
      if (std::find(std::begin(kRelations), std::end(kRelations), id) != std::end(kRelations)) {
        checkRelation(dialog, id);
        return TRUE;
      }
      switch (id) {
        case IDC_NORM_INSERT:
          insertLink(host, dialog, s);
          return TRUE;
        case IDC_NORM_LIST:
          listLinks(host, dialog, s);
          return TRUE;
        case IDOK:
          confirmLinks(host, dialog, s);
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

// ---- The links list ----

struct LinkListState {
  // The chain lent by listLinks, which releases it after the dialog ends. Every way out through
  // EndDialog must return this head, or the caller would lose track of the nodes.
  HGLOBAL head = nullptr;
  // The texts of the chain as it was on opening; an index here is the position used to pick the
  // nodes to remove.
  std::vector<std::string> items;
};

INT_PTR linkList(const ValueDialogHost& host, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, LinkListState& s) {
  switch (msg) {
    case WM_INITDIALOG: {
      s.head = reinterpret_cast<HGLOBAL>(lParam);
      s.items = valueTexts(s.head);
      HWND list = GetDlgItem(dialog, IDC_VALUE_LIST);
      SendMessageA(list, LB_SETHORIZONTALEXTENT, 2000, 0);
      for (size_t i = 0; i < s.items.size(); ++i) {
        // An empty value or one that starts with a space gets no line. The index in the item data
        // still counts it, so the lines keep matching the positions in the chain.
        if (s.items[i].empty() || s.items[i][0] == ' ') continue;
        std::string text;
        if (const char* code = testoLegameLista(s.items[i], &text)) {
          message(host, code);
          // Returns the untouched head: a link that cannot be shown ends the dialog without
          // dropping any of them.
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
          // What goes is settled first; the nodes are freed by a step that
          // cannot throw, so a failure here leaves the caller's list whole.
          const std::vector<size_t> kept = listedIndexes(GetDlgItem(dialog, IDC_VALUE_LIST));
          std::vector<bool> drop(s.items.size(), false);
          for (size_t i = 0; i < s.items.size(); ++i) {
            // Must be the same test as the one that fills the list. A value that never had a line
            // is missing from `kept` too, and would otherwise be taken for one the user removed.
            // Example: items "A", " ", "B" with the line of "A" removed give kept = {2} and drop =
            // {true, false, false}.
            const bool listed = !s.items[i].empty() && s.items[i][0] != ' ';
            drop[i] = listed && std::find(kept.begin(), kept.end(), i) == kept.end();
          }
          removeNodesAt(&s.head, drop);
          EndDialog(dialog, reinterpret_cast<INT_PTR>(s.head));
          return TRUE;
        }
        case IDCANCEL:
          // Lines removed before Cancel have gone from the list box only, so the caller gets back
          // the full chain.
          EndDialog(dialog, reinterpret_cast<INT_PTR>(s.head));
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// ---- The values of a field, each removable ----

struct ValueListState {
  int32_t slot = kNoIndex;
  // The values as read on opening; the lines refer to them by index, so this vector must not
  // change while the dialog is open.
  std::vector<std::string> values;
};

// The lines of the field's values: citations for law references and links,
// the values themselves otherwise. False after the message of a value that
// cannot be shown.
bool listFieldValues(const ValueDialogHost& host, HWND dialog, ValueListState& s, bool asCitations) {
  ValueDialogField field;
  if (!host.field(s.slot, &field)) return false;
  const std::string heading = messageText(host, "E002", field.name);
  // Without its heading text the dialog does not open; valueList then closes it with 0.
  if (heading.empty()) return false;
  SetDlgItemTextA(dialog, IDC_VALUE_LIST_HEADING, heading.c_str());
  // A view-only field can still be looked through, but its lines cannot be removed.
  if (field.viewOnly) enable(dialog, IDC_VALUE_LIST_REMOVE, false);
  HWND list = GetDlgItem(dialog, IDC_VALUE_LIST);
  SendMessageA(list, LB_SETHORIZONTALEXTENT, 2000, 0);
  s.values = field.values;
  for (size_t i = 0; i < s.values.size(); ++i) {
    // The line starts as the value itself and is replaced by a citation only for the two field
    // types that have one, and only when the caller asked for citations.
    std::string line = s.values[i];
    const char* code = nullptr;
    if (asCitations && field.type == kLawReference) code = componiCitazione(s.values[i], &line);
    if (asCitations && field.type == kNormativeLink) code = testoLegame(s.values[i], &line);
    if (code) {
      message(host, code);
      return false;
    }
    win::addListItem(list, line, static_cast<LPARAM>(i));
  }
  return true;
}

// OK: the field holds the lines left, the last line first.
void keepListedValues(ValueDialogHost& host, HWND dialog, ValueListState& s) {
  const std::vector<size_t> kept = listedIndexes(GetDlgItem(dialog, IDC_VALUE_LIST));
  std::vector<std::string> values;
  // Walks the lines backwards: for values A, B, C with B removed, kept is {0, 2} and the host
  // receives C, A.
  for (auto i = kept.rbegin(); i != kept.rend(); ++i) values.push_back(s.values.at(*i));
  // The last argument is true only when a line was removed, whereas the other dialogs pass true at
  // every OK. The dialog closes in either case, with 0 if the host refuses the values.
  EndDialog(dialog, host.replaceValues(s.slot, values, kept.size() != s.values.size()) ? 1 : 0);
}

INT_PTR valueList(ValueDialogHost& host, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, ValueListState& s,
                  bool asCitations) {
  switch (msg) {
    case WM_INITDIALOG:
      s.slot = static_cast<int32_t>(lParam);
      if (!listFieldValues(host, dialog, s, asCitations)) EndDialog(dialog, 0);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_VALUE_LIST_REMOVE:
          removeSelectedLine(GetDlgItem(dialog, IDC_VALUE_LIST));
          return TRUE;
        case IDOK:
          keepListedValues(host, dialog, s);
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

// ---- A dictionary field's paths through its thesaurus ----

struct ThesaurusState {
  int32_t slot = kNoIndex;
  // Owned by the state and deleted with it, since the tree control uses the font without taking it
  // over.
  HFONT font = nullptr;
  ~ThesaurusState() {
    if (font) DeleteObject(font);
  }
};

// `dizionarioCampo`: the dictionary of the field named `name`, its tree
// loaded (`caricaDizionarioCampo`: when memory runs short other fields'
// trees make room, the core says what failed); 0 when there is none.
HGLOBAL fieldDictionary(const ValueDialogHost& host, const std::string& name) {
  HGLOBAL dictionary = nullptr;
  {
    // The table view lives only in this block: the dictionary handle is copied out and the view is
    // gone before cercaDizionario runs.
    win::FieldTableView table(win::readSession(host.session()).fieldTable);
    if (const auto index = table.findName(name)) dictionary = table[*index].dictionary;
  }
  if (!dictionary || cercaDizionario(dictionary, host.session()) != 1) return nullptr;
  return dictionary;
}

// The path of the tree's selected term as the dialog shows it; "" when none.
std::string selectedPathLine(HWND dialog) {
  // The path is taken from the tree's selection each time, not from the path box, so text in that
  // box never reaches the list.
  const std::vector<std::string> path = win::selectedTermPath(GetDlgItem(dialog, IDC_THES_TREE));
  return path.empty() ? std::string() : lineaPercorso(path);
}

void showPath(HWND dialog, const std::string& line) {
  HWND edit = GetDlgItem(dialog, IDC_THES_PATH);
  SetWindowTextA(edit, line.c_str());
  // Start and end of the selection are both the text length, which puts the caret after the last
  // term with nothing selected.
  SendMessageA(edit, EM_SETSEL, line.size(), static_cast<LPARAM>(line.size()));
}

bool openThesaurus(const ValueDialogHost& host, HWND dialog, ThesaurusState& s) {
  ValueDialogField field;
  if (!host.field(s.slot, &field)) return false;
  HWND list = GetDlgItem(dialog, IDC_THES_VALUES);
  SendMessageA(list, LB_SETHORIZONTALEXTENT, 2000, 0);
  // These lines carry no index: the text shown is the only copy the dialog keeps, and OK turns it
  // back into the stored form with valoreThes.
  for (const std::string& value : field.values) win::addListItem(list, lineaThes(value));
  HGLOBAL dictionary = fieldDictionary(host, field.name);
  if (!dictionary) return false;
  SetDlgItemTextA(dialog, IDC_THES_NAME, field.name.c_str());
  // Stored in the state before the tree is built, so the font is released even when building the
  // tree fails.
  s.font = win::thesaurusTreeFont();
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
  // Each term after its elder brothers, in the order of the thesaurus.
  if (!win::creaAlberoThes(dialog, IDC_THES_FRAME, IDC_THES_TREE, win::dictionaryRoot(dictionary), s.font,
                           instance, win::BrotherOrder::asStored)) {
    message(host, "G001");
    return false;
  }
  return true;
}

INT_PTR thesaurus(ValueDialogHost& host, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, ThesaurusState& s) {
  switch (msg) {
    case WM_INITDIALOG:
      s.slot = static_cast<int32_t>(lParam);
      if (!openThesaurus(host, dialog, s)) EndDialog(dialog, 0);
      return TRUE;
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const NMHDR*>(lParam);
      // The tree may send the ANSI or the Unicode code for a changed selection, depending on the
      // notification format agreed with its parent, so both are accepted.
      if (n->idFrom == IDC_THES_TREE && (n->code == TVN_SELCHANGEDA || n->code == TVN_SELCHANGEDW))
        showPath(dialog, selectedPathLine(dialog));
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_THES_INSERT: {
          const std::string line = selectedPathLine(dialog);
          if (line.empty()) return TRUE;
          showPath(dialog, line);
          HWND list = GetDlgItem(dialog, IDC_THES_VALUES);
          // A path already in the list is not added again; the comparison is on the text as shown
          // and ignores case.
          if (SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(line.c_str())) == LB_ERR)
            win::addListItem(list, line);
          return TRUE;
        }
        case IDC_THES_REMOVE:
          removeSelectedLine(GetDlgItem(dialog, IDC_THES_VALUES));
          return TRUE;
        case IDOK: {
          HWND list = GetDlgItem(dialog, IDC_THES_VALUES);
          std::vector<std::string> values;
          const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
          // The field is rebuilt from the lines in their present order, each converted from the
          // shown form to the stored one. An empty list hands the host no values.
          for (LRESULT i = 0; i < count; ++i) values.push_back(valoreThes(win::listItemText(list, i)));
          if (host.replaceValues(s.slot, values, true)) EndDialog(dialog, 1);
          return TRUE;
        }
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

}  // namespace

// The five functions from here on are the dialog procedures the programs reach. Each one names the
// state type of its dialog and passes the message to the matching handler above.
INT_PTR rifNormDialog(ValueDialogHost& host, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return stateDialog<RifNormState>(
      host, dialog, msg, [&](RifNormState& s) { return rifNorm(host, dialog, msg, wParam, lParam, s); });
}

INT_PTR linkNormDialog(ValueDialogHost& host, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return stateDialog<LinkState>(host, dialog, msg,
                                [&](LinkState& s) { return linkNorm(host, dialog, msg, wParam, lParam, s); });
}

INT_PTR linkListDialog(ValueDialogHost& host, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Here the failure result is -1, not the usual 0: this dialog returns a list head, and 0 would
  // read as an emptied list. With -1, listLinks keeps the head it passed in.
  return stateDialog<LinkListState>(
      host, dialog, msg, [&](LinkListState& s) { return linkList(host, dialog, msg, wParam, lParam, s); }, -1);
}

INT_PTR valueListDialog(ValueDialogHost& host, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam,
                        bool asCitations) {
  // asCitations comes with every call and is not kept in the state; it is used only while
  // WM_INITDIALOG fills the list.
  return stateDialog<ValueListState>(host, dialog, msg, [&](ValueListState& s) {
    return valueList(host, dialog, msg, wParam, lParam, s, asCitations);
  });
}

INT_PTR thesaurusDialog(ValueDialogHost& host, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return stateDialog<ThesaurusState>(host, dialog, msg,
                                     [&](ThesaurusState& s) { return thesaurus(host, dialog, msg, wParam, lParam, s); });
}

}  // namespace tolmeris::entry
