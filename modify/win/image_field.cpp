// The image field window (ImgModClass): one picture of the field's list at a
// time, its name in the name box, the toolbar that pages through the list,
// deletes a picture and opens the tools; the picture view (ImgMClass); the
// save of the shown picture under a typed or a new name.
#include "image_field.h"

#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "carvix.h"
#include "tolmeris/entry/image_list.h"
#include "tolmeris/entry/image_name_dialog.h"
#include "tolmeris/entry/image_naming.h"
#include "tolmeris/pictures/picture_geometry.h"
#include "tolmeris/entry/reserved_text.h"
#include "tolmeris/field_types.h"
#include "tolmeris/gear32sd.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/picture_road.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/win32_file_system.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::carvix {

namespace {

// Window slots of the image field window (pointer-sized) and of the view.
constexpr int kNameBoxSlot = 0;
constexpr int kViewSlot = 1;
constexpr int kToolbarSlot = 2;
constexpr size_t kTipLength = 100;

HWND slotWindow(HWND field, int slot) {
  return reinterpret_cast<HWND>(GetWindowLongPtrA(field, slot * static_cast<int>(sizeof(LONG_PTR))));
}
void setSlotWindow(HWND field, int slot, HWND w) {
  SetWindowLongPtrA(field, slot * static_cast<int>(sizeof(LONG_PTR)), reinterpret_cast<LONG_PTR>(w));
}

// One image field window at a time: the list it walks and the slot it edits.
struct ImageField {
  HWND window = nullptr;
  int slot = -1;
  entry::ImageList list;
  bool shownOnce = false;  // command 1506 has loaded the first picture
};
ImageField g_field;

FieldSlot* imageSlot() {
  ModifySession* m = library.modify.get();
  if (!m || g_field.slot < 0 || static_cast<size_t>(g_field.slot) >= m->slots.size()) return nullptr;
  return &m->slots[static_cast<size_t>(g_field.slot)];
}

// The list as the slot holds it now, the first picture current.
void listFromSlot() {
  g_field.list = {};
  if (const FieldSlot* slot = imageSlot()) g_field.list.names = currentValue(*slot).items;
  g_field.list.current = 0;
}

// The list's names become the slot's value; a change marks it modified.
void listToSlot() {
  FieldSlot* slot = imageSlot();
  if (!slot) return;
  const SlotValue now = g_field.list.names.empty() ? SlotValue{} : SlotValue::ofList(g_field.list.names);
  if (now == currentValue(*slot)) return;
  slot->edited = now;
  slot->modified = true;
}

void showCount(HWND field) {
  SetDlgItemTextA(field, IDC_IMAGE_COUNT, entry::contatoreImmagini(g_field.list).c_str());
}

std::string typedName(HWND field) {
  return win::databaseText(slotWindow(field, kNameBoxSlot), library.session);
}

void setTypedName(HWND field, const std::string& name) {
  win::setDatabaseText(slotWindow(field, kNameBoxSlot), library.session, name);
}

bool onlyBlanks(const std::string& text) {
  return text.find_first_not_of(" \r\n") == std::string::npos;
}

void freeViewPicture(HWND view) {
  HGLOBAL record = recordOfView(view);
  SetWindowLongPtrA(view, 0, 0);
  if (record) win::freePictureRecord(record);
}

void emptyPicture(HWND field) {
  HWND view = slotWindow(field, kViewSlot);
  freeViewPicture(view);
  InvalidateRect(view, nullptr, TRUE);
}

bool fileExists(const std::string& name) {
  return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A new empty file of the user's temporary folder for one conversion, or ""
// after "F002" with the folder's name.
std::string conversionFile() {
  char folder[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof folder, folder);
  char file[MAX_PATH + 1] = {};
  if (n == 0 || n >= sizeof folder || GetTempFileNameA(folder, "tlm", 0, file) == 0) {
    message("F002", n > 0 && n < sizeof folder ? folder : "%TEMP%");
    return {};
  }
  return file;
}

// Writes the view's picture into the file `name` in the format of its
// extension, through a bitmap file of its own in the temporary folder
// (deleted after use): 1 written (or no picture to write), -1 after its
// message ("F002" the conversion file, "E043" the target not written).
int scriviImmagine(HWND view, const std::string& name) {
  HGLOBAL record = recordOfView(view);
  HGLOBAL bitmap = nullptr;
  {
    win::Locked<RecordImmagine> r(record);
    if (!r || r->kind == kImageKindGear || !r->image) return 1;
    bitmap = reinterpret_cast<HGLOBAL>(r->image);
  }
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  const auto done = [&](int result) {
    SetCursor(previous ? previous : LoadCursorA(nullptr, IDC_ARROW));
    return result;
  };
  const std::string work = conversionFile();
  if (work.empty()) return done(-1);
  win::LoadedLibrary vistrel(kVistrelFile, [] { message("G007", kVistrelFile); });
  auto write = vistrel ? vistrel.get<PFN_WriteDIB>("WriteDIB") : nullptr;
  LONG image = -1;
  if (!write || write(work.c_str(), bitmap) != 1 || gearLoad(work.c_str(), &image) != gear32sd::kDone ||
      image == -1) {
    DeleteFileA(work.c_str());
    if (write) message("F002", work);
    return done(-1);
  }
  const LONG saved = gearSave(image, name.c_str(), 0);
  gearFree(image);
  DeleteFileA(work.c_str());
  if (saved != gear32sd::kDone) {
    message("E043", name);
    return done(-1);
  }
  return done(1);
}

// The checks of a typed name before it is stored: no reserved character
// ("E046"), something besides blanks, and the shown picture written under
// it unless a file of that name exists. False when refused (told).
bool accettaNome(HWND field, const std::string& typed) {
  if (!entry::controllaCaratteriRiservati(library.session, typed)) return false;
  if (onlyBlanks(typed)) {
    win::messageBeep();
    return false;
  }
  if (fileExists(typed)) return true;
  return scriviImmagine(slotWindow(field, kViewSlot), typed) > 0;
}

// `registraNomeImmagine`: the name box stored into the current picture (or
// appended at the new position); an empty box takes the current picture out
// of the list. 1 stored, 0 refused.
int registraNomeImmagine(HWND field) {
  const std::string typed = typedName(field);
  if (typed.empty()) {
    entry::registraNomeImmagine(g_field.list, typed);
    g_field.list.current = g_field.list.names.size();  // no current picture any more
  } else {
    if (!accettaNome(field, typed)) return 0;
    entry::registraNomeImmagine(g_field.list, typed);
  }
  listToSlot();
  return 1;
}

// The current picture's name in the box and its file in the view (with
// messages); at the new position both are emptied.
void showCurrent(HWND field, bool messages) {
  HWND view = slotWindow(field, kViewSlot);
  if (g_field.list.atNewPosition()) {
    setTypedName(field, "");
    emptyPicture(field);
    return;
  }
  const std::string& name = g_field.list.names[g_field.list.current];
  setTypedName(field, name);
  if (caricaImmagineVista(view, name, messages) <= 0 && !messages) win::messageBeep();
  InvalidateRect(view, nullptr, TRUE);
}

void afterStep(HWND field, const entry::ImageStep& step) {
  if (step.beep) {
    win::messageBeep();
    if (step.freePicture) emptyPicture(field);
    return;
  }
  listToSlot();
  showCount(field);
  if (step.moved) showCurrent(field, true);
}

void previousImage(HWND field) {
  const std::string typed = typedName(field);
  entry::ImageList& list = g_field.list;
  // Beeps come before anything is stored.
  if (list.names.empty() || list.current == 0) {
    afterStep(field, entry::immaginePrecedente(list, typed));
    return;
  }
  if (!typed.empty() && !accettaNome(field, typed)) return;
  afterStep(field, entry::immaginePrecedente(list, typed));
}

void nextImage(HWND field) {
  const std::string typed = typedName(field);
  entry::ImageList& list = g_field.list;
  if (!typed.empty() && !accettaNome(field, typed)) return;
  afterStep(field, entry::immagineSuccessiva(list, typed));
}

void deleteImage(HWND field) {
  if (g_field.list.atNewPosition()) {
    win::messageBeep();
    return;
  }
  afterStep(field, entry::eliminaImmagine(g_field.list));
}

LRESULT onCommand(HWND field, int id) {
  switch (id) {
    case IDC_IMAGE_PREVIOUS:
      previousImage(field);
      return 0;
    case IDC_IMAGE_NEXT:
      nextImage(field);
      return 0;
    case IDC_IMAGE_DELETE:
      deleteImage(field);
      return 0;
    case IDC_IMAGE_TOOLS:
      apriStrumentiImmagine(slotWindow(field, kViewSlot));
      return 0;
    case IDC_IMAGE_STORE_NAME:
    {
      const int stored = registraNomeImmagine(field);
      showCount(field);
      return stored;
    }
    case IDC_IMAGE_FIRST:
      listFromSlot();
      showCurrent(field, true);
      showCount(field);
      return 0;
    case IDC_IMAGE_SHOW:
      if (!g_field.shownOnce) {
        g_field.shownOnce = true;
        listFromSlot();
        showCurrent(field, false);
        showCount(field);
        return 0;
      }
      if (!g_field.list.atNewPosition()) setTypedName(field, g_field.list.names[g_field.list.current]);
      InvalidateRect(slotWindow(field, kViewSlot), nullptr, TRUE);
      return 0;
    default:
      return 0;
  }
}

bool onCreate(HWND field, const CREATESTRUCTA* create) {
  g_field = {};
  g_field.window = field;
  g_field.slot = static_cast<int>(reinterpret_cast<INT_PTR>(create->lpCreateParams));
  const FieldSlot* slot = imageSlot();
  RECT client{};
  GetClientRect(field, &client);
  TBBUTTON buttons[8] = {};
  const struct {
    int image, command;
    BYTE state;
  } layout[8] = {{0, 0, 0},
                 {0, IDC_IMAGE_PREVIOUS, TBSTATE_ENABLED},
                 {1, IDC_IMAGE_NEXT, TBSTATE_ENABLED},
                 {0, 0, 0},
                 {2, IDC_IMAGE_DELETE, TBSTATE_ENABLED},
                 {0, 0, 0},
                 {3, IDC_IMAGE_TOOLS, TBSTATE_ENABLED},
                 {4, IDC_IMAGE_SPECIMENS, TBSTATE_INDETERMINATE}};
  for (int i = 0; i < 8; ++i) {
    buttons[i].iBitmap = layout[i].image;
    buttons[i].idCommand = layout[i].command;
    buttons[i].fsState = layout[i].state;
    buttons[i].fsStyle = layout[i].command ? BTNS_BUTTON : BTNS_SEP;
  }
  HWND toolbar = CreateToolbarEx(field, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | CCS_NORESIZE | CCS_NODIVIDER,
                                 IDC_IMAGE_BAR, 5, library.module, IDB_IMAGE_STRIP, buttons, 8, 16, 16, 16, 16,
                                 sizeof(TBBUTTON));
  if (!toolbar) return false;
  setSlotWindow(field, kToolbarSlot, toolbar);
  SIZE barSize{};
  SendMessageA(toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&barSize));
  const int buttonHeight = std::max<int>(HIWORD(SendMessageA(toolbar, TB_GETBUTTONSIZE, 0, 0)), 22);
  const int barHeight = buttonHeight + 4;
  MoveWindow(toolbar, 0, 0, std::max<int>(barSize.cx, 1), barHeight, FALSE);
  // The counter right of the last button.
  RECT last{};
  SendMessageA(toolbar, TB_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&last));
  const int countLeft = last.right + 6;
  HWND count = CreateWindowExA(WS_EX_STATICEDGE, "STATIC", "1", WS_CHILD | WS_VISIBLE | SS_CENTER, countLeft, 3,
                               std::max<int>(40, 1), buttonHeight - 2, field,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_IMAGE_COUNT)), library.module, nullptr);
  HWND nameBox = CreateWindowExA(0, kEditModClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0,
                                 std::max<int>(client.bottom - buttonHeight, barHeight), client.right, buttonHeight,
                                 field, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_IMAGE_BAR)), library.module,
                                 nullptr);
  HWND view = CreateWindowExA(WS_EX_CLIENTEDGE, "ImgMClass", "", WS_CHILD | WS_VISIBLE, 0, barHeight, client.right,
                              std::max<int>(client.bottom - barHeight - buttonHeight, 1), field,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_IMAGE_VIEW)), library.module, nullptr);
  if (!count || !nameBox || !view) return false;
  setSlotWindow(field, kNameBoxSlot, nameBox);
  setSlotWindow(field, kViewSlot, view);
  HFONT font = library.modify ? library.modify->fieldFont : nullptr;
  if (font) {
    SendMessageA(nameBox, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageA(count, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (slot) {
    SendMessageA(nameBox, EM_EXLIMITTEXT, 0, std::max(slot->length, 1));
    if (slot->access == kViewOnly) SendMessageA(nameBox, EM_SETREADONLY, TRUE, 0);
  }
  listFromSlot();
  showCount(field);
  return true;
}

// ---- The naming of a picture's file ----

// Runs a name dialog: the name typed, or nullopt when cancelled.
std::optional<std::string> askName(HWND owner, const char* tmpl, DLGPROC procedure,
                                   const entry::ImageNameTexts* texts) {
  return entry::askImageName(library.resources, owner, tmpl, procedure, texts);
}

// `nomeNuovaImmagine`: the database's next name of its series, or the name
// the user types when it names no pictures itself; put into the name box.
// 1 named, 0 not (told, or cancelled).
int nomeNuovaImmagine(HWND view) {
  HWND field = GetParent(view);
  const win::SessionSnapshot s = win::readSession(library.session);
  const std::string fdef = databaseFileName(s.databaseRoot, s.databaseCode, "fdef.def");
  const entry::NewImageName named = entry::nomeNuovaImmagine(win::win32FileSystem(), fdef);
  switch (named.result) {
    case entry::ImageNameResult::named:
      setTypedName(field, named.name);
      return 1;
    case entry::ImageNameResult::off: {
      const auto typed = askName(view, "NomeImgProc", NomeImgProc, nullptr);
      if (!typed) return 0;
      setTypedName(field, *typed);
      return 1;
    }
    case entry::ImageNameResult::tooLong:
      message("E021");
      return 0;
    case entry::ImageNameResult::damaged:
      message("F003", fdef);
      return 0;
    case entry::ImageNameResult::unopened:
    case entry::ImageNameResult::busy:
      message("F002", fdef);
      return 0;
  }
  return 0;
}

// `salvaImmagineConNome`: the view's picture saved under a new name, which
// the name box then holds and the field stores: 1 saved (or nothing to
// save), 0 cancelled or failed.
int salvaImmagineConNome(HWND view) {
  HWND field = GetParent(view);
  if (!nomeNuovaImmagine(view)) return 0;
  std::string name = typedName(field);
  if (fileExists(name)) {
    win::GlobalBlock text(errore("E020", name.c_str(), library.session));
    const entry::ImageNameTexts texts{text ? win::blockText(text.get()) : name, name};
    const auto other = askName(view, "NuovoNomeImgProc", NuovoNomeImgProc, &texts);
    if (!other) return 0;
    name = *other;
    setTypedName(field, name);
  }
  // The name is stored; the picture is written under it unless the user
  // kept the name of a file that exists, which is then replaced.
  const bool replace = fileExists(name);
  if (SendMessageA(field, WM_COMMAND, IDC_IMAGE_STORE_NAME, 0) == 0) return 0;
  if (!recordOfView(view)) return 1;
  if (!replace) return 1;  // written by the store
  return scriviImmagine(view, name) > 0 ? 1 : 0;
}

// ---- The picture view ----

// A record for a packed bitmap the scanner handed over, or none ("G001",
// "G007"; the bitmap is then freed).
HGLOBAL recordForBitmap(HGLOBAL bitmap) {
  HGLOBAL record = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(RecordImmagine));
  if (!record) {
    message("G001");
    GlobalFree(bitmap);
    return nullptr;
  }
  win::LoadedLibrary vistrel(kVistrelFile, [] { message("G007", kVistrelFile); });
  auto palette = vistrel ? vistrel.get<PFN_CreateBIPalette>("CreateBIPalette") : nullptr;
  if (!palette) {
    GlobalFree(record);
    GlobalFree(bitmap);
    return nullptr;
  }
  HPALETTE made = nullptr;
  if (palette(bitmap, &made) <= 0) message("Q012");
  win::Locked<RecordImmagine> r(record);
  r->image = reinterpret_cast<uintptr_t>(bitmap);
  r->palette = reinterpret_cast<uintptr_t>(made);
  r->kind = kImageKindPacked;
  return record;
}

pictures::Size bitmapSize(HGLOBAL record) {
  win::Locked<RecordImmagine> r(record);
  if (!r || r->kind == kImageKindGear) return {};
  win::Locked<BITMAPINFOHEADER> header(reinterpret_cast<HGLOBAL>(r->image));
  if (!header) return {};
  return {header->biWidth, header->biHeight < 0 ? -header->biHeight : header->biHeight};
}

// The picture shrunk to the view, proportions kept, never enlarged, centred.
void paintView(HWND view, HDC dc) {
  RECT client{};
  GetClientRect(view, &client);
  HGLOBAL record = recordOfView(view);
  const pictures::Size natural = bitmapSize(record);
  if (!record || !pictures::drawable(natural)) {
    PatBlt(dc, 0, 0, client.right, client.bottom, BLACKNESS);
    return;
  }
  pictures::Size shown = natural;
  if (shown.width > client.right || shown.height > client.bottom) {
    if (const auto fitted = pictures::fitInto(natural, {client.right, client.bottom})) shown = *fitted;
  }
  const int x = (client.right - shown.width) / 2, y = (client.bottom - shown.height) / 2;
  PatBlt(dc, 0, 0, client.right, client.bottom, BLACKNESS);
  win::LoadedLibrary vistrel(kVistrelFile, [] {});
  if (auto display = vistrel ? vistrel.get<PFN_displayDIB>("displayDIB") : nullptr)
    display(dc, record, x, y, shown.width, shown.height);
}

}  // namespace

bool toolbarTip(LPARAM lParam, std::initializer_list<std::pair<UINT_PTR, UINT>> tips) {
  auto* tip = reinterpret_cast<NMTTDISPINFOA*>(lParam);
  if (tip->hdr.code != TTN_NEEDTEXTA) return false;
  static char text[kTipLength + 1];
  for (const auto& [command, string] : tips) {
    if (command != tip->hdr.idFrom) continue;
    text[0] = '\0';
    LoadStringA(library.resources, string, text, sizeof text);
    tip->lpszText = text;
    return true;
  }
  return false;
}

HGLOBAL recordOfView(HWND view) {
  return view ? reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(view, 0)) : nullptr;
}

HWND imageFieldWindow() {
  return g_field.window && IsWindow(g_field.window) ? g_field.window : nullptr;
}

int caricaImmagineVista(HWND view, const std::string& file, bool messages) {
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  freeViewPicture(view);
  const win::PictureRoadResult loaded = win::loadPictureRecord(file.c_str());
  SetCursor(previous ? previous : LoadCursorA(nullptr, IDC_ARROW));
  if (loaded.record) {
    SetWindowLongPtrA(view, 0, reinterpret_cast<LONG_PTR>(loaded.record));
    InvalidateRect(view, nullptr, TRUE);
    return 1;
  }
  InvalidateRect(view, nullptr, TRUE);
  if (!messages) return 0;
  switch (loaded.failure) {
    case win::PictureRoadFailure::NotLoaded:
      message("F002", file);
      break;
    case win::PictureRoadFailure::NoVistrel:
      message("G007", kVistrelFile);
      break;
    case win::PictureRoadFailure::NoMemory:
      message("G001");
      break;
    default:
      message("Q006");
      break;
  }
  return 0;
}

bool mostraImmagineCampo(HWND recordWindow) {
  ModifySession* m = library.modify.get();
  if (!m) return true;
  g_field = {};
  for (size_t i = 0; i < m->slots.size(); ++i) {
    const FieldSlot& slot = m->slots[i];
    if (slot.type != kImage || slot.access == kNoAccess) continue;
    HWND field = CreateWindowExA(WS_EX_WINDOWEDGE, "ImgModClass", "",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER, slot.x, slot.y,
                                 std::max(slot.width, 1), std::max(slot.height, 1), recordWindow,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(slot.controlId)), library.module,
                                 reinterpret_cast<LPVOID>(static_cast<INT_PTR>(i)));
    if (!field) {
      message("Q088");
      return false;
    }
    SendMessageA(field, WM_COMMAND, IDC_IMAGE_SHOW, 0);
    return true;
  }
  return true;
}

int confermaImmagineMod() {
  HWND field = imageFieldWindow();
  ModifySession* m = library.modify.get();
  if (!field || !m || m->current != g_field.slot) return 1;
  return SendMessageA(field, WM_COMMAND, IDC_IMAGE_STORE_NAME, 0) != 0 ? 1 : 0;
}

void moveImageField(int dy, int formBottom) {
  HWND field = imageFieldWindow();
  const FieldSlot* slot = imageSlot();
  if (!field || !slot) return;
  SetWindowPos(field, nullptr, slot->x, slot->y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | (slot->y + slot->height > formBottom ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
  (void)dy;
}

int lasciaImmagineSuCampo(HWND campo, const std::string& path) {
  if (!campo || campo != imageFieldWindow()) return 0;
  HWND view = slotWindow(campo, kViewSlot);
  const int shown = caricaImmagineVista(view, path, true);
  if (shown <= 0) return -1;
  setTypedName(campo, path);
  SendMessageA(campo, WM_COMMAND, IDC_IMAGE_STORE_NAME, 0);
  showCount(campo);
  return shown;
}

// Whether the scan in progress has brought a page to the view.
bool scannedPage = false;

LRESULT CALLBACK ImgMWndProc(HWND view, UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(view, msg, wParam, lParam, library.session, [&]() -> LRESULT {
    switch (msg) {
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(view, &paint);
        paintView(view, dc);
        EndPaint(view, &paint);
        return 0;
      }
      case WM_PRINTCLIENT:
        paintView(view, reinterpret_cast<HDC>(wParam));
        return 0;
      case WM_DESTROY:
        freeViewPicture(view);
        return 0;
      case kViewTakeBitmap: {
        if (!wParam) return 0;
        freeViewPicture(view);
        HGLOBAL record = recordForBitmap(reinterpret_cast<HGLOBAL>(wParam));
        SetWindowLongPtrA(view, 0, reinterpret_cast<LONG_PTR>(record));
        scannedPage = record != nullptr;
        return 0;
      }
      case kViewSaveWithName:
        // A scan that brought no page (cancelled, failed) names nothing: the
        // picture on show is the record's own and keeps its name.
        if (!std::exchange(scannedPage, false)) return 0;
        if (salvaImmagineConNome(view) < 1) {
          freeViewPicture(view);
          setTypedName(GetParent(view), "");
        }
        InvalidateRect(view, nullptr, TRUE);
        return 0;
      default:
        return DefWindowProcA(view, msg, wParam, lParam);
    }
  });
}

}  // namespace tolmeris::carvix

using namespace tolmeris;
using namespace tolmeris::carvix;

extern "C" LRESULT WINAPI ImgModWndProc(HWND field, UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(field, msg, wParam, lParam, library.session, [&]() -> LRESULT {
    switch (msg) {
      case WM_CREATE:
        if (!onCreate(field, reinterpret_cast<const CREATESTRUCTA*>(lParam))) {
          message("Q088");
          return -1;
        }
        return 0;
      case WM_SETFOCUS:
        SetFocus(slotWindow(field, kNameBoxSlot));
        return 0;
      case WM_CHAR:
        if (wParam == VK_TAB) PostMessageA(library.recordWindow, kNextField, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
        return 0;
      case kNextField:
        PostMessageA(library.recordWindow, kNextField, wParam, lParam);
        return 0;
      case WM_NOTIFY:
        return toolbarTip(lParam, {{IDC_IMAGE_PREVIOUS, IDS_TIP_IMAGE_PREVIOUS},
                                   {IDC_IMAGE_NEXT, IDS_TIP_IMAGE_NEXT},
                                   {IDC_IMAGE_DELETE, IDS_TIP_IMAGE_DELETE},
                                   {IDC_IMAGE_TOOLS, IDS_TIP_IMAGE_TOOLS},
                                   {IDC_IMAGE_SPECIMENS, IDS_TIP_IMAGE_SPECIMENS}})
                   ? TRUE
                   : 0;
      case WM_COMMAND:
        // The name box's notifications carry the toolbar's id: only commands count.
        if (HIWORD(wParam) != 0 && reinterpret_cast<HWND>(lParam) == slotWindow(field, kNameBoxSlot)) return 0;
        return onCommand(field, LOWORD(wParam));
      case WM_DESTROY:
        if (g_field.window == field) g_field = {};
        return 0;
      default:
        return DefWindowProcA(field, msg, wParam, lParam);
    }
  });
}

extern "C" INT_PTR WINAPI NomeImgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return entry::imageNameDialog(dialog, msg, wParam, lParam, library.session, false);
}

extern "C" INT_PTR WINAPI NuovoNomeImgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return entry::imageNameDialog(dialog, msg, wParam, lParam, library.session, true);
}
