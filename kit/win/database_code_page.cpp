#include "tolmeris/win/database_code_page.h"

#include <richedit.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "tolmeris/code_page.h"
#include "tolmeris/paths.h"
#include "tolmeris/text_code_page.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::win {

namespace {

// A database read again after a change of its definition is looked at anew.
using Key = std::tuple<std::string, int32_t, uint32_t, uint32_t, int>;

std::mutex& cacheLock() {
  static std::mutex lock;
  return lock;
}

std::map<Key, int>& cache() {
  static std::map<Key, int> known;
  return known;
}

// A face that draws the Western and the Greek sets alike, of the family that
// a font asks for.
const char* faceOfFamily(BYTE pitchAndFamily) {
  switch (pitchAndFamily & 0xF0) {
    case FF_ROMAN:
      return "Times New Roman";
    case FF_MODERN:
      return "Courier New";
    default:
      return "Arial";
  }
}

// The character set that `font` draws in.
int drawnCharSet(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return -1;
  HGDIOBJ previous = SelectObject(dc, font);
  const int drawn = GetTextCharset(dc);
  SelectObject(dc, previous);
  DeleteDC(dc);
  return drawn;
}

}  // namespace

int databaseCodePage(HGLOBAL session) {
  const SessionSnapshot s = readSession(session);
  const int fallback = codePageOfLanguage(s.language);
  if (!s.valid || s.databaseCode == 0 || s.databaseRoot.empty()) return fallback;
  FILETIME read{};
  {
    Locked<SessioneDB> block(session);
    if (block) read = block->definitionTime;
  }
  const Key key{s.databaseRoot, s.databaseCode, read.dwLowDateTime, read.dwHighDateTime, fallback};
  {
    std::lock_guard<std::mutex> guard(cacheLock());
    if (const auto it = cache().find(key); it != cache().end()) return it->second;
  }
  std::vector<std::string> names;
  {
    FieldTableView fields(s.fieldTable);
    for (const TabellaCampi& f : fields) names.push_back(entryText(f.name));
  }
  const auto fs = makeWin32FileSystem();
  const std::string folder = databaseFolder(s.databaseRoot, s.databaseCode) + "\\";
  const int found = tolmeris::databaseCodePage(*fs, folder, s.textsCoded == 1, names, fallback);
  std::lock_guard<std::mutex> guard(cacheLock());
  cache()[key] = found;
  return found;
}

uint8_t databaseCharSet(HGLOBAL session) {
  return charSetOfCodePage(databaseCodePage(session));
}

HFONT createFontInItsSet(LOGFONTA font) {
  HFONT made = CreateFontIndirectA(&font);
  if (!made || (font.lfCharSet != ANSI_CHARSET && font.lfCharSet != GREEK_CHARSET)) return made;
  if (drawnCharSet(made) == font.lfCharSet) return made;
  lstrcpynA(font.lfFaceName, faceOfFamily(font.lfPitchAndFamily), LF_FACESIZE);
  HFONT other = CreateFontIndirectA(&font);
  if (!other) return made;
  DeleteObject(made);
  return other;
}

HFONT createDatabaseFont(HGLOBAL session, LOGFONTA font) {
  if (font.lfCharSet == ANSI_CHARSET || font.lfCharSet == DEFAULT_CHARSET || font.lfCharSet == GREEK_CHARSET) {
    font.lfCharSet = databaseCharSet(session);
  }
  return createFontInItsSet(font);
}

namespace {

// A rich edit answers the question of its text mode; an edit, a list or a
// static does not know the message and answers 0.
bool isRichEdit(HWND control) {
  return SendMessageA(control, EM_GETTEXTMODE, 0, 0) != 0;
}

// Whether the text of the rich edit `control` goes through `codePage` rather
// than through the program's own.
bool throughCodePage(HWND control, int codePage) {
  return control && codePage > 0 && static_cast<UINT>(codePage) != GetACP() && isRichEdit(control);
}

}  // namespace

void setDatabaseText(HWND control, int codePage, std::string_view bytes) {
  if (!control) return;
  const std::string text(bytes);
  if (!throughCodePage(control, codePage)) {
    SetWindowTextA(control, text.c_str());
    return;
  }
  SETTEXTEX how{ST_DEFAULT, static_cast<UINT>(codePage)};
  SendMessageA(control, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(text.c_str()));
}

std::string databaseText(HWND control, int codePage) {
  if (!throughCodePage(control, codePage)) return controlText(control);
  // The characters first, in Unicode: then the bytes of the database's code
  // page, unless one of them has no byte there.
  GETTEXTLENGTHEX length{GTL_DEFAULT | GTL_NUMCHARS, 1200};
  const LRESULT characters = SendMessageA(control, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  if (characters <= 0) return {};
  std::wstring wide(static_cast<size_t>(characters) + 1, L'\0');
  GETTEXTEX get{};
  get.cb = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
  get.flags = GT_DEFAULT;
  get.codepage = 1200;
  const LRESULT got = SendMessageA(control, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                                   reinterpret_cast<LPARAM>(wide.data()));
  wide.resize(got > 0 ? static_cast<size_t>(got) : 0);
  if (wide.empty()) return {};
  for (const UINT page : {static_cast<UINT>(codePage), static_cast<UINT>(CP_ACP)}) {
    // No "best fit": an e with an accent that the Greek page lacks must not
    // come back as a plain e.
    const DWORD flags = page == CP_ACP ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    const int wideLength = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(page, flags, wide.data(), wideLength, nullptr, 0, nullptr,
                                         page == CP_ACP ? nullptr : &lossy);
    if (size <= 0 || lossy) continue;
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(page, flags, wide.data(), wideLength, bytes.data(), size, nullptr, nullptr);
    return bytes;
  }
  return {};
}

void setDatabaseText(HWND control, HGLOBAL session, std::string_view bytes) {
  setDatabaseText(control, control ? databaseCodePage(session) : 0, bytes);
}

std::string databaseText(HWND control, HGLOBAL session) {
  return databaseText(control, control ? databaseCodePage(session) : 0);
}

}  // namespace tolmeris::win
