/*
 * Keeps the journal that lets an interrupted database update be undone or completed. An update
 * empties the journal, blanks the mark in the definition's first byte, appends records and at the
 * end flushes the changed files before setting the mark to 'T'. Journal bundles these steps with
 * the open file and its write position, while the free functions serve callers that hold the files
 * themselves. Attached files point back to their Journal, so moving or ending it has to update
 * them.
 */
#include "tolmeris/recovery_journal.h"

#include "tolmeris/byte_order.h"
#include "tolmeris/journalled_file.h"

namespace tolmeris::journal {

// Five 16-bit words, then the offset at byte 10 and the data length at byte 14, then the data.
// decodeJournal reads the same positions, so both must change together.
std::string encodeRecord(const RecordRecovery& r) {
  ByteBuilder b;
  b.appendWord(static_cast<uint16_t>(r.database));
  b.appendWord(static_cast<uint16_t>(r.field));
  b.appendWord(static_cast<uint16_t>(r.kind));
  b.appendWord(static_cast<uint16_t>(r.subField));
  b.appendWord(static_cast<uint16_t>(r.operation));
  b.appendLong(r.offset);
  b.appendLong(static_cast<int32_t>(r.data.size()));
  b.append(r.data);
  return b.take();
}

// Stops at the first record that is cut short or has a negative length, and returns the whole
// records before it. `torn` is optional and tells the caller that bytes were left over.
std::vector<RecordRecovery> decodeJournal(std::span<const uint8_t> file, bool* torn) {
  std::vector<RecordRecovery> out;
  ByteReader r(file);
  size_t at = 0;
  if (torn) *torn = false;
  while (at < file.size()) {
    const int32_t length = r.longAt(at + 14);
    if (!r.has(at, kHeadSize) || length < 0 || !r.has(at + kHeadSize, static_cast<size_t>(length))) {
      if (torn) *torn = true;
      break;
    }
    RecordRecovery rec;
    rec.database = static_cast<int16_t>(r.wordAt(at));
    rec.field = static_cast<int16_t>(r.wordAt(at + 2));
    rec.kind = static_cast<int16_t>(r.wordAt(at + 4));
    rec.subField = static_cast<int16_t>(r.wordAt(at + 6));
    rec.operation = static_cast<int16_t>(r.wordAt(at + 8));
    rec.offset = r.longAt(at + 10);
    auto data = r.bytesAt(at + kHeadSize, static_cast<size_t>(length));
    rec.data.assign(reinterpret_cast<const char*>(data.data()), data.size());
    out.push_back(std::move(rec));
    at += kHeadSize + static_cast<size_t>(length);
  }
  return out;
}

bool writeMark(File& definition, char mark) { return definition.write(0, &mark, 1) && definition.flush(); }

std::optional<char> readMark(File& definition) {
  char mark = 0;
  if (!definition.readExact(0, &mark, 1)) return std::nullopt;
  return mark;
}

// Writes the mark back with its own value, so the definition is written to without changing its
// content. A replay does this before it puts back the first file.
bool touchDefinition(File& definition) {
  const std::optional<char> mark = readMark(definition);
  return mark && definition.write(0, &*mark, 1);
}

RecordRecovery journalRecord(int16_t database, int16_t operation, int16_t field, int16_t kind, int16_t subFieldArgument,
                             int32_t offset, std::span<const uint8_t> data) {
  RecordRecovery r;
  r.database = database;
  r.field = field;
  r.kind = kind;
  // Stored one higher than the argument: -1 becomes 0 and 0 becomes 1. Replay subtracts the 1
  // again where it needs the argument.
  r.subField = static_cast<int16_t>(subFieldArgument + 1);
  r.operation = operation;
  r.offset = offset;
  r.data.assign(reinterpret_cast<const char*>(data.data()), data.size());
  return r;
}

JournalError startJournal(File& journal, File& definition, std::string_view first) {
  // The journal is emptied before the mark goes blank: a blank mark over the
  // records of an older update would replay them.
  uint64_t size = 0;
  if (!journal.size(&size) || (size > 0 && !journal.truncate(0))) return JournalError::cannotCreate;
  if (!first.empty() && !journal.write(0, first.data(), first.size())) return JournalError::writeFailed;
  // The first records are flushed before the mark goes blank, so that a blank mark finds them
  // already in the journal.
  if (!journal.flush()) return first.empty() ? JournalError::cannotCreate : JournalError::writeFailed;
  return writeMark(definition, ' ') ? JournalError::none : JournalError::markFailed;
}

bool writeJournalAt(File& journal, uint64_t offset, std::string_view records) {
  return journal.write(offset, records.data(), records.size()) && journal.flush();
}

// Writes at the file's current size, whereas a Journal writes at the end it tracks itself.
bool appendToJournal(File& journal, std::string_view records) {
  uint64_t end = 0;
  return journal.size(&end) && writeJournalAt(journal, end, records);
}

// The journal's records stay in the file; the next startJournal empties it. Call this only after
// the changed files are flushed, since a replay does nothing once the mark says the database is
// consistent.
bool finishJournal(File& definition) {
  return writeMark(definition, 'T');
}

std::optional<Journal> Journal::begin(FileSystem& fs, const std::string& journalPath, File& definition,
                                      int16_t database, int16_t operation, JournalError* error,
                                      std::span<const RecordRecovery> first) {
  auto file = fs.open(journalPath, OpenMode::createAlways, Share::none);
  const std::string bytes = encodeAs(database, operation, first);
  const JournalError started = file ? startJournal(*file, definition, bytes) : JournalError::cannotCreate;
  if (error) *error = started;
  if (started != JournalError::none) return std::nullopt;
  Journal journal(std::move(file), definition, database, operation);
  journal.end_ = bytes.size();
  return journal;
}

// Database and operation are stamped on copies, so whatever the caller's records hold in those two
// members is ignored.
std::string Journal::encodeAs(int16_t database, int16_t operation, std::span<const RecordRecovery> records) {
  std::string bytes;
  for (const RecordRecovery& r : records) {
    RecordRecovery stamped = r;
    stamped.database = database;
    stamped.operation = operation;
    bytes += encodeRecord(stamped);
  }
  return bytes;
}

RecordRecovery Journal::record(int16_t field, int16_t kind, int16_t subFieldArgument, int32_t offset,
                               std::span<const uint8_t> data) const {
  return journalRecord(database_, operation_, field, kind, subFieldArgument, offset, data);
}

bool Journal::appendBytes(const std::string& bytes) {
  // At the end of the last whole record: a record that failed part-way is
  // written over by the next one.
  if (!file_ || !writeJournalAt(*file_, end_, bytes)) return false;
  // Moves on only after a successful write and flush.
  end_ += bytes.size();
  return true;
}

bool Journal::append(int16_t field, int16_t kind, int16_t subFieldArgument, int32_t offset,
                     std::span<const uint8_t> data) {
  return appendBytes(encodeRecord(record(field, kind, subFieldArgument, offset, data)));
}

bool Journal::append(std::span<const RecordRecovery> records) {
  return appendAs(operation_, records);
}

// The whole batch goes out in one write and one flush. The operation may differ from the journal's
// own, and replay decides by each key record's operation how to restore it.
bool Journal::appendAs(int16_t operation, std::span<const RecordRecovery> records) {
  return appendBytes(encodeAs(database_, operation, records));
}

// Later records are not moved, so when there are any, the new record must encode to the same
// length as the one it replaces, or decoding loses its place.
bool Journal::overwriteFirst(int16_t field, int16_t kind, int16_t subFieldArgument, int32_t offset,
                             std::span<const uint8_t> data) {
  if (!file_) return false;
  const std::string bytes = encodeRecord(record(field, kind, subFieldArgument, offset, data));
  if (!writeJournalAt(*file_, 0, bytes)) return false;
  if (end_ < bytes.size()) end_ = bytes.size();
  return true;
}

// Finishes the update. If a flush fails, the mark is left as it was, so the records can still be
// replayed. The journal is released either way, and a second call returns false.
bool Journal::close(std::span<File* const> alsoFlush) {
  if (!file_) return false;
  std::vector<File*> files(files_.begin(), files_.end());
  files.insert(files.end(), alsoFlush.begin(), alsoFlush.end());
  const bool flushed = flushTogether(files);
  detachFiles();
  file_.reset();
  return flushed && finishJournal(*definition_);
}

// Leaves the mark untouched, so an update given up here still counts as unfinished.
void Journal::abandon() {
  detachFiles();
  file_.reset();
}

void Journal::detachFiles() {
  // Clears the back pointers so that no file keeps pointing to a journal that is gone. The
  // attached files must still exist at this point.
  for (JournalledFile* f : files_) f->journal_ = nullptr;
  files_.clear();
}

Journal::Journal(Journal&& other) noexcept
    : file_(std::move(other.file_)),
      definition_(other.definition_),
      database_(other.database_),
      operation_(other.operation_),
      end_(other.end_),
      files_(std::move(other.files_)) {
  // Emptied explicitly because a moved-from container need not be empty, and the old journal's
  // destructor would otherwise clear the pointers set below.
  other.files_.clear();
  for (JournalledFile* f : files_) f->journal_ = this;
}

Journal& Journal::operator=(Journal&& other) noexcept {
  if (this == &other) return *this;
  // The files of the journal being replaced are released first, before its list is overwritten.
  detachFiles();
  file_ = std::move(other.file_);
  definition_ = other.definition_;
  database_ = other.database_;
  operation_ = other.operation_;
  end_ = other.end_;
  files_ = std::move(other.files_);
  other.files_.clear();
  for (JournalledFile* f : files_) f->journal_ = this;
  return *this;
}

// Does not finish the update: without a successful close the mark is not set to 'T'.
Journal::~Journal() {
  detachFiles();
}

// The offset carries the log's length and the two zero bytes only identify the note. Undo cuts the
// log back to that length instead of writing the bytes into it.
RecordRecovery logLengthRecord(int16_t database, int32_t logLength) {
  RecordRecovery r;
  r.database = database;
  r.kind = kDeletionLog;
  r.subField = 0;
  r.operation = 2;
  r.offset = logLength;
  r.data.assign(2, '\0');
  return r;
}

bool isLogLengthNote(const RecordRecovery& record) {
  return record.kind == kDeletionLog && record.data.size() == 2 && record.data[0] == '\0' && record.data[1] == '\0';
}

}  // namespace tolmeris::journal
