#include "indexing_dialog.h"

#include <commctrl.h>

#include <cstring>

#include "ranvel.h"
#include "refolio.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/thesaurus_tree.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/question_dialog.h"
#include "tolmeris/win/waiting_file_system.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::refolio {

using win::Locked;

namespace {

constexpr UINT kStartRun = 120;
constexpr COLORREF kStateText = 0xFF0000;
constexpr COLORREF kStateBackground = 0xC0C0C0;

int checkBoxOf(indexing::Phase phase) {
  return IDC_INDEXING_RECORDS + static_cast<int>(phase);
}
int stateOf(indexing::Phase phase) {
  return IDC_INDEXING_RECORDS_STATE + static_cast<int>(phase);
}

// Runs the indexing of the request in the dialog.
LONG runInDialog(HWND dialog, RunRequest& request);

}  // namespace

FieldDictionaries::~FieldDictionaries() {
  for (const auto& [number, dictionary] : loaded_) freeDizionario(dictionary);
}

indexing::DictionaryAnswer FieldDictionaries::translate(const definition::FieldEntry& field, std::string_view value,
                                                        std::string* key) {
  auto it = loaded_.find(field.number);
  if (it == loaded_.end()) {
    HGLOBAL dictionary = leggiDict(field.name.c_str(), session_);
    if (!dictionary) return indexing::DictionaryAnswer::failed;
    it = loaded_.emplace(field.number, dictionary).first;
  }
  std::string code(kTranslationCapacity, '\0');
  if (traduciLivelli(std::string(value).c_str(), code.data(), it->second, session_) != 1)
    return indexing::DictionaryAnswer::notFound;
  code.resize(std::strlen(code.c_str()));
  *key = std::move(code);
  return indexing::DictionaryAnswer::found;
}

DialogHost::DialogHost(HWND dialog, HGLOBAL session, bool lookForInterruption)
    : dialog_(dialog), session_(session), lookForInterruption_(lookForInterruption) {}

void DialogHost::message(std::string_view code, std::string_view insert, std::string_view insert2) {
  const std::string c(code), first(insert), second(insert2);
  if (insert2.empty())
    messErrore(c.c_str(), first.c_str(), session_);
  else
    messErrore2(c.c_str(), first.c_str(), second.c_str(), session_);
}

void DialogHost::beep() {
  win::messageBeep();
}

std::string DialogHost::resourceString(int id) {
  HINSTANCE resources = nullptr;
  {
    Locked<SessioneDB> s(session_);
    if (s) resources = s->resourceLibrary;
  }
  char buffer[512];
  const int n = resources ? LoadStringA(resources, static_cast<UINT>(id), buffer, sizeof buffer) : 0;
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : indexing::englishResourceString(id);
}

// Escape, or a click on Cancel, since the last look. The look takes only
// those from the queue and lets the dialog repaint; no other input reaches
// any window while the run goes on.
bool DialogHost::interrupted() {
  if (!lookForInterruption_ || !dialog_) return false;
  // A look costs a trip to the window server: a few dozen a second are
  // enough for a key or a click to be seen at once.
  const DWORD now = GetTickCount();
  if (now - lastLook_ < 25) return false;
  lastLook_ = now;
  bool stop = false;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
    if (msg.wParam == VK_ESCAPE) stop = true;
  }
  while (PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) {
    RECT cancel;
    HWND button = GetDlgItem(dialog_, IDCANCEL);
    if (button && GetWindowRect(button, &cancel) && PtInRect(&cancel, msg.pt)) stop = true;
  }
  repaint();
  return stop;
}

void DialogHost::repaint() {
  MSG msg;
  while (dialog_ && IsWindow(dialog_) && PeekMessageA(&msg, dialog_, WM_PAINT, WM_PAINT, PM_REMOVE))
    DispatchMessageA(&msg);
}

void DialogHost::progressRange(uint32_t maximum) {
  SendDlgItemMessageA(dialog_, IDC_INDEXING_PROGRESS, PBM_SETRANGE32, 0, static_cast<LPARAM>(maximum));
  SendDlgItemMessageA(dialog_, IDC_INDEXING_PROGRESS, PBM_SETPOS, 0, 0);
  range_ = maximum;
  position_ = 0;
}

// The bar moves a few times a second and at its end: each move repaints it.
void DialogHost::progressPosition(uint32_t position) {
  if (position == position_) return;
  const DWORD now = GetTickCount();
  if (position < range_ && now - lastMove_ < 50) return;
  lastMove_ = now;
  position_ = position;
  SendDlgItemMessageA(dialog_, IDC_INDEXING_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  // The build of a large index looks for the user only between indexes: the
  // dialog is repainted here too.
  repaint();
}

bool DialogHost::due() {
  const DWORD now = GetTickCount();
  if (now - lastShown_ < 100) return false;
  lastShown_ = now;
  return true;
}

std::string DialogHost::text(const char* code, const std::string& first, const std::string* second) {
  HGLOBAL block = second ? errore2(code, first.c_str(), second->c_str(), session_) : errore(code, first.c_str(), session_);
  if (!block) return first;
  std::string t = win::blockText(block);
  GlobalFree(block);
  return t;
}

void DialogHost::setText(int control, const std::string& text) {
  SetDlgItemTextA(dialog_, control, text.c_str());
}

void DialogHost::recordsStored(int64_t count) {
  if (due()) setText(IDC_INDEXING_COUNT, text("S040", std::to_string(count)));
}

void DialogHost::readingEnded(int64_t stored) {
  CheckDlgButton(dialog_, IDC_INDEXING_RECORDS, BST_CHECKED);
  setText(IDC_INDEXING_RECORDS_STATE, text("S041", std::to_string(stored)));
  setText(IDC_INDEXING_COUNT, "");
}

void DialogHost::keysWritten(std::string_view name, int64_t count) {
  ++keysShown_;
  const std::string keys = std::to_string(count);
  if (due()) setText(IDC_INDEXING_COUNT, text("S042", std::string(name), &keys));
}

void DialogHost::keysMerged(int64_t count) {
  keysShown_ = -1;  // the merge's own count is shown
  setText(IDC_INDEXING_INDEXES_STATE, text("S039", std::to_string(count) + " "));
  setText(IDC_INDEXING_COUNT, "");
  CheckDlgButton(dialog_, IDC_INDEXING_INDEXES, BST_CHECKED);
}

void DialogHost::phaseRunning(indexing::Phase phase) {
  if (phase == indexing::Phase::analysis) return;  // the running count shows it
  if (phase == indexing::Phase::indexes) setText(IDC_INDEXING_COUNT, "");
  setText(stateOf(phase), resourceString(IDS_IN_PROGRESS));
}

void DialogHost::phaseDone(indexing::Phase phase) {
  CheckDlgButton(dialog_, checkBoxOf(phase), BST_CHECKED);
  if (phase == indexing::Phase::indexes) {
    setText(IDC_INDEXING_COUNT, "");
    if (keysShown_ >= 0) setText(IDC_INDEXING_INDEXES_STATE, text("S039", std::to_string(keysShown_) + " "));
  }
  if (phase == indexing::Phase::texts) {
    setText(IDC_INDEXING_COUNT, "");
    setText(stateOf(phase), resourceString(IDS_TEXTS_UPDATED));
  }
}

bool DialogHost::confirmCreate() {
  HINSTANCE resources = nullptr;
  {
    Locked<SessioneDB> s(session_);
    if (s) resources = s->resourceLibrary;
  }
  return DialogBoxParamA(resources, "VUOICREA", dialog_, VuoiCrea, 0) == 1;
}

int DialogHost::sortKeyFile(const std::string& path) {
  win::LoadedLibrary ranvel("ranvel.dll", session_);
  if (!ranvel) return -1;
  auto sortFile = ranvel.get<PFN_sort>("sort");
  if (!sortFile) return -1;
  const LONG sorted = sortFile(path.c_str(), path.c_str(), 0, 0, 0, 1, session_, IsWindow(dialog_) ? dialog_ : nullptr);
  // A sort that failed took the dialog away with it.
  if (!IsWindow(dialog_)) dialog_ = nullptr;
  return sorted;
}

namespace {

LONG_PTR heldLock(HGLOBAL session) {
  Locked<SessioneDB> s(session);
  return s ? reinterpret_cast<LONG_PTR>(s->databaseLock) : 0;
}

// Whether the run to come adds records to an indexed database with no
// replacement pending: read through the held lock.
bool isAddition(File& definition, const std::string& databaseFolder) {
  char next[4];
  if (!definition.readExact(definition::kNextRecord, next, sizeof next) || unpackLong(next) <= 1) return false;
  return GetFileAttributesA((databaseFolder + "\\" + indexing::kReplacementList).c_str()) == INVALID_FILE_ATTRIBUTES;
}

// The opens of a run that prepares its addition before it takes the lock:
// the lock is the session's own (its wait dialog, its handle kept by the
// session), the definition is held as a reader holds it, waiting in the
// wait dialog only while a writer holds it; the run file is not waited for.
std::unique_ptr<File> openForRun(HWND dialog, HGLOBAL session, const std::string& definitionPath,
                                 const std::string& path, OpenMode mode, Share share, FileError* error) {
  if (path == definitionPath && share == Share::none) {
    const LONG_PTR lock = testLockLock(dialog, dialog, session);
    if (lock > 0) return win::borrowedFile(reinterpret_cast<HANDLE>(lock));
    if (error) *error = lock == kWaitCancelled || lock == 0 ? FileError::busy : FileError::io;
    return nullptr;
  }
  if (path == definitionPath && share == Share::read && mode == OpenMode::read) {
    const HFILE f = OpenFileWait(dialog, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, 0);
    if (f != HFILE_ERROR && f != kWaitCancelled)
      return win::adoptHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f)));
    if (error) *error = f == kWaitCancelled ? FileError::busy : FileError::notFound;
    return nullptr;
  }
  return win::win32FileSystem().open(path, mode, share, error);
}

LONG runInDialog(HWND dialog, RunRequest& request) {
  indexing::RunSettings settings;
  settings.sortMemory = indexing::sortMemoryFor(machineMemory());
  settings.checkBeside = true;
  std::unique_ptr<File> definition;
  bool callerHeld = false;
  {
    Locked<SessioneDB> s(request.session);
    if (!s) return -1;
    const std::string root = win::blockText(s->databaseRoot);
    char folder[16];
    wsprintfA(folder, "\\tolm_%03d", static_cast<int>(s->databaseCode));
    settings.databaseFolder = root + folder;
    settings.systemFolder = root + "\\tolm_000";
    settings.localFolder = win::blockText(s->localRoot);
    settings.codePage = s->language == kLanguageGreek ? 1253 : 1252;
    // fdef.def is held by the database lock: the run writes through its handle.
    if (s->databaseLock) definition = win::borrowedFile(s->databaseLock);
    callerHeld = definition != nullptr;
  }
  settings.separator = '\\';
  settings.inputPath = request.inputPath;
  settings.day = request.day;
  settings.month = request.month;
  settings.year = request.year;
  const std::string definitionPath = settings.databaseFolder + "\\fdef.def";
  // An addition is prepared beside the readers: the caller's lock is let go
  // for it, and the run takes it again for its commit, where the caller finds
  // it. A lock that an outer writer of this session also holds stays.
  if (definition && isAddition(*definition, settings.databaseFolder)) {
    definition.reset();
    unlockDB(request.session);
    const LONG_PTR outer = heldLock(request.session);
    if (outer && testLockLock(dialog, dialog, request.session) == outer)
      definition = win::borrowedFile(reinterpret_cast<HANDLE>(outer));
    else if (outer)
      return -1;
  }
  if (definition) {
    settings.definitionFile = definition.get();
  } else if (callerHeld) {
    settings.openWaiting = [&](const std::string& path, OpenMode mode, Share share, FileError* error) {
      return openForRun(dialog, request.session, definitionPath, path, mode, share, error);
    };
  }

  // A file that another user holds open when the run puts its own in its
  // place: the wait dialog, as for every file of the suite.
  const auto waiting = win::makeWaitingFileSystem(dialog, true);
  settings.moveWaiting = [&](const std::string& from, const std::string& to) {
    return waiting->rename(from, to, true);
  };

  DialogHost host(dialog, request.session);
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  const indexing::RunResult run = indexing::runIndexing(win::win32FileSystem(), settings, host);
  SetCursor(previous ? previous : LoadCursor(nullptr, IDC_ARROW));
  if (run.refusedCreate) {
    // The database stays as it was: its lock is released and its definition read again.
    unlockDB(request.session);
    return leggiInfo(dialog, request.session) > 0 ? 0 : -1;
  }
  if (run.nextRecord > 0) {
    Locked<SessioneDB> s(request.session);
    if (s && run.stored > 0) {
      s->nextRecord = run.nextRecord;
      s->liveRecords = run.liveRecords;
    }
  }
  return run.result;
}

// The run ends: its result kept for ChiamaIndicizzazione, the brush freed.
void endRun(HWND dialog, RunRequest& request, LONG result) {
  request.started = true;
  request.result = result;
  if (request.brush) DeleteObject(request.brush);
  request.brush = nullptr;
  if (IsWindow(dialog)) EndDialog(dialog, result);
}

}  // namespace

INT_PTR CALLBACK IndicizzaDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  RunRequest* request = win::dialogParam<RunRequest>(dialog, message, lParam);
  // A failure ends the dialog after "G001"; the request keeps -1, its result
  // until the run gives one.
  return win::guardDialog(dialog, request ? request->session : nullptr, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        if (!request) return TRUE;
        request->firstPaint = true;
        request->brush = CreateSolidBrush(kStateBackground);
        return TRUE;
      case WM_PAINT:
        // The run starts once the dialog is on the screen.
        if (request && request->firstPaint) {
          request->firstPaint = false;
          PostMessageA(dialog, WM_COMMAND, kStartRun, 0);
        }
        return FALSE;
      case WM_CTLCOLORSTATIC: {
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if (!request || id < IDC_INDEXING_RECORDS_STATE || id > IDC_INDEXING_TEXTS_STATE) return FALSE;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kStateText);
        SetBkColor(dc, kStateBackground);
        POINT origin{0, 0};
        ClientToScreen(dialog, &origin);
        ScreenToClient(reinterpret_cast<HWND>(lParam), &origin);
        SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
        return reinterpret_cast<INT_PTR>(request->brush);
      }
      case WM_COMMAND:
        if (!request) return FALSE;
        if (LOWORD(wParam) == kStartRun) {
          if (request->started) return TRUE;
          request->started = true;
          endRun(dialog, *request, runInDialog(dialog, *request));
          return TRUE;
        }
        // Cancel before the run began (Escape included): nothing is done.
        if (LOWORD(wParam) == IDCANCEL && !request->started) {
          endRun(dialog, *request, 0);
          return TRUE;
        }
        return FALSE;
      case WM_DESTROY:
        // A dialog ended by a failure still holds its brush.
        if (request && request->brush) DeleteObject(request->brush);
        if (request) request->brush = nullptr;
        return FALSE;
      default:
        return FALSE;
    }
  });
}

}  // namespace tolmeris::refolio

INT_PTR CALLBACK VuoiCrea(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return tolmeris::win::yesNoProc(dialog, message, wParam, lParam);
}
