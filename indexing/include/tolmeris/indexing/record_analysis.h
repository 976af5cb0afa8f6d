// Record analysis (`analizzaRecord`): reads every record of an input file,
// checks each value by its field type, stores the accepted records' texts in
// ftext.new / fpnt.new, appends image names to fimg.ind, hands every key and
// word position of a stored record to the sort, and reports rejected values
// and records in error.txt (or, for input from data entry, in a box that
// stops the run).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/dump_file.h"
#include "tolmeris/file_system.h"
#include "tolmeris/tokenizer.h"

namespace tolmeris::indexing {

// Indexing reads its input through the core's reader of record files.
using dump::InputKind;
using dump::InputList;
using dump::InputProblem;
using dump::listInputRecords;
using dump::RecordReader;

struct AnalysisSettings {
  std::string databaseFolder;  // the database's folder, where the text and index files lie
  char separator = '\\';
  std::string inputPath;
  const definition::Definition* definition = nullptr;
  int codePage = 1252;
  // The record number that the first stored record gets (the database's next record number).
  int32_t firstRecord = 1;
  // Threads that cut the stored records' texts into word keys and compose
  // (and code) their texts while the calling thread reads and checks the
  // records that follow; 1: all on the calling thread; 0: as the machine has
  // cores (see sortThreads). The files written are the same either way.
  unsigned threads = 0;
};

struct AnalysisResult {
  int result = 0;          // 1 read to the end, 0 nothing to do or interrupted, -1 failure (reported)
  int64_t rejects = 0;     // rejected values and records
  int64_t stored = 0;      // records stored
  int32_t nextRecord = 0;  // the next record number after the stored records
  InputKind kind = InputKind::plain;
  // fimg.ind's length when the reading began: the image names of the stored
  // records (in fimg.new) go there, and their entries point there.
  uint64_t imageBase = 0;
};

// Names of the files that the analysis reads and writes in the database folder.
inline constexpr const char* kTextsFile = "ftext.ind";
inline constexpr const char* kNewTextsFile = "ftext.new";
inline constexpr const char* kNewPointersFile = "fpnt.new";
inline constexpr const char* kImagesFile = "fimg.ind";
// The image names of the records read, put at the end of fimg.ind only when
// the run is committed: a run cut off before leaves no names of records that
// were never stored.
inline constexpr const char* kNewImagesFile = "fimg.new";
inline constexpr const char* kErrorsFile = "error.txt";
inline constexpr const char* kStopWordsFile = "stopword.ths";

AnalysisResult analizzaRecord(FileSystem& fs, const AnalysisSettings& settings, IndexingHost& host, KeySink& keys);

// One record's values analysed in memory by the same extractors as a run:
// the stored form of each field, the key records that the run hands to the
// sort (field, sub-field, kind, key, record, position) and the image names.
// Type 2 values are taken as the text they hold, as in a dump. Unique values
// are not looked up: the caller checks them against its live indexes.
struct RecordKeys {
  std::vector<std::string> stored;  // per field, in the definition's order
  std::string keyRecords;           // key records of the sort
  // Keys that earlier indexing made for these values and today's does not
  // (the placeholder item of a normative-link field without links): an
  // update takes the record out of them where the index still holds them.
  std::string formerKeyRecords;
  std::string images;               // image names, each followed by CR LF
  int imageCount = 0;
  struct Reject {
    int reason = 0;
    size_t field = 0;  // index in the definition; SIZE_MAX for the record as a whole
  };
  std::vector<Reject> rejects;
  bool kept = false;  // false: the record would not be stored (no valid value, or rejected whole)
};
// False when the analysis stopped (the host was told why).
bool analyseRecordValues(FileSystem& fs, const definition::Definition& definition, const words::WordOptions& options,
                         IndexingHost& host, std::span<const std::string> values, int32_t record, RecordKeys* out);

// Whether values of this type are typed separated by "|" and stored one per
// line (CR LF between them).
bool isValueList(uint16_t type);

// Whether indexing refuses a second record with the same value key in a
// field of this type marked unique.
bool isUniqueType(uint16_t type);

// The progress bar counts records; counts above 65,536 are divided by the
// smallest power of ten that brings them to 65,536 or less.
uint32_t progressDivisor(uint64_t count);

}  // namespace tolmeris::indexing
