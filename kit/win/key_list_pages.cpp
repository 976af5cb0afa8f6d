/*
 * Fills a list box with the keys of an index file, one page at a time. keyListTarget turns a field
 * or sub-field code into the index file, key length and type to read. KeyListPages::read then
 * lists the current page and, when it is full, records where the next one starts. Reading looks
 * for Escape at intervals, so that a long page can be stopped, and makePagingButtons adds the two
 * buttons to the dialog.
 */
#include "tolmeris/win/key_list_pages.h"

#include <unordered_set>

#include <cstdlib>
#include <cstring>

#include "tolmeris/bastrel.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/waiting_file_system.h"

namespace tolmeris::win {

namespace {

constexpr int kPreviousPage = 432;
constexpr int kNextPage = 433;

// How often the queue is looked at for Escape, in records read.
constexpr unsigned kEscapeEvery = 64;

// A dictionary code in clear through the core; none when it cannot be.
std::optional<std::string> levelsInClear(std::string_view code, HGLOBAL dictionary, HGLOBAL session) {
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 256);
  if (!text) return std::nullopt;
  std::optional<std::string> out;
  // A negative result means failure. The handle is passed by address, so the one that text holds
  // after the call is the one read and freed.
  if (livelliInChiaro(std::string(code).c_str(), &text, dictionary, session) >= 0) {
    if (const char* p = static_cast<const char*>(GlobalLock(text))) {
      out = std::string(p, strnlen(p, GlobalSize(text)));
      GlobalUnlock(text);
    }
  }
  GlobalFree(text);
  return out;
}

}  // namespace

std::optional<KeyListTarget> keyListTarget(HGLOBAL session, std::string_view code, bool wordIndex) {
  const SessionSnapshot s = readSession(session);
  FieldTableView table(s.fieldTable);
  // Each field is compared before its sub-fields, and these before the next field; the first match
  // wins.
  for (const TabellaCampi& f : table) {
    const std::string fieldCode(f.code, strnlen(f.code, sizeof f.code));
    KeyListTarget t;
    if (fieldCode == code) {
      t.name.assign(f.name, strnlen(f.name, sizeof f.name));
      t.type = f.type;
      // Types 1 and 2 get the value index even when the word index is asked for. Sub-fields below
      // follow the request as it is.
      t.wordIndex = wordIndex && f.type != 1 && f.type != 2;
      t.keyLength = keyindex::keyLengthOfType(static_cast<uint16_t>(f.type), static_cast<uint16_t>(f.length));
      t.dictionary = f.dictionary;
      t.file = databaseFileName(s.databaseRoot, s.databaseCode,
                                keyindex::keyIndexFileName(f.number, 0, t.wordIndex ? keyindex::kWordKey
                                                                                    : keyindex::kValueKey));
      return t;
    }
    SubFieldTableView subs(f.subFields);
    for (size_t m = 0; m < subs.named(); ++m) {
      const TabellaSottoCampi& sub = subs[m];
      if (std::string_view(sub.code, strnlen(sub.code, sizeof sub.code)) != code) continue;
      t.name.assign(sub.name, strnlen(sub.name, sizeof sub.name));
      t.type = sub.type;
      t.wordIndex = wordIndex;
      // A negative length would become a huge size_t, so it counts as 0.
      t.keyLength = static_cast<size_t>(sub.length > 0 ? sub.length : 0);
      // Index file names use 0 for the field itself, so sub-fields count from 1: the one at m = 2
      // gets 3.
      t.file = databaseFileName(
          s.databaseRoot, s.databaseCode,
          keyindex::keyIndexFileName(f.number, static_cast<int>(m + 1), wordIndex ? keyindex::kWordKey : keyindex::kValueKey));
      return t;
    }
  }
  return std::nullopt;
}

size_t keyListPageCapacity() {
  char v[16] = {};
  if (GetEnvironmentVariableA("TOLMERIS_KEY_LIST_PAGE", v, sizeof v) > 0) {
    const long n = std::strtol(v, nullptr, 10);
    // The variable can only make pages smaller. Zero, negative numbers, text without a leading
    // number and values from kPageCapacity up leave the full capacity.
    if (n > 0 && n < static_cast<long>(keylist::kPageCapacity)) return static_cast<size_t>(n);
  }
  return keylist::kPageCapacity;
}

// Takes key messages off the thread's queue up to the first Escape: other keys before it are lost,
// later ones stay queued. With discardMouse, waiting mouse messages are thrown away as well.
bool escapePressed(bool discardMouse) {
  MSG m;
  bool escape = false;
  while (!escape && PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
    escape = m.wParam == VK_ESCAPE && (m.message == WM_KEYDOWN || m.message == WM_CHAR);
  while (discardMouse && PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
  return escape;
}

// Returns kPageFailed for a busy file or a read error, kIndexMissing when opening fails otherwise,
// kPageStopped after Escape and kPageRead at the end. becamePaged may be null; it turns true only
// when this read adds a next page to a list that was not paged before.
int KeyListPages::read(HWND dialog, HWND list, HWND count, bool* becamePaged) {
  if (becamePaged) *becamePaged = false;
  SetCapture(dialog);
  HCURSOR arrow = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // The destructor gives back the mouse capture and the cursor on every return path, the early
  // ones included.
  struct Restore {
    HCURSOR arrow;
    ~Restore() {
      ReleaseCapture();
      SetCursor(arrow ? arrow : LoadCursor(nullptr, IDC_ARROW));
    }
  } restore{arrow};

  auto fs = makeWaitingFileSystem(dialog);
  FileError error = FileError::none;
  auto file = fs->open(target_.file, OpenMode::read, Share::read, &error);
  if (!file) return error == FileError::busy ? kPageFailed : kIndexMissing;

  // Redrawing is off while the list fills, which spares a repaint for each key. No return lies
  // between here and the message that turns it on again.
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  const int64_t before = pages_.current().keysBefore;
  // Counts the calls of the stop check below, which looks for Escape on the 64th, the 128th and so
  // on.
  unsigned records = 0;
  const keylist::LevelsInClear levels = [this](std::string_view code) {
    return levelsInClear(code, target_.dictionary, session_);
  };
  storedKeys_.clear();
  std::unordered_set<std::string> forms;
  size_t distinctLines = 0;
  keylist::PageResult r = keylist::readKeyPage(
      *file, target_.keyLength, pages_.current().offset, keyListPageCapacity(),
      [&](std::string_view key) {
        // A dictionary code that cannot be put in clear is listed as it stands.
        const std::optional<std::string> line =
            keylist::formattaChiave(key, target_.type, target_.wordIndex, target_.dictionary ? levels : nullptr);
        const std::string shown = line ? *line : std::string(keyText(key));
        // Different keys can look the same once formatted. The set of forms is new for each read,
        // so a form is dropped only if this page already shows it.
        if (distinct_ && !forms.insert(shown).second) return;
        const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        if (!distinct_ || at < 0) return;
        // The item data is the key's index in storedKeys_, since a sorted list may put the line
        // anywhere. It must be set before the key is appended, while size() is still that index.
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(storedKeys_.size()));
        storedKeys_.emplace_back(keyText(key));
        ++distinctLines;
      },
      [&] { return ++records % kEscapeEvery == 0 && escapePressed(); });
  // The reader counts keys, but here lines were dropped, so the number of added lines takes its
  // place in the total and for the next page.
  if (distinct_) r.listed = distinctLines;
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  if (r.end == keylist::PageEnd::readError) {
    messErrore("F003", target_.file.c_str(), session_);
    return kPageFailed;
  }
  // The total runs across pages: with 500 keys before this page and 120 listed on it, it shows
  // 620.
  SetWindowTextA(count, std::to_string(before + static_cast<int64_t>(r.listed)).c_str());
  // A stopped page keeps its partial list and total but records no next page.
  if (r.end == keylist::PageEnd::stopped) return kPageStopped;
  if (r.end == keylist::PageEnd::full) {
    const bool wasPaged = pages_.paged();
    pages_.addNext(r.next, before + static_cast<int64_t>(r.listed));
    if (becamePaged) *becamePaged = !wasPaged;
  }
  return kPageRead;
}

void makePagingButtons(HWND dialog, HFONT font) {
  RECT cancel{};
  GetWindowRect(GetDlgItem(dialog, IDCANCEL), &cancel);
  // Two points are mapped, so the whole rectangle goes from screen to dialog coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&cancel), 2);
  // The row starts one button height below Cancel: a top of 100 and a bottom of 122 give 144.
  const int y = cancel.top + (cancel.bottom - cancel.top) * 2;
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
  const struct {
    int id;
    const char* text;
    int x;
  } buttons[] = {{kPreviousPage, "<<", cancel.left}, {kNextPage, ">>", cancel.left + 46}};
  for (const auto& b : buttons) {
    // A button that already exists is left alone, so a second call adds nothing.
    if (GetDlgItem(dialog, b.id)) continue;
    HWND w = CreateWindowExA(0, "BUTTON", b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, b.x, y, 34, 22,
                             dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), instance, nullptr);
    if (w && font) SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
}

}  // namespace tolmeris::win
