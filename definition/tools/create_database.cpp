// create_database: makes a new database from a text description (the format
// is in definition/lib/description.h and definition/README.md), through the
// same code that the composition dialog's Ok runs. For demo archives, tests
// and benchmarks; not installed and not on any menu.
//
//   create_database [--database-root DIR] [--local-root DIR] [--index-options LIST] DESCRIPTION
//
// --index-options sets the new database's key and text options as the
// indexing options dialog would before the first run: LIST joins with ","
// any of stopwords, shortwords, digits, positions, coded.
//
// The roots and the language come from the registry like the definition
// program's; the options replace the roots. Messages are printed to the
// error output as their code and, when the message file can be read, their
// text. Exit status 0 when the database was created, 1 otherwise; a failed
// creation leaves no file behind.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "database_creation.h"
#include "tolmeris/messages/message_file.h"
#include "text_measurer.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/code_page.h"
#include "tolmeris/paths.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/console_text.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

// Prints each message as its code and its text.
class ConsoleSink : public definer::MessageSink {
 public:
  ConsoleSink(HGLOBAL session, bool withTexts, int codePage)
      : session_(session), withTexts_(withTexts), codePage_(codePage) {}

  void show(const std::string& code, const std::string& insert) override {
    std::string text;
    if (withTexts_) {
      if (HGLOBAL block = errore(code.c_str(), insert.c_str(), session_)) {
        text = win::blockText(block);
        GlobalFree(block);
      }
    }
    if (text.empty()) text = insert;
    win::writeTextLine(STD_ERROR_HANDLE, code + " " + text, codePage_);
  }
  // A refusal that the dialogs beep for: the caller names the line.
  void beep() override {}

 private:
  HGLOBAL session_;
  bool withTexts_;
  int codePage_;
};

bool setRoot(HGLOBAL session, HGLOBAL SessioneDB::*field, const std::string& value) {
  HGLOBAL text = win::newText(value);
  if (!text) return false;
  Locked<SessioneDB> s(session);
  if (!s) {
    GlobalFree(text);
    return false;
  }
  if (s.get()->*field) GlobalFree(s.get()->*field);
  s.get()->*field = text;
  return true;
}

const char* checkKind(const definer::DefinitionError& e) {
  switch (e.kind) {
    case definer::DefinitionError::kUniqueKey:
      return "no duplicates is not allowed for this type";
    case definer::DefinitionError::kDigits:
      return "a value of a check is not made of digits";
    case definer::DefinitionError::kLetters:
      return "a value of a check is not made of letters";
    default:
      return e.declaredLength ? "a value of a check is longer than the field" : "a value fails the field's test";
  }
}

// The options named in a --index-options list; false for a name it does not know.
bool parseIndexOptions(const std::string& list, definer::IndexingOptions* out) {
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(at, end - at);
    at = end + 1;
    if (name == "stopwords") out->stopWords = true;
    else if (name == "shortwords") out->shortWords = true;
    else if (name == "digits") out->digits = true;
    else if (name == "positions") out->wordPositions = true;
    else if (name == "coded") out->textsCoded = true;
    else return false;
  }
  return true;
}

int run(int argc, char** argv) {
  std::string databaseRoot, localRoot, descriptionPath;
  definer::IndexingOptions indexOptions;
  bool withIndexOptions = false;
  bool usage = false;
  for (int i = 1; i < argc && !usage; ++i) {
    const std::string a = argv[i];
    if (a == "--database-root" && i + 1 < argc)
      databaseRoot = argv[++i];
    else if (a == "--local-root" && i + 1 < argc)
      localRoot = argv[++i];
    else if (a == "--index-options" && i + 1 < argc)
      usage = !(withIndexOptions = parseIndexOptions(argv[++i], &indexOptions));
    else if (descriptionPath.empty() && a.rfind("--", 0) != 0)
      descriptionPath = a;
    else
      usage = true;
  }
  if (usage || descriptionPath.empty()) {
    std::fprintf(stderr,
                 "usage: create_database [--database-root DIR] [--local-root DIR] [--index-options LIST] DESCRIPTION\n"
                 "  LIST: any of stopwords,shortwords,digits,positions,coded\n");
    return 2;
  }
  std::ifstream in(descriptionPath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "F002 %s\n", descriptionPath.c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const definer::ParsedDescription parsed = definer::parseDescription(text.str());
  if (!parsed.ok()) {
    for (const auto& p : parsed.problems)
      std::fprintf(stderr, "%s:%d: %s\n", descriptionPath.c_str(), p.line, p.what.c_str());
    return 1;
  }

  HGLOBAL session = GlobalAlloc(GHND, sizeof(SessioneDB));
  if (!session) return 1;
  struct SessionOwner {
    HGLOBAL h;
    ~SessionOwner() {
      if (Locked<SessioneDB> s{h}) {
        for (HGLOBAL t : {s->programFolder, s->databaseRoot, s->localRoot}) {
          if (t) GlobalFree(t);
        }
      }
      GlobalFree(h);
    }
  } owner{session};
  initLib(nullptr, GetModuleHandleA(nullptr), session);
  if (leggiPath(nullptr, session) != 1 || GetLanguage(nullptr, session) != 1) {
    if (databaseRoot.empty() || localRoot.empty()) return 1;
  }
  if ((!databaseRoot.empty() && !setRoot(session, &SessioneDB::databaseRoot, databaseRoot)) ||
      (!localRoot.empty() && !setRoot(session, &SessioneDB::localRoot, localRoot))) {
    return 1;
  }
  int language = kLanguageItalian;
  {
    Locked<SessioneDB> s(session);
    if (!s) return 1;
    databaseRoot = win::blockText(s->databaseRoot);
    localRoot = win::blockText(s->localRoot);
    if (s->language == kLanguageEnglish || s->language == kLanguageGreek) language = s->language;
    s->language = language;
  }
  // Without the message file the codes are printed alone.
  const std::string messages = systemFileName(databaseRoot, messages::messageFileName(language));
  const bool withTexts =
      GetFileAttributesA(messages.c_str()) != INVALID_FILE_ATTRIBUTES && CaricaTabella(nullptr, session) > 0;
  // The texts are in the language's code page: a terminal reads them as
  // characters or as UTF-8.
  const int codePage = codePageOfLanguage(language);
  ConsoleSink sink(session, withTexts, codePage);

  definer::Workspace workspace{win::win32FileSystem(), {databaseRoot, localRoot, '\\'}, [](const std::string& folder) {
                                 return RemoveDirectoryA(folder.c_str()) != 0;
                               }};
  definer::SystemFontMeasurer measurer;
  SYSTEMTIME now;
  GetLocalTime(&now);
  definer::CreationContext context;
  context.language = language;
  context.measure = [&measurer](const std::string& t) { return measurer.width(t); };
  context.stamp = {now.wDay, now.wMonth, now.wYear, now.wHour, now.wMinute, now.wSecond};

  const definer::CreationResult result = definer::createDatabase(parsed.description, workspace, context, sink);
  for (const auto& p : result.problems) {
    std::fprintf(stderr, "%s:%d: %s\n", descriptionPath.c_str(), p.line, p.what.c_str());
  }
  for (const auto& e : result.errors) {
    if (e.test != -1) std::fprintf(stderr, "field '%s': %s\n", e.text.c_str(), checkKind(e));
  }
  if (!result.ok()) return 1;
  if (withIndexOptions) {
    const std::string definitionPath = databaseFileName(databaseRoot, result.code, "fdef.def");
    if (!definer::setIndexingOptions(win::win32FileSystem(), definitionPath, indexOptions)) {
      std::fprintf(stderr, "F002 %s\n", definitionPath.c_str());
      return 1;
    }
  }
  win::writeTextLine(STD_OUTPUT_HANDLE, std::to_string(result.code) + " " + parsed.description.name, codePage);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (...) {
    std::fprintf(stderr, "G001\n");
    return 1;
  }
}
