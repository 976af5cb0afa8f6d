// Names of the folders and files of a database, formed from the roots of the
// session. Windows ignores the case of names; the literals are the suite's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris {

// Beside fdef.def while a writer waits for the database lock: readers that
// find it held let the writer in first (see the core's file waits).
inline constexpr char kWriterWaitingMark[] = "fwriter.wait";

// Beside fdef.def while an update or an indexing run prepares its work
// holding fdef.def as a reader does (see writer_marks.h).
inline constexpr char kWriterPreparingMark[] = "fwriter.prep";

// "<root>\tolm_%03d": the folder of database `code` under the database root.
std::string databaseFolder(std::string_view databaseRoot, int code);

// "<root>\tolm_%03d\<file>": a file of database `code`.
std::string databaseFileName(std::string_view databaseRoot, int code, std::string_view file);

// "<root>\TOLM_%03d\<file>": a per-user file of database `code` under the local root.
std::string localFileName(std::string_view localRoot, int code, std::string_view file);

// "<root>\tolm_%03d": the per-user folder of database `code` under the local root.
std::string localDatabaseFolder(std::string_view localRoot, int code);

// "<root>\tolm_000\<file>": a file of the system folder.
std::string systemFileName(std::string_view databaseRoot, std::string_view file);

// The prefixes of `path` that name folders to create one by one, from the
// first below the drive part to the whole path: "c:\a\b" gives "c:\a",
// "c:\a\b". A UNC path ("\\server\share\...") starts below its share.
std::vector<std::string> folderLevels(std::string_view path);

// Finds the local root in the lines of an older start-up batch file: the
// first line longer than 13 characters whose first 13, in lower case, read
// "set tolmeris=". Lines end at CR, LF or CR LF; a line is read up to 512
// characters. Returns what follows the 13 characters, or nullopt.
std::optional<std::string> localRootFromBatchFile(std::string_view content);

}  // namespace tolmeris
