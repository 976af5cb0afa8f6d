// Reading the permissions file for login, through the file wait.
#pragma once

#include <windows.h>

#include <string>

#include "permissions_file.h"

namespace tolmeris::permissions {

// True only when the file is known not to exist. A name that cannot be
// looked at for another reason (no access, a broken share) is no missing
// file: without a file everyone would be the built-in profile.
bool permissionsFileMissing(const std::string& path);

enum class ReadOutcome { ok, cancelled, cannotOpen, damaged };

// Opens the file through the file wait and walks it. cancelled: the user
// gave up waiting; cannotOpen: it did not open; damaged: it is shorter than
// its header, ends inside a record, or cannot be read whole. No message is
// shown here. With `onlyProfile`, only that profile's database entries are
// read (readPermissionsFile).
ReadOutcome readPermissions(HWND owner, const std::string& path, PermissionsFile* out,
                            const std::string* onlyProfile = nullptr);

// Shows the message of a failed read: "F002" with the file's name, "F003",
// or nothing when the user gave up waiting.
void reportReadFailure(ReadOutcome outcome, const std::string& path, HGLOBAL session);

}  // namespace tolmeris::permissions
