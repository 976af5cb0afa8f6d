#include "link_update.h"

#include <memory>
#include <string>

#include "tolmeris/journalled_file.h"
#include "tolmeris/record_store.h"

namespace tolmeris::links {

namespace {

// The largest work file taken, as the commit takes it.
constexpr uint64_t kLargestWorkFile = uint64_t{1} << 30;

// A database file opened for the update through the session's journal;
// none after "F002" naming it.
std::unique_ptr<journal::JournalledFile> journalled(update::Session& session, const char* name, OpenMode mode,
                                                    const journal::Target& target, const update::Report& report) {
  const update::Database& db = session.database();
  auto inner = db.fs.open(db.path(name), mode, Share::none);
  if (!inner) {
    report("F002", db.path(name), {});
    return nullptr;
  }
  return std::make_unique<journal::JournalledFile>(std::move(inner), session.journal(), target);
}

// Ends the session by the road's result: closed when the files are as one
// update left them (written whole, or refused before the first write: a
// damaged file, a missing entry, a chain changed meanwhile), given up after
// a failed read or write, for the replay to undo what was written.
WriteResult finish(update::Session& session, WriteResult result, const char* file, const update::Report& report) {
  const std::string path = session.database().path(file);
  if (result == WriteResult::ioError) {
    report("F008", path, {});
    session.abandon();
    return result;
  }
  if (result != WriteResult::done && result != WriteResult::nothing) report("F003", path, {});
  return session.close() ? result : WriteResult::ioError;
}

}  // namespace

WriteResult commitStagedLinks(update::Session& session, File& work, const std::string& workName, int32_t record,
                              const update::Report& report) {
  {
    uint64_t size = 0;
    std::string bytes;
    bool read = work.size(&size);
    if (read && size <= kLargestWorkFile) {
      bytes.resize(static_cast<size_t>(size));
      read = size == 0 || work.readExact(0, bytes.data(), bytes.size());
    }
    if (!read) {
      report("F002", workName, {});
      session.close();
      return WriteResult::ioError;
    }
    if (size > kLargestWorkFile || !workFileLinks(bytes)) {
      report("F003", workName, {});
      return session.close() ? WriteResult::damaged : WriteResult::ioError;
    }
  }
  auto pointers = journalled(session, records::kPntFile, OpenMode::readWrite, journal::Target::recordPointers(), report);
  if (!pointers) return finish(session, WriteResult::ioError, records::kPntFile, [](auto&&...) {});
  // The link file is missing after a reset until the next full indexing:
  // an empty one is the same.
  auto links = journalled(session, kLinkFile, OpenMode::openOrCreate, journal::Target::links(), report);
  if (!links) return finish(session, WriteResult::ioError, kLinkFile, [](auto&&...) {});
  const WriteResult result = commitLinks(*pointers, *links, work, record);
  // A damaged entry or chain is named by its file; the work file is the caller's.
  const char* file = result == WriteResult::noEntry ? records::kPntFile : kLinkFile;
  return finish(session, result, file, report);
}

WriteResult editRecordLinks(update::Session& session, int32_t record, std::span<const LinkEdit> edits,
                            std::span<const Link> expected, const update::Report& report) {
  int32_t head = -1;
  {
    const update::Database& db = session.database();
    auto pointers = db.fs.open(db.path(records::kPntFile), OpenMode::read, Share::read);
    if (!pointers) {
      report("F002", db.path(records::kPntFile), {});
      return finish(session, WriteResult::ioError, records::kPntFile, [](auto&&...) {});
    }
    if (!readFirstHead(*pointers, record, &head)) return finish(session, WriteResult::noEntry, records::kPntFile, report);
  }
  if (head == -1) return finish(session, WriteResult::nothing, kLinkFile, report);
  auto links = journalled(session, kLinkFile, OpenMode::readWrite, journal::Target::links(), report);
  if (!links) return finish(session, WriteResult::ioError, kLinkFile, [](auto&&...) {});
  return finish(session, editLinks(*links, head, edits, expected), kLinkFile, report);
}

WriteResult clearDatabaseLinks(update::Session& session, const update::Report& report) {
  const update::Database& db = session.database();
  auto pointers = journalled(session, records::kPntFile, OpenMode::readWrite, journal::Target::recordPointers(), report);
  if (!pointers) return finish(session, WriteResult::ioError, records::kPntFile, [](auto&&...) {});
  // Opened before the first write, so that a link file held elsewhere
  // refuses the deletion whole; emptied only after the close.
  auto links = db.fs.open(db.path(kLinkFile), OpenMode::openOrCreate, Share::none);
  if (!links) {
    report("F002", db.path(kLinkFile), {});
    return finish(session, WriteResult::ioError, kLinkFile, [](auto&&...) {});
  }
  ClearFailure failure;
  if (clearChainHeads(*pointers, &failure) != WriteResult::done) {
    if (failure.writing) return finish(session, WriteResult::ioError, records::kPntFile, report);
    report("F003", db.path(records::kPntFile), {});
    session.abandon();
    return WriteResult::ioError;
  }
  if (!session.close()) return WriteResult::ioError;
  pointers.reset();
  if (!links->truncate(0) || !links->flush()) {
    report("F008", db.path(kLinkFile), {});
    return WriteResult::ioError;
  }
  return WriteResult::done;
}

}  // namespace tolmeris::links
