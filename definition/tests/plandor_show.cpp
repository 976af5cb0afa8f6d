// Shows plandor's main window or one of its dialogs in a language, over a
// small installation in a temporary folder, for a few seconds: for looking
// at them and taking screenshots. Not a test and not installed.
//
//   plandor_show LANGUAGE main|TEMPLATE [SECONDS [PAGE [hints]]]
//
// COMPOSIZIONE shows page PAGE (from 0) of a database with one field of
// every type the language offers; STRUTTURAPROC the grid of its structure.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "database_creation.h"
#include "description.h"
#include "plandor.h"
#include "test_support.h"
#include "tolmeris/win/win32_file_system.h"
#include "win_test_support.h"

using namespace tolmeris;

namespace {

// Text used for both databases of the installation: main swaps the name in the first line before
// parsing it. The words "Leggi regionali" must therefore stay in it, since replacing at a position
// that was not found throws.
constexpr char kSample[] = R"(database 1 Leggi regionali
field TIP "Tipo atto"  06 30  indexed required
field TIT "Titolo"     04 200 indexed span
field TXT "Testo"      01 -   indexed
)";

// One field of every type, the law reference (Italian only) last.
constexpr char kEveryType[] = R"(database 1 Leggi regionali
field TXT "Testo"          01 -   indexed
field FIL "File di testo"  02 80  indexed
field TIT "Titolo"         04 200 indexed span
field TIP "Tipo atto"      06 30  indexed required
field MAT "Materie"        07 40  indexed span
field VOC "Voci"           08 60  indexed
field DAT "Data"           10 -   indexed
field IMG "Immagine"       12 50
field DIZ "Dizionario"     14 -   indexed
field VAL "Valore"         15 12  indexed
field TID "Codice interno" 16 -
field INT "Intervallo"     18 -   indexed
field NUM "Numero"         19 6   indexed nodup
field PRO "Protocollo"     20 -   indexed prefix=PR start=00001
field ART "Articoli"       21 1   indexed
  sub ANU "Numero articolo" 19 5  nodup
  sub RUB "Rubrica"        04 100 span
  sub ADT "Data articolo"  10 -
  sub AIM "Importo articolo" 22 8
field IMP "Importo"        22 8   indexed
field OLE "Allegato"       24 100
field LNK "Collegati"      25 40  indexed target="Sentenze"
field RIF "Riferimento"    13 -   indexed
)";

}  // namespace

// Builds the installation first, then opens the session and the main window on it, then prepares
// the parameters of all the dialogs, although at most one of them is created. Returns 2 for too
// few arguments, 1 when the window, the start-up or the dialog fails, and 0 after the time has run
// out.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: plandor_show LANGUAGE main|TEMPLATE [SECONDS]\n");
    return 2;
  }
  const int language = std::atoi(argv[1]);
  const std::string what = argv[2];
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 20;
  const int page = argc > 4 ? std::atoi(argv[4]) : 0;
  const bool hints = argc > 5 && std::string(argv[5]) == "hints";

  test::TempDir dir;
  // RemoveDirectoryA removes only an empty folder, so whatever uses this callback must delete the
  // files inside first.
  definer::Workspace w{win::win32FileSystem(), {dir.file("db"), dir.file("local"), '\\'},
                       [](const std::string& f) { return RemoveDirectoryA(f.c_str()) != 0; }};
  std::filesystem::create_directories(w.folders.systemFolder());
  std::filesystem::create_directories(w.folders.localRoot);
  // The message file of the chosen language is put in place before the databases are created and
  // the session is pointed at these folders.
  const std::string messages = messages::messageFileName(language);
  test::writeFile(w.folders.systemFolder() + "\\" + messages, test::readFile(test::builtSystemFile(messages)));
  // The measuring callback below keeps a reference to this object, so it has to outlive every use
  // of the context.
  definer::SystemFontMeasurer measurer;
  definer::CreationContext context;
  context.language = language;
  context.measure = [&](const std::string& t) { return measurer.width(t); };
  for (const char* name : {"Leggi regionali", "Sentenze"}) {
    definer::RecordingSink sink;
    std::string text = kSample;
    // 15 is the length of "Leggi regionali". The first pass puts the same name back; the second
    // turns the line into "database 1 Sentenze", the name that the LNK field of kEveryType has as
    // its target.
    text.replace(text.find("Leggi regionali"), 15, name);
    definer::createDatabase(definer::parseDescription(text).description, w, context, sink);
  }

  test::Session session;
  session.setDatabaseRoot(w.folders.databaseRoot);
  session.setLocalRoot(w.folders.localRoot);
  session.setLanguage(language);
  // The window and most of the dialog parameters hold the address of this object; static storage
  // keeps it valid until the process ends.
  static plandor::Plandor app;
  app.instance = GetModuleHandleA(nullptr);
  plandor::registerClasses(app.instance);
  HWND window = CreateWindowA(plandor::kWindowClass, plandor::kTitlePrefix, WS_OVERLAPPEDWINDOW, 0, 0, 900, 650,
                              nullptr, nullptr, app.instance, &app);
  // The order matters: with no window, startWithSession is not called.
  if (!window || !plandor::startWithSession(app, window, session.handle())) {
    std::fprintf(stderr, "start-up failed\n");
    return 1;
  }
  app.setCurrentDatabase(1, "Leggi regionali", 1);
  app.hints = hints;
  ShowWindow(window, what == "main" ? SW_SHOWMAXIMIZED : SW_SHOW);

  // The parameters of the dialogs.
  definer::RecordingSink sink;
  plandor::Composition composition;
  composition.app = &app;
  std::vector<definer::DescriptionProblem> problems;
  composition.list = definer::composeFieldList(definer::parseDescription(kEveryType).description, language, sink, &problems);
  // Keeps the page within the list: with 10 nodes, -3 becomes 0 and 99 becomes 9. The list must
  // have at least one node, or the subtraction would wrap around.
  composition.page = std::min(static_cast<size_t>(std::max(page, 0)), composition.list.nodes.size() - 1);
  plandor::StructureEdit structure{&app, &composition.list, std::nullopt, std::nullopt};
  // The last field with a structure wins; in kEveryType only ART has sub-fields.
  for (const definer::FieldDef& f : composition.list.nodes) {
    if (f.structure) structure.given = f.structure;
  }
  using E = definer::DefinitionError;
  // Made-up errors that fill the error view; no check is run to obtain them.
  std::vector<E> errors = {{"Titolo", E::kLengthOrValue, 4, 200, 0}, {"Testo", E::kUniqueKey, 0, 0, 0},
                           {"Numero", E::kDigits, 1, 0, 1},          {"Data", E::kLengthOrValue, 2, 0, 1},
                           {"Note", E::kLetters, 3, 0, 0},           {"Codice", E::kUniqueKey, 0, 0, 0},
                           {"A075", E::kLengthOrValue, -1, 0, 0}};
  plandor::ErrorView view{&app, plandor::errorTexts(app, errors)};
  std::string automaticName;
  std::pair<std::string, std::string> autonumber{"PR", "00001"};
  plandor::LinkChoice link{&app, "Collegati", ""};
  plandor::LookUp lookUp;
  lookUp.app = &app;
  lookUp.list = composition.list;

  plandor::FieldChoice fieldChoice{&app, "", std::nullopt};
  plandor::FieldEdit fieldEdit{&app, composition.list, 0, {}};
  // Picks the first field of type 4, which is TIT in kEveryType; with none, the index stays 0.
  for (size_t i = 0; i < fieldEdit.list.fieldCount(); ++i) {
    if (fieldEdit.list.nodes[i].type == 4) {
      fieldEdit.index = i;
      break;
    }
  }
  // Taken only once the index is settled, so that it records the field being edited.
  fieldEdit.before = definer::modify::stateOf(fieldEdit.list.nodes[fieldEdit.index]);
  plandor::FieldWarning fieldWarning{&app, 3};
  // The index is one past the last field, so it names no existing one: with 19 fields it is 19.
  plandor::FieldEdit insertEdit{&app, composition.list, composition.list.fieldCount(), {}};

  // The pointer loses its type here, so the compiler cannot check that it is the one the procedure
  // expects; each row must pair them correctly.
  struct Shown {
    const char* name;
    DLGPROC proc;
    void* param;
  };
  const Shown dialogs[] = {
      {"NOMEPROC", plandor::NomeProc, &app},          {"NOMEDB", plandor::NomeDBProc, &app},
      {"RENDATABASE", plandor::SelDatabaseProc, &app}, {"DELETEDATABASE", plandor::SelDatabaseProc, &app},
      {"CONFERMA", plandor::ConfermaProc, nullptr},    {"COMPOSIZIONE", plandor::ComposizioneProc, &composition},
      {"VIEWERRORI", plandor::ViewErroriProc, &view},  {"CODAUTOM", plandor::CodAutomProc, &automaticName},
      {"AUTOINCPROC", plandor::AutoIncProc, &autonumber}, {"DBLINKPROC", plandor::DBLinkProc, &link},
      {"SELDATABASE", plandor::SelDatabaseProc, &app}, {"VISUALIZZADEF", plandor::VisualizzaDefProc, &lookUp},
      {"STRUTTURAPROC", plandor::StrutturaProc, &structure}, {"SELECT", plandor::SelDatabaseProc, &app},
      {"ABORTDLG", plandor::ConfermaProc, nullptr},
      {"SCEGLICAMPOMOD", plandor::ScegliCampoModProc, &fieldChoice}, {"MODCAMPOPROC", plandor::ModCampoProc, &fieldEdit},
      {"MSGCAMPOPROC", plandor::MsgCampoProc, &fieldWarning}, {"ABORTMODDLG", plandor::ConfermaProc, nullptr},
      {"SCEGLICAMPODEL", plandor::ScegliCampoModProc, &fieldChoice}, {"DELCAMPOPROC", plandor::DelCampoProc, &fieldEdit},
      {"ELIMINATUTTO", plandor::EliminaTuttoProc, nullptr}, {"SCEGLIINSCAMPO", plandor::ScegliCampoModProc, &fieldChoice},
      {"INSCAMPOPROC", plandor::InsCampoProc, &insertEdit},
  };
  // The name must match exactly, case included. A name not in the table, "main" among them, leaves
  // the main window on its own.
  for (const Shown& d : dialogs) {
    if (what != d.name) continue;
    // The dialog is modeless: the call returns at once and the message loop below serves it. Its
    // parameter must therefore live until that loop ends, as the locals of main do.
    HWND dialog = CreateDialogParamA(app.definitionSet, d.name, window, d.proc, reinterpret_cast<LPARAM>(d.param));
    if (!dialog) {
      std::fprintf(stderr, "no dialog %s\n", d.name);
      return 1;
    }
    ShowWindow(dialog, SW_SHOW);
  }
  // The callback runs from DispatchMessageA in the loop below, and the quit message it posts ends
  // that loop: 20 seconds give a timer of 20000 ms.
  SetTimer(window, 1, static_cast<UINT>(seconds) * 1000, [](HWND, UINT, UINT_PTR, DWORD) CALLBACK { PostQuitMessage(0); });
  MSG msg;
  // Comparing with 0 also ends the loop on -1, which GetMessageA returns on an error.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // Closes the program while the session and the temporary folder, both locals of main, still
  // exist.
  plandor::closePlandor(app, false);
  return 0;
}
