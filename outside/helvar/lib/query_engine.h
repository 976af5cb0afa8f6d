// The query engine: evaluates a parsed query over the key indexes of one
// database and gives the set of live records that satisfy it.
//
// It reads the key index files, the postings pools and the adjacency files
// through the shared readers, and fpnt.pnt for the live records. A missing
// index file holds no keys. Postings are decoded only for the keys a term
// names; an AND is driven by its rarest member; word positions are read only
// for the records that the postings left as candidates.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query_text.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"
#include "tolmeris/tokenizer.h"

namespace tolmeris::query {

// What a file looked like when the engine read it, taken before the read.
struct FileStamp {
  uint64_t size = 0;
  int64_t written = 0;    // last write time, in the file system's units
  uint64_t identity = 0;  // what tells a file from another put in its place (creation time, file number)
  // The write time lies far enough in the past that a later write cannot
  // leave it as it is (write times have a grain).
  bool settled = false;
  // The write time lies within the last kRecentSeconds: a file that may
  // change again soon, whose reads are kept only as they were asked. It
  // says how old the stamp is, not which file it is: no part of equality.
  bool recent = false;
  bool operator==(const FileStamp& o) const {
    return size == o.size && written == o.written && identity == o.identity && settled == o.settled;
  }
};

// How long a file's write time must lie in the past before its reads are
// kept in whole blocks. A database being updated changes its files every
// few seconds (an indexing run, a deletion), and each change lets the
// blocks go; one whose files stood this long is being read, not written.
constexpr int kRecentSeconds = 10;

// What the engine keeps from one query to the next in a program that stays
// loaded: the live-record mask of each fpnt.pnt and the first levels of the
// binary search of each key index, and on request the reads of the files,
// each with the stamp of its file and used again only while that stamp, and
// for the mask the session's next record number, are unchanged. Nothing held
// here keeps a file open. One cache serves one thread at a time.
class QueryCache {
 public:
  QueryCache();
  ~QueryCache();
  QueryCache(const QueryCache&) = delete;
  QueryCache& operator=(const QueryCache&) = delete;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

struct EngineSettings {
  std::string databaseFolder;
  // The system folder (tolm_000 under the database root), where the thesauri
  // that SIN(, SIN+( and HIER( expand from live; empty: no expansion.
  std::string systemFolder;
  char separator = '\\';
  const std::vector<definition::FieldEntry>* fields = nullptr;
  words::WordOptions wordOptions;  // its stop list, when any, outlives the engine
  bool wordPositions = false;      // the database keeps word positions
  int32_t nextRecord = 1;          // records 1 .. nextRecord - 1 exist
  bool caseInsensitive = false;    // keys compared with case folded
  bool textsCoded = false;         // record texts are stored coded (for the row check)
  // The key of a path of levels "a|b|c" of a dictionary field (type 14), by
  // the field's dictionary; false when the path is not in it (the value is
  // then looked up as written).
  std::function<bool(const definition::FieldEntry& field, std::string_view path, std::string* key)> translatePath;
  // Kept across queries when both are given: `stamp` says what a file looks
  // like now (false: it cannot say, and nothing of that file is kept). The
  // caller keeps the files as stamped until the query ends (helvar.dll holds
  // fdef.def as a reader does, which keeps every writer out): a file opened
  // after its stamp is taken to be of the stamp's size.
  QueryCache* cache = nullptr;
  std::function<bool(const std::string& path, FileStamp* out)> stamp;
  // With the cache, the reads of the files too, so that a query asked again
  // opens none of them: worth it where an open costs far more than the
  // memory that keeps the reads (Windows, where it is several calls to the
  // system; not on a system whose opens are cheap).
  bool keepReads = false;
};

struct QueryResult {
  bool ok = false;
  ParseError error;             // when not ok
  std::vector<int32_t> records;  // ascending live records that match
};

class QueryEngine {
 public:
  QueryEngine(FileSystem& fs, EngineSettings settings);
  ~QueryEngine();
  QueryEngine(const QueryEngine&) = delete;
  QueryEngine& operator=(const QueryEngine&) = delete;

  QueryResult run(const QueryNode& root);
  QueryResult runText(std::string_view text);

  // Closes the files the engine holds open (another user may replace them).
  void closeFiles();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The key that a value typed or composed for a field of this type and key
// length is looked up as: dates DD/MM/YYYY as YYYYMMDD, numbers padded,
// decimals with "|", ranges "a/b", years with era. Values already in key
// form are kept. Exposed for the tests.
std::string encodeValue(uint16_t type, size_t keyLength, std::string_view value);

// Sorts record numbers ascending: by their bits, a pass for each 11 of them
// up to the highest in which they differ (record lists hold numbers in the
// order they were collected). Exposed for the tests.
void radixSort(std::vector<int32_t>* v);

// Whether the index of a field of this type holds words (its value index is a
// word index).
bool valueIndexHoldsWords(uint16_t type);

}  // namespace tolmeris::query
