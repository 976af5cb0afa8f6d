// Runs the create_database tool as its own process under the Windows file
// calls and checks what it leaves: the files of the golden description, the
// message codes and texts of a refused one, and that the core opens the new
// database with the expected field table.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "definition_test_support.h"
#include "text_measurer.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_table.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

namespace tolmeris::definer {
namespace {

using tolmeris::test::readFile;
using tolmeris::test::writeFile;

// exitCode stays 0 when the tool could not be started; runTool has recorded a test failure by
// then.
struct ToolRun {
  DWORD exitCode = 0;
  std::string output;  // the standard and error output together
};

// Looks for the tool beside the running test program: the part up to and including the last
// backslash is kept, so C:\out\tests.exe gives C:\out\create_database.exe.
std::string toolPath() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string own(path, n);
  return own.substr(0, own.find_last_of('\\') + 1) + "create_database.exe";
}

ToolRun runTool(const std::string& arguments) {
  ToolRun run;
  // TRUE makes both pipe ends inheritable, which the child needs for the write end.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
  // The read end is taken out of inheritance again, so that the child does not hold a copy of the
  // end this process reads from.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdOutput = writeEnd;
  start.hStdError = writeEnd;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  // CreateProcess takes the command line as a writable buffer, hence the non-const string. With no
  // separate program name given, the quotes keep a path with spaces together as the first word.
  std::string command = "\"" + toolPath() + "\" " + arguments;
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &start, &process);
  // The child has its own copy by now. While this one stayed open, the pipe would never count as
  // closed by its writers.
  CloseHandle(writeEnd);
  EXPECT_TRUE(started) << command;
  if (started) {
    // The output is read until the tool has ended, not until the pipe closes:
    // a process that the system starts on the tool's behalf (the print
    // spooler, when a printer is set up) may inherit the pipe and keep it open.
    const auto drain = [&] {
      char buffer[4096];
      DWORD available = 0, got = 0;
      // ReadFile on an empty pipe blocks, so it is called only after the peek has seen bytes
      // waiting. A failed peek, as when the writers are gone, also ends the loop.
      while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
             ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        run.output.append(buffer, got);
      }
    };
    // At most 3000 rounds of 20 ms, about a minute of waiting. Draining in each round matters as
    // well: a tool that fills the pipe's buffer would block in its write and never end.
    for (int waited = 0; waited < 60000; waited += 20) {
      drain();
      if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) break;
    }
    // Takes what the tool wrote between the last drain and its end.
    drain();
    // If the minute ran out, the code read here is STILL_ACTIVE (259), which matches none of the
    // exit codes the tests expect.
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(readEnd);
  return run;
}

// An installation with the Italian message file in its system folder.
class ToolInstallation : public test::Installation {
 public:
  // The catalogue starts with code 2 taken and code 1 free, so the tool has to give the new
  // database code 1; the tests look for its files under that code.
  ToolInstallation() {
    writeFile(workspace.folders.databaseFile(0, "fmsgita.fus"),
              readFile(tolmeris::test::builtSystemFile("fmsgita.fus")));
    writeFile(workspace.folders.catalogueFile(), *catalogue::writeCatalogue({{2, "Altra banca", 1}}));
  }
  // Each call overwrites the same description.txt, so the returned arguments must be used before
  // the next call. The paths are quoted because they may contain spaces.
  std::string arguments(const std::string& descriptionText) {
    const std::string path = dir.file("description.txt");
    writeFile(path, descriptionText);
    return "--database-root \"" + workspace.folders.databaseRoot + "\" --local-root \"" + workspace.folders.localRoot +
           "\" \"" + path + "\"";
  }
};

// Blanks bytes 160 to 174 so that two definitions can be compared without them. The replacement
// ends at 160 + 15 = 175, hence the size check; a shorter string is returned as it is and still
// shows up as a difference.
std::string masked(std::string definition) {
  if (definition.size() >= 175) definition.replace(160, 15, 15, '\0');
  return definition;
}

TEST(CreateDatabaseTool, CreatesTheGoldenDatabaseThatTheCoreOpens) {
  ToolInstallation inst;
  const ToolRun run = runTool(inst.arguments(test::kDescription));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("A041 "), std::string::npos) << run.output;
  // A pipe gets the texts as UTF-8, not in the language's code page.
  EXPECT_NE(run.output.find("La definizione \xC3\xA8 completa"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("1 Leggi regionali"), std::string::npos) << run.output;

  // The text widths in the expected definition are measured at run time instead of being written
  // into the test as fixed numbers.
  SystemFontMeasurer measurer;
  const definition::Definition expected =
      test::expectedDefinition([&](const std::string& t) { return measurer.width(t); });
  EXPECT_EQ(masked(readFile(inst.dbFile(1, "fdef.def"))), masked(definition::writeDefinition(expected)));
  EXPECT_EQ(readFile(inst.dbFile(1, "flayout.def")), defaultLayoutFile(expected.fields));
  EXPECT_EQ(readFile(inst.dbFile(1, "dblink.inf")).size(), 54u);
  // The exact listing also proves that no work file or journal stays behind in the folder.
  EXPECT_EQ(inst.listing(inst.workspace.folders.databaseFolder(1)),
            (std::vector<std::string>{"dblink.inf", "fdef.def", "flayout.def"}));

  // The core reads the new definition into the session's field table.
  tolmeris::test::Session session;
  // The roots, the language and the database code must be set before leggiInfo, which reads the
  // definition through this session.
  session.setDatabaseRoot(inst.workspace.folders.databaseRoot);
  session.setLocalRoot(inst.workspace.folders.localRoot);
  session.setLanguage(kLanguageItalian);
  session.setDatabaseCode(1);
  tolmeris::test::MessageLog log;
  ASSERT_EQ(leggiInfo(nullptr, session.handle()), 1) << ::testing::PrintToString(log.lines());
  const SessioneDB s = session.fields();
  EXPECT_EQ(std::string(s.databaseName), "Leggi regionali");
  ASSERT_TRUE(s.fieldTable);
  {
    // The table lives in a global memory block, and its pointer is valid only while the lock
    // object exists; the enclosing braces end that lock before the session goes.
    win::Locked<TabellaCampi> locked(s.fieldTable);
    ASSERT_TRUE(locked);
    const TabellaCampi* table = locked.get();
    EXPECT_EQ(table[0].fieldCount, 9);
    for (size_t i = 0; i < expected.fields.size(); ++i) {
      const definition::FieldEntry& f = expected.fields[i];
      SCOPED_TRACE(f.name);
      EXPECT_EQ(std::string(table[i].code), f.code);
      EXPECT_EQ(std::string(table[i].name), f.name);
      EXPECT_EQ(table[i].type, f.type);
      EXPECT_EQ(table[i].length, f.length);
      EXPECT_EQ(table[i].number, f.number);
      EXPECT_EQ(table[i].required, f.checks.required ? 1 : 0);
      EXPECT_EQ(table[i].noDuplicates, f.checks.noDuplicates ? 1 : 0);
    }
    // Index 8 is the last of the nine fields, the one with sub-fields. Their table is a separate
    // block with a lock of its own.
    ASSERT_TRUE(table[8].subFields);
    win::Locked<TabellaSottoCampi> lockedSubs(table[8].subFields);
    ASSERT_TRUE(lockedSubs);
    const TabellaSottoCampi* subs = lockedSubs.get();
    EXPECT_EQ(std::string(subs[0].code), "ANU");
    EXPECT_EQ(subs[0].noDuplicates, 1);
    EXPECT_EQ(std::string(subs[2].name), "Importo");
    EXPECT_EQ(subs[2].length, 11);
    // The empty name at index 3 ends the list after its three sub-fields.
    EXPECT_EQ(subs[3].name[0], '\0');
  }
}

TEST(CreateDatabaseTool, ARefusedDescriptionPrintsCodeAndTextAndLeavesNothing) {
  ToolInstallation inst;
  const std::string catalogueBefore = readFile(inst.workspace.folders.catalogueFile());
  // The length 300 is over the limit of 255 that the message has to name.
  const ToolRun run = runTool(inst.arguments("database Nuova\nfield A1 \"Titolo\" 04 300 indexed\n"));
  EXPECT_EQ(run.exitCode, 1u);
  // The code, then its text with the insert in place.
  const size_t at = run.output.find("A088 ");
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string line = run.output.substr(at, run.output.find('\n', at) - at);
  EXPECT_NE(line.find("255"), std::string::npos) << line;
  // The code with its blank takes 5 characters and the insert 3, so a line longer than 12 must
  // carry message text besides these 8.
  EXPECT_GT(line.size(), 12u) << line;
  EXPECT_EQ(readFile(inst.workspace.folders.catalogueFile()), catalogueBefore);
  // Only the system folder that the fixture filled is left: the refused description created no
  // database folder.
  EXPECT_EQ(inst.listing(inst.workspace.folders.databaseRoot), std::vector<std::string>{"tolm_000"});
  EXPECT_TRUE(inst.listing(inst.workspace.folders.localRoot).empty());

  const ToolRun syntax = runTool(inst.arguments("database Nuova\nfield A1 \"Titolo\" 04 3x0\n"));
  EXPECT_EQ(syntax.exitCode, 1u);
  // The bad number 3x0 stands on the second line of the description, and the syntax error has to
  // name that line.
  EXPECT_NE(syntax.output.find(":2: "), std::string::npos) << syntax.output;
}

TEST(CreateDatabaseTool, IndexOptionsAreSetInTheNewDefinitionAndAnUnknownOneCreatesNothing) {
  ToolInstallation inst;
  // One unknown option among valid ones refuses the whole command. It ends with 2, where a refused
  // description ends with 1.
  const ToolRun refused = runTool("--index-options stopwords,stemming " + inst.arguments(test::kDescription));
  EXPECT_EQ(refused.exitCode, 2u) << refused.output;
  EXPECT_EQ(inst.listing(inst.workspace.folders.databaseRoot), std::vector<std::string>{"tolm_000"});

  const ToolRun run = runTool("--index-options stopwords,positions,coded " + inst.arguments(test::kDescription));
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  const std::string fdef = readFile(inst.dbFile(1, "fdef.def"));
  // An assertion rather than an expectation, so that the test stops before bytes are read from a
  // file too short to reach kTextsCoded.
  ASSERT_GT(fdef.size(), definition::kTextsCoded);
  EXPECT_EQ(fdef[definition::kStopWords], 1);
  // The two key rule bytes were not asked for and must stay 0.
  EXPECT_EQ(fdef[definition::kKeyRuleFirst], 0);
  EXPECT_EQ(fdef[definition::kKeyRuleSecond], 0);
  EXPECT_EQ(fdef[definition::kWordPositions], 1);
  EXPECT_EQ(fdef[definition::kTextsCoded], 1);
}

}  // namespace
}  // namespace tolmeris::definer
