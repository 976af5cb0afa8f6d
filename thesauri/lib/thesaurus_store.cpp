/*
 * Changes the dictionary list and the thesaurus files by whole-file replacement, handing back the
 * first StoreResult that is not ok. A list change runs holdList, computes the new bytes from what
 * was read, then runs writeList; the exclusive handle in HeldList stays open from the read until
 * the new list is flushed beside the old. Thesaurus files are replaced through replaceWhole.
 * Opening for editing first runs loadThesaurus, which may restore a backup or convert an older
 * layout, then writes the backup, then marks the live file; marking cuts off the node array, so
 * the backup must be complete by then.
 */
#include "thesaurus_store.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "dictionary_list.h"
#include "tolmeris/byte_order.h"

namespace tolmeris::thesauri {

namespace {

std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The failure of an open: a user who gave up waiting, or "F002" naming it.
StoreResult openFailure(FileError error, const std::string& path) {
  return error == FileError::busy ? StoreResult::cancelled() : StoreResult::failure("F002", path);
}

bool readOpen(File& file, std::string* out) {
  uint64_t size = 0;
  constexpr uint64_t kLimit = uint64_t{256} << 20;  // thesauri are far smaller; a larger file is not one
  if (!file.size(&size) || size > kLimit) return false;
  out->assign(static_cast<size_t>(size), '\0');
  return size == 0 || file.readExact(0, out->data(), out->size());
}

// Writes `bytes` beside `path` (its ".tmp"), flushes and moves it over.
StoreResult replaceWhole(FileSystem& fs, const std::string& path, std::string_view bytes) {
  const std::string work = workFile(path, "tmp");
  FileError createError = FileError::none;
  // createError tells the two failures apart: set, the work file could not be made, which may be a
  // wait the user gave up; still none, the failure came later and is reported as "F008".
  if (replaceFileContentVia(fs, path, work, bytes, &createError)) return {};
  if (createError != FileError::none) return openFailure(createError, work);
  return StoreResult::failure("F008");
}

// The list read under its exclusive handle, which stays open until the new
// list is written beside it.
struct HeldList {
  std::unique_ptr<File> handle;
  std::string bytes;
};

StoreResult holdList(FileSystem& fs, const SystemFolder& system, OpenMode mode, HeldList* out) {
  const std::string path = system.list();
  FileError error = FileError::none;
  out->handle = fs.open(path, mode, Share::none, &error);
  if (!out->handle) return openFailure(error, path);
  if (!readOpen(*out->handle, &out->bytes)) return StoreResult::failure("F003", path);
  return {};
}

// Writes the new list beside the live one and moves it over once the held
// handle is closed: a replacing move is refused onto a file a handle holds.
StoreResult writeList(FileSystem& fs, const SystemFolder& system, HeldList& held, const std::string& bytes) {
  const std::string work = system.file("tabdict.tmp");
  {
    FileError error = FileError::none;
    auto file = fs.open(work, OpenMode::createAlways, Share::none, &error);
    if (!file) return openFailure(error, work);
    // An empty list skips the write but is still flushed. The enclosing block closes this file
    // before the rename below moves it.
    if ((!bytes.empty() && !file->write(0, bytes.data(), bytes.size())) || !file->flush())
      return StoreResult::failure("F008");
  }
  held.handle.reset();
  if (!fs.rename(work, system.list(), true)) return StoreResult::failure("F002", system.list());
  return {};
}

void removeFiles(FileSystem& fs, const std::string& path) {
  fs.remove(path);
  fs.remove(workFile(path, "old"));
}

}  // namespace

std::string SystemFolder::file(std::string_view name) const {
  std::string path = folder;
  if (!path.empty() && path.back() != separator) path.push_back(separator);
  path.append(name);
  return path;
}

std::string workFile(const std::string& path, std::string_view extension) {
  std::string work = path;
  const size_t dot = work.rfind('.');
  const size_t folder = work.find_last_of("\\/");
  // A dot counts as the start of an extension only after the last separator. "dict_001.ths" with
  // "old" gives "dict_001.old", while "data.v1\list" has its dot at 4 and its separator at 7, so
  // "tmp" is appended: "data.v1\list.tmp".
  if (dot != std::string::npos && (folder == std::string::npos || folder < dot)) {
    work.replace(dot + 1, std::string::npos, extension);
  } else {
    work.append(".").append(extension);
  }
  return work;
}

std::unique_ptr<File> createOwnWorkFile(FileSystem& fs, const std::string& path, std::string* work,
                                        FileError* error) {
  // Shared by all calls in the process and atomic, so two threads saving at once get different
  // numbers.
  static std::atomic<unsigned> copies{0};
#ifdef _WIN32
  const unsigned long process = static_cast<unsigned long>(_getpid());
#else
  const unsigned long process = static_cast<unsigned long>(getpid());
#endif
  // Names taken by others are rare (a crash's leftover, a process of the
  // same id elsewhere): a few tries find a free one.
  constexpr int kTries = 64;
  const std::string plain = workFile(path, "tmp");
  // workFile has just ended the path in ".tmp", so dropping four characters leaves the stem.
  const std::string stem = plain.substr(0, plain.size() - 4);
  FileError last = FileError::io;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    char suffix[40];
    // Process id 0x1a2b and a first copy of "dict_001.ths" give "dict_001~1a2b-1.tmp". Even 16
    // digits of id and 8 of count need 30 characters, within the buffer.
    std::snprintf(suffix, sizeof suffix, "~%lx-%x.tmp", process, copies.fetch_add(1) + 1);
    *work = stem + suffix;
    FileError e = FileError::none;
    if (auto file = fs.open(*work, OpenMode::createNew, Share::none, &e)) {
      if (error) *error = FileError::none;
      return file;
    }
    last = e == FileError::none ? FileError::io : e;
    // If the name does not exist after the refused creation, the cause was not a collision, and
    // another name would not help. Only a name found taken leads to the next try.
    if (last == FileError::crashed || !fs.exists(*work)) break;  // not a name taken: a failure
  }
  if (error) *error = last;
  return nullptr;
}

bool beingEdited(std::span<const uint8_t> file) {
  // The comparison reads bytes 1 to 8, so the layout mark must match too; the size test before it
  // keeps a short file from being read past its end.
  return file.size() > thesaurus::kFormatMark && file[0] == ' ' && std::memcmp(file.data() + 1, "olmerisN", 8) == 0;
}

StoreResult registerDictionary(FileSystem& fs, const SystemFolder& system, std::string_view name, uint8_t kind,
                               bool replacing, Registered* out) {
  HeldList held;
  if (StoreResult r = holdList(fs, system, OpenMode::openOrCreate, &held); !r) return r;
  const auto change = withDictionaryAdded(bytesOf(held.bytes), name, kind, replacing);
  if (!change) return StoreResult::failure(kNoFreeNumber);
  std::string replacedPath;
  if (replacing) {
    // The old record is looked up in the list as read, since the new list no longer holds it. The
    // path is copied out because `old` points into `entries`, which ends with this block.
    const auto entries = readDictionaryList(bytesOf(held.bytes));
    if (const DictionaryEntry* old = findEntry(entries, name, kind))
      replacedPath = system.file(dictionaryFileName(kind, old->number));
  }
  const std::string path = system.file(change->fileName);
  // No file of a number that the list does not hold is anybody's: a file or
  // backup left there by a dictionary removed earlier goes.
  removeFiles(fs, path);
  // Other kinds get no file here, only their record in the list.
  if (kind == thesaurus::kKindThesaurus) {
    if (StoreResult r = replaceWhole(fs, path, std::string(thesaurus::kHeaderBytes, ' ')); !r) return r;
  }
  // If this fails, the blank file stays behind without a record; removeFiles above clears it when
  // a later registration is given the same number.
  if (StoreResult r = writeList(fs, system, held, change->list); !r) return r;
  if (!replacedPath.empty()) removeFiles(fs, replacedPath);
  if (out) {
    out->number = change->number;
    out->path = path;
  }
  return {};
}

StoreResult removeDictionary(FileSystem& fs, const SystemFolder& system, std::string_view name, uint8_t kind) {
  HeldList held;
  if (StoreResult r = holdList(fs, system, OpenMode::readWrite, &held); !r) return r;
  const auto entries = readDictionaryList(bytesOf(held.bytes));
  const DictionaryEntry* gone = findEntry(entries, name, kind);
  if (!gone) return {};
  // Built from kind and number, not from a file name stored in the record, and before the list is
  // rewritten.
  const std::string path = system.file(dictionaryFileName(kind, gone->number));
  const auto list = withDictionaryRemoved(bytesOf(held.bytes), name, kind);
  if (StoreResult r = writeList(fs, system, held, *list); !r) return r;
  removeFiles(fs, path);
  return {};
}

StoreResult restoreBackup(FileSystem& fs, const std::string& path) {
  const std::string old = workFile(path, "old");
  std::string bytes;
  {
    // Exclusively: a backup that an open editor holds is not taken from it.
    FileError error = FileError::none;
    auto file = fs.open(old, OpenMode::read, Share::none, &error);
    if (!file) return error == FileError::notFound ? StoreResult::failure("S021", old) : openFailure(error, old);
    if (!readOpen(*file, &bytes)) return StoreResult::failure("F003", old);
  }
  // A backup that itself carries the blank mark would leave the restored file still counting as
  // being edited at the next load.
  if (beingEdited(bytesOf(bytes))) bytes[0] = thesaurus::kThesaurusMark;
  if (StoreResult r = replaceWhole(fs, path, bytes); !r) return r;
  // Deleted only once the thesaurus is back in place; until then the backup may be the one copy
  // with its node array.
  fs.remove(old);
  return {};
}

StoreResult loadThesaurus(FileSystem& fs, const std::string& path, const Date& conversionDate,
                          std::vector<thesaurus::Term>* terms, std::string* bytesOut) {
  std::string bytes;
  auto read = [&]() -> StoreResult {
    FileError error = FileError::none;
    auto file = fs.open(path, OpenMode::read, Share::read, &error);
    if (!file) return error == FileError::notFound ? StoreResult::failure("S021", path) : openFailure(error, path);
    if (!readOpen(*file, &bytes)) return StoreResult::failure("F003", path);
    return {};
  };
  if (StoreResult r = read(); !r) return r;
  if (beingEdited(bytesOf(bytes))) {
    // read() has closed its handle by now, so the file can be replaced. The second read then
    // overwrites `bytes` with the restored content.
    if (StoreResult r = restoreBackup(fs, path); !r) return r;
    if (StoreResult r = read(); !r) return r;
  }
  thesaurus::ReadResult content = thesaurus::readThesaurus(bytesOf(bytes));
  if (content.kind == thesaurus::FileKind::olderFormat) {
    const auto converted =
        thesaurus::convertOlderFormat(bytesOf(bytes), thesaurusHeader(headerName(bytes), conversionDate));
    if (!converted) return StoreResult::failure("F003", path);
    // The converted file goes to disk before its terms are used, so the next load finds the
    // current layout. The content is then parsed from memory, not read again.
    if (StoreResult r = replaceWhole(fs, path, *converted); !r) return r;
    bytes = *converted;
    content = thesaurus::readThesaurus(bytesOf(bytes));
  }
  if (content.kind != thesaurus::FileKind::terms && content.kind != thesaurus::FileKind::noTerms)
    return StoreResult::failure("F003", path);
  *terms = std::move(content.terms);
  if (bytesOut) *bytesOut = std::move(bytes);
  return {};
}

StoreResult openForEditing(FileSystem& fs, const std::string& path, const Date& conversionDate, OpenedThesaurus* out) {
  std::string bytes;
  if (StoreResult r = loadThesaurus(fs, path, conversionDate, &out->terms, &bytes); !r) return r;
  const std::string old = workFile(path, "old");
  {
    FileError error = FileError::none;
    out->backup = fs.open(old, OpenMode::createAlways, Share::read, &error);
    if (!out->backup) return openFailure(error, old);
    if ((!bytes.empty() && !out->backup->write(0, bytes.data(), bytes.size())) || !out->backup->flush()) {
      out->backup.reset();
      return StoreResult::failure("F008");
    }
  }
  // Header and texts, marked as being edited; a file with no node array
  // (newly registered) keeps its header alone.
  std::string marked = bytes.substr(0, std::min(bytes.size(), thesaurus::kHeaderBytes));
  ByteReader r(bytesOf(bytes));
  const int32_t nodes = r.longAt(thesaurus::kFirstNode);
  // The offset is used only if the file has its mark, was long enough to read it, and the value
  // lies between the header's end and the file's end. A file of 400 bytes with its nodes at 320
  // keeps the first 320. The lower bound is tested first, so a negative value does not reach the
  // unsigned cast.
  if (!bytes.empty() && bytes[0] == thesaurus::kThesaurusMark && r.ok() &&
      nodes >= static_cast<int32_t>(thesaurus::kHeaderBytes) && static_cast<uint64_t>(nodes) <= bytes.size())
    marked = bytes.substr(0, static_cast<size_t>(nodes));
  if (!marked.empty()) marked[0] = ' ';
  // A newly registered file of 256 blanks comes out unchanged and is not rewritten.
  if (marked != bytes) {
    if (StoreResult w = replaceWhole(fs, path, marked); !w) {
      out->backup.reset();
      return w;
    }
  }
  return {};
}

StoreResult saveThesaurus(FileSystem& fs, const std::string& path, std::string_view name, const Date& today,
                          std::span<const thesaurus::Term> terms) {
  return replaceWhole(fs, path, thesaurus::writeThesaurus(terms, thesaurusHeader(name, today)));
}

}  // namespace tolmeris::thesauri
