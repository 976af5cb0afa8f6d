// The evaluation of a query's tree: field terms by their keys' postings,
// words in order by their positions, ADJ and NEAR, OR and thesaurus groups,
// and AND driven by its rarest member, each term after it looked up only
// among the records left.
#pragma once

#include <cstdint>
#include <vector>

#include "engine_context.h"
#include "key_indexes.h"
#include "key_patterns.h"
#include "live_records.h"
#include "positions.h"
#include "postings.h"
#include "query_text.h"
#include "record_sets.h"
#include "structure_rows.h"
#include "thesaurus_expansion.h"

namespace tolmeris::query::engine {

class Evaluator {
 public:
  Evaluator(EngineContext& context, KeyIndexes& keys, Postings& postings, Positions& positions, Thesauri& thesauri,
            StructureRows& rows, LiveRecords& live)
      : context_(context),
        keys_(keys),
        postings_(postings),
        positions_(positions),
        thesauri_(thesauri),
        rows_(rows),
        live_(live) {}

  // Every field code of the query names a field or sub-field, and no year
  // with era is compared or negated: checked before any file is read, so that
  // a query gives its message whatever the data.
  bool check(const QueryNode& n, int depth);
  // The records of a node of the query; with `within` (ascending), a term
  // is looked up among those records only (see fieldTerm).
  bool evaluate(const QueryNode& n, int depth, RecordSet* out, const std::vector<int32_t>* within = nullptr);

 private:
  // The places a word term of this field looks in: its value index for full
  // text, else its word index; with the extended span, every text field too.
  std::vector<Target> wordTargets(const definition::FieldEntry& owner, int subField, Span span);
  // Records where the slots stand in order (or near each other) by position;
  // with `within`, only those of its records.
  RecordSet evaluateSlots(const Target& t, const std::vector<WordSlot>& slots,
                          const std::vector<int32_t>* within = nullptr);
  // With `within` (ascending), the term's records among those only: the
  // records that the members of an AND before it left.
  bool fieldTerm(const QueryNode& n, RecordSet* out, const std::vector<int32_t>* within = nullptr);
  // ADJ and NEAR: the words of the member terms, each slot within the distance
  // of the slot before; the words of one member keep their own gaps.
  bool proximity(const QueryNode& n, int depth, RecordSet* out);
  // At most how many records a term of plain words of a full text field
  // names (its rarest exact word's key entry); other terms: the most there is.
  int64_t wordTermEstimate(const QueryNode& m);

  EngineContext& context_;
  KeyIndexes& keys_;
  Postings& postings_;
  Positions& positions_;
  Thesauri& thesauri_;
  StructureRows& rows_;
  LiveRecords& live_;
};

}  // namespace tolmeris::query::engine
