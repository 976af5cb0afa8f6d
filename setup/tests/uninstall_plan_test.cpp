/*
 * Checks how an uninstallation is planned, without touching a real disk. The planner gets the
 * install paths, the list of what was installed, the Windows folder and a look-up for the present
 * state of a path, which the Disk type answers from a map. It returns what to unregister, delete,
 * keep and remove, or a refusal. The tests go from single folders to whole plans, then to listed
 * paths that lead elsewhere, and end with the list's text form.
 */
#include "uninstall_plan.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>

namespace tolmeris::setup {
namespace {

TEST(UninstallPlan, RefusesFoldersItMustNotSweep) {
  // The exact reason matters, not just a refusal: "c:\tolmeris\..\windows" is an unclear step, not
  // a system folder, so ".." is refused and not resolved. "c:\windowsapps" passes because a system
  // folder matches only up to a whole path part, and a trailing backslash or other letter case
  // changes nothing.
  struct Case {
    const char* folder;
    PathRefusal refusal;
  } cases[] = {
      {"", PathRefusal::empty},
      {"\\", PathRefusal::empty},
      {"c:", PathRefusal::root},
      {"c:\\", PathRefusal::root},
      {"tolmeris", PathRefusal::notAbsolute},
      {"c:tolmeris", PathRefusal::notAbsolute},
      {"\\tolmeris", PathRefusal::notAbsolute},
      {"\\\\server\\share", PathRefusal::root},
      {"C:\\WINDOWS", PathRefusal::systemFolder},
      {"c:\\windows\\system32\\", PathRefusal::systemFolder},
      {"c:\\windowsapps", PathRefusal::none},
      {"c:\\tolmeris", PathRefusal::none},
      {"\\\\server\\share\\tolmeris", PathRefusal::none},
      {"c:\\tolmeris\\..", PathRefusal::unclearStep},
      {"c:\\tolmeris\\.\\", PathRefusal::unclearStep},
      {"c:\\tolmeris\\..\\windows", PathRefusal::unclearStep},
      {"c:\\tolmeris/../windows", PathRefusal::unclearStep},
      {"c:\\tolmeris\\\\dati", PathRefusal::unclearStep},
      {"c:\\tolmeris. ", PathRefusal::unclearStep},
      {"\\\\?\\c:\\windows", PathRefusal::unclearStep},
      {"c:\\tolm*", PathRefusal::unclearStep},
  };
  // The Windows folder is passed in, so the result does not depend on the machine running the
  // test.
  for (const auto& c : cases) EXPECT_EQ(refuseFolder(c.folder, "c:\\windows"), c.refusal) << c.folder;
}

TEST(UninstallPlan, WalksTheLocalFolderOnlyWhenItIsAnother) {
  using V = std::vector<std::string>;
  // The result leaves out the first path, the program folder. The third is added only if it
  // differs from the second, and "C:\DATI\" counts as the same folder as "c:\dati".
  EXPECT_EQ(dataFolders({"c:\\p", "c:\\dati", "c:\\dati"}), V{"c:\\dati"});
  EXPECT_EQ(dataFolders({"c:\\p", "c:\\dati", "C:\\DATI\\"}), V{"c:\\dati"});
  // The parentheses are needed because the macro would otherwise split its arguments at the comma
  // inside the braces.
  EXPECT_EQ(dataFolders({"c:\\p", "c:\\dati", "d:\\locale"}), (V{"c:\\dati", "d:\\locale"}));
}

// Stands in for the disk. A path missing from the map yields a default FileNow, which means not
// there, and keys are matched by exact spelling.
struct Disk {
  std::map<std::string, FileNow> files;
  FileNow operator()(const std::string& path) const {
    auto found = files.find(path);
    return found == files.end() ? FileNow{} : found->second;
  }
};

TEST(UninstallPlan, RemovesOnlyListedFilesAndKeepsChangedData) {
  // Each listed file has its path, size and write time as installed. The disk below differs on
  // purpose: tolmeris.exe went from 100 to 120 bytes and still goes, while a data file with only a
  // new time, 8 for 7, is kept.
  InstalledList list;
  list.files = {{"c:\\p\\tolmeris.exe", 100, 7},      {"c:\\p\\bravok.dll", 50, 7},
                {"c:\\d\\tolm_000\\database", 0, 7},  {"c:\\d\\tolm_000\\stopword.ths", 10, 7},
                {"c:\\d\\tolm_000\\fmsgita.fus", 9, 7}, {"c:\\d\\tolm_001", 3, 7},
                {"c:\\p\\gone.dll", 1, 7},            {"c:\\elsewhere\\x.dll", 1, 7}};
  list.folders = {"c:\\p", "c:\\d", "c:\\d\\tolm_000", "c:\\d\\car"};
  list.modules = {"c:\\p\\bravok.dll"};
  Disk disk;
  disk.files = {{"c:\\p\\tolmeris.exe", {true, false, 120, 9}},  // a program file replaced later still goes
                {"c:\\p\\bravok.dll", {true, false, 50, 7}},
                {"c:\\d\\tolm_000\\database", {true, false, 140, 9}},  // a database was defined
                {"c:\\d\\tolm_000\\stopword.ths", {true, false, 10, 7}},
                {"c:\\d\\tolm_000\\fmsgita.fus", {true, false, 9, 8}},  // touched: kept
                {"c:\\d\\tolm_001", {true, true, 0, 0}},                // now a folder
                {"c:\\elsewhere\\x.dll", {true, false, 1, 7}}};
  // gone.dll is listed but not on the disk, so it must turn up neither among the deleted nor among
  // the kept files.
  auto plan = planUninstall({"c:\\p", "c:\\d", "c:\\d"}, list, "c:\\windows", disk);
  ASSERT_EQ(plan.refusal, PathRefusal::none);
  using V = std::vector<std::string>;
  EXPECT_EQ(plan.unregister, V{"c:\\p\\bravok.dll"});
  EXPECT_EQ(plan.deleteFiles, (V{"c:\\p\\tolmeris.exe", "c:\\p\\bravok.dll", "c:\\d\\tolm_000\\stopword.ths"}));
  // The file under c:\elsewhere is unchanged and still kept, because it lies in none of the
  // install folders.
  EXPECT_EQ(plan.keptFiles, (V{"c:\\d\\tolm_000\\database", "c:\\d\\tolm_000\\fmsgita.fus", "c:\\d\\tolm_001",
                               "c:\\elsewhere\\x.dll"}));
  // Inner folders come before the ones that hold them, since a folder can be removed only once it
  // is empty.
  EXPECT_EQ(plan.removeFolders, (V{"c:\\d\\tolm_000", "c:\\d\\car", "c:\\d", "c:\\p"}));
}

TEST(UninstallPlan, ARefusedPathRemovesNothing) {
  InstalledList list;
  list.files = {{"c:\\p\\tolmeris.exe", 1, 1}};
  list.folders = {"c:\\p"};
  Disk disk;
  disk.files = {{"c:\\p\\tolmeris.exe", {true, false, 1, 1}}};
  // One bad path is enough: an empty program folder, a drive root, or the Windows folder as the
  // local one. The listed file is present and unchanged, so only the refusal can keep it out of
  // the plan.
  for (InstallPaths paths : {InstallPaths{"", "c:\\d", "c:\\d"}, InstallPaths{"c:\\p", "c:\\", "c:\\"},
                             InstallPaths{"c:\\p", "c:\\d", "c:\\windows"}}) {
    auto plan = planUninstall(paths, list, "c:\\windows", disk);
    EXPECT_NE(plan.refusal, PathRefusal::none);
    EXPECT_TRUE(plan.deleteFiles.empty());
    EXPECT_TRUE(plan.removeFolders.empty());
  }
}

// Every entry below would take something the installer never wrote: each is
// listed as a file and as a module, and is on the disk unchanged.
TEST(UninstallPlan, LeavesListedPathsThatLeadOutOfItsFolders) {
  const char* escapes[] = {
      "c:\\p\\..\\windows\\system32\\kernel32.dll",
      "c:\\p\\..\\..\\boot.ini",
      "c:\\p/../other\\x.dll",
      "c:\\p\\.\\..\\x.dll",
      "c:\\p\\x.dll:stream",
      "c:\\p\\x.dll.",
      "c:\\p\\x.dll ",
      "c:\\p\\*.dll",
      "\\\\?\\c:\\p\\x.dll",
      "c:\\pp\\x.dll",
      "c:\\d\\..\\other\\database",
      "c:\\p\\link\\x.dll",  // the folder "link" is a junction
      "c:\\p\\linked.dll",     // a symbolic link
  };
  InstalledList list;
  Disk disk;
  // Size 5 and time 7 agree in the list and on the disk, so a changed file cannot be the reason
  // that an entry is kept.
  for (const char* path : escapes) {
    list.files.push_back({path, 5, 7});
    list.modules.push_back(path);
    disk.files[path] = {true, false, 5, 7};
  }
  // The flag is set on the file although the link is the folder above it, so the look-up has to
  // report a link anywhere along the path.
  disk.files["c:\\p\\link\\x.dll"].linked = true;
  disk.files["c:\\p\\linked.dll"].linked = true;
  // The second set names one folder three times in different spellings; the answer must stay the
  // same.
  for (InstallPaths paths : {InstallPaths{"c:\\p", "c:\\d", "c:\\d"}, InstallPaths{"c:\\p", "C:\\P", "c:\\p"}}) {
    auto plan = planUninstall(paths, list, "c:\\windows", disk);
    ASSERT_EQ(plan.refusal, PathRefusal::none);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(plan.deleteFiles.empty()) << plan.deleteFiles.front();
    EXPECT_TRUE(plan.unregister.empty()) << plan.unregister.front();
    // Refused entries are reported as kept and not silently dropped, so all 13 must appear.
    EXPECT_EQ(plan.keptFiles.size(), std::size(escapes));
  }
}

// Folders go only when they are an install folder, lie in one, or were made
// on the way to one; never through a link, never spelled otherwise.
TEST(UninstallPlan, RemovesOnlyTheFoldersItMadeForItsOwnFolders) {
  InstalledList list;
  list.folders = {"c:\\programmi",   "c:\\programmi\\p", "c:\\programmi\\p\\sub", "c:\\programmi\\p\\link",
                  "c:\\users",       "c:\\programmi\\q", "c:\\programmi\\p\\..\\q", "c:\\d",
                  "c:\\d\\tolm_000", "c:\\",             "c:\\windows\\temp"};
  Disk disk;
  disk.files["c:\\programmi\\p\\link"] = {true, true, 0, 0, true};
  auto plan = planUninstall({"c:\\programmi\\p", "c:\\d", "c:\\d"}, list, "c:\\windows", disk);
  using V = std::vector<std::string>;
  EXPECT_EQ(plan.removeFolders,
            (V{"c:\\programmi\\p\\sub", "c:\\programmi\\p", "c:\\d\\tolm_000", "c:\\programmi", "c:\\d"}));
}

TEST(UninstalledList, ReadsWhatItWritesAndRefusesDamage) {
  InstalledList list;
  // Both numbers are beyond 32 bits, and the path holds a space, so a narrower type or splitting
  // at blanks would show up here.
  list.files = {{"c:\\p\\a b.dll", 123456789012ULL, 133000000000000000ULL}};
  list.folders = {"c:\\p"};
  list.modules = {"c:\\p\\bravok.dll"};
  auto text = formatInstalledList(list);
  auto back = parseInstalledList(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->files[0].path, "c:\\p\\a b.dll");
  EXPECT_EQ(back->files[0].size, 123456789012ULL);
  EXPECT_EQ(back->files[0].writeTime, 133000000000000000ULL);
  EXPECT_EQ(back->folders, list.folders);
  EXPECT_EQ(back->modules, list.modules);
  // Any damage must refuse the whole list, not skip a line: no text, a lost last byte, another
  // heading, a missing field, a size that is no number, an unknown letter and an empty folder
  // name.
  for (std::string damaged : {std::string(""), text.substr(0, text.size() - 1), std::string("OTHER\r\n"),
                              text + "F\t1\t2\r\n", text + "F\tx\t2\tc:\\a\r\n", text + "X\tc:\\a\r\n",
                              text + "D\t\r\n"})
    EXPECT_FALSE(parseInstalledList(damaged).has_value()) << damaged;
}

}  // namespace
}  // namespace tolmeris::setup
