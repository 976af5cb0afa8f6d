// The layout files' operations of the layout commands, the title-bar and
// page-header dialogs and printing: read a layout by name, append one to the
// user's file, find and delete by name, and fill a list with the names.
#include <windows.h>

#include <cstring>

#include "record_display.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::display {

namespace {

using win::GlobalBlock;
using win::Locked;

constexpr int kLayoutListBox = 419;

bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

enum class Open { ok, failed, cancelled };

// Opens a layout file with the waiting open; "F002" when it fails.
Open openLayoutFile(HWND owner, HGLOBAL session, const std::string& path, UINT mode, std::unique_ptr<File>* file) {
  const HFILE f = OpenFileWait(owner, path.c_str(), mode, 0);
  if (f == kWaitCancelled) return Open::cancelled;
  if (f == HFILE_ERROR) {
    messErrore("F002", path.c_str(), session);
    return Open::failed;
  }
  *file = win::adoptHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f)));
  return Open::ok;
}

bool replaceBlock(HGLOBAL block, const layout::LayoutEntry& entry) {
  const std::string bytes = layout::writeEntry(entry);
  if (!GlobalReAlloc(block, bytes.size(), GMEM_MOVEABLE)) return false;
  Locked<char> p(block);
  if (!p) return false;
  std::memcpy(p.get(), bytes.data(), bytes.size());
  return true;
}

// Selects the item whose text equals `name` exactly (the control's own search
// ignores case and wraps round: it stops when it comes back to its first find).
void selectExact(HWND control, bool listBox, const std::string& name) {
  const UINT find = listBox ? LB_FINDSTRINGEXACT : CB_FINDSTRINGEXACT;
  const UINT select = listBox ? LB_SETCURSEL : CB_SETCURSEL;
  const UINT textLength = listBox ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
  const UINT getText = listBox ? LB_GETTEXT : CB_GETLBTEXT;
  LRESULT first = -1, at = -1;
  while (true) {
    at = SendMessageA(control, find, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name.c_str()));
    if (at < 0 || at == first) return;
    if (first < 0) first = at;
    const LRESULT n = SendMessageA(control, textLength, at, 0);
    std::string text(static_cast<size_t>(std::max<LRESULT>(n, 0)) + 1, '\0');
    SendMessageA(control, getText, at, reinterpret_cast<LPARAM>(text.data()));
    text.resize(strnlen(text.c_str(), text.size()));
    if (text == name) {
      SendMessageA(control, select, at, 0);
      return;
    }
  }
}

// The current-layout name of a file's head and its live names; false when
// the file cannot be opened or read.
bool namesOf(HWND owner, HGLOBAL session, const std::string& path, std::string* current,
             std::vector<std::string>* names) {
  std::unique_ptr<File> file;
  if (openLayoutFile(owner, session, path, OF_READ | OF_SHARE_DENY_WRITE, &file) != Open::ok) return false;
  char head[layout::kHeadReadSize] = {};
  if (file->readExact(layout::kDefaultEntryOffset, head, sizeof head)) {
    current->assign(head + 4, strnlen(head + 4, layout::kNameWidth));
  }
  auto live = layout::liveNames(*file);
  if (!live) {
    messErrore("F003", path.c_str(), session);
    return false;
  }
  *names = std::move(*live);
  return true;
}

}  // namespace

std::optional<layout::LayoutEntry> layoutDaBlocco(HGLOBAL block) {
  if (!block) return std::nullopt;
  Locked<const uint8_t> p(block);
  if (!p) return std::nullopt;
  const size_t size = GlobalSize(block);
  // The block may be larger than its entry: the entry's own length counts.
  if (size < 4) return std::nullopt;
  const size_t length = static_cast<size_t>(std::max<int32_t>(unpackLong(p.get()), 0)) + 4;
  if (length > size) return std::nullopt;
  return layout::readEntry(std::span<const uint8_t>(p.get(), length));
}

HGLOBAL bloccoDaLayout(const layout::LayoutEntry& entry) {
  const std::string bytes = layout::writeEntry(entry);
  HGLOBAL block = win::allocBlock(bytes.size());
  if (!block) return nullptr;
  Locked<char> p(block);
  std::memcpy(p.get(), bytes.data(), bytes.size());
  return block;
}

void liberaFormato(HGLOBAL block) {
  if (block) GlobalFree(block);
}

std::string nomeFileLayoutUtente(HGLOBAL session) {
  Locked<SessioneDB> s(session);
  if (!s) return "";
  return localDatabaseFolder(win::blockText(s.get()->localRoot), s.get()->databaseCode) + "\\llayout.def";
}

std::string nomeFileLayoutDatabase(HGLOBAL session) {
  GlobalBlock name(componiNomeFile("flayout.def", session));
  return name ? win::blockText(name.get()) : std::string();
}

LONG leggiLayout(HGLOBAL session, HWND owner, HGLOBAL block, LONG source, bool remember) {
  return win::guardExport(0, session, [&]() -> LONG {
    const auto wanted = layoutDaBlocco(block);
    if (!wanted) return 0;
    const std::string path =
        source == kSourceUserFile ? nomeFileLayoutUtente(session) : nomeFileLayoutDatabase(session);
    if (source == kSourceUserFile && !exists(path)) return 0;
    std::optional<layout::EntryHead> head;
    std::optional<layout::LayoutEntry> entry;
    {
      std::unique_ptr<File> file;
      if (openLayoutFile(owner, session, path, OF_READ | OF_SHARE_DENY_WRITE, &file) != Open::ok) return 0;
      bool ioError = false;
      head = layout::findEntry(*file, wanted->name, &ioError);
      if (ioError) {
        messErrore("F003", path.c_str(), session);
        return 0;
      }
      if (!head) return 0;  // no layout of that name
      entry = layout::readEntryAt(*file, *head);
      if (!entry) {
        messErrore("F003", path.c_str(), session);
        return 0;
      }
    }
    // The user's file remembers the layout as current before the caller's
    // block changes: a failure leaves the block as it was.
    const std::string user = nomeFileLayoutUtente(session);
    if (remember && exists(user)) {
      std::unique_ptr<File> file;
      if (openLayoutFile(owner, session, user, OF_READWRITE | OF_SHARE_EXCLUSIVE, &file) != Open::ok) return 0;
      if (!layout::writeCurrentRecord(*file, static_cast<int32_t>(head->offset), entry->name,
                                      static_cast<uint8_t>(source))) {
        messErrore("F008", user.c_str(), session);
        return 0;
      }
    }
    if (!replaceBlock(block, *entry)) {
      messErrore("G001", "", session);
      return 0;
    }
    return 1;
  });
}

LONG scriviLayout(HGLOBAL session, HWND owner, HGLOBAL block) {
  return win::guardExport(0, session, [&]() -> LONG {
    const auto entry = layoutDaBlocco(block);
    if (!entry) return 0;
    const std::string path = nomeFileLayoutUtente(session);
    std::unique_ptr<File> file;
    if (!exists(path)) {
      CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), nullptr);
      if (openLayoutFile(owner, session, path, OF_CREATE | OF_READWRITE | OF_SHARE_EXCLUSIVE, &file) != Open::ok) {
        return 0;
      }
      const std::string head = layout::newFileHead(entry->name);
      if (!file->write(0, head.data(), head.size())) {
        messErrore("F008", path.c_str(), session);
        return 0;
      }
    } else if (openLayoutFile(owner, session, path, OF_READWRITE | OF_SHARE_EXCLUSIVE, &file) != Open::ok) {
      return 0;
    }
    // Appended after the last whole entry; an older entry of the name is
    // marked deleted only once the new one is in place. The file is held
    // alone: another program saving at the same time would find the same end
    // of entries and write over this one.
    switch (layout::saveEntry(*file, *entry)) {
      case layout::Saved::done:
        return 1;
      case layout::Saved::damaged:
        messErrore("F003", path.c_str(), session);
        return 0;
      case layout::Saved::failed:
        break;
    }
    messErrore("F008", path.c_str(), session);
    return 0;
  });
}

LONG esisteLayoutUtente(HGLOBAL session, HWND owner, const char* name) {
  const std::string path = nomeFileLayoutUtente(session);
  if (!exists(path)) return 0;
  std::unique_ptr<File> file;
  if (openLayoutFile(owner, session, path, OF_READ | OF_SHARE_DENY_WRITE, &file) != Open::ok) return -1;
  bool ioError = false;
  const bool found = layout::findEntry(*file, name ? name : "", &ioError).has_value();
  return ioError ? -1 : found ? 1 : 0;
}

LONG eliminaLayoutFile(HGLOBAL session, HWND owner, const char* name, LONG_PTR source) {
  std::string path;
  if (source == kSourceDatabaseFile)
    path = nomeFileLayoutDatabase(session);
  else if (source == kSourceUserFile)
    path = nomeFileLayoutUtente(session);
  else
    path = win::blockText(reinterpret_cast<HGLOBAL>(source));
  if (path.empty() || !exists(path)) return 0;
  std::unique_ptr<File> file;
  if (openLayoutFile(owner, session, path, OF_READWRITE | OF_SHARE_EXCLUSIVE, &file) != Open::ok) return -1;
  const int r = layout::markDeleted(*file, name ? name : "");
  if (r < 0) {
    messErrore("F008", path.c_str(), session);
    return -1;
  }
  return 1;
}

LONG riempiListaLayout(HGLOBAL session, HWND dialog, int control, LONG mode) {
  const bool listBox = mode == 1;
  HWND list = GetDlgItem(dialog, listBox ? kLayoutListBox : control);
  const UINT add = listBox ? LB_ADDSTRING : CB_ADDSTRING;
  const UINT setData = listBox ? LB_SETITEMDATA : CB_SETITEMDATA;
  auto fill = [&](const std::vector<std::string>& names, LPARAM data) {
    for (const std::string& n : names) {
      const LRESULT at = SendMessageA(list, add, 0, reinterpret_cast<LPARAM>(n.c_str()));
      if (at >= 0) SendMessageA(list, setData, static_cast<WPARAM>(at), data);
    }
  };
  std::string current;
  std::vector<std::string> names;
  const std::string database = nomeFileLayoutDatabase(session);
  if (database.empty() || !exists(database) || !namesOf(dialog, session, database, &current, &names)) return 0;
  fill(names, listBox ? 1 : 2);
  selectExact(list, listBox, current);
  const std::string user = nomeFileLayoutUtente(session);
  if (exists(user) && namesOf(dialog, session, user, &current, &names)) {
    fill(names, 2);
    selectExact(list, listBox, current);
  }
  return 1;
}

}  // namespace tolmeris::display
