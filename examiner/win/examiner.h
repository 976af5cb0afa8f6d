// The index examiner's Win32 layer: the dialog "SuperUser" (examiner_dialog),
// its record view (record_view) and the print of a key list (key_print).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"
#include "tolmeris/key_list.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/virtual_memory.h"

extern "C" INT_PTR CALLBACK SuperTolmProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

namespace tolmeris::examiner {

// Messages between the dialog and its record view.
inline constexpr UINT kViewTexts = 3401;  // to the view: wParam the field's name, lParam the key's text (HGLOBALs)
inline constexpr UINT kViewGone = 3402;   // to the dialog: the view was destroyed

inline constexpr char kViewClass[] = "MySuperChild";
inline constexpr char kTextClass[] = "MySuperEditClass";

extern HINSTANCE libraryInstance;

// A field that the examiner lists.
struct CampoEsaminato {
  std::string name;
  int number = 0;
  int type = 0;
  int length = 0;
  size_t keyLength = 0;
  HGLOBAL dictionary = nullptr;
};

// The examiner's state, kept by its dialog.
struct StatoEsaminatore {
  HWND dialog = nullptr;
  HWND owner = nullptr;  // the frame
  HGLOBAL session = nullptr;
  HINSTANCE mainInstance = nullptr;
  HINSTANCE resources = nullptr;
  bool administrator = true;
  // Other profiles: the permissions library and its field filter.
  std::unique_ptr<win::LoadedLibrary> gardel;
  LONG(WINAPI* fieldFilter)(HWND, LPCSTR, HGLOBAL) = nullptr;
  std::vector<CampoEsaminato> fields;
  int chosen = -1;  // index into fields
  int32_t nextRecord = 0;
  std::unique_ptr<win::CommittedBlock> bitmap;
  size_t bitmapSize = 0;
  bool frequencies = false, occurrences = false;
  keylist::KeyPages pages;
  // The stored keys of the lines of the keys list, in its order: a chosen
  // line is looked up by its stored key, which its readable form may not
  // give back (a short citation key, a dictionary code listed as stored).
  std::vector<std::string> pageKeys;
  LONG shownRecord = 0;
  HWND view = nullptr;
};

// The dialog's state (from the dialog or any of its children's parent).
StatoEsaminatore* statoDi(HWND dialog);

// The full name of a file of the current database.
std::string fileOfDatabase(HGLOBAL session, const char* name);

// Opens a database file for reading after waiting for no writer to hold the
// database: nullptr when refused, given up (*gaveUp), or failed ("F002" with
// `shown`).
std::unique_ptr<File> apriPerLettura(HWND owner, HGLOBAL session, const std::string& path, const char* shown,
                                     bool* gaveUp = nullptr);

// The readable form of a stored key of a field; a dictionary code that
// cannot be put in clear stands as stored (*untranslated set).
std::string chiaveMostrata(const StatoEsaminatore& st, const CampoEsaminato& field, std::string_view stored,
                           bool* untranslated = nullptr);

// Whether the profile may see field `name` (hidden fields are left out for
// every profile but the Administrator).
bool campoVisibile(const StatoEsaminatore& st, const std::string& name);

// The record view over the dialog's lists: 1 shown, 0 not.
LONG mostraRecordVista(HWND dialog, LONG record, HWND* view);
// Shows again the dialog's controls that the view covered.
void mostraControlli(HWND dialog, bool show);
bool registraClassi(HINSTANCE module);
void cancellaClassi(HINSTANCE module);

// Prints the key list of a field: 1 printed, 0 not started, -1 failed.
LONG stampaChiavi(HWND dialog, const CampoEsaminato& field, bool frequencies, bool occurrences);

}  // namespace tolmeris::examiner
