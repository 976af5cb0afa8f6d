// installer.exe: the wizard that installs the suite from its media.
#include <windows.h>

#include <commctrl.h>
#include <objidl.h>
#include <shlobj.h>

#include <string>

#include "file_list.h"
#include "install_files.h"
#include "install_plan.h"
#include "registry.h"
#include "setup_window.h"
#include "tolmeris/ids/setup_ids.h"

namespace tolmeris::setup {
namespace {

// Everything the wizard gathers before and during the installation. The dialogs store their
// answers here and install reads them afterwards.
struct Installer {
  RegistryRoots roots;
  SetupFolders folders;
  // The folders as typed, shown again when the dialog reopens; the copies in folders end in a
  // backslash for joining to file names.
  std::string program = "c:\\tolmeris", database = "c:\\tolmeris";
  std::string name, organisation;
  std::vector<MediaFile> files;
  // Collects what this run creates, from the first folder made for dravost.exe to the last
  // registered module.
  InstalledList made;
  // The folder field that last had the focus, which is the one Browse fills.
  int browseFor = IDC_SETUP_PROGRAM_FOLDER;
};

// Dialog procedures and the window's run function have no parameter for the state, so they reach
// WinMain's local object through this pointer.
Installer* installer = nullptr;

// Text beyond 511 characters is cut to fit the buffer, and a control that cannot be read gives an
// empty string.
std::string controlText(HWND dialog, int id) {
  char buffer[512] = {};
  GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
  return buffer;
}

// ---- Dialog 101: welcome
INT_PTR CALLBACK welcomeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return guardSetupDialog(dialog, [&]() -> INT_PTR {
    if (handleDialogFrame(dialog, message)) return TRUE;
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
      EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    }
    return FALSE;
  });
}

// ---- Dialog 104: folders
int CALLBACK browseCallback(HWND browser, UINT message, LPARAM lParam, LPARAM) {
  if (message == BFFM_SELCHANGED) {
    char path[MAX_PATH] = {};
    // A selection without a file system path, such as a virtual folder, shows a text from the
    // resources instead.
    std::string status = SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path) ? std::string(path)
                                                                                             : text(IDS_SETUP_VIRTUAL);
    // SendMessageA returns only after the browser has handled the text, so the local string lives
    // long enough.
    SendMessageA(browser, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(status.c_str()));
  } else if (message == BFFM_INITIALIZED) {
    SetWindowTextA(browser, text(IDS_SETUP_BROWSE_TITLE).c_str());
  }
  return 0;
}

void browse(HWND dialog) {
  // Kept in a named variable because lpszTitle only points at the characters, which must last
  // until the folder dialog closes.
  const std::string prompt =
      text(installer->browseFor == IDC_SETUP_PROGRAM_FOLDER ? IDS_SETUP_BROWSE_PROGRAM : IDS_SETUP_BROWSE_DATABASE);
  BROWSEINFOA info{};
  info.hwndOwner = dialog;
  info.lpszTitle = prompt.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  info.lpfn = browseCallback;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  if (!chosen) return;
  char path[MAX_PATH] = {};
  if (SHGetPathFromIDListA(chosen, path)) SetDlgItemTextA(dialog, installer->browseFor, path);
  // The shell allocates the item list and the caller has to free it, whether or not it could be
  // turned into a path.
  CoTaskMemFree(chosen);
}

INT_PTR CALLBACK foldersProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return guardSetupDialog(dialog, [&]() -> INT_PTR {
    if (handleDialogFrame(dialog, message)) return TRUE;
    switch (message) {
      case WM_INITDIALOG:
        SetDlgItemTextA(dialog, IDC_SETUP_PROGRAM_FOLDER, installer->program.c_str());
        SetDlgItemTextA(dialog, IDC_SETUP_DATABASE_FOLDER, installer->database.c_str());
        SetFocus(GetDlgItem(dialog, IDC_SETUP_PROGRAM_FOLDER));
        // FALSE tells the dialog manager to keep the focus just set; TRUE would let it choose the
        // control itself.
        return FALSE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_SETUP_PROGRAM_FOLDER:
          case IDC_SETUP_DATABASE_FOLDER:
            // Clicking Browse moves the focus to the button, so the field has to be remembered
            // while it still has the focus.
            if (HIWORD(wParam) == EN_SETFOCUS) installer->browseFor = LOWORD(wParam);
            return TRUE;
          case IDC_SETUP_BROWSE:
            browse(dialog);
            return TRUE;
          case IDOK: {
            std::string program = controlText(dialog, IDC_SETUP_PROGRAM_FOLDER);
            std::string database = controlText(dialog, IDC_SETUP_DATABASE_FOLDER);
            // Each problem leaves the dialog open with the typed text in place; the state changes
            // only once both folders have passed.
            switch (checkFolders(program, database)) {
              case FolderProblem::emptyProgramFolder:
                messageBox(dialog, text(IDS_SETUP_EMPTY_PROGRAM), MB_OK | MB_ICONEXCLAMATION);
                return TRUE;
              case FolderProblem::emptyDatabaseFolder:
                messageBox(dialog, text(IDS_SETUP_EMPTY_DATABASE), MB_OK | MB_ICONEXCLAMATION);
                return TRUE;
              case FolderProblem::none:
                break;
            }
            installer->program = program;
            installer->database = database;
            installer->folders.program = withFinalBackslash(program);
            installer->folders.database = withFinalBackslash(database);
            EndDialog(dialog, IDOK);
            return TRUE;
          }
          case IDC_SETUP_BACK:
          case IDCANCEL:
            // Back and Cancel end with their own ids, which answerOf tells apart; text typed since
            // the dialog opened is dropped.
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
  });
}

// ---- Dialog 120: registration
INT_PTR CALLBACK ownerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return guardSetupDialog(dialog, [&]() -> INT_PTR {
    if (handleDialogFrame(dialog, message)) return TRUE;
    switch (message) {
      case WM_INITDIALOG: {
        // With 255 characters at most, either field fits whole in the buffer of controlText.
        SendDlgItemMessageA(dialog, IDC_SETUP_NAME, EM_LIMITTEXT, 255, 0);
        SendDlgItemMessageA(dialog, IDC_SETUP_ORGANISATION, EM_LIMITTEXT, 255, 0);
        std::string key = "Software\\Microsoft\\Windows NT\\CurrentVersion";
        // The NT family of Windows keeps the registered owner under the first key, the older
        // family under the second.
        if (!keyExists(installer->roots, RegistryRoot::localMachine, key)) key = "Software\\Microsoft\\Windows\\CurrentVersion";
        // Answers accepted earlier come first, so returning to this dialog shows them; the
        // registry is asked only for a field that is still empty.
        std::string name = installer->name, organisation = installer->organisation;
        if (name.empty()) readValue(installer->roots, RegistryRoot::localMachine, key, "RegisteredOwner", &name);
        if (organisation.empty())
          readValue(installer->roots, RegistryRoot::localMachine, key, "RegisteredOrganization", &organisation);
        SetDlgItemTextA(dialog, IDC_SETUP_NAME, name.c_str());
        SetDlgItemTextA(dialog, IDC_SETUP_ORGANISATION, organisation.c_str());
        return TRUE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK: {
            std::string name = controlText(dialog, IDC_SETUP_NAME);
            std::string organisation = controlText(dialog, IDC_SETUP_ORGANISATION);
            // A missing name or organisation keeps the dialog open and puts the cursor in the
            // field to fill.
            switch (checkOwner(name, organisation)) {
              case OwnerProblem::emptyName:
                MessageBeep(MB_ICONEXCLAMATION);
                messageBox(dialog, text(IDS_SETUP_EMPTY_NAME), MB_OK | MB_ICONEXCLAMATION);
                SetFocus(GetDlgItem(dialog, IDC_SETUP_NAME));
                return TRUE;
              case OwnerProblem::emptyOrganisation:
                MessageBeep(MB_ICONEXCLAMATION);
                messageBox(dialog, text(IDS_SETUP_EMPTY_ORGANISATION), MB_OK | MB_ICONEXCLAMATION);
                SetFocus(GetDlgItem(dialog, IDC_SETUP_ORGANISATION));
                return TRUE;
              case OwnerProblem::none:
                break;
            }
            installer->name = name;
            installer->organisation = organisation;
            EndDialog(dialog, IDOK);
            return TRUE;
          }
          case IDC_SETUP_BACK:
          case IDCANCEL:
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
  });
}

// ---- Dialog 118: the copy
constexpr UINT kStartCopy = WM_APP + 2;

// Takes the waiting keyboard and mouse input; true when the user asked to
// stop and confirmed.
bool userStops(HWND dialog) {
  // copyAll runs inside one message handler, so while it works the dialog's own loop does not
  // deliver clicks or keys. This takes them from the queue between files, and input other than
  // Escape or a press on Cancel is discarded.
  bool asked = false;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) asked = true;
  // The raw button press is looked for, since the button never gets the message and so sends no
  // WM_COMMAND.
  while (PeekMessageA(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE))
    if (msg.message == WM_LBUTTONDOWN && msg.hwnd == GetDlgItem(dialog, IDCANCEL)) asked = true;
  return asked && messageBox(dialog, text(IDS_SETUP_STOP_QUESTION), MB_YESNO | MB_ICONQUESTION,
                             "Tolmeris - Setup") == IDYES;
}

// Copies the files in list order and stops at the first refusal or failure. True requires the car
// folder as well as every file.
bool copyAll(HWND dialog) {
  const auto& files = installer->files;
  // Starting from the first file's disk avoids a prompt for the disk already in use: files on
  // disks 1, 1 and 2 ask once, before the third.
  int currentDisk = files.empty() ? 0 : files.front().disk;
  int64_t done = 0;
  for (const auto& file : files) {
    if (userStops(dialog)) return false;
    if (file.disk != currentDisk &&
        messageBox(dialog, textWith(IDS_SETUP_INSERT_DISK, file.disk), MB_OKCANCEL | MB_ICONINFORMATION,
                   "Tolmeris - Setup") == IDCANCEL)
      return false;
    CopyStep step = copyStep(installer->folders, file);
    SetDlgItemTextA(dialog, IDC_SETUP_FROM, step.source.c_str());
    SetDlgItemTextA(dialog, IDC_SETUP_TO, step.destination.c_str());
    // Counted before the copy, so the bar shows the current file as done while it is being
    // written. Files that are kept count too, which lets the bar reach its end.
    done += file.size;
    SendDlgItemMessageA(dialog, IDC_SETUP_PROGRESS, PBM_SETPOS, progressUnits(done), 0);
    UpdateWindow(dialog);
    CopyResult result = copyMediaFile(dialog, step, file.disk, &installer->made);
    if (result == CopyResult::cancelled || result == CopyResult::failed) return false;
    currentDisk = file.disk;
  }
  return makeFoldersFor(installer->folders.database + "car\\x", &installer->made);
}

INT_PTR CALLBACK copyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  static bool started = false;
  return guardSetupDialog(dialog, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        handleDialogFrame(dialog, message);
        // The flag is static and would keep its value from an earlier showing, in which case no
        // copy would start.
        started = false;
        // Range and position both go through progressUnits, so they share one scale.
        SendDlgItemMessageA(dialog, IDC_SETUP_PROGRESS, PBM_SETRANGE32, 0,
                            progressUnits(totalBytes(installer->files)));
        return TRUE;
      case WM_PAINT:
        handleDialogFrame(dialog, message);
        // The copy starts once the dialog has shown itself.
        if (!started) {
          started = true;
          // Posted instead of called, so that the paint handler returns first. Later paints find
          // started set and do not begin a second copy.
          PostMessageA(dialog, kStartCopy, 0, 0);
        }
        return TRUE;
      case kStartCopy:
        // The whole copy runs within this message, and its result becomes the dialog's result, on
        // which install decides whether to go on.
        EndDialog(dialog, copyAll(dialog) ? IDOK : IDCANCEL);
        return TRUE;
      case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        }
        break;
    }
    return FALSE;
  });
}

// ---- The installation
bool showWriteFailure(HWND window, RegistryWrite result) {
  // True means the write succeeded and nothing was shown, so callers can return as soon as they
  // get false.
  if (result == RegistryWrite::ok) return true;
  messageBox(window, text(result == RegistryWrite::cannotCreateKey ? IDS_SETUP_NO_RIGHTS : IDS_SETUP_REGISTRY_ERROR),
             MB_OK | MB_ICONSTOP);
  return false;
}

// The uninstall values are written first, so missing rights show up before any file is placed. The
// product's own values follow only once dravost.exe is in its folder.
bool registryAndUninstaller(HWND window) {
  const auto values = installValues(installer->folders, ownerText(installer->name, installer->organisation));
  if (!showWriteFailure(window, writeValues(installer->roots, values.uninstall))) return false;
  const std::string source = installer->folders.setup + "dravost.$";
  const std::string destination = installer->folders.program + "dravost.exe";
  // FALSE lets the copy replace an existing dravost.exe. The file is not noted in made, only the
  // folders created for it, because the uninstaller arranges its own removal.
  if (!makeFoldersFor(destination, &installer->made) || !CopyFileA(source.c_str(), destination.c_str(), FALSE)) {
    messageBox(window, textWith(IDS_SETUP_CANNOT_COPY, source), MB_OK | MB_ICONSTOP);
    return false;
  }
  if (!showWriteFailure(window, writeValues(installer->roots, values.appPaths))) return false;
  if (!showWriteFailure(window, writeValues(installer->roots, values.machine))) return false;
  return showWriteFailure(window, writeValues(installer->roots, values.user));
}

bool readFileList(HWND window) {
  HANDLE file = CreateFileA((installer->folders.setup + "flist").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  std::string bytes;
  bool read = file != INVALID_HANDLE_VALUE;
  if (read) {
    DWORD size = GetFileSize(file, nullptr);
    // A list of 1,048,576 bytes or more is refused before any memory is reserved for it.
    read = size != INVALID_FILE_SIZE && size < (1u << 20);
    if (read) {
      bytes.resize(size);
      DWORD got = 0;
      read = ReadFile(file, bytes.data(), size, &got, nullptr) && got == size;
    }
    CloseHandle(file);
  }
  FileList list;
  if (read) list = parseFileList(bytes);
  // A list that was read but does not parse is treated like a missing one, and installer->files is
  // replaced only by a list that passed.
  if (!read || list.error != FileListError::none) {
    messageBox(window, text(IDS_SETUP_FLIST_ERROR), MB_OK | MB_ICONSTOP);
    return false;
  }
  installer->files = std::move(list.files);
  return true;
}

void makeShortcut(HWND window) {
  std::string programs;
  if (!readValue(installer->roots, RegistryRoot::currentUser, std::string(kShellFoldersKey), "Programs", &programs)) {
    messageBox(window, text(IDS_SETUP_REGISTRY_ERROR), MB_OK | MB_ICONSTOP);
    return;
  }
  IShellLinkA* link = nullptr;
  // Needs COM to be initialised on this thread. A failure here returns without a message, and the
  // installation goes on without the shortcut.
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return;
  link->SetPath((installer->folders.program + "tolmeris.exe").c_str());
  link->SetDescription("Tolmeris");
  IPersistFile* persist = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
    std::string path = programs + "\\Tolmeris.lnk";
    wchar_t wide[MAX_PATH] = {};
    // IPersistFile takes wide characters, while the path from the registry is in the ANSI code
    // page.
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    persist->Save(wide, TRUE);
    // Each interface obtained holds its own reference, so persist and link are released
    // separately.
    persist->Release();
  }
  link->Release();
}

void notCompleted(HWND window) { messageBox(window, text(IDS_SETUP_NOT_COMPLETED), MB_OK | MB_ICONSTOP); }

// Runs the stages in a fixed order: registry and uninstaller, file list, copy, registration, list
// of installed files, shortcut. The first three stop the installation when they fail.
void install(HWND window) {
  SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
  if (!registryAndUninstaller(window)) return notCompleted(window);
  if (!readFileList(window)) {
    // The registry values are already written by now, so giving up here, or after a stopped copy,
    // takes the keys back.
    deleteKeys(installer->roots, rollbackKeys(), false);
    return notCompleted(window);
  }
  HINSTANCE instance = GetModuleHandleA(nullptr);
  // Anything but IDOK counts as not copied, which includes a dialog that could not be created.
  if (DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SETUP_COPY), window, copyProc, 0) != IDOK) {
    deleteKeys(installer->roots, rollbackKeys(), false);
    return notCompleted(window);
  }
  // Registered after the whole copy, because a module may need other libraries from the same media
  // in order to load.
  registerModules(window, &installer->made);
  // Without its list the uninstaller removes nothing: a list that cannot be
  // written is said, and the installation is not reported as complete.
  const bool listed = writeInstalledList(installer->folders.program, installer->made);
  if (!listed)
    messageBox(window, textWith(IDS_SETUP_CANNOT_COPY, installer->folders.program + std::string(kInstalledListName)),
               MB_OK | MB_ICONSTOP);
  makeShortcut(window);
  SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  if (!listed) return notCompleted(window);
  messageBox(window, text(IDS_SETUP_DONE), MB_OK | MB_ICONINFORMATION);
}

// Cancel and the failure values of DialogBoxParamA all become exit, so a dialog that cannot open
// is not taken for an answer to go on.
WizardAnswer answerOf(INT_PTR result) {
  if (result == IDOK) return WizardAnswer::next;
  if (result == IDC_SETUP_BACK) return WizardAnswer::back;
  return WizardAnswer::exit;
}

void runWizard(HWND window) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  // Read before the first dialog, because install writes this key itself and would make a new
  // installation look like an earlier one.
  const bool previous = keyExists(installer->roots, RegistryRoot::localMachine, std::string(kProductKey));
  WizardStep step = WizardStep::welcome;
  while (step != WizardStep::closed) {
    // The install step gives no answer of its own and passes this exit on to nextWizardStep.
    WizardAnswer answer = WizardAnswer::exit;
    switch (step) {
      case WizardStep::welcome:
        answer = answerOf(DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SETUP_WELCOME), window, welcomeProc, 0));
        break;
      case WizardStep::previousInstallation:
        answer = messageBox(window, text(IDS_SETUP_PREVIOUS), MB_YESNO | MB_ICONQUESTION) == IDYES
                     ? WizardAnswer::next
                     : WizardAnswer::exit;
        break;
      case WizardStep::folders:
        answer = answerOf(DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SETUP_FOLDERS), window, foldersProc, 0));
        break;
      case WizardStep::registration:
        answer = answerOf(DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SETUP_OWNER), window, ownerProc, 0));
        break;
      case WizardStep::install:
        install(window);
        break;
      case WizardStep::closed:
        break;
    }
    // The order of the steps is decided only here: the cases above just produce an answer, and
    // previous tells whether an earlier installation was found.
    step = nextWizardStep(step, answer, previous);
  }
  DestroyWindow(window);
}

}  // namespace
}  // namespace tolmeris::setup

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  using namespace tolmeris::setup;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  // The copy dialog holds a progress bar, whose window class must be registered before that dialog
  // can be created.
  InitCommonControlsEx(&controls);
  Installer state;
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string folder = self;
  // Keeps everything up to the last backslash: d:\setup\installer.exe gives d:\setup\. Without a
  // backslash, npos + 1 wraps to 0 and the folder is empty.
  state.folders.setup = folder.substr(0, folder.rfind('\\') + 1);
  // Set before runMainWindow, since runWizard and the dialogs use it at once; state lives until
  // the window has finished.
  installer = &state;
  MainWindow window;
  window.pictureFolder = state.folders.setup;
  window.firstTile = IDB_INSTALLER_TILE_FIRST;
  window.run = runWizard;
  return runMainWindow(instance, "SetupTolmClass", "Tolmeris - Setup", &window);
}
