// The rewrite of a modified record in place, under the recovery journal.
// From the record's values as loaded and as edited it takes the record out
// of every key it lost, puts it under every key it gained (with its word
// positions when the database keeps them), counts its occurrences anew,
// appends the new text and points the record's entry at it.
//
// Key lists and stored forms come from indexing's own analysis of a record
// (the one tokenizer, option bytes and per-type rules), so that the keys
// taken out are exactly the keys a run wrote. Every new value key of a field
// or sub-field marked unique (and of an automatic number) is looked up before
// the first write. A typed automatic number at or past the counter moves
// the counter of fdef.def on ("E024" when another user took the number
// meanwhile), through the handle that holds the database lock, before any
// other write: a counter left ahead by an update cut short only skips
// numbers. Every overwrite is journalled first (the before-images and notes
// of all the indexes together, with one flush of the journal, before the
// first of their writes; the new adjacency blocks of every index flushed
// together before any link to them, and every index, pool and adjacency
// file then flushed together, once each):
// - key records (kinds 5, 11) as whole records; a key new to its index as
//   an operation-6 record before the index rewritten with it through
//   findex.tmp is moved over the live one;
// - postings taken out in place (kinds 1, 2); new postings go to the pools'
//   ends;
// - a kind-10 note before a record's word positions of a field change,
//   naming the keys that the record gains: adjacency blocks are copied to
//   the file's end and relinked;
// - the record's fpnt.pnt entry (kind 4), written after its new text is in
//   ftext.ind.
// Then the values of modified table fields join their value lists ft%d.tab
// (a list that only offers values: one left longer by an update cut short
// offers one more), and the record's span links anchored in a modified
// field are marked deleted in pntlink.pnt, their link heads journalled
// (kind 13).
// A failure part-way leaves the journal open: the replay of the next opening
// gives back the record as it was. The analysis of the values can be made
// before the lock (prepareRewrite) and is taken under it while it holds.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/indexing/record_analysis.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"
#include "tolmeris/journalled_file.h"
#include "tolmeris/open_database.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/tokenizer.h"

namespace tolmeris::update {

// Shows a message of the suite by its code, with up to two inserts.
using Report = std::function<void(const char* code, const std::string& insert, const std::string& insert2)>;

// A database open for an update, as every road describes it (the core's
// one description: `folder` ends with the path separator, `definition` was
// read under the lock, `lock` is fdef.def as the database lock holds it).
using Database = OpenDatabase;

// One field of the record in the form of record files (the form data entry
// and indexing read): lists separated by "|", structure rows and dictionary
// values by CR LF.
struct FieldValue {
  std::string loaded;
  std::string edited;
  bool modified = false;
  bool operator==(const FieldValue&) const = default;
};

// The values of record `record` as loaded for a modification: its stored
// text split by its offset table, list values turned back into their "|"
// form. False (reported: "F002", "F003", "Q037" for a deleted record) when
// the record cannot be read.
bool loadRecordValues(const Database& db, int32_t record, std::vector<FieldValue>* values, const Report& report);

// A stored value in the form of record files, as the analysis takes it:
// lists joined by "|", an automatic code left to be made again from the
// record number.
std::string recordFileValue(uint16_t type, std::string value);

// The database's word options, with its stop words when it uses them; false
// (reported "F002") when the list cannot be read.
bool readWordOptions(const Database& db, words::StopWordList* stopList, words::WordOptions* options,
                     const Report& report);

// Time spent by part, for the benchmark.
struct RewriteTimes {
  std::chrono::nanoseconds keys{}, postings{}, adjacency{}, indexes{}, text{};
  // The before-images journalled ahead of the indexes' writes; the update
  // around them: its session opened (what earlier writers left settled, the
  // journal begun), the counters and the deletion log, the closing flushes
  // and mark.
  std::chrono::nanoseconds journal{}, opening{}, log{}, closing{};
};

// Rewrites record `record`. `journal` was begun with operation 2; `host`
// translates dictionary values. A replacement that a committed indexing run
// left pending is completed first (its failure reported as the run reports
// it, and -1 with nothing of the rewrite written). 1 rewritten; 0 refused before anything was
// written ("Q046" a unique value taken, "Q047" a dictionary value without a
// code, "E022", "E025" an automatic number of the wrong form, "E027" a record
// left without values; an edited value that indexing would refuse: "E004",
// "E003", "E055", "E013", "E046" as the form's checks tell it, else "E056"
// with the value and the field's name); -1 failed (reported:
// "F002", "F003" a damaged file or link chain, "F008", "S030" a key missing
// from its index, "G001" out of memory).
struct PreparedRewrite;
int riscriviRecord(const Database& db, journal::Journal& journal, indexing::IndexingHost& host, int32_t record,
                   std::span<const FieldValue> values, const Report& report, RewriteTimes* times = nullptr,
                   const PreparedRewrite* prepared = nullptr);

// What a rewrite can make before the database lock is taken: the analysis
// of the record's values as loaded and as edited. The rewrite under the
// lock takes it only when the values, the definition's fields and options,
// the code page and the stop words are still those it was made from;
// otherwise it analyses the values anew. An analysis that would convert a
// document, translate a dictionary value or tell anything, and a rewrite
// that types an automatic number (settled under the lock), are left to the
// lock.
struct PreparedRewrite {
  int32_t record = 0;
  std::vector<FieldValue> values;
  std::array<uint8_t, definition::kBlockSize> options{};
  std::vector<definition::FieldEntry> fields;
  int codePage = 0;
  std::string stopWords;  // the stop-word list's bytes, empty when the database uses none
  indexing::RecordKeys loaded, edited;
};

// Analyses `values` of record `record` as its rewrite would, without the
// lock (`db.lock` may be fdef.def open for reading). False, telling
// nothing, when the analysis is left to the lock.
bool prepareRewrite(const Database& db, indexing::IndexingHost& host, int32_t record,
                    std::span<const FieldValue> values, PreparedRewrite* out);
// The same from the database's folder (ending with its separator) alone,
// holding fdef.def as a reader holds it: the record's values as
// loadRecordValues gives them, edited by `edit` into the values that the
// rewrite will be given. False also when a writer holds fdef.def or the
// record cannot be read.
using EditValues = std::function<std::vector<FieldValue>(std::vector<FieldValue>)>;
bool prepareRewrite(FileSystem& fs, const std::string& folder, int16_t code, int codePage,
                    indexing::IndexingHost& host, int32_t record, const EditValues& edit, PreparedRewrite* out);

// What the removal of a record's keys can make before the database lock is
// taken: the record's values as read then and the key records of their
// analysis. The removal under the lock takes the key records only when the
// record's values, the definition's fields and options, the code page and
// the stop words are still those they were made from; otherwise it
// analyses the record anew. An analysis that would convert a document,
// translate a dictionary value or tell anything is left to the lock.
struct PreparedRemoval {
  int32_t record = 0;
  std::vector<std::string> values;  // the stored values (split, as togliChiaviRecord takes them)
  std::array<uint8_t, definition::kBlockSize> options{};
  std::vector<definition::FieldEntry> fields;
  int codePage = 0;
  std::string stopWords;  // the stop-word list's bytes, empty when the database uses none
  std::string keyRecords, formerKeyRecords;
};

// Reads record `record` and analyses its values as its removal would,
// without the lock (`db.lock` may be fdef.def open for reading). False,
// telling nothing, when the record cannot be read or the analysis is left
// to the lock.
bool prepareRemoval(const Database& db, indexing::IndexingHost& host, int32_t record, PreparedRemoval* out);
// The same from the database's folder (ending with its separator) alone:
// fdef.def is held as a reader holds it (writers kept out, readers let in)
// while the record is read and analysed. False also when a writer holds it.
bool prepareRemoval(FileSystem& fs, const std::string& folder, int16_t code, int codePage,
                    indexing::IndexingHost& host, int32_t record, PreparedRemoval* out);

// Takes record `record` out of every key of its stored values `stored` (its
// text split by its offset table, one value a field) in place, under
// `journal`: the removal of a deleted record's keys, and of the present keys
// of a record whose older text is brought back. Occurrences are counted per
// key as indexing counted them; word positions leave the adjacency chains
// (a kind-10 note first). A key that its index no longer holds is reported
// ("D014" with the key) and passed over; the other keys still leave. 1
// done; -1 failed (reported: "F002", "F003" a damaged file, "F008").
// `prepared`, when given, saves the analysis where it still holds.
// `alongside`, regions of other files of the same journal that the caller
// overwrites after the removal (a deletion's fpnt.pnt entry), are journalled
// with the indexes' before-images, in the same flush.
int togliChiaviRecord(const Database& db, journal::Journal& journal, indexing::IndexingHost& host, int32_t record,
                      std::span<const std::string> stored, const Report& report, RewriteTimes* times = nullptr,
                      const PreparedRemoval* prepared = nullptr,
                      std::span<const journal::RegionsAhead> alongside = {});

}  // namespace tolmeris::update
