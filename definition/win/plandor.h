// The definition program plandor: its program-wide state, its own reader of
// the message files, the start-up and closing of its main window, the menu
// commands and the dialog procedures. Everything but WinMain lives in a
// static library, so that tests drive the dialogs in their own process.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database_commands.h"
#include "database_creation.h"
#include "field_list.h"
#include "field_modification.h"
#include "field_restructure.h"
#include "field_store.h"
#include "tolmeris/messages/message_file.h"
#include "text_measurer.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::plandor {

inline constexpr char kWindowClass[] = "DefWindow";
inline constexpr char kMutexName[] = "Plandor";
inline constexpr char kTitlePrefix[] = "Tolmeris - ";

// One entry of the field-type or sub-field-type table: the code written in
// the first two characters of the set's string and the name from its fourth.
struct TypeEntry {
  int code = 0;
  std::string name;
};

// Builds a type table from the strings first .. first + count - 1; stops at
// the first missing string.
std::vector<TypeEntry> loadTypeTable(HMODULE set, int first, int count);

// plandor's own reader of the message files: the format and lookup of the
// message service, its own failure texts and boxes.
class MessageReader {
 public:
  // Loads the index of the language's file in the system folder. A missing
  // or unreadable file shows the fixed text of the language and gives false.
  bool load(int language, const std::string& databaseRoot);
  bool loaded() const { return file_ != nullptr; }
  // The text of `code` with its inserts; nullopt for an unknown code.
  std::optional<std::string> text(const std::string& code, const std::string& first = "",
                                  const std::string* second = nullptr);
  // The raw text of `code` (no insert), at most 299 bytes; "" when unknown.
  std::string raw(const std::string& code);
  // Shows the text of `code` with no owner, caption "Tolmeris", OK, task-modal,
  // then gives the focus back to `focus`. An unknown code beeps.
  void show(const std::string& code, const std::string& first = "", const std::string* second = nullptr);
  // A Yes/No question with the text of `code`: true for Yes.
  bool ask(HWND owner, const std::string& code, const std::string& first = "");
  // A question with OK and Cancel, an exclamation icon: true for OK.
  bool confirm(HWND owner, const std::string& code);
  void setFocusWindow(HWND window) { focus_ = window; }

 private:
  std::unique_ptr<File> file_;
  messages::MessageIndex index_;
  HWND focus_ = nullptr;
};

// The program-wide state of plandor.
struct Plandor {
  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  HMODULE definitionSet = nullptr;  // kelnot, kelmar or kelvor
  HMODULE mainSet = nullptr;        // pelith, sanvith or morvith
  HMENU menu = nullptr;
  HGLOBAL session = nullptr;
  int language = 100;
  bool hints = false;
  std::string shownHint;  // the code whose text the hint band shows
  std::vector<TypeEntry> fieldTypes;
  std::vector<TypeEntry> subFieldTypes;
  MessageReader messages;
  // The database files as every program of the suite opens and moves them:
  // one that another user holds is waited for in the file-wait dialog.
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<definer::Workspace> workspace;
  std::unique_ptr<definer::Catalogue> catalogue;
  std::unique_ptr<definer::SystemFontMeasurer> measurer;

  // A string of the main set ("" when missing).
  std::string mainString(int id) const;
  // The session's current database (code and name).
  void setCurrentDatabase(int code, const std::string& name, int kind);
  int currentCode() const;
  std::string currentName() const;
  definer::CreationContext creationContext() const;
};

// The sink of the definition core's messages for the dialogs: texts in boxes
// through the program's reader, refusals as beeps.
class DialogSink : public definer::MessageSink {
 public:
  explicit DialogSink(Plandor& app) : app_(app) {}
  void show(const std::string& code, const std::string& insert) override;
  void beep() override;

 private:
  Plandor& app_;
};

// What start-up needs besides the registry: tests skip the login.
struct StartOptions {
  bool login = true;
};

// The main window's start-up (session block, folders and language, the two
// sets, title, type tables, menu, message file, catalogue, login, decode
// tree). False: the window is to be destroyed.
bool startPlandor(Plandor& app, HWND window, const StartOptions& options = {});
// The same steps over a session that the caller made and keeps (its folders
// and language set), with or without the login.
bool startWithSession(Plandor& app, HWND window, HGLOBAL session, bool login = false);
// Frees what start-up made (the session block only when plandor made it).
void closePlandor(Plandor& app, bool freeSession = true);

// Registers the program's window classes; false when one fails.
bool registerClasses(HINSTANCE instance);
// Registers "ButtonWnd" (global: the sets' templates use it) and "EditDef".
bool registerDialogClasses(HINSTANCE instance);

// The hint band at the bottom of the main window: the raw text of `code`
// (bold for a button's hint, the window's font for an area's).
void showHint(Plandor& app, const std::string& code, bool bold);
LRESULT CALLBACK DefWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The menu commands (DEFCMD_...).
void runCommand(Plandor& app, int command);

// The new-database command: NomeProc, then Composizione; Ok creates the
// database, Cancel drops its catalogue entry. True when a database was made.
bool newDatabase(Plandor& app);
// The add-database command: NomeProc, then the folder.
bool addDatabase(Plandor& app);
bool renameDatabase(Plandor& app);
// The look-up: SelDatabase, then the definition shown field by field.
bool lookUpDatabase(Plandor& app);
bool deleteDatabase(Plandor& app);
// The print command: SelDatabase, then the definition on the default
// printer ("A101" without one, "A102", "A103"). True when it was printed.
bool printDatabase(Plandor& app);
bool printDefinition(Plandor& app, int code, const std::string& name);
// A device context of the default printer (the "Device" entry of the
// "windows" section: name, driver, port); nullptr without one.
HDC GetDCStampante();
// The redefinition: Select, the definition read into Composizione; Ok
// ("A114" confirmed) writes it anew over an emptied database.
bool redefineDatabase(Plandor& app);

// The state of one run of the composition dialog.
struct Composition {
  Plandor* app = nullptr;
  definer::FieldList list;
  size_t page = 0;
  bool filling = false;       // the page's controls are being filled
  bool redefinition = false;  // an existing database's definition is composed again
};

// The error entries of the definition checks as the dialog shows them.
std::vector<std::string> errorTexts(const Plandor& app, const std::vector<definer::DefinitionError>& errors);

struct ErrorView {
  Plandor* app = nullptr;
  std::vector<std::string> texts;
};

// Dialog procedures; lParam of WM_INITDIALOG as noted.
INT_PTR CALLBACK NomeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);         // Plandor*
INT_PTR CALLBACK NomeDBProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);       // Plandor*
INT_PTR CALLBACK SelDatabaseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);  // Plandor*
INT_PTR CALLBACK ConfermaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ComposizioneProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);  // Composition*
INT_PTR CALLBACK ViewErroriProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);    // ErrorView*
INT_PTR CALLBACK CodAutomProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);      // std::string*
INT_PTR CALLBACK AutoIncProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);       // pair<string,string>*
struct LinkChoice {
  Plandor* app = nullptr;
  std::string fieldName;
  std::string database;
};
// The look-up of a definition: a field, or one of its sub-fields (sub >= 0).
struct LookUp {
  Plandor* app = nullptr;
  definer::FieldList list;
  size_t field = 0;
  int sub = -1;
};
// The structure grid: the field's table when it has one, the field list
// for the names and codes in use; Ok leaves the stored table in `result`.
struct StructureEdit {
  Plandor* app = nullptr;
  const definer::FieldList* list = nullptr;
  std::optional<definer::SubFieldTable> given;
  std::optional<definer::SubFieldTable> result;
};
INT_PTR CALLBACK StrutturaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);  // StructureEdit*
// Registers "EditStruttura", the grid's type editor (an edit that asks for
// the type list again when clicked).
bool registerGridEditor(HINSTANCE instance);
// Modifying a field of a database (menu 2107): the database and field
// chosen, the field's page, the warning before the work, the abort window.
struct FieldChoice {
  Plandor* app = nullptr;
  std::string field;                              // the chosen field's name
  std::optional<definition::Definition> definition;  // as read when the database was chosen
  bool after = false;                             // "ScegliInsCampo": after the chosen field
};
struct FieldEdit {
  Plandor* app = nullptr;
  definer::FieldList list;  // Ok leaves the modified node in it
  size_t index = 0;
  definer::modify::FieldState before;
};
struct FieldWarning {
  Plandor* app = nullptr;
  int mode = 3;  // 1 "A123", 2 "A122", 3 "A124"
};
INT_PTR CALLBACK ScegliCampoModProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);  // FieldChoice*
INT_PTR CALLBACK ModCampoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);       // FieldEdit*
INT_PTR CALLBACK MsgCampoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);       // FieldWarning*
// The modeless abort window of a field operation; its Cancel sets the flag
// that the work reads at each of its looks.
HWND createAbortModDlg(Plandor& app, HWND owner);
// The command: true when a modification was committed.
bool modifyField(Plandor& app);
// The work of a field command under the database lock, with the abort
// window shown and the main window disabled: `work` runs on the locked
// definition; a commit (or one left to the next opening) tells the running
// sessions before the lock goes.
using RestructureWork = std::function<definer::modify::ModifyOutcome(
    File& lock, const definer::modify::RestructureTarget& target, definer::modify::RestructureHost& host)>;
definer::modify::ModifyOutcome runRestructuring(Plandor& app, const definition::Definition& chosenFrom,
                                                const RestructureWork& work);
// Deleting a field (menu 2108) and adding one (menu 2109): "ScegliCampoDel"
// and "ScegliInsCampo" (ScegliCampoModProc, FieldChoice*), the field shown
// ("DelCampoProc", FieldEdit*: the node at `index`), the only field
// ("EliminaTutto", no parameter), the new field's page ("InsCampoProc",
// FieldEdit*: Ok leaves the new node at `index`).
INT_PTR CALLBACK DelCampoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EliminaTuttoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK InsCampoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool deleteField(Plandor& app);
bool insertField(Plandor& app);
// The option dialogs behind a field's page, answered by the user.
std::unique_ptr<definer::FieldPrompts> dialogPrompts(Plandor& app, HWND owner);
// The type names of a table, as the look-up shows them ("04 Alfanumerico").
std::string typeText(const std::vector<TypeEntry>& table, int code);
// Deletes the current database under its lock (the files first, then the
// catalogue entry).
bool deleteCurrentDatabase(Plandor& app);
INT_PTR CALLBACK VisualizzaDefProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);  // LookUp*
INT_PTR CALLBACK DBLinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);         // LinkChoice*

// ---- What the dialog files share

// Runs the dialog `name` of the definition set over `owner` (the main window
// when 0) with `param` as its parameter.
INT_PTR runDialog(Plandor& app, const char* name, HWND owner, DLGPROC proc, void* param);
// The catalogue's names in a list box, each with its code as item data; the
// database `except` left out.
void fillCatalogue(HWND list, const Plandor& app, int except = 0);
// Shows "G001" through the program's reader (a beep without one).
void showDialogFailure(Plandor* app);
// The guard of plandor's dialog procedures: a failure shows "G001" and ends
// the dialog with `failed`.
template <typename Handler>
INT_PTR guardedDialog(HWND dialog, Plandor* app, Handler&& handler, INT_PTR failed = 0) {
  return win::guardDialogWith(
      dialog, [app] { showDialogFailure(app); }, handler, failed);
}
// The guards of plandor's window procedures: a failure shows "G001" and
// answers as win::failedWindowAnswer, for a control that wraps the class
// procedure `base` as `base` answers.
template <typename Handler>
LRESULT guardedWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Plandor* app, Handler&& handler) {
  return win::guardWindowWith(
      window, message, wParam, lParam, [app] { showDialogFailure(app); }, handler);
}
template <typename Handler>
LRESULT guardedSubclass(WNDPROC base, HWND window, UINT message, WPARAM wParam, LPARAM lParam, Plandor* app,
                        Handler&& handler) {
  return win::guardSubclassWith(
      base, window, message, wParam, lParam, [app] { showDialogFailure(app); }, handler);
}

}  // namespace tolmeris::plandor
