// The database lock held for one update of the link file: taken with the
// usual wait, and what an earlier writer left unfinished settled under it
// before anything is written.
#include <windows.h>

#include "tethra.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/sessione.h"
#include "tolmeris/update/update_session.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/waiting_file_system.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::tethra {

namespace {

class MessageHost final : public indexing::IndexingHost {
 public:
  explicit MessageHost(HGLOBAL session) : session_(session) {}
  void message(std::string_view code, std::string_view insert, std::string_view insert2) override {
    const std::string c(code), first(insert), second(insert2);
    if (second.empty())
      messErrore(c.c_str(), first.c_str(), session_);
    else
      messErrore2(c.c_str(), first.c_str(), second.c_str(), session_);
  }
  void beep() override { win::messageBeep(); }

 private:
  HGLOBAL session_;
};

bool settle(HWND owner, HGLOBAL session) {
  const win::SessionSnapshot snapshot = win::readSession(session);
  HANDLE lockHandle = nullptr;
  {
    win::Locked<SessioneDB> s(session);
    if (s) lockHandle = s->databaseLock;
  }
  const std::string pointersName = databaseFile(session, records::kPntFile);
  if (!lockHandle || pointersName.empty()) return false;
  const std::string folder = pointersName.substr(0, pointersName.size() - std::string(records::kPntFile).size());
  auto lock = win::borrowedFile(lockHandle);
  const auto definition = indexing::readDefinitionFile(*lock);
  if (!definition) {
    messErrore("F003", (folder + "fdef.def").c_str(), session);
    return false;
  }
  const std::unique_ptr<FileSystem> files = win::makeWaitingFileSystem(owner);
  const OpenDatabase db{*files,
                        folder,
                        *definition,
                        *lock,
                        static_cast<int16_t>(snapshot.databaseCode),
                        snapshot.language == kLanguageGreek ? 1253 : 1252};
  MessageHost host(session);
  return update::settleUnfinishedUpdates(
      db, host, [&](const char* code, const std::string& a, const std::string& b) { host.message(code, a, b); });
}

}  // namespace

LinkUpdateLock::LinkUpdateLock(HWND owner, HGLOBAL session) : session_(session) {
  locked_ = testLockLock(owner, owner, session) > 0;
  settled_ = locked_ && settle(owner, session);
}

LinkUpdateLock::~LinkUpdateLock() {
  if (locked_) unlockDB(session_);
}

}  // namespace tolmeris::tethra
