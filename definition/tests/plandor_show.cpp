// Shows plandor's main window or one of its dialogs in a language, over a
// small installation in a temporary folder, for a few seconds: for looking
// at them and taking screenshots. Not a test and not installed.
//
//   plandor_show LANGUAGE main|TEMPLATE [SECONDS]
#include <windows.h>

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

constexpr char kSample[] = R"(database 1 Leggi regionali
field TIP "Tipo atto"  06 30  indexed required
field TIT "Titolo"     04 200 indexed span
field TXT "Testo"      01 -   indexed
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: plandor_show LANGUAGE main|TEMPLATE [SECONDS]\n");
    return 2;
  }
  const int language = std::atoi(argv[1]);
  const std::string what = argv[2];
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 20;

  test::TempDir dir;
  definer::Workspace w{win::win32FileSystem(), {dir.file("db"), dir.file("local"), '\\'},
                       [](const std::string& f) { return RemoveDirectoryA(f.c_str()) != 0; }};
  std::filesystem::create_directories(w.folders.systemFolder());
  std::filesystem::create_directories(w.folders.localRoot);
  const std::string messages = messages::messageFileName(language);
  test::writeFile(w.folders.systemFolder() + "\\" + messages, test::readFile(test::builtSystemFile(messages)));
  definer::SystemFontMeasurer measurer;
  definer::CreationContext context;
  context.language = language;
  context.measure = [&](const std::string& t) { return measurer.width(t); };
  for (const char* name : {"Leggi regionali", "Sentenze"}) {
    definer::RecordingSink sink;
    std::string text = kSample;
    text.replace(text.find("Leggi regionali"), 15, name);
    definer::createDatabase(definer::parseDescription(text).description, w, context, sink);
  }

  test::Session session;
  session.setDatabaseRoot(w.folders.databaseRoot);
  session.setLocalRoot(w.folders.localRoot);
  session.setLanguage(language);
  static plandor::Plandor app;
  app.instance = GetModuleHandleA(nullptr);
  plandor::registerClasses(app.instance);
  HWND window = CreateWindowA(plandor::kWindowClass, plandor::kTitlePrefix, WS_OVERLAPPEDWINDOW, 0, 0, 900, 650,
                              nullptr, nullptr, app.instance, &app);
  if (!window || !plandor::startWithSession(app, window, session.handle())) {
    std::fprintf(stderr, "start-up failed\n");
    return 1;
  }
  app.setCurrentDatabase(1, "Leggi regionali", 1);
  ShowWindow(window, what == "main" ? SW_SHOWMAXIMIZED : SW_SHOW);

  // The parameters of the dialogs.
  definer::RecordingSink sink;
  plandor::Composition composition;
  composition.app = &app;
  std::vector<definer::DescriptionProblem> problems;
  composition.list = definer::composeFieldList(definer::parseDescription(kSample).description, language, sink, &problems);
  using E = definer::DefinitionError;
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
  };
  for (const Shown& d : dialogs) {
    if (what != d.name) continue;
    HWND dialog = CreateDialogParamA(app.definitionSet, d.name, window, d.proc, reinterpret_cast<LPARAM>(d.param));
    if (!dialog) {
      std::fprintf(stderr, "no dialog %s\n", d.name);
      return 1;
    }
    ShowWindow(dialog, SW_SHOW);
  }
  SetTimer(window, 1, static_cast<UINT>(seconds) * 1000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); });
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  plandor::closePlandor(app, false);
  return 0;
}
