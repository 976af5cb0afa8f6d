// The value panel of the query dialog: the key window and its children for
// the selected field's type, the option boxes that the type allows, and the
// term composed from what was typed.
#include <windows.h>

#include <array>
#include <string>

#include "ascora.h"
#include "panel_term.h"
#include "term_encoding.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::ascora {
namespace {

// Made in WM_CREATE and deleted in WM_DESTROY of KeyWndProc. There is one handle for the whole
// program, so the code counts on a single key window at a time.
HFONT keyFont = nullptr;  // the key window's drawing font

// The key window's three child words.
HWND child(int slot) {
  // The handles lie in the window's extra bytes, so slots 0, 1 and 2 are at byte offsets 0, 1 and
  // 2 times sizeof(LONG_PTR), and the window class must reserve all three. The result is null for
  // an empty slot or when there is no key window.
  return state.keyWindow ? reinterpret_cast<HWND>(GetWindowLongPtrA(state.keyWindow, slot * sizeof(LONG_PTR)))
                         : nullptr;
}

// Switching a box off also clears its mark, so a choice made for the previous field cannot slip
// into the next term. Switching it on leaves the mark as it is.
void enable(HWND dialog, int id, bool on) {
  EnableWindow(GetDlgItem(dialog, id), on);
  if (!on) win::setChecked(dialog, id, false);
}

// The option boxes of a field type.
struct Options {
  // The panel switch fills these members by position, as in {true, false, false, false}, so their
  // order must not change.
  bool relations = true;   // ">" and "<"
  bool span = false;       // 323 and 331
  bool proximity = false;  // 308, 309
  bool thesaurus = false;  // 313, 314, 315, 316
};

// The relation buttons do not go through enable(): clearing a radio button would leave the group
// with nothing chosen. When relations are not allowed the group falls back to "equal" instead.
void applyOptions(HWND dialog, const Options& o) {
  EnableWindow(GetDlgItem(dialog, IDC_QL_GREATER), o.relations);
  EnableWindow(GetDlgItem(dialog, IDC_QL_LESS), o.relations);
  if (!o.relations) CheckRadioButton(dialog, IDC_QL_EQUAL, IDC_QL_LESS, IDC_QL_EQUAL);
  if (o.span) {
    // The plain span box stays disabled while the extended one is checked, which keeps the two
    // from being chosen together here.
    EnableWindow(GetDlgItem(dialog, IDC_QL_SPAN), !win::isChecked(dialog, IDC_QL_EXTENDED_SPAN));
    EnableWindow(GetDlgItem(dialog, IDC_QL_EXTENDED_SPAN), TRUE);
  } else {
    enable(dialog, IDC_QL_SPAN, false);
    enable(dialog, IDC_QL_EXTENDED_SPAN, false);
  }
  enable(dialog, IDC_QL_ADJ, o.proximity);
  enable(dialog, IDC_QL_NEAR, o.proximity);
  for (int id : {IDC_QL_SYNONYMS, IDC_QL_HIERARCHY, IDC_QL_SYNONYMS_DIALOG, IDC_QL_HIERARCHY_DIALOG})
    enable(dialog, id, o.thesaurus);
}

// Makes one input as a child of the key window and returns null on failure; the caller reports it.
// A limit of 0 sends no EM_LIMITTEXT. For a child window the menu argument carries the control id,
// which componiDaPannello later reads back to tell the panels apart.
HWND makeChild(const char* cls, int id, int x, int y, int width, int height, int limit, DWORD style = 0) {
  HWND w = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | style, x, y, width, height,
                           state.keyWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, nullptr);
  if (!w) return nullptr;
  SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(state.normal), FALSE);
  if (limit) SendMessageA(w, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
  return w;
}

// The years with their era, made once on the dialog over the key window.
bool makeYears(HWND dialog) {
  if (GetDlgItem(dialog, kFirstYear)) return true;
  RECT r{};
  GetWindowRect(state.keyWindow, &r);
  // GetWindowRect gives screen coordinates, but children are placed in the dialog's client
  // coordinates. The count of 2 converts both corners of the rectangle.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  const int h = r.bottom - r.top;
  struct Part {
    int id;
    const char* cls;
    const char* text;
    int x, width;
    DWORD style;
  };
  // The x values are offsets from the key window's left edge, with a gap of 2 between neighbours:
  // the first edit covers 0 to 38 and its first button starts at 40. BS_RADIOBUTTON buttons do not
  // check themselves, so their marks are set by CheckRadioButton calls.
  const Part parts[] = {
      {kFirstYear, "EDIT", "", 0, 38, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
      {kFirstBeforeChrist, "BUTTON", "a.C.", 40, 38, BS_RADIOBUTTON | WS_TABSTOP},
      {kFirstAfterChrist, "BUTTON", "d.C.", 80, 38, BS_RADIOBUTTON},
      {kYearsBetween, "STATIC", "a", 120, 12, SS_CENTER},
      {kSecondYear, "EDIT", "", 134, 38, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
      {kSecondBeforeChrist, "BUTTON", "a.C.", 174, 38, BS_RADIOBUTTON | WS_TABSTOP},
      {kSecondAfterChrist, "BUTTON", "d.C.", 214, 38, BS_RADIOBUTTON},
  };
  for (const Part& p : parts) {
    // WS_VISIBLE is left out on purpose of order: the controls start hidden and showYears reveals
    // those that the type needs.
    HWND w = CreateWindowExA(0, p.cls, p.text, WS_CHILD | p.style, r.left + p.x, r.top, p.width, h, dialog,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(p.id)), module, nullptr);
    if (!w) return false;
    SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(state.normal), FALSE);
    // Among the three classes used here, a first letter E singles out the edits, which take at
    // most four characters.
    if (p.cls[0] == 'E') SendMessageA(w, EM_LIMITTEXT, 4, 0);
  }
  return true;
}

// Swaps the year controls and the key window, which occupy the same place. Any type other than the
// two era types, such as 0, hides the years and brings the key window back. Controls not yet made
// are skipped.
void showYears(HWND dialog, int type) {
  const bool on = type == kTypeYearWithEra || type == kTypeTwoYears;
  for (int id : {kFirstYear, kFirstBeforeChrist, kFirstAfterChrist})
    if (HWND w = GetDlgItem(dialog, id)) ShowWindow(w, on ? SW_SHOW : SW_HIDE);
  for (int id : {kYearsBetween, kSecondYear, kSecondBeforeChrist, kSecondAfterChrist})
    if (HWND w = GetDlgItem(dialog, id)) ShowWindow(w, on && type == kTypeTwoYears ? SW_SHOW : SW_HIDE);
  ShowWindow(state.keyWindow, on ? SW_HIDE : SW_SHOW);
}

// The kind of input a field type gets. Value, date and range put one, three and two children in
// the key window; years uses controls on the dialog itself, and none makes no input.
enum class Panel { none, value, date, range, years };

}  // namespace

// The returned function captures nothing and reads state.fields at the time it is called. Each
// field is compared before its own sub-fields, and those before the next field, so the first match
// in that order wins. An unknown code gives nullopt.
FieldLookup fieldLookup() {
  return [](std::string_view code) -> std::optional<FieldInfo> {
    for (const definition::FieldEntry& f : state.fields) {
      if (f.code == code) return FieldInfo{f.type, f.length};
      for (const definition::FieldEntry& s : f.subFields)
        if (s.code == code) return FieldInfo{s.type, s.length};
    }
    return std::nullopt;
  };
}

// Gives 0 for no span, 1 for the plain span and 2 for the extended one. The plain box is tested
// first and wins if both are checked.
int spanMode(HWND dialog) {
  if (win::isChecked(dialog, IDC_QL_SPAN)) return 1;
  if (win::isChecked(dialog, IDC_QL_EXTENDED_SPAN)) return 2;
  return 0;
}

LRESULT CALLBACK KeyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, state.session, [&]() -> LRESULT {
    switch (message) {
      case WM_CREATE: {
        HDC screen = GetDC(nullptr);
        // Eight points in pixels: at 96 dots per inch 8 * 96 / 72 is 10.67, which MulDiv rounds to
        // 11. The minus sign asks for character height rather than cell height.
        const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(nullptr, screen);
        keyFont = CreateFontA(height, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
        return 0;
      }
      case WM_DESTROY:
        if (keyFont) DeleteObject(keyFont);
        // Cleared so that a later paint or destroy does not use the deleted font.
        keyFont = nullptr;
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        int n = 0;
        // The number of filled slots tells which separators to draw: three children are a date,
        // two a range, and one or none needs no slash.
        for (int slot = 0; slot < 3; ++slot) n += GetWindowLongPtrA(window, slot * sizeof(LONG_PTR)) ? 1 : 0;
        HGDIOBJ old = keyFont ? SelectObject(dc, keyFont) : nullptr;
        SetBkMode(dc, TRANSPARENT);
        if (n == 3) {
          // These positions fall in the gaps left by the date edits, which cover 1 to 36, 44 to 79
          // and 87 onwards. Move them together with the edits.
          TextOutA(dc, 36, 1, "/", 1);
          TextOutA(dc, 79, 1, "/", 1);
        } else if (n == 2) {
          RECT r{};
          GetClientRect(window, &r);
          // With a client width of 200 the slash starts at 199 / 2 - 3 = 96, inside the gap from
          // 92 to 104 between the two bounds.
          TextOutA(dc, (r.right - 1) / 2 - 3, 1, "/", 1);
        }
        // The old font goes back before EndPaint, because keyFont outlives this device context and
        // must not stay selected in it.
        if (old) SelectObject(dc, old);
        EndPaint(window, &ps);
        return 0;
      }
      default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
  });
}

// Rebuilds the panel for the selected field. Returns -1 after a message when a control could not
// be made, otherwise 1, also when no field is selected or its type has no panel. Mode 1
// additionally posts the request for the dialog that some types use.
int preparaPannelloCampo(HWND dialog, int mode) {
  // 1. the last panel's children go
  for (int slot = 0; slot < 3; ++slot) {
    if (HWND c = child(slot)) DestroyWindow(c);
    // The word is zeroed along with the child, or child() and the slash count in WM_PAINT would
    // still see a destroyed window.
    SetWindowLongPtrA(state.keyWindow, slot * static_cast<int>(sizeof(LONG_PTR)), 0);
  }
  // Read before applyOptions, which may clear the span boxes; the choices by type below rest on
  // the marks as the user left them.
  const int span = spanMode(dialog);
  const definition::FieldEntry* field = selectedField(dialog);
  if (!field) return 1;
  // 2. the code
  SetDlgItemTextA(dialog, IDC_QL_FIELD_LABEL, ("(" + field->code + ")").c_str());
  // 3. by type
  const int type = field->type;
  const bool adjacency = state.adjacency == 1;
  const int fieldNumber = field->number;
  // The position in state.fields by pointer subtraction, which holds only while selectedField
  // returns a pointer into that same array.
  const auto index = static_cast<WPARAM>(field - state.fields.data());
  Options o;
  Panel panel = Panel::none;
  UINT ask = 0;
  WPARAM askWith = 0;
  switch (type) {
    case 1:
    case 2:
      o = {true, true, adjacency, true};
      panel = Panel::value;
      break;
    case 26:
    case 27:
    case 28:
    case 29:
    case 31:
      // For these types proximity and the thesaurus depend on a span being chosen, so the result
      // differs with the boxes' state at the time of the call.
      o = {true, true, adjacency && span != 0, span != 0};
      panel = Panel::value;
      break;
    case 4:
    case 6:
    case 7:
    case 8:
    case 15:
    case 19:
    case 20:
    case 22:
    case 25:
      o = {true, false, false, false};
      panel = Panel::value;
      break;
    case kTypeYearWithEra:
    case kTypeTwoYears:
      o = {true, false, false, false};
      panel = Panel::years;
      break;
    case kTypeDate:
      o = {true, false, false, false};
      panel = Panel::date;
      break;
    case kTypeTextDate:
      // Without a span the text date is typed as day, month and year; with one it becomes a single
      // free edit and opens the thesaurus boxes.
      if (span == 0) {
        o = {true, true, false, false};
        panel = Panel::date;
      } else {
        o = {true, true, adjacency, true};
        panel = Panel::value;
      }
      break;
    case 13:
      o = {true, false, false, false};
      // No edit is made for this type; in mode 1 the dialog is asked by message, with the field's
      // number as the parameter.
      ask = kAskLawReference;
      askWith = static_cast<WPARAM>(fieldNumber);
      break;
    case 14:
      o = {true, false, false, false};
      ask = kAskDictionary;
      askWith = index;
      break;
    case kTypeRange:
      o = {false, false, false, false};
      panel = Panel::range;
      break;
    case kTypeStructure:
      o = {false, false, false, false};
      ask = kAskStructure;
      askWith = static_cast<WPARAM>(fieldNumber);
      break;
    case 23:
      o = {true, false, false, false};
      panel = Panel::value;
      // Unlike the other types that ask, this one also gets an edit.
      ask = kAskNormativeLink;
      askWith = static_cast<WPARAM>(fieldNumber);
      break;
    default:
      return 1;
  }
  applyOptions(dialog, o);
  // Makes sure some relation is chosen, keeping a ">" or "<" already set. Range and structure need
  // no check, since applyOptions has just put them on "equal".
  if (type != kTypeRange && type != kTypeStructure && !win::isChecked(dialog, IDC_QL_GREATER) &&
      !win::isChecked(dialog, IDC_QL_LESS))
    CheckRadioButton(dialog, IDC_QL_EQUAL, IDC_QL_LESS, IDC_QL_EQUAL);
  // A date panel starts from "equal" even if another relation was chosen before.
  if (panel == Panel::date) CheckRadioButton(dialog, IDC_QL_EQUAL, IDC_QL_LESS, IDC_QL_EQUAL);
  RECT client{};
  GetClientRect(state.keyWindow, &client);
  const int h = client.bottom;
  std::array<HWND, 3> made{};
  switch (panel) {
    case Panel::value:
      made[0] = makeChild("EDIT", kValueEdit, 0, 0, client.right, h, 0);
      break;
    case Panel::date:
      made[0] = makeChild("EDIT", kDayEdit, 1, 0, 35, h, 2);
      made[1] = makeChild("EDIT", kMonthEdit, 44, 0, 35, h, 2);
      made[2] = makeChild("EDIT", kYearEdit, 87, 0, 80, h, 4);
      break;
    case Panel::range:
      // With a width of 200 the lower bound covers 0 to 92 and the upper 104 to 200, leaving 12
      // for the slash.
      made[0] = makeChild(kNumericClass, kLowerBound, 0, 0, client.right / 2 - 8, h, 10);
      made[1] = makeChild(kNumericClass, kUpperBound, client.right / 2 + 4, 0, client.right / 2 - 4, h, 10);
      break;
    case Panel::years:
      if (!makeYears(dialog)) {
        messErrore("G001", "", state.session);
        return -1;
      }
      // The year controls are kept between fields, so they are emptied and set back to the "d.C."
      // buttons instead of being made anew.
      SetDlgItemTextA(dialog, kFirstYear, "");
      SetDlgItemTextA(dialog, kSecondYear, "");
      CheckRadioButton(dialog, kFirstBeforeChrist, kFirstAfterChrist, kFirstAfterChrist);
      CheckRadioButton(dialog, kSecondBeforeChrist, kSecondAfterChrist, kSecondAfterChrist);
      break;
    case Panel::none:
      break;
  }
  const int wanted = panel == Panel::value ? 1 : panel == Panel::date ? 3 : panel == Panel::range ? 2 : 0;
  // The handles are stored before they are checked, so that if one is missing the next call still
  // finds and destroys the others.
  for (int slot = 0; slot < 3; ++slot)
    SetWindowLongPtrA(state.keyWindow, slot * static_cast<int>(sizeof(LONG_PTR)),
                      reinterpret_cast<LONG_PTR>(made[slot]));
  for (int slot = 0; slot < wanted; ++slot) {
    if (!made[slot]) {
      messErrore("Q088", "", state.session);
      return -1;
    }
  }
  showYears(dialog, panel == Panel::years ? type : 0);
  if (panel == Panel::years)
    SetFocus(GetDlgItem(dialog, kFirstYear));
  else if (made[0])
    SetFocus(made[0]);
  // Posted rather than sent, so the dialog handles it after this function has returned and the
  // panel is complete.
  if (mode == 1 && ask) PostMessageA(dialog, ask, askWith, 0);
  // Erases the background too, since the slashes of the previous panel must go.
  InvalidateRect(state.keyWindow, nullptr, TRUE);
  return 1;
}

// NOT is available when the field has no era type and none of the span, synonym and hierarchy
// boxes is checked; otherwise enable() also clears it. With no field selected the boxes alone
// decide.
void aggiornaNot(HWND dialog) {
  const definition::FieldEntry* field = selectedField(dialog);
  const bool era = field && (field->type == kTypeYearWithEra || field->type == kTypeTwoYears);
  bool on = !era;
  for (int id : {IDC_QL_SPAN, IDC_QL_EXTENDED_SPAN, IDC_QL_SYNONYMS, IDC_QL_HIERARCHY})
    on = on && !win::isChecked(dialog, id);
  enable(dialog, IDC_QL_NOT, on);
}

// Returns 0 when the term was refused, or was not added and notes say why; otherwise 1, also when
// there was nothing to compose. The early returns leave the typed text in place for correction.
int componiDaPannello(HWND dialog) {
  const definition::FieldEntry* field = selectedField(dialog);
  if (!field) return 1;
  PanelInput in;
  in.code = field->code;
  in.type = field->type;
  in.relation = win::isChecked(dialog, IDC_QL_GREATER) ? '>' : win::isChecked(dialog, IDC_QL_LESS) ? '<' : 0;
  auto text = [](HWND w) { return w ? win::controlText(w) : std::string(); };
  // The first child's id tells which panel is shown. The field type would not do, because a text
  // date can have either date edits or a single value edit.
  const int id = child(0) ? GetDlgCtrlID(child(0)) : 0;
  if (id == kValueEdit) {
    in.kind = PanelInput::Kind::value;
    in.value = text(child(0));
  } else if (id == kDayEdit) {
    in.kind = PanelInput::Kind::date;
    in.day = text(child(0));
    in.month = text(child(1));
    in.year = text(child(2));
  } else if (id == kLowerBound) {
    in.kind = PanelInput::Kind::range;
    in.lower = text(child(0));
    in.upper = text(child(1));
  } else if ((field->type == kTypeYearWithEra || field->type == kTypeTwoYears) && GetDlgItem(dialog, kFirstYear)) {
    in.kind = PanelInput::Kind::years;
    in.firstYear = win::controlText(dialog, kFirstYear);
    // A field with one year passes an empty second year without reading the hidden edit.
    in.secondYear = field->type == kTypeTwoYears ? win::controlText(dialog, kSecondYear) : "";
    in.firstBeforeChrist = win::isChecked(dialog, kFirstBeforeChrist);
    in.secondBeforeChrist = win::isChecked(dialog, kSecondBeforeChrist);
  }
  const PanelTerm term = composePanelTerm(in);
  for (const Note& n : term.notes) messErrore(n.code.c_str(), n.insert.c_str(), state.session);
  if (term.status == PanelTerm::Status::refused) return 0;
  if (term.status == PanelTerm::Status::nothing) return 1;
  TermOptions options;
  options.spanMode = spanMode(dialog);
  options.synonyms = win::isChecked(dialog, IDC_QL_SYNONYMS);
  options.hierarchy = win::isChecked(dialog, IDC_QL_HIERARCHY);
  options.negated = win::isChecked(dialog, IDC_QL_NOT);
  // Called once the flags above are set, and before the options go to addFieldTerm.
  attachExpansions(options);
  const TermAdded added = addFieldTerm(state.texts, term.term, options, fieldLookup());
  if (added.beep) MessageBeep(0);
  for (const Note& n : added.notes) messErrore(n.code.c_str(), n.insert.c_str(), state.session);
  if (!added.added) return added.notes.empty() ? 1 : 0;
  SetDlgItemTextA(dialog, IDC_QL_DISPLAY_TEXT, state.texts.display().c_str());
  // The inputs are emptied; the first takes the focus.
  for (int slot = 0; slot < 3; ++slot)
    if (HWND c = child(slot)) SetWindowTextA(c, "");
  // Null for years that were never made; hidden ones are emptied as well.
  for (int year : {kFirstYear, kSecondYear})
    if (HWND w = GetDlgItem(dialog, year)) SetWindowTextA(w, "");
  if (HWND first = child(0)) {
    SetFocus(first);
    if (id == kValueEdit) SendMessageA(first, WM_KEYDOWN, VK_END, 0);
  } else if (HWND w = GetDlgItem(dialog, kFirstYear)) {
    SetFocus(w);
  }
  return 1;
}

}  // namespace tolmeris::ascora
