// The current database held under the lock for a deletion or a restore, and
// the message service for the layer-1 code.
#include <algorithm>
#include <vector>

#include "frame.h"
#include "tolmeris/indexing/indexing_run.h"
#include "maintenance.h"
#include "record_browsing.h"
#include "record_display.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/waiting_file_system.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::maintenance {

namespace {

class MessageHost final : public indexing::IndexingHost {
 public:
  void message(std::string_view code, std::string_view insert, std::string_view insert2) override {
    // A string_view need not end with a zero, while the message calls take C strings, hence the
    // copies.
    const std::string c(code), first(insert), second(insert2);
    if (second.empty())
      messErrore(c.c_str(), first.c_str(), frame::program.session);
    else
      messErrore2(c.c_str(), first.c_str(), second.c_str(), frame::program.session);
  }
  void beep() override { win::messageBeep(); }
};

// The folder of the session's database (ending with '\\') and its code page.
std::string databaseFolder(const win::SessionSnapshot& s) {
  // Room for the prefix of 6 characters, a code of up to five digits, the closing backslash and
  // the zero: 13 bytes. Code 7 gives "\tolm_007\".
  char folder[16];
  wsprintfA(folder, "\\tolm_%03d\\", static_cast<int>(s.databaseCode));
  return s.databaseRoot + folder;
}

int codePageOf(const win::SessionSnapshot& s) { return s.language == kLanguageGreek ? 1253 : 1252; }

}  // namespace

FileSystem& HeldDatabase::win32Files() {
  // A file another user holds is waited for, in the dialog of the file wait.
  static const std::unique_ptr<FileSystem> waiting = win::makeWaitingFileSystem(frame::program.frame);
  return *waiting;
}

Report messageReport() {
  // The function captures nothing and looks the host up at each message, so it can be kept longer
  // than the code that asked for it.
  return [](const char* code, const std::string& first, const std::string& second) {
    messageHost().message(code, first, second);
  };
}

indexing::IndexingHost& messageHost() {
  // One host serves all callers; it has no fields, so nothing passes from one message to the next.
  static MessageHost host;
  return host;
}

std::optional<HeldDatabase> holdDatabase(HWND owner, bool* gaveUp) {
  if (gaveUp) *gaveUp = false;
  const LONG_PTR locked = testLockLock(owner, owner, frame::program.session);
  if (locked == -2 && gaveUp) *gaveUp = true;
  // Only a positive result means the lock was taken; -2, the user giving up, is also told to the
  // caller through gaveUp.
  if (locked <= 0) return std::nullopt;
  auto held = holdLockedDatabase();
  // holdLockedDatabase has already shown its message, and the lock taken above is given back here.
  // On success it stays held: the caller resets held->lock and then calls unlockDB.
  if (!held) unlockDB(frame::program.session);
  return held;
}

bool prepareDeletion(int32_t record, update::PreparedRemoval* out) {
  // Nothing is waited for here: a file held by another user leaves the
  // analysis to the deletion under the lock.
  const win::SessionSnapshot s = win::readSession(frame::program.session);
  // Uses the plain file system, not the waiting one of HeldDatabase, so no wait dialog opens.
  return update::prepareRemoval(win::win32FileSystem(), databaseFolder(s), static_cast<int16_t>(s.databaseCode),
                                codePageOf(s), messageHost(), record, out);
}

std::optional<HeldDatabase> holdLockedDatabase() {
  HeldDatabase held;
  HANDLE lock = nullptr;
  {
    // The scope ends the session's lock before the definition is read from the file.
    const win::SessionSnapshot s = win::readSession(frame::program.session);
    held.folder = databaseFolder(s);
    held.localFolder = s.localRoot;
    held.code = static_cast<int16_t>(s.databaseCode);
    held.codePage = codePageOf(s);
    held.nextRecord = s.nextRecord;
    win::Locked<SessioneDB> block(frame::program.session);
    if (block) lock = block->databaseLock;
  }
  // Borrowed: the handle remains the session's, and destroying the HeldDatabase does not release
  // the database lock.
  if (lock) held.lock = win::borrowedFile(lock);
  // A missing handle gives no definition either, so both cases end in the same "F003".
  auto definition = held.lock ? indexing::readDefinitionFile(*held.lock) : std::nullopt;
  if (!definition) {
    messErrore("F003", (held.folder + "fdef.def").c_str(), frame::program.session);
    return std::nullopt;
  }
  held.definition = std::move(*definition);
  return held;
}

std::string recordTextForDialog(HWND dialog, const std::string& decodedText, LONG record) {
  HDC dc = GetDC(dialog);
  const auto list = display::componiTestoRecord(frame::program.session, frame::program.frame, dc, decodedText, record);
  // Released before the list is tested, so the empty return does not leak the device context.
  ReleaseDC(dialog, dc);
  if (!list) return {};
  std::vector<frame::FlatNode> nodes;
  nodes.reserve(list->size());
  for (const display::RigaVisualizzazione& node : *list) nodes.push_back({node.text, node.group});
  return frame::flattenRecord(nodes, frame::kDialogTextLimit).text;
}

bool escapePressed() {
  MSG msg;
  bool escape = false;
  // With no window given, the keys of all this thread's windows are taken. The loop goes on after
  // Esc until none is left: A, Esc, B pending gives true and removes all three, so none reaches a
  // dialog later.
  while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) escape = true;
  }
  return escape;
}

}  // namespace tolmeris::maintenance
