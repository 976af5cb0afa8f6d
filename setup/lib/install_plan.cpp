/*
 * Works out what an installation does without touching the disk or the registry: the functions
 * take and return plain values for a caller to act on. Media files become copy steps with a source
 * and a destination, folders and owner become registry values, and the wizard's answers become its
 * next step. Folders are joined to names by plain concatenation, so they must arrive with their
 * final backslash, which withFinalBackslash supplies.
 */
#include "install_plan.h"

#include <algorithm>

namespace tolmeris::setup {

namespace {

// Folds only A to Z, independent of the locale; accented letters must match exactly.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equalNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first, since std::equal reads as many characters from `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && equalNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string withFinalBackslash(std::string folder) {
  // An empty folder stays empty, so that it does not turn into the root "\".
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string withoutFinalBackslash(std::string folder) {
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

// Lists the folders above a file, parents first, so they can be created in that order:
// "c:\tolm\dati\x.fus" gives "c:\tolm" and "c:\tolm\dati". The last part counts as the file's name
// and is left out.
std::vector<std::string> folderChain(std::string_view filePath) {
  std::vector<std::string> chain;
  size_t last = filePath.find_last_of('\\');
  if (last == std::string_view::npos) return chain;
  std::string_view folder = filePath.substr(0, last);
  // Skip the root: a drive ("c:") or a share ("\\server\share").
  size_t at = 0;
  if (folder.size() >= 2 && folder[1] == ':') {
    at = 2;
  } else if (folder.substr(0, 2) == "\\\\") {
    // For "\\srv\pub\a\f.txt" the walk starts at the backslash after "pub", so the only folder
    // listed is "\\srv\pub\a". Without a share name there is nothing to list.
    size_t server = folder.find('\\', 2);
    if (server == std::string_view::npos) return chain;
    at = folder.find('\\', server + 1);
    if (at == std::string_view::npos) return chain;
  }
  while (at < folder.size()) {
    size_t next = folder.find('\\', at + 1);
    if (next == std::string_view::npos) next = folder.size();
    // `at` stands on a backslash; when another follows directly, the step between them is empty
    // and adds no folder.
    if (next > at + 1) chain.emplace_back(folder.substr(0, next));
    at = next;
  }
  return chain;
}

bool goesToDatabaseFolder(std::string_view mediaName) { return startsWithNoCase(mediaName, "tolm_"); }

std::string installedName(std::string_view mediaName) {
  std::string name(mediaName);
  // Only the last character changes and the rest keeps its case: "dravost.ex$" becomes
  // "dravost.exe".
  if (endsWithNoCase(name, "ex$")) name.back() = 'e';
  return name;
}

CopyStep copyStep(const SetupFolders& folders, const MediaFile& file) {
  CopyStep step;
  step.source = folders.setup + file.name;
  step.inDatabaseFolder = goesToDatabaseFolder(file.name);
  // Sub-folders in the media name are kept under the destination. The prefix that selects the
  // database folder is looked for at the start of the whole name, so a sub-folder before it
  // prevents the match.
  step.destination = (step.inDatabaseFolder ? folders.database : folders.program) + installedName(file.name);
  return step;
}

bool keepsExistingFile(const CopyStep& step) {
  // True for files of the database folder unless they end in ".fus": "tolm_a.dat" gives true,
  // "tolm_a.fus" false, and a program file false.
  return step.inDatabaseFolder && !endsWithNoCase(step.destination, ".fus");
}

int64_t totalBytes(const std::vector<MediaFile>& files) {
  // Each size fits 32 bits but their sum may not, hence the 64-bit total.
  int64_t sum = 0;
  for (const auto& file : files) sum += file.size;
  return sum;
}

int32_t progressUnits(int64_t bytes) {
  // One unit is 1000 bytes, rounded down, so 2500 bytes make 2 units and 999 make none. Totals too
  // large for the result are held at INT32_MAX.
  int64_t units = bytes / 1000;
  return units > INT32_MAX ? INT32_MAX : static_cast<int32_t>(units);
}

WizardStep nextWizardStep(WizardStep step, WizardAnswer answer, bool previousInstallationFound) {
  // Exit closes the wizard from any step, so the cases below deal only with the other answers.
  if (answer == WizardAnswer::exit) return WizardStep::closed;
  switch (step) {
    case WizardStep::welcome:
      if (answer == WizardAnswer::back) return WizardStep::welcome;
      return previousInstallationFound ? WizardStep::previousInstallation : WizardStep::folders;
    // Any other answer leads on to the folders. Going back from there leads to the welcome step,
    // not to this one.
    case WizardStep::previousInstallation:
      return WizardStep::folders;
    case WizardStep::folders:
      return answer == WizardAnswer::back ? WizardStep::welcome : WizardStep::registration;
    case WizardStep::registration:
      return answer == WizardAnswer::back ? WizardStep::folders : WizardStep::install;
    case WizardStep::install:
    case WizardStep::closed:
      return WizardStep::closed;
  }
  return WizardStep::closed;
}

FolderProblem checkFolders(std::string_view program, std::string_view database) {
  // The program folder is tested first, so it is the one reported when both are empty.
  if (program.empty()) return FolderProblem::emptyProgramFolder;
  if (database.empty()) return FolderProblem::emptyDatabaseFolder;
  return FolderProblem::none;
}

OwnerProblem checkOwner(std::string_view name, std::string_view organisation) {
  if (name.empty()) return OwnerProblem::emptyName;
  if (organisation.empty()) return OwnerProblem::emptyOrganisation;
  return OwnerProblem::none;
}

// The two parts are joined as "name#organisation". Nothing is escaped, so a "#" inside the name
// could not be told from the separator.
std::string ownerText(std::string_view name, std::string_view organisation) {
  std::string owner(name);
  owner += '#';
  owner += organisation;
  return owner;
}

InstallValues installValues(const SetupFolders& folders, std::string_view owner) {
  const auto L = RegistryRoot::localMachine;
  // The stored folders lose their final backslash, while the executables' paths need it: from
  // "c:\tolm\" come the folder "c:\tolm" and the file "c:\tolm\dravost.exe".
  const std::string program = withoutFinalBackslash(folders.program);
  const std::string database = withoutFinalBackslash(folders.database);
  InstallValues values;
  values.uninstall = {{L, std::string(kUninstallKey), "DisplayName", "Tolmeris"},
                      {L, std::string(kUninstallKey), "UninstallString", folders.program + "dravost.exe"}};
  // The default value names the executable and "Path" its folder, as the
  // shell looks programs up.
  values.appPaths = {{L, std::string(kAppPathsKey), "", folders.program + "tolmeris.exe"},
                     {L, std::string(kAppPathsKey), "Path", program}};
  values.machine = {{L, std::string(kProductKey), "path bd", database},
                    {L, std::string(kProductKey), "path local", database},
                    {L, std::string(kProductKey), "path exe", program},
                    {L, std::string(kProductKey), "language", "Italiano"}};
  values.user = {{RegistryRoot::currentUser, std::string(kProductKey), "owner", std::string(owner)}};
  return values;
}

// These are the keys installValues writes to, so a new key there needs an entry here as well. The
// parent keys are not listed.
std::vector<RegistryKeyName> rollbackKeys() {
  return {{RegistryRoot::localMachine, std::string(kUninstallKey)},
          {RegistryRoot::localMachine, std::string(kAppPathsKey)},
          {RegistryRoot::localMachine, std::string(kProductKey)},
          {RegistryRoot::currentUser, std::string(kProductKey)}};
}

std::vector<RegistryKeyName> uninstallKeys() {
  const std::string product(kProductKey);
  // The family key is the product key without its last step, as "a\b" is for "a\b\c".
  const std::string family = product.substr(0, product.rfind('\\'));
  // Under each root the product key comes before its parent, and the maker key comes last.
  // RegDeleteKey refuses a key that still has subkeys, so this order matters to a caller that
  // deletes them one by one.
  return {{RegistryRoot::localMachine, std::string(kUninstallKey)},
          {RegistryRoot::localMachine, product},
          {RegistryRoot::localMachine, family},
          {RegistryRoot::localMachine, std::string(kAppPathsKey)},
          {RegistryRoot::currentUser, product},
          {RegistryRoot::currentUser, family},
          {RegistryRoot::localMachine, std::string(kMakerKey)},
          {RegistryRoot::currentUser, std::string(kMakerKey)}};
}

}  // namespace tolmeris::setup
