// The database-items interface for programs outside the suite, the file copy
// that also expands compressed files, the resize of committed memory and the
// RTF stripper.
#include <windows.h>
#include <lzexpand.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "file_wait.h"
#include "open_database.h"
#include "process_state.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/rtf_text.h"
#include "tolmeris/value_list.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

// The descriptor's handles, or false for a handle that is not one.
bool descriptor(HGLOBAL items, DBItems* out) {
  // The size is tested before the block is read, so a smaller block is never copied as a
  // descriptor.
  if (!items || GlobalSize(items) < sizeof(DBItems)) return false;
  Locked<DBItems> d(items);
  if (!d) return false;
  *out = *d.get();
  // `out` is already filled when this gives false, so callers must not use it without testing the
  // result.
  return out->fields && out->session;
}

// The number of entries of a descriptor's field block, 0 when none.
size_t fieldCount(HGLOBAL fields) { return win::FieldTableView(fields).size(); }

}  // namespace

// Builds the descriptor that the other item calls take and ReleaseDBItems frees. The steps depend
// on each other: the folders give the root where the catalogue is looked up, the catalogue gives
// the code, and the code must be in the session before leggiInfo runs. Until the hand-over at the
// end, each early return frees what was made so far.
HGLOBAL WINAPI CreateDBItems(HWND window, LPCSTR name) {
  if (!name || !name[0]) return nullptr;
  return win::guardExport(nullptr, nullptr, [&]() -> HGLOBAL {
    win::GlobalBlock items(win::allocBlock(sizeof(DBItems)));
    win::GlobalBlock session(win::allocBlock(sizeof(SessioneDB)));
    win::GlobalBlock fields(win::allocBlock(kDBItemsFieldRoom * sizeof(TabellaCampi)));
    if (!items || !session || !fields) return nullptr;
    {
      Locked<SessioneDB> s(session.get());
      if (!s) return nullptr;
      // A name too long for the field is cut to fit; the catalogue look-up below still uses the
      // full name.
      strncpy_s(s->databaseName, name, _TRUNCATE);
    }
    // The database root comes from the settings of the suite, as for the
    // programs of the suite themselves.
    struct Cleanup {
      HGLOBAL session;
      bool armed = true;
      // Declared after the `session` block and so destroyed before it: the database is released
      // while the block that describes it still exists.
      ~Cleanup() {
        if (armed) core::releaseSessionDatabase(session, true);
      }
    } cleanup{session.get()};
    if (!core::readFolders(window, session.get())) return nullptr;
    LONG kind = 0;
    const LONG code = GetCodeBD(name, session.get(), &kind);
    // GetCodeBD gives 0 for each of its failures, so they all end here.
    if (code <= 0) return nullptr;
    {
      Locked<SessioneDB> s(session.get());
      if (!s) return nullptr;
      s->databaseCode = code;
    }
    if (leggiInfo(window, session.get()) != 1) return nullptr;
    // The field block is a copy of the session's field table; the handles in
    // it stay owned by the session's table.
    {
      Locked<SessioneDB> s(session.get());
      Locked<TabellaCampi> from(s ? s->fieldTable : nullptr);
      Locked<TabellaCampi> to(fields.get());
      if (!from || !to) return nullptr;
      // The block has a fixed room, so a longer table is cut to its first kDBItemsFieldRoom
      // entries. The count in the first entry is then rewritten to match what was copied.
      const size_t n = std::min(kDBItemsFieldRoom, fieldCount(s->fieldTable));
      std::memcpy(to.get(), from.get(), n * sizeof(TabellaCampi));
      to->fieldCount = static_cast<int32_t>(n);
    }
    {
      Locked<DBItems> d(items.get());
      // From here the descriptor owns both blocks; release() keeps the local owners from freeing
      // them on return.
      d->fields = fields.release();
      d->session = session.release();
    }
    // Disarmed only after the hand-over, as the caller's session now needs its database data until
    // ReleaseDBItems.
    cleanup.armed = false;
    return items.release();
  });
}

// An empty field table gives -1, the same as a bad descriptor, so 0 is never returned. A window
// passed here is remembered, and GetFieldItems uses the remembered one for its file wait.
LONG WINAPI GetFieldsCount(HWND owner, HGLOBAL items) {
  return win::guardExport(-1, nullptr, [&]() -> LONG {
    if (owner) core::processState().owner = owner;
    DBItems d;
    if (!descriptor(items, &d)) return -1;
    const size_t n = fieldCount(d.fields);
    return n == 0 ? -1 : static_cast<LONG>(n);
  });
}

// `index` counts from 0, up to one less than the result of GetFieldsCount. Either output may be
// null to skip it. Returns 0 on success and -1 otherwise.
LONG WINAPI GetField(HWND owner, HGLOBAL items, LONG index, LPSTR name, LPSTR code) {
  return win::guardExport(-1, nullptr, [&]() -> LONG {
    if (owner) core::processState().owner = owner;
    DBItems d;
    if (!descriptor(items, &d)) return -1;
    if (index < 0 || static_cast<size_t>(index) >= fieldCount(d.fields)) return -1;
    Locked<TabellaCampi> e(d.fields);
    if (!e) return -1;
    const TabellaCampi& f = e.get()[index];
    // The table's text may fill its whole array without a NUL, so the length is bounded by the
    // array and the NUL added after it. The caller's buffer therefore needs one byte more than the
    // array.
    if (name) std::memcpy(name, f.name, strnlen(f.name, sizeof f.name)), name[strnlen(f.name, sizeof f.name)] = '\0';
    if (code) std::memcpy(code, f.code, strnlen(f.code, sizeof f.code)), code[strnlen(f.code, sizeof f.code)] = '\0';
    return 0;
  });
}

// Fills a list box or combo box with the stored values of a field and returns how many were sent,
// 0 for an empty list, or -1 on failure. Items already in the control stay.
LONG WINAPI GetFieldItems(HWND owner, HGLOBAL items, LPCSTR fieldName, HWND control, LPCSTR kind) {
  return win::guardExport(-1, nullptr, [&]() -> LONG {
    if (owner) core::processState().owner = owner;
    if (!fieldName || !fieldName[0] || !control || !kind) return -1;
    UINT add = 0;
    if (std::strcmp(kind, "listbox") == 0)
      add = LB_ADDSTRING;
    else if (std::strcmp(kind, "combobox") == 0)
      add = CB_ADDSTRING;
    else
      return -1;
    DBItems d;
    if (!descriptor(items, &d)) return -1;
    int32_t number = 0;
    size_t length = 0;
    {
      Locked<TabellaCampi> e(d.fields);
      if (!e) return -1;
      const size_t count = fieldCount(d.fields);
      // The comparison gets the length of the given name, not of the table's, and the first entry
      // for which it returns 0 is taken.
      const LONG given = static_cast<LONG>(std::strlen(fieldName));
      size_t i = 0;
      while (i < count && mylstrncmp(fieldName, e.get()[i].name, given) != 0) ++i;
      // The field's length is also the record width by which the file is split into values, so it
      // must be positive.
      if (i == count || e.get()[i].length <= 0) return -1;
      number = e.get()[i].number;
      length = static_cast<size_t>(e.get()[i].length);
    }
    std::string path;
    {
      // Like the field table above, the session is locked only while values are copied out, so
      // neither is held during the file wait.
      Locked<SessioneDB> s(d.session);
      if (!s) return -1;
      path = databaseFileName(win::blockText(s->databaseRoot), s->databaseCode, value_list::fileName(number));
    }
    const HFILE f = OpenFileWait(core::processState().owner, path.c_str(), OF_READ, 0);
    if (f == kWaitCancelled || f == HFILE_ERROR) return -1;
    std::string bytes;
    HANDLE h = core::fromHfile(f);
    // The result is kept rather than tested at once, so that the handle is closed on failure too.
    const bool ok = core::readWhole(h, &bytes, static_cast<size_t>(value_list::kMaxBytes));
    CloseHandle(h);
    if (!ok) return -1;
    // Each record of the field's length is one item, up to its NUL and
    // without trailing blanks, an empty one too; a deleted one ("*") is none.
    constexpr value_list::ReadOptions kItems{.cutTrailingBlanks = true, .skipDeleted = true, .skipEmpty = false};
    LONG sent = 0;
    for (const std::string& value : value_list::values(bytes, length, kItems)) {
      SendMessageA(control, add, 0, reinterpret_cast<LPARAM>(value.c_str()));
      ++sent;
    }
    return sent;
  });
}

// Returns 1 once all is freed, or 0 with nothing freed when the descriptor is not accepted. The
// handle and the copies taken from it are invalid after a 1.
LONG WINAPI ReleaseDBItems(HWND, HGLOBAL items) {
  return win::guardExport(0, nullptr, [&]() -> LONG {
    DBItems d;
    if (!descriptor(items, &d)) return 0;
    // Only a test that the block can be locked: the temporary lock is gone before the frees below.
    if (!Locked<TabellaCampi>(d.fields)) return 0;
    // The session's table owns the dictionaries and sub-field tables that the
    // field block's copies name.
    core::releaseSessionDatabase(d.session, true);
    GlobalFree(d.fields);
    GlobalFree(d.session);
    GlobalFree(items);
    return 1;
  });
}

// Returns 1 on success, -1 when an argument is null or a file cannot be opened, and otherwise the
// negative LZ error code of the copy. A source that is not compressed is copied as it is.
LONG WINAPI copia(LPCSTR source, LPCSTR destination, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    if (!source || !destination) return -1;
    OFSTRUCT of{};
    const INT from = LZOpenFileA(const_cast<LPSTR>(source), &of, OF_READ);
    if (from < 0) {
      messErrore(from == LZERROR_GLOBALLOC ? "G001" : "F002", from == LZERROR_GLOBALLOC ? "" : source, session);
      return -1;
    }
    OFSTRUCT ot{};
    // OF_CREATE empties a destination that already exists, which is why the source is opened
    // first: a missing source leaves the destination untouched.
    const INT to = LZOpenFileA(const_cast<LPSTR>(destination), &ot, OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE);
    if (to < 0) {
      LZClose(from);
      messErrore("F002", destination, session);
      return -1;
    }
    const LONG copied = LZCopy(from, to);
    LZClose(from);
    LZClose(to);
    // LZCopy returns the number of bytes written or a negative error, so an empty source, with 0
    // bytes, is a success too.
    if (copied >= 0) return 1;
    switch (copied) {
      case LZERROR_GLOBALLOC:
      case LZERROR_GLOBLOCK: messErrore("G001", "", session); break;
      case LZERROR_WRITE:
      case LZERROR_BADOUTHANDLE: messErrore("F008", "", session); break;
      // Any remaining error is reported against the source file.
      default:
        messErrore("F003", source, session);
        break;
    }
    return copied;
  });
}

// Always moves the data to a new block, so the old address is invalid after success. `address`
// must be the base that VirtualAlloc returned, as MEM_RELEASE requires. On failure the result is
// null and the old block is still the caller's.
LPVOID WINAPI VirtualReAlloc(LPVOID address, SIZE_T oldSize, SIZE_T newSize) {
  return win::guardExport(nullptr, nullptr, [&]() -> LPVOID {
    // VirtualAlloc refuses a size of 0, so one byte is asked for instead.
    void* block = VirtualAlloc(nullptr, newSize ? newSize : 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!block) return nullptr;
    if (address) {
      // Growing from 4096 to 8192 bytes copies 4096 and leaves the rest zero, as new pages are;
      // shrinking back copies only the first 4096.
      std::memcpy(block, address, std::min(oldSize, newSize));
      VirtualFree(address, 0, MEM_RELEASE);
    }
    return block;
  });
}

// Strips the RTF in place, in the caller's own buffer. The result is 0 in all cases, so it tells
// nothing about whether there was text to strip.
LONG WINAPI toTXT(LPSTR buffer, LONG size) {
  return win::guardExport(0, nullptr, [&]() -> LONG {
    // The sign is tested before the cast, which would turn a negative size into a huge one.
    if (buffer && size > 0) rtf::stripRtf(buffer, static_cast<size_t>(size));
    return 0;
  });
}
