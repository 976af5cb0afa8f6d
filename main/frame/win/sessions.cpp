// Session windows: the frame's list of sessions, the making, activation,
// moving and closing of a session window, the active-child bookkeeping that
// sessions and their children share, and the removal of a deleted record from
// the result shown.
#include <windows.h>

#include <algorithm>
#include <string>

#include "frame.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

constexpr int kSessionChildId = 300;
// Top of the first session window in frame coordinates, and also the row to which onMove pushes
// back a window that comes too high.
constexpr int kTopBand = 32;
constexpr int kSessionX = 10;
constexpr int kSessionWidth = 620;
// A window's height is this less its top, but at least kSmallestSessionHeight: top 32 gives 378,
// and a top of 291 would give 119, so 120 is used.
constexpr int kSessionBottom = 410;
constexpr int kSmallestSessionHeight = 120;
constexpr int kMaximisedBand = 30;

// Nodes in the session list. It must rise and fall with the list, because walkSessions takes its
// bound from it.
int32_t liveSessions = 0;
int nextSessionTop = kTopBand;
// True while WM_SIZE moves a maximised session. MoveWindow sends WM_SIZE again before it returns,
// and without the flag the handler would re-enter itself.
bool fillingFrame = false;

constexpr LONG kActiveStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU |
                              WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Lacks the system menu and the minimise and maximise boxes, so these show on the active window
// but not on its siblings.
constexpr LONG kInactiveStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_THICKFRAME;

// The list is anchored in a window long of the frame, so these accessors work only while the frame
// exists.
HGLOBAL listHead() {
  return reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(program.frame, kFrameSessionList));
}

void setListHead(HGLOBAL head) {
  SetWindowLongPtrA(program.frame, kFrameSessionList, reinterpret_cast<LONG_PTR>(head));
}

// The number given to the newest session. 0 stands for an empty list, and onCreate picks the way
// to add a node by it.
uint16_t lastOrdinal() {
  return static_cast<uint16_t>(GetWindowLongPtrA(program.frame, kFrameLastOrdinal));
}

void setLastOrdinal(uint16_t ordinal) {
  SetWindowLongPtrA(program.frame, kFrameLastOrdinal, ordinal);
}

HWND activeSession() {
  return reinterpret_cast<HWND>(GetWindowLongPtrA(program.frame, kFrameActiveSession));
}

void setActiveSession(HWND window) {
  SetWindowLongPtrA(program.frame, kFrameActiveSession, reinterpret_cast<LONG_PTR>(window));
}

// The slot has two uses: in the frame or a session it holds the handle of the active child, in a
// record or text window a fixed mark. Call this for containers only, or the mark comes back as a
// handle.
HWND activeChildOf(HWND container) {
  return container ? reinterpret_cast<HWND>(GetWindowLongPtrA(container, kChildKindSlot)) : nullptr;
}

bool isContainer(HWND window) {
  const LONG_PTR mark = GetWindowLongPtrA(window, kChildKindSlot);
  return mark != kRecordWindowMark && mark != kTextWindowMark;
}

// Replaces the whole style. SWP_FRAMECHANGED is needed because Windows keeps the old caption and
// borders until the frame is recalculated. Minimised windows are left as they are.
void giveStyle(HWND window, bool active) {
  if (!window || !IsWindow(window) || IsIconic(window)) return;
  SetWindowLongPtrA(window, GWL_STYLE, active ? kActiveStyle : kInactiveStyle);
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void deactivate(HWND child) {
  if (!child || !IsWindow(child)) return;
  // A text window that goes inactive ends its live edit, keeping its text.
  if (GetWindowLongPtrA(child, kChildKindSlot) == kTextWindowMark) SendMessageA(child, kEndTextEditMessage, 0, 0);
  giveStyle(child, false);
  // Child windows do not get their caption repainted by the system when the active one changes, so
  // it is asked for by hand.
  SendMessageA(child, WM_NCACTIVATE, FALSE, 0);
}

void activate(HWND child) {
  giveStyle(child, true);
  SendMessageA(child, WM_NCACTIVATE, TRUE, 0);
}

// Walks the list from the head; the visitor returns false to stop. The
// number of live sessions bounds the walk, so a damaged link cannot loop.
template <typename Visit>
void walkSessions(Visit visit) {
  HGLOBAL node = listHead();
  for (int32_t guard = liveSessions + 1; node && guard > 0; --guard) {
    // The visitor gets a copy and the node is unlocked by then. The next link also comes from the
    // copy, so it is fixed before the visit: a visitor must not remove other nodes, or the walk
    // goes on into a freed one.
    NodoSessione copy{};
    {
      Locked<NodoSessione> n(node);
      if (!n) return;
      copy = *n.get();
    }
    if (!visit(node, copy)) return;
    node = copy.next;
  }
}

int32_t sessionKind(HWND window) {
  Locked<DatiSessione> d(datiFinestra(window));
  return d ? d->kind : 0;
}

int32_t currentDatabase() {
  Locked<SessioneDB> s(program.session);
  return s ? s->databaseCode : 0;
}

// After the last session went: the database selected in the toolbar becomes the current one.
void takeComboDatabase() {
  bool read = false;
  const LRESULT item = selectComboDatabase(nullptr, &read);
  if (item == CB_ERR) return;
  // An entry that could not be read is dropped from the combo and the first one is selected,
  // without becoming the current database.
  if (!read) {
    SendMessageA(program.combo, CB_DELETESTRING, item, 0);
    SendMessageA(program.combo, CB_SETCURSEL, 0, 0);
    return;
  }
  {
    // The step text belongs to the database left behind; it is emptied before the new one becomes
    // current, since onCreate copies it into each new database session.
    Locked<SessioneDB> s(program.session);
    if (s) s->workStep[0] = '\0';
  }
  databaseBecameCurrent();
}

// The definition is read again when another user changed it: the change
// code (0 re-read, 1 unchanged), or -1 when it cannot be had.
LONG definitionChange(HWND window) {
  // Both failures, a test that returns a negative code and a refresh that does not succeed, come
  // back as the same -1, on which onActivate gives up.
  LONG count = 0;
  const LONG changed = testVariazioni(window, program.session, &count);
  if (changed < 0) return -1;
  return databaseRefreshed(window, changed, count) ? changed : -1;
}

// Runs inside CreateWindowExA. Returning -1 makes the creation fail, and creaFinestraSessione then
// sees a null window.
LRESULT onCreate(HWND window, const CREATESTRUCTA* create) {
  const auto* parameters = static_cast<const ParametriFinestra*>(create ? create->lpCreateParams : nullptr);
  if (!parameters) return -1;
  // The sibling that was active loses its look before this window is recorded as the active
  // session.
  disattivaFiglio(window);
  setActiveSession(window);
  HGLOBAL block = win::allocBlock(sizeof(DatiSessione));
  if (!block) {
    messErrore("G001", "", program.session);
    return -1;
  }
  SetWindowLongPtrA(window, kChildKindSlot, 0);
  SetWindowLongPtrA(window, kChildDataSlot, reinterpret_cast<LONG_PTR>(block));
  // Must be worked out before the node is added, since adding it advances the last ordinal. Block
  // and node then carry the same number: after session 2 both get 3.
  const uint16_t ordinal = static_cast<uint16_t>(lastOrdinal() + 1);
  std::string databaseName;
  {
    Locked<DatiSessione> d(block);
    Locked<SessioneDB> s(program.session);
    d->ordinal = ordinal;
    d->kind = parameters->kind;
    // A folder has no database of its own, so its database, step and the name in its caption stay
    // unset.
    if (parameters->kind != kFolderSession && s) {
      d->database = s->databaseCode;
      lstrcpynA(d->step, s->workStep, sizeof(d->step));
      databaseName = s->databaseName;
    }
  }
  const HGLOBAL node =
      lastOrdinal() == 0 ? primoNodoSessione(window, parameters->kind) : aggiungiNodoSessione(window, parameters->kind);
  if (!node) {
    // The slot is cleared before the block is freed, so that datiFinestra cannot hand out a dead
    // handle while the window goes.
    SetWindowLongPtrA(window, kChildDataSlot, 0);
    GlobalFree(block);
    return -1;
  }
  // strnlen keeps the read within the array when the name fills it without a terminator. For a
  // database session the name "S ", ordinal 3 and database "ARC" give "S 3 - ARC".
  std::string caption(parameters->name, strnlen(parameters->name, sizeof(parameters->name)));
  if (parameters->kind != kFolderSession) caption += std::to_string(ordinal) + " - " + databaseName;
  SetWindowTextA(window, caption.c_str());
  return 0;
}

// Brings a session to the front. For a database session its database is made current, the
// definition checked and the result window verified first; if one of these fails, the active
// session stays as it was.
void onActivate(HWND window) {
  HGLOBAL block = datiFinestra(window);
  if (!block) return;
  int32_t kind = 0;
  HWND result = nullptr;
  int32_t texts = 0;
  {
    // The fields are copied out and the lock ends with the scope, since the calls below work on
    // the same session.
    Locked<DatiSessione> d(block);
    if (!d) return;
    kind = d->kind;
    result = d->resultWindow;
    texts = d->textWindowCount;
  }
  if (kind != kFolderSession) {
    if (attivaDatabaseSessione(block) <= 0) return;
    const LONG change = definitionChange(program.frame);
    if (change < 0) return;
    if (verificaFinestraRisultato(program.frame, result, program.session, change, nextRecordNumber()) < 1) return;
  } else {
    menuSessioneSenzaRisultato();
  }
  // The calls above can run other window code; a window destroyed meanwhile must not be recorded
  // as active.
  if (!IsWindow(window)) return;
  // The order matters: attivaFiglio overwrites the parent's slot, and the former child could then
  // no longer be found to take its active look away.
  disattivaFiglio(window);
  attivaFiglio(window);
  setActiveSession(window);
  const HWND child = activeChildOf(window);
  if (kind != kFolderSession) {
    if (child && GetWindowLongPtrA(child, kChildKindSlot) == kRecordWindowMark) {
      abilitaMenuFinestra(child);
    } else {
      disabilitaMenuFinestra(window);
    }
  } else if (texts > 0) {
    abilitaMenuTesto();
  }
}

// Windows sends WM_DESTROY to a parent before its children go, so the text, result and picture
// windows can be destroyed here while the session's block is still there for their own handlers.
// The node and the block go after them.
void onDestroy(HWND window) {
  HGLOBAL block = datiFinestra(window);
  int32_t kind = 0;
  if (block) {
    Locked<DatiSessione> d(block);
    if (d) kind = d->kind;
  }
  if (kind == kFolderSession) {
    if (HWND child = activeChildOf(window)) SendMessageA(child, kEndTextEditMessage, 0, 0);
  }
  disattivaFiglio(window);
  setActiveSession(nullptr);
  if (block) {
    // Each text window takes itself out of the array while it is destroyed;
    // the count bounds the loop should one not.
    for (int guard = 1000; guard > 0; --guard) {
      HWND first = nullptr;
      {
        // Both locks end before DestroyWindow, because the text window changes this array on its
        // way out. The first entry is read afresh each time, as the rest may move down.
        Locked<DatiSessione> d(block);
        if (!d || d->textWindowCount <= 0 || !d->textWindows) break;
        Locked<HWND> array(d->textWindows);
        first = array ? array.get()[0] : nullptr;
      }
      if (!first || !IsWindow(first)) break;
      DestroyWindow(first);
    }
    HWND result = nullptr, picture = nullptr;
    HGLOBAL terms = nullptr, texts = nullptr, pictureBlock = nullptr;
    {
      Locked<DatiSessione> d(block);
      if (d) {
        result = d->resultWindow;
        picture = d->pictureWindow;
        terms = d->queryTerms;
        texts = d->textWindows;
        pictureBlock = d->pictureBlock;
        // The handles leave the block before they are freed, so a child destroyed below finds null
        // there. pictureBlock stays, since the picture window still needs it.
        d->queryTerms = nullptr;
        d->textWindows = nullptr;
        d->textWindowCount = 0;
      }
    }
    if (texts) GlobalFree(texts);
    if (result && IsWindow(result)) DestroyWindow(result);
    if (picture && IsWindow(picture)) {
      // The picture window frees its block as it closes.
      DestroyWindow(picture);
      // The copy taken earlier may be stale once the window has closed. The field is read again,
      // and what is left in it is freed below.
      Locked<DatiSessione> d(block);
      pictureBlock = d ? d->pictureBlock : nullptr;
      if (d) d->pictureBlock = nullptr;
    }
    if (pictureBlock) GlobalFree(pictureBlock);
    liberaTerminiQuery(terms);
  }
  // Gives the window now at the head of the list, the newest session left, which becomes the
  // active one.
  const HWND head = togliNodoSessione(window);
  SetWindowLongPtrA(window, kChildDataSlot, 0);
  if (block) GlobalFree(block);
  if (head && IsWindow(head)) {
    riordinaSessioni(head);
    attivaFiglio(head);
    setActiveSession(head);
    // Posted, so that onActivate runs on the head after this destruction has finished; it makes
    // that session's database current and sets the menus.
    PostMessageA(head, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(program.frame), 0);
    return;
  }
  setActiveSession(nullptr);
  disabilitaMenuFinestra(nullptr);
  takeComboDatabase();
}

// Keeps a session's title bar below the frame's top band. With a caption of 23, a client origin at
// 50 gives 27, not above 32, so the window goes to row 32 with its column and size kept; an origin
// at 60 gives 37 and nothing moves.
void onMove(HWND window) {
  if (IsIconic(window) || IsZoomed(window)) return;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  ScreenToClient(GetParent(window), &origin);
  if (origin.y - GetSystemMetrics(SM_CYCAPTION) > kTopBand) return;
  RECT r{};
  GetWindowRect(window, &r);
  POINT corner{r.left, r.top};
  ScreenToClient(GetParent(window), &corner);
  MoveWindow(window, corner.x, kTopBand, r.right - r.left, r.bottom - r.top, TRUE);
}

}  // namespace

// One more than the highest record number in use: removeFromResults counts up to this less one. It
// is 0 without a session.
int32_t nextRecordNumber() {
  Locked<SessioneDB> s(program.session);
  return s ? s->nextRecord : 0;
}

int32_t sessionCount() {
  return liveSessions;
}

HGLOBAL nuovoNodoSessione() {
  HGLOBAL node = win::allocBlock(sizeof(NodoSessione));
  if (!node) messErrore("G001", "", program.session);
  return node;
}

// Sets the head without looking at an old one, so it is right only for an empty list; nodes
// already there would be lost.
HGLOBAL primoNodoSessione(HWND window, uint16_t kind) {
  HGLOBAL node = nuovoNodoSessione();
  if (!node) return nullptr;
  {
    Locked<NodoSessione> n(node);
    n->window = window;
    n->kind = kind;
    n->ordinal = 1;
  }
  ++liveSessions;
  setLastOrdinal(1);
  setListHead(node);
  return node;
}

// Puts the new node in front, so the list runs from newest to oldest: after sessions 1 and 2 it
// reads 3, 2, 1. The head is moved last, when the links in both directions are in place.
HGLOBAL aggiungiNodoSessione(HWND window, uint16_t kind) {
  HGLOBAL node = nuovoNodoSessione();
  if (!node) return nullptr;
  const uint16_t ordinal = static_cast<uint16_t>(lastOrdinal() + 1);
  HGLOBAL head = listHead();
  {
    Locked<NodoSessione> n(node);
    n->window = window;
    n->kind = kind;
    n->ordinal = ordinal;
    n->next = head;
  }
  if (head) {
    Locked<NodoSessione> h(head);
    if (h) h->previous = node;
  }
  ++liveSessions;
  setLastOrdinal(ordinal);
  setListHead(node);
  return node;
}

HGLOBAL cercaNodoSessione(HWND window) {
  HGLOBAL found = nullptr;
  walkSessions([&](HGLOBAL node, const NodoSessione& n) {
    if (n.window == window) found = node;
    return !found;
  });
  return found;
}

// Unlinks and frees the window's node, if it has one, and in either case returns the window at the
// head, or null for an empty list.
HWND togliNodoSessione(HWND window) {
  HGLOBAL node = cercaNodoSessione(window);
  if (node) {
    HGLOBAL previous = nullptr, next = nullptr;
    {
      Locked<NodoSessione> n(node);
      previous = n->previous;
      next = n->next;
    }
    if (previous) {
      Locked<NodoSessione> p(previous);
      if (p) p->next = next;
    }
    if (next) {
      Locked<NodoSessione> x(next);
      if (x) x->previous = previous;
    }
    if (listHead() == node) setListHead(next);
    GlobalFree(node);
    if (liveSessions > 0) --liveSessions;
    // Numbering starts again only when the list is empty. Closing 2 of 1, 2, 3 leaves a gap, and
    // the next session is 4.
    if (!listHead()) setLastOrdinal(0);
  }
  HGLOBAL head = listHead();
  if (!head) return nullptr;
  Locked<NodoSessione> h(head);
  return h ? h->window : nullptr;
}

// The handles are a snapshot, newest first; a caller that closes windows while going through it
// must expect later ones to be gone.
std::vector<HWND> finestreSessioni() {
  std::vector<HWND> windows;
  walkSessions([&](HGLOBAL, const NodoSessione& n) {
    windows.push_back(n.window);
    return true;
  });
  return windows;
}

HWND finestraDaOrdinale(uint16_t ordinal) {
  HWND found = nullptr;
  walkSessions([&](HGLOBAL, const NodoSessione& n) {
    if (n.ordinal == ordinal) found = n.window;
    return !found;
  });
  return found;
}

HWND finestraDaTitolo(const char* title) {
  HWND found = nullptr;
  walkSessions([&](HGLOBAL, const NodoSessione& n) {
    // At most 100 characters of the caption are read and the comparison is exact, so a longer
    // title finds nothing. Of equal captions the newest session wins.
    char caption[101] = {};
    GetWindowTextA(n.window, caption, sizeof(caption));
    if (std::string(caption) == title) found = n.window;
    return !found;
  });
  return found;
}

HWND creaFinestraSessione(ParametriFinestra parameters) {
  // Tested before the window is made, because onCreate records the new window as active. Each
  // further session opens 7 lower, until none is active and the cascade starts again at the top.
  if (!activeSession()) nextSessionTop = kTopBand;
  const int y = nextSessionTop;
  nextSessionTop += 7;
  const int height = std::max(kSessionBottom - y, kSmallestSessionHeight);
  // The address of the local parameters may be passed because WM_CREATE is handled before this
  // call returns; onCreate copies what it needs.
  HWND window = CreateWindowExA(WS_EX_CLIENTEDGE, "SessionClass", "", kActiveStyle, kSessionX, y, kSessionWidth, height,
                                program.frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSessionChildId)),
                                program.instance, &parameters);
  if (!window) {
    messErrore("Q088", "", program.session);
    return nullptr;
  }
  ShowWindow(window, SW_SHOWNORMAL);
  SendMessageA(window, WM_NCACTIVATE, TRUE, 0);
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return window;
}

// Takes the active look from the sibling recorded in the parent, and from that sibling's own
// child. Nothing happens when the window is itself the active one.
void disattivaFiglio(HWND window) {
  HWND parent = GetParent(window);
  if (!parent) return;
  const HWND active = activeChildOf(parent);
  if (!active || active == window) return;
  if (IsWindow(active)) {
    deactivate(active);
    if (isContainer(active)) deactivate(activeChildOf(active));
  }
  // Only the parent's slot is cleared. The sibling keeps its own, so it remembers which child to
  // light up when it is activated again.
  SetWindowLongPtrA(parent, kChildKindSlot, 0);
}

// Does not touch the window that was active before; call disattivaFiglio first when there may be
// one.
void attivaFiglio(HWND window) {
  HWND parent = GetParent(window);
  if (!parent) return;
  SetWindowLongPtrA(parent, kChildKindSlot, reinterpret_cast<LONG_PTR>(window));
  activate(window);
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  if (isContainer(window)) {
    const HWND child = activeChildOf(window);
    if (child && IsWindow(child)) activate(child);
  }
}

// Returns a child window, not the session: the active child of the window's parent, or for a null
// window that of the active session.
HWND sessioneAttiva(HWND window) {
  const HWND session = window ? GetParent(window) : activeSession();
  return session ? activeChildOf(session) : nullptr;
}

HGLOBAL datiFinestra(HWND window) {
  return window ? reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(window, kChildDataSlot)) : nullptr;
}

// Kind 1 replaces the session's result window; every other kind is appended to the array of text
// windows, which grows by one entry a call.
void registraFinestraSessione(int kind, HWND window) {
  HGLOBAL block = datiFinestra(GetParent(window));
  Locked<DatiSessione> d(block);
  if (!d) return;
  if (kind == 1) {
    d->resultWindow = window;
    return;
  }
  const size_t count = d->textWindowCount > 0 ? static_cast<size_t>(d->textWindowCount) : 0;
  // GlobalReAlloc leaves the old block valid when it fails, so the field is replaced only after
  // the test below and the windows already listed are kept.
  HGLOBAL grown = d->textWindows ? GlobalReAlloc(d->textWindows, (count + 1) * sizeof(HWND), GMEM_MOVEABLE)
                                 : win::allocBlock(sizeof(HWND));
  if (!grown) {
    messErrore("G001", "", program.session);
    return;
  }
  d->textWindows = grown;
  Locked<HWND> array(grown);
  array.get()[count] = window;
  d->textWindowCount = static_cast<int32_t>(count + 1);
}

int32_t numeroDatabaseAttivo() {
  Locked<DatiSessione> d(datiFinestra(activeSession()));
  return d ? d->database : 0;
}

// Ignores its argument and asks the active session. 0 means no record, after a beep when there is
// no usable result window or a message when the session's database is not the current one.
LONG recordCorrenteSessione(HWND) {
  HGLOBAL block = datiFinestra(activeSession());
  HWND result = nullptr;
  int32_t database = 0;
  {
    Locked<DatiSessione> d(block);
    if (!d) return 0;
    result = d->resultWindow;
    database = d->database;
  }
  if (!result || GetWindowLongPtrA(result, kChildKindSlot) == kFolderSession) {
    MessageBeep(0);
    return 0;
  }
  if (database != currentDatabase()) {
    messErrore("Q082", "", program.session);
    return 0;
  }
  Locked<DatiFinestraRecord> w(datiFinestra(result));
  if (!w) return 0;
  return takeDocMem(nullptr, w->position, w->result, w->order, program.session);
}

void riordinaSessioni(HWND) {
  bool first = true;
  walkSessions([&](HGLOBAL, const NodoSessione& n) {
    // Each window is raised above the one before: with 4, 3, 2, 1 in the list, 1 ends above 2 and
    // 3. The head is skipped because onDestroy raises it afterwards through attivaFiglio.
    if (!first) SetWindowPos(n.window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    first = false;
    return true;
  });
}

namespace {

// Takes record n out of the window's result and the session's current one;
// the records that remain, or -1 when nothing could be done.
int64_t removeFromResults(HWND recordWindow, LONG record) {
  messErrore("Q094", std::to_string(record).c_str(), program.session);
  const int32_t next = nextRecordNumber();
  uint8_t* current = nullptr;
  {
    Locked<SessioneDB> s(program.session);
    if (s) current = s->currentResult;
  }
  // The size follows from the next record number, so it can differ from that of a window's result
  // made earlier; hence the smaller of the two in the copy below.
  const size_t currentSize = results::bitmapSize(next);
  Locked<DatiFinestraRecord> w(datiFinestra(recordWindow));
  // The window's own result is the master: the record is taken out there and the session's current
  // result is overwritten with it. Without one, only the session's result is changed.
  if (w && w->result) {
    std::span<uint8_t> copy(w->result, w->resultSize);
    results::include(copy, record, false);
    if (current) std::copy_n(w->result, std::min(w->resultSize, currentSize), current);
    return results::countRecords(copy, next - 1);
  }
  if (!current) return -1;
  std::span<uint8_t> set(current, currentSize);
  results::include(set, record, false);
  return results::countRecords(set, next - 1);
}

}  // namespace

// Shows a neighbour after a record has gone. A result with nothing left is closed by a posted
// message, so the code that called can finish first.
void togliRecordDaRisultato(HWND recordWindow, LONG record) {
  const int64_t left = removeFromResults(recordWindow, record);
  if (!recordWindow || left < 0) return;
  if (left == 0) {
    PostMessageA(recordWindow, WM_CLOSE, 0, 0);
    return;
  }
  LONG position = 1;
  const uint8_t* bitmap = nullptr;
  {
    Locked<DatiFinestraRecord> w(datiFinestra(recordWindow));
    if (!w) return;
    // One step back, not below 1: record 5 of 8 gives 4 of 7, and the first stays at 1.
    w->position = std::max(1, w->position - 1);
    w->count = static_cast<int32_t>(left);
    position = w->position;
    bitmap = w->result;
  }
  InvalidateRect(recordWindow, nullptr, TRUE);
  const LONG shown = takeDocMemQuery(nullptr, position, bitmap, program.session);
  if (shown > 0) aggiornaFinestraRecord(recordWindow, shown, bitmap);
}

// Like togliRecordDaRisultato, but hands the next record to the caller instead of drawing it. The
// three outputs are written only on success; a return of 0 leaves them as they were.
LONG eliminaRecordDaRisultati(HWND recordWindow, LONG* record, LONG* textOffset, LONG* textLength) {
  const int64_t left = removeFromResults(recordWindow, *record);
  if (left <= 0) {
    if (recordWindow && left == 0) PostMessageA(recordWindow, WM_CLOSE, 0, 0);
    return 0;
  }
  LONG position = 1;
  {
    Locked<DatiFinestraRecord> w(datiFinestra(recordWindow));
    if (w) {
      w->position = std::max(1, w->position - 1);
      w->count = static_cast<int32_t>(left);
      position = w->position;
    }
  }
  const uint8_t* current = nullptr;
  {
    Locked<SessioneDB> s(program.session);
    if (s) current = s->currentResult;
  }
  // Reads from the session's current result, which removeFromResults has just brought in line with
  // the window's. Without a window the position is 1.
  const LONG shown = takeDocMemQuery(nullptr, position, current, program.session);
  if (shown <= 0) return 0;
  records::RecordPnt entry;
  if (!leggiPuntatoreRecord(program.frame, shown, &entry)) return 0;
  *textOffset = entry.textOffset;
  *textLength = entry.textLength;
  *record = shown;
  return 1;
}

std::vector<HWND> finestreRecordDatabase(int32_t code) {
  std::vector<HWND> windows;
  walkSessions([&](HGLOBAL, const NodoSessione& n) {
    Locked<DatiSessione> d(datiFinestra(n.window));
    // recordWindowData filters out sessions whose result window is not there or is of another
    // kind.
    if (d && d->kind != kFolderSession && d->database == code && recordWindowData(d->resultWindow)) {
      windows.push_back(d->resultWindow);
    }
    return true;
  });
  return windows;
}

void chiudiSessioniDatabase(int32_t code) {
  // Collected first and destroyed afterwards: onDestroy frees the session's node, which would pull
  // the list away under the walk.
  std::vector<HWND> closing;
  walkSessions([&](HGLOBAL, const NodoSessione& n) {
    Locked<DatiSessione> d(datiFinestra(n.window));
    if (d && d->kind != kFolderSession && d->database == code) closing.push_back(n.window);
    return true;
  });
  for (HWND window : closing) {
    if (IsWindow(window)) DestroyWindow(window);
  }
}

LONG leggiTerminiSessione(HWND session) {
  if (!datiFinestra(session)) {
    MessageBeep(0);
    return 0;
  }
  HGLOBAL head = nullptr;
  {
    Locked<DatiSessione> d(datiFinestra(session));
    if (d) head = d->queryTerms;
  }
  // The list is handed over by address and its head stored back, since reading may change it. The
  // block is not locked during the call.
  const LONG read = leggiTerminiQuery(&head);
  Locked<DatiSessione> d(datiFinestra(session));
  if (d) d->queryTerms = head;
  return read;
}

LRESULT CALLBACK SessionWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, program.session, [&]() -> LRESULT {
    switch (message) {
      case WM_CREATE:
        if (onCreate(window, reinterpret_cast<const CREATESTRUCTA*>(lParam)) < 0) return -1;
        break;
      case WM_CLOSE:
        // A folder offers to save what changed in it before it goes.
        if (sessionKind(window) == kFolderSession) {
          // The edit ends before the save, so the text being typed is part of what is saved.
          if (HWND child = activeChildOf(window)) SendMessageA(child, kEndTextEditMessage, 0, 0);
          // A save that failed (its message shown) keeps the folder open with its texts.
          if (salvaCartellaAllaChiusura(window) == 0) return 0;
        }
        break;
      case WM_DESTROY:
        onDestroy(window);
        break;
      case WM_MOVE:
        onMove(window);
        break;
      case WM_SIZE:
        if (wParam == SIZE_MAXIMIZED && !fillingFrame) {
          fillingFrame = true;
          RECT client{};
          GetClientRect(program.frame, &client);
          // Fills the frame's client area below a band of 30: a client area of 1000 by 700 gives a
          // window of 1000 by 670 at row 30.
          MoveWindow(window, 0, kMaximisedBand, client.right, client.bottom - kMaximisedBand, TRUE);
          fillingFrame = false;
          onActivate(window);
        }
        break;
      // Comes from a click, and also from onDestroy, which posts it to the session that takes
      // over.
      case WM_MOUSEACTIVATE:
        onActivate(window);
        break;
      default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  });
}

}  // namespace tolmeris::frame
