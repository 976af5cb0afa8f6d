// What login reads from and writes into the session block: the folders, the
// resource library, the profile name and the rights entries.
#pragma once

#include <windows.h>

#include <string>

#include "permissions_file.h"

namespace tolmeris::permissions {

// The full name of the permissions file under the session's "path bd".
std::string permissionsFilePath(HGLOBAL session);

// Writes `profile` as the signed-in profile with no rights entries (the
// built-in profile needs none; an unknown one has none), freeing any left
// by an earlier login.
void setProfileWithoutRights(HGLOBAL session, const std::string& profile);

// caricaPermessi: writes the record's name as the signed-in profile and its
// database entries as the rights entries. 1, or -1 after "G001" with nothing
// of the rights left behind. A profile without databases has no array.
LONG caricaPermessi(HGLOBAL session, const ProfileRecord& record);

}  // namespace tolmeris::permissions
