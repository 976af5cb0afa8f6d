// The layout editor "Layout" with its alignment dialog "StileProc", the
// preview of a layout on a sample record "BozzaWndProc" and the printed
// sample. The editing itself is the model's (layout_editor.h); the dialog
// shows it and passes the user's commands on.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "layout_editor.h"
#include "page_setup.h"
#include "record_display.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris::display {

namespace {

using win::Locked;

// Reads a control's text up to the limit; the buffer has one byte more for the terminator, and the
// string is then cut to the length really received.
std::string itemText(HWND dialog, int id, size_t limit) {
  std::string text(limit + 1, '\0');
  GetDlgItemTextA(dialog, id, text.data(), static_cast<int>(text.size()));
  text.resize(strnlen(text.c_str(), text.size()));
  return text;
}

std::string fraction(size_t at, size_t count) {
  // Two numbers of at most 11 characters, the slash and the terminator need 24 bytes, so 32 are
  // enough. Callers pass the index plus one, so that the first of five reads "1/5".
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", static_cast<int>(at), static_cast<int>(count));
  return text;
}

std::string points(int32_t value) {
  return std::to_string(value) + " pt";
}

HINSTANCE templatesOf(HWND dialog) {
  // The nested dialogs are taken from the module that this dialog's window belongs to, so they
  // need no instance handle of their own.
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
}

// Belongs to one open editor dialog, from WM_INITDIALOG to WM_NCDESTROY. The editor holds its own
// layout, and the session's stays as it was until OK.
struct EditorState {
  HGLOBAL session = nullptr;
  EditorLayout editor;
};

// The field list again with the marks of the moment, the current entry's field chosen.
void showFields(HWND dialog, const EditorLayout& e) {
  HWND combo = GetDlgItem(dialog, IDC_LAYED_FIELDS);
  // The list is rebuilt each time because the marks belong to the item texts and can differ after
  // a command.
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (const std::string& name : e.elencoCampi()) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  const std::string chosen = e.campoVoce();
  LRESULT at = -1;
  const LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n && !chosen.empty(); ++i) {
    char text[128] = {};
    // Items that would not fit the buffer with their terminator are passed over, since
    // CB_GETLBTEXT takes no size and would write past the end.
    if (SendMessageA(combo, CB_GETLBTEXTLEN, i, 0) >= static_cast<LRESULT>(sizeof text)) continue;
    SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    // The marks are taken off before the comparison, as the entry knows its field by the plain
    // name.
    if (senzaSegni(text) == chosen) at = i;
  }
  // With no match, or an entry without a field, the index is still -1, which clears the combo's
  // selection.
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

void showEntry(HWND dialog, const EditorLayout& e) {
  const layout::SubItem& s = e.voceCorrente();
  SetDlgItemTextA(dialog, IDC_LAYED_LABEL, s.firstText.c_str());
  SetDlgItemTextA(dialog, IDC_LAYED_SEPARATOR, s.secondText.c_str());
  SetDlgItemTextA(dialog, IDC_LAYED_ENTRY_NUMBER, fraction(e.voce() + 1, e.voci()).c_str());
  showFields(dialog, e);
}

void showParagraph(HWND dialog, const EditorLayout& e) {
  const layout::Item p = e.paragrafoMostrato();
  SetDlgItemTextA(dialog, IDC_LAYED_HEADER, p.text.c_str());
  SetDlgItemTextA(dialog, IDC_LAYED_BEFORE, points(p.firstWord).c_str());
  SetDlgItemTextA(dialog, IDC_LAYED_AFTER_HEADER, points(p.word186).c_str());
  SetDlgItemTextA(dialog, IDC_LAYED_PARAGRAPH_NUMBER, fraction(e.paragrafo() + 1, e.paragrafi()).c_str());
  // The entry shown depends on the current paragraph, so a change of paragraph refreshes the entry
  // and field controls too. The reverse is not needed: showEntry leaves the paragraph's controls
  // alone.
  showEntry(dialog, e);
}

// Gathers what the user has typed for an entry. The field stays empty when nothing is selected in
// the combo, and otherwise loses its marks, so the model receives the same plain name that
// showFields compares with.
VoceForm entryForm(HWND dialog) {
  VoceForm f;
  f.label = itemText(dialog, IDC_LAYED_LABEL, 128);
  f.separator = itemText(dialog, IDC_LAYED_SEPARATOR, 128);
  HWND combo = GetDlgItem(dialog, IDC_LAYED_FIELDS);
  const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (at >= 0) {
    const LRESULT n = SendMessageA(combo, CB_GETLBTEXTLEN, at, 0);
    // A failed length request gives -1; taking at least 0 keeps the conversion to size_t from
    // turning it into a huge allocation.
    std::string text(static_cast<size_t>(std::max<LRESULT>(n, 0)) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text.data()));
    text.resize(strnlen(text.c_str(), text.size()));
    f.field = senzaSegni(text);
  }
  return f;
}

ParagrafoForm paragraphForm(HWND dialog) {
  ParagrafoForm f;
  f.header = itemText(dialog, IDC_LAYED_HEADER, 128);
  // The controls show these two as "12 pt", written by points, and the same text is turned back
  // into a number here.
  f.before = interoDi(itemText(dialog, IDC_LAYED_BEFORE, 32));
  f.after = interoDi(itemText(dialog, IDC_LAYED_AFTER_HEADER, 32));
  return f;
}

// Shows what a command did: the standard beep, its message, or the new state.
void answer(HWND dialog, HGLOBAL session, const EditorLayout& e, Esito result, bool paragraph) {
  switch (result) {
    case Esito::beep:
      win::messageBeep();
      return;
    case Esito::noField:
      messErrore("A077", "", session);
      return;
    case Esito::noFirstField:
      messErrore("Q077", "", session);
      // Here the entry is shown again after the message, so the controls go back to what the model
      // holds.
      showEntry(dialog, e);
      return;
    case Esito::done:
      if (paragraph)
        showParagraph(dialog, e);
      else
        showEntry(dialog, e);
      return;
  }
}

void chooseAlignment(HWND dialog, uint8_t* value) {
  // The current value goes in as the parameter and the new one comes back as the result. Cancel
  // and a dialog that could not be created both give -1, which the range test drops, so the old
  // alignment stays.
  const INT_PTR r = DialogBoxParamA(templatesOf(dialog), "StileProc", dialog, StileProc, *value);
  if (r >= 0 && r <= 2) *value = static_cast<uint8_t>(r);
}

TestiBozza screenTexts(HGLOBAL session) {
  return {resourceString(session, IDS_SAMPLE_TEXT), resourceString(session, IDS_SAMPLE_FULL_TEXT),
          resourceString(session, IDS_SAMPLE_STRUCTURE), resourceString(session, IDS_SAMPLE_OLE)};
}

// The printed sample is in Italian whatever the language.
TestiBozza paperTexts() {
  // The byte E8 is an e with a grave accent in the Western code page, which is why stampaBozza
  // forces ANSI_CHARSET on the fonts. The space after each escape also matters: a hexadecimal
  // digit there would be read as part of it.
  return {"Testo di prova ",
          "Tolmeris \xE8 un programma professionale di information management mediante il quale \xE8 possibile "
          "gestire database di notevoli dimensioni, costituiti da campi strutturati, testi liberi e immagini.",
          "struttura", "oggetto OLE"};
}

uint8_t languageCharSet(HGLOBAL session) {
  Locked<SessioneDB> s(session);
  // ANSI_CHARSET is the answer both for the other languages and when the session cannot be locked.
  return s && s->language == kLanguageGreek ? GREEK_CHARSET : ANSI_CHARSET;
}

std::function<void(const char*)> reporter(HGLOBAL session) {
  // The session handle is captured by value, so the function stays usable after reporter has
  // returned.
  return [session](const char* code) { messErrore(code, "", session); };
}

}  // namespace

// Returns the position of the chosen button, 0 to 2, or -1 for Cancel. The three button ids must
// follow one another from IDC_ALIGN_LEFT on, since the position is added to that id both when
// checking and when reading.
INT_PTR CALLBACK StileProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // A value outside the range, for example 7, is brought to 2, so that one of the three buttons
    // is checked at the start.
    const int value = static_cast<int>(std::clamp<LPARAM>(lParam, 0, 2));
    CheckRadioButton(dialog, IDC_ALIGN_LEFT, IDC_ALIGN_CENTRE, IDC_ALIGN_LEFT + value);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    for (int i = 0; i < 3; ++i) {
      // If no button is checked, OK does nothing and the dialog stays open.
      if (IsDlgButtonChecked(dialog, IDC_ALIGN_LEFT + i) == BST_CHECKED) EndDialog(dialog, i);
    }
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, -1);
    return TRUE;
  }
  return FALSE;
}

// Runs the editor on its own copy of the session's layout. Each button hands the controls'
// contents to one model method and passes the outcome to answer. OK stores the copy in the session
// and ends with 1; Cancel drops it and ends with 0.
INT_PTR CALLBACK LayoutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  EditorState* state = win::dialogParam<EditorState>(dialog);
  HGLOBAL session = state ? state->session : nullptr;
  if (message == WM_INITDIALOG) session = reinterpret_cast<HGLOBAL>(lParam);
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      auto entry = layoutSessione(session);
      int32_t language = 0;
      std::string database;
      {
        // The lock lasts only while the language and the database's name are copied. The name is
        // read with a bound, so a full array without a terminator is not overrun.
        Locked<SessioneDB> s(session);
        if (s) {
          language = s->language;
          database.assign(s->databaseName, strnlen(s->databaseName, sizeof s->databaseName));
        }
      }
      // The editor is opened only if the session has a layout. A missing layout and one that the
      // model does not accept leave the same empty result and close the dialog at once.
      auto editor = entry ? EditorLayout::apri(std::move(*entry), campiSessione(session), language) : std::nullopt;
      if (!editor) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      state = new EditorState{session, std::move(*editor)};
      win::dialogParam<EditorState>(dialog, WM_INITDIALOG, reinterpret_cast<LPARAM>(state));
      SetDlgItemTextA(dialog, IDC_LAYED_DATABASE, database.c_str());
      // The limit of 128 is the one with which entryForm and paragraphForm read these controls
      // back.
      for (int id : {IDC_LAYED_HEADER, IDC_LAYED_SEPARATOR, IDC_LAYED_LABEL})
        SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, 128, 0);
      showParagraph(dialog, state->editor);
      SetFocus(GetDlgItem(dialog, IDC_LAYED_BEFORE));
      return FALSE;
    }
    if (message == WM_NCDESTROY) {
      // The state is freed with the window's last message, on whichever way the dialog was closed,
      // and also when the start failed and the pointer is null.
      delete state;
      win::dialogParam<EditorState>(dialog, WM_INITDIALOG, 0);
      return FALSE;
    }
    // Commands can arrive before the state exists, for instance while the controls are being set
    // up, and are ignored then.
    if (message != WM_COMMAND || !state) return FALSE;
    EditorLayout& e = state->editor;
    const int id = LOWORD(wParam);
    switch (id) {
      case IDC_LAYED_SAVE_ENTRY:
        answer(dialog, session, e, e.salvaVoce(entryForm(dialog)), false);
        return TRUE;
      case IDC_LAYED_NEW_ENTRY:
        answer(dialog, session, e, e.nuovaVoce(entryForm(dialog)), false);
        return TRUE;
      case IDC_LAYED_DELETE_ENTRY:
        answer(dialog, session, e, e.eliminaVoce(), false);
        return TRUE;
      case IDC_LAYED_DELETE_ENTRIES:
        answer(dialog, session, e, e.eliminaTutteVoci(), false);
        return TRUE;
      case IDC_LAYED_ENTRY_PREVIOUS:
      case IDC_LAYED_ENTRY_NEXT:
      case IDC_LAYED_ENTRY_FIRST:
      case IDC_LAYED_ENTRY_LAST:
        // The distance from the first id is used directly as a Verso, so the four ids must be
        // consecutive and in the order of that enumeration. The paragraph's move buttons below
        // follow the same rule.
        answer(dialog, session, e, e.muoviVoce(static_cast<Verso>(id - IDC_LAYED_ENTRY_PREVIOUS)), false);
        return TRUE;
      case IDC_LAYED_SAVE_PARAGRAPH:
        answer(dialog, session, e, e.salvaParagrafo(paragraphForm(dialog)), true);
        return TRUE;
      case IDC_LAYED_NEW_PARAGRAPH:
        answer(dialog, session, e, e.nuovoParagrafo(paragraphForm(dialog)), true);
        return TRUE;
      case IDC_LAYED_DELETE_PARAGRAPH:
        answer(dialog, session, e, e.eliminaParagrafo(), true);
        return TRUE;
      case IDC_LAYED_DELETE_PARAGRAPHS:
        answer(dialog, session, e, e.eliminaTuttiParagrafi(), true);
        return TRUE;
      case IDC_LAYED_PARAGRAPH_PREVIOUS:
      case IDC_LAYED_PARAGRAPH_NEXT:
      case IDC_LAYED_PARAGRAPH_FIRST:
      case IDC_LAYED_PARAGRAPH_LAST:
        answer(dialog, session, e, e.muoviParagrafo(static_cast<Verso>(id - IDC_LAYED_PARAGRAPH_PREVIOUS)), true);
        return TRUE;
      case IDC_LAYED_HEADER_FONT:
        // The font and colour of the model are changed directly, and Cancel in the font dialog
        // leaves both as they are. No control shows them, so nothing is refreshed.
        scegliFont(dialog, &e.header.font, &e.header.colour);
        return TRUE;
      case IDC_LAYED_VALUE_FONT:
        scegliFont(dialog, &e.value.font, &e.value.colour);
        return TRUE;
      case IDC_LAYED_LABEL_FONT:
        scegliFont(dialog, &e.label.font, &e.label.colour);
        return TRUE;
      case IDC_LAYED_SEPARATOR_FONT:
        scegliFont(dialog, &e.separator.font, &e.separator.colour);
        return TRUE;
      case IDC_LAYED_FIELD_ALIGN:
        chooseAlignment(dialog, &e.fieldAlignment);
        return TRUE;
      case IDC_LAYED_HEADER_ALIGN:
        chooseAlignment(dialog, &e.headerAlignment);
        return TRUE;
      case IDC_LAYED_PREVIEW: {
        // The preview receives a pointer to the layout being edited, with changes not yet stored.
        // The local struct is enough because DialogBoxParamA returns only after the preview has
        // closed.
        ParametriBozza p{session, &e.layout()};
        DialogBoxParamA(templatesOf(dialog), "BozzaWndProc", dialog, BozzaWndProc, reinterpret_cast<LPARAM>(&p));
        return TRUE;
      }
      case IDC_LAYED_PRINT:
        stampaBozza(dialog, session, e.layout());
        return TRUE;
      case IDOK:
        // A layout without paragraphs is refused and the editor stays open, so it does not reach
        // the session from here.
        if (e.paragrafi() == 0) {
          messErrore("Q092", "", session);
          return TRUE;
        }
        if (!impostaLayoutSessione(session, e.layout())) {
          messErrore("G001", "", session);
          EndDialog(dialog, 0);
          return TRUE;
        }
        EndDialog(dialog, 1);
        return TRUE;
      case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
      default:
        return FALSE;
    }
  });
}

// ---- The preview

namespace {

constexpr int kPageRows = 11;

// Composed once when the preview opens; afterwards only top changes. The rows are indices into
// list, so the two must be replaced together.
struct PreviewState {
  HGLOBAL session = nullptr;
  ListaRighe list;
  std::vector<size_t> rows;  // the first node of each row
  size_t top = 0;            // the row shown first
};

void scrollTo(HWND dialog, PreviewState& s, size_t row) {
  // The position, the scroll bar and the repaint are kept in step here, so top should not be
  // changed elsewhere. Callers pass a row already brought into range.
  s.top = row;
  SetScrollPos(GetDlgItem(dialog, IDC_PREVIEW_SCROLL), SB_CTL, static_cast<int>(row), TRUE);
  InvalidateRect(dialog, nullptr, TRUE);
}

void scroll(HWND dialog, PreviewState& s, WORD code, int thumb) {
  // The last row may become the top one, so scrolling can go on until it stands alone. With no
  // rows the limit is 0.
  const size_t last = s.rows.empty() ? 0 : s.rows.size() - 1;
  switch (code) {
    case SB_LINEUP:
      if (s.top == 0) {
        win::messageBeep();
        return;
      }
      scrollTo(dialog, s, s.top - 1);
      return;
    case SB_LINEDOWN:
      if (s.top >= last) {
        win::messageBeep();
        return;
      }
      scrollTo(dialog, s, s.top + 1);
      return;
    case SB_PAGEUP:
      // A page is a fixed step of 11 rows, whatever their height. From row 15 it goes back to 4,
      // and from row 11 or less to 0; with 30 rows, a page down from 20 stops at 29.
      scrollTo(dialog, s, s.top > kPageRows ? s.top - kPageRows : 0);
      return;
    case SB_PAGEDOWN:
      scrollTo(dialog, s, std::min(s.top + kPageRows, last));
      return;
    case SB_THUMBPOSITION:
      // The thumb's position is raised to 0 before it becomes unsigned, since a negative number
      // would turn into a huge row, and is then held to the last one.
      scrollTo(dialog, s, std::min(static_cast<size_t>(std::max(thumb, 0)), last));
      return;
    default:
      return;  // tracking and the end of a scroll change nothing
  }
}

void paintPreview(HWND dialog, const PreviewState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  RECT client;
  GetClientRect(dialog, &client);
  RECT paper = client;
  InflateRect(&paper, -10, -10);
  // The sheet ends where the scroll bar begins.
  RECT bar{};
  if (GetWindowRect(GetDlgItem(dialog, IDC_PREVIEW_SCROLL), &bar)) {
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&bar), 2);
    // Two pixels are left free between sheet and bar. Taking the smaller edge keeps the sheet
    // inside its margin wherever the bar stands.
    paper.right = std::min(paper.right, bar.left - 2);
  }
  FillRect(dc, &paper, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (s.top < s.rows.size()) {
    AreaTesto area;
    area.top = 0;
    area.originX = 20;
    area.displayWidth = client.right - 40;
    area.client = client;
    // The clipping to the sheet applies to the text alone. Saving and restoring the context
    // removes it again, along with other settings changed while drawing.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, paper.left, paper.top, paper.right, paper.bottom);
    // Drawing starts at the first node of the top row, so scrolling moves by whole rows and the
    // rows above are not drawn.
    disegnaTestoRecord(dc, s.list, s.rows[s.top], area);
    RestoreDC(dc, saved);
  }
  EndPaint(dialog, &ps);
}

// Composes the sample on the dialog's context and sizes and places the dialog.
bool openPreview(HWND dialog, PreviewState& s, const layout::LayoutEntry& l) {
  HDC dc = GetDC(dialog);
  const LONG width = larghezzaTestoPixel(dc, l);
  std::optional<ListaRighe> list;
  int32_t height = 0;
  {
    // The inner block ends the measurer's life before the device context it works on is released.
    GdiMeasurer m(dc);
    // The sample texts are in the language's code page: the fonts draw them in its character set.
    const auto shown = layoutInCharSet(l, languageCharSet(s.session));
    list = componiBozza(shown, campiSessione(s.session), screenTexts(s.session), m, width, false, reporter(s.session));
    if (list) altezzaRighe(*list, 0, m, &height);
  }
  ReleaseDC(dialog, dc);
  if (!list) return false;
  s.list = std::move(*list);
  // Each step jumps to the end of a row, which is the start of the next: with row ends at 3 and 5
  // in a list of 5 nodes, rows becomes 0 and 3.
  for (size_t i = 0; i < s.list.size(); i = rowEnd(s.list, i)) s.rows.push_back(i);

  const int scrollWidth = GetSystemMetrics(SM_CXVSCROLL);
  const int w = scrollWidth + 2 * GetSystemMetrics(SM_CXFIXEDFRAME) + 40 + width;
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // The dialog is centred across the work area, which leaves out the taskbar: in one from 0 to
  // 1920, a width of 700 gives a left edge of 610.
  SetWindowPos(dialog, nullptr, work.left + ((work.right - work.left) - w) / 2, work.top + 50, w, 400, SWP_NOZORDER);
  RECT client;
  GetClientRect(dialog, &client);
  HWND bar = GetDlgItem(dialog, IDC_PREVIEW_SCROLL);
  MoveWindow(bar, client.right - 10 - scrollWidth, 10, scrollWidth, client.bottom - 20, TRUE);
  const int rows = static_cast<int>(s.rows.size());
  // Scrolling is offered only if the text is higher than the room for it. The range then ends at
  // rows - 1, the same last row that scroll uses as its limit.
  SetScrollRange(bar, SB_CTL, 0, height > client.bottom - 40 && rows > 0 ? rows - 1 : 0, TRUE);
  return true;
}

}  // namespace

INT_PTR CALLBACK BozzaWndProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  PreviewState* state = win::dialogParam<PreviewState>(dialog);
  HGLOBAL session = state ? state->session : nullptr;
  // Only the start message carries the parameters; for the others lParam means something else and
  // must not be read as a pointer.
  const auto* p = message == WM_INITDIALOG ? reinterpret_cast<const ParametriBozza*>(lParam) : nullptr;
  if (p) session = p->session;
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        // Without a layout or with one that has no items there is nothing to show, so the dialog
        // beeps and closes before any state is made.
        if (!p || !p->layout || p->layout->items.empty()) {
          win::messageBeep();
          EndDialog(dialog, 0);
          return TRUE;
        }
        state = new PreviewState{session, {}, {}, 0};
        win::dialogParam<PreviewState>(dialog, WM_INITDIALOG, reinterpret_cast<LPARAM>(state));
        // If this fails the state is not freed here: it is already stored with the dialog, and
        // WM_NCDESTROY deletes it.
        if (!openPreview(dialog, *state, *p->layout)) EndDialog(dialog, 0);
        return TRUE;
      }
      case WM_NCDESTROY:
        delete state;
        win::dialogParam<PreviewState>(dialog, WM_INITDIALOG, 0);
        return FALSE;
      case WM_PAINT:
        // Without a state the message is not handled, so that the system's own dialog handling
        // validates the window.
        if (!state) return FALSE;
        paintPreview(dialog, *state);
        return TRUE;
      case WM_VSCROLL:
        if (state) scroll(dialog, *state, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return TRUE;
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, 1);
          return TRUE;
        }
        return FALSE;
      default:
        return FALSE;
    }
  });
}

// ---- The printed sample

LONG stampaBozza(HWND owner, HGLOBAL session, const layout::LayoutEntry& l) {
  LavoroStampa job(session, owner, "", "Bozza layout", 0, "Bozza layout");
  if (!job.ok()) return 0;
  HDC dc = job.dc();
  const LavoroStampa::Pagina page = job.pagina();
  const int32_t top = job.mmY(l.topMargin), bottom = job.mmY(l.bottomMargin);
  const int32_t left = job.mmX(l.leftMargin), right = job.mmX(l.rightMargin);
  const int32_t textWidth = page.width - left - right;
  // The device's origin is the corner of the printable area and not of the sheet, so the offset is
  // taken off the margin: a left margin of 200 with an offset of 50 starts the text at 150.
  const int32_t firstX = left - page.offsetX, firstY = top - page.offsetY;
  const int32_t usable = page.height - top - bottom;
  GdiMeasurer m(dc);
  // The Italian sample drawn in the Western character set whatever the language.
  auto list = componiBozza(layoutInCharSet(l, ANSI_CHARSET), campiSessione(session), paperTexts(), m, textWidth, true,
                           reporter(session));
  if (!list) return -1;
  int32_t total = 0;
  altezzaRighe(*list, 0, m, &total);
  if (!job.iniziaPagina()) return 0;
  SetBkMode(dc, TRANSPARENT);
  int32_t y = firstY;
  for (size_t i = 0; i < list->size();) {
    const size_t end = rowEnd(*list, i);
    int32_t width = 0, ascent = 0, height = 0;
    // The whole row is measured before any of it is drawn: alignment needs the total width, and
    // the common baseline needs the greatest ascent.
    for (size_t k = i; k < end; ++k) {
      width += m.width((*list)[k].font, (*list)[k].text);
      const FontMeasures f = m.measures((*list)[k].font);
      ascent = std::max(ascent, f.ascent);
      height = std::max(height, f.height);
    }
    const uint8_t align = (*list)[i].alignment;
    // With firstX 100, a text width of 1000 and a row of 300, x becomes 800 aligned right, 450
    // centred and 100 otherwise. The first node's alignment holds for the whole row.
    int32_t x = align == kAlignRight    ? firstX - width + textWidth
                : align == kAlignCentre ? (textWidth - width) / 2 + firstX
                                        : firstX;
    y += puntiInPixel(dc, (*list)[i].spaceBefore);
    for (size_t k = i; k < end; ++k) {
      const RigaVisualizzazione& n = (*list)[k];
      m.select(n.font);
      SetTextColor(dc, n.colour);
      const int32_t w = m.width(n.font, n.text);
      // The font is selected again after measuring, so the drawing does not depend on what the
      // measurer left in the context.
      m.select(n.font);
      // Parts in different fonts share one baseline: with ascents of 20 and 12, the larger starts
      // at y and the smaller 8 lower.
      TextOutA(dc, x, y + ascent - m.measures(n.font).ascent, n.text.data(), static_cast<int>(n.text.size()));
      x += w;
    }
    y += height;
    i = end;
    // The test for remaining rows avoids an empty page at the end when the last row just fills the
    // sheet. The page opened last is closed by the return below.
    if (y >= firstY + usable && i < list->size()) {
      if (!job.finePagina() || !job.iniziaPagina()) return 0;
      y = firstY;
    }
  }
  return job.finePagina() ? 1 : 0;
}

}  // namespace tolmeris::display
