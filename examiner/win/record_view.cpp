// The examiner's record view (MySuperChild) with its text view
// (MySuperEditClass): one record of the database composed into display
// lines by the session's layout, painted and scrolled, with the buttons
// "Chiudi" and "Modifica".
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "examiner.h"
#include "key_forms.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/layout_file.h"
#include "tolmeris/links/line_composer.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/modify_handoff.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/window_guard.h"
#include "view_scroll.h"

namespace tolmeris::examiner {

namespace {

// Where the first group starts, in pixels below the top of the text view.
constexpr int kTop = 20;

// The controls of the dialog that the view covers.
constexpr int kCovered[] = {IDC_EXAM_FIELDS,   IDC_EXAM_KEYS,        IDC_EXAM_FREQUENCIES, IDC_EXAM_OCCURRENCES,
                            IDC_EXAM_PREVIOUS, IDC_EXAM_NEXT,        IDC_EXAM_TOTAL,       IDC_EXAM_KEY,
                            IDC_EXAM_PRINT,    IDC_EXAM_FIELDS_LABEL, IDC_EXAM_TOTAL_LABEL};

struct StatoVista {
  // Made when the view is created and deleted with it. It serves the buttons and also the line
  // height in dipingi, so the text view must not outlive this state.
  HFONT bold = nullptr;
  HWND text = nullptr;
  // This handle and the next are owned by the view; liberaTesti frees them.
  HGLOBAL fieldName = nullptr;
  HGLOBAL keyText = nullptr;
};

struct StatoTesto {
  // The pieces in drawing order. `groups` holds positions in this vector, so the two must be
  // cleared and filled together.
  std::vector<links::RigaLegame> lines;
  std::vector<size_t> groups;  // the first piece of each group
  int top = 0;                 // the first group drawn
  // The x at which the text starts. It gets smaller as the text is scrolled sideways.
  int left = kLeftMost;
  // Stays 0 until a record has been loaded; modifica refuses to go on with 0.
  LONG record = 0;
};

template <typename T>
T* statoFinestra(HWND window) {
  // Null before WM_CREATE has stored the state and after WM_NCDESTROY has cleared it. The cast is
  // not checked, so T must be the type that belongs to the window's class.
  return reinterpret_cast<T*>(GetWindowLongPtrA(window, 0));
}

HGLOBAL sessioneDi(HWND window) {
  // Climbs from the window through its parents to the first one with an examiner state, so it
  // works from the view and from the text view inside it.
  for (HWND w = window; w; w = GetParent(w)) {
    if (StatoEsaminatore* st = statoDi(w)) return st->session;
  }
  return nullptr;
}

void liberaTesti(StatoVista& v) {
  // The handles are set to null after being freed, because chiudiVista calls this and WM_NCDESTROY
  // calls it again for the same view.
  for (HGLOBAL* h : {&v.fieldName, &v.keyText}) {
    if (*h) GlobalFree(*h);
    *h = nullptr;
  }
}

HGLOBAL testoMobile(std::string_view text) {
  // One byte more than the text, filled with zeros, supplies the closing NUL. The caller owns the
  // block and may get null.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
  if (!h) return nullptr;
  if (char* p = static_cast<char*>(GlobalLock(h))) {
    std::memcpy(p, text.data(), text.size());
    GlobalUnlock(h);
  }
  return h;
}

// The logical font of a piece on the screen: a positive height is in points.
LOGFONTA fontePezzo(const layout::PackedFont& f, int dpi) {
  LOGFONTA lf{};
  // A negative height asks GDI for that character height in pixels: 12 points at 96 dpi become
  // -16. Heights of zero or less are passed through, except that 0 becomes 8 points, which is -11
  // at 96 dpi.
  lf.lfHeight = f.height > 0 ? -MulDiv(f.height, dpi, 72) : f.height;
  if (lf.lfHeight == 0) lf.lfHeight = -MulDiv(8, dpi, 72);
  lf.lfWidth = f.width;
  lf.lfWeight = f.weight;
  lf.lfItalic = f.italic;
  lf.lfUnderline = f.underline;
  lf.lfStrikeOut = f.strikeOut;
  lf.lfCharSet = f.charSet;
  lf.lfPitchAndFamily = f.pitchAndFamily;
  // Copies at most LF_FACESIZE - 1 characters and adds the NUL, so a longer face name is cut.
  lstrcpynA(lf.lfFaceName, f.face.empty() ? "MS Sans Serif" : f.face.c_str(), LF_FACESIZE);
  return lf;
}

// The fonts of the pieces, made once per font and selected into one DC.
class Fonti {
 public:
  explicit Fonti(HDC dc) : dc_(dc), dpi_(std::max(1, GetDeviceCaps(dc, LOGPIXELSY))) {}
  ~Fonti() {
    // The original font goes back first, as a font still selected into the context cannot be
    // deleted. The context must therefore outlive this object.
    if (original_) SelectObject(dc_, original_);
    for (auto& [f, h] : made_) DeleteObject(h);
  }
  Fonti(const Fonti&) = delete;
  Fonti& operator=(const Fonti&) = delete;
  void select(const layout::PackedFont& f) {
    // Fonts are compared as a whole, so pieces that share a font share one handle and repeated
    // painting steps do not create new ones.
    auto it = std::find_if(made_.begin(), made_.end(), [&](const auto& m) { return m.first == f; });
    if (it == made_.end()) {
      const LOGFONTA lf = fontePezzo(f, dpi_);
      made_.emplace_back(f, CreateFontIndirectA(&lf));
      it = made_.end() - 1;
    }
    HGDIOBJ old = SelectObject(dc_, it->second);
    // Only the first selection meets the context's own font; later ones replace a font made here,
    // which must not be kept as the original.
    if (!original_) original_ = old;
  }
  int width(const layout::PackedFont& f, std::string_view t) {
    select(f);
    SIZE s{};
    GetTextExtentPoint32A(dc_, t.data(), static_cast<int>(t.size()), &s);
    return s.cx;
  }
  TEXTMETRICA metrics(const layout::PackedFont& f) {
    select(f);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc_, &tm);
    return tm;
  }
  // Points to pixels: 6 points at 96 dpi are 8 pixels.
  int points(int p) const { return MulDiv(p, dpi_, 72); }

 private:
  HDC dc_;
  int dpi_;
  HGDIOBJ original_ = nullptr;
  std::vector<std::pair<layout::PackedFont, HFONT>> made_;
};

COLORREF colourOf(const links::RigaLegame& piece) {
  // Pieces of types 21, 25 and 31 have a fixed colour, whatever colour the piece itself carries.
  if (piece.type == 21) return RGB(0, 128, 0);
  if (piece.type == 25 || piece.type == 31) return RGB(0, 0, 255);
  return piece.colour;
}

void dipingi(HWND window, HDC dc, StatoTesto& t, HFONT bold) {
  RECT client{};
  GetClientRect(window, &client);
  HGDIOBJ before = SelectObject(dc, bold);
  TEXTMETRICA boldMetrics{};
  GetTextMetricsA(dc, &boldMetrics);
  SelectObject(dc, before);
  // Used only to decide whether another group may start; the real height of a group is measured
  // from its own fonts.
  const int lineHeight = boldMetrics.tmHeight + boldMetrics.tmExternalLeading;
  SetBkMode(dc, TRANSPARENT);
  {
    Fonti fonts(dc);
    int y = kTop;
    // A group starts only while one bold line still fits below y. With a client height of 300 and
    // a line height of 14, the last possible start is 286, so a tall group may still be cut at the
    // bottom.
    for (size_t g = static_cast<size_t>(std::max(0, t.top)); g < t.groups.size() && client.bottom - lineHeight >= y;
         ++g) {
      const size_t first = t.groups[g];
      // A group ends where the next begins; the last one runs to the end of the pieces.
      const size_t end = g + 1 < t.groups.size() ? t.groups[g + 1] : t.lines.size();
      // The first pass measures the whole group, because its alignment needs the total width and
      // its baseline the greatest ascent before anything is drawn.
      int total = 0, ascent = 0, height = 0;
      for (size_t i = first; i < end; ++i) {
        const TEXTMETRICA tm = fonts.metrics(t.lines[i].font);
        ascent = std::max<int>(ascent, tm.tmAscent);
        height = std::max<int>(height, tm.tmHeight);
        total += fonts.width(t.lines[i].font, t.lines[i].text);
      }
      int x = t.left;
      if (t.lines[first].alignment == 1) x = client.right - t.left - total;
      // Centres the group in the client width less 20, then moves it by t.left: for a width of
      // 500, a total of 100 and a left of 10, x is 190 + 10 = 200.
      if (t.lines[first].alignment == 2) x = (client.right - total - 20) / 2 + t.left;
      y += fonts.points(t.lines[first].spaceBefore);
      for (size_t i = first; i < end; ++i) {
        const links::RigaLegame& p = t.lines[i];
        // Reading the metrics also selects the piece's font, which TextOutA below relies on.
        const TEXTMETRICA tm = fonts.metrics(p.font);
        SetTextColor(dc, colourOf(p));
        // Puts pieces of different sizes on one baseline: with a greatest ascent of 12, a piece
        // whose ascent is 9 is drawn 3 pixels lower.
        TextOutA(dc, x, y + ascent - tm.tmAscent, p.text.c_str(), static_cast<int>(p.text.size()));
        x += fonts.width(p.font, p.text);
      }
      y += height;
    }
  }
  // Painted last, so that text scrolled to the left does not run into the 10 pixel margin.
  RECT strip{0, 0, 10, client.bottom};
  FillRect(dc, &strip, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

ScrollMove mossa(WPARAM wParam) {
  // The horizontal codes have the same values as these vertical ones, so this serves both scroll
  // bars. Other codes, such as the end of scrolling, move nothing.
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      return ScrollMove::lineBack;
    case SB_LINEDOWN:
      return ScrollMove::lineForward;
    case SB_PAGEUP:
      return ScrollMove::pageBack;
    case SB_PAGEDOWN:
      return ScrollMove::pageForward;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      return ScrollMove::thumb;
    default:
      return ScrollMove::none;
  }
}

LRESULT testo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  StatoTesto* t = statoFinestra<StatoTesto>(window);
  switch (message) {
    case WM_CREATE:
      // The window owns this state from here until WM_NCDESTROY, the last message it gets, deletes
      // it.
      SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(new StatoTesto));
      return 0;
    case WM_NCDESTROY:
      delete t;
      SetWindowLongPtrA(window, 0, 0);
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even when there is nothing to draw. Without them the area
      // would stay invalid and WM_PAINT would keep coming.
      HDC dc = BeginPaint(window, &ps);
      StatoVista* v = statoFinestra<StatoVista>(GetParent(window));
      if (t && v) dipingi(window, dc, *t, v->bold);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_HSCROLL: {
      if (!t) return 0;
      RECT client{};
      GetClientRect(window, &client);
      t->left = scrollOrizzontale(t->left, mossa(wParam), client.right, HIWORD(wParam));
      // left falls while the bar's position rises: text moved 50 pixels to the left stands at
      // position 50.
      SetScrollPos(window, SB_HORZ, kLeftMost - t->left, TRUE);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case WM_VSCROLL: {
      if (!t) return 0;
      RECT client{};
      GetClientRect(window, &client);
      bool beep = false;
      // Vertical scrolling counts groups and not pixels, so `top` is a position in t->groups and
      // each step starts at a whole group.
      t->top = scrollVerticale(t->top, static_cast<int>(t->groups.size()), mossa(wParam), client.bottom,
                               HIWORD(wParam), &beep);
      if (beep) win::messageBeep();
      SetScrollPos(window, SB_VERT, t->top, TRUE);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK MySuperEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, sessioneDi(window),
                          [&]() -> LRESULT { return testo(window, message, wParam, lParam); });
}

std::string stringa(HWND view, UINT id) {
  StatoEsaminatore* st = statoDi(GetParent(view));
  char text[64] = "";
  if (st && st->resources) LoadStringA(st->resources, id, text, sizeof text);
  return text;
}

// The view goes, the dialog's controls come back.
void chiudiVista(HWND view) {
  // The order matters: the controls are shown while the view still exists, since GetParent needs
  // it. DestroyWindow then deletes the view's state, so v must not be used afterwards.
  if (StatoVista* v = statoFinestra<StatoVista>(view)) liberaTesti(*v);
  mostraControlli(GetParent(view), true);
  DestroyWindow(view);
}

void modifica(HWND view) {
  StatoEsaminatore* st = statoDi(GetParent(view));
  StatoVista* v = statoFinestra<StatoVista>(view);
  StatoTesto* t = v ? statoFinestra<StatoTesto>(v->text) : nullptr;
  // Without a loaded record there is nothing to hand over, so the button does nothing.
  if (!st || !t || t->record <= 0) return;
  LONG answer = 0;
  // A failed save has been told by carvix ("S015"); a cancelled one changes nothing.
  if (win::consegnaModifica(view, st->session, t->record, &answer) <= 0) return;
  // Destroys the view and with it v and t. The message below uses only st, which belongs to the
  // dialog.
  chiudiVista(view);
  messErrore("Q075", "", st->session);
}

LRESULT vista(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  StatoVista* v = statoFinestra<StatoVista>(window);
  switch (message) {
    case WM_CREATE: {
      auto* state = new StatoVista;
      // Stored before the child windows are made, so that messages they send during creation find
      // the state. `v` above was read earlier and is still null here.
      SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(state));
      state->bold = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
      RECT r{};
      GetClientRect(window, &r);
      // The text view leaves a strip for the buttons: in a view 400 high it runs from 25 to 358,
      // and the buttons from 368 to 390.
      state->text = CreateWindowExA(0, kTextClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL, 10,
                                    25, r.right - 20, r.bottom - 67, window, nullptr, libraryInstance, nullptr);
      const struct {
        int id;
        UINT text;
        int x;
        DWORD style;
      } buttons[] = {{IDC_EXAM_CLOSE_VIEW, IDS_EXAMINER_CLOSE, r.right - 100, BS_DEFPUSHBUTTON},
                     {IDC_EXAM_MODIFY, IDS_EXAMINER_MODIFY, r.right - 200, BS_PUSHBUTTON}};
      for (const auto& b : buttons) {
        HWND w = CreateWindowExA(0, "BUTTON", stringa(window, b.text).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | b.style,
                                 b.x, r.bottom - 32, 90, 22, window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), libraryInstance, nullptr);
        SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(state->bold), TRUE);
      }
      return 0;
    }
    case kViewTexts:
      if (v) {
        // The view takes over the two handles that come with the message, so the former pair must
        // be freed first. The sender must not free them.
        liberaTesti(*v);
        v->fieldName = reinterpret_cast<HGLOBAL>(wParam);
        v->keyText = reinterpret_cast<HGLOBAL>(lParam);
      }
      return 0;
    case WM_COMMAND:
      // Closing deletes the view's state inside this call, so nothing after it in this case may
      // use v.
      if (LOWORD(wParam) == IDC_EXAM_CLOSE_VIEW) chiudiVista(window);
      if (LOWORD(wParam) == IDC_EXAM_MODIFY) modifica(window);
      return 0;
    case WM_DESTROY:
      // Posted and not sent, so the dialog deals with it after the destruction under way. Until
      // then its `view` member still holds the old handle.
      PostMessageA(GetParent(window), kViewGone, 0, 0);
      return 0;
    case WM_NCDESTROY:
      if (v) {
        liberaTesti(*v);
        if (v->bold) DeleteObject(v->bold);
        delete v;
      }
      SetWindowLongPtrA(window, 0, 0);
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK MySuperChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, sessioneDi(window),
                          [&]() -> LRESULT { return vista(window, message, wParam, lParam); });
}

std::optional<layout::LayoutEntry> layoutSessione(HGLOBAL session) {
  HGLOBAL block = nullptr;
  {
    win::Locked<SessioneDB> s(session);
    if (!s) return std::nullopt;
    // Only the handle is taken under the session's lock, which is released before the layout block
    // itself is locked.
    block = s->layout;
  }
  if (!block) return std::nullopt;
  win::Locked<const uint8_t> bytes(block);
  if (!bytes) return std::nullopt;
  // GlobalSize may report more than was asked for at allocation, so the span can have spare bytes
  // at its end.
  return layout::readEntry(std::span<const uint8_t>(bytes.get(), GlobalSize(block)));
}

// Reads and composes record n into the text view.
LONG caricaRecord(StatoEsaminatore& st, HWND text, LONG n) {
  StatoTesto* t = statoFinestra<StatoTesto>(text);
  if (!t) return 0;
  {
    win::Locked<SessioneDB> s(st.session);
    if (s && s->noReshow) return 0;
  }
  const win::SessionSnapshot s = win::readSession(st.session);
  // Only records 1 to N - 1 are the database's.
  if (n <= 0 || n >= s.nextRecord) {
    messErrore("Q074", "", st.session);
    return 0;
  }
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
  struct Restore {
    HCURSOR previous;
    ~Restore() { SetCursor(previous ? previous : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW))); }
  } restore{previous};
  std::string stored;
  {
    // Both files are open together because the pointer entry leads to the place of the text. They
    // are closed at the end of this block, before the composing starts.
    const std::string pntName = fileOfDatabase(st.session, records::kPntFile);
    auto pointers = apriPerLettura(st.dialog, st.session, pntName, "FPNT.PNT");
    if (!pointers) return 0;
    const std::string textName = fileOfDatabase(st.session, records::kTextFile);
    auto texts = apriPerLettura(st.dialog, st.session, textName, "FTEXT.IND");
    if (!texts) return 0;
    records::RecordText r = records::readRecordText(*pointers, *texts, n, s.textsCoded == 1);
    switch (r.status) {
      case records::TextStatus::ok:
        break;
      // A deleted record and one without an entry get the same message as a number out of range;
      // neither counts as a file fault.
      case records::TextStatus::deleted:
      case records::TextStatus::noEntry:
        messErrore("Q074", "", st.session);
        return 0;
      default:
        // entryFault decides which of the two files the message names.
        messErrore("F003", r.entryFault ? pntName.c_str() : textName.c_str(), st.session);
        return 0;
    }
    stored = std::move(r.text);
  }
  const auto layout = layoutSessione(st.session);
  if (!layout) {
    messErrore("F003", fileOfDatabase(st.session, "flayout.def").c_str(), st.session);
    return 0;
  }
  // All fields of the table go in, even those the dialog's list leaves out; mayShow below decides
  // what this user sees of them.
  std::vector<links::CampoLegame> fields;
  for (const TabellaCampi& e : win::FieldTableView(s.fieldTable))
    fields.push_back({win::entryText(e.code), win::entryText(e.name), e.type, e.number});
  HDC dc = GetDC(text);
  std::optional<std::vector<links::RigaLegame>> lines;
  {
    Fonti fonts(dc);
    links::FontiRighe sources;
    sources.fields = &fields;
    sources.measure = [&](const layout::PackedFont& f, std::string_view piece) { return fonts.width(f, piece); };
    // The page width less its margins, in millimetres but at least 20. With 210 and two margins of
    // 20 this is 170, which is 643 pixels at 96 dpi.
    const int mm = std::max(20, layout->pageWidth - layout->leftMargin - layout->rightMargin);
    sources.width = MulDiv(mm * 10, GetDeviceCaps(dc, LOGPIXELSX), 254);
    // Set only for users other than the administrator; the composer gets an empty function
    // otherwise.
    if (!st.administrator) sources.mayShow = [&](const links::CampoLegame& f) { return campoVisibile(st, f.name); };
    sources.report = [&](const char* code) { messErrore(code, "", st.session); };
    lines = links::componiRigheLegame(stored, *layout, sources);
  }
  ReleaseDC(text, dc);
  if (!lines) return 0;
  t->lines = std::move(*lines);
  // Notes each position where the group number changes: pieces in groups 1, 1, 2, 3, 3 give the
  // positions 0, 2 and 3.
  t->groups.clear();
  for (size_t i = 0; i < t->lines.size(); ++i)
    if (i == 0 || t->lines[i].group != t->lines[i - 1].group) t->groups.push_back(i);
  t->top = 0;
  t->left = kLeftMost;
  t->record = n;
  const int lastGroup = t->lines.empty() ? 0 : t->lines.back().group;
  // With a last group of 0 or 1 the range is 0 to 0, for which Windows hides the scroll bar.
  SetScrollRange(text, SB_VERT, 0, std::max(0, lastGroup - 1), FALSE);
  SetScrollRange(text, SB_HORZ, 0, kHorizontalRange, FALSE);
  SetScrollPos(text, SB_VERT, 0, FALSE);
  SetScrollPos(text, SB_HORZ, 0, TRUE);
  InvalidateRect(text, nullptr, TRUE);
  return 1;
}

}  // namespace

void mostraControlli(HWND dialog, bool show) {
  // The record list is not among the covered controls, so another record can be chosen while the
  // view is open.
  for (int id : kCovered) ShowWindow(GetDlgItem(dialog, id), show ? SW_SHOW : SW_HIDE);
}

LONG mostraRecordVista(HWND dialog, LONG record, HWND* view) {
  StatoEsaminatore* st = statoDi(dialog);
  if (!st) return 0;
  // An open view is used again for the next record; only the first call hides the controls and
  // creates the window.
  if (!*view) {
    mostraControlli(dialog, false);
    RECT fields{}, key{};
    GetWindowRect(GetDlgItem(dialog, IDC_EXAM_FIELDS), &fields);
    GetWindowRect(GetDlgItem(dialog, IDC_EXAM_KEY), &key);
    // The view spans from the top left of the field list and key box to the right of the key box
    // and the bottom of the field list. The corners come in screen coordinates, while a child
    // window is placed in its parent's.
    POINT topLeft{fields.left, key.top}, bottomRight{key.right, fields.bottom};
    ScreenToClient(dialog, &topLeft);
    ScreenToClient(dialog, &bottomRight);
    *view = CreateWindowExA(0, kViewClass, "", WS_CHILD | WS_VISIBLE, topLeft.x, topLeft.y, bottomRight.x - topLeft.x,
                            bottomRight.y - topLeft.y, dialog,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_EXAM_VIEW)), libraryInstance, nullptr);
    if (!*view) {
      // Without a view nothing would bring the hidden controls back, so it is done here.
      mostraControlli(dialog, true);
      messErrore("G001", "", st->session);
      return 0;
    }
    SetFocus(GetDlgItem(*view, IDC_EXAM_CLOSE_VIEW));
  }
  StatoVista* v = statoFinestra<StatoVista>(*view);
  if (!v) return 0;
  if (StatoTesto* t = statoFinestra<StatoTesto>(v->text)) {
    // Emptied before loading, so that a record that cannot be read does not leave the former one's
    // pieces to be painted.
    t->lines.clear();
    t->groups.clear();
  }
  const std::string field =
      st->chosen >= 0 ? st->fields[static_cast<size_t>(st->chosen)].name.substr(0, 30) : std::string();
  char line[512] = "";
  const LRESULT at = SendDlgItemMessageA(dialog, IDC_EXAM_KEYS, LB_GETCURSEL, 0, 0);
  // The length must stay below 512 to leave room for the closing NUL. A longer line is not
  // fetched, and the key text is then empty.
  if (at != LB_ERR && SendDlgItemMessageA(dialog, IDC_EXAM_KEYS, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0) <
                          static_cast<LRESULT>(sizeof line))
    SendDlgItemMessageA(dialog, IDC_EXAM_KEYS, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(line));
  // This is a view into `line`, so it is copied into a block of its own before this function
  // returns. The blocks pass to the view with the message.
  const std::string_view key = senzaConteggi(line, st->frequencies || st->occurrences);
  SendMessageA(*view, kViewTexts, reinterpret_cast<WPARAM>(testoMobile(field)),
               reinterpret_cast<LPARAM>(testoMobile(key)));
  return caricaRecord(*st, v->text, record);
}

bool registraClassi(HINSTANCE module) {
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.hInstance = module;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  // Each keeps its state through one pointer-sized slot.
  wc.cbWndExtra = sizeof(LONG_PTR);
  // One structure serves both classes; only procedure, background and name change in between. Both
  // must be registered before a view is made, as the view creates the text view itself.
  wc.lpfnWndProc = MySuperChildProc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = kViewClass;
  if (!RegisterClassA(&wc)) return false;
  wc.lpfnWndProc = MySuperEditProc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kTextClass;
  return RegisterClassA(&wc) != 0;
}

void cancellaClassi(HINSTANCE module) {
  // Windows does not remove a class that still has windows, so the views must be gone before this
  // is called.
  UnregisterClassA(kViewClass, module);
  UnregisterClassA(kTextClass, module);
}

}  // namespace tolmeris::examiner
