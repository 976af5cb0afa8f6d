/*
 * Finishes a restore in steps that can be repeated after an interruption. The remaining work is
 * first written as text to one file in the database folder, and only then are the live files
 * changed. That list is removed as the last step, so finding one later means a restore stopped
 * partway: a list that parses is applied again from the top, and one that does not is deleted.
 * Callers need commit to succeed before they call apply.
 */
#include "tolmeris/restore_list.h"

#include <sstream>

#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/open_database.h"
#include "tolmeris/recovery_journal.h"

namespace tolmeris::restore_list {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Accepts lower case only, which is all that serialise writes; -1 marks any other character.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string RestoreEnd::serialise() const {
  std::ostringstream out;
  out << "restore " << record << ' ' << live << ' ' << logHead << ' ' << logRecord << ' ' << logLength << '\n';
  uint8_t bytes[records::kPntEntrySize];
  records::packPnt(entry, bytes);
  // High half first, so the byte 0x3f becomes "3f"; parse joins the halves in the same order.
  for (uint8_t b : bytes) out << kHex[b >> 4] << kHex[b & 15];
  out << '\n';
  for (const Move& m : moves) out << m.copy << '\t' << m.live << '\n';
  out << "end\n";
  return out.str();
}

// Reads back what serialise wrote and refuses anything incomplete. The closing "end" line is the
// proof that the text is whole: running out of lines without meeting it, or finding more text
// after it, gives nullopt.
std::optional<RestoreEnd> RestoreEnd::parse(const std::string& text) {
  std::istringstream in(text);
  std::string head, hex, line;
  if (!std::getline(in, head) || !std::getline(in, hex)) return std::nullopt;
  RestoreEnd end;
  std::istringstream h(head);
  std::string word;
  // Record numbers start at 1, and apply subtracts 1 to find the entry, so 0 must not get through.
  if (!(h >> word >> end.record >> end.live >> end.logHead >> end.logRecord >> end.logLength) || word != "restore" ||
      end.record < 1 || end.live < 0 || end.logLength < 0)
    return std::nullopt;
  // The exact length also keeps the indexing in the loop below inside the string.
  if (hex.size() != 2 * records::kPntEntrySize) return std::nullopt;
  uint8_t bytes[records::kPntEntrySize];
  for (size_t i = 0; i < records::kPntEntrySize; ++i) {
    const int high = hexDigit(hex[2 * i]), low = hexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  end.entry = records::unpackPnt(bytes);
  while (std::getline(in, line)) {
    if (line == "end") return in.peek() == std::char_traits<char>::eof() ? std::optional(end) : std::nullopt;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) return std::nullopt;
    Move m{line.substr(0, tab), line.substr(tab + 1)};
    // Names of files in the database folder, nothing else.
    for (const std::string& name : {m.copy, m.live}) {
      if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..") return std::nullopt;
    }
    end.moves.push_back(std::move(m));
  }
  return std::nullopt;
}

// Once this returns true the restore counts as decided, and completePending can finish it. The
// flush comes before that answer because apply starts to move files on the strength of it.
bool commit(FileSystem& fs, const std::string& folder, const RestoreEnd& end, const Report& report) {
  const std::string path = folder + kFileName;
  const std::string text = end.serialise();
  auto list = fs.open(path, OpenMode::createAlways, Share::none);
  if (!list || !list->write(0, text.data(), text.size()) || !list->flush()) {
    // Close our own handle, opened with Share::none, before removing the file.
    list.reset();
    fs.remove(path);
    report("F008", path);
    return false;
  }
  return true;
}

// Each early return leaves the list in place, so completePending can run the whole sequence again.
// The steps allow for that: moves already made are skipped, and the entry and count are set to
// stored values, not adjusted.
bool apply(FileSystem& fs, const std::string& folder, File& lock, const RestoreEnd& end, const Report& report) {
  // Before the first change to a file that a query reads (recovery_journal.h).
  if (!journal::touchDefinition(lock)) {
    report("F008", folder + "fdef.def");
    return false;
  }
  // The copies: a copy that is gone was moved before the restore stopped.
  for (const Move& m : end.moves) {
    if (!fs.exists(folder + m.copy)) continue;
    if (!fs.rename(folder + m.copy, folder + m.live, true)) {
      report("F008", folder + m.live);
      return false;
    }
  }
  // The entry, then the live count: both written whole each time.
  const std::string pntPath = folder + records::kPntFile;
  {
    auto pnt = fs.open(pntPath, OpenMode::readWrite, Share::none);
    uint64_t size = 0;
    if (!pnt || !pnt->size(&size)) {
      report("F002", pntPath);
      return false;
    }
    // Record 1 is at offset 0 and record 3 at two entry sizes.
    const uint64_t at = static_cast<uint64_t>(end.record - 1) * records::kPntEntrySize;
    // The whole entry must lie within the present file, so this write never extends it.
    if (at + records::kPntEntrySize > size) {
      report("F003", pntPath);
      return false;
    }
    uint8_t bytes[records::kPntEntrySize];
    records::packPnt(end.entry, bytes);
    if (!pnt->write(at, bytes, sizeof bytes) || !pnt->flush()) {
      report("F008", pntPath);
      return false;
    }
  }
  if (!definition::writeCounter(lock, definition::Counter::liveRecords, end.live)) {
    report("F008", folder + "fdef.def");
    return false;
  }
  // The version is used: marked only while its head is still the one the
  // restore read.
  const std::string logPath = folder + deletion_log::kFileName;
  // A log that does not open is passed over, and the restore still completes.
  if (auto log = fs.open(logPath, OpenMode::readWrite, Share::none)) {
    uint8_t head[deletion_log::kHeadSize];
    // 0xFFFF stands for a head that could not be read. It must differ from both kinds tested next,
    // because the bytes of head are then not set.
    const uint16_t kind = log->readExact(end.logHead, head, sizeof head) ? unpackWord(head) : 0xFFFF;
    if ((kind == deletion_log::kDeleted || kind == deletion_log::kOldText) && unpackLong(head + 10) == end.logRecord &&
        unpackLong(head + 14) == end.logLength) {
      uint8_t used[2];
      packWord(deletion_log::kRestored, used);
      // Only the two-byte kind at the start of the head changes; the record and length after it
      // stay.
      if (!log->write(end.logHead, used, sizeof used) || !log->flush()) {
        report("F008", logPath);
        return false;
      }
    }
  }
  // Must come last: without the list, a stop before the other steps were done could not be made
  // good.
  if (!fs.remove(folder + kFileName)) {
    report("F008", folder + kFileName);
    return false;
  }
  return true;
}

// Returns 1 when nothing is left pending, whether there was no list, an incomplete one was dropped
// or a full one was applied, and -1 when a step failed.
int completePending(FileSystem& fs, const std::string& folder, File& lock, const Report& report) {
  const std::string path = folder + kFileName;
  if (!fs.exists(path)) return 1;
  std::string text;
  if (!readWholeFile(fs, path, &text, size_t{1} << 20)) {
    report("F002", path);
    return -1;
  }
  const auto end = RestoreEnd::parse(text);
  if (!end) {
    // Not written whole: its restore never committed, nothing of it was moved.
    if (!fs.remove(path)) {
      report("F008", path);
      return -1;
    }
    return 1;
  }
  return apply(fs, folder, lock, *end, report) ? 1 : -1;
}

}  // namespace tolmeris::restore_list
