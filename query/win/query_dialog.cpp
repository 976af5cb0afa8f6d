// The advanced query dialog "QueryLibera": the entry point that runs it, its
// field list, its option boxes and commands, and Cancel. The value panel, the
// drawn buttons and the run of the query live in their own files.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "ascora.h"
#include "tolmeris/campi_query.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/session_snapshot.h"

// Runs a modal query dialog over one global state and passes the caller's three flags in and out.
// The entry point resets the state, opens the dialog and writes the flags back once it has closed.
// Initialisation copies the field table into the state, lists the fields by their index in it and
// builds the value panel, which a change of field or span builds again. Conditions gather in the
// state's texts until OK runs them or Clear drops them. Fonts, texts and the dictionary context
// are released as the dialog ends.
static_assert(std::is_same_v<decltype(&queryLibera), PFN_queryLibera>);

namespace tolmeris::ascora {

// One instance serves the query dialog and the dialogs it opens, so it holds one run of
// queryLibera at a time.
QueryState state;

namespace {

using win::Locked;

// Field types that the list leaves out.
bool listed(int type) {
  return type != 3 && type != 5 && type != 12 && type != 16 && type != 17 && type != 24;
}

// The names of one array of a CampiQuery block (31-byte names).
std::vector<std::string> namesOf(HGLOBAL names, int32_t count) {
  std::vector<std::string> out;
  if (!names || count <= 0) return out;
  // The count is capped by what the block can hold: 93 bytes give 3 slots, so a count of 5 reads 3
  // names. GlobalSize may exceed the size asked for, which is why the count is still needed.
  const size_t slots = GlobalSize(names) / kCampoQueryNameSize;
  Locked<char> n(names);
  if (!n) return out;
  // The bounded length matters for a name that fills its slot and so has no terminator.
  for (size_t i = 0; i < std::min(slots, static_cast<size_t>(count)); ++i)
    out.emplace_back(n.get() + i * kCampoQueryNameSize,
                     strnlen(n.get() + i * kCampoQueryNameSize, kCampoQueryNameSize));
  return out;
}

// Fills list 311; false when the dialog may not open.
bool fillFieldList(HWND dialog) {
  std::string workStep;
  {
    // The step is copied so that the session is unlocked again before the other library is called
    // with it.
    Locked<SessioneDB> s(state.session);
    if (!s) return false;
    workStep.assign(s->workStep, strnlen(s->workStep, sizeof s->workStep));
  }
  // With a workflow step, cordin names the fields to list, in two arrays.
  std::vector<std::vector<std::string>> arrays;
  if (!workStep.empty()) {
    const auto result =
        win::callByName<PFN_GetCampiQuery>(state.session, kCordinFile, "GetCampiQuery", state.session, dialog);
    // No answer or a value below 1 keeps the dialog from opening; a larger value is the handle of
    // a block.
    if (!result || *result < 1) return false;
    const auto block = reinterpret_cast<HGLOBAL>(*result);
    {
      Locked<CampiQuery> q(block);
      if (q) {
        arrays.push_back(namesOf(q->firstNames, q->firstCount));
        arrays.push_back(namesOf(q->secondNames, q->secondCount));
        // The names are already copied, and this function frees both arrays as well as the block
        // that holds their handles.
        if (q->firstNames) GlobalFree(q->firstNames);
        if (q->secondNames) GlobalFree(q->secondNames);
      }
    }
    GlobalFree(block);
  }
  HWND list = GetDlgItem(dialog, IDC_QL_FIELDS);
  const win::SessionSnapshot session = win::readSession(state.session);
  win::FieldTableView table(session.fieldTable);
  // The item data is the position in the whole table, not in the list, because selectedField uses
  // it as an index into state.fields. Skipped types therefore must not shift the numbering.
  for (size_t i = 0; i < table.size(); ++i) {
    const TabellaCampi& f = table[i];
    if (!listed(f.type)) continue;
    const std::string name = win::entryText(f.name);
    const std::string line = win::entryText(f.code) + " = " + name;
    if (workStep.empty()) {
      win::addListItem(list, line, static_cast<LPARAM>(i));
      continue;
    }
    // A field named in both arrays gets two lines with the same index.
    for (const auto& names : arrays)
      if (std::find(names.begin(), names.end(), name) != names.end())
        win::addListItem(list, line, static_cast<LPARAM>(i));
  }
  // Also the way out when none of the names given for the workflow step matches a listed field.
  if (SendMessageA(list, LB_GETCOUNT, 0, 0) <= 0) {
    MessageBeep(0);
    return false;
  }
  // Setting the selection from code sends no LBN_SELCHANGE, so onInitDialog has to prepare the
  // first field's panel itself.
  SendMessageA(list, LB_SETCURSEL, 0, 0);
  HWND place = GetDlgItem(dialog, IDC_QL_KEY_PLACE);
  RECT r{};
  GetWindowRect(place, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  ShowWindow(place, SW_HIDE);
  // The hidden placeholder supplies the position, already turned into client coordinates. The
  // class must be registered by now, or creation fails and the dialog does not open.
  state.keyWindow = CreateWindowExA(0, kKeyClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, r.left, r.top,
                                    r.right - r.left, r.bottom - r.top, dialog,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_QL_KEY_WINDOW)), module, nullptr);
  if (!state.keyWindow) return false;
  CheckRadioButton(dialog, IDC_QL_EQUAL, IDC_QL_LESS, IDC_QL_EQUAL);
  return true;
}

HFONT makeFont(int weight) {
  HDC screen = GetDC(nullptr);
  // Turns 8 points into pixels: at 96 dots per inch, 8 * 96 / 72 rounds to 11. The minus sign asks
  // for character height rather than cell height.
  const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
}

void deleteFonts() {
  if (state.bold) DeleteObject(state.bold);
  if (state.normal) DeleteObject(state.normal);
  // Nulling both handles makes a second call harmless.
  state.bold = state.normal = nullptr;
}

// What every ending of the dialog frees.
void endDialog(HWND dialog, INT_PTR result) {
  state.texts.clear();
  liberaContestoDizionari();
  EndDialog(dialog, result);
  deleteFonts();
}

void showDisplayText(HWND dialog) {
  SetDlgItemTextA(dialog, IDC_QL_DISPLAY_TEXT, state.texts.display().c_str());
}

void toggle(HWND dialog, int id) {
  win::setChecked(dialog, id, !win::isChecked(dialog, id));
}

// The case-insensitive search: the session's flag and the check mark of item
// 272 of the owner's second menu.
void toggleCase(HWND dialog) {
  int32_t flag = 0;
  {
    Locked<SessioneDB> s(state.session);
    if (!s) return;
    // Any value other than 1 turns into 1, so the flag is exactly 0 or 1 from here on. Its copy
    // lets the controls be updated after the session is unlocked.
    s->caseInsensitiveSearch = s->caseInsensitiveSearch == 1 ? 0 : 1;
    flag = s->caseInsensitiveSearch;
  }
  win::setChecked(dialog, IDC_QL_CASE, flag == 1);
  // The owner, its menu or the submenu may be missing; the session flag and the check box change
  // all the same.
  HMENU menu = state.owner ? GetMenu(state.owner) : nullptr;
  HMENU second = menu ? GetSubMenu(menu, 1) : nullptr;
  if (second) CheckMenuItem(second, 272, MF_BYCOMMAND | (flag == 1 ? MF_CHECKED : MF_UNCHECKED));
}

INT_PTR onInitDialog(HWND dialog, LPARAM lParam) {
  state.structureLines = false;
  state.recordWindow = reinterpret_cast<HWND>(lParam);
  state.bold = makeFont(FW_BOLD);
  state.normal = makeFont(FW_NORMAL);
  {
    const win::SessionSnapshot s = win::readSession(state.session);
    // Read before the list is filled, since the list's item data are positions in this vector.
    state.fields = readFields(s.fieldTable);
    state.adjacency = s.wordPositions;
  }
  // The dictionary context is loaded only when the list could be filled. Either failure takes the
  // common ending, which also deletes the fonts made above.
  if (!fillFieldList(dialog) || caricaContestoDizionari(dialog) < 0) {
    endDialog(dialog, 0);
    return TRUE;
  }
  state.texts.clear();
  if (preparaPannelloCampo(dialog, 0) != 1) {
    endDialog(dialog, 1);
    return TRUE;
  }
  aggiornaNot(dialog);
  int32_t caseFlag = 0;
  {
    Locked<SessioneDB> s(state.session);
    if (s) caseFlag = s->caseInsensitiveSearch;
  }
  win::setChecked(dialog, IDC_QL_CASE, caseFlag == 1);
  SetWindowPos(GetDlgItem(dialog, IDC_QL_PANEL_FRAME), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Raised after the frame, because the window raised last lies on top; in the other order the
  // frame would be above the key window.
  SetWindowPos(state.keyWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return TRUE;
}

void onOk(HWND dialog) {
  if (!componiDaPannello(dialog)) return;  // the refused condition stays to be mended
  // Stays 0 if the session cannot be locked, so that case ends with A099 as well.
  int32_t nextRecord = 0;
  {
    Locked<SessioneDB> s(state.session);
    if (s) nextRecord = s->nextRecord;
  }
  if (nextRecord == 0) {
    messErrore("A099", "", state.session);
    endDialog(dialog, 0);
    return;
  }
  // No text to run closes the dialog without a search.
  const auto text = textToRun(state.texts.query());
  if (!text) {
    endDialog(dialog, 0);
    return;
  }
  // This call ends the dialog itself on every path, so the lines below repeat the cleanup of
  // endDialog without its EndDialog. They come after the run, which still uses the state.
  runConfirmedQuery(dialog, *text, nextRecord);
  state.texts.clear();
  liberaContestoDizionari();
  deleteFonts();
}

// The value panel made again after a change of field or span; a failure
// ends the dialog.
void rebuildPanel(HWND dialog) {
  if (preparaPannelloCampo(dialog, 1) != 1) {
    endDialog(dialog, 1);
    return;
  }
  aggiornaNot(dialog);
}

INT_PTR onCommand(HWND dialog, int id, int code) {
  switch (id) {
    case IDOK:
      onOk(dialog);
      return TRUE;
    case IDCANCEL:
      // Both zeros reach the caller when queryLibera writes the flags back; the window mark keeps
      // its value.
      state.flags.runMode = 0;
      state.flags.windowRequest = 0;
      endDialog(dialog, 1);
      return TRUE;
    case IDC_QL_COMPOSE:
      // The result is not needed here: composed or refused, the dialog stays open.
      componiDaPannello(dialog);
      return TRUE;
    case kFirstBeforeChrist:
    case kFirstAfterChrist:
      // Clears the rest of the range as it checks one, so the two ids must be the ends of a range
      // holding only this pair.
      CheckRadioButton(dialog, kFirstBeforeChrist, kFirstAfterChrist, id);
      return TRUE;
    case kSecondBeforeChrist:
    case kSecondAfterChrist:
      CheckRadioButton(dialog, kSecondBeforeChrist, kSecondAfterChrist, id);
      return TRUE;
    case IDC_QL_FIELDS:
      // Other notifications of the list, such as a double click, do not rebuild the panel.
      if (code != LBN_SELCHANGE) return FALSE;
      rebuildPanel(dialog);
      return TRUE;
    case IDC_QL_SYNONYMS:
    case IDC_QL_HIERARCHY:
      toggle(dialog, id);
      aggiornaNot(dialog);
      return TRUE;
    case IDC_QL_SPAN:
      toggle(dialog, id);
      rebuildPanel(dialog);
      return TRUE;
    case IDC_QL_EXTENDED_SPAN: {
      toggle(dialog, id);
      const bool extended = win::isChecked(dialog, id);
      // The two spans exclude each other. With the plain span on, a click on the extended one
      // clears and disables it; a second click enables it again but leaves it unchecked. The panel
      // is rebuilt last so that it sees the final boxes.
      win::setChecked(dialog, IDC_QL_SPAN, false);
      EnableWindow(GetDlgItem(dialog, IDC_QL_SPAN), !extended);
      rebuildPanel(dialog);
      return TRUE;
    }
    case IDC_QL_CLEAR:
      // Drops the composed conditions only; the value panel keeps what was entered.
      state.texts.clear();
      showDisplayText(dialog);
      return TRUE;
    case IDC_QL_CASE:
      toggleCase(dialog);
      return TRUE;
    case kNoFieldForAlternativeKeys:
      messErrore("S004", "", state.session);
      return TRUE;
    case IDC_QL_KEY_LIST:
      openKeyList(dialog);
      return TRUE;
    case IDC_QL_ALTERNATIVE_KEYS:
      openAlternativeKeys(dialog);
      return TRUE;
    case IDC_QL_SYNONYMS_DIALOG:
      openSynonyms(dialog);
      return TRUE;
    case IDC_QL_HIERARCHY_DIALOG:
      openHierarchy(dialog);
      return TRUE;
    case IDC_QL_PROFILES:
      if (saveProfile(dialog) < 0) endDialog(dialog, 0);
      return TRUE;
    case IDC_QL_ADJ:
    case IDC_QL_NEAR:
      openProximity(dialog, id == IDC_QL_ADJ);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

const definition::FieldEntry* selectedField(HWND dialog) {
  const LPARAM index = win::selectedListData(GetDlgItem(dialog, IDC_QL_FIELDS));
  // A negative index means that no line is selected; the upper bound guards against a position
  // outside the vector.
  if (index < 0 || static_cast<size_t>(index) >= state.fields.size()) return nullptr;
  // Points into state.fields, so it must not be kept once that vector is refilled or cleared.
  return &state.fields[static_cast<size_t>(index)];
}

std::vector<definition::FieldEntry> readFields(HGLOBAL table) {
  std::vector<definition::FieldEntry> out;
  win::FieldTableView view(table);
  for (const TabellaCampi& e : view) {
    definition::FieldEntry f;
    f.number = static_cast<uint16_t>(e.number);
    f.code = win::entryText(e.code);
    f.name = win::entryText(e.name);
    f.type = static_cast<uint16_t>(e.type);
    // Clamping comes before the narrowing: 70000 becomes 65535, where a bare cast would give 4464,
    // and a negative length becomes 0.
    f.length = static_cast<uint16_t>(std::clamp(e.length, 0, 65535));
    f.structure = e.subFields != nullptr;
    win::SubFieldTableView subs(e.subFields);
    for (size_t m = 0; m < subs.named(); ++m) {
      definition::FieldEntry sub;
      // Sub-fields are numbered from 1 by their position, not by a number read from the table.
      sub.number = static_cast<uint16_t>(m + 1);
      sub.code = win::entryText(subs[m].code);
      sub.name = win::entryText(subs[m].name);
      sub.type = static_cast<uint16_t>(subs[m].type);
      sub.length = static_cast<uint16_t>(std::clamp(subs[m].length, 0, 65535));
      f.subFields.push_back(std::move(sub));
    }
    // Every entry is kept, including the types the list leaves out, so positions here match the
    // table's.
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace tolmeris::ascora

using namespace tolmeris::ascora;

extern "C" LONG WINAPI queryLibera(HWND owner, HGLOBAL session, RaffinaRicerca* runMode, CercaInFinestra* windowRequest,
                                   FinestraUsata* windowMark, HWND recordWindow) {
  // The answer is 1 however the dialog ended, a failure too.
  return tolmeris::win::guardExport(1, session, [&]() -> LONG {
    // Starts each run clean, so nothing from an earlier dialog carries over.
    state = QueryState{};
    state.owner = owner;
    state.session = session;
    state.ownerInstance = owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : nullptr;
    // Each flag pointer may be null: it then counts as 0 and is not written back.
    state.flags.runMode = runMode ? static_cast<uint32_t>(*runMode) : 0;
    state.flags.windowRequest = windowRequest ? static_cast<uint16_t>(*windowRequest) : 0;
    state.flags.windowMark = windowMark ? static_cast<uint16_t>(*windowMark) : 0;
    const tolmeris::win::SessionSnapshot s = tolmeris::win::readSession(session);
    DialogBoxParamA(s.resources, "QUERYLIBERA", owner, QueryLiberaProc, reinterpret_cast<LPARAM>(recordWindow));
    // The search runs inside the modal call, so the flags already show its effect here.
    if (runMode) *runMode = static_cast<RaffinaRicerca>(state.flags.runMode);
    if (windowRequest) *windowRequest = static_cast<CercaInFinestra>(state.flags.windowRequest);
    if (windowMark) *windowMark = static_cast<FinestraUsata>(state.flags.windowMark);
    state.texts.clear();
    state.fields.clear();
    return 1;
  });
}

extern "C" INT_PTR WINAPI QueryLiberaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return tolmeris::win::guardDialog(
      dialog, state.session,
      [&]() -> INT_PTR {
        switch (message) {
          case WM_INITDIALOG:
            return onInitDialog(dialog, lParam);
          case WM_COMMAND:
            return onCommand(dialog, LOWORD(wParam), HIWORD(wParam));
          case WM_DRAWITEM:
            drawButton(dialog, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
          case kAskDictionary:
            openDictionaryTree(dialog, wParam);
            return TRUE;
          case kAskStructure:
            openStructure(dialog, wParam);
            return TRUE;
          case kAskNormativeLink:
            openNormativeLink(dialog, wParam);
            return TRUE;
          case kAskLawReference:
            openLawReference(dialog);
            return TRUE;
          // Posted by the key list when it finds no index, so the message comes from this dialog.
          case kKeyListFileMissing:
            messErrore("H007", "", state.session);
            return TRUE;
          case WM_CLOSE:
            // Closing the window has to reset the same flags as Cancel.
            state.flags.runMode = 0;
            state.flags.windowRequest = 0;
            endDialog(dialog, 1);
            return TRUE;
          default:
            return FALSE;
        }
      },
      0);
}
