// The image field of the entry form ("ImgEntryClass"): a toolbar with the
// picture counter, the picture view ("ImgClass") and the name box. The
// field's value is the slot's list of file names; the view shows the picture
// of the name in the box. A name stored whose file is missing gets the
// picture on show written into it. Pictures arrive from files, from the
// scanner hook of the main program and from the file browser.
#include "image_field.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tolmeris/entry/image_list.h"
#include "tolmeris/entry/image_name_dialog.h"
#include "tolmeris/entry/image_naming.h"
#include "tolmeris/pictures/picture_geometry.h"
#include "tolmeris/entry/reserved_text.h"
#include "tolmeris/entry_window_slots.h"
#include "tolmeris/field_types.h"
#include "tolmeris/gear32sd.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/picture_road.h"
#include "tolmeris/win/picture_tools_view.h"
#include "tolmeris/win/waiting_file_system.h"
#include "tolmeris/win/window_guard.h"
#include "value_nodes.h"
#include "vessin.h"

namespace tolmeris::entry {

namespace {

using win::Locked;

// The field's window words: the name box, the view (where the scanner hook
// looks for it, as it looks for the field in the form's).
constexpr int kNameBoxWord = 0;
// The name box's handle takes the first LONG_PTR of the window's extra bytes, so this word has to
// start right behind it. The field's class must reserve room for both.
constexpr int kViewWord = entry_window::kImageField;
static_assert(kViewWord == static_cast<int>(sizeof(LONG_PTR)));

// The name on show, one per library (a form has one image field that
// matters): an index into the list, the list's size for the new position.
size_t g_current = 0;
// Whether the scan under way has brought a page: the end of a transfer
// names and writes only a page it brought, never the picture that was on
// show before (a cancelled scan would copy it under the series' next name
// and take that name for it).
bool g_scannedPage = false;

constexpr size_t kTipLength = 100;

constexpr win::PictureToolCommands kToolCommands{IDC_IMAGE_ZOOM_IN, IDC_IMAGE_ZOOM_OUT, IDC_IMAGE_FLIP_X,
                                                 IDC_IMAGE_FLIP_Y};

// Extra window bytes start as zero, so this is null until creaFiglieImmagine has stored the
// handle. The same goes for viewOf.
HWND nameBoxOf(HWND field) { return reinterpret_cast<HWND>(GetWindowLongPtrA(field, kNameBoxWord)); }
HWND viewOf(HWND field) { return reinterpret_cast<HWND>(GetWindowLongPtrA(field, kViewWord)); }
// The view's first word owns its picture record; null means no picture, which drawView paints
// black.
HGLOBAL recordOf(HWND view) { return view ? reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(view, 0)) : nullptr; }

void showError(const char* code, const std::string& insert = {}) { messErrore(code, insert.c_str(), library.session); }

// No box reads as an empty text, which the callers handle like a box left empty.
std::string boxText(HWND box) { return box ? win::databaseText(box, library.session) : std::string(); }
void setBoxText(HWND box, const std::string& text) {
  if (box) win::setDatabaseText(box, library.session, text);
}

// ---- The field's slot and its list of names ----

// The slot whose box is the field window (by control id), or the first
// image slot when `field` is none; kNoSlot when the form has none.
int32_t slotOfField(HWND field) {
  Locked<EntrySession> e(library.entrySession);
  Locked<FieldSlot> slots(e ? e->slots : nullptr);
  if (!slots) return kNoSlot;
  const int id = field ? GetDlgCtrlID(field) : 0;
  for (int32_t i = 0; i < e->slotCount; ++i) {
    const FieldSlot& s = slots.get()[i];
    if (s.type != kImage) continue;
    if (!field || s.controlId == id) return i;
  }
  return kNoSlot;
}

// Gives a copy of the names to work on; changes reach the slot through storeList alone. An index
// out of range gives an empty list, so callers need not test for kNoSlot first.
ImageList listOfSlot(int32_t index) {
  ImageList list;
  Locked<EntrySession> e(library.entrySession);
  Locked<FieldSlot> slots(e ? e->slots : nullptr);
  if (!slots || index < 0 || index >= e->slotCount) return list;
  list.names = valueTexts(slots.get()[index].value);
  // Names of nothing (a node without text) are not the field's.
  std::erase(list.names, std::string());
  // Clamped after the empty names are gone: with 3 names left and a stored position of 5, the
  // position becomes 3, the one for a new name.
  list.current = std::min(g_current, list.names.size());
  return list;
}

// The slot's value list made anew from `list`: false ("G001") when memory
// runs out, the old list kept.
bool storeList(int32_t index, const ImageList& list) {
  size_t size = 0;
  HGLOBAL old = nullptr;
  {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> slots(e ? e->slots : nullptr);
    if (!slots || index < 0 || index >= e->slotCount) return false;
    // Each node gets the field's length and one byte for the terminator: length 20 gives 21, and a
    // negative length counts as 0 and gives 1.
    size = static_cast<size_t>(std::max(slots.get()[index].length, 0)) + 1;
    old = slots.get()[index].value;
  }
  HGLOBAL head = nullptr;
  // The new list is built completely while the slot still points to the old one. A failure halfway
  // frees just the new nodes, and the slot's value is untouched.
  if (!appendValues(&head, list.names, size)) {
    liberaListaValori(head);
    showError("G001");
    return false;
  }
  {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> slots(e ? e->slots : nullptr);
    if (!slots) {
      liberaListaValori(head);
      return false;
    }
    slots.get()[index].value = head;
    // Marks the slot as changed on each successful store, even when the new names equal the old
    // ones.
    slots.get()[index].modified = 1;
  }
  // The old list is freed after the slot has been turned to the new one, so the slot never points
  // to freed nodes. The shared position moves only here, together with the list it belongs to.
  liberaListaValori(old);
  g_current = list.current;
  return true;
}

// Blanks are spaces, carriage returns and line feeds. An empty text passes as well, so callers
// that treat an empty box differently test for that first.
bool onlyBlanks(const std::string& text) {
  return text.find_first_not_of(" \r\n") == std::string::npos;
}

// ---- Pictures in the view ----

void showLoadFailure(win::PictureRoadFailure failure, const std::string& name) {
  // The work file's failures name the work file in the message, not the picture the user asked
  // for, because that is the file that could not be handled.
  switch (failure) {
    case win::PictureRoadFailure::None:
      return;
    case win::PictureRoadFailure::NoMemory:
      showError("G001");
      return;
    case win::PictureRoadFailure::NotLoaded:
      showError("F002", name);
      return;
    case win::PictureRoadFailure::WorkFileNotWritten:
    case win::PictureRoadFailure::WorkFileNotDeleted:
      showError("F002", win::pictureWorkFile());
      return;
    case win::PictureRoadFailure::NotABitmap:
      showError("Q006");
      return;
    case win::PictureRoadFailure::NoVistrel:
      showError("G007", kVistrelFile);
      return;
  }
}

int32_t kindOf(HGLOBAL record) {
  // A record that cannot be locked is reported as packed, which sends drawView down the packed
  // path.
  Locked<RecordImmagine> image(record);
  return image ? image->kind : kImageKindPacked;
}

// False when the library or its function is missing, or when the call itself reports zero.
// drawView does not look at the result.
bool drawPacked(HDC dc, HGLOBAL record, int x, int y, int width, int height) {
  win::LoadedLibrary vistrel(kVistrelFile, [] {});
  auto display = vistrel ? vistrel.get<PFN_displayDIB>("displayDIB") : nullptr;
  return display && display(dc, record, x, y, width, height) != 0;
}

// The view's picture fitted into it without enlarging; black without one.
void drawView(HWND view, HDC dc) {
  RECT client{};
  GetClientRect(view, &client);
  HGLOBAL record = recordOf(view);
  if (!record) {
    PatBlt(dc, 0, 0, client.right, client.bottom, BLACKNESS);
    return;
  }
  const pictures::Size natural = win::pictureRecordSize(record);
  // A gear record is passed its natural size at the corner of the view; packed pictures alone get
  // their place from posizioneImmagine.
  if (kindOf(record) == kImageKindGear) {
    if (pictures::drawable(natural)) win::drawGearRecord(dc, record, 0, 0, natural.width, natural.height);
    return;
  }
  // Without a usable place nothing is drawn, and the view keeps its erased background.
  const auto place = posizioneImmagine(natural.width, natural.height, client.right, client.bottom);
  if (place) drawPacked(dc, record, place->x, place->y, place->width, place->height);
}

// A record for a scanned page's packed bitmap, which it takes over: none
// ("G001", "E010", "G007") when it cannot be made.
HGLOBAL creaRecordImmagine(HGLOBAL bitmap) {
  if (!bitmap) return nullptr;
  HGLOBAL record = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(RecordImmagine));
  if (!record) {
    showError("G001");
    GlobalFree(bitmap);
    return nullptr;
  }
  // The lock is taken and dropped at once: it serves just to test that the handle can be locked
  // before it goes to the library.
  if (!GlobalLock(bitmap)) {
    showError("E010");
    GlobalFree(record);
    return nullptr;
  }
  GlobalUnlock(bitmap);
  win::LoadedLibrary vistrel(kVistrelFile, library.session);
  auto palette = vistrel ? vistrel.get<PFN_CreateBIPalette>("CreateBIPalette") : nullptr;
  if (!palette) {
    GlobalFree(record);
    GlobalFree(bitmap);
    return nullptr;
  }
  HPALETTE made = nullptr;
  // A palette that cannot be made does not cost the page: the message is shown and the record goes
  // on with a null palette.
  if (palette(bitmap, &made) <= 0) {
    showError("Q012");
    made = nullptr;
  }
  // From here the bitmap belongs to the record, and the caller must no longer free it. Both
  // handles are stored as integers.
  Locked<RecordImmagine> r(record);
  r->image = reinterpret_cast<uintptr_t>(bitmap);
  r->palette = reinterpret_cast<uintptr_t>(made);
  r->kind = kImageKindPacked;
  return record;
}

// Null for a gear record, whose image is not a packed bitmap; callers take that as nothing to
// write. The handle stays the record's own and must not be freed by the caller.
HGLOBAL packedBitmapOf(HGLOBAL record) {
  Locked<RecordImmagine> r(record);
  if (!r || r->kind == kImageKindGear) return nullptr;
  return reinterpret_cast<HGLOBAL>(r->image);
}

// Anything that has attributes counts as existing, a folder too. A relative name is looked up from
// the current directory.
bool fileExists(const std::string& name) { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The picture written into `name`: 1, or 0 after its message.
int writePicture(HGLOBAL bitmap, const std::string& name) {
  // The wait cursor covers just the writing; the old one is back before a message can appear.
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  const win::PictureWriteResult written = win::writePictureFile(bitmap, name.c_str());
  SetCursor(old);
  switch (written.failure) {
    case win::PictureWriteFailure::None:
      return 1;
    case win::PictureWriteFailure::NoVistrel:
      showError("G007", kVistrelFile);
      return 0;
    case win::PictureWriteFailure::WorkFileNotWritten:
      showError("F002", win::pictureWorkFile());
      return 0;
    case win::PictureWriteFailure::NotWritten:
      showError("E043", name);
      return 0;
  }
  return 0;
}

// The picture on show written into the box's name when no file has it:
// 1 (written, or nothing to write), negative when it could not be written
// (told: the name is not taken).
int scriviImmagineSeNuova(HWND box, HWND view) {
  // The picture comes from the view and the name from the box. A file that already exists is never
  // written over here, which lets a user type the name of an existing picture while another one is
  // on show.
  HGLOBAL bitmap = packedBitmapOf(recordOf(view));
  if (!bitmap) return 1;
  const std::string name = boxText(box);
  if (name.empty() || fileExists(name)) return 1;
  return writePicture(bitmap, name) ? 1 : -1;
}

// The box's text checked before it goes into the list: false when the
// command ends (a name of blanks emptied, reserved characters "E046", the
// picture not written).
bool checkTyped(HWND field, std::string* typed) {
  // An empty box is fine and gives true with an empty name. A box of blanks is cleared and ends
  // the command, so pressing the button a second time goes on with an empty name.
  HWND box = nameBoxOf(field);
  std::string text = boxText(box);
  typed->clear();
  if (text.empty()) return true;
  if (onlyBlanks(text)) {
    setBoxText(box, "");
    return false;
  }
  if (!controllaTestoRiservato(library.session, box, kImage)) return false;
  // The picture is written before the name is handed back, so when the write fails the caller
  // stops and the list stays as it was.
  if (scriviImmagineSeNuova(box, viewOf(field)) < 0) return false;
  *typed = std::move(text);
  return true;
}

// The field shows its current name and picture (the new position: an empty
// box and view).
void showCurrent(HWND field, const ImageList& list, bool focus) {
  HWND box = nameBoxOf(field);
  HWND view = viewOf(field);
  // Set before anything else, because the counter refreshed at the end reads the list again
  // through listOfSlot, which takes its position from here.
  g_current = list.current;
  if (list.atNewPosition()) {
    setBoxText(box, "");
    liberaImmagineFinestra(view);
  } else {
    const std::string& name = list.names[list.current];
    setBoxText(box, name);
    // When the picture cannot be loaded its name stays in the box over an empty view, so the user
    // sees which entry has no picture.
    if (acquisisciImmagine(view, name) <= 0) liberaImmagineFinestra(view);
  }
  if (view) InvalidateRect(view, nullptr, TRUE);
  // The focus moves only for the user's own commands; showFirst passes false and leaves it where
  // it is.
  if (focus && box) SetFocus(box);
  aggiornaContatoreImmagini(field);
}

// Ends a step that could not be taken: the list is not stored, and the step itself says whether
// the picture on show has to go.
void afterBeep(HWND field, const ImageStep& step, bool counter) {
  win::messageBeep();
  HWND view = viewOf(field);
  if (step.freePicture) liberaImmagineFinestra(view);
  if (view) InvalidateRect(view, nullptr, TRUE);
  if (counter) aggiornaContatoreImmagini(field);
}

void previousImage(HWND field) {
  const int32_t slot = slotOfField(field);
  ImageList list = listOfSlot(slot);
  const std::string raw = boxText(nameBoxOf(field));
  // At the first name, or without names, there is nothing to go back to. The raw text is passed on
  // without the checks of checkTyped, so no picture is written and no message about the name
  // appears.
  if (list.names.empty() || list.current == 0) {
    afterBeep(field, immaginePrecedente(list, raw), false);
    return;
  }
  std::string typed;
  if (!checkTyped(field, &typed)) return;
  // The step works on the local copy of the list. When it beeps, that copy is dropped and the slot
  // keeps its names.
  const ImageStep step = immaginePrecedente(list, typed);
  if (step.beep) {
    afterBeep(field, step, false);
    return;
  }
  if (!storeList(slot, list)) return;
  showCurrent(field, list, true);
}

// Unlike previousImage it has no early way out: the text in the box is checked at every position,
// and the picture on show may be written to disk before the step is tried. A beep refreshes the
// counter here.
void nextImage(HWND field) {
  const int32_t slot = slotOfField(field);
  ImageList list = listOfSlot(slot);
  std::string typed;
  if (!checkTyped(field, &typed)) return;
  const ImageStep step = immagineSuccessiva(list, typed);
  if (step.beep) {
    afterBeep(field, step, true);
    return;
  }
  if (!storeList(slot, list)) return;
  showCurrent(field, list, true);
}

// Neither the text in the box nor the picture on show is checked or written first; showCurrent
// replaces both with what the list holds after the removal. The step is given only the list of
// names.
void deleteImage(HWND field) {
  const int32_t slot = slotOfField(field);
  ImageList list = listOfSlot(slot);
  eliminaImmagine(list);
  if (!storeList(slot, list)) return;
  showCurrent(field, list, true);
}

// Moves the shared position to the first name without storing anything, so text typed into the box
// and not yet stored is replaced.
void showFirst(HWND field) {
  ImageList list = listOfSlot(slotOfField(field));
  list.current = 0;
  showCurrent(field, list, false);
}

// The box stored into the list as a save does: 1, or 0 when refused.
int storeNameBox(HWND field) {
  HWND box = nameBoxOf(field);
  const std::string text = boxText(box);
  // A box of nothing but blanks leaves the list alone and does not count as a refusal.
  if (!text.empty() && onlyBlanks(text)) return 1;
  if (!controllaTestoRiservato(library.session, box, kImage)) {
    // The refused text does not stay in the box: the field goes back to its first picture before
    // the 0 is returned.
    SendMessageA(field, WM_COMMAND, IDC_IMAGE_SHOW_FIRST, 0);
    return 0;
  }
  const int32_t slot = slotOfField(nullptr);
  ImageList list = listOfSlot(slot);
  // An empty box at the new position has nothing to add. An empty box over a stored name goes on,
  // since that is how the name is taken out.
  if ((list.names.empty() || list.atNewPosition()) && text.empty()) return 1;
  if (!text.empty() && scriviImmagineSeNuova(box, viewOf(field)) < 0) return 0;
  // With three names and position 2, emptying the box removes the last one; two names are left,
  // and position 2 is then the place for a new name.
  registraNomeImmagine(list, text);
  // After a name removed the current position stays where the next name now is.
  list.current = std::min(list.current, list.names.size());
  // The slot changes only when the whole new list could be built; otherwise 0 is returned and the
  // old names remain.
  return storeList(slot, list) ? 1 : 0;
}

// ---- The field's children ----

HWND makeToolbar(HWND field) {
  TBBUTTON buttons[8] = {};
  // The order matters beyond the look: creaFiglieImmagine places the counter behind entry 7 and
  // takes the height of the name box from entry 3. An image of -1 marks a separator. The last
  // button lacks TBSTATE_ENABLED, so it takes no clicks.
  const struct {
    int image, command;
    BYTE state;
  } entries[8] = {{-1, 0, 0},
                  {0, IDC_IMAGE_PREVIOUS, TBSTATE_ENABLED},
                  {1, IDC_IMAGE_NEXT, TBSTATE_ENABLED},
                  {-1, 0, 0},
                  {2, IDC_IMAGE_DELETE, TBSTATE_ENABLED},
                  {-1, 0, 0},
                  {3, IDC_IMAGE_TOOLS, TBSTATE_ENABLED},
                  {4, IDC_IMAGE_SPECIMENS, TBSTATE_INDETERMINATE}};
  for (int i = 0; i < 8; ++i) {
    if (entries[i].image < 0) {
      buttons[i].fsStyle = TBSTYLE_SEP;
      continue;
    }
    buttons[i].iBitmap = entries[i].image;
    buttons[i].idCommand = entries[i].command;
    buttons[i].fsState = entries[i].state;
    buttons[i].fsStyle = TBSTYLE_BUTTON;
  }
  // The 5 counts the images in the strip, and the 8 counts the entries with their separators. A
  // new button changes both, and the array sizes too.
  return CreateToolbarEx(field, WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS, IDC_IMAGE_TOOLBAR, 5,
                         library.instance, IDB_IMAGE_STRIP, buttons, 8, 16, 16, 16, 16, sizeof(TBBUTTON));
}

// The toolbar, its counter, the name box and the view: false when one
// cannot be made.
bool creaFiglieImmagine(HWND field, const FieldSlot* slot) {
  // On false the field's WM_CREATE returns -1, and Windows destroys the field together with the
  // children already made, so nothing is undone here.
  HWND toolbar = makeToolbar(field);
  if (!toolbar) return false;
  RECT last{};
  SendMessageA(toolbar, TB_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&last));
  // The counter is a child of the toolbar, so the button's rectangle can be used without
  // conversion. If the last button spans 150 to 173, the counter starts at 183 and is 46 wide.
  // aggiornaContatoreImmagini looks for it under the toolbar for the same reason.
  HWND counter = CreateWindowExA(WS_EX_STATICEDGE, "static", "1", WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE,
                                 last.right + 10, last.top, 2 * (last.right - last.left), last.bottom - last.top,
                                 toolbar, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_IMAGE_COUNTER)),
                                 library.instance, nullptr);
  if (!counter) return false;
  RECT client{}, bar{}, fourth{};
  GetClientRect(field, &client);
  GetWindowRect(toolbar, &bar);
  // GetWindowRect answers in screen coordinates; the rectangle is mapped as two points into the
  // field, where its bottom becomes the top of the view.
  MapWindowPoints(nullptr, field, reinterpret_cast<POINT*>(&bar), 2);
  SendMessageA(toolbar, TB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&fourth));
  // As high as the toolbar's separator, but never under 20 pixels, so the name stays readable.
  const int boxHeight = std::max<int>(fourth.bottom - fourth.top, 20);
  HWND box = CreateWindowExA(WS_EX_CLIENTEDGE, "EditEntryClass", "",
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT |
                                 ES_NOHIDESEL | ES_WANTRETURN,
                             0, client.bottom - boxHeight, client.right, boxHeight, field, nullptr, library.instance,
                             nullptr);
  if (!box) return false;
  {
    Locked<EntrySession> e(library.entrySession);
    // The session keeps the font, and the box merely uses it, so the font must outlive the box.
    if (e && e->valueFont) SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(e->valueFont), FALSE);
  }
  // The limit matches the nodes storeList makes, which hold this length and a terminator. A length
  // of zero or less leaves the edit control's own limit.
  if (slot && slot->length > 0) SendMessageA(box, EM_LIMITTEXT, static_cast<WPARAM>(slot->length), 0);
  SetWindowLongPtrA(field, kNameBoxWord, reinterpret_cast<LONG_PTR>(box));
  const int viewTop = bar.bottom;
  // The view fills what the toolbar and the box leave. With a field 300 high, a toolbar ending at
  // 28 and a box of 20, it gets 252; in a very low field the height stops at 0.
  HWND view = CreateWindowExA(WS_EX_CLIENTEDGE, "ImgClass", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER, 0,
                              viewTop, client.right, std::max<int>(0, client.bottom - boxHeight - viewTop), field,
                              nullptr, library.instance, nullptr);
  if (!view) return false;
  SetWindowLongPtrA(field, kViewWord, reinterpret_cast<LONG_PTR>(view));
  return true;
}

// Serves the field's toolbar and the one of the tools dialog, so the table holds the commands of
// both. A command not in the table leaves the request unanswered.
void toolbarTip(NMHDR* header) {
  auto* tip = reinterpret_cast<NMTTDISPINFOA*>(header);
  const struct {
    UINT_PTR command;
    UINT text;
  } tips[] = {{IDC_IMAGE_PREVIOUS, IDS_TIP_IMAGE_PREVIOUS},
              {IDC_IMAGE_NEXT, IDS_TIP_IMAGE_NEXT},
              {IDC_IMAGE_DELETE, IDS_TIP_IMAGE_DELETE},
              {IDC_IMAGE_TOOLS, IDS_TIP_IMAGE_TOOLS},
              {IDC_IMAGE_SPECIMENS, IDS_TIP_IMAGE_SPECIMENS},
              {IDC_IMAGE_ZOOM_IN, IDS_TIP_ZOOM_IN},
              {IDC_IMAGE_ZOOM_OUT, IDS_TIP_ZOOM_OUT},
              {IDC_IMAGE_FLIP_X, IDS_TIP_FLIP_HORIZONTAL},
              {IDC_IMAGE_FLIP_Y, IDS_TIP_FLIP_VERTICAL},
              {IDC_IMAGE_TOOLS_CLOSE, IDS_TIP_CLOSE_TOOLS}};
  // Static because the tooltip control reads the text after this function has returned. Each
  // request overwrites the one before it.
  static char text[kTipLength + 1];
  for (const auto& t : tips) {
    if (t.command != tip->hdr.idFrom) continue;
    // Cleared first, so a missing library or string gives an empty tip and not the text of the
    // previous button.
    text[0] = '\0';
    if (HINSTANCE resources = resourceLibrary()) LoadStringA(resources, t.text, text, sizeof text);
    tip->lpszText = text;
    return;
  }
}

// ---- The tools ----

pictures::Size clientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

constexpr int kToolsToolbarHeight = 30;

bool makeToolsChildren(HWND dialog, HGLOBAL* record) {
  TBBUTTON buttons[6] = {};
  buttons[0].fsStyle = TBSTYLE_SEP;
  for (int i = 0; i < 5; ++i) {
    buttons[i + 1].iBitmap = i;
    // The commands are counted up from the zoom-in id, so the five resource ids must stay
    // consecutive and in the order of the images in the strip.
    buttons[i + 1].idCommand = IDC_IMAGE_ZOOM_IN + i;
    buttons[i + 1].fsState = TBSTATE_ENABLED;
    buttons[i + 1].fsStyle = TBSTYLE_BUTTON;
  }
  HWND toolbar = CreateToolbarEx(dialog, WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS, IDC_IMAGE_TOOLS_TOOLBAR,
                                 5, library.instance, IDB_IMAGE_TOOLS_STRIP, buttons, 6, 16, 16, 16, 16,
                                 sizeof(TBBUTTON));
  if (!toolbar) return false;
  RECT bar{};
  GetWindowRect(toolbar, &bar);
  // The view starts below the toolbar, or at 30 when the toolbar is lower than that;
  // placeToolsChildren is given the same minimum.
  const int top = std::max<int>(bar.bottom - bar.top, kToolsToolbarHeight);
  const pictures::Size client = clientSize(dialog);
  // The view receives a pointer to the record's handle, not the handle itself. It points to a
  // local of ImgEntryWndProc, which lives until the modal dialog returns.
  HWND view = CreateWindowExA(0, "StrumentiImgClass", "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, top,
                              client.width, std::max(0, client.height - top), dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_IMAGE_TOOLS_VIEW)), library.instance,
                              record);
  return view != nullptr;
}

void placeToolsChildren(HWND dialog) {
  win::placePictureTools(dialog, IDC_IMAGE_TOOLS_TOOLBAR, IDC_IMAGE_TOOLS_VIEW, kToolsToolbarHeight);
}

// ---- The naming dialogs ----

// A name asked with `name` (the template) and `procedure`; nothing on Cancel.
// Runs a naming dialog proposing `proposed` (the replace dialog shows it
// above the box too): the name typed, or none when cancelled.
std::optional<std::string> askName(HWND owner, const char* name, DLGPROC procedure, const std::string& proposed) {
  const ImageNameTexts texts{proposed, proposed};
  return askImageName(resourceLibrary(), owner, name, procedure, &texts);
}

std::string definitionFile() {
  Locked<SessioneDB> s(library.session);
  if (!s) return {};
  return databaseFolder(win::blockText(s->databaseRoot), s->databaseCode) + "\\fdef.def";
}

}  // namespace

// ---- Routines ----

int acquisisciImmagine(HWND view, const std::string& name) {
  // An empty name counts as done and leaves the picture on show alone. Otherwise the result is 1
  // when loaded, 0 when memory ran out and -1 for other failures; callers test for zero or less.
  if (name.empty()) return 1;
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // The old picture goes before the new one is loaded, so two are not held at once and a failed
  // load leaves the view empty.
  liberaImmagineFinestra(view);
  const win::PictureRoadResult loaded = win::loadPictureRecord(name.c_str());
  SetCursor(old);
  if (!loaded.record) {
    if (loaded.failure == win::PictureRoadFailure::NotLoaded) {
      LONG detail = 0;
      gearLastError(0, 0, 0, 0, &detail, 0, 0);
    }
    showLoadFailure(loaded.failure, name);
    return loaded.failure == win::PictureRoadFailure::NoMemory ? 0 : -1;
  }
  // The view owns the record from here until liberaImmagineFinestra. Nothing is repainted, so
  // callers invalidate the view themselves.
  SetWindowLongPtrA(view, 0, reinterpret_cast<LONG_PTR>(loaded.record));
  return 1;
}

void liberaImmagineFinestra(HWND view) {
  if (!view) return;
  HGLOBAL record = recordOf(view);
  if (!record) return;
  // The word is cleared before the record is freed, so a paint arriving during the freeing or the
  // message finds no picture instead of a freed one.
  SetWindowLongPtrA(view, 0, 0);
  if (!win::freePictureRecord(record)) showError("G007", kVistrelFile);
}

void aggiornaContatoreImmagini(HWND field) {
  HWND toolbar = GetDlgItem(field, IDC_IMAGE_TOOLBAR);
  HWND counter = toolbar ? GetDlgItem(toolbar, IDC_IMAGE_COUNTER) : nullptr;
  // Without a toolbar or counter there is nothing to refresh, so the call does no harm on a field
  // that is only partly built.
  if (!counter) return;
  SetWindowTextA(counter, contatoreImmagini(listOfSlot(slotOfField(nullptr))).c_str());
}

// Sent and not posted, so the text of the box has been dealt with when this returns. It answers 1
// in every case, also when there is no field or the session is not the current one.
int salvaCampoImmagine(HGLOBAL entrySession) {
  HWND form = library.entryWindow;
  if (!form || entrySession != library.entrySession) return 1;
  HWND field = reinterpret_cast<HWND>(GetWindowLongPtrA(form, entry_window::kImageField));
  if (field && IsWindow(field)) SendMessageA(field, WM_COMMAND, IDC_IMAGE_STORE, 0);
  return 1;
}

void mostraPrimaImmagine(HWND form) {
  HWND field = form ? reinterpret_cast<HWND>(GetWindowLongPtrA(form, entry_window::kImageField)) : nullptr;
  if (field && IsWindow(field)) SendMessageA(field, WM_COMMAND, IDC_IMAGE_SHOW_FIRST, 0);
}

// Gives 0 without a view and -1 when the picture cannot be loaded. The path enters the box after
// the load has succeeded, and the slot's list is not touched until the name is stored by a move or
// a save.
int mostraImmagineLasciata(HWND campo, const std::string& path) {
  HWND view = campo ? viewOf(campo) : nullptr;
  if (!view) return 0;
  const int shown = acquisisciImmagine(view, path);
  if (shown <= 0) return -1;
  setBoxText(nameBoxOf(campo), path);
  InvalidateRect(view, nullptr, TRUE);
  return shown;
}

int nomeNuovaImmagine(HWND view) {
  HWND box = nameBoxOf(GetParent(view));
  bool automatic = false;
  {
    Locked<EntrySession> e(library.entrySession);
    // The flag is copied out under a short lock, so the session is not held locked while files are
    // read or a dialog is open.
    automatic = e && e->imageNaming;
  }
  if (automatic) {
    const std::string path = definitionFile();
    const std::unique_ptr<FileSystem> files = win::makeWaitingFileSystem(view);
    const NewImageName drawn = nomeNuovaImmagine(*files, path);
    switch (drawn.result) {
      case ImageNameResult::named:
        setBoxText(box, drawn.name);
        return 1;
      case ImageNameResult::tooLong:
        showError("E021");
        return 0;
      case ImageNameResult::damaged:
        showError("F003", path);
        return 0;
      case ImageNameResult::unopened:
        showError("F002", path);
        return 0;
      // No name and no message from here; the caller sees the same 0 as for a cancelled dialog.
      case ImageNameResult::busy:
        return 0;
      case ImageNameResult::off:
        // Switched off since the form opened: the user names every picture
        // from now on.
        liberaParamImmagini(library.entrySession);
        // Leaves the switch only, so the dialog below asks for this picture's name too.
        break;
    }
  }
  // Reached when automatic naming is off or has just been switched off. A cancelled dialog leaves
  // the box as it was.
  const auto typed = askName(view, "NomeImgProc", NomeImgProc, {});
  if (!typed) return 0;
  setBoxText(box, *typed);
  return 1;
}

// Gives 1 when the picture is written or there is no packed bitmap to write, and 0 when the user
// cancels or the write fails. The end of a scan discards the page on 0.
int salvaImmagineConNome(HGLOBAL record, HWND view) {
  if (nomeNuovaImmagine(view) <= 0) return 0;
  HWND box = nameBoxOf(GetParent(view));
  std::string name = boxText(box);
  // A name already on disk brings up the second dialog with that name proposed. Its answer goes
  // straight on to the write and is not looked up on the disk again here.
  if (fileExists(name)) {
    const auto other = askName(view, "NuovoNomeImgProc", NuovoNomeImgProc, name);
    if (!other) return 0;
    name = *other;
    setBoxText(box, name);
  }
  if (!record) return 0;
  HGLOBAL bitmap = packedBitmapOf(record);
  if (!bitmap) return 1;
  // Tested after the dialogs, since either of them can return a name that is empty or made of
  // blanks.
  if (name.empty() || onlyBlanks(name)) {
    showError("E043", name);
    return 0;
  }
  return writePicture(bitmap, name);
}

}  // namespace tolmeris::entry

using namespace tolmeris;
using namespace tolmeris::entry;

LRESULT CALLBACK ImgEntryWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, library.session, [&]() -> LRESULT {
    switch (message) {
      case WM_CREATE: {
        // Both values are shared by the whole library, so each new field resets them before its
        // children and counter are made; otherwise a form opened later would start at the position
        // of the one before.
        g_current = 0;
        g_scannedPage = false;
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        if (!creaFiglieImmagine(window, static_cast<const FieldSlot*>(create->lpCreateParams))) {
          showError("Q088");
          // With -1 from WM_CREATE the window is destroyed and CreateWindowExA returns null to
          // caricaLayoutEntry.
          return -1;
        }
        aggiornaContatoreImmagini(window);
        return 0;
      }
      case WM_SETFOCUS:
        // The field takes no typing itself, so the focus is handed on to the name box.
        if (HWND box = nameBoxOf(window)) SetFocus(box);
        return 0;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_IMAGE_PREVIOUS:
            previousImage(window);
            return 0;
          case IDC_IMAGE_NEXT:
            nextImage(window);
            return 0;
          case IDC_IMAGE_DELETE:
            deleteImage(window);
            return 0;
          case IDC_IMAGE_TOOLS: {
            // The handle is copied into a local whose address the dialog works with. That holds
            // because DialogBoxParamA does not return before the dialog has closed.
            HGLOBAL record = recordOf(viewOf(window));
            if (record && resourceLibrary())
              DialogBoxParamA(resourceLibrary(), "EditImgProcEntry", window, EditImgProc,
                              reinterpret_cast<LPARAM>(&record));
            return 0;
          }
          case IDC_IMAGE_SHOW_FIRST:
            showFirst(window);
            return 0;
          case IDC_IMAGE_STORE:
            storeNameBox(window);
            // Refreshed whether or not the name was taken, since a store can change both the
            // number of names and the position.
            aggiornaContatoreImmagini(window);
            return 0;
          default:
            return 0;
        }
      case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header && header->code == TTN_NEEDTEXTA) toolbarTip(header);
        return 0;
      }
      case kNextFieldMessage:
        // Posted, so the child that sent the message finishes its own handling before the form
        // moves to the next field.
        PostMessageA(GetParent(window), kNextFieldMessage, 0, 0);
        return 0;
      default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
  });
}

LRESULT CALLBACK ImgWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, library.session, [&]() -> LRESULT {
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        drawView(window, dc);
        EndPaint(window, &paint);
        return 0;
      }
      case WM_PRINTCLIENT:
        // The caller supplies the context here, so BeginPaint and EndPaint are not used.
        drawView(window, reinterpret_cast<HDC>(wParam));
        return 0;
      case WM_DESTROY:
        // The record lives as long as the view at most, and this is its last release.
        liberaImmagineFinestra(window);
        return 0;
      case kScannedImageMessage: {
        // A message without a bitmap changes nothing: the picture on show and the flag stay as
        // they are.
        if (!wParam) return 0;
        liberaImmagineFinestra(window);
        // Lowered before the record is made, so when that fails the end of the scan finds no page
        // and does not ask for a name.
        g_scannedPage = false;
        HGLOBAL record = creaRecordImmagine(reinterpret_cast<HGLOBAL>(wParam));
        if (!record) {
          showError("Q008");
          return 0;
        }
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(record));
        // Raised only once the view holds the new page. The naming waits for the end of the scan,
        // so of several pages the last one is named.
        g_scannedPage = true;
        return 0;
      }
      case kScanEndedImageMessage:
        // Reads and lowers the flag in one step, so a second end message for the same scan does
        // nothing.
        if (!std::exchange(g_scannedPage, false)) return 0;
        // A page that got no name or could not be written is dropped, and the box is emptied so
        // that no name stands there without its picture.
        if (salvaImmagineConNome(recordOf(window), window) < 1) {
          liberaImmagineFinestra(window);
          setBoxText(nameBoxOf(GetParent(window)), "");
        }
        // The arrival of a page does not repaint the view, so this makes the scanned picture, or
        // the empty view, appear.
        InvalidateRect(window, nullptr, TRUE);
        return 0;
      default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
  });
}

LRESULT CALLBACK StrumentiImgWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, library.session, [&]() -> LRESULT {
    return win::pictureToolsView(window, message, wParam, lParam, kToolCommands, 30);
  });
}

INT_PTR CALLBACK EditImgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, library.session, [&]() -> INT_PTR {
    HGLOBAL* record = win::dialogParam<HGLOBAL>(dialog, message, lParam);
    switch (message) {
      case WM_INITDIALOG:
        // Without its children the dialog is useless, so it is ended while still being set up, and
        // DialogBoxParamA returns with 0.
        if (!makeToolsChildren(dialog, record)) {
          showError("Q088");
          EndDialog(dialog, 0);
          return TRUE;
        }
        // The children exist before the dialog is enlarged, because the change of size comes back
        // as WM_SIZE and places them.
        win::showMaximised(dialog, GetParent(dialog));
        placeToolsChildren(dialog);
        return TRUE;
      case WM_SIZE:
        placeToolsChildren(dialog);
        return TRUE;
      case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header || header->code != TTN_NEEDTEXTA) return FALSE;
        toolbarTip(header);
        return TRUE;
      }
      case WM_COMMAND:
        return win::pictureToolsDialogCommand(dialog, LOWORD(wParam), kToolCommands, IDC_IMAGE_TOOLS_CLOSE,
                                              IDC_IMAGE_TOOLS_VIEW);
      case WM_CLOSE:
        EndDialog(dialog, 1);
        return TRUE;
      default:
        return FALSE;
    }
  });
}

// Asks for the name of a new picture. It differs from NuovoNomeImgProc only in the last argument,
// so a change to imageNameDialog reaches both.
INT_PTR CALLBACK NomeImgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return imageNameDialog(dialog, message, wParam, lParam, library.session, false);
}

INT_PTR CALLBACK NuovoNomeImgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return imageNameDialog(dialog, message, wParam, lParam, library.session, true);
}
