// The questions that commands ask of the signed-in profile's rights, answered
// from the copy that login left in the session (never from the file), and the
// translation of a profile's database entries into that copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "permissions_file.h"
#include "tolmeris/diritti.h"

namespace tolmeris::permissions {

// A fixed-width NUL-padded text of a record, cut at its first NUL.
std::string_view fixedText(const char* text, size_t width);

bool isAdministrator(std::string_view profile);

// The first entry of exactly this database name, or null.
const DirittiDatabase* findRights(std::span<const DirittiDatabase> rights, std::string_view database);

// The right of `code` on `database`: 1 granted, 0 refused. The built-in
// profile has every right; administration (7) is its alone; a code with no
// stored right and a database without an entry give 0.
int authorization(std::string_view profile, std::span<const DirittiDatabase> rights, std::string_view database,
                  int code);

// 1 when the profile may see the database at all.
int databaseVisible(std::string_view profile, std::span<const DirittiDatabase> rights, std::string_view database);

// 1 when no entry of the first `count` field entries (31 bytes each, inside
// `entries`) names `field` with the hidden mode; view-only fields are shown.
int fieldNotHidden(std::span<const uint8_t> entries, int32_t count, std::string_view field);

// The session's entry for a database entry of the file, its field block not
// yet attached.
DirittiDatabase rightsEntryOf(const DatabaseEntry& db);

// The field block of an entry: fields x 31 bytes and a closing 0. `out`
// holds fieldBlockSize(db) bytes.
size_t fieldBlockSize(const DatabaseEntry& db);
void writeFieldBlock(const DatabaseEntry& db, std::span<uint8_t> out);

}  // namespace tolmeris::permissions
