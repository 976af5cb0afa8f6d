// The key list of an index: the keys of one field's key index file, page by
// page, in index order and in the form the user reads, so that a key can be
// picked into a query. The main program's standard query dialog, the query
// library's dialogs and the index examiner list keys through this one reader.
//
// A key index file holds records of K + 17 bytes (index_files.h). The reader
// counts floor(size / (K + 17)) records, so a trailing partial record (a lone
// end mark 0x1A, a cut write) is ignored and no complete record is ever
// dropped, whatever its last byte. Keys whose postings offset is -1 are
// neither listed nor counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"
#include "tolmeris/index_files.h"

namespace tolmeris::keylist {

// The file is read in blocks of this size; records may span two blocks.
inline constexpr size_t kBlockBytes = 2048;
// Lines of one page: the capacity of a list box of the platform, which a list
// box under some hosts never reports reaching.
inline constexpr size_t kPageCapacity = 32767;

// The complete records of a key index of `fileSize` bytes.
uint64_t recordCount(uint64_t fileSize, size_t keyLength);

enum class PageEnd {
  endOfFile,  // every key from the start to the end of the file was listed
  full,       // the page holds `capacity` keys; `next` is where the next page starts
  stopped,    // `stop` asked to stop (the keys listed so far stay)
  readError,  // the file could not be read ("F003")
};

struct PageResult {
  PageEnd end = PageEnd::endOfFile;
  uint64_t next = 0;  // absolute offset of the first record not listed (full)
  size_t listed = 0;  // keys listed on this page
};

// Lists the keys of the records from the absolute offset `start` (a record
// boundary): `add` gets each listed key's stored bytes (K bytes, cut with
// keyText), `stop` is asked between records.
PageResult readKeyPage(File& index, size_t keyLength, uint64_t start, size_t capacity,
                       const std::function<void(std::string_view key)>& add,
                       const std::function<bool()>& stop = {});
// The same, `add` also getting each listed key's entry (its counts).
PageResult readKeyPage(File& index, size_t keyLength, uint64_t start, size_t capacity,
                       const std::function<void(std::string_view key, const keyindex::KeyEntry& entry)>& add,
                       const std::function<bool()>& stop = {});

// Where the pages of a paged list start: the first page at offset 0 with no
// key before it, and one more for each page that filled up. Offsets are
// absolute.
struct PageStart {
  uint64_t offset = 0;
  int64_t keysBefore = 0;
};

class KeyPages {
 public:
  const PageStart& current() const { return pages_[current_]; }
  // Whether the list is shown in pages (a page has filled up).
  bool paged() const { return pages_.size() > 1; }
  bool hasNext() const { return current_ + 1 < pages_.size(); }
  bool hasPrevious() const { return current_ > 0; }
  // Records where the page after the current one starts, unless it is known.
  void addNext(uint64_t offset, int64_t keysBefore);
  // Moves to the next or previous page; false when there is none.
  bool next();
  bool previous();

 private:
  std::vector<PageStart> pages_{PageStart{}};
  size_t current_ = 0;
};

// How a numeric range (type 18) reads: the key list's "lo/hi", "lo/" with no
// upper bound; or the index examiner's, which also shows a missing bound as a
// blank: "lo/ ", " /hi", " / ".
enum class RangeStyle { keyList, examiner };

// The clear text of a dictionary field's level code (type 14), or none when
// it cannot be translated.
using LevelsInClear = std::function<std::optional<std::string>(std::string_view code)>;

// The display form of a key (its stored text, trailing blanks cut) of a field
// or sub-field of `type`; `wordIndex` for the keys of a word index (a type-30
// field's word keys read as they stand). None when a dictionary code cannot
// be translated.
std::optional<std::string> formattaChiave(std::string_view key, int type, bool wordIndex,
                                          const LevelsInClear& levels = {},
                                          RangeStyle range = RangeStyle::keyList);

}  // namespace tolmeris::keylist
