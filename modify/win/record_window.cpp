// The record window (ChildModClass): the form built from the definition's
// layout, the record's values loaded into its slots, the current field
// moved by Tab, Shift+Tab and clicks, a field's help text shown on a click on
// its caption, and the form scrolled.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

#include "carvix.h"
#include "image_field.h"
#include "field_commit.h"
#include "tolmeris/entry/field_drawing.h"
#include "tolmeris/entry/field_help.h"
#include "form_display.h"
#include "step_form.h"
#include "tolmeris/win/win32_file_system.h"
#include "tolmeris/workflow_steps.h"
#include "duplicate_record.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_types.h"
#include "tolmeris/form/window_font.h"
#include "tolmeris/form/window_scroll.h"
#include "tolmeris/paths.h"
#include "tolmeris/record_store.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/whole_file.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::carvix {

namespace {

ModifySession* sessionOf() {
  return library.modify.get();
}

// `caricaLayoutMod`: the slots, font, colour and scroll range of the form.
bool caricaLayoutMod(HWND window, ModifySession& m) {
  // The file is read and its layout checked before anything is stored in m, so a false return has
  // set nothing in the session.
  const win::SessionSnapshot s = win::readSession(library.session);
  const std::string path = databaseFileName(s.databaseRoot, s.databaseCode, "fdef.def");
  const win::WholeFile file = win::readWholeFile(window, path, library.session);
  if (!file) return false;
  const auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size());
  FormLayoutRead layout = modify::caricaLayoutMod(bytes, m.fields);
  if (layout.error) {
    message(layout.error, layout.insert.empty() ? path : layout.insert);
    return false;
  }
  m.slots = std::move(layout.slots);
  m.caption = "Tolmeris - Modifica " + s.databaseName;
  // The caption counts once and the three edge widths twice: 23 for the caption and 1, 4 and 2 for
  // the edges give 23 + 2 * 7 = 37. onClick and onScroll use the form's height with this extra as
  // their lower limit.
  const int frameExtra =
      GetSystemMetrics(SM_CYCAPTION) +
      2 * (GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYEDGE));
  m.form = {layout.left, layout.top, layout.left + layout.width, layout.top + layout.height + frameExtra};
  LOGFONTA font{};
  leggiFont(&font, reinterpret_cast<const char*>(layout.font.data()));
  font.lfHeight = form::screenFontHeight(window, font.lfHeight);
  m.formFont = win::createDatabaseFont(library.session, font);
  m.formColour = static_cast<COLORREF>(layout.colour);
  m.formBrush = CreateSolidBrush(m.formColour);
  // This sets the brush for the window class, so it must be taken out of the class again before
  // the session deletes it; onCreate on failure and freeSession both put a stock brush there.
  SetClassLongPtrA(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(m.formBrush));
  // 40 pixels show under the lowest box.
  form::setFormScrollRange(window, formBottom(m.slots), 40);
  m.scroll = 0;
  m.current = 0;
  return true;
}

std::string sessionStep() {
  win::Locked<SessioneDB> s(library.session);
  // workStep may fill its array without a terminator, so strnlen bounds the copy.
  return s ? std::string(s->workStep, strnlen(s->workStep, sizeof s->workStep)) : std::string();
}

// A workflow file of the system folder, whole; nullopt after its message
// ("F002"; a wait given up says nothing).
std::optional<std::string> readStepFile(HWND window, const win::SessionSnapshot& s, const char* name) {
  win::WholeFileOptions options;
  options.openInsert = options.readInsert = name;
  win::WholeFile file = win::readWholeFile(window, systemFileName(s.databaseRoot, name), library.session, options);
  if (!file) return std::nullopt;
  return std::move(file.bytes);
}

// The span only borrows the string's bytes, so the string must outlive it.
std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// `caricaLayoutIterMod`: the step's boxes, font and colour from fsteps.out,
// the slots in the step's order, the scroll range: 1, or -1 after a message.
int caricaLayoutIterMod(HWND window, ModifySession& m, const std::string& step) {
  // Runs after caricaLayoutMod and replaces the rectangle, font, colour and positions it set,
  // working on the slots it made.
  const win::SessionSnapshot s = win::readSession(library.session);
  const std::optional<std::string> file = readStepFile(window, s, workflow::kLayoutFile);
  if (!file) return -1;
  const workflow::StepLayout layout = workflow::leggiLayoutIter(bytesOf(*file), s.databaseName, step);
  if (layout.found == workflow::Found::damaged) {
    message("F003", workflow::kLayoutFile);
    return -1;
  }
  if (layout.found == workflow::Found::missing) {
    message("E018");
    return -1;
  }
  // The four words are left, top, width and height: 10, 20, 300, 200 become the rectangle 10, 20,
  // 310, 220.
  m.form = {layout.words[0], layout.words[1], layout.words[0] + layout.words[2], layout.words[1] + layout.words[3]};
  LOGFONTA font{};
  leggiFont(&font, reinterpret_cast<const char*>(layout.font.data()));
  font.lfHeight = form::screenFontHeight(window, font.lfHeight);
  // The old font is deleted only once the new one exists, so a failed creation leaves the form
  // with the font from fdef.def.
  if (HFONT made = win::createDatabaseFont(library.session, font)) {
    if (m.formFont) DeleteObject(m.formFont);
    m.formFont = made;
  }
  if (HBRUSH brush = CreateSolidBrush(layout.background)) {
    // The class receives the new brush before the old one is deleted, so it does not hold a
    // deleted brush in between.
    SetClassLongPtrA(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush));
    if (m.formBrush) DeleteObject(m.formBrush);
    m.formBrush = brush;
    m.formColour = layout.background;
  }
  std::string unknown;
  if (!modify::collocaSlotIter(m.slots, layout.boxes, &unknown)) {
    message("E019");
    return -1;
  }
  // Tab order and m.current go by position in m.slots, so the sorting has to be done before
  // loadForm picks the first field.
  modify::ordinaSlotIter(m.slots);
  form::setFormScrollRange(window, formBottom(m.slots), 40);
  m.scroll = 0;
  m.current = 0;
  return 1;
}

// `caricaIterMod`: without a workflow step every field is editable; with
// one, the step's lists (fsteps.dat) give each field its access and its
// layout (fsteps.out) places the form. 1 applied, 0 not (a message was
// shown), -1 failed.
int caricaIterMod(HWND window, ModifySession& m) {
  const std::string step = sessionStep();
  if (step.empty()) {
    for (FieldSlot& slot : m.slots) slot.access = kEditable;
    return 1;
  }
  const win::SessionSnapshot s = win::readSession(library.session);
  // A missing file is told apart from one that cannot be read: it has its own message and gives 0,
  // where a failed read gives -1. loadForm stops on either, as both are below 1.
  if (!win::win32FileSystem().exists(systemFileName(s.databaseRoot, workflow::kStepsFile))) {
    message("E016");
    return 0;
  }
  const std::optional<std::string> file = readStepFile(window, s, workflow::kStepsFile);
  if (!file) return -1;
  const workflow::StepAccess access = workflow::leggiPassoIter(bytesOf(*file), s.databaseName, step);
  if (access.found == workflow::Found::damaged) {
    message("F003", workflow::kStepsFile);
    return -1;
  }
  if (access.found == workflow::Found::missing) {
    message("E017", s.databaseName);
    return 0;
  }
  modify::applicaAccessoIter(m.slots, access);
  return caricaLayoutIterMod(window, m, step);
}

// `caricaTestoRecord`: 1 loaded, 0 the record is deleted ("Q037"), -1 failed.
int caricaTestoRecord(HWND window, ModifySession& m) {
  LONG length = 0;
  HGLOBAL text = getTestoDoc(window, library.session, m.record, &length);
  if (!text) return -1;
  // kDeletedRecord is a marker and not a memory block, so it must be tested before the GlobalBlock
  // below takes ownership of the handle.
  if (text == kDeletedRecord) {
    message("Q037");
    return 0;
  }
  win::GlobalBlock owner(text);
  bool loaded = false;
  {
    // The lock lasts only for this block, so it has ended before a message is shown and before
    // `owner` gives the memory back.
    win::Locked<char> p(text);
    if (!p || length < 0) return -1;
    // The smaller of the two sizes bounds the read: a reported length of 500 in a block of 480
    // bytes reads 480.
    const size_t size = std::min<size_t>(static_cast<size_t>(length), GlobalSize(text));
    loaded = modify::caricaValoriRecord(std::string_view(p.get(), size), m.fields, m.slots);
  }
  if (!loaded) {
    message("F003", records::kTextFile);
    return -1;
  }
  return 1;
}

void showRecordNumber(const ModifySession& m) {
  // The number box is a child of the toolbar, not of the frame, so the toolbar has to be found
  // first.
  HWND bar = GetDlgItem(library.frame, kToolbarId);
  char number[32];
  std::snprintf(number, sizeof number, "%ld", static_cast<long>(m.record));
  SetDlgItemTextA(bar, kRecordNumber, number);
}

bool loadForm(HWND window) {
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  library.lastSave = 0;
  ModifySession* m = sessionOf();
  // The order matters: the layout makes the slots, and the workflow step then sets their access
  // and may move and reorder them. Only after that are values loaded into them and a first field
  // chosen.
  if (!m || !caricaLayoutMod(window, *m) || caricaIterMod(window, *m) < 1) return false;
  // No field is current while the values load. The index stays negative when no field is
  // accessible, and then no editor is made.
  m->current = -1;
  // The entry first: a save refuses a record rewritten after it was read.
  if (leggiEntrataCaricata(*m) < 0 || caricaTestoRecord(window, *m) != 1) return false;
  // A duplicate's empty autonumbers propose the next number.
  if (m->duplicate)
    for (FieldSlot& slot : m->slots) componiAutonumero(slot);
  showRecordNumber(*m);
  if (!mostraImmagineCampo(window)) return false;
  m->current = primoCampoAccessibile(m->slots);
  if (m->current >= 0) {
    if (!creaEditorCampoMod(window, false)) return false;
    const FieldSlot& slot = m->slots[static_cast<size_t>(m->current)];
    if (slot.type == kNumericRange && slot.access == kEditable && m->editor) {
      // A form that opens on an editable range field gives its editor a click, as if the user had
      // made it. Being posted, the click is handled after the window's creation instead of within
      // it.
      PostMessageA(m->editor, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    }
  }
  InvalidateRect(window, nullptr, TRUE);
  SetCursor(previous ? previous : LoadCursorA(nullptr, IDC_ARROW));
  return true;
}

// A form that cannot be loaded fails the window's creation: the frame then
// ends and nothing was changed.
LRESULT onCreate(HWND window, const CREATESTRUCTA* create) {
  library.recordWindow = window;
  // initFrame passes 1 or 0 in place of a pointer, so the parameter is compared with null and must
  // not be followed.
  if (ModifySession* m = sessionOf()) m->duplicate = create && create->lpCreateParams != nullptr;
  if (loadForm(window) && creaBrowserFile(window) == 1) return 0;
  // Undoes the load before -1 makes Windows destroy the window. initFrame's freeSession will find
  // no record window and so leave the class alone, which is why the form's brush is taken out of
  // the class here. With recordWindow cleared, onDestroy posts no IDCANCEL, and initFrame ends the
  // dialog itself.
  destroyEditor();
  SetClassLongPtrA(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(GetStockObject(WHITE_BRUSH)));
  library.recordWindow = nullptr;
  return -1;
}

// Makes `target` current; the previous slot stays current when its editor
// keeps its text or the new editor cannot be made.
void moveTo(HWND window, int target) {
  // The current index is changed first because the new editor is made for the current slot, and it
  // is put back if that fails. A negative target, meaning no field was found, changes nothing.
  ModifySession* m = sessionOf();
  if (!m || target < 0) return;
  const int previous = m->current;
  m->current = target;
  if (creaEditorCampoMod(window, true)) return;
  m->current = previous;
  if (m->editor) SetFocus(m->editor);
}

// `mostraAiutoCampo`: on a field's caption, that field's help text in its
// box; 1 when the box was shown.
int mostraAiutoCampo(HWND window, int x, int y) {
  const ModifySession* m = sessionOf();
  const int caption = m ? modify::trovaDidascaliaPunto(m->slots, x, y) : -1;
  if (caption < 0) return 0;
  // The caption and its field are matched by name. A caption that names no field gives 0, and the
  // click goes on to the other tests in onClick.
  const auto field = std::find_if(m->fields.begin(), m->fields.end(),
                                  [&](const FormField& f) { return f.name == m->slots[caption].name; });
  if (field == m->fields.end()) return 0;
  return entry::mostraTestoAiuto(window, library.session, m->fields.size(), field->code);
}

void onClick(HWND window, int x, int y) {
  ModifySession* m = sessionOf();
  if (!m) return;
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // A click is tried as a caption, then as a list marker, then as a field, and the first match
  // uses it up.
  if (mostraAiutoCampo(window, x, y)) return;
  // The list marker right of a normative-link field lists its links.
  for (size_t i = 0; i < m->slots.size(); ++i) {
    const FieldSlot& s = m->slots[i];
    // The marker is a 16 by 16 square, one pixel right of the box and four below its top. A box at
    // x 100, y 50 with width 200 has its marker at x 301 to 316 and y 54 to 69.
    const int left = s.x + s.width + 1, top = s.y + 4;
    if (s.type == kNormativeLink && s.access != kNoAccess && x >= left && x < left + 16 && y >= top && y < top + 16) {
      // The open editor's text is recorded first; if that is refused, the list stays closed and
      // the click does nothing more.
      if (registraEditorCampo()) apriListaValoriMod(window, static_cast<int>(i));
      return;
    }
  }
  const int field = trovaCampoPunto(m->slots, x, y, m->current);
  // Clicks below the form's height are ignored, even where a slot would match.
  if (field >= 0 && y <= m->form.bottom - m->form.top) moveTo(window, field);
}

void onScroll(HWND window, WPARAM request) {
  ModifySession* m = sessionOf();
  if (!m) return;
  // The slots, the editor and the image field all move by the same dy, so slot coordinates stay
  // window coordinates and a click can be compared with them directly. With a dy of -32, a slot at
  // y 100 moves to 68.
  const int dy = form::scrollFormWindow(window, request, &m->scroll);
  if (dy == 0) return;
  for (FieldSlot& s : m->slots) s.y += dy;
  moveEditor(dy, m->form.bottom - m->form.top);
  moveImageField(dy, m->form.bottom - m->form.top);
  InvalidateRect(window, nullptr, TRUE);
}

// Goes from the open editor's text to the checks and then to the save itself. A refusal at any
// step keeps the window open with the edits in their slots.
void onSave(HWND window) {
  ModifySession* m = sessionOf();
  if (!m) return;
  if (!registraEditorCampo()) {
    if (m->editor) SetFocus(m->editor);
    return;
  }
  // This comes after the editor's text has been recorded, so an edit still in the editor counts
  // too. An unchanged record closes the window with lastSave 0, which runFrame returns as no save.
  if (!recordModificato(m->slots)) {
    library.lastSave = 0;
    DestroyWindow(window);
    return;
  }
  // The text of a dropped text file is read before the save takes the lock.
  if (controllaRecordMod(window) != 0 || !leggiTestiLasciati(window)) {
    creaEditorCampoMod(window, false);
    return;
  }
  library.lastSave = static_cast<LONG>(DialogBoxParamA(library.resources, "ModProc", window, ModProc, 0));
  // A result of 0 keeps the window open for another try. Any other value closes it and reaches
  // ModificaProc's caller through library.lastSave.
  if (library.lastSave == 0) {
    creaEditorCampoMod(window, false);
    return;
  }
  DestroyWindow(window);
}

// An item of the current field's value list chosen: its text goes into the editor.
void onValueList(int notification) {
  ModifySession* m = sessionOf();
  if (!m || m->current < 0 || !m->valueList || !m->editor) return;
  // The list of a field that is not editable can be browsed, but a choice does not reach the
  // editor.
  if (m->slots[static_cast<size_t>(m->current)].access != kEditable) return;
  const LRESULT item = SendMessageA(m->valueList, LB_GETCURSEL, 0, 0);
  if (item == LB_ERR) return;
  const LRESULT length = SendMessageA(m->valueList, LB_GETTEXTLEN, static_cast<WPARAM>(item), 0);
  if (length == LB_ERR) return;
  // LB_GETTEXT takes no buffer size, so the length is asked for first and one byte added for the
  // terminator: an item of 12 characters needs 13. The resize below cuts the string back to its
  // text.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessageA(m->valueList, LB_GETTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text.data()));
  text.resize(strnlen(text.data(), text.size()));
  win::setDatabaseText(m->editor, library.session, text);
  // A single selection leaves the focus in the list, so the arrow keys can go on through it; a
  // double click returns to the editor.
  if (notification == LBN_DBLCLK) SetFocus(m->editor);
}

void onDestroy(HWND window) {
  destroyEditor();
  // A window that closes by itself, after a save or on kCloseCommand, takes the frame with it. The
  // command is posted, so leaveFrame frees the session only after this destruction has finished.
  if (library.recordWindow == window && library.frame) PostMessageA(library.frame, WM_COMMAND, IDCANCEL, 0);
  library.recordWindow = nullptr;
}

}  // namespace

void titoloRecordMod(HWND window) {
  const ModifySession* m = sessionOf();
  if (!m) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s record %ld", m->caption.c_str(), static_cast<long>(m->record));
  char now[160] = {};
  GetWindowTextA(window, now, sizeof now);
  // The title is set only when it differs, so repeated calls do not redraw the caption. Both
  // buffers hold 160 bytes, so a long title is cut alike in both and still compares equal.
  if (std::string_view(now) != text) SetWindowTextA(window, text);
}

LRESULT CALLBACK ChildModWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, msg, wParam, lParam, library.session, [&]() -> LRESULT {
    switch (msg) {
      case WM_CREATE:
        return onCreate(window, reinterpret_cast<const CREATESTRUCTA*>(lParam));
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        disegnaFormMod(window, dc);
        EndPaint(window, &paint);
        return 0;
      }
      case WM_LBUTTONDOWN:
        // The casts to short keep the sign of a coordinate: 0xFFFF is read as -1, not 65535.
        onClick(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
      case kNextField: {
        ModifySession* m = sessionOf();
        // Only a wParam of 1 is passed on as 1, and any other value as 0. When no accessible field
        // is found, moveTo ignores the negative index.
        if (m) moveTo(window, campoAccessibileMod(m->slots, m->current, wParam == 1 ? 1 : 0));
        return 0;
      }
      case WM_VSCROLL:
        onScroll(window, wParam);
        return 0;
      case kAppendText:
        aggiungiTestoMod(window, reinterpret_cast<const char*>(wParam));
        return 0;
      case kCloseLongText:
        chiudiTestoLungoMod(window);
        return 0;
      case WM_COMMAND:
        // An editor sends these when it runs out of memory or its text reaches the limit. They are
        // tested before the filter below, which would drop them along with the editors' other
        // notifications.
        if (HIWORD(wParam) == EN_ERRSPACE || HIWORD(wParam) == EN_MAXTEXT) {
          riprendiTestoEditorMod(window);
          return 0;
        }
        // The editors' notifications carry the fields' ids, which may equal a command's.
        if (HIWORD(wParam) != 0 && LOWORD(wParam) != kValueList) return 0;
        switch (LOWORD(wParam)) {
          case kCloseCommand:
            DestroyWindow(window);
            return 0;
          case kSaveCommand:
            // A duplicate is saved as a new record only: the shown one stays as it was.
            if (ModifySession* m = sessionOf(); m && !m->duplicate) onSave(window);
            return 0;
          case kSaveDuplicateCommand:
            if (ModifySession* m = sessionOf(); m && m->duplicate) salvaDuplicato(window);
            return 0;
          case kPrintCommand:
            stampaRecordMod(window);
            return 0;
          case kValueList:
            if (HIWORD(wParam) == LBN_SELCHANGE || HIWORD(wParam) == LBN_DBLCLK) onValueList(HIWORD(wParam));
            if (HIWORD(wParam) == kTableDelete) togliValoreTabella();
            return 0;
          default:
            return 0;
        }
      case kValueDialogState:
        if (wParam == 1) {
          EnableWindow(library.frame, FALSE);
        } else {
          // The frame is enabled before it is brought to the front, because a disabled window
          // takes no keyboard or mouse input.
          EnableWindow(library.frame, TRUE);
          SetForegroundWindow(library.frame);
        }
        return 0;
      case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 16;
        return TRUE;
      case WM_DRAWITEM:
        entry::disegnaElementoLista(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORSTATIC: {
        const ModifySession* m = sessionOf();
        // Without a form brush the message goes to DefWindowProcA, which supplies the system's
        // colours.
        if (!m || !m->formBrush) break;
        POINT origin{0, 0};
        // Finds the form's origin in the control's own coordinates, so the brush lines up with the
        // form behind it: for a control at 30, 50 the origin is -30, -50. The brush returned below
        // remains the session's, as the system paints with it but does not delete it.
        MapWindowPoints(window, reinterpret_cast<HWND>(lParam), &origin, 1);
        SetBrushOrgEx(reinterpret_cast<HDC>(wParam), origin.x, origin.y, nullptr);
        SetBkColor(reinterpret_cast<HDC>(wParam), m->formColour);
        return reinterpret_cast<LRESULT>(m->formBrush);
      }
      case WM_DESTROY:
        onDestroy(window);
        return 0;
      default:
        break;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
  });
}

}  // namespace tolmeris::carvix
