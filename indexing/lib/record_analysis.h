// Record analysis (`analizzaRecord`): reads every record of an input file,
// checks each value by its field type, stores the accepted records' texts in
// ftext.new / fpnt.new, appends image names to fimg.ind, hands every key and
// word position of a stored record to the sort, and reports rejected values
// and records in error.txt (or, for input from data entry, in a box that
// stops the run).
#pragma once

#include <cstdint>
#include <string>

#include "indexing_host.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/dump_file.h"
#include "tolmeris/file_system.h"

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
};

struct AnalysisResult {
  int result = 0;          // 1 read to the end, 0 nothing to do or interrupted, -1 failure (reported)
  int64_t rejects = 0;     // rejected values and records
  int64_t stored = 0;      // records stored
  int32_t nextRecord = 0;  // the next record number after the stored records
  InputKind kind = InputKind::plain;
};

// Names of the files that the analysis reads and writes in the database folder.
inline constexpr const char* kTextsFile = "ftext.ind";
inline constexpr const char* kNewTextsFile = "ftext.new";
inline constexpr const char* kNewPointersFile = "fpnt.new";
inline constexpr const char* kImagesFile = "fimg.ind";
inline constexpr const char* kErrorsFile = "error.txt";
inline constexpr const char* kStopWordsFile = "stopword.ths";

AnalysisResult analizzaRecord(FileSystem& fs, const AnalysisSettings& settings, IndexingHost& host, KeySink& keys);

// The progress bar counts records; counts above 65,536 are divided by the
// smallest power of ten that brings them to 65,536 or less.
uint32_t progressDivisor(uint64_t count);

}  // namespace tolmeris::indexing
