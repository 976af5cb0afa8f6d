// The database lock held for one update of the link file: taken with the
// usual wait; under it what an earlier writer left unfinished is settled and
// the update session begun before anything is written.
#include <windows.h>

#include "link_update.h"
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

}  // namespace

struct LinkUpdateLock::Open {
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<File> lock;
  definition::Definition definition;
  std::optional<OpenDatabase> db;
  std::unique_ptr<MessageHost> host;
  update::Report report;
};

// Under the lock: the database described, what an earlier writer left
// unfinished settled, and the update's journal begun.
std::optional<update::Session> LinkUpdateLock::begin(HWND owner) {
  const win::SessionSnapshot snapshot = win::readSession(session_);
  HANDLE lockHandle = nullptr;
  {
    win::Locked<SessioneDB> s(session_);
    if (s) lockHandle = s->databaseLock;
  }
  const std::string pointersName = databaseFile(session_, records::kPntFile);
  if (!lockHandle || pointersName.empty()) return std::nullopt;
  const std::string folder = pointersName.substr(0, pointersName.size() - std::string(records::kPntFile).size());
  open_ = std::make_unique<Open>();
  open_->lock = win::borrowedFile(lockHandle);
  auto definition = indexing::readDefinitionFile(*open_->lock);
  if (!definition) {
    messErrore("F003", (folder + "fdef.def").c_str(), session_);
    return std::nullopt;
  }
  open_->definition = std::move(*definition);
  open_->files = win::makeWaitingFileSystem(owner);
  open_->db.emplace(OpenDatabase{*open_->files, folder, open_->definition, *open_->lock,
                                 static_cast<int16_t>(snapshot.databaseCode),
                                 snapshot.language == kLanguageGreek ? 1253 : 1252});
  open_->host = std::make_unique<MessageHost>(session_);
  MessageHost* host = open_->host.get();
  open_->report = [host](const char* code, const std::string& a, const std::string& b) { host->message(code, a, b); };
  return update::Session::open(*open_->db, *open_->host, links::kLinkUpdate, open_->report);
}

LinkUpdateLock::LinkUpdateLock(HWND owner, HGLOBAL session) : session_(session) {
  locked_ = testLockLock(owner, owner, session) > 0;
  if (locked_) update_ = begin(owner);
}

const update::Report& LinkUpdateLock::report() const {
  return open_->report;
}

LinkUpdateLock::~LinkUpdateLock() {
  // A session the road left open is given up: the replay undoes it.
  if (update_) update_->abandon();
  update_.reset();
  open_.reset();
  if (locked_) unlockDB(session_);
}

}  // namespace tolmeris::tethra
