// tethra.dll, the links library: what its files share. The library keeps the
// caller's session and owner for one call, so one browser runs at a time.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line_composer.h"
#include "link_creation.h"
#include "tolmeris/file_system.h"
#include "tolmeris/layout_file.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/update/update_session.h"

// One step of the history of the records shown, newest first: a movable
// block naming the step before it (0 for the first).
struct PassoCronologia {
  char database[24];
  LONG code;
  LONG record;
  HGLOBAL previous;
};

extern "C" INT_PTR CALLBACK LinkCronoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

namespace tolmeris::tethra {

inline constexpr char kRecordClass[] = "ClasseRecord";
inline constexpr char kLinkClass[] = "ClasseLink";
inline constexpr char kListboxClass[] = "ListboxLClass";

extern HINSTANCE instance;
extern WNDPROC systemListboxProc;
// The session of the export running now (one dialog of the library at a time).
extern HGLOBAL librarySession;

// ---- Database files (database_files.cpp)

// The full name of a file of the session's database; "" after "G001".
std::string databaseFile(HGLOBAL session, const char* name);
// A file of the database opened for one read, others' writes denied: none
// after "F002" naming it (`shown`, or its full name) or after a wait the user
// gave up (*cancelled).
std::unique_ptr<File> openForReading(HWND owner, HGLOBAL session, const std::string& path, bool* cancelled = nullptr,
                                     const char* shown = nullptr);
// The links of record n of the session's database in chain order, the
// deleted ones left out: 1 (perhaps none), -1 after a message or a wait given
// up. A damaged chain gives the links before the damage.
int leggiLegamiRecord(HWND owner, HGLOBAL session, LONG record, std::vector<links::Link>* out);
// Moves the session to database `name` (code and definition read again):
// false after a message, or when the catalogue lacks it; the session is then
// back on the database it was on, read again when it can be.
bool passaADatabase(HWND owner, HGLOBAL session, const std::string& name);

// ---- The database lock for an update of the link file (database_update.cpp)

// Takes the database lock with the usual wait (the user may give up), then
// settles what an earlier writer left unfinished and begins the update
// session, whose journal takes every overwrite of the link roads; gives the
// lock back when it goes (a session still open then is given up, for the
// replay). ready() is false after a message or a wait given up: then
// nothing may be written.
class LinkUpdateLock {
 public:
  LinkUpdateLock(HWND owner, HGLOBAL session);
  ~LinkUpdateLock();
  LinkUpdateLock(const LinkUpdateLock&) = delete;
  LinkUpdateLock& operator=(const LinkUpdateLock&) = delete;
  bool ready() const { return update_.has_value(); }
  // The session: the roads close it (link_update.h).
  update::Session& session() { return *update_; }
  // What the database's messages go through during the update.
  const update::Report& report() const;

 private:
  struct Open;
  std::optional<update::Session> begin(HWND owner);

  HGLOBAL session_;
  bool locked_ = false;
  std::unique_ptr<Open> open_;
  std::optional<update::Session> update_;
};

// ---- Record text windows (record_text_window.cpp)

// One linked stretch on a display line: characters of the line's text and
// the record's link it belongs to.
struct TrattoRiga {
  int32_t start = 0;
  int32_t length = 0;
  size_t link = 0;  // into StatoFinestraTesto::links
};

// The lines shown in a ClasseRecord or ClasseLink window.
struct StatoFinestraTesto {
  std::vector<links::RigaLegame> lines;
  // The viewer's: the record's links and each line's linked stretches.
  std::vector<links::Link> links;
  std::vector<std::vector<TrattoRiga>> stretches;
  int32_t topGroup = 0;
  int32_t leftOffset = 10;
  int32_t lastGroup = 0;
  LONG record = 0;
  // The link-setting dialog's origin pane takes a selection: one span per
  // line (a run of lines with spans is one selection), made by dragging or
  // by a double click on a word.
  bool selectable = false;
  std::vector<links::TrattoSelezionato> selections;
  // The target pane's file, drawn in place of a record.
  std::string filePath;
};
StatoFinestraTesto* statoFinestra(HWND window);
// The session's current layout; none when it has none or cannot be read.
std::optional<layout::LayoutEntry> sessionLayout(HGLOBAL session);

// Reads record n of the session's database and shows it in the window: 1,
// 0 after "Q037" (deleted, or past the database's records) or another
// message. `withLinks` (the viewer): the record's span links are marked on
// their lines, and a click on one sends kSeguiLegame to the window's parent.
int caricaRecordInFinestra(HWND owner, HWND window, HGLOBAL session, LONG record, bool withLinks = false);
// Sent to the viewer by its record window: lParam the clicked line's
// stretches' links (a const std::vector<links::Link>*), every link of the
// clicked text.
inline constexpr UINT kSeguiLegame = WM_APP + 31;
// Prints the window's lines on the default printer, under `heading`.
bool stampaRecordLegato(HWND owner, HWND window, HGLOBAL session, const std::string& heading);

LRESULT CALLBACK RecordWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK LinkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListboxLWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- The history of the records shown (link_browser.cpp), shared by the
// browser and the viewer.
struct Step {
  std::string database;
  LONG code = 0;
  LONG record = 0;
};
Step readStep(HGLOBAL step);
HGLOBAL previousStep(HGLOBAL step);
HGLOBAL oldestStep(HGLOBAL head);
void freeHistory(HGLOBAL head);
// A new step before `previous`; none after "G001".
HGLOBAL newStep(HGLOBAL session, const std::string& database, LONG code, LONG record, HGLOBAL previous);

// ---- The link editor (link_editor.cpp), viewer (link_viewer.cpp) and
// link-setting dialog (link_setter.cpp)
INT_PTR CALLBACK SetLinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CollegaRecordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CollegaStringaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Sent by the file list to its dialog when a file's drag ends.
inline constexpr UINT kFineTrascinamento = WM_USER + 1;
INT_PTR CALLBACK ModLinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ScegliLinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ViewLinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace tolmeris::tethra
