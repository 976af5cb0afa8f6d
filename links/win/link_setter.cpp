// The link-setting dialog "SetLinkProc" (link): the record of the active
// folder's record window in the origin pane, where a span of its text may
// be selected; the frame's folders, one of whose records the target pane
// shows, or a file dragged from the file list onto it; links recorded one at
// a time or to every record of a folder, each with its label, in the user's
// work file link.tmp, and committed into pntlink.pnt when the dialog ends
// with Ok. Cancel leaves the link file as it was.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "link_creation.h"
#include "link_update.h"
#include "tethra.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/open_database.h"
#include "tolmeris/record_window.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/waiting_file_system.h"

namespace tolmeris::tethra {

namespace {

// Matched without regard to case in framesFolders, so the frame's children of other classes never
// become folders.
constexpr char kSessionClass[] = "SessionClass";
// Stored as item data in the file list. The value decides what a double click does in apriVoceFile
// and which picture drawFileItem paints.
constexpr LPARAM kFolderItem = 1, kFileItem = 2, kDriveItem = 3;

// Gathered once, before the dialog opens. The position in Setter::folders is also the line in the
// folder list box, so that list must keep the order in which openDialog fills it.
struct Folder {
  HWND window = nullptr;   // the folder (session) window
  HWND records = nullptr;  // its record window
  int32_t database = 0;
  std::string title;
};

// The state of one run of the dialog. It lives on the stack of setLinks and reaches the dialog
// procedure by pointer through the dialog's parameter, so nothing may keep that pointer once
// setLinks has returned.
struct Setter {
  HGLOBAL session = nullptr;
  // At least 1 whenever the dialog is open, since setLinks returns before that for anything lower.
  LONG origin = 0;
  std::string originDatabase;
  std::vector<Folder> folders;
  // Stays -1 until the user chooses a folder that can be read. A file dropped on the pane does not
  // reset it, so code must look at the pane's filePath first to know what the target is.
  int folder = -1;  // the folder the target pane shows a record of
  // Set by mostraPosizione only once a record is really on show. It is the database name written
  // into record links.
  std::string targetDatabase;
  // One more than the number of records, hence the "- 1" where collega needs the last record.
  int32_t targetCounter = 0;  // the target database's record counter
  // The dialog's own copy of the folder's result. Positions count from 1 to count, and position 0
  // means that no record is targeted.
  links::RisultatoPannello target;
  // Folder and mask in one string. The folder part is searched and the mask filters the files.
  std::string pattern = "c:\\*.*";
  std::string workPath;
  // Owned here: created in openDialog, used by the file list for as long as it exists, deleted in
  // closeDialog.
  HFONT bold = nullptr;
};

// What the label dialogs are given and give back.
struct LabelRequest {
  Setter* setter = nullptr;
  bool all = false;
  std::string span;  // the selected text ("CollegaStringaProc")
  std::string label;
};

HWND pane(HWND dialog, int id) {
  return GetDlgItem(dialog, id);
}

StatoFinestraTesto* paneState(HWND dialog, int id) {
  return statoFinestra(pane(dialog, id));
}

// The block from errore2 is handed to GlobalBlock, which owns it from here. A null block gives an
// empty string.
std::string composed(const char* code, const std::string& first, const std::string& second, HGLOBAL session) {
  win::GlobalBlock text(errore2(code, first.c_str(), second.c_str(), session));
  return text ? win::blockText(text.get()) : std::string();
}

std::string windowText(HWND window) {
  // Room for 200 characters and the closing zero; a longer title is cut.
  char text[201] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The frame's folders that have a record window, in the frame's order.
std::vector<Folder> framesFolders(HWND frame) {
  std::vector<Folder> out;
  // A null frame ends the loop at once and gives an empty list.
  for (HWND w = frame ? GetWindow(frame, GW_CHILD) : nullptr; w; w = GetWindow(w, GW_HWNDNEXT)) {
    char cls[32] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (lstrcmpiA(cls, kSessionClass) != 0) continue;
    Folder f;
    f.window = w;
    // Stops at the first child that has record window data, so a folder contributes one record
    // window at most.
    for (HWND c = GetWindow(w, GW_CHILD); c && !f.records; c = GetWindow(c, GW_HWNDNEXT)) {
      if (recordWindowData(c)) f.records = c;
    }
    win::Locked<DatiSessione> data(reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(w, kChildDataSlot)));
    // The same conditions setLinks puts on the active folder: a record window, readable data and a
    // kind other than 4.
    if (!f.records || !data || data->kind == 4) continue;
    f.database = data->database;
    f.title = windowText(w);
    out.push_back(std::move(f));
  }
  return out;
}

std::string databaseName(int32_t code, HGLOBAL session) {
  char name[64] = {};
  LONG kind = 0;
  // An empty name stands for failure, and mostraPosizione tests for it before moving the session.
  return GetNameBD(name, code, session, &kind) > 0 ? std::string(name) : std::string();
}

// The record counter of database `code` (one more than its records); 0
// after string 136 when its definition cannot be read, or "Q031" when it
// has no records.
int32_t contaRecordDatabase(HWND dialog, HGLOBAL session, int32_t code) {
  const win::SessionSnapshot s = win::readSession(session);
  char folder[32];
  // Database 7 gives "\tolm_007\fdef.def". Three digits are a minimum, not a limit, and even the
  // longest int fits in the 32 bytes.
  std::snprintf(folder, sizeof folder, "\\tolm_%03d\\fdef.def", static_cast<int>(code));
  const std::unique_ptr<FileSystem> files = win::makeWaitingFileSystem(dialog);
  auto file = files->open(s.databaseRoot + folder, OpenMode::read, Share::none);
  int32_t counter = 0;
  if (!file || !definition::readCounter(*file, definition::Counter::nextRecord, &counter)) {
    char text[256] = {};
    LoadStringA(s.resources, IDS_DATABASE_INACCESSIBLE, text, sizeof text);
    win::showMessageBox(dialog, text, "Tolmeris", MB_OK | MB_TASKMODAL);
    return 0;
  }
  // The counter holds the next record number: 1 means no records, 43 means 42 of them. Callers can
  // therefore take 0 as "stop, the user has been told".
  if (counter <= 1) {
    messErrore("Q031", "", session);
    return 0;
  }
  return counter;
}

// Whether the session is on (and has read) the database `name`.
bool sessioneSu(HGLOBAL session, const std::string& name) {
  win::Locked<SessioneDB> block(session);
  return block && block->databaseCode > 0 && name == block->databaseName;
}

// Brings the session back to the origin's database when it is elsewhere;
// false (after the reading's message) when it could not be.
bool tornaAllOrigine(HWND owner, const Setter& s) {
  // When the session is already on the origin's database the first test settles it and nothing is
  // read again.
  return sessioneSu(s.session, s.originDatabase) || passaADatabase(owner, s.session, s.originDatabase);
}

// While it lives the session may read another database; going, on every
// road out (an exception included), it brings the session back to the
// origin's.
class SulleDestinazioni {
 public:
  SulleDestinazioni(HWND owner, const Setter& s) : owner_(owner), s_(s) {}
  // Ok checks again before it writes anything.
  ~SulleDestinazioni() { win::guardCleanup([&] { tornaAllOrigine(owner_, s_); }); }
  // A copy would bring the session back twice, the first time while the other object still needs
  // it elsewhere.
  SulleDestinazioni(const SulleDestinazioni&) = delete;
  SulleDestinazioni& operator=(const SulleDestinazioni&) = delete;

 private:
  HWND owner_;
  // Held by reference, so the Setter must outlive this object. In setLinks it is declared after
  // the Setter and therefore destroyed before it.
  const Setter& s_;
};

// Shows the record at the target pane's position: the session moves to the
// folder's database for the reading and back. 1 shown.
int mostraPosizione(HWND dialog, Setter& s) {
  // The caller must have set s.folder to a valid index. Apart from 1, the result is 0 when the
  // record could not be shown and -1 when the session could not be moved there or back.
  const Folder& f = s.folders[static_cast<size_t>(s.folder)];
  const std::string name = databaseName(f.database, s.session);
  if (name.empty()) return 0;
  int shown = 0;
  LONG record = 0;
  {
    // The inner block matters: its closing brace brings the session back before the check that
    // follows it.
    const SulleDestinazioni away(dialog, s);
    if (!passaADatabase(dialog, s.session, name)) return -1;
    // Turns the position within the result into a record number. The load after it must also run
    // inside this block, while the session is still on the folder's database.
    record = takeDocMem(nullptr, s.target.position, s.target.bitmap.data(), nullptr, s.session);
    shown = record > 0 ? caricaRecordInFinestra(dialog, pane(dialog, IDC_SET_LINK_TARGET_PANE), s.session, record) : 0;
  }
  // The destructor of away cannot report failure, so whether the session really came back is
  // tested here.
  if (!sessioneSu(s.session, s.originDatabase)) return -1;
  if (shown != 1) return 0;
  // Reached only with the record on show, so name and caption always describe a record that was
  // loaded.
  s.targetDatabase = name;
  win::setControlText(dialog, IDC_SET_LINK_TARGET, composed("S067", name, std::to_string(record), s.session));
  InvalidateRect(pane(dialog, IDC_SET_LINK_TARGET_PANE), nullptr, TRUE);
  return 1;
}

// A folder chosen in the list: its result copied into the target pane and
// its first record shown.
int mostraCartellaDestinazione(HWND dialog, Setter& s) {
  const LRESULT i = SendDlgItemMessageA(dialog, IDC_SET_LINK_FOLDERS, LB_GETCURSEL, 0, 0);
  // LB_ERR is returned when no line is selected. The size test guards the index into folders.
  if (i == LB_ERR || static_cast<size_t>(i) >= s.folders.size()) return 0;
  const Folder& f = s.folders[static_cast<size_t>(i)];
  HGLOBAL block = recordWindowData(f.records);
  if (!block) return 0;
  // Done before the record window's block is locked, because it can put up a message box.
  const int32_t counter = contaRecordDatabase(dialog, s.session, f.database);
  if (counter == 0) return 0;
  {
    win::Locked<DatiFinestraRecord> data(block);
    if (!data) return 0;
    // A window without a result gives an empty span in place of a null pointer with a length.
    const std::span<const uint8_t> bitmap(data->result, data->result ? data->resultSize : 0);
    // Scrolling in the dialog works on this copy, so the folder's own window keeps its position.
    links::copiaRisultato(&s.target, bitmap, counter, data->count);
  }
  // Set before mostraPosizione, which finds its folder through this index.
  s.folder = static_cast<int>(i);
  s.targetCounter = counter;
  // An empty result still counts as the chosen folder, but there is no position to show.
  if (s.target.count < 1) return 0;
  return mostraPosizione(dialog, s);
}

void scorriDestinazione(HWND dialog, Setter& s, int id) {
  // Covers both "no folder chosen yet" and a dropped file, which sets count to 0, so the buttons
  // do nothing in either case.
  if (s.folder < 0 || s.target.count < 1) return;
  int32_t position = s.target.position;
  if (id == IDC_SET_LINK_FIRST) position = 1;
  if (id == IDC_SET_LINK_LAST) position = s.target.count;
  if (id == IDC_SET_LINK_PREVIOUS && position > 1) --position;
  if (id == IDC_SET_LINK_NEXT && position < s.target.count) ++position;
  // At an end the position does not change and nothing is read again: with 5 records, Next at
  // position 5 leaves 5 and returns here.
  if (position == s.target.position) return;
  s.target.position = position;
  mostraPosizione(dialog, s);
}

// ---- The file list

void riempiListaFile(HWND dialog, Setter& s) {
  HWND list = GetDlgItem(dialog, IDC_SET_LINK_FILES);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // The search uses the folder with "*" and not the user's mask, so that subfolders are listed
  // whatever the mask is. The mask is applied to files only, in the loop.
  const std::string folder = links::cartellaModello(s.pattern);
  std::vector<std::string> folders, files;
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    // FindFirstFileA has already delivered the first entry, so it must be handled before
    // FindNextFileA overwrites it.
    do {
      const std::string name = found.cFileName;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // ".." stays in the list as a folder entry like the others; only "." is dropped.
        if (name != ".") folders.push_back(name);
      } else if (links::corrispondeModello(s.pattern, name)) {
        files.push_back(name);
      }
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  // Ignores case, so "alfa" and "Beta" sort by letter and not by character code.
  const auto byName = [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  // The list is created without LBS_SORT, so the order of these calls is the order seen: folders,
  // files, drives.
  const auto add = [&](const std::string& text, LPARAM data) {
    const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // LB_ADDSTRING answers with a negative number on failure, and then there is no item to attach
    // the kind to.
    if (at >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), data);
  };
  for (const std::string& f : folders) add(f, kFolderItem);
  for (const std::string& f : files) add(f, kFileItem);
  char drives[256] = {};
  const DWORD length = GetLogicalDriveStringsA(sizeof drives, drives);
  // 0 means the call failed, and a length above the buffer's means the list did not fit. In both
  // cases the buffer cannot be walked.
  if (length == 0 || length > sizeof drives) {
    messErrore("S012", "", s.session);
  } else {
    // The buffer holds zero-terminated strings one after another, closed by an empty one. "c:\"
    // becomes "-c-", three characters with the drive letter in the middle, the form apriVoceFile
    // relies on.
    for (const char* d = drives; *d; d += lstrlenA(d) + 1) add(std::string("-") + d[0] + "-", kDriveItem);
  }
  win::setControlText(dialog, IDC_SET_LINK_PATTERN, s.pattern);
}

void apriVoceFile(HWND dialog, Setter& s) {
  HWND list = GetDlgItem(dialog, IDC_SET_LINK_FILES);
  const LRESULT i = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (i == LB_ERR) return;
  const std::string name = win::listItemText(list, i);
  const LPARAM kind = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
  // Remains empty when the new pattern is refused or the item has no usable kind. Only a filled
  // value replaces the old pattern.
  std::optional<std::string> next;
  if (kind == kFolderItem) next = links::modelloCartella(s.pattern, name);
  // From "-d-" this takes the 'd' at index 1; the length test makes sure that index exists.
  if (kind == kDriveItem && name.size() == 3) next = links::modelloUnita(s.pattern, name[1]);
  if (kind == kFileItem) {
    if (const auto path = links::percorsoFile(s.pattern, name))
      ShellExecuteA(dialog, "open", path->c_str(), nullptr, "c:\\", SW_SHOWNORMAL);
    // Opening a file leaves the pattern and the list as they are.
    return;
  }
  // A path that would not fit is refused: the old pattern stays.
  if (!next) {
    win::messageBeep();
    return;
  }
  s.pattern = *next;
  riempiListaFile(dialog, s);
}

// The end of a file's drag: dropped on the target pane, the file becomes the
// target and the record shown there goes.
int impostaFileDestinazione(HWND dialog, Setter& s) {
  HWND list = GetDlgItem(dialog, IDC_SET_LINK_FILES);
  const LRESULT i = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (i == LB_ERR) return 0;
  POINT at{};
  // Cursor position and window rectangle are both in screen coordinates, so they can be compared
  // without conversion.
  GetCursorPos(&at);
  RECT target{};
  GetWindowRect(pane(dialog, IDC_SET_LINK_TARGET_PANE), &target);
  // A drop anywhere else ends the drag with no change to the target.
  if (!PtInRect(&target, at)) return 0;
  // Only the first 100 characters of the item's name go into the path.
  const auto path = links::percorsoFile(s.pattern, win::listItemText(list, i).substr(0, 100));
  StatoFinestraTesto* state = paneState(dialog, IDC_SET_LINK_TARGET_PANE);
  // The last way out before the pane is changed: past this line the old target is gone.
  if (!path || !state) return 0;
  state->lines.clear();
  state->stretches.clear();
  state->selections.clear();
  state->topGroup = state->lastGroup = 0;
  state->record = 0;
  // From here on the pane counts as holding a file, since collega and the label dialog both decide
  // by whether this is empty.
  state->filePath = *path;
  // With count and position at 0 the scroll buttons do nothing, so they cannot bring a record back
  // over the file.
  s.target.count = s.target.position = 0;
  std::fill(s.target.bitmap.begin(), s.target.bitmap.end(), 0);
  win::setControlText(dialog, IDC_SET_LINK_TARGET, "");
  win::setControlText(dialog, IDC_SET_LINK_TARGET_NOTE, "");
  HWND target_pane = pane(dialog, IDC_SET_LINK_TARGET_PANE);
  // Equal limits make Windows hide the scroll bar. The pane has no text left to scroll.
  SetScrollRange(target_pane, SB_VERT, 0, 0, FALSE);
  SetScrollRange(target_pane, SB_HORZ, 0, 0, FALSE);
  InvalidateRect(target_pane, nullptr, TRUE);
  return 1;
}

void drawFileItem(const DRAWITEMSTRUCT& item) {
  // Windows sends item -1 for an empty list that has the focus. There is no text to fetch, only
  // the focus to show.
  if (item.itemID == static_cast<UINT>(-1)) {
    DrawFocusRect(item.hDC, &item.rcItem);
    return;
  }
  const std::string name = win::listItemText(item.hwndItem, item.itemID);
  const bool selected = item.itemState & ODS_SELECTED;
  FillRect(item.hDC, &item.rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(item.hDC, TRANSPARENT);
  // The item's picture at its left, its name beside it, inside its column.
  const char* picture = item.itemData == kFolderItem ? "dir" : item.itemData == kDriveItem ? "drive" : "file";
  if (HBITMAP bitmap = LoadBitmapA(instance, picture)) {
    HDC memory = CreateCompatibleDC(item.hDC);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The picture is 16 pixels high, the item height given in answer to WM_MEASUREITEM; change the
    // two together.
    BitBlt(item.hDC, item.rcItem.left + 2, item.rcItem.top, 16, 16, memory, 0, 0, SRCCOPY);
    // The bitmap must be out of the memory context before it can be deleted, and it is loaded anew
    // for each item drawn.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
  }
  // 20 pixels from the left: 2 of margin, 16 of picture and 2 of gap. Clipping keeps a long name
  // out of the next column.
  ExtTextOutA(item.hDC, item.rcItem.left + 20, item.rcItem.top + 1, ETO_CLIPPED, &item.rcItem, name.c_str(),
              static_cast<UINT>(name.size()), nullptr);
  // Selection is shown by inverting what is already painted, so this has to follow the picture and
  // the text.
  if (selected) {
    RECT r = item.rcItem;
    InflateRect(&r, -1, -1);
    InvertRect(item.hDC, &r);
  }
  if (item.itemState & ODS_FOCUS) {
    HBRUSH frame = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Drawn on the outermost pixel, which the inversion leaves alone, so focus stays visible on a
    // selected item. The stock brush is not deleted.
    FrameRect(item.hDC, &item.rcItem, frame);
  }
}

// ---- Recording links

// The origin pane's selection: none, a span, or refused after "S058"/"S059".
enum class Origine { whole, span, refused };
Origine originSpan(HWND dialog, HGLOBAL session, links::SpanOrigine* span, std::string* shown) {
  const StatoFinestraTesto* state = paneState(dialog, IDC_SET_LINK_ORIGIN_PANE);
  if (!state) return Origine::refused;
  // Fills span only for the last of the four outcomes. The two refusals have shown their message
  // by the time they return, so the caller just stops.
  switch (links::spanDaSelezione(state->lines, state->selections, span)) {
    case links::EsitoSelezione::none:
      return Origine::whole;
    case links::EsitoSelezione::severalFields:
      messErrore("S058", "", session);
      return Origine::refused;
    case links::EsitoSelezione::notSelectable:
      messErrore("S059", "", session);
      return Origine::refused;
    case links::EsitoSelezione::span:
      *shown = links::testoSelezionato(state->lines, state->selections);
      return Origine::span;
  }
  return Origine::refused;
}

bool askLabel(HWND dialog, Setter& s, bool span, LabelRequest* request) {
  request->setter = &s;
  const win::SessionSnapshot snapshot = win::readSession(s.session);
  // Resource and procedure are chosen by the same flag and must match. The owner has to be the
  // setter dialog, because the label dialog finds the target pane through GetParent. Cancel and a
  // dialog that could not be created both give false.
  return DialogBoxParamA(snapshot.resources, span ? "CollegaStringaProc" : "CollegaRecordProc", dialog,
                         span ? CollegaStringaProc : CollegaRecordProc, reinterpret_cast<LPARAM>(request)) == IDOK;
}

links::Link modelLink(const Setter& s, const links::SpanOrigine& span, bool withSpan, const std::string& label,
                      const std::string& path) {
  links::Link l;
  // A path decides first: a link with both a path and a span is a link to a file. A file without a
  // span never gets here, as collega refuses it.
  l.kind = !path.empty() ? links::kSpanToFile : withSpan ? links::kSpanToRecord : links::kWholeRecord;
  if (withSpan) {
    l.code = span.code;
    l.spanOffset = span.offset;
    l.span = span.text;
  }
  l.label = label;
  // Exactly one of database and path is filled. The record number is added by collega.
  if (path.empty())
    l.database = s.targetDatabase;
  else
    l.path = path;
  return l;
}

std::unique_ptr<File> openWorkFile(HWND dialog, const Setter& s, OpenMode mode) {
  const std::unique_ptr<FileSystem> files = win::makeWaitingFileSystem(dialog);
  // The user's folder of the database may not be there yet.
  if (mode == OpenMode::createAlways) files->makeDirectory(s.workPath.substr(0, s.workPath.find_last_of('\\')));
  // Opened without sharing, so every caller must let go of the file before the next one opens it.
  auto file = files->open(s.workPath, mode, Share::none);
  // The message is given here; callers only need to test for null.
  if (!file) messErrore("F002", s.workPath.c_str(), s.session);
  return file;
}

// Checks the target first, then the selection, then asks for the label. The work file is touched
// only after all of these, so any refusal or Cancel leaves it unchanged.
void collega(HWND dialog, Setter& s, bool all) {
  const StatoFinestraTesto* target = paneState(dialog, IDC_SET_LINK_TARGET_PANE);
  const std::string path = target ? target->filePath : std::string();
  // A dropped file is a single target, so there is no set of records to link to.
  if (all && !path.empty()) {
    messErrore("S088", "", s.session);
    return;
  }
  if (s.folder < 0 && path.empty()) return;
  const LONG record = target ? target->record : 0;
  // Record numbers are unique only within a database. With origin record 12, target 12 is refused
  // in the same database but accepted in another one.
  const bool sameDatabase = s.targetDatabase == s.originDatabase;
  if (!all && path.empty() && sameDatabase && record == s.origin) {
    messErrore("S056", "", s.session);
    return;
  }
  // A folder was chosen but no record is on show, for instance because its result is empty.
  if (path.empty() && (s.target.position == 0 || record == 0)) {
    win::messageBeep();
    return;
  }
  links::SpanOrigine span;
  LabelRequest request;
  request.all = all;
  const Origine origin = originSpan(dialog, s.session, &span, &request.span);
  if (origin == Origine::refused) return;
  // A link to a file must start from selected text.
  if (origin == Origine::whole && !path.empty()) {
    messErrore("S057", "", s.session);
    return;
  }
  const bool withSpan = origin == Origine::span;
  if (!askLabel(dialog, s, withSpan, &request)) return;
  links::Link link = modelLink(s, span, withSpan, request.label, path);
  link.record = record;
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
  // Keeps this value if the work file does not open, so that the end of the method treats it as a
  // failed write.
  links::WriteResult written = links::WriteResult::ioError;
  if (auto work = openWorkFile(dialog, s, OpenMode::openOrCreate)) {
    if (!all) {
      written = links::appendToWorkFile(*work, link);
    } else if (links::troppiPerCollegaTutti(s.target.count, withSpan ? span.text.size() + 1 : 0)) {
      const win::SessionSnapshot snapshot = win::readSession(s.session);
      char text[256] = {};
      LoadStringA(snapshot.resources, IDS_LINK_SET_TOO_LARGE, text, sizeof text);
      win::showMessageBox(dialog, text, "Tolmeris", MB_OK | MB_TASKMODAL);
      // The user has just been told, and this value keeps both closing messages away.
      written = links::WriteResult::nothing;
    } else {
      // The counter is one above the last record: a counter of 43 passes 42.
      const auto targets = links::destinazioniTutti(s.target.bitmap, s.target.count, s.targetCounter - 1,
                                                    sameDatabase, s.origin);
      written = links::appendAllToWorkFile(*work, link, targets);
    }
  }
  SetCursor(previous);
  if (written == links::WriteResult::done) {
    messErrore("S060", "", s.session);
  } else if (written != links::WriteResult::nothing) {
    messErrore("F008", s.workPath.c_str(), s.session);
  }
}

// Ok: the work file's links committed behind the origin's chain, under the
// database lock and through the update's journal. False when links were
// staged and are not in the database (the user was told why).
bool registraLegami(HWND dialog, Setter& s) {
  // Opening with openOrCreate keeps the links staged so far; createAlways would empty the file
  // just before the commit.
  auto work = openWorkFile(dialog, s, OpenMode::openOrCreate);
  if (!work) return false;
  uint64_t size = 0;
  if (!work->size(&size)) return false;
  // Ok without any link counts as success, and the database is neither locked nor changed.
  if (size == 0) return true;  // nothing staged
  // The links belong behind the origin's chain: never into the files of a
  // database the session could not come back from.
  if (!tornaAllOrigine(dialog, s)) {
    const win::SessionSnapshot snapshot = win::readSession(s.session);
    char text[256] = {};
    LoadStringA(snapshot.resources, IDS_DATABASE_INACCESSIBLE, text, sizeof text);
    win::showMessageBox(dialog, text, "Tolmeris", MB_OK | MB_TASKMODAL);
    return false;
  }
  // Taken only after the session is back on the origin's database, and held until this method
  // returns, so it covers the whole commit.
  LinkUpdateLock lock(dialog, s.session);
  if (!lock.ready()) return false;
  // Works with the lock's session and the work file that is still open here.
  if (links::commitStagedLinks(lock.session(), *work, s.workPath, s.origin, lock.report()) != links::WriteResult::done)
    return false;
  messErrore("S061", "", s.session);
  return true;
}

bool creaPannelli(HWND dialog) {
  // Each row pairs a placeholder of the dialog template with the window that takes over its place.
  const struct {
    int place, id;
    const char* cls;
    DWORD style;
  } windows[] = {
      {IDC_SET_LINK_ORIGIN_PLACE, IDC_SET_LINK_ORIGIN_PANE, kRecordClass, WS_VSCROLL},
      {IDC_SET_LINK_TARGET_PLACE, IDC_SET_LINK_TARGET_PANE, kRecordClass, WS_VSCROLL},
      {IDC_SET_LINK_FILES_PLACE, IDC_SET_LINK_FILES, kListboxClass,
       LBS_OWNERDRAWFIXED | LBS_MULTICOLUMN | LBS_HASSTRINGS | LBS_NOTIFY | WS_HSCROLL | LBS_NOINTEGRALHEIGHT},
  };
  for (const auto& w : windows) {
    HWND place = GetDlgItem(dialog, w.place);
    RECT r{};
    GetWindowRect(place, &r);
    // Treats the rectangle as two points and converts it from screen coordinates to the dialog's
    // client area, which CreateWindowExA expects for a child.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    ShowWindow(place, SW_HIDE);
    HWND made = CreateWindowExA(WS_EX_CLIENTEDGE, w.cls, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | w.style,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(w.id)), instance, nullptr);
    if (!made) return false;
    // Puts the new window right behind its placeholder in the Z order, which is also the tab
    // order. Otherwise the tab key would not reach it where the template intends.
    SetWindowPos(made, place, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  return true;
}

// The panes must exist before anything is loaded into them. On false the caller closes the dialog,
// which also frees what was created up to that point.
bool openDialog(HWND dialog, Setter& s) {
  if (!creaPannelli(dialog)) {
    messErrore("Q088", "", s.session);
    return false;
  }
  // Empties what an earlier run left behind, so Ok commits only links made in this one. The file
  // is closed again at the end of this statement, which the later unshared openings depend on.
  if (auto work = openWorkFile(dialog, s, OpenMode::createAlways); !work) return false;
  s.bold = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_STRING_PRECIS, CLIP_STROKE_PRECIS,
                       DRAFT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
  win::setControlText(dialog, IDC_SET_LINK_ORIGIN, composed("S067", s.originDatabase, std::to_string(s.origin), s.session));
  HWND origin = pane(dialog, IDC_SET_LINK_ORIGIN_PANE);
  // Set for the origin pane only: a link starts from selected text but never ends at one.
  if (StatoFinestraTesto* state = statoFinestra(origin)) state->selectable = true;
  if (caricaRecordInFinestra(dialog, origin, s.session, s.origin) != 1) return false;
  HWND folders = GetDlgItem(dialog, IDC_SET_LINK_FOLDERS);
  // Added in vector order, because the line chosen is later used as an index into s.folders.
  for (const Folder& f : s.folders) SendMessageA(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.title.c_str()));
  HWND files = GetDlgItem(dialog, IDC_SET_LINK_FILES);
  SendMessageA(files, WM_SETFONT, reinterpret_cast<WPARAM>(s.bold), FALSE);
  RECT client{};
  GetClientRect(files, &client);
  SendMessageA(files, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(links::larghezzaColonna(client.right)), 0);
  riempiListaFile(dialog, s);
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the first folder is marked but not read. The target
  // pane stays empty and s.folder stays -1 until the user chooses.
  SendMessageA(folders, LB_SETCURSEL, 0, 0);
  SetFocus(folders);
  return true;
}

void closeDialog(HWND dialog, Setter& s, INT_PTR result) {
  if (s.bold) DeleteObject(s.bold);
  // Cleared so that a second call cannot delete the font again.
  s.bold = nullptr;
  EndDialog(dialog, result);
}

INT_PTR setterDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null as long as the dialog has no Setter attached; such messages are left to the default
  // handling.
  auto* s = win::dialogParam<Setter>(dialog, message, lParam);
  if (!s) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      HCURSOR previous = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
      if (!openDialog(dialog, *s)) closeDialog(dialog, *s, 0);
      SetCursor(previous);
      // FALSE tells Windows to keep the focus that openDialog has set on the folder list.
      return FALSE;
    }
    // Arrives while creaPannelli is creating the owner-drawn list, that is, still within
    // WM_INITDIALOG.
    case WM_MEASUREITEM:
      reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 16;
      return TRUE;
    case WM_DRAWITEM:
      if (wParam != IDC_SET_LINK_FILES) return FALSE;
      drawFileItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case kFineTrascinamento:
      impostaFileDestinazione(dialog, *s);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_SET_LINK_FOLDERS:
          if (HIWORD(wParam) == LBN_SELCHANGE) {
            HCURSOR previous = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
            mostraCartellaDestinazione(dialog, *s);
            SetCursor(previous);
          }
          return TRUE;
        case IDC_SET_LINK_FILES:
          if (HIWORD(wParam) == LBN_DBLCLK) apriVoceFile(dialog, *s);
          return TRUE;
        case IDC_SET_LINK_FIRST:
        case IDC_SET_LINK_PREVIOUS:
        case IDC_SET_LINK_NEXT:
        case IDC_SET_LINK_LAST:
          scorriDestinazione(dialog, *s, LOWORD(wParam));
          return TRUE;
        case IDC_SET_LINK_ONE:
        case IDC_SET_LINK_ALL:
          collega(dialog, *s, LOWORD(wParam) == IDC_SET_LINK_ALL);
          return TRUE;
        case IDOK: {
          HCURSOR previous = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
          // The links are committed while the dialog is still open, so messages from the commit
          // have it as their owner.
          const bool committed = registraLegami(dialog, *s);
          SetCursor(previous);
          // A commit refused or failed is no Ok for the caller.
          closeDialog(dialog, *s, committed ? 1 : 0);
          return TRUE;
        }
        case IDCANCEL:
          // Staged links are simply not committed; they remain in the work file until the next
          // opening of the dialog empties it.
          closeDialog(dialog, *s, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// Serves both label dialogs. The span flag only decides whether the selected text is shown and who
// sets the focus.
INT_PTR labelDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool span) {
  auto* r = win::dialogParam<LabelRequest>(dialog, message, lParam);
  if (!r) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      const Setter& s = *r->setter;
      SendDlgItemMessageA(dialog, IDC_LABEL_TEXT, EM_LIMITTEXT, links::kLabelSize, 0);
      win::setControlText(dialog, IDC_LABEL_ORIGIN_DATABASE, s.originDatabase);
      win::setControlText(dialog, IDC_LABEL_ORIGIN_RECORD, std::to_string(s.origin));
      // The label dialog's owner is the setter dialog, so its target pane can be read directly for
      // the file or record on show.
      const StatoFinestraTesto* target = paneState(GetParent(dialog), IDC_SET_LINK_TARGET_PANE);
      if (target && !target->filePath.empty()) {
        win::setControlText(dialog, IDC_LABEL_OBJECT, target->filePath);
      } else {
        win::setControlText(dialog, IDC_LABEL_TARGET_DATABASE, s.targetDatabase);
        win::setControlText(dialog, IDC_LABEL_TARGET_RECORD,
                            r->all ? s.folders[static_cast<size_t>(s.folder)].title
                                   : std::to_string(target ? target->record : 0));
      }
      if (span) {
        win::setControlText(dialog, IDC_LABEL_SPAN, r->span);
        SetFocus(GetDlgItem(dialog, IDC_LABEL_TEXT));
        // FALSE keeps the focus just set on the label, while TRUE in the other case lets Windows
        // choose the control.
        return FALSE;
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // Must be read before the dialog ends. An empty label is accepted as it is.
        r->label = win::controlText(dialog, IDC_LABEL_TEXT);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// Whether a field of the table whose code `shown` accepts (every field
// without one) has a type other than `none`'s.
bool anyField(HGLOBAL table, std::initializer_list<int> none,
              const std::function<bool(const std::string&)>& shown = nullptr) {
  // One field that passes is enough. With none = {12, 21}, a table of types 12 and 21 gives false,
  // and adding a field of type 3 makes it true.
  for (const TabellaCampi& e : win::FieldTableView(table)) {
    if (shown && !shown(win::entryText(e.code))) continue;
    if (std::find(none.begin(), none.end(), static_cast<int>(e.type)) == none.end()) return true;
  }
  return false;
}

// Whether the session's current layout shows field `code`.
bool layoutShows(const layout::LayoutEntry& layout, const std::string& code) {
  for (const layout::Item& item : layout.items) {
    for (const layout::SubItem& sub : item.subItems) {
      // One occurrence anywhere in the layout is enough, and the codes must be equal character for
      // character.
      if (sub.code == code) return true;
    }
  }
  return false;
}

// Every condition is checked before the dialog opens, and each failure returns 0, some of them
// with a message.
LONG setLinks(HWND owner, HGLOBAL session) {
  HWND folderWindow = owner ? reinterpret_cast<HWND>(GetWindowLongPtrA(owner, kFrameActiveSessionSlot)) : nullptr;
  if (!folderWindow || !IsWindow(folderWindow)) return 0;
  HWND records = reinterpret_cast<HWND>(GetWindowLongPtrA(folderWindow, kChildKindSlot));
  HGLOBAL recordBlock = recordWindowData(records);
  if (!recordBlock) return 0;
  int32_t folderDatabase = 0;
  {
    win::Locked<DatiSessione> data(reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(folderWindow, kChildDataSlot)));
    if (!data || data->kind == 4) return 0;
    folderDatabase = data->database;
  }
  const win::SessionSnapshot snapshot = win::readSession(session);
  // The origin record is read through the session, so the active folder must belong to the
  // database the session is on.
  if (folderDatabase != snapshot.databaseCode) {
    messErrore("Q082", "", session);
    return 0;
  }
  Setter s;
  s.session = session;
  s.originDatabase = snapshot.databaseName;
  {
    win::Locked<DatiFinestraRecord> data(recordBlock);
    if (!data) return 0;
    s.origin = data->record;
  }
  if (s.origin < 1) return 0;
  {
    win::Locked<SessioneDB> block(session);
    if (block) block->recordInHand = s.origin;
  }
  // Asks whether the database has any suitable field at all; the next test asks the same of the
  // fields the layout shows.
  if (!anyField(snapshot.fieldTable, {12, 21, 24, 25, 31})) {
    messErrore("S054", "", session);
    return 0;
  }
  const auto layout = sessionLayout(session);
  if (!layout || !anyField(snapshot.fieldTable, {21, 24, 25, 31},
                           [&](const std::string& code) { return layoutShows(*layout, code); })) {
    messErrore("S055", "", session);
    return 0;
  }
  char work[32];
  // Database 7 gives "\tolm_007\" followed by the work file's name, below the user's local root.
  std::snprintf(work, sizeof work, "\\tolm_%03d\\%s", static_cast<int>(snapshot.databaseCode), links::kWorkFile);
  s.workPath = snapshot.localRoot + work;
  // The origin's own folder is among them, so records of the same database can be targets too.
  s.folders = framesFolders(owner);
  if (s.folders.empty()) return 0;
  // The dialog procedures receive no session from Windows and take it from here, so it must be set
  // before the dialog starts and cleared only after it has ended.
  librarySession = session;
  INT_PTR result = 0;
  {
    // However the dialog ends, the session is left on the origin's database.
    const SulleDestinazioni back(owner, s);
    result = DialogBoxParamA(snapshot.resources, "SetLinkProc", owner, SetLinkProc, reinterpret_cast<LPARAM>(&s));
  }
  librarySession = nullptr;
  // Only a committed Ok counts. Cancel gives 0 and a dialog that could not be created gives 0 or
  // -1, and all of these become 0.
  return result == 1 ? 1 : 0;
}

}  // namespace

// Relies on librarySession, which setLinks sets for as long as the dialog runs.
INT_PTR CALLBACK SetLinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, librarySession, [&] { return setterDialog(dialog, message, wParam, lParam); });
}

// Used when nothing is selected in the origin pane; its twin below differs only in the last
// argument.
INT_PTR CALLBACK CollegaRecordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, librarySession, [&] { return labelDialog(dialog, message, wParam, lParam, false); });
}

INT_PTR CALLBACK CollegaStringaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, librarySession, [&] { return labelDialog(dialog, message, wParam, lParam, true); });
}

}  // namespace tolmeris::tethra

// Gives 1 when the dialog ended with Ok and registraLegami succeeded, which includes an Ok with no
// links staged.
extern "C" LONG WINAPI link(HWND owner, HGLOBAL session) {
  using namespace tolmeris;
  return win::guardExport(LONG{0}, session, [&] { return tethra::setLinks(owner, session); });
}
