// Drives the setup programs as a user would, in a Wine prefix of their own
// (tools/setup-road): the installer's wizard to its end, the checks of what
// it left, the suite's programs started from the program folder, dravost.
// Each command prints what it found wrong and exits with 1, else 0.
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "program_driver.h"
#include "tolmeris/ids/setup_ids.h"

namespace {

using tolmeris::driver::nowMs;

// Counts the failed checks of one run. A failed check does not end the command by itself, so one
// run can report several faults before the count becomes exit code 1.
int failures = 0;

// Only records the fault and returns. A caller that cannot go on has to return by itself.
void fail(const std::string& what) {
  std::printf("FAIL: %s\n", what.c_str());
  ++failures;
}

// Travels through EnumThreadWindows as an LPARAM, so it must outlive that call; `found` stays null
// when no window matched.
struct Search {
  std::string title;
  HWND found = nullptr;
};

// Returning FALSE ends the enumeration at the first match. waitTitled ignores what
// EnumThreadWindows returns and looks at `found` instead.
BOOL CALLBACK findTitled(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  // Dialogs and message boxes only: the installer's main window is
  // "Tolmeris - Setup" too.
  char title[256] = {}, kind[64] = {};
  GetClassNameA(hwnd, kind, sizeof kind);
  // "#32770" is the window class Windows gives to dialogs and message boxes. GetWindowTextA
  // returns 0 for an empty caption, so an untitled dialog never matches.
  if (IsWindowVisible(hwnd) && std::string(kind) == "#32770" && GetWindowTextA(hwnd, title, sizeof title) &&
      s->title == title) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// A visible dialog of the thread with this title; nullptr after 60 s.
HWND waitTitled(DWORD thread, const std::string& title) {
  // The deadline is set once, before the loop, and tested after a look. At least one look
  // therefore takes place, and the rounds come about 100 ms apart.
  const double end = nowMs() + 60000;
  for (;;) {
    Search s{title};
    // Looks at the windows of one thread, so a dialog with the same caption in another process is
    // not taken for this one.
    EnumThreadWindows(thread, findTitled, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    if (nowMs() >= end) return nullptr;
    Sleep(100);
  }
}

// Gives at most 2047 characters, and an empty string when the control does not exist, because the
// buffer starts zeroed.
std::string textOf(HWND window, int control) {
  char text[2048] = {};
  GetDlgItemTextA(window, control, text, sizeof text);
  return text;
}

// With SETUP_ROAD_SHOTS naming a folder, asks tools/setup-road for a picture
// of the screen: a file NAME.wait there, which the script removes once it has
// taken the picture.
void shot(const char* name) {
  char folder[MAX_PATH] = {};
  // The call returns 0 when the variable is unset, which makes each shot a no-op in a run without
  // pictures.
  if (!GetEnvironmentVariableA("SETUP_ROAD_SHOTS", folder, MAX_PATH)) return;
  Sleep(700);  // the window paints itself
  const std::string marker = std::string(folder) + "\\" + name + ".wait";
  // The marker is closed at once, since an open handle without sharing would keep the script from
  // deleting it.
  CloseHandle(CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  // A script that does not answer costs 30 s here and is not counted as a failure.
  const double end = nowMs() + 30000;
  while (GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES && nowMs() < end) Sleep(100);
}

void click(HWND dialog, int button) {
  // Posted, not sent: the button's handler may open a message box and stay in its modal loop, and
  // a sent message would block this driver, which is the one that has to answer that box.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// Waits for a message box captioned "Tolmeris", checks that its text starts
// with `expected` and answers it with `button`.
bool answerBox(DWORD thread, const std::string& expected, int button, const char* caption = "Tolmeris") {
  // The caption must match in full. The installer's question about a missing disk file comes under
  // "Tolmeris - Setup", so installMissing passes that caption.
  HWND box = waitTitled(thread, caption);
  if (!box) {
    fail(std::string("no message box \"") + expected + "\"");
    return false;
  }
  // 0xFFFF is the control id of the text in a standard message box.
  std::string text = textOf(box, 0xFFFF);
  // rfind with position 0 can match only at the start, so this is a prefix test: "Indica la
  // societ" accepts whatever follows it. A wrong text is counted, but the box is still answered so
  // that the program can go on.
  if (text.rfind(expected, 0) != 0) fail("message box says \"" + text + "\", not \"" + expected + "\"");
  click(box, button);
  // Gives the answered box time to close. Without the pause, a following wait for the same caption
  // could find the old box again, as with the two questions in installMissing.
  Sleep(300);
  return true;
}

// The caller owns the process and thread handles in the result and hands them to finish, which
// closes them. An empty folder makes the program inherit the driver's current folder.
PROCESS_INFORMATION start(const std::string& program, const std::string& folder) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The quotes keep a path with spaces together as one argument. CreateProcess takes a writable
  // command line, hence line.data() below and not c_str().
  std::string line = "\"" + program + "\"";
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process))
    fail("cannot start " + program);
  return process;
}

// Waits up to 60 s and ends a program that hangs, which counts as a failure. Both handles are
// closed on return, so call it once for each started process, after the last use of its handles.
DWORD finish(PROCESS_INFORMATION& process) {
  DWORD code = 1;
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    fail("the program does not end");
    TerminateProcess(process.hProcess, 99);
  }
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// Reads a string value; a null name means the key's default value. Problems come back as text in
// angle brackets, so a comparison in expectValue fails and its message shows the reason.
std::string regValue(HKEY root, const std::string& key, const char* name) {
  HKEY opened;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return "<no key>";
  char value[1024] = {};
  // One byte is held back so that the zeroed array still ends in NUL when the stored value does
  // not. A value longer than 1023 bytes fails the query and reads as "<no value>".
  DWORD size = sizeof value - 1, type = 0;
  LONG result = RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(opened);
  if (result != ERROR_SUCCESS) return "<no value>";
  if (type != REG_SZ) return "<not REG_SZ>";
  // The stored size has to count the terminating NUL: "Tolmeris" must take 9 bytes. A value
  // written with 8 is reported here even though its text looks right.
  if (size != strlen(value) + 1) return "<length without NUL>";
  return value;
}

void expectValue(HKEY root, const std::string& key, const char* name, const std::string& expected) {
  std::string got = regValue(root, key, name);
  if (got != expected) fail(key + " \"" + (name ? name : "") + "\" is \"" + got + "\", not \"" + expected + "\"");
}

// Answers for folders as well as files, so expectFile can be given either.
bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void expectFile(const std::string& path) {
  if (!exists(path)) fail(path + " is missing");
}

// The current user's Programs folder in the Start menu, where checkInstalled looks for the
// shortcut. If the value cannot be read, the bracketed text becomes part of the path and the
// shortcut is reported missing.
std::string programsFolder() {
  return regValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                  "Programs");
}

// ---- Commands

int install(const std::string& media, const std::string& program, const std::string& database, bool previous) {
  auto process = start(media + "\\installer.exe", media);
  DWORD thread = process.dwThreadId;
  HWND welcome = waitTitled(thread, "Tolmeris - Benvenuto");
  // The comma expression records the fault, has finish wait for the installer or end it so that
  // none is left running, and returns 1.
  if (!welcome) return fail("no welcome dialog"), finish(process), 1;
  shot("installer-welcome");
  click(welcome, IDOK);
  if (previous) answerBox(thread, "E' stata trovata una precedente installazione", IDYES);
  HWND folders = waitTitled(thread, "Tolmeris - Cartella di installazione");
  if (!folders) return fail("no folder dialog"), finish(process), 1;
  // An exact comparison, letter case included, made before the field is overwritten further down.
  if (textOf(folders, IDC_SETUP_PROGRAM_FOLDER) != "c:\\tolmeris") fail("the program folder is not preset");
  shot("installer-folders");
  // Back to the welcome and forward again, as a user who changed their mind.
  click(folders, IDC_SETUP_BACK);
  // Looked up again, because the handle clicked earlier need not name a live window any more.
  welcome = waitTitled(thread, "Tolmeris - Benvenuto");
  if (!welcome) return fail("Precedente does not go back"), finish(process), 1;
  click(welcome, IDOK);
  if (previous) answerBox(thread, "E' stata trovata una precedente installazione", IDYES);
  folders = waitTitled(thread, "Tolmeris - Cartella di installazione");
  if (!folders) return fail("no folder dialog after Precedente"), finish(process), 1;
  SetDlgItemTextA(folders, IDC_SETUP_PROGRAM_FOLDER, program.c_str());
  SetDlgItemTextA(folders, IDC_SETUP_DATABASE_FOLDER, database.c_str());
  click(folders, IDOK);
  HWND owner = waitTitled(thread, "Tolmeris - Registrazione");
  if (!owner) return fail("no registration dialog"), finish(process), 1;
  SetDlgItemTextA(owner, IDC_SETUP_NAME, "Anna Rossi");
  shot("installer-registration");
  // An empty organisation must be refused with a message box while the registration dialog stays
  // open. The second attempt below uses the same `owner` handle and depends on that.
  SetDlgItemTextA(owner, IDC_SETUP_ORGANISATION, "");
  click(owner, IDOK);
  answerBox(thread, "Indica la societ", IDOK);
  SetDlgItemTextA(owner, IDC_SETUP_ORGANISATION, "Archivio di Stato");
  click(owner, IDOK);
  // Only for the picture. If the copy ends before the dialog is seen, this waits its 60 s and goes
  // on without counting a failure.
  if (waitTitled(thread, "Tolmeris - Copia file")) shot("installer-copy");
  // Takes the picture while the closing box is still open; answerBox then finds the same box again
  // and answers it.
  if (waitTitled(thread, "Tolmeris")) shot("installer-done");
  answerBox(thread, "Installazione terminata correttamente", IDOK);
  finish(process);
  return failures ? 1 : 0;
}

// A previous installation answered No: the installer ends at once.
int installRefused(const std::string& media) {
  auto process = start(media + "\\installer.exe", media);
  HWND welcome = waitTitled(process.dwThreadId, "Tolmeris - Benvenuto");
  if (!welcome) return fail("no welcome dialog"), finish(process), 1;
  click(welcome, IDOK);
  answerBox(process.dwThreadId, "E' stata trovata una precedente installazione", IDNO);
  // This wait is the check that the installer ends: if it is still running after 60 s, finish
  // counts a failure.
  finish(process);
  return failures ? 1 : 0;
}

// The wizard walked straight to the copy: welcome, the previous
// installation's question when there is one, the folders and the owner.
bool walkToCopy(DWORD thread, const std::string& program, const std::string& database, bool previous) {
  HWND welcome = waitTitled(thread, "Tolmeris - Benvenuto");
  if (!welcome) return fail("no welcome dialog"), false;
  click(welcome, IDOK);
  if (previous) answerBox(thread, "E' stata trovata una precedente installazione", IDYES);
  HWND folders = waitTitled(thread, "Tolmeris - Cartella di installazione");
  if (!folders) return fail("no folder dialog"), false;
  SetDlgItemTextA(folders, IDC_SETUP_PROGRAM_FOLDER, program.c_str());
  SetDlgItemTextA(folders, IDC_SETUP_DATABASE_FOLDER, database.c_str());
  click(folders, IDOK);
  HWND owner = waitTitled(thread, "Tolmeris - Registrazione");
  if (!owner) return fail("no registration dialog"), false;
  SetDlgItemTextA(owner, IDC_SETUP_NAME, "Anna Rossi");
  SetDlgItemTextA(owner, IDC_SETUP_ORGANISATION, "Archivio di Stato");
  click(owner, IDOK);
  return true;
}

// The four keys of an installation are gone (taken back after a failure).
void expectKeysTakenBack() {
  const std::string product = "Software\\VARDUIN\\Tolmeris\\2.1";
  const std::pair<HKEY, std::string> keys[] = {
      {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tolmeris"},
      {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tolmeris.exe"},
      {HKEY_LOCAL_MACHINE, product},
      {HKEY_CURRENT_USER, product}};
  for (const auto& [root, key] : keys) {
    HKEY opened;
    // A key that still opens was left behind. The handle is closed first, then the key is named in
    // the failure.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
      RegCloseKey(opened);
      fail(key + " was not taken back");
    }
  }
}

// Installing again while tolmeris.exe runs from the program folder: a file
// it holds cannot be replaced, and the installation's keys are taken back.
int installWhileRunning(const std::string& media, const std::string& program, const std::string& database) {
  auto suite = start(program + "\\tolmeris.exe", program);
  // The frame shows that the program is up and its file is in use. An installer started earlier
  // might replace the file before it is held.
  if (!tolmeris::driver::waitForFrame(60)) fail("tolmeris.exe shows no frame");
  auto process = start(media + "\\installer.exe", media);
  if (walkToCopy(process.dwThreadId, program, database, true)) {
    // The expected text stops after the folder's backslash, so the prefix test accepts whichever
    // file fails first.
    answerBox(process.dwThreadId, "Impossibile copiare il file " + program + "\\", IDOK);
    answerBox(process.dwThreadId, "L'installazione non", IDOK);
  }
  finish(process);
  // The suite is ended only after the installer, since its files must stay in use during the whole
  // copy.
  TerminateProcess(suite.hProcess, 0);
  finish(suite);
  expectKeysTakenBack();
  return failures ? 1 : 0;
}

// A media file that is not on the disk: asked for again until it is there
// (`hidden` is moved back to `name` after the second question), or, with
// `cancel`, until the user gives up, which takes the keys back.
int installMissing(const std::string& media, const std::string& program, const std::string& database,
                   const std::string& name, bool cancel) {
  // `name` must already have been renamed to NAME.hidden in the media folder. The walk passes
  // false for `previous`, so no earlier installation may be registered.
  auto process = start(media + "\\installer.exe", media);
  const DWORD thread = process.dwThreadId;
  if (walkToCopy(thread, program, database, false)) {
    const std::string asked = "Non trovato il file " + media + "\\" + name + ". Inserisci il disco 1";
    if (cancel) {
      answerBox(thread, asked, IDCANCEL, "Tolmeris - Setup");
      answerBox(thread, "L'installazione non", IDOK);
    } else {
      answerBox(thread, asked, IDOK, "Tolmeris - Setup");
      // The first OK was given with the file still absent, so a second question proves that the
      // installer looks again. The file is moved back before this box is answered, which lets the
      // next try succeed.
      HWND again = waitTitled(thread, "Tolmeris - Setup");
      if (!again) fail("the missing file is not asked for again");
      if (!MoveFileA((media + "\\" + name + ".hidden").c_str(), (media + "\\" + name).c_str()))
        fail("cannot put the missing file back");
      if (again) click(again, IDOK);
      answerBox(thread, "Installazione terminata correttamente", IDOK);
    }
  }
  finish(process);
  // Checked after the installer has ended, when it can no longer be removing keys.
  if (cancel) expectKeysTakenBack();
  return failures ? 1 : 0;
}

// After a second installation the office's catalogue is the office's.
int checkCatalogueKept(const std::string& database) {
  HANDLE file = CreateFileA((database + "\\tolm_000\\database").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  char bytes[64] = {};
  DWORD got = 0;
  ReadFile(file, bytes, sizeof bytes, &got, nullptr);
  CloseHandle(file);
  if (std::string(bytes, got) != "01Delibere            1") fail("the catalogue was replaced by the media's");
  return failures ? 1 : 0;
}

// Expects what install typed into the wizard, so it needs the same two folders. Both database
// paths in the registry must be the one database folder.
int checkInstalled(const std::string& program, const std::string& database) {
  const HKEY L = HKEY_LOCAL_MACHINE;
  const std::string product = "Software\\VARDUIN\\Tolmeris\\2.1";
  const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tolmeris";
  const std::string appPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tolmeris.exe";
  expectValue(L, uninstall, "DisplayName", "Tolmeris");
  expectValue(L, uninstall, "UninstallString", program + "\\dravost.exe");
  expectValue(L, appPaths, nullptr, program + "\\tolmeris.exe");
  expectValue(L, appPaths, "Path", program);
  expectValue(L, product, "path bd", database);
  expectValue(L, product, "path local", database);
  expectValue(L, product, "path exe", program);
  expectValue(L, product, "language", "Italiano");
  // Name and organisation are stored as one value, joined by "#".
  expectValue(HKEY_CURRENT_USER, product, "owner", "Anna Rossi#Archivio di Stato");
  for (const char* name : {"tolmeris.exe", "plandor.exe", "dravost.exe", "dravost.lst", "bastrel.dll", "bravok.dll",
                           "tressin.dll", "GEAR32SD.dll", "kelnot.dll"})
    expectFile(program + "\\" + name);
  for (const char* name : {"tolm_000\\fmsgita.fus", "tolm_000\\fmsging.fus", "tolm_000\\fmsggre.fus",
                           "tolm_000\\database", "tolm_000\\stopword.ths", "car"})
    expectFile(database + "\\" + name);
  expectFile(programsFolder() + "\\Tolmeris.lnk");
  std::string server = regValue(HKEY_CLASSES_ROOT, "CLSID\\{1A052FA0-5C0E-11D1-BB3E-00805A15478A}\\InprocServer32",
                                nullptr);
  // Looks for the file name and the program folder separately, so the path may have more around
  // them, but the letter case of both must match.
  if (server.find("bravok.dll") == std::string::npos || server.find(program) == std::string::npos)
    fail("bravok is not registered from the program folder: \"" + server + "\"");
  return failures ? 1 : 0;
}

int runSuite(const std::string& program) {
  auto suite = start(program + "\\tolmeris.exe", program);
  HWND frame = tolmeris::driver::waitForFrame(60);
  if (!frame) {
    fail("tolmeris.exe shows no frame");
  } else {
    char title[256] = {};
    GetWindowTextA(frame, title, sizeof title);
    std::printf("frame: %s\n", title);
    // Closes the suite as a user would, and the exit code is then expected to be 0. Without a
    // frame nothing closes it, and finish ends it after 60 s.
    PostMessageA(frame, WM_CLOSE, 0, 0);
  }
  if (DWORD code = finish(suite); code != 0) fail("tolmeris.exe ends with " + std::to_string(code));
  auto definition = start(program + "\\plandor.exe", program);
  const double end = nowMs() + 60000;
  HWND window = nullptr;
  while (!window && nowMs() < end) {
    Sleep(200);
    // Goes through the top-level windows of the whole desktop and matches by process id, so
    // neither the caption nor the thread matters. Any visible window of plandor.exe will do.
    for (HWND w = GetTopWindow(nullptr); w; w = GetNextWindow(w, GW_HWNDNEXT)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid == definition.dwProcessId && IsWindowVisible(w)) window = w;
    }
  }
  if (!window) fail("plandor.exe shows no window");
  // Only the window was to be shown, so the program is ended by force and its exit code is not
  // judged.
  TerminateProcess(definition.hProcess, 0);
  finish(definition);
  return failures ? 1 : 0;
}

// The office's own database: a folder of its own and the catalogue naming it.
int defineDatabase(const std::string& database) {
  CreateDirectoryA((database + "\\tolm_001").c_str(), nullptr);
  HANDLE file = CreateFileA((database + "\\tolm_001\\fdef.def").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                            nullptr);
  DWORD written = 0;
  WriteFile(file, "definition", 10, &written, nullptr);
  CloseHandle(file);
  file = CreateFileA((database + "\\tolm_000\\database").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                     nullptr);
  const char record[] = "01Delibere            1";
  // 23 bytes are 10 for "01Delibere", 12 spaces and the final "1"; the array's NUL is left out.
  // checkCatalogueKept compares with the same text, so change both together.
  WriteFile(file, record, 23, &written, nullptr);
  CloseHandle(file);
  return 0;
}

// With `installed` false it runs dravost.exe when the registry keys are already gone and expects
// an error box in place of the warning. The program must still be startable from the folder in
// both cases.
int uninstallWith(const std::string& program, bool installed) {
  auto process = start(program + "\\dravost.exe", program);
  if (!installed) {
    answerBox(process.dwThreadId, "Errore nel registry", IDOK);
    finish(process);
    return failures ? 1 : 0;
  }
  HWND warning = waitTitled(process.dwThreadId, "Tolmeris - Disinstallazione");
  if (!warning) return fail("no warning dialog"), finish(process), 1;
  // Searched anywhere in the text, unlike the prefix test for message boxes.
  if (textOf(warning, IDC_UNINSTALL_TEXT).find("I database definiti") == std::string::npos)
    fail("the warning does not say that the databases stay");
  shot("dravost-warning");
  click(warning, IDOK);
  answerBox(process.dwThreadId, "Disinstallazione terminata correttamente", IDOK);
  finish(process);
  return failures ? 1 : 0;
}

// What the office made, a definition and a changed catalogue, must outlive the uninstaller, while
// the installer's own data must be gone.
int checkDatabaseKept(const std::string& database) {
  expectFile(database + "\\tolm_001\\fdef.def");
  expectFile(database + "\\tolm_000\\database");
  for (const char* gone : {"tolm_000\\fmsgita.fus", "tolm_000\\stopword.ths", "car"})
    if (exists(database + "\\" + gone)) fail(database + "\\" + gone + " is still there");
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered: what a driver that crashes had printed is not lost.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  // A missing argument reads as an empty string and does not index past the end; without a fifth
  // word, for example, "install" runs as a first installation.
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };
  const std::string command = arg(0);
  if (command == "install") return install(arg(1), arg(2), arg(3), arg(4) == "again");
  if (command == "install-refused") return installRefused(arg(1));
  if (command == "install-while-running") return installWhileRunning(arg(1), arg(2), arg(3));
  if (command == "install-missing") return installMissing(arg(1), arg(2), arg(3), arg(4), false);
  if (command == "install-missing-cancel") return installMissing(arg(1), arg(2), arg(3), arg(4), true);
  if (command == "check-catalogue-kept") return checkCatalogueKept(arg(1));
  if (command == "check-installed") return checkInstalled(arg(1), arg(2));
  if (command == "run-suite") return runSuite(arg(1));
  if (command == "define-database") return defineDatabase(arg(1));
  if (command == "uninstall") return uninstallWith(arg(1), true);
  if (command == "uninstall-again") return uninstallWith(arg(1), false);
  if (command == "check-database-kept") return checkDatabaseKept(arg(1));
  std::printf("usage: setup_road_driver install|check-installed|run-suite|define-database|uninstall|"
              "uninstall-again|check-database-kept ...\n");
  // 2 tells an unknown command from a failed check, which gives 1.
  return 2;
}
