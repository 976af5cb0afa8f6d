/*
 * Keeps entry records in one file: a header block with mark and count, a list of directory blocks,
 * then directory blocks and record bodies. Each Store operation opens the file and calls load(),
 * which checks it and replays the journal if the mark says an update was cut short. A change first
 * saves the old directory block and count through scriviTempDat, then writes, and chiudiTempDat
 * sets the mark back. A record can also be copied to a hand-off file, with a mark file that tells
 * endHandOff which entry to delete afterwards.
 */
#include "tolmeris/fdati_store.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "tolmeris/byte_order.h"

namespace tolmeris::fdati {

namespace {

using Block = std::array<uint8_t, kBlock>;
constexpr uint16_t kCurrencyType = 15;

bool readBlock(File& file, uint64_t offset, Block* block) {
  return file.readExact(offset, block->data(), kBlock);
}

bool writeLong(File& file, uint64_t offset, int32_t value) {
  uint8_t b[4];
  packLong(value, b);
  return file.write(offset, b, 4);
}

bool writeCount(File& file, uint16_t count) {
  uint8_t b[2];
  packWord(count, b);
  return file.write(kCountOffset, b, 2);
}

bool writeMark(File& file, uint8_t mark) {
  return file.write(0, &mark, 1);
}

// A directory block or a body must lie after blocks 0 and 1.
bool inside(int64_t offset, int64_t length, uint64_t size) {
  // The sum is taken in 64 bits, so a start and a length near the top of int32 do not wrap before
  // they are compared with the size.
  return offset >= kFirstDirectory && length >= 0 && static_cast<uint64_t>(offset + length) <= size;
}

// The store as it would read with some bytes replaced, to check a replay
// before it writes anything.
class PatchedView : public File {
 public:
  explicit PatchedView(File& inner) : inner_(inner) {}
  void patch(uint64_t offset, std::string bytes) { patches_.push_back({offset, std::move(bytes)}); }
  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    if (!inner_.read(offset, data, size, got)) return false;
    // Patches touch only bytes that were really read and never lengthen the file. A patch of 2
    // bytes at 510 lands in data[2] and data[3] of a read from 508; where two overlap, the later
    // one wins.
    for (const auto& [at, bytes] : patches_) {
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (at + i >= offset && at + i < offset + *got) static_cast<char*>(data)[at + i - offset] = bytes[i];
      }
    }
    return true;
  }
  bool write(uint64_t, const void*, size_t) override { return false; }
  bool size(uint64_t* out) override { return inner_.size(out); }
  bool truncate(uint64_t) override { return false; }
  bool flush() override { return true; }

 private:
  File& inner_;
  std::vector<std::pair<uint64_t, std::string>> patches_;
};

}  // namespace

// The place in this list plus one is the record number that rewrite and remove take, so the
// directory order must be kept.
std::vector<Entry> Catalogue::live() const {
  std::vector<Entry> out;
  out.reserve(count);
  for (const Entry& e : entries) {
    if (e.live()) out.push_back(e);
  }
  return out;
}

namespace {

// A file held in memory, read only.
class HeldBytes : public ReadOnlyFile {
 public:
  // Holds a view, not a copy: the bytes must outlive this object.
  explicit HeldBytes(std::string_view bytes) : bytes_(bytes) {}
  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    *got = offset < bytes_.size() ? std::min<size_t>(size, bytes_.size() - static_cast<size_t>(offset)) : 0;
    if (*got) std::memcpy(data, bytes_.data() + offset, *got);
    return true;
  }
  bool size(uint64_t* out) override {
    *out = bytes_.size();
    return true;
  }

 private:
  std::string_view bytes_;
};

// A store up to this size is read in one piece rather than block by block
// (a larger one costs more to take in whole than its directory blocks do).
constexpr uint64_t kReadWhole = uint64_t{256} << 10;

// Follows the directory offsets up to the first 0, and in each block the 8-byte entries (start,
// then length) up to the first start of 0. Deleted entries are kept as well, because they still
// occupy their slots. With any status but ok, the catalogue may be only partly filled.
CatalogueStatus walkCatalogue(File& file, Catalogue* out, bool requireMark) {
  if (!file.size(&out->fileSize)) return CatalogueStatus::ioError;
  if (out->fileSize < 2 * kBlock) return CatalogueStatus::damaged;
  // Offsets are stored as signed 32-bit numbers, so nothing beyond this size could be addressed.
  if (out->fileSize > 0x7FFFFFFF) return CatalogueStatus::damaged;
  Block header, list, block;
  if (!readBlock(file, 0, &header) || !readBlock(file, kDirectoryList, &list)) return CatalogueStatus::ioError;
  // Tested before the walk: in the middle of an update the count and the entries may disagree, and
  // the caller must learn that a replay is due instead of getting damaged.
  if (requireMark && header[0] == kUpdating) return CatalogueStatus::updating;
  out->count = unpackWord(header.data() + kCountOffset);
  bool ended = false;  // the walk met the first unused entry
  for (size_t k = 0; k < kMaxDirectoryBlocks; ++k) {
    const int32_t at = unpackLong(list.data() + 4 * k);
    if (at == 0) break;
    // Entries are packed without gaps, so no block may follow one with an unused entry. A block
    // listed twice would count its records double.
    if (ended || !inside(at, kBlock, out->fileSize) ||
        std::find(out->blocks.begin(), out->blocks.end(), at) != out->blocks.end()) {
      return CatalogueStatus::damaged;
    }
    out->blocks.push_back(at);
    if (!readBlock(file, static_cast<uint64_t>(at), &block)) return CatalogueStatus::ioError;
    for (size_t e = 0; e < kEntriesPerBlock; ++e) {
      const int32_t start = unpackLong(block.data() + 8 * e);
      const int32_t length = unpackLong(block.data() + 8 * e + 4);
      if (start == 0) {
        ended = true;
        break;
      }
      // A deleted entry passes whatever its length, as remove overwrites only the start. A live
      // one has at least one byte, its kRecordEnd.
      if (start != kDeleted && (length < 1 || !inside(start, length, out->fileSize))) {
        return CatalogueStatus::damaged;
      }
      out->entries.push_back({start, length, at, static_cast<int32_t>(e)});
    }
  }
  if (out->blocks.empty()) return CatalogueStatus::damaged;
  const auto live = std::count_if(out->entries.begin(), out->entries.end(), [](const Entry& e) { return e.live(); });
  // Three entries of which one is deleted need a count of 2 in the header.
  if (live != out->count) return CatalogueStatus::damaged;
  return CatalogueStatus::ok;
}

}  // namespace

CatalogueStatus readCatalogue(File& file, Catalogue* out, bool requireMark) {
  *out = Catalogue{};
  uint64_t size = 0;
  if (!file.size(&size)) return CatalogueStatus::ioError;
  // A PatchedView takes either path too, so the bytes that get checked include its patches.
  if (size > kReadWhole) return walkCatalogue(file, out, requireMark);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size && !file.readExact(0, bytes.data(), bytes.size())) return CatalogueStatus::ioError;
  return readCatalogue(bytes, out, requireMark);
}

CatalogueStatus readCatalogue(std::string_view bytes, Catalogue* out, bool requireMark) {
  *out = Catalogue{};
  HeldBytes held(bytes);
  return walkCatalogue(held, out, requireMark);
}

bool readBody(File& file, const Entry& entry, std::string* body) {
  // The length test also keeps back() below from being called on an empty body.
  if (!entry.live() || entry.length < 1) return false;
  body->resize(static_cast<size_t>(entry.length));
  return file.readExact(static_cast<uint64_t>(entry.start), body->data(), body->size()) && body->back() == kRecordEnd;
}

// Each value runs up to its kValueEnd, and kRecordEnd must stand where one more value would begin.
// For two fields, AB, value end, value end, record end gives AB and an empty value. The results
// are views into body and must not outlive it.
bool splitBody(std::string_view body, size_t fields, std::vector<std::string_view>* values) {
  values->clear();
  size_t at = 0;
  for (size_t i = 0; i < fields; ++i) {
    const size_t end = body.find(kValueEnd, at);
    if (end == std::string_view::npos) return false;
    values->push_back(body.substr(at, end - at));
    at = end + 1;
  }
  return at < body.size() && body[at] == kRecordEnd;
}

// After the header text come two bytes for each field, its type and its length. Fields that would
// reach kCountOffset are left out, and controllaFirmaArchivio stops at the same bound, so the two
// loops must change together.
std::string newHeader(const std::vector<definition::FieldEntry>& fields) {
  std::string header(kBlock, '\0');
  std::memcpy(header.data(), kHeaderText, sizeof kHeaderText - 1);
  for (size_t i = 0; i < fields.size() && kSignatureStart + 2 * i < kCountOffset; ++i) {
    header[kSignatureStart + 2 * i] = static_cast<char>(fields[i].type & 0xFF);
    header[kSignatureStart + 2 * i + 1] = static_cast<char>(fields[i].length & 0xFF);
  }
  return header;
}

// Header, directory list and one directory block. The zeros already mean a count of 0 and no used
// entries, so only the first list slot has to be filled.
std::string newStore(const std::vector<definition::FieldEntry>& fields) {
  std::string store = newHeader(fields);
  store.resize(3 * kBlock, '\0');
  packLong(kFirstDirectory, store.data() + kDirectoryList);
  return store;
}

bool controllaFirmaArchivio(const uint8_t* header, const std::vector<definition::FieldEntry>& fields) {
  for (size_t i = 0; i < fields.size() && kSignatureStart + 2 * i < kCountOffset; ++i) {
    // Whole numbers: a type or length above 255 never matches a byte.
    if (header[kSignatureStart + 2 * i] != fields[i].type || header[kSignatureStart + 2 * i + 1] != fields[i].length)
      return false;
  }
  return true;
}

// The values AB and an empty one take 1 + 3 + 1 = 5 bytes: two letters, two value ends and the
// record end. splitBody can take this apart only if no value holds a kValueEnd itself.
std::string composeBody(const std::vector<std::string>& values) {
  size_t size = 1;
  for (const auto& v : values) size += v.size() + 1;
  std::string body;
  body.reserve(size);
  for (const auto& v : values) {
    body += v;
    body += kValueEnd;
  }
  body += kRecordEnd;
  return body;
}

// Returns null with the result in stored, or a message code with stored left as it was. For type
// 15, 42 at length 5 becomes 00042. For other types, 12,5 at length 8 becomes 0012|500. Empty
// input passes and gives zeros.
const char* formattaNumeroCampo(uint16_t type, uint16_t length, std::string_view typed, std::string* stored) {
  const auto digits = [](std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (type == kCurrencyType) {
    if (!digits(typed)) return "E013";
    // Also keeps the subtraction in the padding from wrapping.
    if (typed.size() > length) return "E039";
    *stored = std::string(length - typed.size(), '0') + std::string(typed);
    return nullptr;
  }
  const size_t comma = typed.find(',');
  const std::string_view whole = typed.substr(0, comma);
  const std::string_view decimals = comma == std::string_view::npos ? std::string_view() : typed.substr(comma + 1);
  // A second comma ends up in decimals and is refused here as a non-digit.
  if (!digits(whole) || !digits(decimals)) return "E003";
  // The bar and three decimals take four places. A length of 4 or less leaves no room for whole
  // digits, so even a single one gives E039.
  const size_t wholeWidth = length >= 4 ? length - 4u : 0u;
  if (whole.size() > wholeWidth) return "E039";
  if (decimals.size() > 3) return "E038";
  *stored = std::string(wholeWidth - whole.size(), '0') + std::string(whole) + "|" + std::string(decimals) +
            std::string(3 - decimals.size(), '0');
  return nullptr;
}

StoreFiles storeFiles(std::string_view folder, char separator) {
  const std::string base = std::string(folder) + separator;
  return {base + kStoreName, base + kJournalName, base + kOldStoreName};
}

// ---- The journal ----

bool scriviTempDat(FileSystem& fs, const std::string& journalPath, File& store, JournalKind kind, int32_t offset,
                   uint16_t count, EntryHost& host) {
  // The kind is in byte 0, the directory block's offset in bytes 1 to 4, the count in 5 and 6, and
  // the block itself from kBlock on. This has to run before the first change, because it copies
  // the block as it stands in the store.
  std::string journal(kJournalSize, '\0');
  journal[0] = static_cast<char>(kind);
  packLong(offset, journal.data() + 1);
  packWord(count, journal.data() + 5);
  if (!store.readExact(static_cast<uint64_t>(offset), journal.data() + kBlock, kBlock)) {
    // The store is the journal's neighbour in the database folder.
    const size_t folder = journalPath.find_last_of("\\/");
    host.message("F003", (folder == std::string::npos ? "" : journalPath.substr(0, folder + 1)) + kStoreName);
    return false;
  }
  WaitResult wait;
  auto file = openWaiting(fs, journalPath, OpenMode::createAlways, Share::none, host, &wait);
  if (!file) {
    // When the host gave up waiting, no message follows; only a failed open is reported.
    if (wait == WaitResult::failed) host.message("F002", journalPath);
    return false;
  }
  if (!file->write(0, journal.data(), journal.size()) || !file->flush()) {
    host.message("F008");
    return false;
  }
  file.reset();
  // Only a whole journal on disk lets the store be marked as being written.
  if (!writeMark(store, kUpdating) || !store.flush()) {
    host.message("F008");
    return false;
  }
  return true;
}

// The first flush puts the new data on disk before the mark calls it consistent; the second does
// the same for the mark. With one flush at the end, the mark could arrive ahead of the data and a
// half-written store would pass for whole. If the first flush fails, the store stays marked as
// updating. The journal file is left in place, as only the mark decides whether it is used.
bool chiudiTempDat(File& store) {
  return store.flush() && writeMark(store, kConsistent) && store.flush();
}

// Takes back an update that was cut short. The journal and the store it would lead to are checked
// before anything is written. The result invalidJournal means that the journal does not fit this
// store, and failed that the replay could not be carried out.
ReplayResult ripristinaTempDat(FileSystem& fs, const std::string& journalPath, File& store, EntryHost& host) {
  WaitResult wait;
  auto file = openWaiting(fs, journalPath, OpenMode::read, Share::none, host, &wait);
  if (!file) return wait == WaitResult::gaveUp ? ReplayResult::failed : ReplayResult::noJournal;
  std::string journal(kJournalSize, '\0');
  uint64_t journalSize = 0;
  if (!file->size(&journalSize)) return ReplayResult::failed;
  if (journalSize < kJournalSize) return ReplayResult::invalidJournal;
  if (!file->readExact(0, journal.data(), journal.size())) return ReplayResult::failed;
  file.reset();

  const uint8_t kind = static_cast<uint8_t>(journal[0]);
  const int32_t offset = unpackLong(journal.data() + 1);
  const uint16_t count = unpackWord(journal.data() + 5);
  uint64_t size = 0;
  Block list;
  if (!store.size(&size) || size < 2 * kBlock || !readBlock(store, kDirectoryList, &list)) return ReplayResult::failed;
  if (kind < kAppend || kind > kDeletion || !inside(offset, kBlock, size)) return ReplayResult::invalidJournal;
  // The saved block must be one of the store's directory blocks.
  size_t k = 0;
  // Stops at the saved block, at the end of the list or at the limit, which is tested first so
  // that no slot past the list is read.
  while (k < kMaxDirectoryBlocks && unpackLong(list.data() + 4 * k) != 0 && unpackLong(list.data() + 4 * k) != offset)
    ++k;
  if (k == kMaxDirectoryBlocks || unpackLong(list.data() + 4 * k) != offset) return ReplayResult::invalidJournal;

  // An append links a new block right behind the last one, so after an append a used slot here
  // shows that the link had been written.
  const int32_t next = k + 1 < kMaxDirectoryBlocks ? unpackLong(list.data() + 4 * (k + 1)) : 0;
  // What goes back: the saved block, or, when the append had started a new
  // block, that block's first entry marked deleted; then the count.
  uint64_t at = static_cast<uint64_t>(offset);
  std::string bytes = journal.substr(kBlock, kBlock);
  // In this case the saved block was full and the append did not touch it, so it needs nothing
  // back. The new block stays in the list with its first slot used up. In the other cases, a body
  // already written past the old end stays in the file, but no entry points to it.
  if (kind == kAppend && next != 0) {
    if (!inside(next, kBlock, size)) return ReplayResult::invalidJournal;
    at = static_cast<uint64_t>(next);
    bytes.assign(4, '\0');
    packLong(kDeleted, bytes.data());
  }
  std::string countBytes(2, '\0');
  packWord(count, countBytes.data());
  // A journal that would leave a store that does not read is not replayed.
  PatchedView view(store);
  view.patch(at, bytes);
  view.patch(kCountOffset, countBytes);
  // Without this patch the check would stop at the updating mark and never reach the directory.
  view.patch(0, std::string(1, static_cast<char>(kConsistent)));
  Catalogue check;
  const CatalogueStatus status = readCatalogue(view, &check);
  if (status == CatalogueStatus::ioError) return ReplayResult::failed;
  if (status != CatalogueStatus::ok) return ReplayResult::invalidJournal;
  // The mark stays at updating until chiudiTempDat, and the journal is not altered. If the replay
  // is itself cut short, the next one writes the same bytes again.
  if (!store.write(at, bytes.data(), bytes.size()) || !store.write(kCountOffset, countBytes.data(), 2) ||
      !chiudiTempDat(store)) {
    host.message("F008");
    return ReplayResult::failed;
  }
  return ReplayResult::replayed;
}

// ---- The store ----

std::unique_ptr<File> Store::openStore() {
  FileError error = FileError::none;
  auto file = fs_.open(files_.store, OpenMode::readWrite, Share::readWrite, &error);
  if (!file) host_.message("F002", files_.store);
  return file;
}

bool Store::create() {
  if (!replaceFileContent(fs_, files_.store, newStore(fields_))) {
    host_.message("F002", kStoreName);
    // A missing folder is named as well.
    const size_t cut = files_.store.find_last_of("\\/");
    if (cut != std::string::npos && !fs_.exists(files_.store.substr(0, cut))) {
      host_.message("Q002", files_.store.substr(0, cut));
    }
    return false;
  }
  position_ = Position{};
  return true;
}

// Leaves a checked catalogue on true. A store found in the middle of an update is repaired first,
// so even operations that only read may write to the file. A failed replay returns false with no
// further message from here.
bool Store::load(File& file, Catalogue* catalogue) {
  uint8_t head[sizeof kHeaderText - 1] = {};
  size_t got = 0;
  if (!file.read(0, head, sizeof head, &got)) {
    host_.message("F003", files_.store);
    return false;
  }
  // "Tolmeris FDATI", its first letter being the mark.
  if (got != sizeof head || (head[0] != kConsistent && head[0] != kUpdating) ||
      std::memcmp(head + 1, kHeaderText + 1, sizeof head - 1) != 0) {
    host_.message("E015", files_.store);
    return false;
  }
  CatalogueStatus status = readCatalogue(file, catalogue);
  if (status == CatalogueStatus::updating) {
    switch (ripristinaTempDat(fs_, files_.journal, file, host_)) {
      case ReplayResult::replayed:
        break;
      case ReplayResult::noJournal:
        host_.message("F002", files_.journal);
        return false;
      case ReplayResult::invalidJournal:
        host_.message("E015", files_.journal);
        return false;
      case ReplayResult::failed:
        return false;
    }
    // The first reading stopped at the mark and holds only the file size, so the catalogue is read
    // afresh.
    status = readCatalogue(file, catalogue);
  }
  if (status == CatalogueStatus::ioError) {
    host_.message("F003", files_.store);
    return false;
  }
  if (status != CatalogueStatus::ok) {
    host_.message("E015", files_.store);
    return false;
  }
  return true;
}

// Stands ready for a new record: with 7 records, current is 8. The loop leaves lastStart at the
// last entry of the last block, deleted or not, or at 0 when that block is empty. The catalogue
// must have a block, which an ok status guarantees.
void Store::setPosition(const Catalogue& catalogue) {
  position_.count = catalogue.count;
  position_.current = catalogue.count + 1;
  position_.lastDirectory = catalogue.blocks.back();
  position_.lastStart = 0;
  for (const Entry& e : catalogue.entries) {
    if (e.block == position_.lastDirectory) position_.lastStart = e.start;
  }
}

int Store::apriArchivioEntry() {
  if (!fs_.exists(files_.store)) return create() ? 1 : 0;
  {
    // The inner scope closes the file before the rename further down, as an open handle can block
    // a rename on some systems.
    auto file = openStore();
    Catalogue catalogue;
    if (!file || !load(*file, &catalogue)) return 0;
    Block header;
    if (!readBlock(*file, 0, &header)) {
      host_.message("F003", files_.store);
      return 0;
    }
    if (controllaFirmaArchivio(header.data(), fields_)) {
      setPosition(catalogue);
      return 1;
    }
  }
  // Made for another field table: the records not yet indexed are kept aside.
  host_.message("E001");
  // With replace set, a store put aside earlier under the same name is overwritten.
  if (!fs_.rename(files_.store, files_.old, true)) {
    host_.message("F002", files_.store);
    return 0;
  }
  return create() ? 1 : 0;
}

// Writes the body at the end of the file, then the entry that points to it, then the count, all
// between the journal and the closing mark. Returns 1 when the record is stored and 0 otherwise.
int Store::append(std::string_view body) {
  auto file = openStore();
  Catalogue catalogue;
  if (!file || !load(*file, &catalogue)) return 0;
  const int32_t last = catalogue.blocks.back();
  // Deleted entries count too: as entries have no gaps, this number is also the index of the first
  // free slot.
  const auto used = std::count_if(catalogue.entries.begin(), catalogue.entries.end(),
                                  [&](const Entry& e) { return e.block == last; });
  const bool newBlock = used == static_cast<ptrdiff_t>(kEntriesPerBlock);
  // The count has 16 bits, so 65535 records are the most it can hold; one more would wrap to 0. A
  // new block also needs a free slot in the directory list.
  if ((newBlock && catalogue.blocks.size() == kMaxDirectoryBlocks) || catalogue.count == UINT16_MAX) {
    host_.message("E014");
    return 0;
  }
  const uint64_t start = catalogue.fileSize;
  // Room for a directory block is always included, even if this append needs none.
  if (start + body.size() + kBlock > 0x7FFFFFFF) {
    host_.message("E014");
    return 0;
  }
  if (!scriviTempDat(fs_, files_.journal, *file, kAppend, last, catalogue.count, host_)) return 0;
  uint8_t entry[8];
  packLong(static_cast<int32_t>(start), entry);
  packLong(static_cast<int32_t>(body.size()), entry + 4);
  bool ok = file->write(start, body.data(), body.size());
  int32_t directory = last;
  if (ok && newBlock) {
    // The new block goes right behind the body: 40 bytes written at 2000 put it at 2040. Its
    // offset enters the list last, and a replay reads that link as the sign that a new block was
    // begun.
    directory = static_cast<int32_t>(start + body.size());
    Block block{};
    std::memcpy(block.data(), entry, 8);
    ok = file->write(static_cast<uint64_t>(directory), block.data(), kBlock) &&
         writeLong(*file, kDirectoryList + 4 * catalogue.blocks.size(), directory);
  } else if (ok) {
    // With 5 slots used, the entry goes to byte 40 of the block.
    ok = file->write(static_cast<uint64_t>(last) + 8 * static_cast<uint64_t>(used), entry, 8);
  }
  const uint16_t count = static_cast<uint16_t>(catalogue.count + 1);
  if (!ok || !writeCount(*file, count) || !chiudiTempDat(*file)) {
    // Left marked: the next open replays the journal.
    host_.message("F008");
    return 0;
  }
  // Reached only after the update was closed, so a failed append leaves the position as it was.
  position_.count = count;
  position_.current = count + 1;
  position_.lastDirectory = directory;
  position_.lastStart = static_cast<int32_t>(start);
  return 1;
}

// The new body goes to the end of the file and the entry is pointed at it, so the record keeps its
// number. The old bytes stay behind unused, and the file grows with each rewrite.
int Store::rewrite(int32_t number, std::string_view body) {
  auto file = openStore();
  Catalogue catalogue;
  if (!file || !load(*file, &catalogue)) return 0;
  const auto live = catalogue.live();
  if (number < 1 || static_cast<size_t>(number) > live.size()) return 0;
  const Entry& old = live[static_cast<size_t>(number - 1)];
  const uint64_t start = catalogue.fileSize;
  if (start + body.size() > 0x7FFFFFFF) {
    host_.message("E014");
    return 0;
  }
  if (!scriviTempDat(fs_, files_.journal, *file, kRewrite, old.block, catalogue.count, host_)) return 0;
  uint8_t entry[8];
  packLong(static_cast<int32_t>(start), entry);
  packLong(static_cast<int32_t>(body.size()), entry + 4);
  // The body comes before the entry, so the record is switched over only once its new content has
  // been written.
  if (!file->write(start, body.data(), body.size()) ||
      !file->write(static_cast<uint64_t>(old.block) + 8 * static_cast<uint64_t>(old.slot), entry, 8) ||
      !chiudiTempDat(*file)) {
    host_.message("F008");
    return 0;
  }
  position_.current = number;
  position_.lastStart = static_cast<int32_t>(start);
  return 1;
}

// Returns 1 when the record is deleted, 0 when there is no such number and -1 on failure;
// endHandOff relies on this difference. Only the entry's start is overwritten, so its slot and
// body stay in the file, while the records after it move down by one number.
int Store::remove(int32_t number) {
  auto file = openStore();
  Catalogue catalogue;
  if (!file || !load(*file, &catalogue)) return -1;
  const auto live = catalogue.live();
  if (number < 1 || static_cast<size_t>(number) > live.size()) return 0;
  const Entry& gone = live[static_cast<size_t>(number - 1)];
  if (!scriviTempDat(fs_, files_.journal, *file, kDeletion, gone.block, catalogue.count, host_)) return -1;
  // Cannot go below 0: a valid number means at least one live entry, and the catalogue has matched
  // the count to those.
  const uint16_t count = static_cast<uint16_t>(catalogue.count - 1);
  if (!writeLong(*file, static_cast<uint64_t>(gone.block) + 8 * static_cast<uint64_t>(gone.slot), kDeleted) ||
      !writeCount(*file, count) || !chiudiTempDat(*file)) {
    host_.message("F008");
    return -1;
  }
  // The form goes on to the record after the deleted one, or the one before.
  position_.count = count;
  position_.current = count == 0 ? 1 : std::min<int32_t>(number, count);
  // Indexes the list from before the deletion. Of four records, deleting number 2 shows live[2],
  // now number 2; deleting number 4 shows live[2], which stays number 3. With a single record the
  // subtraction wraps, but the next line does not use the result then.
  const size_t shown = static_cast<size_t>(number) < live.size() ? static_cast<size_t>(number) : live.size() - 2;
  position_.lastStart = count == 0 ? 0 : live[shown].start;
  return 1;
}

bool Store::readAll(std::vector<std::string>* bodies) {
  bodies->clear();
  auto file = openStore();
  Catalogue catalogue;
  if (!file || !load(*file, &catalogue)) return false;
  // Bodies come in record order, so bodies[0] is record 1. One that cannot be read ends the whole
  // reading, with the earlier ones left in the list.
  for (const Entry& e : catalogue.live()) {
    std::string body;
    if (!readBody(*file, e, &body)) {
      host_.message("E015", files_.store);
      return false;
    }
    bodies->push_back(std::move(body));
  }
  return true;
}

// ---- The hand-off file ----

int writeHandOff(FileSystem& fs, const std::string& path, std::string_view body, EntryHost& host) {
  WaitResult wait;
  auto file = openWaiting(fs, path, OpenMode::createAlways, Share::none, host, &wait);
  if (!file) {
    if (wait == WaitResult::failed) host.message("F002", path);
    return 0;
  }
  // Laid out like a new store, with the single body right behind the three blocks and its entry in
  // the first directory slot.
  std::string blocks(3 * kBlock, '\0');
  std::memcpy(blocks.data(), kHandOffText, sizeof kHandOffText - 1);
  packLong(kFirstDirectory, blocks.data() + kDirectoryList);
  uint8_t entry[8];
  packLong(3 * kBlock, entry);
  packLong(static_cast<int32_t>(body.size()), entry + 4);
  // The count goes in last: a file cut short holds no record.
  if (!file->write(0, blocks.data(), blocks.size()) || !file->write(3 * kBlock, body.data(), body.size()) ||
      !file->write(kFirstDirectory, entry, 8) || !writeCount(*file, 1) || !file->flush()) {
    host.message("F008");
    return 0;
  }
  return 1;
}

// ---- The end of a hand-off ----

std::string encodeHandOffMark(const HandOffMark& mark) {
  // Two lines: the path of the store, then start and length. A start of 2000 and a length of 40
  // give 2000 40 on the second line.
  return mark.store + "\n" + std::to_string(mark.start) + " " + std::to_string(mark.length) + "\n";
}

std::optional<HandOffMark> parseHandOffMark(std::string_view text) {
  const size_t first = text.find('\n');
  // The closing newline is required, so a mark that was cut short is not taken for a whole one.
  if (first == std::string_view::npos || first == 0 || text.empty() || text.back() != '\n') return std::nullopt;
  HandOffMark mark;
  mark.store = std::string(text.substr(0, first));
  // Drops both newlines. A text with only one gives an empty string here and fails at the first
  // number.
  const std::string numbers(text.substr(first + 1, text.size() - first - 2));
  char* end = nullptr;
  const long start = std::strtol(numbers.c_str(), &end, 10);
  if (end == numbers.c_str() || *end != ' ') return std::nullopt;
  const char* second = end + 1;
  const long length = std::strtol(second, &end, 10);
  // A long can be wider than 32 bits, so the upper limits are tested before the values are
  // narrowed. The second number must also end the text.
  if (end == second || *end != '\0' || start < kFirstDirectory || length < 1 || start > INT32_MAX ||
      length > INT32_MAX)
    return std::nullopt;
  mark.start = static_cast<int32_t>(start);
  mark.length = static_cast<int32_t>(length);
  return mark;
}

int markHandOff(FileSystem& fs, const std::string& markPath, const HandOffMark& mark, EntryHost& host) {
  if (!replaceFileContent(fs, markPath, encodeHandOffMark(mark))) {
    host.message("F008", markPath);
    return 0;
  }
  return 1;
}

// Deletes the handed-off record from its store, then the mark. A mark that cannot be parsed is
// only removed. If the deletion fails, the result is 0 and the mark stays, so that a later call
// can try again.
int endHandOff(FileSystem& fs, const std::string& markPath, EntryHost& host) {
  if (!fs.exists(markPath)) return 1;
  std::string text;
  const auto mark = readWholeFile(fs, markPath, &text, 4096) ? parseHandOffMark(text) : std::nullopt;
  if (mark) {
    // The entry's number now, if it is still the one handed off.
    // The store's journal lies beside it.
    const size_t folderEnd = mark->store.find_last_of("\\/") + 1;  // 0 when the path names no folder
    // The field table and the name for the old store are left empty, as remove uses neither.
    Store store(fs, {mark->store, mark->store.substr(0, folderEnd) + kJournalName, {}}, {}, host);
    int32_t number = 0;
    if (auto file = fs.open(mark->store, OpenMode::read, Share::readWrite)) {
      Catalogue catalogue;
      if (readCatalogue(*file, &catalogue) == CatalogueStatus::ok) {
        const auto live = catalogue.live();
        for (size_t i = 0; i < live.size(); ++i) {
          // Matched by place and length, since the number shifts when an earlier record is
          // deleted. A record rewritten since then has a new start, so it is not matched and stays
          // in the store.
          if (live[i].start == mark->start && live[i].length == mark->length) number = static_cast<int32_t>(i + 1);
        }
      }
    }
    if (number > 0 && store.remove(number) < 0) return 0;
  }
  // The mark goes last: if the run ends between the deletion and this line, the next call finds no
  // matching entry and merely removes the mark.
  fs.remove(markPath);
  return 1;
}

// Settles a mark that was left behind. The hand-off file decides: if it is gone, the record counts
// as taken over and endHandOff deletes it from the store.
int settleHandOff(FileSystem& fs, const std::string& markPath, const std::string& handOffPath, EntryHost& host) {
  if (!fs.exists(markPath)) return 1;
  if (fs.exists(handOffPath)) {
    // Its run never committed: the record stays where it is.
    fs.remove(markPath);
    return 1;
  }
  return endHandOff(fs, markPath, host);
}

}  // namespace tolmeris::fdati
