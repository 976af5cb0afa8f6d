// The record window (Cl_QUERY): one record of a result at a time, with the
// last query's terms highlighted; its toolbar steps through the result, and
// hands the record to modification, links and deletion.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "display_list.h"
#include "frame.h"
#include "pictures.h"
#include "maintenance.h"
#include "link_chain.h"
#include "record_display.h"
#include "term_matcher.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/campi_query.h"
#include "tolmeris/field_table.h"
#include "tolmeris/links.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/virtual_memory.h"
#include "tolmeris/win/win32_file_system.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::frame {

using win::Locked;

// The composed record: its display list, where each row (field group) begins
// and how tall it stands in the window.
struct RecordView {
  // Nodes in display order. measureRows derives the three vectors below from this list, and rows
  // holds indexes into it, so a change to the list calls for measuring again.
  display::ListaRighe list;
  std::vector<size_t> rows;      // first node of each row, by scroll position
  std::vector<int32_t> spaces;   // pixels above each row (its first node's space before)
  std::vector<int32_t> heights;  // pixels of each row's tallest font
  int32_t displayWidth = 0;      // the layout's text width on the window
};

// Reads the fixed-size entry of a record from the pointer file. Numbers start at 1: record 1 lies
// at offset 0, record 3 at twice kPntEntrySize. *entry is written only on success. A deleted
// record still returns true, so callers compare textOffset with kNone themselves.
bool leggiPuntatoreRecord(HWND owner, LONG record, records::RecordPnt* entry) {
  const std::string name = win::blockText(componiNomeFile(records::kPntFile, program.session));
  HFILE file = OpenFileWait(owner, name.c_str(), OF_READ | OF_SHARE_DENY_WRITE, 0);
  // A cancelled wait ends silently; a failed open or read gives a message.
  if (file == static_cast<HFILE>(kWaitCancelled)) return false;
  if (file == HFILE_ERROR) {
    messErrore("F002", name.c_str(), program.session);
    return false;
  }
  uint8_t bytes[records::kPntEntrySize] = {};
  const LONG at = (record - 1) * static_cast<LONG>(records::kPntEntrySize);
  // Preset to the error value, so that a number below 1 or a failed seek takes the same branch as
  // a failed read. The test on record comes first in the condition below, which keeps a negative
  // offset from being sought.
  UINT got = static_cast<UINT>(HFILE_ERROR);
  if (record >= 1 && _llseek(file, at, FILE_BEGIN) == at) got = _lread(file, bytes, sizeof(bytes));
  _lclose(file);
  if (got != sizeof(bytes)) {
    // The file ends before a record the database does not count: no such
    // record. A failed read, an entry cut short, or a file that ends before
    // a record the database counts is damage to the file.
    if (record < 1 || (got == 0 && record >= nextRecordNumber())) {
      messErrore("Q074", "", program.session);
    } else {
      messErrore("F003", name.c_str(), program.session);
    }
    return false;
  }
  *entry = records::unpackPnt(bytes);
  return true;
}

namespace {

constexpr int kToolbarId = kRecordToolbarId;
// The counter is a child of the toolbar, not of the record window, so it is reached through the
// handle kept in the window's data.
constexpr int kCounterId = 344;
constexpr int kVerticalBarId = 100;
constexpr int kHorizontalBarId = 101;
constexpr int kRecordWindowId = 400;
// Width of the vertical bar and height of the horizontal one. paint keeps the text out of these
// margins, and the mouse look-ups ignore points below the text by the same measure.
constexpr int kBarThickness = 18;
// The text's x origin when nothing is scrolled sideways. The horizontal bar's position is this
// value minus the current origin.
constexpr int kTextLeft = 10;
constexpr int kDefaultHeight = 325;
// Text width assumed for a new window when the session has no layout to measure.
constexpr int kDefaultDisplayWidth = 560;
// Carries a picture's width in wParam and its height in lParam; the window procedure then places
// the session's picture window.
constexpr UINT kPlacePictureMessage = 0xD05;

// One toolbar entry. An id of 0 makes a separator, whose image and tooltip are not used.
struct RecordButton {
  int id;
  int image;  // index in the strip "toolbarrecord" of the language library
  int tooltip;
};

// The order here is the order on the toolbar. The last entry has to stay a real button:
// creaToolbarRecord takes the counter's place and width from its rectangle.
const RecordButton kRecordButtons[] = {
    {0, 0, 0},
    {RCMD_FIRST_RECORD, 0, IDS_TIP_FIRST_RECORD},
    {RCMD_PREVIOUS_RECORD, 1, IDS_TIP_PREVIOUS_RECORD},
    {RCMD_NEXT_RECORD, 2, IDS_TIP_NEXT_RECORD},
    {RCMD_LAST_RECORD, 3, IDS_TIP_LAST_RECORD},
    {RCMD_GO_TO_RECORD, 4, IDS_TIP_GO_TO_RECORD},
    {0, 0, 0},
    {RCMD_IMAGE, 5, IDS_TIP_IMAGE},
    {RCMD_LINKS, 6, IDS_TIP_RECORD_LINKS},
    {RCMD_MODIFY, 7, IDS_TIP_MODIFY_RECORD},
    {RCMD_DELETE, 8, IDS_TIP_DELETE_RECORD},
    {CMD_DUPLICATE_RECORD, 9, IDS_TIP_DUPLICATE_RECORD},
};

// Shared by the counters of the live record windows: made by the first window, deleted with the
// last.
HFONT toolbarFont = nullptr;
// Raised in onCreate and lowered in onDestroy. Going from 0 to 1 loads the composing libraries,
// and coming back to 0 frees them and the font.
int liveRecordWindows = 0;

// The libraries that composing a record binds by name, held while a record
// window lives: each composition then finds them loaded, where loading them
// afresh for every record shown cost more than the composition itself (a
// refresh of 20 windows read them 40 times). A library missing here is
// reported by the composition that needs it.
std::vector<HMODULE> heldComposers;

// Keeps only the handles that did load, so that releaseComposers frees exactly one reference for
// each successful load.
void holdComposers() {
  for (const char* file : {kTethraFile, kGardelFile, kCordinFile}) {
    if (HMODULE m = LoadLibraryA(file)) heldComposers.push_back(m);
  }
}

void releaseComposers() {
  for (HMODULE m : heldComposers) FreeLibrary(m);
  // Emptied so that the next first window starts a fresh list and no handle is freed twice.
  heldComposers.clear();
}

// The slot is empty until onCreate stores the block and again once onDestroy has cleared it, so
// callers test the lock before they use the data.
HGLOBAL dataOf(HWND window) {
  return reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(window, kChildDataSlot));
}

// Windows code page for matching terms: 1253 for a Greek session, else 1252, also when the session
// cannot be locked.
int codePage() {
  Locked<SessioneDB> s(program.session);
  return s && s->language == kLanguageGreek ? 1253 : 1252;
}

// Copies the session's chain of query terms into plain values, so that matching holds no lock on
// it. Each node is locked just long enough to copy it and read its next handle. No session data or
// no terms gives an empty vector.
std::vector<highlight::Term> sessionTerms(HWND session) {
  std::vector<highlight::Term> terms;
  HGLOBAL node = nullptr;
  {
    Locked<DatiSessione> d(datiFinestra(session));
    if (d) node = d->queryTerms;
  }
  // The guard ends the walk after 65536 nodes, so a chain that runs back into itself cannot hang
  // the window.
  for (int guard = 1 << 16; node && guard > 0; --guard) {
    Locked<TermineQuery> t(node);
    if (!t) break;
    // strnlen bounds the code by its array, as a code that fills the array has no terminating
    // zero.
    terms.push_back({std::string(t->code, strnlen(t->code, sizeof(t->code))), t->distance, win::blockText(t->value)});
    node = t->next;
  }
  return terms;
}

// The hits of the session's terms that name `field`, marked on the nodes from
// `first` on (a proximity term may run on into the nodes after the field's).
bool markTerms(const std::vector<highlight::Term>& terms, const highlight::TermMatcher& matcher,
               display::ListaRighe& list, size_t first, const display::Campo& field) {
  std::vector<highlight::Term> own;
  for (const highlight::Term& t : terms) {
    if (t.field == field.code) own.push_back(t);
  }
  // No term for this field, or no node to search, is not a failure: the composition goes on
  // unmarked.
  if (own.empty() || first >= list.size()) return true;
  std::vector<highlight::NodeText> nodes;
  nodes.reserve(list.size() - first);
  for (size_t i = first; i < list.size(); ++i) nodes.push_back({list[i].text, list[i].fieldCode});
  // Gets one entry per hit, so a node with three hits stands here three times; that only repeats
  // its sorting.
  std::vector<size_t> touched;
  for (const highlight::Hit& h : matcher.evidenziaTermini(own, nodes)) {
    // The matcher counts nodes from 0 within the slice it was given. With first 12, a hit in its
    // node 2 belongs to list[14].
    display::RigaVisualizzazione& node = list[first + h.node];
    node.hits.push_back({static_cast<int32_t>(h.start), static_cast<int32_t>(h.length)});
    touched.push_back(first + h.node);
  }
  // Several terms in one node give their hits term by term: painting and the
  // row breaking want them in text order.
  for (size_t i : touched) {
    auto& hits = list[i].hits;
    std::sort(hits.begin(), hits.end(), [](const display::Span& a, const display::Span& b) { return a.start < b.start; });
    // unique removes equal neighbours only, hence after the sort.
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  }
  return true;
}

// Rows of the list and their heights on the window: the same measure as
// painting (tallest font of the row, an icon row at least icon height + 10,
// the first node's space before).
void measureRows(HWND window, RecordView& view) {
  // The three vectors are rebuilt together, one entry each per row, so that one row number indexes
  // them all.
  view.rows.clear();
  view.spaces.clear();
  view.heights.clear();
  HDC dc = GetDC(window);
  {
    // The inner block ends the measurer's life before the device context it works on is released.
    display::GdiMeasurer m(dc);
    for (size_t i = 0; i < view.list.size();) {
      const size_t end = display::rowEnd(view.list, i);
      int32_t height = 0;
      for (size_t k = i; k < end; ++k) {
        const display::RigaVisualizzazione& n = view.list[k];
        height = std::max(height, m.measures(n.font).height);
        if (n.kind == display::kKindDocument && !n.text.empty()) {
          height = std::max<int32_t>(height, GetSystemMetrics(SM_CYICON) + 10);
        }
      }
      view.rows.push_back(i);
      view.spaces.push_back(m.pointsInPixels(view.list[i].spaceBefore));
      view.heights.push_back(height);
      // Moves on by at least one node, so the loop ends even if rowEnd were to return the node it
      // was given.
      i = std::max(end, i + 1);
    }
  }
  ReleaseDC(window, dc);
}

// Record n composed through the session's layout for the window, with the
// hits of the session's terms marked; the window's title set.
std::unique_ptr<RecordView> composeRecord(HWND window, LONG record, std::string* title) {
  records::RecordPnt entry;
  // Null stands for an unreadable record as well as a deleted one. A caller that has to tell them
  // apart reads the entry first, as righeRecord does.
  if (!leggiPuntatoreRecord(window, record, &entry) || entry.textOffset == records::kNone) return nullptr;
  int32_t caseFlag = 0;
  {
    Locked<SessioneDB> s(program.session);
    if (s) caseFlag = s->caseInsensitiveSearch;
  }
  // The terms belong to the session window, so `window` has to be its direct child for the hits to
  // be marked.
  const auto terms = sessionTerms(GetParent(window));
  const highlight::TermMatcher matcher(caseFlag, codePage());
  display::OpzioniComposizione options;
  // The session shows a query's result: the query's fields are the ones shown.
  options.conQuery = !terms.empty();
  // The callback borrows terms and matcher by reference. Both are locals here, so it must not be
  // kept beyond this call.
  options.marca = [&](display::ListaRighe& list, size_t first, size_t, const display::Campo& field) {
    return markTerms(terms, matcher, list, first, field);
  };
  auto shown = display::leggiTestoRecord(program.session, program.frame, window, entry.textOffset, entry.textLength,
                                         record, options);
  if (!shown) return nullptr;
  auto view = std::make_unique<RecordView>();
  view->list = std::move(shown->righe);
  *title = std::move(shown->titolo);
  // Without a layout displayWidth stays 0 and the horizontal bar gets the range 0..0.
  if (const auto layout = display::layoutSessione(program.session)) {
    HDC dc = GetDC(window);
    view->displayWidth = display::larghezzaTestoPixel(dc, *layout);
    ReleaseDC(window, dc);
  }
  // Measured last, when the list holds its final nodes, since rows stores indexes into it.
  measureRows(window, *view);
  return view;
}

// Sizes that paging, painting and mouse look-ups have to agree on. They are measured afresh at
// each use, because the window and its toolbar can change size in between.
struct Metrics {
  int textHeight = 13;
  int leading = 0;
  int toolbarHeight = 0;
  RECT client{};
};

// A height of 0 means that no font was set, as when onCreate could not lock the session; Arial
// then stands in. The negative height asks Windows for a character height of 13 rather than a cell
// height. The caller deletes the font.
HFONT makeFont(const LOGFONTA& model) {
  LOGFONTA f = model;
  if (f.lfHeight == 0) {
    f.lfHeight = -13;
    lstrcpynA(f.lfFaceName, "Arial", LF_FACESIZE);
  }
  return CreateFontIndirectA(&f);
}

Metrics measure(HWND window, const DatiFinestraRecord& d) {
  Metrics m;
  GetClientRect(window, &m.client);
  if (d.toolbar) {
    RECT bar{};
    GetWindowRect(d.toolbar, &bar);
    // The rectangle is in screen coordinates, so only the difference of its edges is of use here.
    m.toolbarHeight = bar.bottom - bar.top;
  }
  HDC dc = GetDC(window);
  HFONT font = makeFont(d.font);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // The font has to leave the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(window, dc);
  m.textHeight = tm.tmHeight;
  m.leading = tm.tmExternalLeading;
  return m;
}

// The limit of a page: rows are counted down to it from below the toolbar.
int32_t pageLimit(const Metrics& m) {
  // With a client height of 400, text height 13 and no leading, the limit is 400 - 13 - 0 - 36 =
  // 351.
  return m.client.bottom - m.textHeight - m.leading - 36;
}

// The scroll position one page below `position`: the row before the one that
// crosses the page's limit, or the last row when the list ends first.
int32_t pageDown(const RecordView& view, const Metrics& m, int32_t position) {
  const int32_t last = static_cast<int32_t>(view.rows.size()) - 1;
  // Rows are counted from 20 pixels below the toolbar. Take a toolbar of 30, a limit of 351 and
  // rows of 100: y goes 50, 150, 250, 350, 450, so the fourth row crosses and the result is
  // position + 2, the third.
  int32_t y = m.toolbarHeight + 20;
  for (int32_t row = position; row <= last; ++row) {
    y += view.spaces[row] + view.heights[row];
    // The lower bound makes the page move on at least one row: a row taller than the page crosses
    // at `position` itself and would otherwise give position - 1. At the last row the position
    // stays.
    if (y >= pageLimit(m)) return std::clamp(row - 1, std::min(position + 1, last), last);
  }
  // An empty view has last = -1 and gives 0.
  return std::max(0, last);
}

// The scroll position one page above `position`: the row reached when the
// rows walked back fill the page, or the first.
int32_t pageUp(const RecordView& view, const Metrics& m, int32_t position) {
  int32_t y = m.toolbarHeight + 20;
  // The row at `position` is not counted; the walk begins with the one above it. The bound by the
  // row count keeps the first index inside the vectors.
  int32_t row = std::min(position, static_cast<int32_t>(view.rows.size()));
  while (row > 0) {
    --row;
    y += view.spaces[row] + view.heights[row];
    // The row that reaches the limit is itself the result, so a page up moves at least one row.
    // With a toolbar of 30, a limit of 351 and rows of 100, going up from row 10 counts rows 9, 8,
    // 7 and 6 and returns 6.
    if (y >= pageLimit(m)) break;
  }
  return row;
}

// The row (scroll position) of node `node`.
int32_t rowOfNode(const RecordView& view, size_t node) {
  // upper_bound finds the first row that begins after the node; the one before it holds the node.
  // With rows beginning at 0, 3 and 7, node 4 gives index 2 and so row 1.
  const auto after = std::upper_bound(view.rows.begin(), view.rows.end(), node);
  return static_cast<int32_t>(std::max<ptrdiff_t>(0, after - view.rows.begin() - 1));
}

// The counterpart of rowOfNode: the first node of the row at a scroll position, where painting and
// mouse look-ups begin. A position out of range is brought to the nearest row, and a view without
// rows gives 0.
size_t topNode(const RecordView& view, int32_t position) {
  if (view.rows.empty()) return 0;
  return view.rows[std::clamp<size_t>(static_cast<size_t>(std::max(0, position)), 0, view.rows.size() - 1)];
}

// Sets a scroll bar control's range 0..`last` and its position, drawing it
// again only when one of them changed: under Wine every redraw of a bar
// measures the frame's metrics afresh, and a refresh of every record window
// mostly leaves their bars as they were.
void setBar(HWND bar, int last, int position) {
  if (!bar) return;
  int low = 0, high = 0;
  GetScrollRange(bar, SB_CTL, &low, &high);
  const bool range = low != 0 || high != last;
  // The range is set without drawing, and the position is then set even if it is unchanged, so
  // that both changes show in one redraw.
  if (range) SetScrollRange(bar, SB_CTL, 0, last, FALSE);
  if (range || GetScrollPos(bar, SB_CTL) != position) SetScrollPos(bar, SB_CTL, position, TRUE);
}

// Positions are row numbers, so the range ends at groupCount - 1; a record without rows gets 0..0.
void setVerticalBar(const DatiFinestraRecord& d) {
  setBar(d.verticalBar, std::max(0, d.groupCount - 1), d.scrollPosition);
}

// Scrolling by the vertical bar, by keys and to the next hit ends here, which keeps position, bar
// and painting in step. Callers may pass a position out of range: scorriConTasti hands in
// groupCount for End and relies on the clamp.
void setTop(HWND window, DatiFinestraRecord& d, int32_t position) {
  d.scrollPosition = std::clamp(position, 0, std::max(0, d.groupCount - 1));
  setVerticalBar(d);
  InvalidateRect(window, nullptr, TRUE);
}

// The scroll position that shows the first hit: the top when the hit's row
// begins above the bottom of the window, else that row.
int32_t firstHitPosition(HWND window, const DatiFinestraRecord& d) {
  if (!d.view) return 0;
  const RecordView& view = *d.view;
  const Metrics m = measure(window, d);
  // y follows the top of each row as it stands when the record is painted from its beginning: the
  // space above a row is added before its hits are looked at, its height after.
  int32_t y = m.toolbarHeight + 20;
  for (size_t row = 0; row < view.rows.size(); ++row) {
    y += view.spaces[row];
    const size_t end = display::rowEnd(view.list, view.rows[row]);
    for (size_t i = view.rows[row]; i < end; ++i) {
      if (view.list[i].hits.empty()) continue;
      // With a client height of 400 and a toolbar of 30 the bound is 350: a hit in a row that
      // begins at 349 leaves the record at its top, one at 350 scrolls to that row.
      return y >= m.client.bottom - m.toolbarHeight - 20 ? static_cast<int32_t>(row) : 0;
    }
    y += view.heights[row];
  }
  return 0;
}

void setCounter(const DatiFinestraRecord& d, bool trailingBlank) {
  if (!d.counter) return;
  // Position and count both start from 1, so the third of 25 records reads " 3 / 25", with a
  // further blank when trailingBlank is set.
  std::string text = " " + std::to_string(d.position) + " / " + std::to_string(d.count) + (trailingBlank ? " " : "");
  if (program.recordNumberShown && d.result) {
    // The position within the result is not the record's number; takeDocMem looks the number up in
    // the bitmap and the browsing order.
    const LONG record = takeDocMem(nullptr, d.position, d.result, d.order, program.session);
    char word[32] = {};
    LoadStringA(program.resources, IDS_RECORD_WORD, word, sizeof(word));
    text += " - " + std::string(word) + std::to_string(record);
  }
  char shown[128] = {};
  GetWindowTextA(d.counter, shown, sizeof(shown));
  if (text == shown) return;
  // The label draws itself again as its text changes: drawing it once more
  // here would select its font again (under Wine a look-up of the X
  // resources), twice for every record window a refresh shows.
  SetWindowTextA(d.counter, text.c_str());
}

// Shows the composed record in the window's data: scroll ranges and the first hit.
void install(HWND window, DatiFinestraRecord& d, std::unique_ptr<RecordView> view, LONG record) {
  delete d.view;
  // The data lies in a global block that holds a plain pointer, so ownership passes to it here.
  // The view is deleted by the next install, by refreshIn or by onDestroy.
  d.view = view.release();
  d.record = record;
  d.groupCount = d.view ? static_cast<int32_t>(d.view->rows.size()) : 0;
  // Needs the new view in place, and has to come before setVerticalBar, which reads the position
  // and the row count.
  d.scrollPosition = firstHitPosition(window, d);
  d.textOriginX = kTextLeft;
  setVerticalBar(d);
  // Position 0 belongs with the origin set to kTextLeft above; a bar left scrolled would disagree
  // with the text.
  setBar(d.horizontalBar, d.view ? d.view->displayWidth : 0, 0);
}

// Copies `bitmap` over the window's result copy, first growing the copy to
// the database's present size; a bitmap made for fewer records gives only
// the bytes it has.
bool takeResult(DatiFinestraRecord& d, const BYTE* bitmap) {
  const size_t size = results::bitmapSize(nextRecordNumber());
  if (size != d.resultSize || !d.result) {
    uint8_t* grown = win::allocCommitted(size);
    if (!grown) {
      messErrore("G001", "", program.session);
      return false;
    }
    // The old buffer is released only after its bytes are copied, and a failed allocation above
    // leaves it in use.
    if (d.result) std::copy_n(d.result, std::min(size, d.resultSize), grown);
    win::releaseCommitted(d.result);
    d.result = grown;
    d.resultSize = size;
  }
  if (bitmap && bitmap != d.result) {
    const size_t have = std::min(size, win::committedFrom(bitmap));
    std::copy_n(bitmap, have, d.result);
    // Records beyond the given bitmap cannot be in the result, so their bits are cleared. With
    // 5000 bytes needed and 4096 to copy, the last 904 become zero.
    std::fill(d.result + have, d.result + size, 0);
  }
  // nextRecordNumber() is the first number not yet used: when it is 101, records up to 100 are
  // counted. The count is taken anew on each successful call, also when a null bitmap left the
  // contents alone.
  d.count = static_cast<int32_t>(results::countRecords({d.result, d.resultSize}, nextRecordNumber() - 1));
  return true;
}

// Both -1 and 0 from testLock refuse; any other value lets the record be shown.
bool lockStill(HWND owner) {
  const LONG lock = testLock(owner, program.frame, program.session);
  return lock != -1 && lock != 0;
}

// Steps 1 to 4 of showing record n: its entry, and another record when it was
// deleted meanwhile; false when nothing is to be shown.
bool entryToShow(HWND owner, HWND recordWindow, LONG* record, records::RecordPnt* entry) {
  bool noReshow = false;
  {
    Locked<SessioneDB> s(program.session);
    noReshow = s && s->noReshow;
  }
  // While noReshow is set nothing is shown, and no message is given.
  if (noReshow) return false;
  // Valid numbers run from 1 to nextRecordNumber() - 1.
  if (*record < 1 || *record >= nextRecordNumber()) {
    messErrore("Q074", "", program.session);
    return false;
  }
  if (!lockStill(owner)) return false;
  if (!leggiPuntatoreRecord(owner, *record, entry)) return false;
  if (entry->textOffset != records::kNone) return true;
  LONG offset = 0, length = 0;
  // Receives a pointer to the number and may change it, so callers go on with *record afterwards,
  // not with the number they passed. recordWindow is null when creaFinestraRecord has no window to
  // show the record in yet. A result below 1 leaves nothing to show.
  if (eliminaRecordDaRisultati(recordWindow, record, &offset, &length) < 1) return false;
  // Read again, because the entry in hand still describes the deleted record.
  return leggiPuntatoreRecord(owner, *record, entry);
}

// Step 7 and 8 on an existing window.
LONG showIn(HWND window, LONG record) {
  std::string title;
  // Composed before the window's data is locked and changed, so a failure here changes nothing in
  // the data.
  auto view = composeRecord(window, record, &title);
  if (!view) return 0;
  {
    Locked<DatiFinestraRecord> d(dataOf(window));
    if (!d) return 0;
    install(window, *d.get(), std::move(view), record);
    // The composition titled the window: its title-bar field, or the record word and number.
    lstrcpynA(d->title, title.c_str(), sizeof(d->title));
  }
  // These fill the window's link and image slots for the new record, so they have to run before
  // the link slot is read for the toolbar below.
  if (leggiPuntatoreImmagini(window, 0, record) < 0 || leggiPuntatoreLink(window, 0, record) < 0) return 0;
  // The menus show the active window's state: a window shown again behind it
  // (every record window after a layout change) leaves them as they are.
  if (sessioneAttiva(nullptr) == window) abilitaMenuFinestra(window);
  HWND toolbar = GetDlgItem(window, kToolbarId);
  if (toolbar) {
    // Any negative value in the slot means there are no links to open; onCreate starts it at -1.
    const bool links = GetWindowLongPtrA(window, kRecordLinkSlot) >= 0;
    SendMessageA(toolbar, TB_ENABLEBUTTON, RCMD_LINKS, MAKELONG(links ? TRUE : FALSE, 0));
    InvalidateRect(toolbar, nullptr, TRUE);
  }
  InvalidateRect(window, nullptr, TRUE);
  // Ends the wait cursor that creaFinestraRecord sets.
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  return 1;
}

// Gives an existing window a new result and record: result copy and counter first, then the text
// through showIn. The lock is dropped in between, since showIn takes its own.
LONG refreshIn(HWND window, LONG record, const BYTE* bitmap) {
  {
    Locked<DatiFinestraRecord> d(dataOf(window));
    if (!d) return 0;
    if (!takeResult(*d.get(), bitmap)) return 0;
    setCounter(*d.get(), false);
    // The old view goes before the new one is composed, so a failed composition leaves the window
    // without text rather than with the former record under the new counter. The null keeps
    // install from deleting it a second time.
    delete d->view;
    d->view = nullptr;
  }
  // The flag holds for one showing only; command sets it anew for each step through the result.
  mostraInFinestraAttiva = 0;
  return showIn(window, record);
}

// The definition check that every command, sizing and activation runs first.
bool definitionChecked(HWND window) {
  // Three stages, each handed what the first one found; the first failure ends the check, and the
  // caller then has to drop its action.
  LONG count = 0;
  const LONG changed = testVariazioni(program.frame, program.session, &count);
  if (changed < 0) return false;
  if (!databaseRefreshed(program.frame, changed, count)) return false;
  return verificaFinestraRisultato(program.frame, window, program.session, changed, nextRecordNumber()) >= 1;
}

// Where the shown record's text is painted.
display::AreaTesto textArea(const Metrics& m, const DatiFinestraRecord& d) {
  // Painting and the mouse look-ups take their area from here, so a click finds the node that was
  // drawn at that point.
  display::AreaTesto area;
  area.top = m.toolbarHeight;
  area.originX = d.textOriginX;
  area.displayWidth = d.view ? d.view->displayWidth : 0;
  area.client = m.client;
  return area;
}

void paint(HWND window) {
  PAINTSTRUCT ps;
  // Runs even when the data cannot be locked: it marks the window as painted, without which
  // Windows would go on sending WM_PAINT.
  HDC dc = BeginPaint(window, &ps);
  Locked<DatiFinestraRecord> d(dataOf(window));
  if (d) {
    const Metrics m = measure(window, *d.get());
    setCounter(*d.get(), true);
    RECT clip{0, m.toolbarHeight, m.client.right - kBarThickness, m.client.bottom - kBarThickness};
    // Keeps scrolled text from being drawn over the toolbar and the two bars.
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    if (d->view) {
      display::disegnaTestoRecord(dc, d->view->list, topNode(*d->view, d->scrollPosition), textArea(m, *d.get()));
    }
    // The corner between the bars lies outside the clip rectangle, so the clipping is lifted
    // before it is filled.
    SelectClipRgn(dc, nullptr);
    RECT corner{m.client.right - kBarThickness, m.client.bottom - kBarThickness, m.client.right, m.client.bottom};
    HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
    FillRect(dc, &corner, grey);
    DeleteObject(grey);
  }
  EndPaint(window, &ps);
}

void layout(HWND window) {
  Locked<DatiFinestraRecord> d(dataOf(window));
  if (!d) return;
  RECT client{};
  GetClientRect(window, &client);
  int h = 0;
  if (d->toolbar) {
    RECT bar{};
    GetWindowRect(d->toolbar, &bar);
    h = bar.bottom - bar.top;
    MoveWindow(d->toolbar, 0, 0, client.right, h, TRUE);
  }
  if (d->verticalBar) {
    // In a client area of 600 by 400 with a toolbar of 30, this bar stands at x 582, y 30 with
    // height 352, and the horizontal one at y 382 with width 582. The square left between them is
    // the corner that paint fills. The bound of 0 serves windows smaller than the bars.
    MoveWindow(d->verticalBar, client.right - kBarThickness, h, kBarThickness,
               std::max(0, static_cast<int>(client.bottom) - kBarThickness - h), TRUE);
  }
  if (d->horizontalBar) {
    MoveWindow(d->horizontalBar, 0, client.bottom - kBarThickness,
               std::max(0, static_cast<int>(client.right) - kBarThickness), kBarThickness, TRUE);
  }
}

// Where the user holds a scroll bar's thumb.
int trackPosition(HWND bar) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  // The bar is asked itself because the scroll message carries the position in 16 bits only.
  info.fMask = SIF_TRACKPOS;
  GetScrollInfo(bar, SB_CTL, &info);
  return info.nTrackPos;
}

void verticalScroll(HWND window, int code) {
  Locked<DatiFinestraRecord> d(dataOf(window));
  if (!d || code == SB_ENDSCROLL) return;
  int32_t position = d->scrollPosition;
  const int32_t last = std::max(0, d->groupCount - 1);
  const Metrics m = measure(window, *d.get());
  switch (code) {
    case SB_LINEUP:
      // Single steps beep at either end. Pages do not, since pageDown and pageUp stop at the first
      // and last row by themselves.
      if (position == 0) {
        MessageBeep(0);
        return;
      }
      --position;
      break;
    case SB_LINEDOWN:
      if (position >= last) {
        MessageBeep(0);
        return;
      }
      ++position;
      break;
    case SB_PAGEDOWN:
      if (d->view) position = pageDown(*d->view, m, position);
      break;
    case SB_PAGEUP:
      if (d->view) position = pageUp(*d->view, m, position);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      position = trackPosition(d->verticalBar);
      break;
    default:
      return;
  }
  setTop(window, *d.get(), position);
}

void horizontalScroll(HWND window, int code) {
  Locked<DatiFinestraRecord> d(dataOf(window));
  if (!d || code == SB_ENDSCROLL) return;
  int lowest = 0, m = 0;
  // m is the bar's upper end, the text width set by install. The origin x runs the other way, from
  // kTextLeft down to kTextLeft - m: with m = 560 from 10 to -550, and an origin of -90 is bar
  // position 100.
  GetScrollRange(d->horizontalBar, SB_CTL, &lowest, &m);
  RECT client{};
  GetClientRect(window, &client);
  const int page = client.right - 28;
  int x = d->textOriginX;
  switch (code) {
    case SB_LINELEFT:
      if (x < kTextLeft) x += 10;
      break;
    case SB_LINERIGHT:
      if (x > kTextLeft - m) x -= 10;
      break;
    case SB_PAGELEFT:
      x = std::min(kTextLeft, x + page);
      break;
    case SB_PAGERIGHT:
      x = std::max(kTextLeft - m, x - page);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      x = kTextLeft - trackPosition(d->horizontalBar);
      break;
    default:
      return;
  }
  d->textOriginX = x;
  SetScrollPos(d->horizontalBar, SB_CTL, kTextLeft - x, TRUE);
  InvalidateRect(window, nullptr, TRUE);
}

void modifyRecord(HWND window) {
  if (testAutorizzazioneComando(2, TRUE) <= 0) return;
  // Both are copied so that no lock on the window's data is held while the modification runs; the
  // position is written back afterwards, whatever happened to it meanwhile.
  LONG record = 0, position = 1;
  {
    Locked<DatiFinestraRecord> d(dataOf(window));
    if (!d) return;
    record = d->record;
    position = d->position;
  }
  LONG carvix = 0;
  const LONG result = consegnaModifica(program.frame, record, &carvix);
  SetFocus(GetParent(window));
  // Tested before the result: with -2 the record leaves this window's result, and nothing further
  // is reported.
  if (carvix == -2) {
    togliRecordDaRisultato(window, record);
    return;
  }
  if (result < 1) return;
  {
    Locked<DatiFinestraRecord> d(dataOf(window));
    if (d) d->position = position;
  }
  messErrore("Q075", "", program.session);
}

void showLinks(HWND window) {
  LONG record = 0;
  {
    Locked<DatiFinestraRecord> d(dataOf(window));
    if (!d) return;
    record = d->record;
  }
  int32_t database = 0;
  {
    Locked<SessioneDB> s(program.session);
    if (!s) return;
    // The dialog is given only the session, so the record travels in recordInHand.
    s->recordInHand = record;
    database = s->databaseCode;
  }
  // The library has to stay loaded while the dialog runs, as the dialog procedure lies in it; the
  // object lives to the end of the function.
  win::LoadedLibrary tethra("tethra.dll", program.session);
  if (!tethra) return;
  auto procedure = tethra.get<DLGPROC>("MostraLinkProc");
  if (!procedure) return;
  const INT_PTR shown = DialogBoxParamA(program.resources, "MostraLink", GetParent(window), procedure,
                                        reinterpret_cast<LPARAM>(program.session));
  if (shown == 0) messErrore("Q039", "", program.session);
  bool changed = false;
  {
    Locked<SessioneDB> s(program.session);
    // The dialog may leave the session on another database. The code from before is put back, and
    // leggiInfo then runs once the lock is dropped.
    if (s && s->databaseCode != database) {
      s->databaseCode = database;
      changed = true;
    }
  }
  if (changed) leggiInfo(nullptr, program.session);
}

void duplicateRecord(HWND window) {
  if (testAutorizzazioneComando(2, TRUE) <= 0) return;
  {
    Locked<DatiFinestraRecord> d(dataOf(window));
    Locked<SessioneDB> s(program.session);
    if (!d || !s) return;
    // As in showLinks, the record is handed over through the session; both locks end before the
    // library is called.
    s->recordInHand = d->record;
  }
  win::callByName<LONG(WINAPI*)(HWND, HGLOBAL)>(program.session, "carvix.dll", "DuplicaProc", program.frame,
                                                program.session);
  SetFocus(GetParent(window));
}

// Steps through the result or hands the record on. The stepping commands turn into a position from
// 1 to the count; for other commands the position becomes 0, so that they cannot reach the showing
// at the end.
void command(HWND window, int id) {
  if (!definitionChecked(window)) return;
  int32_t position = 0, count = 0;
  const BYTE* bitmap = nullptr;
  {
    Locked<DatiFinestraRecord> d(dataOf(window));
    if (!d) return;
    position = d->position;
    count = d->count;
    switch (id) {
      case RCMD_FIRST_RECORD:
        position = 1;
        break;
      case RCMD_PREVIOUS_RECORD:
        // Previous at the first record and Next at the last do nothing.
        if (position <= 1) return;
        --position;
        break;
      case RCMD_NEXT_RECORD:
        if (position >= d->count) return;
        ++position;
        break;
      case RCMD_LAST_RECORD:
        position = d->count;
        break;
      default:
        position = 0;
        break;
    }
  }
  if (id == RCMD_GO_TO_RECORD) {
    // The dialog runs after the lock on the data has ended and is given the count; a result of 0
    // or less leaves the record as it is.
    position =
        static_cast<int32_t>(DialogBoxParamA(program.resources, "GoToRecordProc", window, GoToRecordProc, count));
    if (position <= 0) return;
  }
  switch (id) {
    case RCMD_IMAGE:
      pictures::mostraFiguraRecord(window);
      return;
    case RCMD_LINKS:
      showLinks(window);
      return;
    case RCMD_MODIFY:
      modifyRecord(window);
      return;
    case RCMD_DELETE:
      maintenance::cancellaRecordMostrato(window);
      return;
    case CMD_DUPLICATE_RECORD:
      duplicateRecord(window);
      return;
    default:
      break;
  }
  // Stops ids that are no step through the result, and also Last in an empty result, where the
  // count gave position 0.
  if (position <= 0) return;
  {
    Locked<SessioneDB> s(program.session);
    // Tested before the new position is stored, so that a refused step leaves the counter on the
    // record shown.
    if (s && s->noReshow) return;
  }
  LONG record = 0;
  {
    Locked<DatiFinestraRecord> d(dataOf(window));
    if (!d) return;
    d->position = position;
    bitmap = d->result;
    // The browsing order decides which record stands at the position.
    record = takeDocMem(nullptr, position, d->result, d->order, program.session);
  }
  mostraInFinestraAttiva = 1;
  aggiornaFinestraRecord(window, record, bitmap);
}

// Brings session, database and menus in line with the window that was clicked. The database comes
// first, since the definition check and the record's entry are read through the current session.
// The window may be destroyed on the way, so the caller tests it afterwards.
void onMouseActivate(HWND window) {
  const HWND session = GetParent(window);
  aggiornaMenu(program.frame);
  SetFocus(program.frame);
  HGLOBAL sessionData = datiFinestra(session);
  int32_t database = 0;
  HWND picture = nullptr;
  {
    Locked<DatiSessione> d(sessionData);
    if (!d) return;
    database = d->database;
    picture = d->pictureWindow;
  }
  bool other = false;
  {
    Locked<SessioneDB> s(program.session);
    // A blank database name counts as another database, so that the session's own is activated.
    other = s && (s->databaseCode != database || s->databaseName[0] == '\0');
  }
  if (other && attivaDatabaseSessione(sessionData) <= 0) {
    DestroyWindow(window);
    return;
  }
  // The check can end with the window gone, hence the second test before its slots are used.
  if (!definitionChecked(window) || !IsWindow(window)) return;
  const HWND frameActive = reinterpret_cast<HWND>(GetWindowLongPtrA(program.frame, kFrameActiveSession));
  // In a session window this slot holds the handle of its active child, whereas a record window
  // keeps its mark in it. When this window is the active one already and no picture is open, only
  // the session may need switching.
  if (GetWindowLongPtrA(session, kChildKindSlot) == reinterpret_cast<LONG_PTR>(window) && !picture) {
    if (frameActive != session) {
      disattivaFiglio(session);
      attivaFiglio(session);
    }
    abilitaMenuFinestra(window);
    return;
  }
  if (frameActive != session) {
    disattivaFiglio(session);
    attivaFiglio(session);
  }
  // The session's active child is left first, then this window takes its place.
  disattivaFiglio(window);
  attivaFiglio(window);
  abilitaMenuFinestra(window);
  LONG record = 0;
  {
    Locked<DatiFinestraRecord> d(dataOf(window));
    if (!d) return;
    record = d->record;
  }
  records::RecordPnt entry;
  if (record < 1 || !leggiPuntatoreRecord(program.frame, record, &entry)) return;
  // Deleted by another user since it was shown.
  if (entry.textOffset == records::kNone) togliRecordDaRisultato(window, record);
}

LRESULT onCreate(HWND window, const CREATESTRUCTA* create) {
  if (!toolbarFont)
    toolbarFont = CreateFontA(-11, 0, 0, 0, 400, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  // Counted before any step that can fail. A result of -1 makes Windows destroy the window, and
  // onDestroy then takes the count down again.
  if (liveRecordWindows++ == 0) holdComposers();
  // The mark by which recordWindowKey and creaFinestraRecord recognise a record window.
  SetWindowLongPtrA(window, kChildKindSlot, kRecordWindowMark);
  // -1 stands for no links and no image until showIn has read the record's pointers.
  SetWindowLongPtrA(window, kRecordLinkSlot, -1);
  SetWindowLongPtrA(window, kRecordImageOffsetSlot, -1);
  HWND counter = creaToolbarRecord(window);
  if (counter && toolbarFont) SendMessageA(counter, WM_SETFONT, reinterpret_cast<WPARAM>(toolbarFont), TRUE);
  registraFinestraSessione(1, window);
  attivaFiglio(window);
  // Place and size of both bars are provisional; layout sets them when WM_SIZE arrives.
  HWND vertical =
      CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 282, 0, kBarThickness, 182, window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kVerticalBarId)), program.instance, nullptr);
  HWND horizontal =
      CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 164, 300, kBarThickness, window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kHorizontalBarId)), program.instance, nullptr);
  HGLOBAL block = win::allocBlock(sizeof(DatiFinestraRecord));
  if (!block) {
    messErrore("G001", "", program.session);
    return -1;
  }
  // Stored at once, so that onDestroy finds and frees the block even if a later step fails.
  SetWindowLongPtrA(window, kChildDataSlot, reinterpret_cast<LONG_PTR>(block));
  const BYTE* current = nullptr;
  LOGFONTA font{};
  {
    Locked<SessioneDB> s(program.session);
    if (s) {
      current = s->currentResult;
      font = s->queryFont;
    }
  }
  Locked<DatiFinestraRecord> d(block);
  d->verticalBar = vertical;
  d->horizontalBar = horizontal;
  d->counter = counter;
  d->toolbar = GetDlgItem(window, kToolbarId);
  d->font = font;
  // The creation parameter is the position itself cast to a pointer, not an address; anything
  // below 1 becomes 1.
  d->position = static_cast<int32_t>(reinterpret_cast<INT_PTR>(create ? create->lpCreateParams : nullptr));
  if (d->position < 1) d->position = 1;
  // Before setCounter, which shows the count found here.
  if (!takeResult(*d.get(), current)) return -1;
  setCounter(*d.get(), true);
  SetWindowTextA(window, d->title);
  return 0;
}

// Undoes onCreate. It runs while the child windows still exist, so the toolbar can still be asked
// for its images.
void onDestroy(HWND window) {
  const HWND session = GetParent(window);
  if (HWND toolbar = GetDlgItem(window, kToolbarId)) {
    auto images = reinterpret_cast<HIMAGELIST>(SendMessageA(toolbar, TB_GETIMAGELIST, 0, 0));
    // The toolbar does not free an image list it was given, so the list is detached and destroyed
    // here.
    SendMessageA(toolbar, TB_SETIMAGELIST, 0, 0);
    if (images) ImageList_Destroy(images);
  }
  // Cleared only if this window is the active child; another window's entry has to stay.
  if (session && GetWindowLongPtrA(session, kChildKindSlot) == reinterpret_cast<LONG_PTR>(window)) {
    SetWindowLongPtrA(session, kChildKindSlot, 0);
  }
  HGLOBAL block = dataOf(window);
  // Cleared before the block is freed, so that messages still to come during destruction find no
  // data instead of a freed handle.
  SetWindowLongPtrA(window, kChildDataSlot, 0);
  if (block) {
    {
      Locked<DatiFinestraRecord> d(block);
      if (d) {
        win::releaseCommitted(d->result);
        delete d->view;
        if (d->order) GlobalFree(d->order);
      }
    }
    // Outside the inner block, when the lock on it has ended.
    GlobalFree(block);
  }
  HWND picture = nullptr;
  {
    Locked<DatiSessione> s(datiFinestra(session));
    if (s && s->resultWindow == window) {
      s->resultWindow = nullptr;
      picture = s->pictureWindow;
    }
  }
  // Posted rather than sent, so the picture window closes after this destruction is done.
  if (picture && IsWindow(picture)) PostMessageA(picture, WM_CLOSE, 0, 0);
  mostraInFinestraAttiva = 0;
  disabilitaMenuFinestra(window);
  if (--liveRecordWindows <= 0) {
    if (toolbarFont) DeleteObject(toolbarFont);
    toolbarFont = nullptr;
    liveRecordWindows = 0;
    releaseComposers();
  }
}

}  // namespace

void impostaScrollRisultato(HWND, DatiFinestraRecord* data) {
  if (!data || !data->horizontalBar) return;
  SetScrollRange(data->horizontalBar, SB_CTL, 0, data->view ? data->view->displayWidth : 0, TRUE);
}

// Looks up the state of the link chain that begins at `head`. -3 says the link file could not be
// opened or the wait was cancelled; leggiPuntatoreLink turns it into a failure.
LONG_PTR linkChainState(int32_t head) {
  const std::string name = win::blockText(componiNomeFile("pntlink.pnt", program.session));
  HFILE file = OpenFileWait(program.frame, name.c_str(), OF_READ | OF_SHARE_DENY_WRITE, 0);
  if (file == static_cast<HFILE>(kWaitCancelled)) return -3;
  if (file == HFILE_ERROR) {
    messErrore("F002", name.c_str(), program.session);
    return -3;
  }
  // An HFILE from the file-opening calls is a Windows file handle in another type, so it can be
  // cast and closed with CloseHandle.
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file));
  const int64_t state = linkState(*win::borrowedFile(handle), head);
  CloseHandle(handle);
  return static_cast<LONG_PTR>(state);
}

// Returns the counter label, not the toolbar, which is found by its id. Null means that one of the
// two could not be made.
HWND creaToolbarRecord(HWND window) {
  HWND toolbar =
      CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0,
                      0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kToolbarId)), program.instance, nullptr);
  if (!toolbar) {
    messErrore("Q088", "", program.session);
    return nullptr;
  }
  // The toolbar has to know the size of TBBUTTON before any button is added.
  SendMessageA(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(toolbar, TB_SETBITMAPSIZE, 0, MAKELONG(16, 16));
  if (HIMAGELIST images = toolbarStrip("toolbarrecord")) {
    SendMessageA(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  }
  TBBUTTON buttons[std::size(kRecordButtons)] = {};
  for (size_t i = 0; i < std::size(kRecordButtons); ++i) {
    const RecordButton& b = kRecordButtons[i];
    // For a separator this field is its width in pixels, here 8, not an image index.
    buttons[i].iBitmap = b.id ? b.image : 8;
    buttons[i].idCommand = b.id;
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = b.id ? BTNS_BUTTON : BTNS_SEP;
  }
  SendMessageA(toolbar, TB_ADDBUTTONSA, std::size(buttons), reinterpret_cast<LPARAM>(buttons));
  SendMessageA(toolbar, TB_AUTOSIZE, 0, 0);
  RECT last{};
  SendMessageA(toolbar, TB_GETITEMRECT, std::size(buttons) - 1, reinterpret_cast<LPARAM>(&last));
  // The counter stands 10 pixels right of the last button and is eight buttons wide: if that
  // button spans 200 to 224, the label begins at 234 with width 192.
  return CreateWindowExA(WS_EX_STATICEDGE, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT, last.right + 10, last.top,
                         8 * (last.right - last.left), last.bottom - last.top, toolbar,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCounterId)), program.instance, nullptr);
}

void testoSuggerimento(HWND, NMHDR* notification, UINT id) {
  auto* tip = reinterpret_cast<NMTTDISPINFOA*>(notification);
  for (const RecordButton& b : kRecordButtons) {
    // Separators share the id 0 and have no tip. An id that is not in the table leaves the
    // notification as it came.
    if (b.id == 0 || static_cast<UINT>(b.id) != id) continue;
    LoadStringA(program.resources, b.tooltip, tip->szText, sizeof(tip->szText));
    return;
  }
}

void prossimoTermine(HWND window, DatiFinestraRecord* d) {
  if (!d || !d->view || d->view->list.empty()) return;
  const RecordView& view = *d->view;
  // From the top node on, round past the end to the head; the top node is tested last.
  const size_t top = topNode(view, d->scrollPosition);
  const size_t n = view.list.size();
  // With 10 nodes and top node 8 the order of testing is 9, 0, 1 and so on up to 8. Without any
  // hit the window stays where it is.
  for (size_t step = 1; step <= n; ++step) {
    const size_t node = (top + step) % n;
    if (!view.list[node].hits.empty()) {
      setTop(window, *d, rowOfNode(view, node));
      return;
    }
  }
}

// Pages here are counted in lines of the window's font, unlike those of the scroll bar, which add
// up real row heights. With a client height of 400 and lines of 13 a page is (400 - 36) / 13 = 28
// rows. The inner bound avoids a division by zero, the outer one a page of no rows.
void scorriConTasti(HWND window, DatiFinestraRecord* d, int key) {
  if (!d) return;
  const Metrics m = measure(window, *d);
  const int page = std::max(1, (static_cast<int>(m.client.bottom) - 36) / std::max(1, m.textHeight + m.leading));
  int32_t position = d->scrollPosition;
  switch (key) {
    case VK_NEXT:
      position = position + page < d->groupCount ? position + page : d->groupCount;
      break;
    case VK_PRIOR:
      position = position - page > 0 ? position - page : 0;
      break;
    case VK_END:
      // One past the last row; setTop brings it back to groupCount - 1.
      position = d->groupCount;
      break;
    case VK_HOME:
      position = 0;
      break;
    default:
      return;
  }
  setTop(window, *d, position);
}

// True means the key is used up, false that the caller may pass it on. A key meant for a window of
// another database is used up too, after a message.
bool recordWindowKey(int key) {
  const HWND child = sessioneAttiva(nullptr);
  if (!child || GetWindowLongPtrA(child, kChildKindSlot) != kRecordWindowMark) return false;
  if (key != VK_PRIOR && key != VK_NEXT && key != VK_END && key != VK_HOME && key != VK_F5) return false;
  if (numeroDatabaseAttivo() != [] {
        Locked<SessioneDB> s(program.session);
        return s ? s->databaseCode : 0;
      }()) {
    messErrore("Q082", "", program.session);
    return true;
  }
  Locked<DatiFinestraRecord> d(dataOf(child));
  if (!d) return false;
  if (key == VK_F5) {
    prossimoTermine(child, d.get());
  } else {
    scorriConTasti(child, d.get(), key);
  }
  return true;
}

LONG leggiPuntatoreImmagini(HWND window, LONG, LONG record) {
  HWND toolbar = GetDlgItem(window, kToolbarId);
  // Switched off before the entry is read, so that a failed read cannot leave the former record's
  // state on the button.
  if (toolbar) SendMessageA(toolbar, TB_ENABLEBUTTON, RCMD_IMAGE, MAKELONG(FALSE, 0));
  records::RecordPnt entry;
  if (!leggiPuntatoreRecord(program.frame, record, &entry)) return -1;
  SetWindowLongPtrA(window, kRecordImageOffsetSlot, entry.imageOffset);
  SetWindowLongPtrA(window, kRecordImageCountSlot, entry.imageCount);
  if (toolbar && entry.imageCount != 0) SendMessageA(toolbar, TB_ENABLEBUTTON, RCMD_IMAGE, MAKELONG(TRUE, 0));
  return 1;
}

LONG leggiPuntatoreLink(HWND window, LONG, LONG record) {
  records::RecordPnt entry;
  if (!leggiPuntatoreRecord(program.frame, record, &entry)) return -1;
  LONG_PTR state = entry.firstLinks;
  // A record without links keeps kNone as its state, and the link file is not opened for it.
  if (state != records::kNone) state = linkChainState(entry.firstLinks);
  SetWindowLongPtrA(window, kRecordLinkSlot, state);
  return state == -3 ? -1 : 1;
}

LONG creaFinestraRecord(LONG record, LONG readTerms, const BYTE* bitmap, LONG position) {
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // The active window is reused only on request and only if it is a record window; otherwise a new
  // session is opened.
  const HWND reuse = mostraInFinestraAttiva ? sessioneAttiva(nullptr) : nullptr;
  const bool reusing = reuse && GetWindowLongPtrA(reuse, kChildKindSlot) == kRecordWindowMark;
  records::RecordPnt entry;
  // May put another record number in place of a deleted one; the steps below use that number.
  if (!entryToShow(reusing ? reuse : program.frame, reusing ? reuse : nullptr, &record, &entry)) {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return 0;
  }
  if (reusing) {
    {
      Locked<DatiFinestraRecord> d(dataOf(reuse));
      if (d) d->position = position;
    }
    // The terms have to be read before the refresh, because the composition marks their hits.
    if (readTerms) leggiTerminiSessione(GetParent(reuse));
    return refreshIn(reuse, record, bitmap);
  }
  mostraInFinestraAttiva = 0;
  ParametriFinestra parameters{};
  parameters.kind = kQuerySession;
  LoadStringA(program.resources, IDS_SESSION_PREFIX, parameters.name, sizeof(parameters.name));
  const HWND session = creaFinestraSessione(parameters);
  if (!session) return 0;
  int displayWidth = kDefaultDisplayWidth;
  if (const auto layout = display::layoutSessione(program.session)) {
    HDC dc = GetDC(program.frame);
    displayWidth = display::larghezzaTestoPixel(dc, *layout);
    ReleaseDC(program.frame, dc);
  }
  int x = 20, y = 3;
  // Room for the text, the vertical bar, a margin of 20 and the frame on both sides.
  int width = displayWidth + GetSystemMetrics(SM_CXVSCROLL) + 20 + 2 * GetSystemMetrics(SM_CXFRAME);
  int height = kDefaultHeight;
  // The database's own place and size for its record windows, where its
  // options give them (0 = not set).
  {
    char name[24] = {};
    HGLOBAL chain = nullptr;
    {
      Locked<SessioneDB> s(program.session);
      if (s) {
        lstrcpynA(name, s->databaseName, sizeof(name));
        chain = s->optionChain;
      }
    }
    if (HGLOBAL descriptor = cercaDatabase(name, chain)) {
      Locked<DescrittoreOpzioni> o(descriptor);
      // Place and size are each taken as a pair as soon as one value is set: 0 and 40 put the
      // window at x 0, y 40.
      if (o && (o->reserved[0] || o->reserved[1])) {
        x = o->reserved[0];
        y = o->reserved[1];
      }
      if (o && (o->reserved[2] || o->reserved[3])) {
        width = o->reserved[2];
        height = o->reserved[3];
      }
    }
  }
  RECT placed{};
  GetWindowRect(session, &placed);
  POINT corner{placed.left, placed.top};
  // A child window is moved in its parent's client coordinates, while GetWindowRect gives those of
  // the screen.
  ScreenToClient(program.frame, &corner);
  MoveWindow(session, corner.x, corner.y, width + 40, height + 50, TRUE);
  HWND window =
      CreateWindowExA(WS_EX_CLIENTEDGE, "Cl_QUERY", "",
                      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU |
                          WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                      x, y, width, height, session, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRecordWindowId)),
                      program.instance, reinterpret_cast<LPVOID>(static_cast<INT_PTR>(position)));
  if (!window) {
    messErrore("Q088", "", program.session);
    // The session was made for this window alone, so it goes too.
    DestroyWindow(session);
    return 0;
  }
  ShowWindow(window, SW_SHOW);
  // Windows does not activate child windows, so the caption is told to draw itself as active.
  SendMessageA(window, WM_NCACTIVATE, TRUE, 0);
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  if (readTerms && leggiTerminiSessione(session) < 1) return 0;
  return showIn(window, record);
}

// Takes the hits of the whole composed record, also those scrolled out of sight.
std::vector<MarkedText> marksShown(HWND window) {
  std::vector<MarkedText> marks;
  Locked<DatiFinestraRecord> d(dataOf(window));
  if (!d || !d->view) return marks;
  for (const display::RigaVisualizzazione& node : d->view->list) {
    for (const display::Span& h : node.hits) {
      marks.push_back({node.text, static_cast<size_t>(h.start), static_cast<size_t>(h.length), node.fieldCode});
    }
  }
  return marks;
}

// Counts from 1, so that 0 can say there is no window data.
int32_t topGroupShown(HWND window) {
  Locked<DatiFinestraRecord> d(dataOf(window));
  return d ? d->scrollPosition + 1 : 0;
}

// Replaces the result and goes back to position 1 without composing anything; the text stays that
// of the former record until another call shows one.
LONG impostaRisultatoFinestra(HWND window, const BYTE* bitmap) {
  Locked<DatiFinestraRecord> d(recordWindowData(window));
  if (!d || !takeResult(*d.get(), bitmap)) return 0;
  d->position = 1;
  setCounter(*d.get(), false);
  return 1;
}

LONG aggiornaFinestraRecord(HWND window, LONG record, const BYTE* bitmap) {
  records::RecordPnt entry;
  // The record can change here when it was deleted, and the refresh then shows its replacement.
  if (!entryToShow(program.frame, window, &record, &entry)) return 0;
  return refreshIn(window, record, bitmap);
}

void apriDocumentoRecord(HWND window, int x, int y) {
  std::string file;
  {
    Locked<DatiFinestraRecord> d(dataOf(window));
    if (!d || !d->view) return;
    const Metrics m = measure(window, *d.get());
    if (y > m.client.bottom - kBarThickness) return;
    HDC dc = GetDC(window);
    const auto node =
        display::nodoInPunto(dc, d->view->list, topNode(*d->view, d->scrollPosition), textArea(m, *d.get()), x, y);
    ReleaseDC(window, dc);
    if (!node) return;
    const display::RigaVisualizzazione& n = d->view->list[*node];
    if (n.kind != display::kKindDocument) return;
    // Copied so that the lock ends before another program is started.
    file = n.text;
  }
  if (file.empty()) return;
  const auto opened =
      reinterpret_cast<INT_PTR>(ShellExecuteA(window, "open", file.c_str(), nullptr, "c:\\", SW_SHOWNORMAL));
  // ShellExecute reports success by a value above 32.
  if (opened <= 32) {
    messErrore("F002", file.c_str(), program.session);
    return;
  }
  // The word processor keeps its window behind ours unless it is brought up.
  if (HWND editor = FindWindowA("OpusApp", nullptr)) BringWindowToTop(editor);
}

// Returns a copy of the node, which stays valid after the lock ends and the view is replaced. A
// point over the horizontal bar finds nothing.
std::optional<display::RigaVisualizzazione> nodoCliccato(HWND window, int x, int y, std::span<const int32_t> kinds) {
  Locked<DatiFinestraRecord> d(dataOf(window));
  if (!d || !d->view) return std::nullopt;
  const Metrics m = measure(window, *d.get());
  if (y > m.client.bottom - kBarThickness) return std::nullopt;
  HDC dc = GetDC(window);
  const auto node = display::nodoCliccabileInPunto(dc, d->view->list, topNode(*d->view, d->scrollPosition),
                                                   textArea(m, *d.get()), x, y, kinds);
  ReleaseDC(window, dc);
  if (!node) return std::nullopt;
  return d->view->list[*node];
}

// Opens the structure dialog when a structure node lies under the point. The result is 1 on each
// path, whether a dialog was opened or not.
LONG apriStrutturaCampo(HWND window, int x, int y) {
  static constexpr int32_t kStructureKind[] = {display::kKindStructure};
  const auto node = nodoCliccato(window, x, y, kStructureKind);
  if (!node) return 1;
  display::ParametriStruttura parameters{program.session, -1, 0};
  {
    Locked<SessioneDB> s(program.session);
    if (!s) return 1;
    const win::FieldTableView fields(s->fieldTable);
    // The node carries the field's code, the dialog wants its index in the table. The view of the
    // table is used only while the session is locked.
    const auto at = fields.findCode(node->fieldCode);
    if (!at) return 1;
    parameters.fieldIndex = static_cast<int32_t>(*at);
  }
  {
    Locked<DatiFinestraRecord> d(dataOf(window));
    if (!d) return 1;
    parameters.record = d->record;
  }
  // The dialog is modal, so the parameters on the stack outlive it.
  DialogBoxParamA(program.resources, "StrutturaProc", program.frame, display::StrutturaProc,
                  reinterpret_cast<LPARAM>(&parameters));
  return 1;
}

LONG mostraRisultatoCorrente(HWND window) {
  const BYTE* current = nullptr;
  {
    Locked<SessioneDB> s(program.session);
    if (!s) return 0;
    current = s->currentResult;
  }
  // Position 1 of the current result, looked up without a browsing order, which agrees with
  // dropping the window's order below.
  LONG record = takeDocMemQuery(nullptr, 1, current, program.session);
  records::RecordPnt entry;
  if (!entryToShow(window, window, &record, &entry)) return 0;
  {
    Locked<DatiFinestraRecord> d(dataOf(window));
    if (!d) return 0;
    d->position = 1;
    // A new result is browsed in ascending order.
    if (d->order) GlobalFree(d->order);
    // Cleared so that neither the next look-up nor onDestroy uses the freed handle.
    d->order = nullptr;
  }
  return refreshIn(window, record, current);
}

namespace {

// The linked stretch under (x, y) of a record window, with what following it
// needs: the window's lines and record.
struct LinkedStretchAt {
  // Held as copies, so that following the link does not depend on a view that may be replaced
  // meanwhile.
  display::TrattoInPunto stretch;
  display::ListaRighe list;
  LONG record = 0;
};

std::optional<LinkedStretchAt> stretchUnderPoint(HWND window, int x, int y) {
  Locked<DatiFinestraRecord> d(dataOf(window));
  if (!d || !d->view) return std::nullopt;
  const Metrics m = measure(window, *d.get());
  if (y > m.client.bottom - kBarThickness) return std::nullopt;
  HDC dc = GetDC(window);
  const auto clicked =
      display::trattoInPunto(dc, d->view->list, topNode(*d->view, d->scrollPosition), textArea(m, *d.get()), x, y);
  ReleaseDC(window, dc);
  if (!clicked) return std::nullopt;
  return LinkedStretchAt{*clicked, d->view->list, d->record};
}

// The linked stretch the left button went down on, while the button is held
// (the window has the mouse meanwhile). A click follows its links when the
// button comes up on the same stretch: not after a drag that ends elsewhere,
// and not on the release that ends a double click, whose second press comes
// as WM_LBUTTONDBLCLK and presses nothing.
struct PressedStretch {
  HWND window = nullptr;
  display::TrattoInPunto stretch;
};
// One for all record windows, as there is one mouse; the window in it tells whose press it is.
std::optional<PressedStretch> pressedStretch;

void pressStretch(HWND window, int x, int y) {
  // A new press forgets the former one first, so a press beside any link leaves nothing to follow.
  pressedStretch.reset();
  const auto under = stretchUnderPoint(window, x, y);
  if (!under) return;
  pressedStretch = PressedStretch{window, under->stretch};
  // With the mouse captured, the release reaches this window even outside its borders.
  SetCapture(window);
}

// A click on a linked stretch follows its links through tethra.
void seguiLinkRecord(HWND window, int x, int y) {
  if (!pressedStretch || pressedStretch->window != window) return;
  const display::TrattoInPunto pressed = pressedStretch->stretch;
  // Copied and cleared before the capture is released, since the release sends WM_CAPTURECHANGED,
  // whose handler clears the press as well.
  pressedStretch.reset();
  if (GetCapture() == window) ReleaseCapture();
  const auto under = stretchUnderPoint(window, x, y);
  // The stretch is looked up again at the release point and has to be the same node and the same
  // span as at the press.
  if (!under || under->stretch.node != pressed.node || under->stretch.span != pressed.span) return;
  display::seguiLinkCliccato(program.session, program.frame, under->record, under->list, under->stretch);
}

}  // namespace

// Runs each message inside guardWindow. Painting, scrolling and commands are answered here in
// full; the other messages go on to DefWindowProcA after their handling, apart from a failed
// creation and a window destroyed by its activation.
LRESULT CALLBACK QueryWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, program.session, [&]() -> LRESULT {
    switch (message) {
      case WM_CREATE:
        if (onCreate(window, reinterpret_cast<const CREATESTRUCTA*>(lParam)) < 0) return -1;
        break;
      case WM_DESTROY:
        onDestroy(window);
        break;
      case WM_PAINT:
        paint(window);
        return 0;
      case WM_SIZE:
        layout(window);
        break;
      case WM_MOUSEACTIVATE:
        onMouseActivate(window);
        if (!IsWindow(window)) return MA_NOACTIVATE;
        break;
      case WM_VSCROLL:
        verticalScroll(window, LOWORD(wParam));
        return 0;
      case WM_HSCROLL:
        horizontalScroll(window, LOWORD(wParam));
        return 0;
      case WM_COMMAND:
        command(window, LOWORD(wParam));
        return 0;
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDBLCLK:
        apriDocumentoRecord(window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
      case WM_LBUTTONDOWN:
        pressStretch(window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // A linked stretch takes precedence. Only a press beside one is tried as a structure field
        // and then as a database link.
        if (!pressedStretch) {
          apriStrutturaCampo(window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
          // The structure dialog runs its own message loop, in which this window may have been
          // destroyed.
          if (IsWindow(window)) seguiDbLink(window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        }
        break;
      case WM_LBUTTONUP:
        seguiLinkRecord(window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
      case WM_CAPTURECHANGED:
        // lParam names the window that gets the mouse. If it is another or none, the press is
        // given up, so that a later release does not follow a link.
        if (pressedStretch && pressedStretch->window == window && reinterpret_cast<HWND>(lParam) != window)
          pressedStretch.reset();
        break;
      case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header && header->code == TTN_NEEDTEXTA) {
          testoSuggerimento(window, header, static_cast<UINT>(header->idFrom));
        }
        break;
      }
      case kPlacePictureMessage: {
        HWND picture = nullptr;
        {
          Locked<DatiSessione> s(datiFinestra(GetParent(window)));
          if (s) picture = s->pictureWindow;
        }
        if (picture) {
          RECT client{};
          GetClientRect(GetParent(window), &client);
          const int w = static_cast<int>(wParam), h = static_cast<int>(lParam);
          // Puts the picture 10 pixels from the right and 5 from the bottom of the session window,
          // but never left of or above 1. In a client area of 800 by 600 a picture of 300 by 200
          // stands at x 490, y 395.
          MoveWindow(picture, std::max(1, static_cast<int>(client.right) - w - 10),
                     std::max(1, static_cast<int>(client.bottom) - h - 5), w, h, TRUE);
        }
        break;
      }
      default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  });
}

std::vector<DisplayLine> righeFinestraRecord(HWND window) {
  std::vector<DisplayLine> lines;
  Locked<DatiFinestraRecord> w(recordWindowData(window));
  if (!w || !w->view) return lines;
  for (const display::RigaVisualizzazione& node : w->view->list) lines.push_back({node.text, node.group});
  return lines;
}

// Composes a record for the window's layout without showing it. -1 means unreadable or not
// composed, 0 a deleted record, 1 that `lines` was filled; in the first two cases `lines` is left
// alone.
int righeRecord(HWND window, LONG record, std::vector<DisplayLine>* lines) {
  records::RecordPnt entry;
  if (!leggiPuntatoreRecord(window, record, &entry)) return -1;
  if (entry.textOffset == records::kNone) return 0;
  std::string title;
  const auto view = composeRecord(window, record, &title);
  if (!view) return -1;
  lines->clear();
  for (const display::RigaVisualizzazione& node : view->list) lines->push_back({node.text, node.group});
  return 1;
}

std::vector<display::RigaVisualizzazione> righeVisibiliFinestra(HWND window) {
  display::ListaRighe out;
  Locked<DatiFinestraRecord> d(recordWindowData(window));
  if (!d || !d->view) return out;
  const RecordView& view = *d->view;
  RECT client{};
  GetClientRect(window, &client);
  // A row is listed only if its lower edge stays above this limit. With a client height of 400 the
  // limit is 364, and rows of 100 end at 120, 220, 320 and 420, so three are listed.
  const int32_t limit = client.bottom - 36;
  int32_t y = 20;
  for (size_t r = static_cast<size_t>(std::max(d->scrollPosition, 0)); r < view.rows.size(); ++r) {
    y += view.spaces[r] + view.heights[r];
    if (y >= limit) break;
    // A row runs up to the first node of the next one, the last row to the end of the list.
    const size_t end = r + 1 < view.rows.size() ? view.rows[r + 1] : view.list.size();
    out.insert(out.end(), view.list.begin() + static_cast<ptrdiff_t>(view.rows[r]),
               view.list.begin() + static_cast<ptrdiff_t>(end));
  }
  return out;
}

}  // namespace tolmeris::frame
