/*
 * Runs the child window that shows one record's pictures one at a time, with its name line, view
 * and buttons. mostraFiguraRecord puts a fresh DatiFigura block in the session, then creates or
 * reuses the window and sends it kLoadPicturesMessage, which reads the names and shows the first
 * picture. The session owns the block, the block owns the names and the image, and the view merely
 * borrows the image handle in its window slot 0. Every method finds the block through the window's
 * parent session, so the session must hold it before the window is created. closeWindow takes it
 * out again and frees it.
 */
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frame.h"
#include "image_names.h"
#include "tolmeris/pictures/picture_geometry.h"
#include "pictures.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/recovery_replay.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/picture_road.h"

namespace tolmeris::pictures {
namespace {

using frame::program;
using win::Locked;

constexpr int kNarrowest = 240;
// Must not lie below kNarrowest: the resize to this width raises WM_WINDOWPOSCHANGED again, and
// the new width has to pass the test there or the window would go on resizing itself.
constexpr int kSpringBack = 245;
constexpr size_t kReadBuffer = 2048;
constexpr int kStringPrint = 146;
constexpr int kStringTools = 141;

HGLOBAL sessionDataOf(HWND session) { return frame::datiFinestra(session); }

HWND viewOf(HWND pictureWindow) { return GetDlgItem(pictureWindow, kPictureViewId); }

// Frees the block's current image and clears it from the view.
void freeCurrentImage(HWND pictureWindow, DatiFigura* block) {
  // The view's slot is cleared before the record is freed, so a repaint in between finds no handle
  // instead of a freed one.
  if (HWND view = viewOf(pictureWindow)) SetWindowLongPtrA(view, 0, 0);
  if (block->image) win::freePictureRecord(block->image);
  block->image = nullptr;
  block->width = 0;
  block->height = 0;
}

// Frees what a picture block holds (not the block).
void releaseBlock(HWND pictureWindow, HGLOBAL handle) {
  Locked<DatiFigura> block(handle);
  if (!block) return;
  freeCurrentImage(pictureWindow, block.get());
  if (block->names) GlobalFree(block->names);
  block->names = nullptr;
}

// The composed name comes in a global block that belongs to the caller, so it is copied into the
// string before it is freed.
std::string sessionFile(const char* name) {
  HGLOBAL composed = componiNomeFile(name, program.session);
  std::string path = win::blockText(composed);
  if (composed) GlobalFree(composed);
  return path;
}

// Reads the record's names from the image index into the block. 1, or -1
// (shown) with the names array freed.
LONG leggiNomiImmagini(HWND owner, DatiFigura* block) {
  // A record without pictures fails here with no message. Nothing has been allocated yet, so
  // nothing has to be undone.
  if (block->imageCount <= 0 || block->imageOffset < 0) return -1;
  block->names = win::allocBlock(size_t(block->imageCount) * kImageNameSlot);
  if (!block->names) {
    messErrore("G001", "", program.session);
    return -1;
  }
  const std::string name = sessionFile(recovery::kImageListFile);
  HFILE file = OpenFileWait(owner, name.c_str(), OF_READ | OF_SHARE_DENY_WRITE, 0);
  // Giving up the wait for a busy file is told apart from a failed open, because the user's own
  // choice brings no "F002" below.
  const bool cancelled = file == static_cast<HFILE>(kWaitCancelled);
  ImageNamesReader reader(static_cast<size_t>(block->imageCount));
  bool read = false;
  if (!cancelled && file != HFILE_ERROR) {
    // _llseek returns the position reached, so anything but the wanted offset means that the seek
    // failed and the names are not read.
    if (_llseek(file, block->imageOffset, FILE_BEGIN) == block->imageOffset) {
      uint8_t buffer[kReadBuffer];
      // Feeds the file in pieces of up to 2048 bytes until the reader has what it needs. End of
      // file and a read error both stop the loop, and finish() still runs, so names gathered
      // before that point count; the read fails only when there are none.
      while (!reader.complete()) {
        const UINT got = _lread(file, buffer, sizeof buffer);
        if (got == 0 || got == static_cast<UINT>(HFILE_ERROR)) break;
        reader.feed({buffer, got});
      }
      reader.finish();
      read = !reader.names().empty();
    }
    _lclose(file);
  }
  if (!read) {
    GlobalFree(block->names);
    // Cleared along with the free, since releaseBlock would otherwise free the same handle a
    // second time.
    block->names = nullptr;
    if (!cancelled) messErrore("F002", name.c_str(), program.session);
    return -1;
  }
  // A file that ends early gives the names it holds.
  block->imageCount = static_cast<int32_t>(reader.names().size());
  Locked<char> slots(block->names);
  for (size_t i = 0; i < reader.names().size(); ++i)
    std::memcpy(slots.get() + i * kImageNameSlot, reader.names()[i].data(), reader.names()[i].size());
  return 1;
}

// Loads picture `file` as the block's current image. 1 when loaded, 0 or
// less on failure (shown).
LONG caricaImmagineFigura(const std::string& file, DatiFigura* block, HWND pictureWindow) {
  // The old image goes first, so a failed load leaves an empty view and not the previous picture
  // under the new name.
  freeCurrentImage(pictureWindow, block);
  const auto loaded = win::loadPictureRecord(file.c_str());
  if (!pictureLoaded(loaded, file, false)) return 0;
  // From here the block owns the record. The view gets the same handle below without owning it,
  // and freeCurrentImage is what ends both uses.
  block->image = loaded.record;
  block->width = loaded.width;
  block->height = loaded.height;
  if (HWND view = viewOf(pictureWindow)) {
    SetWindowLongPtrA(view, 0, reinterpret_cast<LONG_PTR>(loaded.record));
    InvalidateRect(view, nullptr, TRUE);
  }
  InvalidateRect(pictureWindow, nullptr, TRUE);
  return 1;
}

// Loads the picture at the block's current index and shows its name.
void showCurrent(HWND window) {
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  Locked<DatiFigura> block(pictureBlockOf(window));
  if (block) {
    const std::string name = nomeImmagineCorrente(block.get());
    // Set before the load, so the name line already tells which picture is meant if loading fails
    // with a message.
    SetDlgItemTextA(window, kPictureNameId, name.c_str());
    caricaImmagineFigura(name, block.get(), window);
  }
  SetCursor(old);
}

// Places the children from the client size. The buttons take 70 + 10 + 70 + 10 + 30 + 5 + 30 = 225
// pixels; in a client area 300 wide they start at (300 - 225) / 2 = 37 and the view is 280 wide.
// The view runs from 30 to H - 40, which leaves 10 pixels above the button row at H - 30. Negative
// sizes are raised to 0 for a very small window.
void layout(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  const int W = r.right, H = r.bottom;
  // Below the narrowest width the buttons' row keeps its 225 pixels, centred
  // as far as the window allows; the view takes what is left.
  const int width = std::max(0, W - 20);
  const int x0 = std::max(0, (W - 225) / 2);
  MoveWindow(GetDlgItem(window, kPictureNameId), 10, 10, width, 20, TRUE);
  MoveWindow(viewOf(window), 10, 30, width, std::max(0, H - 70), TRUE);
  MoveWindow(GetDlgItem(window, kPicturePrintId), x0, H - 30, 70, 20, TRUE);
  MoveWindow(GetDlgItem(window, kPictureToolsId), x0 + 80, H - 30, 70, 20, TRUE);
  MoveWindow(GetDlgItem(window, kPicturePreviousId), x0 + 160, H - 30, 30, 20, TRUE);
  MoveWindow(GetDlgItem(window, kPictureNextId), x0 + 195, H - 30, 30, 20, TRUE);
}

// The zeroed buffer makes a missing string come back empty; a text over 127 characters is cut by
// LoadStringA.
std::string resourceString(int id) {
  char text[128] = {};
  LoadStringA(program.resources, id, text, sizeof text);
  return text;
}

// Runs inside WM_CREATE, while mostraFiguraRecord is still waiting for CreateWindowExA. The title
// can be read here only because the session was given its block before that call.
void createChildren(HWND window) {
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  // Slot 0 of the picture window keeps the font for closeWindow to delete. Slot 0 of the view is a
  // different one and holds the image record.
  SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(font));
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
  struct Child {
    const char* cls;
    std::string text;
    DWORD style;
    int id;
  };
  const Child children[] = {
      {"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kPictureNameId},
      {"ImgClass", "", WS_BORDER, kPictureViewId},
      {"BUTTON", resourceString(kStringPrint), BS_PUSHBUTTON, kPicturePrintId},
      {"BUTTON", resourceString(kStringTools), BS_PUSHBUTTON, kPictureToolsId},
      {"BUTTON", "<<", BS_PUSHBUTTON, kPicturePreviousId},
      {"BUTTON", ">>", BS_PUSHBUTTON, kPictureNextId},
  };
  for (const Child& c : children) {
    // The 10 by 10 size is provisional: layout gives each child its real place at the end.
    HWND child = CreateWindowExA(0, c.cls, c.text.c_str(), WS_CHILD | WS_VISIBLE | c.style, 0, 0, 10, 10, window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    if (child && c.id != kPictureViewId) SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  Locked<DatiFigura> block(pictureBlockOf(window));
  if (block) SetWindowTextA(window, block->title);
  layout(window);
}

// Moves by `delta` only when the result is a valid index. With 3 pictures and current 2, +1 gives
// 3, which fails the test: the window beeps and stays on the last picture, with no wrap to the
// first. Focus then returns to the frame, so the clicked button does not keep the keyboard.
void step(HWND window, int delta) {
  bool moved = false;
  {
    Locked<DatiFigura> block(pictureBlockOf(window));
    if (block && block->names) {
      const int32_t next = block->current + delta;
      if (next >= 0 && next < block->imageCount) {
        block->current = next;
        moved = true;
      }
    }
  }
  if (moved) {
    showCurrent(window);
  } else {
    win::messageBeep();
  }
  SetFocus(program.frame);
}

// Called from WM_DESTROY, when the children still exist, so releaseBlock can still reach the view
// and clear its slot.
void closeWindow(HWND window) {
  const HWND session = GetParent(window);
  HGLOBAL block = nullptr;
  HWND record = nullptr;
  {
    Locked<frame::DatiSessione> s(sessionDataOf(session));
    // The block is taken only if the session names this very window. It is detached before it is
    // freed, so pictureBlockOf gives none from here on.
    if (s && s->pictureWindow == window) {
      block = s->pictureBlock;
      s->pictureBlock = nullptr;
      s->pictureWindow = nullptr;
      record = s->resultWindow;
    }
  }
  if (block) {
    releaseBlock(window, block);
    GlobalFree(block);
  }
  // With the picture window going, the record window's caption is drawn as active again, unless
  // that window is minimised.
  if (record && IsWindow(record) && !IsIconic(record)) SendMessageA(record, WM_NCACTIVATE, TRUE, 0);
  if (program.frame) SetFocus(program.frame);
  if (HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrA(window, 0))) DeleteObject(font);
  SetWindowLongPtrA(window, 0, 0);
}

// Opens the picture tools on the current picture, when one is loaded.
void openTools(HWND window) {
  HGLOBAL image = nullptr;
  {
    Locked<DatiFigura> block(pictureBlockOf(window));
    if (block) image = block->image;
  }
  if (!image) return;
  DialogBoxParamA(program.resources, "EditImgProc", program.frame, EditImgProc, reinterpret_cast<LPARAM>(&image));
}

// A click on the picture window: its session becomes the frame's active one
// on its own database (a refusal leaves things as they are), and the window
// comes to the top.
void activate(HWND window, LPARAM lParam) {
  const HWND session = GetParent(window);
  if (reinterpret_cast<HWND>(GetWindowLongPtrA(program.frame, frame::kFrameActiveSession)) != session) {
    SendMessageA(session, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(program.frame), lParam);
  } else if (HGLOBAL data = sessionDataOf(session)) {
    frame::attivaDatabaseSessione(data);
  }
  // The calls above run other windows' code, so the handle is tested again before it is used.
  if (!IsWindow(window)) return;
  BringWindowToTop(window);
  // Windows does not activate child windows by itself; this message only makes the caption look
  // active.
  SendMessageA(window, WM_NCACTIVATE, TRUE, 0);
}

}  // namespace

// Turns the outcome of a load into its message, so callers need only test the result. The switch
// has no default: a value it does not list falls through to the final false without a message.
bool pictureLoaded(const win::PictureRoadResult& loaded, const std::string& file, bool printing) {
  switch (loaded.failure) {
    case win::PictureRoadFailure::None:
      return true;
    case win::PictureRoadFailure::NoMemory:
      messErrore("G001", "", program.session);
      return false;
    case win::PictureRoadFailure::NotLoaded:
      // A picture that cannot be printed is passed over with "Q006".
      if (printing)
        messErrore("Q006", "", program.session);
      else
        messErrore("F002", file.c_str(), program.session);
      return false;
    case win::PictureRoadFailure::WorkFileNotWritten:
    case win::PictureRoadFailure::WorkFileNotDeleted:
      // Names the work file and not the picture, since it is the work file that could not be
      // written or deleted.
      messErrore("F002", win::pictureWorkFile().c_str(), program.session);
      return false;
    case win::PictureRoadFailure::NotABitmap:
      messErrore("Q006", "", program.session);
      return false;
    case win::PictureRoadFailure::NoVistrel:
      messErrore("G007", kVistrelFile, program.session);
      return false;
  }
  return false;
}

// An empty vector means a record without pictures, nullopt that the names could not be got;
// callers must keep the two apart. A local DatiFigura serves just to reuse leggiNomiImmagini, so
// its names array is freed here and no session is touched.
std::optional<std::vector<std::string>> immaginiRecord(HWND frame, LONG record) {
  records::RecordPnt entry;
  if (!frame::leggiPuntatoreRecord(frame, record, &entry)) return std::nullopt;
  if (entry.imageOffset == records::kNone || entry.imageCount == 0) return std::vector<std::string>{};
  DatiFigura block{};
  block.imageOffset = entry.imageOffset;
  block.imageCount = entry.imageCount;
  if (leggiNomiImmagini(frame, &block) < 1) return std::nullopt;
  std::vector<std::string> names;
  {
    Locked<const char> slots(block.names);
    for (int32_t i = 0; slots && i < block.imageCount; ++i) {
      const char* slot = slots.get() + size_t(i) * kImageNameSlot;
      // strnlen stops at the slot's end, so a name that fills its slot does not run on into the
      // next one.
      names.emplace_back(slot, strnlen(slot, kImageNameSlot));
    }
  }
  GlobalFree(block.names);
  return names;
}

// The session is locked only for the lookup. The handle returned still belongs to it, so callers
// lock it for themselves and must not free it.
HGLOBAL pictureBlockOf(HWND pictureWindow) {
  Locked<frame::DatiSessione> s(sessionDataOf(GetParent(pictureWindow)));
  return s ? s->pictureBlock : nullptr;
}

// Gives an empty string when there are no names or the index lies outside 0 to imageCount - 1.
std::string nomeImmagineCorrente(const DatiFigura* block) {
  Locked<char> slots(block->names);
  const int32_t index = block->current;
  if (!slots || index < 0 || index >= block->imageCount) return {};
  const char* slot = slots.get() + size_t(index) * kImageNameSlot;
  return std::string(slot, strnlen(slot, kImageNameSlot));
}

LONG mostraFiguraRecord(HWND recordWindow) {
  const LONG offset = static_cast<LONG>(GetWindowLongPtrA(recordWindow, frame::kRecordImageOffsetSlot));
  const LONG count = static_cast<LONG>(GetWindowLongPtrA(recordWindow, frame::kRecordImageCountSlot));
  // Having no pictures is no failure, so the window is left as it is and 1 is returned.
  if (offset == -1 || count <= 0) return 1;
  const HWND session = GetParent(recordWindow);
  HGLOBAL sessionData = sessionDataOf(session);
  if (!sessionData) return 1;
  HGLOBAL block = win::allocBlock(sizeof(DatiFigura));
  if (!block) {
    messErrore("G001", "", program.session);
    return -1;
  }
  HWND picture = nullptr;
  HGLOBAL previous = nullptr;
  {
    Locked<frame::DatiSessione> s(sessionData);
    Locked<DatiFigura> b(block);
    b->imageOffset = offset;
    b->imageCount = count;
    if (s->resultWindow) GetWindowTextA(s->resultWindow, b->title, sizeof b->title);
    previous = s->pictureBlock;
    // The new block replaces the old one under the lock, and the old one is released only
    // afterwards, so the session never points to a freed block.
    s->pictureBlock = block;
    picture = s->pictureWindow;
  }
  if (previous) {
    releaseBlock(picture, previous);
    GlobalFree(previous);
  }
  if (!picture || !IsWindow(picture)) {
    // Created without WS_VISIBLE: it is shown further down, once names and first picture are
    // loaded, and so does not appear when the names cannot be read.
    picture = CreateWindowExA(0, "ClasseFigura", "",
                              WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                              310, 20, 240, 340, session, nullptr, program.instance, nullptr);
    Locked<frame::DatiSessione> s(sessionData);
    s->pictureWindow = picture;
    if (!picture) {
      // The session's window was not set during creation, so closeWindow cannot have taken the
      // block; it is still owned here and has to be freed here.
      s->pictureBlock = nullptr;
      GlobalFree(block);
      messErrore("Q088", "", program.session);
      return 1;
    }
  } else {
    // A reused window gets no WM_CREATE, so its title is renewed here.
    Locked<DatiFigura> b(block);
    SetWindowTextA(picture, b->title);
  }
  // SendMessageA returns after the load is done. If the names could not be read, the window has
  // destroyed itself and closeWindow has freed the block, hence the test that follows.
  SendMessageA(picture, kLoadPicturesMessage, 0, 0);
  if (!IsWindow(picture)) return 1;
  SendMessageA(picture, WM_NCACTIVATE, TRUE, 0);
  ShowWindow(picture, SW_SHOW);
  BringWindowToTop(picture);
  return 1;
}

LRESULT CALLBACK FiguraWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      createChildren(window);
      return 0;
    case WM_SIZE:
      layout(window);
      return 0;
    // A width under 240 springs to 245: at 180, SetWindowPos brings the message back with 245,
    // which passes. The case must end in break, because DefWindowProcA is what turns this message
    // into the WM_SIZE that calls layout.
    case WM_WINDOWPOSCHANGED: {
      RECT r{};
      GetWindowRect(window, &r);
      if (r.right - r.left < kNarrowest)
        SetWindowPos(window, nullptr, 0, 0, kSpringBack, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    case kLoadPicturesMessage: {
      HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
      // Stays -1 when the session has no block, so that case closes the window too.
      LONG read = -1;
      {
        Locked<DatiFigura> block(pictureBlockOf(window));
        if (block) read = leggiNomiImmagini(window, block.get());
      }
      SetCursor(old);
      if (read < 0) {
        // The lock on the block has ended with the scope above, which matters because this call
        // frees the block through WM_DESTROY.
        DestroyWindow(window);
        return 0;
      }
      showCurrent(window);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kPicturePreviousId:
          step(window, -1);
          return 0;
        case kPictureNextId:
          step(window, +1);
          return 0;
        case kPicturePrintId:
          stampaImmagineFigura(window);
          return 0;
        case kPictureToolsId:
          openTools(window);
          return 0;
        default:
          return 0;
      }
    case WM_MOUSEACTIVATE:
      activate(window, lParam);
      // MA_ACTIVATE lets the click through, so a button is pressed by the same click that brings
      // the window up.
      return MA_ACTIVATE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      closeWindow(window);
      win::releasePictureRoadMemory();
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

namespace {

// The view's picture scaled and centred into `dc`.
void drawView(HWND window, HDC dc) {
  HGLOBAL record = reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(window, 0));
  RECT client{};
  GetClientRect(window, &client);
  int32_t kind = kImageKindPacked;
  if (record) {
    Locked<RecordImmagine> image(record);
    if (image) kind = image->kind;
  }
  const Size picture = record ? naturalSize(record) : Size{};
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  if (kind == kImageKindGear) {
    // The imaging library's own image: at its own size from the corner.
    if (drawable(picture)) drawGearImage(dc, record, 0, 0, picture.width, picture.height);
  } else if (auto placed = centreInView(picture, {client.right, client.bottom})) {
    // A picture with a side of 0 is not drawn: the view stays black.
    win::LoadedLibrary vistrel(kVistrelFile, [] {});
    // If the library or its function cannot be had, the picture is left out and no message is
    // shown, since one raised while painting could cause further painting.
    if (auto display = vistrel ? vistrel.get<PFN_displayDIB>("displayDIB") : nullptr)
      display(dc, record, placed->at.x, placed->at.y, placed->size.width, placed->size.height);
  }
  SetCursor(old);
}

}  // namespace

LRESULT CALLBACK ImgWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      drawView(window, dc);
      // BeginPaint and EndPaint mark the area as painted; without them Windows would go on sending
      // WM_PAINT.
      EndPaint(window, &paint);
      return 0;
    }
    case WM_PRINTCLIENT: {
      // The view drawn into another context (a picture of the window).
      HDC dc = reinterpret_cast<HDC>(wParam);
      RECT r{};
      GetClientRect(window, &r);
      // BeginPaint, which has the background erased, is not used on this path, so the class brush
      // is applied by hand.
      FillRect(dc, &r, reinterpret_cast<HBRUSH>(GetClassLongPtrA(window, GCLP_HBRBACKGROUND)));
      drawView(window, dc);
      return 0;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace tolmeris::pictures
