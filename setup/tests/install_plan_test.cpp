/*
 * Checks the installer's decisions as plain values, with no disk or registry involved. The tests
 * follow an installation: where a media file goes, how folders are spelled and split, the progress
 * arithmetic, the wizard's steps, the fields the user must fill in and the registry values and
 * keys. Several of the rules are relied on by the uninstaller, such as the treatment of roots and
 * the order of the keys.
 */
#include "install_plan.h"

#include <gtest/gtest.h>

namespace tolmeris::setup {
namespace {

// In the order setup, program, database. Each is on a drive or path of its own, so a file sent to
// the wrong one shows in the destination.
const SetupFolders kFolders{"d:\\media\\", "c:\\programmi\\tolmeris\\", "e:\\dati\\"};

TEST(InstallPlan, MapsMediaNamesToTheirFolders) {
  // "tolmuser.bmp" lacks the underscore and stays with the program. "PLANDOR.EX$" becomes
  // "PLANDOR.EXe" because just the last character is replaced. "tolm_x.ex$" meets both rules: it
  // goes to the database folder and is renamed too.
  struct Case {
    const char* name;
    const char* destination;
    bool inDatabase;
    bool keepsExisting;
  } cases[] = {
      {"tolmeris.ex$", "c:\\programmi\\tolmeris\\tolmeris.exe", false, false},
      {"PLANDOR.EX$", "c:\\programmi\\tolmeris\\PLANDOR.EXe", false, false},
      {"bastrel.dll", "c:\\programmi\\tolmeris\\bastrel.dll", false, false},
      {"tolmuser.bmp", "c:\\programmi\\tolmeris\\tolmuser.bmp", false, false},
      {"tolm_000\\database", "e:\\dati\\tolm_000\\database", true, true},
      {"TOLM_000\\stopword.ths", "e:\\dati\\TOLM_000\\stopword.ths", true, true},
      {"Tolm_000\\fmsgita.fus", "e:\\dati\\Tolm_000\\fmsgita.fus", true, false},
      {"tolm_000\\FMSGGRE.FUS", "e:\\dati\\tolm_000\\FMSGGRE.FUS", true, false},
      {"tolm_x.ex$", "e:\\dati\\tolm_x.exe", true, true},
  };
  for (const auto& c : cases) {
    CopyStep step = copyStep(kFolders, MediaFile{c.name, 1, 1});
    EXPECT_EQ(step.source, std::string("d:\\media\\") + c.name);
    EXPECT_EQ(step.destination, c.destination) << c.name;
    EXPECT_EQ(step.inDatabaseFolder, c.inDatabase) << c.name;
    EXPECT_EQ(keepsExistingFile(step), c.keepsExisting) << c.name;
  }
}

// An empty folder stays empty and does not become "\", the root of the current drive. "c:\"
// without its backslash is "c:", the form in which refuseFolder recognises a drive root.
TEST(InstallPlan, FoldersGetOneFinalBackslashAndLoseIt) {
  struct Case {
    const char* typed;
    const char* with;
    const char* without;
  } cases[] = {
      {"c:\\tolmeris", "c:\\tolmeris\\", "c:\\tolmeris"},
      {"c:\\tolmeris\\", "c:\\tolmeris\\", "c:\\tolmeris"},
      {"c:\\", "c:\\", "c:"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(withFinalBackslash(c.typed), c.with) << c.typed;
    EXPECT_EQ(withoutFinalBackslash(c.typed), c.without) << c.typed;
  }
}

TEST(InstallPlan, FolderChainRunsFromBelowTheRootDown) {
  using V = std::vector<std::string>;
  EXPECT_EQ(folderChain("c:\\a\\b\\f.txt"), (V{"c:\\a", "c:\\a\\b"}));
  EXPECT_EQ(folderChain("c:\\f.txt"), V{});
  // Server and share together are the root, so neither is listed as a folder to make.
  EXPECT_EQ(folderChain("\\\\server\\share\\a\\f"), (V{"\\\\server\\share\\a"}));
  // A doubled backslash is kept and adds no extra step; the final one makes "b" a folder rather
  // than a file name.
  EXPECT_EQ(folderChain("c:\\a\\\\b\\"), (V{"c:\\a", "c:\\a\\\\b"}));
  EXPECT_EQ(folderChain("nofolder"), V{});
}

TEST(InstallPlan, ProgressCountsThousandsInSixtyFourBits) {
  // 70 files of 2,000,000,000 bytes come to far more than 32 bits can count, though each size
  // alone fits.
  std::vector<MediaFile> files(70, MediaFile{"x", 2'000'000'000, 1});  // 140 GB
  EXPECT_EQ(totalBytes(files), 140'000'000'000LL);
  EXPECT_EQ(progressUnits(totalBytes(files)), 140'000'000);
  // The division rounds down, so less than a thousand bytes moves nothing.
  EXPECT_EQ(progressUnits(999), 0);
  // 2 to the power of 50 bytes is about 1.1 million million units, so the result is held at
  // INT32_MAX instead of wrapping round.
  EXPECT_EQ(progressUnits(int64_t(1) << 50), INT32_MAX);
}

TEST(InstallPlan, WizardMovesOnBackAndOut) {
  using S = WizardStep;
  using A = WizardAnswer;
  // The flag for a previous installation changes the outcome at welcome, where next leads to the
  // question or straight to the folders.
  struct Case {
    S from;
    A answer;
    bool previous;
    S to;
  } cases[] = {
      {S::welcome, A::next, false, S::folders},
      {S::welcome, A::next, true, S::previousInstallation},
      {S::welcome, A::exit, true, S::closed},
      {S::previousInstallation, A::next, true, S::folders},
      {S::previousInstallation, A::exit, true, S::closed},
      {S::folders, A::back, false, S::welcome},
      {S::folders, A::next, false, S::registration},
      {S::folders, A::exit, false, S::closed},
      {S::registration, A::back, false, S::folders},
      {S::registration, A::next, false, S::install},
      {S::registration, A::exit, false, S::closed},
      {S::install, A::next, false, S::closed},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nextWizardStep(c.from, c.answer, c.previous), c.to)
        << int(c.from) << " " << int(c.answer) << " " << c.previous;
}

TEST(InstallPlan, EmptyFieldsAreNamedInOrder) {
  // With both fields empty the first one is reported, so the user is told of one problem at a
  // time.
  EXPECT_EQ(checkFolders("", ""), FolderProblem::emptyProgramFolder);
  EXPECT_EQ(checkFolders("c:\\a", ""), FolderProblem::emptyDatabaseFolder);
  EXPECT_EQ(checkFolders("c:\\a", "c:\\b"), FolderProblem::none);
  EXPECT_EQ(checkOwner("", ""), OwnerProblem::emptyName);
  EXPECT_EQ(checkOwner("Anna", ""), OwnerProblem::emptyOrganisation);
  EXPECT_EQ(checkOwner("Anna", "Archivio"), OwnerProblem::none);
  // The two parts are joined by "#", with no blanks added.
  EXPECT_EQ(ownerText("Anna Rossi", "Archivio di Stato"), "Anna Rossi#Archivio di Stato");
}

TEST(InstallPlan, RegistryValuesCarryFoldersWithoutTheirBackslash) {
  auto values = installValues(kFolders, "Anna#Archivio");
  // Returns the first value of that name, or a marker, so that a value never written is not
  // mistaken for one with empty content.
  auto content = [](const std::vector<RegistryValue>& group, const std::string& name) {
    for (const auto& v : group)
      if (v.name == name) return v.content;
    return std::string("<missing>");
  };
  EXPECT_EQ(content(values.uninstall, "DisplayName"), "Tolmeris");
  EXPECT_EQ(content(values.uninstall, "UninstallString"), "c:\\programmi\\tolmeris\\dravost.exe");
  EXPECT_EQ(content(values.appPaths, ""), "c:\\programmi\\tolmeris\\tolmeris.exe");
  EXPECT_EQ(content(values.appPaths, "Path"), "c:\\programmi\\tolmeris");
  // Both names get the database folder, in which case dataFolders returns a single folder.
  EXPECT_EQ(content(values.machine, "path bd"), "e:\\dati");
  EXPECT_EQ(content(values.machine, "path local"), "e:\\dati");
  EXPECT_EQ(content(values.machine, "path exe"), "c:\\programmi\\tolmeris");
  EXPECT_EQ(content(values.machine, "language"), "Italiano");
  EXPECT_EQ(content(values.user, "owner"), "Anna#Archivio");
  EXPECT_EQ(values.user[0].root, RegistryRoot::currentUser);
  for (const auto& v : values.machine) EXPECT_EQ(v.key, "Software\\VARDUIN\\Tolmeris\\2.1");
}

// Windows' RegDeleteKey refuses a key that still has sub-keys, so a parent placed too early would
// be left behind.
TEST(InstallPlan, UninstallRemovesEachKeyAfterTheKeysBelowIt) {
  auto keys = uninstallKeys();
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = i + 1; j < keys.size(); ++j)
      if (keys[i].root == keys[j].root) {
        // The added backslash limits the match to real sub-keys: "Software\VARDUIN" is above
        // "Software\VARDUIN\Tolmeris", but not above a key that merely begins with the same
        // letters. Keys under different roots are not compared.
        EXPECT_FALSE(keys[j].path.starts_with(keys[i].path + "\\"))
            << keys[i].path << " goes before " << keys[j].path << " below it";
      }
  EXPECT_EQ(keys.front().path, std::string(kUninstallKey));
  EXPECT_EQ(rollbackKeys().size(), 4u);
}

}  // namespace
}  // namespace tolmeris::setup
