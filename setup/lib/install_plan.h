// What the installer does with the media, decided without Windows: the
// folders as typed and as stored, where each media file goes, which existing
// files are kept, the progress arithmetic, the wizard's steps and the
// registry values it writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file_list.h"

namespace tolmeris::setup {

// ---- Folders and names
std::string withFinalBackslash(std::string folder);
std::string withoutFinalBackslash(std::string folder);
bool equalNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool endsWithNoCase(std::string_view text, std::string_view suffix);

// The folders of a path from the first one below its root down to the
// folder that holds its last step: "c:\a\b\f.txt" gives "c:\a", "c:\a\b".
std::vector<std::string> folderChain(std::string_view filePath);

// A "tolm_" name (in any case) belongs to the database folder.
bool goesToDatabaseFolder(std::string_view mediaName);
// A name ending with "ex$" is installed ending with "exe".
std::string installedName(std::string_view mediaName);

struct SetupFolders {
  std::string setup;     // with a final backslash
  std::string program;   // with a final backslash
  std::string database;  // with a final backslash
};

struct CopyStep {
  std::string source;
  std::string destination;
  bool inDatabaseFolder = false;
};

CopyStep copyStep(const SetupFolders& folders, const MediaFile& file);

// In the database folder a file that is already there is the office's own
// (a catalogue with its databases, edited stop words) and is kept; only the
// message files, which are the program's data, are replaced.
bool keepsExistingFile(const CopyStep& step);

// The progress bar counts thousands of bytes, summed in 64 bits.
int64_t totalBytes(const std::vector<MediaFile>& files);
int32_t progressUnits(int64_t bytes);

// ---- Wizard
enum class WizardStep { welcome, previousInstallation, folders, registration, install, closed };
enum class WizardAnswer { next, back, exit };

// The step after `step` when the user answers `answer` (for
// previousInstallation, next is Yes and exit is No).
WizardStep nextWizardStep(WizardStep step, WizardAnswer answer, bool previousInstallationFound);

enum class FolderProblem { none, emptyProgramFolder, emptyDatabaseFolder };
FolderProblem checkFolders(std::string_view program, std::string_view database);

enum class OwnerProblem { none, emptyName, emptyOrganisation };
OwnerProblem checkOwner(std::string_view name, std::string_view organisation);
std::string ownerText(std::string_view name, std::string_view organisation);

// ---- Registry
enum class RegistryRoot { localMachine, currentUser };

struct RegistryKeyName {
  RegistryRoot root;
  std::string path;
};

struct RegistryValue {
  RegistryRoot root;
  std::string key;
  std::string name;  // empty: the key's default value
  std::string content;
};

inline constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tolmeris";
inline constexpr std::string_view kAppPathsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tolmeris.exe";
inline constexpr std::string_view kProductKey = "Software\\VARDUIN\\Tolmeris\\2.1";
inline constexpr std::string_view kMakerKey = "Software\\VARDUIN";
inline constexpr std::string_view kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The values in the order they are written, grouped by key:
// Uninstall, App Paths, the product key of the machine, the user's.
struct InstallValues {
  std::vector<RegistryValue> uninstall, appPaths, machine, user;
};
InstallValues installValues(const SetupFolders& folders, std::string_view owner);

// The keys that a failed installation removes, in order.
std::vector<RegistryKeyName> rollbackKeys();
// The keys the uninstaller removes, each after the keys below it, and the
// maker's keys last (removed only when nothing else is left in them).
std::vector<RegistryKeyName> uninstallKeys();

}  // namespace tolmeris::setup
