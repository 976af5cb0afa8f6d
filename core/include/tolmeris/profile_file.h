// The saved-search file profile.ini in a user's local folder, one file for
// the searches of every database: a 512-byte header, then records back to
// back up to the end of the file. A record:
//   0   1   valid byte: 1 active, any other value withdrawn
//   1   20  database name, NUL-padded (20 characters fill it without a NUL)
//   21  60  label, NUL-terminated and zero-padded
//   81  2   L1: length of the shown query text with its NUL
//   83  L1  the shown query text (as the user saw it) and its NUL
//   83+L1 2 L2: length of the engine query text with its NUL
//   85+L1 L2 the engine query text (without its closing "#") and its NUL
//
// The file only grows: a save appends a record, a withdrawal clears one valid
// byte, and a relabel appends the new record before it withdraws the old one,
// all under one exclusive open, so a stop in between leaves both records and
// never neither. A record torn by a stop in the middle of an append ends the
// walk; the next append writes over it.
//
// Also the recall block that the saved-search library hands to the main
// program (ProfiloRicerca), whose layout crosses the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris::profiles {

inline constexpr char kProfileFile[] = "profile.ini";
inline constexpr char kHeaderText[] = "Tolmeris - SearchProfileFile";
inline constexpr size_t kHeaderSize = 512;
inline constexpr size_t kNameWidth = 20;
inline constexpr size_t kLabelWidth = 60;
inline constexpr size_t kHeadSize = 83;  // valid byte, name, label, L1
// A text with its NUL must fit a 16-bit length.
inline constexpr size_t kMaxText = 0xFFFE;
// The dialogs take labels of at most this many characters.
inline constexpr size_t kMaxDialogLabel = 30;

// One record of the file, as read or about to be written.
struct SavedSearch {
  std::string database;  // at most 20 characters
  std::string label;     // at most 60 characters (60 fill the field without a NUL)
  std::string shown;     // the whole shown text, however long
  std::string engine;    // the engine text without its "#"
  bool active = true;
  uint64_t offset = 0;  // where the record starts in the file (read records)
  bool operator==(const SavedSearch&) const = default;
};

// The 512 header bytes.
std::string encodeHeader();

// The bytes of one record; false (and nothing written to `out`) when a text
// is too long for its length word or a name or label for its field.
bool encodeRecord(const SavedSearch& s, std::string* out);

// The walk over a whole file's bytes: every whole record from offset 512, in
// file order, active or not; `wholeEnd` is where the last whole record ends
// (512 for a file of no records; 0 when the file is shorter than its
// header), `torn` true when bytes past it make no whole record.
struct Walk {
  std::vector<SavedSearch> records;
  uint64_t wholeEnd = kHeaderSize;
  bool torn = false;
};
Walk walkRecords(std::span<const uint8_t> file);

// The searches a list shows: the active records whose shown text is not
// empty (L1 above 0), in file order.
std::vector<SavedSearch> listed(const Walk& walk);

// The text of a list entry: "[" + database + "] - " + label or shown text.
std::string entryText(const SavedSearch& s, bool labelView);

// How an operation on the file ended; the caller gives the message.
enum class Outcome {
  done,
  missing,     // reading: there is no file (nothing listed, no message)
  gaveUp,      // the file was busy and the user gave up waiting
  openFailed,  // the file could not be opened or created
  readFailed,
  writeFailed,
  noMatch,   // a withdrawal found no active record of the search
  tooLong,   // a text or name does not fit the record
};

// Reads the whole file at `path`, denying writers while it reads.
Outcome readProfiles(FileSystem& fs, const std::string& path, Walk* walk);

// Appends `s` as an active record, creating the file with its header when it
// is missing or shorter than its header.
Outcome appendProfile(FileSystem& fs, const std::string& path, const SavedSearch& s);

// Withdraws the first active record of `s`'s database and shown text whose
// label is `s`'s too; when none has that label, the first of that database
// and shown text.
Outcome withdrawProfile(FileSystem& fs, const std::string& path, const SavedSearch& s);

// Changes a saved search: finds the record of `old` as a withdrawal does,
// appends `changed` and then withdraws the old record, in one exclusive open.
// When the append fails, the old record stays active.
Outcome relabelProfile(FileSystem& fs, const std::string& path, const SavedSearch& old, const SavedSearch& changed);

// The recall block: the label (left empty by a recall), the shown text cut to
// 399 characters, the database name and the handle of a movable block that
// holds the whole engine text. The main program frees both.
#pragma pack(push, 1)
struct ProfiloRicerca {
  char etichetta[100];
  char query[400];
  char nomeDB[24];
  void* testoQuery;
};
#pragma pack(pop)
static_assert(offsetof(ProfiloRicerca, query) == 100);
static_assert(offsetof(ProfiloRicerca, nomeDB) == 500);
static_assert(offsetof(ProfiloRicerca, testoQuery) == 524);
static_assert(sizeof(ProfiloRicerca) == 524 + sizeof(void*));

// Fills the texts of a zero-filled recall block from `s`: the shown text cut
// to 399 characters, the database name; the label and handle are left alone.
void fillRecallTexts(const SavedSearch& s, ProfiloRicerca* block);

}  // namespace tolmeris::profiles
