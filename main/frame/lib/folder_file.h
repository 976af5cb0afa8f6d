// Folders of text windows on disk: the folder file "<name>.car" and one
// companion file "<name>.tNN" per text window, both in the user's folder
// "car" under the local root; the names a folder may take; the numbers of
// default folder names and of text-window captions.
//
// The folder file: two ASCII digits with the count of text windows ("03",
// "10"), then per text window its caption in 30 bytes (at most 29 characters,
// blank-padded, no terminator), the length L of the companion's name with
// its NUL (16 bits, little-endian) and the L bytes of that name. A folder
// without text windows is an empty file. A companion holds its window's text
// as it stands, without terminator or header.
//
// A save never leaves a mix of two folders. It stages every companion as
// "<name>.tNN.new" and the folder file as "<name>.car.tmp", all flushed, and
// commits by moving the folder file to "<name>.car.new". The work file is
// made first and held open, shared with nobody, until the commit; a settle
// or a deletion holds it too, so that no program changes a folder's files
// while another stages or finishes a save of it. From there on the
// save is finished by `settleFolder`, also after a crash: the companions are
// moved over the live ones, the stale ones removed, and "<name>.car.new" is
// moved over "<name>.car" last. Staged files of a save that never committed
// are removed, and so are companions whose folder file is gone (what a
// deletion cut short left).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris::frame {

inline constexpr size_t kMostFolderTexts = 99;
inline constexpr size_t kFolderCaptionField = 30;
inline constexpr size_t kFolderCaptionKept = 29;
inline constexpr size_t kFolderRecordHeader = 32;
// The longest companion name a reader takes, its NUL counted (the size of
// the work buffer the folder is read with).
inline constexpr size_t kLongestCompanionName = 512;
// A typed folder name is read up to this many characters.
inline constexpr size_t kLongestFolderName = 49;

// "<name>.tNN" for the text window at position `index` (0-98).
std::string companionName(std::string_view folder, size_t index);

// The caption as the folder file keeps it: its first 29 characters, padded
// with blanks to 30.
std::string storedCaption(std::string_view caption);

// One text window of a folder file as read: the caption as stored (trailing
// blanks taken off) and the companion's name.
struct FolderEntry {
  std::string caption;
  std::string companion;
  bool operator==(const FolderEntry&) const = default;
};

struct FolderRead {
  std::vector<FolderEntry> entries;
  // The file holds more than its entries say, or a record that cannot be
  // taken: a length of 0 or past the work buffer, a record cut short, a
  // companion name that is not a plain file name of the folder. Reading
  // stops there; the entries before it stand.
  bool damaged = false;
};

// The bytes of a folder file for text windows with these captions (at most
// kMostFolderTexts), the companions named after `folder`.
std::string encodeFolderFile(std::string_view folder, const std::vector<std::string>& captions);

// Reads a folder file. A file shorter than its two digits is an empty folder.
// A companion name is cut 4 characters after its first "." as the writer's
// names are; it must then be a plain file name (no folder part, no drive, no
// wildcard or control character, no dot or blank at either end).
FolderRead decodeFolderFile(std::string_view bytes);

// True when `companion` is one that a save of `folder` writes: "<folder>.t"
// and two digits. Only such names are removed on the folder's behalf.
bool isCompanionOf(std::string_view companion, std::string_view folder);

// ---- Names

enum class NameCheck {
  ok,
  empty,     // nothing typed: a beep, the dialog stays
  refused,   // "Q060": blank, reserved prefix or a character a folder name cannot hold
};

// Checks a typed name and trims it of leading and trailing blanks into
// *trimmed. `sessionPrefix` is the caption prefix of query sessions
// ("Sessione " in Italian): a text that begins with a blank and that prefix
// without its last character is refused. So are names holding \ / : * ? " < >
// | - . or a control character, and the names of the platform's devices.
NameCheck checkFolderName(std::string_view typed, std::string_view sessionPrefix, std::string* trimmed);

// The folder name of a session caption: the caption up to a " - " (a query
// session's "Sessione n - DB"), else the caption whole.
std::string folderNameOfCaption(std::string_view caption);

// The number for the next default folder name: 1 + the highest number that
// follows `prefix` in the captions that begin with it, 1 when there is none.
int nextFolderNumber(const std::vector<std::string>& captions, std::string_view prefix);

// The number for the next text-window caption: 1 + the highest number after
// the last blank of the captions, 1 when there is none.
int nextTextNumber(const std::vector<std::string>& captions);

// ---- The text of a record copied into a folder: the lines of its display,
// CR LF put before a line of another field group (of a greater one, for a
// single record copied from its window).
struct DisplayLine {
  std::string text;
  int32_t group = 1;
};
enum class GroupBreak { onChange, onGreater };
std::string joinDisplayLines(const std::vector<DisplayLine>& lines, GroupBreak rule);

// ---- Reading and saving through a file system. `directory` is the folder
// "car" with its trailing separator.

struct FolderText {
  std::string caption;
  std::string text;
  bool operator==(const FolderText&) const = default;
};

enum class FolderStatus {
  ok,
  missing,      // no folder file
  unreadable,   // "F002": the folder file or a companion cannot be opened
  damaged,      // "F003": the folder file is damaged; what came before stands
  uncreatable,  // "F002": a file could not be made; the folder is as before
  unwritable,   // "F008": a file could not be written or moved; the folder is as before
  unfinished,   // "F008": a committed save could not be finished yet (retried by the next settle)
  tooMany,      // more than kMostFolderTexts texts
};

struct FolderOutcome {
  FolderStatus status = FolderStatus::ok;
  std::string path;  // the file the status names
};

// Finishes or removes what a save cut short (see above). Reads and saves
// settle first.
FolderOutcome settleFolder(FileSystem& fs, const std::string& directory, std::string_view name);

// Reads a folder's texts (settling it first). With a companion that cannot be
// read, the texts before it are returned with status `unreadable`.
FolderOutcome readFolder(FileSystem& fs, const std::string& directory, std::string_view name,
                         std::vector<FolderText>* texts);

// Saves a folder's texts over what it held; companions that the new folder
// does not keep are removed.
FolderOutcome saveFolder(FileSystem& fs, const std::string& directory, std::string_view name,
                         const std::vector<FolderText>& texts);

// Deletes a folder: its folder file first (the folder is gone from then on),
// then the companions it listed and any staged files.
FolderOutcome deleteFolder(FileSystem& fs, const std::string& directory, std::string_view name);

// Folder names from file names of "*.car": each cut at its first ".".
std::vector<std::string> folderNamesFromFiles(const std::vector<std::string>& files);

}  // namespace tolmeris::frame
