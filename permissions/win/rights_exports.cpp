// The rights questions of every command. They read the copy of the rights
// that login left in the session: no file, no change, and no message but the
// allocation failure that every export shows.
#include <windows.h>

#include <algorithm>
#include <span>
#include <string_view>

#include "gardel.h"
#include "rights_checks.h"
#include "tolmeris/diritti.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"

using namespace tolmeris;
using namespace tolmeris::permissions;
using tolmeris::win::Locked;

namespace {

// The session's profile, current database and rights entries, for one call.
class SessionRights {
 public:
  explicit SessionRights(HGLOBAL session) : session_(session), rights_(session_ ? session_->rights : nullptr) {}

  bool ok() const { return static_cast<bool>(session_); }
  std::string_view profile() const { return fixedText(session_->profileName, sizeof session_->profileName); }
  std::string_view database() const { return fixedText(session_->databaseName, sizeof session_->databaseName); }
  std::span<const DirittiDatabase> entries() const {
    if (!rights_ || session_->rightsCount <= 0) return {};
    const size_t capacity = GlobalSize(session_->rights) / sizeof(DirittiDatabase);
    return {rights_.get(), std::min(size_t(session_->rightsCount), capacity)};
  }

 private:
  Locked<SessioneDB> session_;
  Locked<DirittiDatabase> rights_;
};

}  // namespace

LONG WINAPI testAutorizzazioni(LONG code, HGLOBAL session, HWND) {
  return win::guardExport(0, session, [&]() -> LONG {
    SessionRights s(session);
    if (!s.ok()) return 0;
    return authorization(s.profile(), s.entries(), s.database(), code);
  });
}

LONG WINAPI filtroDatabasePermission(LPCSTR name, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    SessionRights s(session);
    if (!s.ok()) return 0;
    return databaseVisible(s.profile(), s.entries(), name ? name : "");
  });
}

LONG WINAPI filtroCampiPermission(HWND, LPCSTR field, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    SessionRights s(session);
    if (!s.ok()) return 0;
    if (isAdministrator(s.profile())) return 1;
    // A database outside the profile's list shows none of its fields.
    const DirittiDatabase* entry = findRights(s.entries(), s.database());
    if (!entry) return 0;
    if (entry->fieldCount <= 0 || !entry->fieldEntries) return 1;
    HGLOBAL block = static_cast<HGLOBAL>(entry->fieldEntries);
    Locked<uint8_t> fields(block);
    if (!fields) return 0;  // never show what cannot be checked
    return fieldNotHidden({fields.get(), GlobalSize(block)}, entry->fieldCount, field ? field : "");
  });
}
