// The query settings of each database, kept in option.dat in the user's
// local folder and, while the program runs, in a chain of descriptors hung on
// the session block.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "frame.h"
#include "options_file.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_table.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/waiting_file_system.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

// Loads the saved settings of the databases into a chain of descriptors on the session, lets the
// user edit those of the open database and saves them. leggiOpzioni builds the chain from the
// file; cercaDatabase finds a database's descriptor in it by name. impostazioniQuery makes its
// checks, runs the dialog ImpDBProc, which changes or adds a descriptor in the chain, and passes
// the handle it returns to scriviOpzioni. The chain keeps owning that descriptor, so neither the
// dialog's caller nor scriviOpzioni frees it.
constexpr int32_t kImageType = 12;
// Fields of this type and of the one above are left out of the dialog's field list.
constexpr int32_t kAutomaticCodeType = 16;

std::string optionsFileName(HGLOBAL session) {
  Locked<SessioneDB> s(session);
  return (s ? win::blockText(s->localRoot) : std::string()) + "\\option.dat";
}

// The size is checked against the limit before any memory is taken for it. An empty file succeeds
// with no bytes and no read; a read that returns fewer bytes than the size counts as a failure.
bool readAll(HANDLE file, std::vector<uint8_t>* bytes) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart > static_cast<LONGLONG>(kOptionsFileLimit)) return false;
  bytes->resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  if (!bytes->empty() &&
      (!ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &got, nullptr) || got != bytes->size())) {
    return false;
  }
  return true;
}

OptionRecord recordOf(const DescrittoreOpzioni& d) {
  OptionRecord r;
  r.database = d.database;
  r.listField = d.listField;
  for (size_t i = 0; i < r.reserved.size(); ++i) r.reserved[i] = static_cast<uint16_t>(d.reserved[i]);
  // The file's record is narrower than the descriptor: the flag keeps its low 8 bits and the
  // distance its low 16.
  r.caseFlag = static_cast<uint8_t>(d.caseFlag & 0xFF);
  r.distance = static_cast<uint16_t>(d.distance);
  return r;
}

HGLOBAL descriptorOf(const OptionRecord& r) {
  HGLOBAL block = win::allocBlock(sizeof(DescrittoreOpzioni));
  if (!block) return nullptr;
  Locked<DescrittoreOpzioni> d(block);
  // The lengths given to lstrcpynA include the closing zero: at most 20 characters of the database
  // name and 30 of the field name are kept.
  lstrcpynA(d->database, r.database.c_str(), 21);
  lstrcpynA(d->listField, r.listField.c_str(), 31);
  for (size_t i = 0; i < r.reserved.size(); ++i) d->reserved[i] = r.reserved[i];
  d->distance = r.distance;
  d->caseFlag = r.caseFlag;
  return block;
}

}  // namespace

LONG leggiOpzioni(HGLOBAL session) {
  const std::string name = optionsFileName(session);
  // No options file is not an error: the function succeeds and leaves the session's chain as it
  // is.
  if (GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES) return 1;
  HANDLE file = CreateFileWait(program.frame, name.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  // A cancelled wait has its own handle value, apart from a failed open, and ends without a
  // message.
  if (file == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(kWaitCancelled))) return 0;
  if (file == INVALID_HANDLE_VALUE) {
    messErrore("F002", name.c_str(), session);
    return 0;
  }
  std::vector<uint8_t> bytes;
  const bool ok = readAll(file, &bytes);
  CloseHandle(file);
  if (!ok) {
    messErrore("F002", name.c_str(), session);
    return 0;
  }
  HGLOBAL head = nullptr;
  HGLOBAL last = nullptr;
  for (const OptionRecord& r : decodeOptions(bytes)) {
    HGLOBAL d = descriptorOf(r);
    if (!d) {
      // Frees the descriptors linked so far; the session does not know of them yet.
      liberaDatabase(head);
      messErrore("G001", "", session);
      return 0;
    }
    if (last) {
      Locked<DescrittoreOpzioni> l(last);
      l->next = d;
    } else {
      head = d;
    }
    last = d;
  }
  Locked<SessioneDB> s(session);
  if (!s) {
    liberaDatabase(head);
    return 0;
  }
  // Only a complete chain is hung on the session, so a failure on the way leaves the session's
  // chain as it was. The descriptors stand in the order of the decoded records.
  s->optionChain = head;
  return 1;
}

LONG scriviOpzioni(HGLOBAL descriptor) {
  HGLOBAL session = program.session;
  try {
    OptionRecord record;
    {
      Locked<DescrittoreOpzioni> d(descriptor);
      if (!d) return 0;
      // The settings are copied out so that the descriptor's lock ends before the file work, which
      // may wait for the user.
      record = recordOf(*d.get());
    }
    const std::string name = optionsFileName(session);
    const auto files = win::makeWaitingFileSystem(program.frame);
    switch (saveOptionRecord(*files, name, record)) {
      case OptionsSave::saved:
        return 1;
      case OptionsSave::busy:  // the user gave up waiting
        return 0;
      case OptionsSave::failed:
        break;
    }
    messErrore("F002", name.c_str(), session);
    return 0;
  } catch (const std::bad_alloc&) {
    messErrore("G001", "", session);
    return 0;
  }
}

void liberaDatabase(HGLOBAL head) {
  while (head) {
    HGLOBAL next = nullptr;
    {
      Locked<DescrittoreOpzioni> d(head);
      if (d) next = d->next;
    }
    GlobalFree(head);
    head = next;
  }
}

// Returns the first descriptor whose name matches, or null for an empty chain, no match or a block
// that cannot be locked. The handle still belongs to the chain and is not locked for the caller.
HGLOBAL cercaDatabase(const char* name, HGLOBAL head) {
  for (HGLOBAL node = head; node;) {
    Locked<DescrittoreOpzioni> d(node);
    if (!d) return nullptr;
    if (sameOptionName(d->database, name)) return node;
    node = d->next;
  }
  return nullptr;
}

// Ends with the handle of the edited descriptor after OK, and with 0 after a cancel or a failure.
INT_PTR CALLBACK ImpDBProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  HGLOBAL session = program.session;
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        char name[24] = {};
        HGLOBAL chain = nullptr;
        std::vector<std::string> fields;
        {
          Locked<SessioneDB> s(session);
          if (!s) return TRUE;
          // Cut to 20 characters like the names in the descriptors, so that a search in the chain
          // compares names of the same length.
          lstrcpynA(name, s->databaseName, 21);
          chain = s->optionChain;
          for (const TabellaCampi& e : win::FieldTableView(s->fieldTable)) {
            if (e.type == kImageType || e.type == kAutomaticCodeType) continue;
            fields.push_back(win::entryText(e.name));
          }
        }
        SetDlgItemTextA(dialog, IDC_SETTINGS_DATABASE, name);
        const HWND list = GetDlgItem(dialog, IDC_SETTINGS_FIELD);
        for (const std::string& f : fields) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
        HGLOBAL descriptor = cercaDatabase(name, chain);
        if (descriptor) {
          Locked<DescrittoreOpzioni> d(descriptor);
          const LRESULT item =
              SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(d->listField));
          // With no stored field, or one that is no longer in the list, nothing is selected.
          if (d->listField[0] && item != CB_ERR) SendMessageA(list, CB_SETCURSEL, item, 0);
          CheckDlgButton(dialog, IDC_SETTINGS_CASE, d->caseFlag ? BST_CHECKED : BST_UNCHECKED);
          SetDlgItemInt(dialog, IDC_SETTINGS_DISTANCE, static_cast<UINT>(d->distance), FALSE);
        } else {
          CheckDlgButton(dialog, IDC_SETTINGS_CASE, BST_UNCHECKED);
          SetDlgItemTextA(dialog, IDC_SETTINGS_DISTANCE, "1");
        }
        SendDlgItemMessageA(dialog, IDC_SETTINGS_DISTANCE, EM_LIMITTEXT, 2, 0);
        return TRUE;
      }
      case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        if (LOWORD(wParam) != IDOK) break;
        {
          char name[24] = {};
          HGLOBAL descriptor = nullptr;
          {
            Locked<SessioneDB> s(session);
            if (!s) {
              EndDialog(dialog, 0);
              return TRUE;
            }
            lstrcpynA(name, s->databaseName, 21);
            descriptor = cercaDatabase(name, s->optionChain);
            if (!descriptor) {
              descriptor = win::allocBlock(sizeof(DescrittoreOpzioni));
              if (descriptor) {
                Locked<DescrittoreOpzioni> d(descriptor);
                lstrcpynA(d->database, name, 21);
                // The new descriptor goes to the front of the chain and takes over the old head
                // before it becomes the head itself, so the rest of the chain stays reachable.
                d->next = s->optionChain;
                s->optionChain = descriptor;
              }
            }
          }
          if (!descriptor) {
            messErrore("G001", "", session);
            EndDialog(dialog, 0);
            return TRUE;
          }
          Locked<DescrittoreOpzioni> d(descriptor);
          const HWND list = GetDlgItem(dialog, IDC_SETTINGS_FIELD);
          const LRESULT item = SendMessageA(list, CB_GETCURSEL, 0, 0);
          d->listField[0] = '\0';
          // The length reported leaves out the closing zero: a name of 30 characters needs 31
          // bytes and is copied, while one of 31 is not and the field stays empty, as it does with
          // no selection.
          if (item != CB_ERR && SendMessageA(list, CB_GETLBTEXTLEN, item, 0) < 31) {
            SendMessageA(list, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(d->listField));
          }
          d->caseFlag = IsDlgButtonChecked(dialog, IDC_SETTINGS_CASE) == BST_CHECKED ? 1 : 0;
          {
            Locked<SessioneDB> s(session);
            // The open session follows the new flag at once, before the settings are written to
            // the file.
            if (s) s->caseInsensitiveSearch = d->caseFlag;
          }
          char distance[8] = {};
          GetDlgItemTextA(dialog, IDC_SETTINGS_DISTANCE, distance, sizeof(distance));
          // An empty box keeps the distance the descriptor had. Reading stops at the first
          // character that is not a digit: "5a" gives 5, and a lone letter gives 0.
          if (distance[0]) d->distance = static_cast<int32_t>(std::strtoul(distance, nullptr, 10));
          EndDialog(dialog, reinterpret_cast<INT_PTR>(descriptor));
        }
        return TRUE;
    }
    return FALSE;
  });
}

// Returns 1 when the settings are saved, 0 when a check stops the command or the dialog gives no
// descriptor, and -1 when saving fails or is given up.
LONG impostazioniQuery() {
  HGLOBAL session = program.session;
  {
    Locked<SessioneDB> s(session);
    if (!s || s->databaseCode == 0) return 0;
  }
  if (testAutorizzazioneComando(7, TRUE) <= 0) return 0;
  LONG count = 0;
  const LONG changed = testVariazioni(program.frame, session, &count);
  if (changed < 0) return 0;
  if (!databaseRefreshed(program.frame, changed, count)) return 0;
  const INT_PTR result = DialogBoxParamA(program.resources, "ImpDBProc", program.frame, ImpDBProc, 0);
  // Neither 0 nor -1 is a descriptor: -1 means that the dialog could not be run.
  if (result == 0 || result == -1) return 0;
  // The chain in memory already holds the new settings here, and keeps them even when the file
  // could not be written.
  return scriviOpzioni(reinterpret_cast<HGLOBAL>(result)) < 1 ? -1 : 1;
}

}  // namespace tolmeris::frame
