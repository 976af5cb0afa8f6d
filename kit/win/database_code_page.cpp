#include "tolmeris/win/database_code_page.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "tolmeris/code_page.h"
#include "tolmeris/paths.h"
#include "tolmeris/text_code_page.h"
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

}  // namespace tolmeris::win
