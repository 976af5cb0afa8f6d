// fdati.dat, the store of a user's entered records waiting for indexing, its
// write journal temp.dat, and the indexing hand-off file tolmdoc.tmp.
//
// Block 0: "Tolmeris FDATI" (byte 0 "T" while consistent, a blank while a
// write is under way), from 16 two bytes per field (type, length; at most
// up to offset 400), the word count of live records at 400.
// Block 1 (512): up to 128 longs, the offsets of the directory blocks; a 0
// ends the list. Directory block: 64 entries {long start, long length};
// start 0 unused (the used entries come first), -1 deleted. Record bodies
// and further directory blocks follow in the order they were written; a
// body is the field values, each ended by "~", then the byte 2.
//
// Journal temp.dat, beside the store (1024 bytes): byte kind (1 append,
// 2 rewrite, 3 deletion), long offset of the directory block it saves, word
// count before the write, then at 512 the block's 512 bytes before the write.
//
// tolmdoc.tmp: the same block layout with "Tolmeris" alone at 0, no
// signature, one directory block at 1024 holding the one record at 1536.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/entry_host.h"
#include "tolmeris/file_system.h"

namespace tolmeris::fdati {

inline constexpr size_t kBlock = 512;
inline constexpr char kHeaderText[] = "Tolmeris FDATI";
inline constexpr char kHandOffText[] = "Tolmeris";
inline constexpr char kStoreName[] = "fdati.dat";
inline constexpr char kOldStoreName[] = "fdati.old";
inline constexpr char kJournalName[] = "temp.dat";
inline constexpr char kHandOffName[] = "tolmdoc.tmp";
inline constexpr size_t kSignatureStart = 16;
inline constexpr size_t kCountOffset = 400;
inline constexpr size_t kDirectoryList = 512;
inline constexpr int32_t kFirstDirectory = 1024;
inline constexpr size_t kMaxDirectoryBlocks = 128;
inline constexpr size_t kEntriesPerBlock = 64;
inline constexpr int32_t kDeleted = -1;
inline constexpr uint8_t kConsistent = 'T';
inline constexpr uint8_t kUpdating = ' ';
inline constexpr char kValueEnd = '~';
inline constexpr char kRecordEnd = 2;
inline constexpr size_t kJournalSize = 1024;

enum JournalKind : uint8_t { kAppend = 1, kRewrite = 2, kDeletion = 3 };

// ---- The one reader: the catalogue of a store or hand-off file ----

struct Entry {
  int32_t start = 0;   // kDeleted for a deleted record
  int32_t length = 0;  // with the closing byte 2
  int32_t block = 0;   // offset of the directory block that holds the entry
  int32_t slot = 0;    // the entry's place in that block, from 0
  bool live() const { return start != kDeleted; }
};

struct Catalogue {
  uint16_t count = 0;           // the word at 400
  std::vector<int32_t> blocks;  // directory blocks in list order
  std::vector<Entry> entries;   // the used entries, live and deleted, in walk order
  uint64_t fileSize = 0;
  // The live entries, in record-number order (record n is live()[n - 1]).
  std::vector<Entry> live() const;
};

enum class CatalogueStatus {
  ok,
  ioError,
  damaged,   // a block or body outside the file, a list without its 0, a count that disagrees
  updating,  // byte 0 is blank: a write was under way
};

// Reads the catalogue: block 1's list (up to its first 0, at most 128 longs,
// each block inside the file and listed once), each block's entries up to the
// first unused one (the walk ends there), every live body inside the file
// and ending with the byte 2, and as many live entries as the count says.
// With `requireMark`, a blank byte 0 gives `updating`.
CatalogueStatus readCatalogue(File& file, Catalogue* out, bool requireMark = true);
// The same over the whole file's bytes.
CatalogueStatus readCatalogue(std::string_view bytes, Catalogue* out, bool requireMark = true);

// The bytes of a record body (with its byte 2); false on a read failure.
bool readBody(File& file, const Entry& entry, std::string* body);

// The values of a body, each without its "~" (a body must hold at least
// `fields` "~" before its byte 2).
bool splitBody(std::string_view body, size_t fields, std::vector<std::string_view>* values);

// ---- Forming a store ----

// Block 0 of a new store for this field table: header text, signature, count 0.
std::string newHeader(const std::vector<definition::FieldEntry>& fields);
// A new store: block 0, block 1 listing 1024, one zero directory block (1536 bytes).
std::string newStore(const std::vector<definition::FieldEntry>& fields);

// Whether a header's signature matches the field table: for field i, while
// 16 + 2i < 400, byte 16 + 2i is its type and byte 17 + 2i its length.
bool controllaFirmaArchivio(const uint8_t* header, const std::vector<definition::FieldEntry>& fields);

// A body from its values in field-table order.
std::string composeBody(const std::vector<std::string>& values);

// The stored form of a typed currency (15) or decimal (22) value of a field
// of `length` (formattaNumeroCampo): currency as digits left-padded with "0"
// to the length; decimal as the whole part left-padded to length - 4, "|"
// and three decimals ("7" in a field of 8 is "0007|000"). nullptr when
// accepted, else the message code: "E013" (currency not digits), "E003"
// (decimal not digits and one ","), "E039" (whole part too long), "E038"
// (more than three decimals).
const char* formattaNumeroCampo(uint16_t type, uint16_t length, std::string_view typed, std::string* stored);

// ---- The store of a user and database ----

// The files of one store: the store, its journal beside it, the copy kept
// when the field table changes.
struct StoreFiles {
  std::string store, journal, old;
};
StoreFiles storeFiles(std::string_view folder, char separator);

// Where a form stands in the store: records counted, the record shown (1 to
// count, count + 1 for a new one), the last directory block and the start of
// the record last written or shown (1 with block 1024 right after creation).
struct Position {
  int32_t count = 0;
  int32_t current = 1;
  int32_t lastDirectory = kFirstDirectory;
  int32_t lastStart = 1;
};

// Results: 1 done, 0 refused or failed (message shown), -1 where noted.
class Store {
 public:
  Store(FileSystem& fs, StoreFiles files, std::vector<definition::FieldEntry> fields, EntryHost& host)
      : fs_(fs), files_(std::move(files)), fields_(std::move(fields)), host_(host) {}

  // Opens or creates the store (apriArchivioEntry): a store whose write was
  // cut short is replayed from its journal first; a store made for another
  // field table is kept as fdati.old ("E001") and a new one started; a
  // damaged store or journal is left as it is and refused ("E015").
  int apriArchivioEntry();

  // Appends a body as a new record: 1 appended, 0 failed. A store whose
  // 128 directory blocks are full refuses it ("E014"), unchanged.
  int append(std::string_view body);
  // Replaces record n (1 to count) by a new body: 1, 0 failed.
  int rewrite(int32_t number, std::string_view body);
  // Deletes record n: 1 done, 0 no such record (nothing changed), -1 failed.
  int remove(int32_t number);

  // The live records' bodies in record order; false after a message.
  bool readAll(std::vector<std::string>* bodies);

  const Position& position() const { return position_; }
  void setCurrent(int32_t current) { position_.current = current; }
  const StoreFiles& files() const { return files_; }
  const std::vector<definition::FieldEntry>& fields() const { return fields_; }

 private:
  std::unique_ptr<File> openStore();
  bool create();
  bool load(File& file, Catalogue* catalogue);
  void setPosition(const Catalogue& catalogue);

  FileSystem& fs_;
  StoreFiles files_;
  std::vector<definition::FieldEntry> fields_;
  EntryHost& host_;
  Position position_;
};

// ---- The journal ----

// Saves the 512 bytes at `offset` of the store with the kind and count in
// the journal, flushes and closes it, then marks the store blank (flushed).
// False after a message ("F002" with the journal's name, none when the user
// gave up waiting).
bool scriviTempDat(FileSystem& fs, const std::string& journalPath, File& store, JournalKind kind, int32_t offset,
                   uint16_t count, EntryHost& host);
// Flushes the changes, then marks the store consistent ("T", flushed).
bool chiudiTempDat(File& store);

enum class ReplayResult { replayed, noJournal, invalidJournal, failed };

// Puts the store back as it was before the journalled write: the count, and
// the saved directory block (or, for an append that had started a new
// block, that block's first entry marked deleted), then "T". A journal that
// is short, of an unknown kind, or names no directory block of the store
// changes nothing.
ReplayResult ripristinaTempDat(FileSystem& fs, const std::string& journalPath, File& store, EntryHost& host);

// ---- The hand-off file ----

// Writes tolmdoc.tmp afresh holding one body: blocks 0 and 1 and the zero
// directory block, the body at 1536, then its entry at 1024 and, last, the
// count 1 at 400. 1 written, 0 after a message ("F002"; none when the user
// gave up waiting).
int writeHandOff(FileSystem& fs, const std::string& path, std::string_view body, EntryHost& host);

// ---- The end of a hand-off ----
//
// A stored record handed off for indexing leaves its store when the run has
// ended. Until then it is named in tolmdoc.rec beside the hand-off file (the
// store's path, then the entry's start and length, a line each), written
// after tolmdoc.tmp. An indexing run deletes its input only once it has
// committed, so a mark left by a program that stopped tells what happened:
// with tolmdoc.tmp still there the run never committed and the record stays
// in its store; with it gone the record is in the database, and leaves its
// store then instead of being offered for indexing a second time.
inline constexpr char kHandOffMarkName[] = "tolmdoc.rec";

struct HandOffMark {
  std::string store;  // the store's path
  int32_t start = 0;
  int32_t length = 0;
  bool operator==(const HandOffMark&) const = default;
};
std::string encodeHandOffMark(const HandOffMark& mark);
// nullopt for a mark that is not whole.
std::optional<HandOffMark> parseHandOffMark(std::string_view text);

// Writes the mark (the whole file replaced): 1, 0 after "F008".
int markHandOff(FileSystem& fs, const std::string& markPath, const HandOffMark& mark, EntryHost& host);

// Takes the marked entry out of its store when it is still there (the same
// start and length), then removes the mark. 1 done or nothing to do, 0 the
// store could not be changed (after its message; the mark stays).
int endHandOff(FileSystem& fs, const std::string& markPath, EntryHost& host);

// Settles a mark that a stopped program left, before a new hand-off or a
// store's opening: 1 nothing left or settled, 0 after a message.
int settleHandOff(FileSystem& fs, const std::string& markPath, const std::string& handOffPath, EntryHost& host);

}  // namespace tolmeris::fdati
