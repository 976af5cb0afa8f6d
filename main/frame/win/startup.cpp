// The life of the program: window classes, the frame, the session block, the
// language library, the start-up sequence, the message loop and shutdown.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <algorithm>
#include <string>

#include "frame.h"
#include "pictures.h"
#include "record_display.h"
#include "gardel.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_table.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/virtual_memory.h"
#include "tressin.h"

namespace tolmeris::frame {

using win::Locked;

// Shared by the window procedures and the steps of start-up and shutdown. runProgram resets it, so
// a second run in one process does not meet handles from the first.
ProgramState program;

namespace {

// Windows of kinds whose own behaviour comes with the record display and the
// session windows: until then they behave as plain windows (no code of ours
// runs here: nothing to guard).
LRESULT CALLBACK plainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

struct ClassEntry {
  // The table in registraClassi fills these fields by position, so their order must match its
  // rows.
  const char* name;
  UINT style;
  int extraSlots;        // window longs, each pointer-sized
  const char* icon;      // a resource of the program, or nullptr
  bool applicationIcon;  // the system application icon
  HBRUSH background;
  WNDPROC procedure;
  bool beepOnFailure;
};

bool registerClass(HINSTANCE instance, const ClassEntry& entry) {
  WNDCLASSA wc{};
  wc.style = entry.style;
  wc.lpfnWndProc = entry.procedure;
  // Windows counts the extra room in bytes: 3 slots are 24 bytes where a pointer has 8. A class
  // whose windows use a slot beyond its number here fails to store it.
  wc.cbWndExtra = entry.extraSlots * static_cast<int>(sizeof(LONG_PTR));
  wc.hInstance = instance;
  wc.hIcon = entry.icon ? LoadIconA(instance, entry.icon) : nullptr;
  // The system icon steps in when the named one cannot be loaded or when the entry asks for it;
  // other classes stay without an icon.
  if (!wc.hIcon && (entry.applicationIcon || entry.icon)) wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = entry.background;
  wc.lpszClassName = entry.name;
  if (RegisterClassA(&wc)) return true;
  if (GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;  // a second run in one process
  if (entry.beepOnFailure) MessageBeep(0);
  return false;
}

// A superclass of the system edit control under `name`.
bool registerEditClass(HINSTANCE instance, const char* name, bool parentDc) {
  WNDCLASSA wc{};
  // Copies the whole system class, window procedure and extra bytes included, so the new class
  // behaves as an edit control; only owner, name and perhaps the style change.
  if (!GetClassInfoA(nullptr, "edit", &wc)) return false;
  wc.hInstance = instance;
  wc.lpszClassName = name;
  if (parentDc) wc.style |= CS_PARENTDC;
  if (RegisterClassA(&wc)) return true;
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Null for a language without a library, on which runProgram reports the error and stops.
const char* resourceLibraryFor(int32_t language) {
  switch (language) {
    case kLanguageItalian:
      return "pelith.dll";
    case kLanguageEnglish:
      return "sanvith.dll";
    case kLanguageGreek:
      return "morvith.dll";
    default:
      return nullptr;
  }
}

}  // namespace

// The caller names the handle field by a pointer to member, as in
// sessionText(&SessioneDB::localRoot). The text is a copy that outlives the lock, and is empty
// without a session.
std::string sessionText(HGLOBAL SessioneDB::*field) {
  Locked<SessioneDB> s(program.session);
  return s ? win::blockText(s.get()->*field) : std::string();
}

BOOL registraClassi(HINSTANCE instance) {
  const HBRUSH lightGrey = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  const HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  // Static, so it is made once per process and stays alive as long as the registered class paints
  // with it.
  static HBRUSH pictureBrush = CreateSolidBrush(0xC0C0C0);
  const ClassEntry classes[] = {
      {kFrameClass, CS_HREDRAW | CS_VREDRAW, 3, "atolm", true, lightGrey, FrameProc, false},
      {"SessionClass", CS_HREDRAW | CS_VREDRAW, 2, "session", true, white, SessionWndProc, false},
      {"Cl_QUERY", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, 5, "queryicon", true, white, QueryWndProc, false},
      {"IMG_QUERY", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, 2, "queryicon", true, white, plainWindowProc, false},
      {"WaitClass", 0, 0, nullptr, false, white, WaitProc, false},
      {"TextPopUpClass", CS_HREDRAW | CS_VREDRAW, 2, "TextDoc", true, white, TextPopUpWndProc, false},
      {"ClasseFigura", CS_HREDRAW | CS_VREDRAW, 1, nullptr, false, pictureBrush, pictures::FiguraWndProc, false},
      {"ImgClass", 0, 1, nullptr, false, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), pictures::ImgWndProc,
       false},
      {"ImgTextClass", 0, 0, nullptr, false, white, plainWindowProc, false},
      {"DataClass", CS_HREDRAW | CS_VREDRAW, 0, nullptr, true, white, display::DataWndProc, true},
      {"ToolbarClass", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, 3, nullptr, true, lightGrey, pictures::ToolbarWndProc,
       true},
  };
  // The first class that fails ends start-up; those registered before it are left in place, which
  // a later run accepts.
  for (const ClassEntry& entry : classes) {
    if (!registerClass(instance, entry)) return FALSE;
  }
  if (!registerEditClass(instance, "EditDef", true)) return FALSE;
  if (!registraEditExp(instance)) return FALSE;
  if (!registerEditClass(instance, "EditStructClass", false)) {
    MessageBeep(0);
    return FALSE;
  }
  return TRUE;
}

// The frame comes before the session block, because reading the paths, the settings and the tables
// takes its handle.
BOOL creaFrame(HINSTANCE instance) {
  program.frame =
      CreateWindowExA(WS_EX_WINDOWEDGE, kFrameClass, kFrameTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!program.frame) return FALSE;
  SetWindowLongPtrA(program.frame, kFrameActiveSession, 0);
  SetWindowLongPtrA(program.frame, kFrameSessionCount, 0);
  SetWindowLongPtrA(program.frame, kFrameSessionList, 0);
  // Shown at once, before the rest of start-up, so the user sees the empty frame while the session
  // is being read.
  ShowWindow(program.frame, SW_SHOWMAXIMIZED);
  UpdateWindow(program.frame);
  return TRUE;
}

BOOL inizializzaSessione() {
  // Zeroed, because rilasciaSessione frees whatever handle is not null: a block filled halfway can
  // then be released at each failure below.
  HGLOBAL session = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(SessioneDB));
  if (!session) return FALSE;
  // Published before anything is read, since rilasciaSessione finds the block through
  // program.session.
  program.session = session;
  const HWND frame = program.frame;
  if (leggiPath(frame, session) <= 0) {
    rilasciaSessione();
    return FALSE;
  }
  HGLOBAL ini = leggiIni(frame, session);
  if (!ini) {
    rilasciaSessione();
    return FALSE;
  }
  {
    Locked<char> text(ini);
    Locked<SessioneDB> s(session);
    if (text && s) {
      const SIZE_T size = GlobalSize(ini);
      // The read stops at a terminator, at kIniOwnerMax or at the end of the block, whichever
      // comes first, so a short file is not read past its end.
      std::string owner(text.get(), strnlen(text.get(), size < kIniOwnerMax ? size : kIniOwnerMax));
      std::string language;
      if (size > kIniLanguageOffset) {
        language.assign(text.get() + kIniLanguageOffset,
                        strnlen(text.get() + kIniLanguageOffset, size - kIniLanguageOffset));
      }
      const int code = languageCodeForName(language.c_str());
      // An unknown language name leaves the field as it was; runProgram later stops if no resource
      // library matches it.
      if (code != 0) s->language = code;
      lstrcpynA(s->owner, owner.c_str(), sizeof(s->owner));
      if (code == kLanguageGreek) {
        char layout[16];
        // The two layouts are loaded as "00000409" and then "00000408". Each call activates its
        // layout, so the second, the Greek one, is in force at the end.
        wsprintfA(layout, "%08lx", 0x409L);
        LoadKeyboardLayoutA(layout, KLF_ACTIVATE);
        wsprintfA(layout, "%08lx", 0x408L);
        LoadKeyboardLayoutA(layout, KLF_ACTIVATE);
      }
    }
  }
  // Freed after the scope above has ended, because its lock holds a pointer into this block.
  GlobalFree(ini);
  if (CaricaTabella(frame, session) <= 0 || leggiOpzioni(session) <= 0) {
    rilasciaSessione();
    return FALSE;
  }
  // Each allocation is tried only if the one before worked, so a fields handle that is not null
  // proves all three. Until the session takes them over below, each failure has to free them by
  // hand.
  HGLOBAL work = win::allocBlock(24);
  HGLOBAL list = work ? win::allocBlock(sizeof(DatabaseAperto)) : nullptr;
  HGLOBAL fields = list ? win::allocBlock(100 * sizeof(TabellaCampi)) : nullptr;
  if (!fields) {
    if (work) GlobalFree(work);
    if (list) GlobalFree(list);
    messErrore("G001", "", session);
    rilasciaSessione();
    return FALSE;
  }
  Locked<SessioneDB> s(session);
  if (!s) {
    GlobalFree(work);
    GlobalFree(list);
    GlobalFree(fields);
    rilasciaSessione();
    return FALSE;
  }
  s->workBlock = work;
  s->databaseList = list;
  s->fieldTable = fields;
  LOGFONTA& font = s->queryFont;
  font = LOGFONTA{};
  // Negative, so Windows matches the height of the characters and not that of the whole line cell.
  font.lfHeight = -17;
  font.lfWeight = 400;
  font.lfCharSet = s->language == kLanguageGreek ? GREEK_CHARSET : ANSI_CHARSET;
  font.lfOutPrecision = 3;
  font.lfClipPrecision = 2;
  font.lfQuality = 1;
  font.lfPitchAndFamily = 0x12;
  lstrcpyA(font.lfFaceName, "Times New Roman");
  s->fontSetting = 0;
  return TRUE;
}

// Frees all that hangs on the session and then the block itself. Calling it again does nothing, as
// program.session is null by then, so the failure paths need not know who has released it.
void rilasciaSessione() {
  HGLOBAL session = program.session;
  if (!session) return;
  {
    Locked<SessioneDB> s(session);
    if (s) {
      if (s->fieldTable) {
        // The blocks owned by the entries go before the table, which holds the only handles to
        // them used here.
        for (TabellaCampi& e : win::FieldTableView(s->fieldTable)) {
          if (e.dictionary) GlobalFree(e.dictionary);
          if (e.subFields) GlobalFree(e.subFields);
        }
        GlobalFree(s->fieldTable);
        s->fieldTable = nullptr;
      }
      liberaDatabase(s->optionChain);
      s->optionChain = nullptr;
      if (s->layout) GlobalFree(s->layout);
      s->layout = nullptr;
      for (HGLOBAL* h : {&s->localRoot, &s->databaseRoot, &s->programFolder, &s->workBlock}) {
        if (*h) GlobalFree(*h);
        *h = nullptr;
      }
      // The list of opened databases: every node after the head, then the head.
      HGLOBAL node = s->databaseList;
      while (node) {
        HGLOBAL next = nullptr;
        {
          // The link is copied and the lock ended before the node is freed; afterwards it could no
          // longer be read.
          Locked<DatabaseAperto> n(node);
          if (n) next = n->next;
        }
        GlobalFree(node);
        node = next;
      }
      s->databaseList = nullptr;
      if (s->decodeTree) freeRamo(s->decodeTree);
      s->decodeTree = nullptr;
      win::releaseCommitted(s->currentResult);
      win::releaseCommitted(s->previousResult);
      s->currentResult = nullptr;
      s->previousResult = nullptr;
      // unlockDB takes the session handle, so it has to run before the block is freed.
      if (s->databaseLock) unlockDB(session);
    }
  }
  GlobalFree(session);
  program.session = nullptr;
}

// Failure is reported in two ways: FALSE keeps runProgram from going on with the command line and
// accelerators, and the quit message posted ends its loop at once.
BOOL avvioProgramma(HWND frame) {
  // Drive errors, such as a missing disk, come back as failed calls instead of a system message
  // box.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  HGLOBAL session = program.session;
  initLib(frame, program.instance, session);
  int32_t language = 0;
  {
    Locked<SessioneDB> s(session);
    if (s) language = s->language;
  }
  if (language != kLanguageGreek) {
    // Returns at once, the dialog being modeless. Its timer needs messages to be read, so it may
    // stay up until the loop runs.
    program.splash = CreateDialogParamA(program.resources, "Benvenuto", frame, BenvenutoProc, 0);
  }
  program.menu = LoadMenuA(program.resources, "MainMenu");
  {
    Locked<SessioneDB> s(session);
    // A second reference for code that has only the session. program.menu remains the owner, so
    // this one is cleared before the session is released.
    if (s) s->mainMenu = program.menu;
  }
  SetMenu(frame, program.menu);

  // Leaves the frame and the menu standing; runProgram destroys them after its loop has read the
  // quit message.
  auto fail = [&]() {
    {
      Locked<SessioneDB> s(program.session);
      if (s) s->mainMenu = nullptr;
    }
    rilasciaSessione();
    PostQuitMessage(0);
    return FALSE;
  };

  // The query log of this run starts empty.
  const std::string local = sessionText(&SessioneDB::localRoot);
  const std::string logName = local + "\\flog.log";
  HANDLE log = CreateFileA(logName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) {
    messErrore("F002", "FLOG.LOG", session);
    return fail();
  }
  CloseHandle(log);

  if (criptoAlbero(session) <= 0) return fail();

  {
    // The library has to stay loaded while its function runs, so the login and what depends on it
    // share this block.
    win::LoadedLibrary gardel(kGardelFile, session);
    if (!gardel) return fail();
    auto login = gardel.get<PFN_testPassword>("testPassword");
    if (!login) return fail();
    if (login(frame, session) <= 0) return fail();
    // The commands named here are switched on only with this permission; without it they keep the
    // state the menu resource gave them.
    if (testAutorizzazioneComando(7, FALSE) > 0) {
      EnableMenuItem(GetSubMenu(program.menu, kQueryMenu), CMD_THESAURI_LINKING, MF_BYCOMMAND | MF_ENABLED);
      HMENU superUser = GetSubMenu(program.menu, kSuperUserMenu);
      // A submenu has no command id, so it is addressed by position, unlike the commands below.
      EnableMenuItem(superUser, kDefineSubMenu, MF_BYPOSITION | MF_ENABLED);
      for (int id : {CMD_DEFINITION_PROGRAM, CMD_HIERARCHIC_THESAURUS, CMD_SYNONYM_THESAURUS, CMD_STOPWORD_DICTIONARY,
                     CMD_TABLE_DICTIONARY, CMD_PERMISSIONS, CMD_RESET_PERMISSIONS}) {
        EnableMenuItem(superUser, id, MF_BYCOMMAND | MF_ENABLED);
      }
    }
    CheckMenuItem(GetSubMenu(program.menu, kViewMenu), CMD_TOOLBAR, MF_BYCOMMAND | MF_CHECKED);
  }
  DrawMenuBar(frame);

  int32_t openAtStart = 0;
  {
    Locked<SessioneDB> s(session);
    if (s) openAtStart = s->openAtStart;
  }
  // The session is not released here: runProgram does that after the quit message has ended its
  // loop.
  if (openAtStart == 1 && leggiInfo(frame, session) == 0) {
    PostQuitMessage(0);
    return FALSE;
  }
  return TRUE;
}

// The windows go first, while the session they use still exists. The work file comes next because
// its folder is read from the session, then the session and at last the menu.
void chiudiDatabase(HWND first, HWND second) {
  if (first) DestroyWindow(first);
  if (second) DestroyWindow(second);
  if (program.splash && IsWindow(program.splash)) DestroyWindow(program.splash);
  program.splash = nullptr;
  if (program.session) {
    const std::string local = sessionText(&SessioneDB::localRoot);
    // With an empty root the name would become "\docarray", a file at the top of the current
    // drive, so nothing is deleted then.
    if (!local.empty()) DeleteFileA((local + "\\docarray").c_str());
    {
      Locked<SessioneDB> s(program.session);
      if (s) s->mainMenu = nullptr;
    }
    rilasciaSessione();
  }
  if (program.menu) {
    // Taken off the frame first: a menu still attached is destroyed along with its window, and
    // would be destroyed twice.
    if (program.frame) SetMenu(program.frame, nullptr);
    DestroyMenu(program.menu);
    program.menu = nullptr;
  }
}

// Runs the steps in the order of their needs: classes, frame, session, the resource library its
// language selects, then menu and login. The result is the quit code, or 0 when start-up ends
// before the loop.
int runProgram(HINSTANCE instance, LPSTR commandLine, int show) {
  program = ProgramState{};
  program.instance = instance;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  if (!registraClassi(instance)) return 0;
  if (!creaFrame(instance)) return 0;
  // The way out when the loop has not been entered: what exists of the frame and the images is
  // destroyed, and the caller has dealt with the session and the library.
  auto endWithoutLoop = [&]() {
    if (program.frame) DestroyWindow(program.frame);
    if (program.toolbarImages) ImageList_Destroy(program.toolbarImages);
    program.toolbarImages = nullptr;
    program.frame = nullptr;
    // The frame's destroy posted a quit message that no loop will read.
    MSG m;
    while (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    return 0;
  };
  if (!inizializzaSessione()) return endWithoutLoop();

  int32_t language = 0;
  {
    Locked<SessioneDB> s(program.session);
    if (s) language = s->language;
  }
  const char* library = resourceLibraryFor(language);
  if (!library) {
    messErrore("Q048", "", program.session);
    rilasciaSessione();
    return endWithoutLoop();
  }
  // Loaded before avvioProgramma, which takes the splash and the menu from it.
  program.resources = LoadLibraryA(library);
  if (!program.resources) {
    messErrore("G007", "delle risorse", program.session);
    rilasciaSessione();
    return endWithoutLoop();
  }
  {
    Locked<SessioneDB> s(program.session);
    if (s) s->resourceLibrary = program.resources;
  }
  setFrameToolbarImages();
  HACCEL accelerators = nullptr;
  // After a failure the loop below is still entered; it finds the quit message posted and falls
  // through to the common shutdown.
  if (avvioProgramma(program.frame)) {
    ContieneOCX(instance, nullptr, commandLine, show);
    // leggiRigaComando is called only for a command line that is not empty; a refusal ends the
    // program without entering the loop.
    if (commandLine && commandLine[0] && !leggiRigaComando(commandLine)) {
      rilasciaSessione();
      FreeLibrary(program.resources);
      program.resources = nullptr;
      return endWithoutLoop();
    }
    accelerators = LoadAcceleratorsA(program.resources, "Acceleratori");
  }
  MSG message;
  int code = 0;
  while (true) {
    // 0 stands for the quit message and gives the exit code. -1 is an error that leaves no message
    // to dispatch, so the loop ends with code 0.
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      code = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) break;
    // Each filter may use up the message: first the scanner's, then the accelerators. What is left
    // goes on to the windows.
    if (filtroTwain(&message)) continue;
    if (accelerators && program.frame && TranslateAcceleratorA(program.frame, accelerators, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (program.frame && IsWindow(program.frame)) {
    // A start-up that failed leaves the frame standing: it goes without its close steps.
    SetMenu(program.frame, nullptr);
    DestroyWindow(program.frame);
    while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  program.frame = nullptr;
  rilasciaTwain();
  // A failed start or chiudiDatabase may have released the session and the menu already, hence the
  // tests.
  if (program.session) rilasciaSessione();
  if (program.menu) {
    DestroyMenu(program.menu);
    program.menu = nullptr;
  }
  // Comes last, after the windows and the menu that were made from its resources.
  if (program.resources) FreeLibrary(program.resources);
  program.resources = nullptr;
  return code;
}

}  // namespace tolmeris::frame
