/*
 * Runs the main window of a program that defines databases, from start-up through menu commands to
 * closing. Start-up fills one Plandor in a fixed order, because later steps use what earlier ones
 * stored: the session block with folders and language, then the resource sets, the message file,
 * and the file system, workspace and catalogue built on one another. DefWndProc finds that Plandor
 * through a pointer kept in the window and hands menu choices to runCommand. Message boxes and the
 * hint band draw on the same message reader. closePlandor also copes with a start that stopped
 * halfway, since it tests each handle before releasing it.
 */
#include "plandor.h"

#include <algorithm>
#include <cstring>

#include "gardel.h"
#include "hints.h"
#include "tolmeris/resources/resource_sets.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/waiting_file_system.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::plandor {

using win::Locked;

namespace {

constexpr char kGardelFile[] = "gardel.dll";

// The program whose hint flag the hint buttons follow.
Plandor* hintProgram = nullptr;

// The Italian set is read for one entry more than the others; loadTypeTable still stops earlier at
// a string that does not fit.
constexpr int kFieldTypesItalian = 19;
constexpr int kFieldTypesOther = 18;

// The fixed texts of the reader's own failures, by language.
const char* missingFileText(int language) {
  // These texts are built in because they report the failure of the very file that holds the other
  // messages. A language that is neither English nor Greek gets the Italian text.
  switch (language) {
    case kLanguageEnglish:
      return "Impossible to open file FMSGING.FUS";
    case kLanguageGreek:
      return "Impossibile aprire il file FMSGGRE.FUS";
    default:
      return "Errore in apertura del file FMSGITA.FUS";
  }
}

// Takes the handle by reference and clears it, so a second call on the same field frees nothing.
void freeText(HGLOBAL& text) {
  if (text) GlobalFree(text);
  text = nullptr;
}

}  // namespace

std::vector<TypeEntry> loadTypeTable(HMODULE set, int first, int count) {
  std::vector<TypeEntry> table;
  for (int i = 0; i < count; ++i) {
    char text[64] = {};
    // LoadStringA returns the number of characters copied, 0 for a missing string. At least 3 are
    // required, so that text + 3 below is at worst the terminator and gives an empty name.
    if (LoadStringA(set, static_cast<UINT>(first + i), text, sizeof text) < 3) break;
    // An entry must open with two digits; the first that does not ends the table, and the entries
    // already read are kept.
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') break;
    TypeEntry entry;
    // "04 Alfanumerico" gives 0 * 10 + 4 = 4 as the code. The third character is skipped whatever
    // it is, and the name from the fourth on is cut to 31 characters.
    entry.code = (text[0] - '0') * 10 + (text[1] - '0');
    entry.name = std::string(text + 3).substr(0, 31);
    table.push_back(entry);
  }
  return table;
}

// ---- The message reader

bool MessageReader::load(int language, const std::string& databaseRoot) {
  // The old file and index go first, so after a failed load loaded() is false and look-ups find
  // nothing, rather than answering in the previous language.
  file_.reset();
  index_ = {};
  const std::string path = systemFileName(databaseRoot, messages::messageFileName(language));
  // The file stays in a local until its index has been read. Others may read and write it
  // meanwhile, as it remains open for as long as the reader holds it.
  std::unique_ptr<File> file = win::win32FileSystem().open(path, OpenMode::read, Share::readWrite);
  std::optional<messages::MessageIndex> index;
  if (file) index = messages::loadIndex(*file);
  if (!index) {
    win::mostraMessaggio(missingFileText(language));
    if (focus_) SetFocus(focus_);
    return false;
  }
  // File and index are stored together: the index holds only offsets, and text() and raw() read
  // each message from the open file when it is asked for.
  file_ = std::move(file);
  index_ = std::move(*index);
  return true;
}

std::optional<std::string> MessageReader::text(const std::string& code, const std::string& first,
                                               const std::string* second) {
  if (!file_) return std::nullopt;
  const messages::IndexEntry* entry = messages::findCode(index_, code);
  if (!entry) return std::nullopt;
  std::optional<std::string> raw = messages::readText(*file_, entry->offset);
  if (!raw) return std::nullopt;
  // A null `second` means that there is no second insert, which is passed on differently from one
  // that is present but empty.
  if (second) {
    const std::string_view secondView(*second);
    return messages::applyInserts(*raw, first, &secondView);
  }
  return messages::applyInserts(*raw, first);
}

std::string MessageReader::raw(const std::string& code) {
  if (!file_) return "";
  const messages::IndexEntry* entry = messages::findCode(index_, code);
  if (!entry) return "";
  // A failed read gives the same "" as an unknown code, so callers cannot tell the two apart.
  return messages::readText(*file_, entry->offset, 299).value_or("");
}

void MessageReader::show(const std::string& code, const std::string& first, const std::string* second) {
  // Noted before the look-up, so a code that turns out to be unknown is noted as well.
  win::noteMessageCode(code.c_str(), first.c_str(), second ? second->c_str() : "");
  const std::optional<std::string> t = text(code, first, second);
  if (!t) {
    win::messageBeep();
    return;
  }
  win::mostraMessaggio(t->c_str());
  if (focus_) SetFocus(focus_);
}

bool MessageReader::ask(HWND owner, const std::string& code, const std::string& first) {
  win::noteMessageCode(code.c_str(), first.c_str(), "");
  // Without a text the code itself becomes the question. Unlike show(), which can beep and return,
  // this needs an answer from the user.
  const std::string t = text(code, first).value_or(code);
  return win::askYesNo(owner, t.c_str()) == IDYES;
}

bool MessageReader::confirm(HWND owner, const std::string& code) {
  win::noteMessageCode(code.c_str(), "", "");
  const std::string t = text(code).value_or(code);
  // Closing the box or pressing Esc counts as Cancel, so only an explicit OK gives true.
  return win::showMessageBox(owner, t.c_str(), win::kProductCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

// ---- Program state

std::string Plandor::mainString(int id) const {
  // Longer strings are cut to 511 characters, as LoadStringA keeps the last byte for the
  // terminator.
  char text[512] = {};
  if (!mainSet || LoadStringA(mainSet, static_cast<UINT>(id), text, sizeof text) <= 0) return "";
  return text;
}

void Plandor::setCurrentDatabase(int code, const std::string& name, int kind) {
  Locked<SessioneDB> s(session);
  if (!s) return;
  s->databaseCode = code;
  // Clearing the whole field and copying at most its size less one keeps the name terminated and
  // leaves no tail of a longer earlier name.
  std::memset(s->databaseName, 0, sizeof s->databaseName);
  std::memcpy(s->databaseName, name.data(), std::min(name.size(), sizeof s->databaseName - 1));
  s->catalogueKind = kind;
}

int Plandor::currentCode() const {
  Locked<SessioneDB> s(session);
  return s ? s->databaseCode : 0;
}

std::string Plandor::currentName() const {
  Locked<SessioneDB> s(session);
  if (!s) return "";
  // The length is bounded by the field, so a name that fills it without a terminator is not read
  // past its end.
  return std::string(s->databaseName, strnlen(s->databaseName, sizeof s->databaseName));
}

definer::CreationContext Plandor::creationContext() const {
  definer::CreationContext context;
  context.language = language;
  const definer::SystemFontMeasurer* m = measurer.get();
  // The function keeps a bare pointer to the measurer, so the context must not be used after
  // closePlandor has released it. Without a measurer every width is 0.
  context.measure = [m](const std::string& t) { return m ? m->width(t) : 0; };
  SYSTEMTIME now;
  // The stamp is the local time of this call, so each creation needs a fresh context.
  GetLocalTime(&now);
  context.stamp = {now.wDay, now.wMonth, now.wYear, now.wHour, now.wMinute, now.wSecond};
  return context;
}

void DialogSink::show(const std::string& code, const std::string& insert) { app_.messages.show(code, insert); }

void DialogSink::beep() { win::messageBeep(); }

// ---- Start-up and closing

namespace {

bool loadSets(Plandor& app) {
  using resources::ResourceProgram;
  // Both handles are stored even if one load fails, so that closePlandor can free the one that
  // succeeded.
  app.definitionSet = LoadLibraryA(resources::resourceSetFile(app.language, ResourceProgram::definition));
  app.mainSet = LoadLibraryA(resources::resourceSetFile(app.language, ResourceProgram::main));
  return app.definitionSet && app.mainSet;
}

// The steps after the session holds its folders and language.
bool startCommon(Plandor& app, HWND window, bool login) {
  app.window = window;
  // Comes before any dialog is opened: the templates name these classes, and a dialog with a
  // control of an unregistered class is not created.
  if (!registerDialogClasses(app.instance ? app.instance : GetModuleHandleA(nullptr))) return false;
  hintProgram = &app;
  {
    Locked<SessioneDB> s(app.session);
    if (!s) return false;
    // Any other language in the session is treated as Italian. Only the program's copy is
    // adjusted; the session keeps its value.
    app.language = s->language == kLanguageEnglish || s->language == kLanguageGreek ? s->language : kLanguageItalian;
  }
  if (!loadSets(app)) return false;
  {
    Locked<SessioneDB> s(app.session);
    if (!s) return false;
    s->resourceLibrary = app.mainSet;
  }
  // The core's file waits show their dialog from the resource library that
  // the session names, known only now: until then a file that another user
  // holds failed at once instead of being waited for.
  initLib(window, app.instance, app.session);
  const std::string title = app.mainString(IDS_DEFINITION_TITLE);
  if (window) SetWindowTextA(window, title.empty() ? kTitlePrefix : title.c_str());
  app.fieldTypes = loadTypeTable(app.definitionSet, DEFIDS_FIRST_FIELD_TYPE,
                                 app.language == kLanguageItalian ? kFieldTypesItalian : kFieldTypesOther);
  app.subFieldTypes = loadTypeTable(app.definitionSet, DEFIDS_FIRST_SUBFIELD_TYPE, DEFIDS_SUBFIELD_TYPE_COUNT);
  app.menu = LoadMenuA(app.definitionSet, "DEFMENU");
  if (!app.menu) return false;
  if (window) SetMenu(window, app.menu);

  // The folders are copied into strings under the lock, so the block need not stay locked during
  // the file work that follows.
  std::string databaseRoot, localRoot;
  {
    Locked<SessioneDB> s(app.session);
    if (!s) return false;
    databaseRoot = win::blockText(s->databaseRoot);
    localRoot = win::blockText(s->localRoot);
  }
  app.messages.setFocusWindow(window);
  if (!app.messages.load(app.language, databaseRoot)) return false;

  app.files = win::makeWaitingFileSystem(window, true);
  // The workspace is built over *app.files and the catalogue over *app.workspace. Neither may be
  // replaced alone while the later ones exist, and closePlandor drops them in the reverse order.
  app.workspace.reset(new definer::Workspace{
      *app.files, {databaseRoot, localRoot, '\\'},
      [](const std::string& folder) { return RemoveDirectoryA(folder.c_str()) != 0; },
      app.language == kLanguageGreek ? 1253 : 1252});
  app.catalogue = std::make_unique<definer::Catalogue>(*app.workspace);
  DialogSink sink(app);
  if (!app.catalogue->load(sink)) return false;
  app.measurer = std::make_unique<definer::SystemFontMeasurer>();

  if (login) {
    // The library object lives to the end of this block, so the function taken from it is called
    // while the library is still loaded.
    win::LoadedLibrary gardel(kGardelFile, [&app] { app.messages.show("G007", kGardelFile); });
    const auto check = gardel.get<PFN_testPasswordDefin>("testPasswordDefin");
    // A missing export ends start-up just as a refused login does; only a result above zero goes
    // on.
    if (!check || check(window, app.session) <= 0) return false;
  }
  if (criptoAlbero(app.session) <= 0) return false;
  return true;
}

}  // namespace

bool startPlandor(Plandor& app, HWND window, const StartOptions& options) {
  // GHND gives a zeroed, movable block. The zeroes matter: if start-up fails before the folders
  // are set, closePlandor finds null handles there and skips them.
  app.session = GlobalAlloc(GHND, sizeof(SessioneDB));
  if (!app.session) {
    // The bare code is shown because the message file is not loaded yet and its text cannot be
    // looked up.
    win::mostraMessaggio("G001");
    return false;
  }
  initLib(window, app.instance, app.session);
  // Both must give exactly 1, and the language is not asked for when the folders fail. The session
  // stays in `app` after a failure, for closePlandor to free.
  if (leggiPath(window, app.session) != 1 || GetLanguage(window, app.session) != 1) return false;
  return startCommon(app, window, options.login);
}

bool startWithSession(Plandor& app, HWND window, HGLOBAL session, bool login) {
  // The caller still owns this block, so closePlandor must later be called with freeSession false;
  // its default would free the block and its folders.
  app.session = session;
  return startCommon(app, window, login);
}

// Each handle is cleared once released, so a second call finds nothing left to free.
void closePlandor(Plandor& app, bool freeSession) {
  if (hintProgram == &app) hintProgram = nullptr;
  if (app.session) {
    if (Locked<SessioneDB> s{app.session}) {
      // The tree and the library handle are removed from a caller's session too: start-up put the
      // library there, and it is unloaded below, so the surviving block must not go on naming it.
      if (s->decodeTree) freeRamo(s->decodeTree);
      s->decodeTree = nullptr;
      s->resourceLibrary = nullptr;
      if (freeSession) {
        freeText(s->programFolder);
        freeText(s->databaseRoot);
        freeText(s->localRoot);
      }
    }
    // Freed only after the scope of the lock has ended, since `s` points into this block.
    if (freeSession) GlobalFree(app.session);
    app.session = nullptr;
  }
  app.catalogue.reset();
  app.workspace.reset();
  app.files.reset();
  app.measurer.reset();
  // Windows destroys a menu together with the window that carries it. Detaching it first leaves
  // DestroyMenu as the only release; a different menu set in the meantime is left alone.
  if (app.window && app.menu && GetMenu(app.window) == app.menu) SetMenu(app.window, nullptr);
  if (app.menu) DestroyMenu(app.menu);
  app.menu = nullptr;
  if (app.mainSet) FreeLibrary(app.mainSet);
  if (app.definitionSet) FreeLibrary(app.definitionSet);
  app.mainSet = app.definitionSet = nullptr;
}

// ---- Hints

namespace {

// The system procedures that the two classes wrap. superclass() stores them before it registers a
// class, so no control can exist while its procedure is still null.
WNDPROC buttonProcedure = nullptr;
WNDPROC editProcedure = nullptr;

LRESULT CALLBACK ButtonWndProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  return guardedSubclass(buttonProcedure, button, message, wParam, lParam, hintProgram, [&]() -> LRESULT {
    // With hints on, the move ends here and does not reach the system's button procedure.
    // Comparing with shownHint avoids redrawing the band for each movement over the same button.
    if (message == WM_MOUSEMOVE && hintProgram && hintProgram->hints) {
      const std::string code = definer::buttonHint(GetDlgCtrlID(button));
      if (code != hintProgram->shownHint) showHint(*hintProgram, code, true);
      return 0;
    }
    return CallWindowProcA(buttonProcedure, button, message, wParam, lParam);
  });
}

// The class of the program's edit controls: the system's own, under a name
// of the program's; it runs none of the program's code, so nothing to guard.
LRESULT CALLBACK EditDefProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(editProcedure, edit, message, wParam, lParam);
}

bool superclass(HINSTANCE instance, const char* base, const char* name, WNDPROC procedure, WNDPROC* kept,
                bool global) {
  WNDCLASSA wc = {};
  // Starting from the system's own class data keeps its extra window bytes, which the wrapped
  // procedure relies on.
  if (!GetClassInfoA(nullptr, base, &wc)) return false;
  *kept = wc.lpfnWndProc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.lpszClassName = name;
  // The dialog templates lie in other modules, and a global class can be found from those as well.
  if (global) wc.style |= CS_GLOBALCLASS;
  // An existing class counts as success, because registerClasses and start-up both register these.
  // The base procedure is read from the system class each time, so repeating this never makes a
  // procedure wrap itself.
  return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

bool registerDialogClasses(HINSTANCE instance) {
  return superclass(instance, "BUTTON", "ButtonWnd", ButtonWndProc, &buttonProcedure, true) &&
         superclass(instance, "EDIT", "EditDef", EditDefProc, &editProcedure, false);
}

void showHint(Plandor& app, const std::string& code, bool bold) {
  // Stored even when nothing is drawn. After a button with an empty code, returning to the earlier
  // button therefore differs from shownHint and draws its hint again.
  app.shownHint = code;
  if (!app.window || code.empty()) return;
  RECT client;
  GetClientRect(app.window, &client);
  HDC dc = GetDC(app.window);
  // Measured from the bottom edge: in a client area 400 high the band runs from y = 377 to 394,
  // and from x = 15 to 380.
  const RECT band{15, client.bottom - 23, 380, client.bottom - 6};
  HBRUSH grey = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
  FillRect(dc, &band, grey);
  FrameRect(dc, &band, grey);
  DeleteObject(grey);
  const std::string text = app.messages.raw(code);
  // A negative height asks for 11 units of character height, without the internal leading that a
  // positive value would include.
  HFONT font = bold ? CreateFontA(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif")
                    : nullptr;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetBkColor(dc, RGB(0xC0, 0xC0, 0xC0));
  // The text stays inside the band, which the next hint clears.
  RECT inside = band;
  // DT_NOPREFIX draws an ampersand as it is instead of underlining the next letter. DrawTextA
  // clips to the rectangle, so long texts are cut at the band's edge.
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &inside, DT_SINGLELINE | DT_NOPREFIX);
  // A font must not be deleted while it is selected into a device context, so the old one goes
  // back first.
  if (font) {
    SelectObject(dc, old);
    DeleteObject(font);
  }
  ReleaseDC(app.window, dc);
}

// ---- Main window

bool registerClasses(HINSTANCE instance) {
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = DefWndProc;
  // Room for one pointer, at offset 0, where WM_CREATE leaves the Plandor.
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, "myicon");
  if (!wc.hIcon) wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  return registerDialogClasses(instance) && registerGridEditor(instance);
}

LRESULT CALLBACK DefWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for the messages that Windows sends before WM_CREATE, which is why the handlers below
  // test it.
  auto* app = reinterpret_cast<Plandor*>(GetWindowLongPtrA(window, 0));
  return guardedWindow(window, message, wParam, lParam, app, [&]() -> LRESULT {
    switch (message) {
      case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // Whoever creates the window must pass the Plandor* as the creation parameter; with null
        // the window opens but its commands do nothing.
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return 0;
      }
      case WM_COMMAND:
        // Menu choices arrive with a high word of 0. Accelerators carry 1 there and fall through
        // to the default procedure.
        if (app && HIWORD(wParam) == 0) {
          runCommand(*app, LOWORD(wParam));
          return 0;
        }
        break;
      case WM_CLOSE:
        // Runs before DestroyWindow, while the window still exists and its menu can be detached.
        // It also frees the session block, as freeSession is left at its default.
        if (app) closePlandor(*app);
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  });
}

void runCommand(Plandor& app, int command) {
  // The window repaints before a dialog covers it.
  if (app.window) ReleaseDC(app.window, GetDC(app.window));
  switch (command) {
    case DEFCMD_NEW_DATABASE:
      newDatabase(app);
      break;
    case DEFCMD_REDEFINE_DATABASE:
      redefineDatabase(app);
      break;
    case DEFCMD_PRINT_DEFINITION:
      printDatabase(app);
      break;
    case DEFCMD_ADD_DATABASE:
      addDatabase(app);
      break;
    case DEFCMD_RENAME_DATABASE:
      renameDatabase(app);
      break;
    case DEFCMD_DELETE_DATABASE:
      deleteDatabase(app);
      break;
    case DEFCMD_LOOKUP_DATABASE:
      lookUpDatabase(app);
      break;
    case DEFCMD_EXIT:
      // Posted, not sent, so that this command has returned before WM_CLOSE releases the state it
      // works on.
      if (app.window) PostMessageA(app.window, WM_CLOSE, 0, 0);
      break;
    case DEFCMD_HINTS:
      app.hints = !app.hints;
      // Forgetting the last code lets the first button touched after switching on draw its hint,
      // even if it was the last one shown.
      app.shownHint.clear();
      if (app.menu) CheckMenuItem(app.menu, DEFCMD_HINTS, app.hints ? MF_CHECKED : MF_UNCHECKED);
      break;
    case DEFCMD_MODIFY_FIELD:
      modifyField(app);
      break;
    case DEFCMD_DELETE_FIELD:
      deleteField(app);
      break;
    case DEFCMD_ADD_FIELD:
      insertField(app);
      break;
    default:
      win::messageBeep();
      break;
  }
}

}  // namespace tolmeris::plandor
